/*
 * Shows the template operator's grid layout rows of one window in a table and writes them back
 * through GridLayoutEditor. show() rebuilds every table row from the editor's rows, and take()
 * copies the editable cells (title, width, shown) back into those rows. Each button that relies on
 * those cells calls take() first, so text typed in the table survives the rebuild after a move and
 * reaches save(). Moves are written by the editor at once; the other edits are written only by OK.
 */
#include "app/columnlayoutdialog.h"

#include "support/guard.h"
#include "widgets/fitwindow.h"
#include "ui_dlgfrmsetcol.h"

#include <QPushButton>
#include <QTableWidget>

namespace kx {

namespace {
// Table column indexes; the order must match the column order of the designed table.
enum Col { ColId, ColDefault, ColCaption, ColWidth, ColShow, ColGroup };
}

GridLayoutDialog::GridLayoutDialog(Connection& c, const QString& billName, const QString& programName, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DlgFrmSETCOL>()), m_editor(c, billName, programName)
{
    ui->setupUi(this);
    // The group column is there only for a layout with column groups.
    ui->wwDBGrid1->setColumnHidden(ColGroup, !m_editor.hasGroups());
    // Every button that reaches the editor runs its handler through guarded().
    const auto on = [this](QPushButton* b, auto fn) { connect(b, &QPushButton::clicked, this, [fn] { guarded(fn); }); };
    on(ui->ButtonUp, [this] {
        // Without take() the rebuild in show() would replace titles and widths typed since the
        // last rebuild with the editor's older values.
        take();
        const int r = ui->wwDBGrid1->currentRow();
        if (m_editor.moveUp(r))
            show(r - 1);
    });
    on(ui->ButtonDown, [this] {
        take();
        const int r = ui->wwDBGrid1->currentRow();
        if (m_editor.moveDown(r))
            show(r + 1);
    });
    on(ui->ButtonDefault, [this] {
        // No take() first: the defaults overwrite title, width and shown flag in any case.
        m_editor.restoreDefaults();
        show(ui->wwDBGrid1->currentRow());
    });
    on(ui->ButtonOK, [this] {
        take();
        if (m_editor.save())
            accept();
    });
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    show(0);
    // The titles are read whole: the columns take their texts' width and the window grows to show them.
    const QSize designed = size();
    fitToContents(this, 16);
    // The fitted size never falls below the designed size.
    resize(size().expandedTo(designed));
}

GridLayoutDialog::~GridLayoutDialog() = default;

QTableWidget* GridLayoutDialog::table() const { return ui->wwDBGrid1; }

void GridLayoutDialog::show(int current)
{
    QTableWidget* t = ui->wwDBGrid1;
    const auto& rows = m_editor.rows();
    t->setRowCount(int(rows.size()));
    auto ro = [](const QString& text) {
        auto* it = new QTableWidgetItem(text);
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        return it;
    };
    for (int r = 0; r < rows.size(); ++r) {
        t->setItem(r, ColId, ro(rows[r].id));
        t->setItem(r, ColDefault, ro(rows[r].defaultCaption));
        t->setItem(r, ColCaption, new QTableWidgetItem(rows[r].caption));
        t->setItem(r, ColWidth, new QTableWidgetItem(rows[r].width));
        auto* show = new QTableWidgetItem;
        show->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        show->setCheckState(rows[r].showFlag ? Qt::Checked : Qt::Unchecked);
        t->setItem(r, ColShow, show);
        t->setItem(r, ColGroup, ro(rows[r].group));
    }
    // With no current row (-1) or an index past the end, the current cell is left as it is.
    if (current >= 0 && current < rows.size())
        t->setCurrentCell(current, ColCaption);
}

void GridLayoutDialog::take()
{
    QTableWidget* t = ui->wwDBGrid1;
    auto& rows = m_editor.rows();
    // Bounding by both counts keeps reads inside the table and inside the editor's rows.
    for (int r = 0; r < rows.size() && r < t->rowCount(); ++r) {
        rows[r].caption = t->item(r, ColCaption)->text();
        rows[r].width = t->item(r, ColWidth)->text();
        // Only 1 or 0 is stored.
        rows[r].showFlag = t->item(r, ColShow)->checkState() == Qt::Checked ? 1 : 0;
    }
}

} // namespace kx
