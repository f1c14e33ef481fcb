/*
 * Puts the tree-list layout editor and the column-setting import wizard on screen, and registers
 * the wizard with the form registry. TreeLayoutDialog mirrors TreeLayoutEditor's rows in a table
 * and forwards each cell change to it. m_filling keeps the dialog's own refills from being taken
 * as edits. ColumnImportDialog passes the chosen file to ImportColumnSettings.
 */
#include "app/columnlayoutwindows.h"

#include "app/dmdata.h"
#include "app/formregistry.h"
#include "support/errors.h"
#include "support/guard.h"
#include "support/services.h"
#include "widgets/fitwindow.h"
#include "ui_dlgfrmsetdbtreecol.h"
#include "ui_dlgfrmtxtintodbsetcol.h"

#include <QPushButton>
#include <QTableWidget>

namespace kx {

namespace {
// Table column indexes; the order must match the column order of the designed table.
enum TreeCol { ColIndex, ColDefault, ColCaption, ColWidth, ColVisible };

// Builds one message request and shows it through the messages service.
void tell(const QString& text, BoxIcon icon)
{
    MessageRequest m;
    m.text = text;
    m.icon = icon;
    Services::messages().show(m);
}
}

// ---- tree-list layout editor ----------------------------------------------------------------------

TreeLayoutDialog::TreeLayoutDialog(Connection& c, const QString& billName, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DlgFrmSETDBTreeCol>()), m_editor(c, billName)
{
    ui->setupUi(this);
    // itemChanged also fires for setItem and setText made in code; m_filling, set by show() and
    // edited(), keeps those from being written back.
    connect(ui->dxDBGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (!m_filling)
            guarded([&] { edited(it); });
    });
    connect(ui->ButtonUp, &QPushButton::clicked, this, [this] {
        guarded([&] {
            const int r = ui->dxDBGrid1->currentRow();
            if (m_editor.moveUp(r))
                show(r - 1);
        });
    });
    connect(ui->ButtonDown, &QPushButton::clicked, this, [this] {
        guarded([&] {
            const int r = ui->dxDBGrid1->currentRow();
            if (m_editor.moveDown(r))
                show(r + 1);
        });
    });
    connect(ui->ButtonDefault, &QPushButton::clicked, this, [this] {
        guarded([&] {
            m_editor.restoreDefaults();
            // The current row goes back to the first, since the reload can change the order.
            show(0);
        });
    });
    connect(ui->ButtonOK, &QPushButton::clicked, this, [this] {
        guarded([&] {
            // confirm() only runs UpDatePriceQX; accept() follows only if it returns without
            // throwing.
            m_editor.confirm();
            accept();
        });
    });
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    show(0);
    // The captions are read whole: the columns take their texts' width and the window grows to show them.
    const QSize designed = size();
    fitToContents(this, 16);
    resize(size().expandedTo(designed));
}

TreeLayoutDialog::~TreeLayoutDialog() = default;

QTableWidget* TreeLayoutDialog::table() const { return ui->dxDBGrid1; }

void TreeLayoutDialog::show(int current)
{
    // m_filling stays true through every setItem below.
    m_filling = true;
    QTableWidget* t = ui->dxDBGrid1;
    const auto& rows = m_editor.rows();
    t->setRowCount(int(rows.size()));
    auto ro = [](const QString& text) {
        auto* it = new QTableWidgetItem(text);
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        return it;
    };
    for (int r = 0; r < rows.size(); ++r) {
        t->setItem(r, ColIndex, ro(QString::number(rows[r].index)));
        t->setItem(r, ColDefault, ro(rows[r].defaultCaption));
        t->setItem(r, ColCaption, new QTableWidgetItem(rows[r].caption));
        t->setItem(r, ColWidth, new QTableWidgetItem(QString::number(rows[r].width)));
        auto* vis = new QTableWidgetItem;
        vis->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        vis->setCheckState(rows[r].visible ? Qt::Checked : Qt::Unchecked);
        t->setItem(r, ColVisible, vis);
    }
    if (current >= 0 && current < rows.size())
        t->setCurrentCell(current, ColCaption);
    m_filling = false;
}

// Every change reaches the database at once; a width that is not a whole number is refused and the
// stored width comes back.
void TreeLayoutDialog::edited(QTableWidgetItem* item)
{
    const int r = item->row();
    // Items outside the editor's rows are ignored.
    if (r < 0 || r >= m_editor.rows().size())
        return;
    switch (item->column()) {
    case ColCaption:
        m_editor.setCaption(r, item->text());
        break;
    case ColWidth: {
        bool ok = false;
        const int w = item->text().trimmed().toInt(&ok);
        if (!ok || w < 0) {
            m_filling = true;
            // The stored width is put back with m_filling set, so this setText does not re-enter
            // edited(). The throw then leaves through guarded().
            item->setText(QString::number(m_editor.rows()[r].width));
            m_filling = false;
            throw KxError(QStringLiteral("列宽必须是不小于0的整数"));
        }
        m_editor.setWidth(r, w);
        break;
    }
    case ColVisible:
        // A checkbox toggle arrives as an itemChanged on this column.
        m_editor.setVisible(r, item->checkState() == Qt::Checked);
        break;
    default:
        break;
    }
}

// ---- column-setting import wizard -----------------------------------------------------------------

ColumnImportDialog::ColumnImportDialog(Connection& c, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DlgFrmTxtInToDBSETCOL>()), m_c(c)
{
    ui->setupUi(this);
    connect(ui->ButtonBrowse, &QPushButton::clicked, this, [this] { guarded([&] { browse(); }); });
    connect(ui->ButtonImport, &QPushButton::clicked, this, [this] { guarded([&] { import(); }); });
    connect(ui->ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
}

ColumnImportDialog::~ColumnImportDialog() = default;

void ColumnImportDialog::browse()
{
    const QString f = Services::files().openFile(QStringLiteral("请选择外部文件名"), QString(),
                                                 QStringLiteral("文本文件 (*.txt *.TXT)"));
    if (!f.isEmpty())
        ui->EditFile->setText(f);
}

void ColumnImportDialog::import()
{
    if (ui->EditFile->text().trimmed().isEmpty()) {
        tell(QStringLiteral("请先选择外部文件"), BoxIcon::Warning);
        return;
    }
    // A ProgName property set by whoever opens the dialog chooses the edition; when it is empty,
    // kProgramName is used.
    const QString prog = property("ProgName").toString();
    // The import throws on any failure, so the success message appears only after it returns.
    ImportColumnSettings(m_c, ui->EditFile->text(), prog.isEmpty() ? kProgramName : prog);
    tell(QStringLiteral("成功导入"), BoxIcon::Information);
}

void installColumnLayoutWindows()
{
    // The factory is added under the form's name and returns nullptr when no TDmData instance
    // exists.
    FormRegistry::instance().addRegistrar([](FormRegistry& r) {
        r.add(QStringLiteral("TDlgFrmTxtInToDBSETCOL"), [](QWidget* p) -> QWidget* {
            TDmData* dm = TDmData::instance();
            return dm ? new ColumnImportDialog(dm->connection(), p) : nullptr;
        });
    });
}

} // namespace kx
