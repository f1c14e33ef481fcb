/*
 * Runs a generic master-data window whose table, tabs, editors, list columns, checks and print
 * template all come from one MasterSpec. A read-only list data set reads rows in pages with LIMIT,
 * and clicking a row loads that record by key into a second data set. readFields copies that
 * record into the editors built from the spec. The editors write back through bindField only while
 * the record is being edited and not while readFields is filling them. Saving runs checkRecord
 * before the post, then afterSave in the same transaction, then reopens lookups and the list at
 * the saved key. Subclasses hook in through newRecord, extraChecks, afterSave, recordLoaded,
 * recordStateChanged and leaveRecord.
 */
#include "basicdata/masterform.h"

#include "ui_formsingletable.h"

#include "app/columnlayouts.h"
#include "app/columnlayoutwindows.h"
#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/global.h"
#include "app/listexport.h"
#include "app/routines.h"
#include "basicdata/filterdialog.h"
#include "basicdata/masterrules.h"
#include "data/accountset.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "printing/datasetsource.h"
#include "printing/report.h"
#include "support/apptitle.h"
#include "support/decimalround.h"
#include "support/guard.h"
#include "support/services.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"
#include "widgets/datepicker.h"
#include "widgets/textlimit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace kx {

namespace {

// The dynamic property set on each built editor, holding the name of the field it edits.
const char* kMasterField = "masterField";
// A date box shows this day as empty: the field is null.
const QDate kNoDate(1900, 1, 1);

// Opens a picker box's list on a click into the box.
class ClickOpens : public QObject {
public:
    // The filter returns false so the release still reaches the box after the list opens.
    ClickOpens(QObject* parent, std::function<void()> open) : QObject(parent), m_open(std::move(open)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease)
            m_open();
        return false;
    }

private:
    std::function<void()> m_open;
};

// A date box that may be empty. Typing into an empty box starts from today's date with its year
// selected (in the empty box the typed text had no sections and was dropped on leaving); the typing goes
// on as in every date box. The calendar of an empty box opens on today's month, not on 1900.
class OptionalDateEdit : public DatePicker {
public:
    using DatePicker::DatePicker;

protected:
    // The box counts as empty when its date is the minimum, which buildEditors sets to kNoDate.
    // Only a digit key moves the box to today before the key is handled.
    void keyPressEvent(QKeyEvent* e) override
    {
        const QString typed = e->text();
        if (!typed.isEmpty() && typed.at(0).isDigit() && date() == minimumDate()) {
            setDate(Services::clock().today());
            setSelectedSection(QDateTimeEdit::YearSection);
        }
        DatePicker::keyPressEvent(e);
    }
    // The base handles the press first, so the calendar is already open when its page is moved.
    void mousePressEvent(QMouseEvent* e) override
    {
        DatePicker::mousePressEvent(e);
        if (date() == minimumDate() && calendarWidget() && calendarWidget()->isVisible()) {
            const QDate today = Services::clock().today();
            calendarWidget()->setCurrentPage(today.year(), today.month());
        }
    }
};

// Resolves against the folder above the creation script's folder. With the script at
// /app/scripts/create.sql, "goods.fr3" becomes /app/KxErp3000/Report/goods.fr3.
QString shippedReportPath(const QString& fileName)
{
    const QDir root(QFileInfo(defaultCreationScriptPath()).dir().filePath(QStringLiteral("..")));
    return QDir::cleanPath(root.filePath(QStringLiteral("KxErp3000/Report/") + fileName));
}

} // namespace

TFormClientGongGoods::TFormClientGongGoods(const MasterSpec& spec, QWidget* parent)
    : TFormSingleTable(parent), m_spec(spec)
{
    // The first character of the class name is dropped, so "TFormGOODSPRICE" gives the object name
    // "FormGOODSPRICE".
    setObjectName(spec.className.mid(1));
    setWindowTitle(spec.caption);

    // The code and name edits of the base; the remark edit and the two flags are not used here.
    ui->wwDBEdit8->setProperty("dataField", QStringLiteral("NAME"));
    // value() gives an empty label when the spec names fewer than two labels.
    ui->LabelwwDBEdit1->setText(spec.codeNameLabels.value(0));
    ui->LabelwwDBEdit8->setText(spec.codeNameLabels.value(1));
    for (QWidget* w : std::initializer_list<QWidget*>{ui->wwDBEdit2, ui->LabelwwDBEdit2, ui->DBCheckBox1, ui->DBCheckBox2}) {
        w->setProperty("dataField", QVariant());
        w->hide();
    }
    bindEditors();

    // The record list replaces the single table's list.
    ui->cxDBTreeList->hide();
    ui->cxDBTreeList->setObjectName(QStringLiteral("cxDBTreeListSingle"));
    m_listView = new TreeList(this);
    m_listView->setObjectName(spec.listName);
    m_listView->setRootIsDecorated(false);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setUniformRowHeights(true);
    // The new list goes first in the body, stretched 3 against Panel1's 2.
    ui->layoutBody->insertWidget(0, m_listView, 3);
    ui->layoutBody->setStretchFactor(ui->Panel1, 2);

    // Tool bar: column layout and the export menu.
    auto* columns = new QToolButton(this);
    columns->setObjectName(QStringLiteral("ToolButton1"));
    columns->setText(QStringLiteral("设置列"));
    columns->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ui->ToolBar1->insertWidget(ui->ToolBar1->indexOf(ui->ToolButtonSearch), columns);
    connect(columns, &QToolButton::clicked, this, [this] { guarded([this] { ToolButton1Click(); }); });
    m_exportMenu = new QMenu(this);
    m_exportMenu->setObjectName(QStringLiteral("PopupMenu1"));
    const QStringList exportNames{QStringLiteral("EXECL1"), QStringLiteral("N1"), QStringLiteral("N2")};
    const QStringList exportTexts{QStringLiteral("导出EXCEL格式"), QStringLiteral("导出文本格式"), QStringLiteral("导出HTML格式")};
    // The index given to exportList follows the menu order: 0 is Excel, 1 is text, 2 is HTML.
    for (int i = 0; i < 3; ++i) {
        QAction* a = m_exportMenu->addAction(exportTexts[i]);
        a->setObjectName(exportNames[i]);
        connect(a, &QAction::triggered, this, [this, i] { guarded([this, i] { exportList(i); }); });
    }
    // Without export columns the button just opens the three-format menu. With them, a click
    // exports the hidden grid built below.
    if (spec.exportColumns.isEmpty()) {
        ui->ToolButtonDataTo->setMenu(m_exportMenu);
        ui->ToolButtonDataTo->setPopupMode(QToolButton::InstantPopup);
    } else {
        connect(ui->ToolButtonDataTo, &QToolButton::clicked, this, [this] { guarded([this] { ToolButtonDataToClick(); }); });
    }
    connect(ui->ToolButtonSearch, &QToolButton::clicked, this, [this] { guarded([this] { ToolButtonSearchClick(); }); });
    connect(ui->ToolButtonPrintStyle, &QToolButton::clicked, this,
            [this] { guarded([this] { ToolButtonPrintStyleClick(); }); });

    // The record commands go to this window's handlers.
    for (QAction* a : {ui->ActionNew, ui->ActionDelete, ui->ActionPost, ui->ActionPrint})
        disconnect(a, &QAction::triggered, this, nullptr);
    disconnect(ui->ToolButtonRefresh, &QToolButton::clicked, this, nullptr);
    // The disconnects above drop every earlier connection from these actions and the refresh
    // button to this window, so each runs only the handler connected here.
    connect(ui->ActionNew, &QAction::triggered, this, [this] { guarded([this] { ActionNewExecute(); }); });
    connect(ui->ActionDelete, &QAction::triggered, this, [this] { guarded([this] { ActionDeleteExecute(); }); });
    connect(ui->ActionPost, &QAction::triggered, this, [this] { guarded([this] { ActionPostExecute(); }); });
    connect(ui->ActionPrint, &QAction::triggered, this, [this] { guarded([this] { ToolButtonPRINTClick(); }); });
    connect(ui->ToolButtonRefresh, &QToolButton::clicked, this, [this] { guarded([this] { ActionRefreshExecute(); }); });

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // Tab goes from the name to the first field of the tab shown, not to the tabs' bar, which took the
    // next keys typed; the tabs are changed with the mouse or Ctrl+Tab.
    m_pages->tabBar()->setFocusPolicy(Qt::NoFocus);
    ui->layoutEditors->addRow(m_pages);
    // The spec tabs are named TabSheet1 onward in spec order. They must exist before buildEditors,
    // which places each field by tab index.
    for (int i = 0; i < spec.tabs.size(); ++i)
        addTab(QStringLiteral("TabSheet%1").arg(i + 1), spec.tabs[i]);
    buildEditors();

    // Without the data module the data sets are built with no connection, and connection() throws
    // once it is needed.
    Connection* c = TDmData::instance() ? &TDmData::instance()->connection() : nullptr;
    // Every column but the pictures, which are read for one record when shown.
    if (c) {
        // PostgreSQL folds unquoted table names to lower case, so the table is looked up in lower
        // case there.
        const QSqlRecord rec = c->db().record(c->engine() == Engine::Postgres ? spec.table.toLower() : spec.table);
        QStringList cols;
        for (int i = 0; i < rec.count(); ++i) {
            const QString name = rec.fieldName(i).toUpper();
            // Pictures are read for one record when shown; a stored column named as a calculated one
            // (the partners' AREANAME, EMPNAME) gives way to the calculation.
            bool skip = false;
            for (const QString& b : spec.blobColumns)
                skip = skip || b.compare(name, Qt::CaseInsensitive) == 0;
            for (const MasterCalc& calc : spec.calcColumns)
                skip = skip || calc.name.compare(name, Qt::CaseInsensitive) == 0;
            if (!skip)
                cols << name;
        }
        // For example "GOODSID, CODE, NAME"; listSelect splits on the same ", " separator.
        m_columns = cols.join(QStringLiteral(", "));
    }
    // When no column was read (no connection, or the table is unknown), "*" is used, which also
    // brings in the picture columns.
    if (m_columns.isEmpty())
        m_columns = QStringLiteral("*");

    m_list = new DataSet(c, this);
    m_list->setObjectName(QStringLiteral("ADOQuery1"));
    m_list->setReadOnly(true);
    for (const MasterCalc& calc : spec.calcColumns)
        m_list->addCalcField(calc.name, FieldType::String);
    if (!spec.calcColumns.isEmpty())
        m_list->setOnCalcFields([this](DataSet& ds) {
            for (const MasterCalc& calc : m_spec.calcColumns)
                ds.setValue(calc.name, calc.text(ds.value(calc.column).toString().trimmed()));
        });
    // Reaching the bottom reads more rows. The check v > 0 keeps a list that does not scroll from
    // triggering it.
    connect(m_listView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (v > 0 && v == m_listView->verticalScrollBar()->maximum())
            guarded([this] { readMoreRows(false); });
    });
    m_listModel = new DataSetModel(m_list, this);
    m_listView->setSourceModel(m_listModel);
    {
        // Hidden columns stay in the view's column set; they are only not shown.
        ListColumns cols = ListColumns::fromEntries(spec.listColumns);
        for (const QString& entry : spec.hiddenColumns) {
            ListColumn col = ListColumns::fromEntry(entry);
            col.visible = false;
            cols.append(col);
        }
        m_listView->setColumns(cols);
    }
    // The view's current row follows the model's, so a row chosen in code is also highlighted.
    connect(m_listModel, &DataSetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && m_listView->selectionModel())
            m_listView->setCurrentIndex(m_listView->model()->index(row, 0));
    });
    connect(m_listView, &QTreeView::clicked, this, [this](const QModelIndex& i) {
        guarded([this, i] { selectListRow(i.row()); });
    });
    // This grid is never shown. It shares the list's model and exists only so
    // ToolButtonDataToClick can export the spec's export columns.
    if (!spec.exportColumns.isEmpty()) {
        m_exportGrid = new Grid(this);
        m_exportGrid->setObjectName(QStringLiteral("wwDBGrid1"));
        m_exportGrid->hide();
        m_exportGrid->setSourceModel(m_listModel);
        m_exportGrid->setSelected(spec.exportColumns);
    }
    // A list field that is in neither the view's columns nor the export columns is made invisible.
    connect(m_list, &DataSet::afterOpen, this, [this] {
        const ListColumns exported = ListColumns::fromEntries(m_spec.exportColumns);
        for (int i = 0; i < m_list->fieldCount(); ++i) {
            const QString name = m_list->field(i)->name();
            m_list->field(i)->setVisible(m_listView->columns().indexOfField(name) >= 0 || exported.indexOfField(name) >= 0);
        }
        applyFigureFormats(*m_list);
    });

    m_record = new DataSet(c, this);
    m_record->setObjectName(QStringLiteral("dsSingle"));
    // The record query uses the same column list as the list and reads one row by :KEY.
    m_record->setSql(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :KEY").arg(m_columns, spec.table, spec.keyColumn));
    m_record->setUpdateTable(spec.table);
    m_record->setKeyFields(spec.keyColumn);
    // A new row gets its key from newRecord, and each post first passes checkRecord, which can
    // stop it.
    m_record->setOnNewRecord([this](DataSet& ds) { newRecord(ds); });
    m_record->setBeforePost([this](DataSet& ds) { checkRecord(ds); });
    // The record's texts are named as the window names them (a text too long for its column is refused
    // naming "货品编号", not CODE).
    connect(m_record, &DataSet::afterOpen, this, [this] {
        // An empty label leaves the field's own display label in place.
        const auto name = [this](const QString& field, const QString& label) {
            if (Field* f = m_record->findField(field); f && !label.trimmed().isEmpty())
                f->setDisplayLabel(label);
        };
        name(QStringLiteral("CODE"), FieldCaption(ui->LabelwwDBEdit1->text()));
        name(QStringLiteral("NAME"), FieldCaption(ui->LabelwwDBEdit8->text()));
        for (const auto& [f, w] : std::as_const(m_editors))
            name(f.field, FieldCaption(f.label));
    });
    // Scrolling, changing data or resetting the record each refill the editors.
    connect(m_record, &DataSet::afterScroll, this, [this] { readFields(); });
    connect(m_record, &DataSet::dataChanged, this, [this] { readFields(); });
    connect(m_record, &DataSet::rowsReset, this, [this] { readFields(); });
    setSingleDataSet(m_record);

    if (spec.tree != MasterTree::None) {
        // The tree tab is added after the spec tabs, so its index equals spec.tabs.size().
        QWidget* page = addTab(QStringLiteral("TabSheet5"), spec.treeTab);
        m_tree = new QTreeWidget(page);
        m_tree->setObjectName(spec.treeName);
        m_tree->setHeaderLabels({spec.tree == MasterTree::GoodsType ? QStringLiteral("货品类别") : QStringLiteral("区域")});
        page->layout()->addWidget(m_tree);
        connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
            // Each item carries its trimmed LCODE under UserRole; see fillTree.
            guarded([this, item] { showSubtree(item->data(0, Qt::UserRole).toString()); });
        });
    }
}

TFormClientGongGoods::~TFormClientGongGoods() = default;

Connection& TFormClientGongGoods::connection() const
{
    // Throws with message 4 when the record data set has no connection.
    if (!m_record->connection())
        throw KxError(GetMessageText(4));
    return *m_record->connection();
}

// Each page gets a QFormLayout named "layout" plus the page name. buildEditors and the tree code
// reach it through page->layout().
QWidget* TFormClientGongGoods::addTab(const QString& name, const QString& caption)
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(name);
    auto* form = new QFormLayout(page);
    form->setObjectName(QStringLiteral("layout") + name);
    m_pages->addTab(page, caption);
    return page;
}

QWidget* TFormClientGongGoods::editor(const QString& name) const { return findChild<QWidget*>(name); }

void TFormClientGongGoods::buildEditors()
{
    // A field whose tab index has no page, or whose page has no form layout, gets no editor and is
    // skipped.
    for (const MasterField& f : m_spec.fields) {
        QWidget* page = m_pages->widget(f.tab);
        auto* form = qobject_cast<QFormLayout*>(page ? page->layout() : nullptr);
        if (!form)
            continue;
        QWidget* w = nullptr;
        switch (f.kind) {
        case MasterField::Kind::Memo: {
            auto* e = new QPlainTextEdit(page);
            e->setMaximumHeight(60);
            w = e;
            break;
        }
        case MasterField::Kind::Combo: {
            auto* e = new QComboBox(page);
            w = e;
            break;
        }
        case MasterField::Kind::Check: {
            w = new QCheckBox(f.label, page);
            break;
        }
        // The minimum date kNoDate, shown as the special text " ", lets 1900-01-01 read as an
        // empty box.
        case MasterField::Kind::Date: {
            auto* e = new OptionalDateEdit(page);
            e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            e->setCalendarPopup(true);
            e->setMinimumDate(kNoDate);
            e->setSpecialValueText(QStringLiteral(" "));
            e->setDate(kNoDate);
            w = e;
            break;
        }
        case MasterField::Kind::Picker: {
            auto* e = new QLineEdit(page);
            e->setReadOnly(true);
            QAction* a = e->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
            a->setObjectName(f.editor + QStringLiteral("Button"));
            a->setText(QStringLiteral("..."));
            connect(a, &QAction::triggered, this, [this, f] { guarded([this, f] { pickInto(f); }); });
            // With pickOnClick, a click anywhere in the read-only box opens the same pick dialog
            // as its button.
            if (f.pickOnClick)
                e->installEventFilter(new ClickOpens(e, [this, f] { guarded([this, f] { pickInto(f); }); }));
            w = e;
            break;
        }
        default: {
            auto* e = new QLineEdit(page);
            if (f.kind == MasterField::Kind::Number) {
                auto* v = new QDoubleValidator(e);
                // Standard notation rejects typed exponents such as "1e3".
                v->setNotation(QDoubleValidator::StandardNotation);
                e->setValidator(v);
            }
            w = e;
            break;
        }
        }
        // Editors are named from the spec, and their labels are "Label" plus that name, which
        // formShow uses to hide both.
        w->setObjectName(f.editor);
        w->setProperty(kMasterField, f.field);
        // A check box shows its own text, so it gets no separate label.
        if (f.kind == MasterField::Kind::Check) {
            form->addRow(w);
        } else {
            auto* label = new QLabel(f.label, page);
            label->setObjectName(QStringLiteral("Label") + f.editor);
            label->setBuddy(w);
            form->addRow(label, w);
        }
        m_editors.append({f, w});
        bindField(f, w);
    }
}

void TFormClientGongGoods::bindField(const MasterField& f, QWidget* w)
{
    const QString field = f.field;
    // Changes are dropped while readFields fills the editors (m_reading), while the record is not
    // being edited, and when the record has no such field.
    auto write = [this, field](const QVariant& v) {
        if (m_reading || !m_record->isEditing() || !m_record->findField(field))
            return;
        guarded([this, field, v] { m_record->setValue(field, v); });
    };
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const MasterField::Kind kind = f.kind;
        connect(e, &QLineEdit::textEdited, this, [write, kind](const QString& text) {
            // Number text is parsed in the C locale, so "12.5" is written as 12.5. Empty or
            // unparsable text is written as null.
            if (kind == MasterField::Kind::Number) {
                bool ok = false;
                const double d = QLocale::c().toDouble(text.trimmed(), &ok);
                write(text.trimmed().isEmpty() ? QVariant() : ok ? QVariant(d) : QVariant());
            } else {
                write(text);
            }
        });
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        connect(e, &QPlainTextEdit::textChanged, this, [write, e] { write(e->toPlainText()); });
    } else if (auto* e = qobject_cast<QComboBox*>(w)) {
        // activated fires only on a user's choice, so readFields setting the index does not write
        // back.
        connect(e, &QComboBox::activated, this, [write, e](int i) { write(e->itemData(i)); });
    } else if (auto* e = qobject_cast<QCheckBox*>(w)) {
        connect(e, &QCheckBox::toggled, this, [write](bool on) { write(on ? 1 : 0); });
    } else if (auto* e = qobject_cast<QDateEdit*>(w)) {
        // The empty-box date kNoDate is written as null.
        connect(e, &QDateEdit::dateChanged, this, [write](const QDate& d) { write(d == kNoDate ? QVariant() : QVariant(d)); });
    }
}

void TFormClientGongGoods::pickInto(const MasterField& f)
{
    // Nothing happens outside edit. The chosen key is stored as text, and readFields then shows
    // its name through lookupSql.
    if (!m_record->isEditing())
        return;
    // The record being typed stays as it is when the list is empty or the choice is cancelled.
    PickListDialog d(connection(), f.pick, QString(), {}, this);
    if (runPickDialog(d) != QDialog::Accepted)
        return;
    const QVariant key = d.chosenKey();
    if (!key.isNull())
        m_record->setValue(f.field, key.toString());
}

void TFormClientGongGoods::readFields()
{
    // m_reading stays set until every editor is filled, so the change signals fired by the setters
    // write nothing back.
    m_reading = true;
    // Without an open record row every editor is cleared.
    const bool rows = m_record->isActive() && !m_record->isEmpty();
    if (m_record->isActive())
        applyFigureFormats(*m_record);
    for (const auto& [f, w] : std::as_const(m_editors)) {
        Field* fld = rows ? m_record->findField(f.field) : nullptr;
        const QVariant v = fld ? fld->value() : QVariant();
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // A figure shows in its format (money with both decimals), other texts as stored.
            QString t = !fld ? QString() : fld->displayFormat().isEmpty() ? fld->asString() : fld->displayText();
            if (f.kind == MasterField::Kind::Picker) {
                // The box shows the chosen record's name.
                const QString key = t.trimmed();
                t.clear();
                if (!key.isEmpty() && m_record->connection())
                    guarded([&] { t = m_record->connection()->scalar(f.lookupSql, {key}).toString(); });
            }
            // A text box with focus during editing keeps what is being typed, so a change echo
            // does not overwrite it. A picker box is always refreshed.
            if (e->text() != t && !(e->hasFocus() && m_record->isEditing() && f.kind != MasterField::Kind::Picker))
                e->setText(t);
        } else if (auto* e = qobject_cast<QCheckBox*>(w)) {
            e->setChecked(fld && fld->asInteger() == 1);
        } else if (auto* e = qobject_cast<QDateEdit*>(w)) {
            const QDate d = fld ? fld->asDate() : QDate();
            // A null or invalid date shows as the empty box.
            e->setDate(d.isValid() ? d : kNoDate);
        } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
            const QString t = fld ? fld->asString() : QString();
            if (e->toPlainText() != t)
                e->setPlainText(t);
        } else if (auto* e = qobject_cast<QComboBox*>(w)) {
            // Items are matched on their trimmed data, and the last match wins. A null value or no
            // match leaves no item selected (-1).
            int at = -1;
            for (int i = 0; i < e->count() && !v.isNull(); ++i)
                if (e->itemData(i).toString().trimmed() == v.toString().trimmed())
                    at = i;
            e->setCurrentIndex(at);
        }
    }
    m_reading = false;
    // Subclasses react after every editor has been filled.
    recordLoaded();
}

void TFormClientGongGoods::applyFigureFormats(DataSet& ds) const
{
    // A format is set only when it differs from the field's current one.
    for (auto it = m_spec.figureFormats.cbegin(); it != m_spec.figureFormats.cend(); ++it)
        if (Field* f = ds.findField(it.key()); f && f->displayFormat() != it.value())
            f->setDisplayFormat(it.value());
}

QString TFormClientGongGoods::listSqlText() const { return m_list->sql(); }

QString TFormClientGongGoods::columnList() const { return m_columns; }

void TFormClientGongGoods::formShow()
{
    Connection& c = connection();
    // The combos' lists.
    for (const auto& [f, w] : std::as_const(m_editors)) {
        // Each combo gets an empty item with null data, then one item per row, with column 0 as
        // data and column 1 as text. A failing query is only logged, leaving the empty item.
        auto* e = qobject_cast<QComboBox*>(w);
        if (!e || f.lookupSql.isEmpty())
            continue;
        e->clear();
        e->addItem(QString(), QVariant());
        try {
            const RowSet rs = c.query(f.lookupSql);
            for (int r = 0; r < rs.size(); ++r)
                e->addItem(rs.value(r, 1).toString(), rs.value(r, 0));
        } catch (const std::exception& ex) {
            WriteErrorLog(QString::fromUtf8(ex.what()));
        }
    }
    if (!m_spec.layoutName.isEmpty()) {
        // The saved layout is seeded from the spec's columns before it is applied, so a first
        // opening has one to apply.
        guarded([&] { SeedTreeListLayout(c, m_spec.layoutName, m_listView->columns().list()); });
        ApplyTreeListLayout(c, *m_listView, m_spec.layoutName);
    }
    // Each text box takes as many characters as its column stores.
    {
        const QHash<QString, int> limits = c.dialect().textLimits(c, m_spec.table);
        const auto limit = [&limits](QLineEdit* e, const QString& field) {
            // Limits are keyed by lower-case column name. A missing or non-positive limit leaves
            // the box unlimited, and only Text-kind editors are limited.
            if (const int n = limits.value(field.toLower()); n > 0)
                limitTextToCharacters(e, n);
        };
        limit(ui->wwDBEdit1, QStringLiteral("CODE"));
        limit(ui->wwDBEdit8, QStringLiteral("NAME"));
        for (const auto& [f, w] : std::as_const(m_editors))
            if (auto* e = qobject_cast<QLineEdit*>(w); e && f.kind == MasterField::Kind::Text)
                limit(e, f.field);
    }
    // An operator without the price right sees no price: its editors go as its list columns do.
    if (const auto& withheld = ListColumnsHost::withheldField())
        for (const auto& [f, w] : std::as_const(m_editors))
            if (withheld(f.field)) {
                // A withheld field's label is hidden with it, found by the "Label" plus editor
                // name rule.
                w->hide();
                if (auto* label = findChild<QLabel*>(QStringLiteral("Label") + f.editor))
                    label->hide();
            }
    // The tree is filled before the list opens. A failing list shows message 2 and logs the window
    // title, and the base formShow still runs.
    fillTree();
    try {
        openList(listSelect(QString()) + QStringLiteral(" ORDER BY G.CODE"));
    } catch (const std::exception&) {
        Global().AccessDialog.ShowError(GetMessageText(2));
        WriteErrorLog(QStringLiteral("打开") + windowTitle() + QStringLiteral("出错!"));
    }
    TFormSingleTable::formShow();
}

// Two passes are needed. The first makes one item per LCODE, and the second hangs each item under
// its PREVNO's item, so a child may come before its parent. For rows (01, A, "") and (0101, B,
// 01), B goes under A. An unknown or self parent makes the item top level.
void TFormClientGongGoods::fillTree()
{
    if (!m_tree)
        return;
    m_tree->clear();
    const QString table = m_spec.tree == MasterTree::GoodsType ? QStringLiteral("GOODSTYPE") : QStringLiteral("AREA");
    const RowSet rs = connection().query(QStringLiteral("SELECT LCODE, NAME, PREVNO FROM %1 ORDER BY LCODE").arg(table));
    QHash<QString, QTreeWidgetItem*> items;
    for (int r = 0; r < rs.size(); ++r) {
        auto* item = new QTreeWidgetItem({rs.value(r, 1).toString()});
        item->setData(0, Qt::UserRole, rs.value(r, 0).toString().trimmed());
        items.insert(rs.value(r, 0).toString().trimmed(), item);
    }
    for (int r = 0; r < rs.size(); ++r) {
        QTreeWidgetItem* item = items.value(rs.value(r, 0).toString().trimmed());
        QTreeWidgetItem* parent = items.value(rs.value(r, 2).toString().trimmed());
        if (parent && parent != item)
            parent->addChild(item);
        else
            m_tree->addTopLevelItem(item);
    }
    m_tree->expandAll();
}

void TFormClientGongGoods::openList(const QString& sql, const QVariantMap& params)
{
    // The SQL and parameters are kept so runList can rerun them at other limits.
    m_listSql = sql;
    m_listParams = params;
    m_listLimit = kListPage;
    runList();
    // Opening a list selects its first row and loads that record.
    selectListRow(0);
}

// The list reads its first rows only (a bounded query, cheap on any table size); scrolling to its end
// reads four times as many, and export and print read every row.
void TFormClientGongGoods::runList()
{
    m_list->close();
    // A limit of N appends " LIMIT N", and 0 reads every row.
    m_list->setSql(m_listLimit > 0 ? m_listSql + QStringLiteral(" LIMIT %1").arg(m_listLimit) : m_listSql);
    for (auto it = m_listParams.begin(); it != m_listParams.end(); ++it)
        m_list->setParam(it.key(), it.value());
    m_list->open();
}

bool TFormClientGongGoods::listComplete() const
{
    // Fewer rows than the limit means every row has been read. A limit of 100 giving 37 rows is
    // complete; giving exactly 100 rows may not be.
    return m_listLimit == 0 || !m_list->isActive() || m_list->recordCount() < m_listLimit;
}

void TFormClientGongGoods::readMoreRows(bool all)
{
    // Reading more is refused during edit, because reopening the list would move its current row.
    if (listComplete() || m_record->isEditing())
        return;
    const int at = m_list->currentRow();
    const int scroll = m_listView->verticalScrollBar()->value();
    // Each scroll to the end multiplies the limit by four (100, 400, 1600), and all sets it to 0.
    m_listLimit = all ? 0 : m_listLimit * 4;
    runList();
    // The current row and the scroll position are restored after the rerun.
    if (at >= 0 && at < m_list->recordCount())
        m_list->setCurrentRow(at);
    m_listView->verticalScrollBar()->setValue(scroll);
}

void TFormClientGongGoods::reopenListAt(const QVariant& key)
{
    const int at = m_list->currentRow();
    runList();
    if (!key.isNull()) {
        // The record's row, read in when it lies past the rows read so far. A record the list does not
        // hold (another category, a search) leaves no row selected: no other row may stand for it.
        bool found = m_list->locate(m_spec.keyColumn, key);
        // Pages are read until the key is found or the list is complete, so a saved record beyond
        // the first page still gets selected.
        while (!found && !listComplete()) {
            readMoreRows(false);
            found = m_list->locate(m_spec.keyColumn, key);
        }
        if (!found && m_listView->selectionModel()) {
            m_listView->selectionModel()->clearSelection();
            m_listView->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        if (found)
            m_listView->setCurrentIndex(m_listView->model()->index(m_list->currentRow(), 0));
        return;
    }
    // Without a key the row index is kept, clamped to the new length: row 7 in a list now five
    // rows long becomes row 4.
    if (at >= 0 && !m_list->isEmpty())
        m_list->setCurrentRow(std::min(at, m_list->recordCount() - 1));
}

void TFormClientGongGoods::selectListRow(int row)
{
    // The list does not change the record while it is being edited. An empty or closed list loads
    // a null key, which leaves the record without rows.
    if (m_record->isEditing())
        return;
    if (!m_list->isActive() || m_list->isEmpty()) {
        loadRecord(QVariant());
        return;
    }
    m_list->setCurrentRow(row);
    loadRecord(m_list->value(m_spec.keyColumn));
}

void TFormClientGongGoods::loadRecord(const QVariant& key)
{
    // leaveRecord runs before the old row is closed. A null key is bound as an empty string.
    leaveRecord();
    m_record->close();
    m_record->setParam(QStringLiteral("KEY"), key.isNull() ? QVariant(QString()) : key);
    m_record->open();
    readEditors();
    readFields();
}

// An empty code lists every record. Otherwise the closure table is joined: listSelect gives
// "SELECT ... FROM GOODSTYPETREE T, GOODS G", which is kept to rows whose tree column is a
// descendant (SELF_NO) of the clicked code (INDIRECT_NO).
void TFormClientGongGoods::showSubtree(const QString& code)
{
    if (m_record->isEditing())
        return;
    if (code.isEmpty()) {
        openList(listSelect(QString()) + QStringLiteral(" ORDER BY G.CODE"));
        return;
    }
    const QString closure = m_spec.tree == MasterTree::GoodsType ? QStringLiteral("GOODSTYPETREE") : QStringLiteral("AREATREE");
    openList(listSelect(closure + QStringLiteral(" T, "))
                 + QStringLiteral(" WHERE (T.INDIRECT_NO = :LCODE) AND (T.SELF_NO = G.%1) ORDER BY G.CODE").arg(m_spec.treeColumn),
             {{QStringLiteral("LCODE"), code}});
}

// Returns an empty string for an empty key, when there is no data module, and when the lookup
// table has no row with that key.
QString LookupText(const QString& lookup, const QString& keyColumn, const QString& key, const QString& resultColumn)
{
    TDmData* dm = TDmData::instance();
    if (!dm || key.isEmpty())
        return QString();
    LookupTable& t = dm->lookup(lookup);
    const int row = t.locate(keyColumn, key);
    return row < 0 ? QString() : t.value(row, resultColumn).toString();
}

// Each column is prefixed with the alias G. For columns "CODE, NAME" and an empty from this gives
// "SELECT G.CODE, G.NAME FROM GOODS G".
QString TFormClientGongGoods::listSelect(const QString& from) const
{
    QStringList cols;
    if (m_columns == QLatin1String("*"))
        cols << QStringLiteral("G.*");
    else
        for (const QString& col : m_columns.split(QStringLiteral(", ")))
            cols << QStringLiteral("G.") + col;
    return QStringLiteral("SELECT %1 FROM %2%3 G").arg(cols.join(QStringLiteral(", ")), from, m_spec.table);
}

void TFormClientGongGoods::searchWith(const QString& condition)
{
    const QString all = listSelect(QString()) + QStringLiteral(" ORDER BY G.CODE");
    if (condition.trimmed().isEmpty()) {
        openList(all);
        return;
    }
    try {
        // The condition goes into the WHERE clause exactly as given.
        openList(listSelect(QString()) + QStringLiteral(" WHERE %1 ORDER BY G.CODE").arg(condition));
    } catch (const std::exception& e) {
        // A condition the server cannot run is shown; the list then holds every record again.
        const QString text = QString::fromUtf8(e.what());
        WriteErrorLog(text);
        Global().AccessDialog.ShowError(QStringLiteral("查找条件不能执行，将列出全部记录：") + text);
        openList(all);
    }
}

// Each filter kind has its own dialog. A cancelled dialog lists every record, and
// MasterFilter::None makes the button do nothing.
void TFormClientGongGoods::ToolButtonSearchClick()
{
    if (m_record->isEditing())
        return;
    Connection& c = connection();
    QString condition;
    bool chosen = false;
    switch (m_spec.filter) {
    case MasterFilter::Goods: chosen = BuildGoodsFilter(c, condition, this); break;
    case MasterFilter::Client: chosen = BuildClientFilter(c, condition, this); break;
    case MasterFilter::Vendor: chosen = BuildVendorFilter(c, condition, this); break;
    case MasterFilter::Employ: chosen = BuildEmployFilter(c, condition, this); break;
    case MasterFilter::None: return;
    }
    searchWith(chosen ? condition : QString());
}

void TFormClientGongGoods::ToolButton1Click()
{
    TreeLayoutDialog d(connection(), m_spec.layoutName, this);
    TDBOperation::dialogRunner()(d);
    // The layout is reapplied after the dialog, whether it was accepted or not.
    ApplyTreeListLayout(connection(), *m_listView, m_spec.layoutName);
}

bool TFormClientGongGoods::exportList(int kind)
{
    // Every row is read first, so the file holds the whole list, not just the rows paged in.
    readMoreRows(true);
    return exportTreeList(*m_listView, kind, m_spec.exportPrefix);
}

bool TFormClientGongGoods::ToolButtonDataToClick()
{
    if (!m_exportGrid)
        return false;
    readMoreRows(true);
    return exportGrid(*m_exportGrid, m_spec.exportPrefix);
}

void TFormClientGongGoods::ToolButtonPRINTClick()
{
    if (m_spec.printTemplate.isEmpty())
        return;
    // The report gets every list row. An optional detail data set gets an empty row set, and edit1
    // and edit2 are set empty.
    readMoreRows(true);
    printing::Report report;
    report.addDataSet(m_spec.printDataSet, printing::reportSource(m_list));
    if (!m_spec.printDetailDataSet.isEmpty())
        report.addDataSet(m_spec.printDetailDataSet, std::make_shared<printing::RowSetSource>(RowSet()));
    report.setVariable(QStringLiteral("edit1"), QString());
    report.setVariable(QStringLiteral("edit2"), QString());
    report.loadFromFile(shippedReportPath(m_spec.printTemplate));
    report.preview(this);
}

void TFormClientGongGoods::ToolButtonPrintStyleClick()
{
    if (m_spec.printTemplate.isEmpty())
        return;
    printing::Report report;
    // No further rows are read here, so the designer previews only the rows already read.
    report.addDataSet(m_spec.printDataSet, printing::reportSource(m_list));
    if (!m_spec.printDetailDataSet.isEmpty())
        report.addDataSet(m_spec.printDetailDataSet, std::make_shared<printing::RowSetSource>(RowSet()));
    report.loadForDesign(shippedReportPath(m_spec.printTemplate));
    report.design(this);
}

void TFormClientGongGoods::newRecord(DataSet& ds)
{
    // The key comes from the table's sequence and also becomes the starting code.
    const QString key = NextKeyValue(connection(), m_spec.keySequence);
    ds.setValue(m_spec.keyColumn, key);
    ds.setValue(QStringLiteral("CODE"), key);
}

void TFormClientGongGoods::checkRecord(DataSet& ds)
{
    // Each refusal shows a warning and then calls abortSilently().
    const auto refuse = [](const QString& text) {
        Global().AccessDialog.ShowWarning(text);
        abortSilently();
    };
    // Subclass checks run first, then money rounding, then the code, name and spec checks in that
    // order.
    extraChecks(ds);
    // Money is kept to the cent, as it is shown: a typed 12345.678 is saved as 12345.68.
    for (auto it = m_spec.figureFormats.cbegin(); it != m_spec.figureFormats.cend(); ++it)
        if (it.value() == QLatin1String("0.00") && ds.findField(it.key()) && !ds.value(it.key()).isNull())
            ds.setValue(it.key(), roundMoney(ds.value(it.key()).toDouble()));
    // A window without the code and name messages saves the record as typed.
    if (m_spec.codeMessage.isEmpty())
        return;
    const QString code = ds.value(QStringLiteral("CODE")).toString();
    if (code.trimmed().isEmpty())
        refuse(m_spec.codeMessage);
    if (ds.value(QStringLiteral("NAME")).toString().trimmed().isEmpty())
        refuse(m_spec.nameMessage);
    for (const MasterCheck& chk : m_spec.checks)
        if (ds.value(chk.field).toString().trimmed().isEmpty())
            refuse(chk.message);
    // A code is one record's. Codes are kept without blanks around them, so the key finds a repeat.
    const QString trimmed = code.trimmed();
    if (trimmed != code)
        ds.setValue(QStringLiteral("CODE"), trimmed);
    // Counts other records with the trimmed code. The key condition keeps a record being re-saved
    // from matching itself.
    const QVariant same = connection().scalar(
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CODE = ? AND %2 <> ?").arg(m_spec.table, m_spec.keyColumn),
        {trimmed, ds.value(m_spec.keyColumn)});
    if (same.toInt() > 0)
        refuse(m_spec.codeCaption + QStringLiteral("“") + trimmed + QStringLiteral("”已经存在，不能重复！"));
}

void TFormClientGongGoods::ActionNewExecute()
{
    if (!m_record->isActive()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("单据数据资料表还没打开,不能新增单据记录！"));
        return;
    }
    if (m_record->isEditing())
        return;
    // After the insert, the first tab is shown and the code box gets the focus.
    if (DBOperation1->DataSetInsert(m_record)) {
        if (m_pages->count() > 0)
            m_pages->setCurrentIndex(0);
        ui->wwDBEdit1->setFocus();
    }
}

void TFormClientGongGoods::ActionPostExecute()
{
    if (!m_record->isEditing())
        return;
    Connection& c = connection();
    // The key is read before posting so the same record can be reloaded afterwards.
    const QVariant key = m_record->value(m_spec.keyColumn);
    {
        // The record and what goes with it (the base unit of a goods) are one transaction.
        Transaction t(c);
        if (!DBOperation1->DataSetPost(m_record))
            return;
        try {
            // If afterSave throws, the post is undone with it, and the record is reloaded from the
            // database before the error goes on.
            afterSave(c, *m_record);
            t.commit();
        } catch (...) {
            t.rollback();
            // The row is kept for the operator to save again; its write was undone with the rest.
            loadRecord(key);
            throw;
        }
    }
    // After the commit, the lookups, the list (positioned at the saved key) and the record itself
    // are all reread.
    reopenLookup();
    reopenListAt(key);
    loadRecord(key);
}

void TFormClientGongGoods::reopenLookup()
{
    // Other windows (and this window's calculated columns) see the saved record at once.
    if (TDmData* dm = TDmData::instance(); dm && !m_spec.lookup.isEmpty())
        dm->ReopenLookup(m_spec.lookup);
}

void TFormClientGongGoods::ActionDeleteExecute()
{
    if (!m_record->isActive()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("单据数据资料表还没打开,不能删除单据记录！"));
        return;
    }
    if (m_record->isEditing() || m_record->isEmpty())
        return;
    const QString id = m_record->value(m_spec.keyColumn).toString();
    // A record whose id is still referenced is kept and the spec's in-use message is shown.
    if (!m_spec.referenceColumn.isEmpty() && IsReferenced(connection(), m_spec.referenceColumn, id)) {
        Global().AccessDialog.ShowWarning(m_spec.inUseMessage);
        return;
    }
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("如果删除, 记录不能恢复,  是否继续?"), appTitle()))
        return;
    {
        Transaction t(connection());
        // For goods, the unit rows are deleted before the goods row, in the same transaction.
        if (m_spec.table.compare(QLatin1String("GOODS"), Qt::CaseInsensitive) == 0)
            connection().exec(QStringLiteral("DELETE FROM GOODSUNIT WHERE GOODSID = ?"), {id});
        connection().exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_spec.table, m_spec.keyColumn), {id});
        t.commit();
    }
    reopenLookup();
    const int at = m_list->currentRow();
    runList();
    // The row index is clamped to the shorter list. Deleting row 4 of five selects row 3 of the
    // remaining four, and an empty list gives row 0.
    selectListRow(std::max(0, std::min(at, m_list->recordCount() - 1)));
}

void TFormClientGongGoods::ActionRefreshExecute()
{
    if (m_record->isEditing())
        return;
    // The tree is refilled and the list reopened at the current record; an empty record selects
    // the first row. The shared lookups are reopened last.
    fillTree();
    const QVariant key = m_record->isEmpty() ? QVariant() : m_record->value(m_spec.keyColumn);
    reopenListAt(key);
    if (!key.isNull())
        loadRecord(key);
    else
        selectListRow(0);
    if (TDmData* dm = TDmData::instance())
        dm->OpenLookups();
}

void TFormClientGongGoods::UpdateToolButtons()
{
    TFormSingleTable::UpdateToolButtons();
    // During edit the list, the tree and the column button are disabled. Editors are enabled only
    // during edit, unless the spec marks them always read-only.
    const bool edit = m_record && m_record->isEditing();
    if (m_listView)
        m_listView->setEnabled(!edit);
    if (m_tree)
        m_tree->setEnabled(!edit);
    if (auto* b = findChild<QToolButton*>(QStringLiteral("ToolButton1")))
        b->setEnabled(!edit);
    for (const auto& [f, w] : std::as_const(m_editors))
        w->setEnabled(edit && !f.alwaysReadOnly);
    ui->wwDBEdit8->setEnabled(edit);
    recordStateChanged(edit);
}

} // namespace kx
