#include "app/columnlayoutdialog.h"

#include "support/guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kx {

namespace {
enum Col { ColId, ColDefault, ColCaption, ColWidth, ColShow, ColGroup };
}

GridLayoutDialog::GridLayoutDialog(Connection& c, const QString& billName, QWidget* parent)
    : QDialog(parent), m_editor(c, billName), m_table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("TDlgFrmSETCOL"));
    setWindowTitle(QStringLiteral("自定义列"));
    m_table->setObjectName(QStringLiteral("wwDBGrid1"));
    m_table->setColumnCount(6);
    m_table->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("缺省名称"), QStringLiteral("列名称"),
                                        QStringLiteral("列宽"), QStringLiteral("是否显示"), QStringLiteral("列分组")});
    if (!m_editor.hasGroups())
        m_table->setColumnHidden(ColGroup, true);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_table);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& name, const QString& text, auto fn) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [fn] { guarded(fn); });
    };
    button(QStringLiteral("ButtonUp"), QStringLiteral("向上移动"), [this] {
        take();
        const int r = m_table->currentRow();
        if (m_editor.moveUp(r))
            show(r - 1);
    });
    button(QStringLiteral("ButtonDown"), QStringLiteral("向下移动"), [this] {
        take();
        const int r = m_table->currentRow();
        if (m_editor.moveDown(r))
            show(r + 1);
    });
    button(QStringLiteral("ButtonDefault"), QStringLiteral("恢复缺省值"), [this] {
        m_editor.restoreDefaults();
        show(m_table->currentRow());
    });
    button(QStringLiteral("ButtonOK"), QStringLiteral("确定"), [this] {
        take();
        if (m_editor.save())
            accept();
    });
    button(QStringLiteral("ButtonCancel"), QStringLiteral("取消"), [this] { reject(); });
    lay->addLayout(buttons);
    show(0);
}

void GridLayoutDialog::show(int current)
{
    const auto& rows = m_editor.rows();
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto ro = [](const QString& t) {
            auto* it = new QTableWidgetItem(t);
            it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            return it;
        };
        m_table->setItem(r, ColId, ro(rows[r].id));
        m_table->setItem(r, ColDefault, ro(rows[r].defaultCaption));
        m_table->setItem(r, ColCaption, new QTableWidgetItem(rows[r].caption));
        m_table->setItem(r, ColWidth, new QTableWidgetItem(rows[r].width));
        auto* show = new QTableWidgetItem;
        show->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        show->setCheckState(rows[r].showFlag ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(r, ColShow, show);
        m_table->setItem(r, ColGroup, ro(rows[r].group));
    }
    if (current >= 0 && current < rows.size())
        m_table->setCurrentCell(current, ColCaption);
}

void GridLayoutDialog::take()
{
    auto& rows = m_editor.rows();
    for (int r = 0; r < rows.size() && r < m_table->rowCount(); ++r) {
        rows[r].caption = m_table->item(r, ColCaption)->text();
        rows[r].width = m_table->item(r, ColWidth)->text();
        rows[r].showFlag = m_table->item(r, ColShow)->checkState() == Qt::Checked ? 1 : 0;
    }
}

} // namespace kx
