#include "reports/reportwindow.h"

#include "ui_reportwindow.h"

#include "app/billtypes.h"
#include "app/columnlayouts.h"
#include "app/columnlayoutwindows.h"
#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/global.h"
#include "app/listexport.h"
#include "app/picklists.h"
#include "app/routines.h"
#include "app/systeminfo.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/procedures.h"
#include "printing/defaulttemplates.h"
#include "printing/displayformat.h"
#include "printing/report.h"
#include "server/procstreams.h"
#include "support/errors.h"
#include "support/guard.h"
#include "support/numberformat.h"
#include "support/services.h"
#include "widgets/listviews.h"
#include "widgets/rowstore.h"
#include "widgets/datepicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <cmath>
#include <optional>

namespace kx::reports {

namespace {

QString& templateFolder()
{
    static QString folder;
    return folder;
}

TReportWindow::PreviewRunner& previewRunner()
{
    static TReportWindow::PreviewRunner r;
    return r;
}

QString patternOf(Fmt f)
{
    switch (f) {
    case Fmt::Amount: return printing::kAmountFormat;
    case Fmt::Qty: return SystemInfo.QtyFormat.isEmpty() ? printing::kQuantityFormat : SystemInfo.QtyFormat;
    case Fmt::Price: return SystemInfo.PriceFormat.isEmpty() ? printing::kPriceFormat : SystemInfo.PriceFormat;
    case Fmt::Date: return QStringLiteral("yyyy-mm-dd");
    case Fmt::Rate: return QStringLiteral("##.##%");
    default: return QString();
    }
}

bool isNumber(Fmt f) { return f == Fmt::Amount || f == Fmt::Qty || f == Fmt::Price || f == Fmt::Rate; }
// The formats the window draws itself; other columns show their values as the list does.
bool isDrawn(Fmt f) { return isNumber(f) || f == Fmt::Date; }

// Shows each column's values in its display format (numbers read as numbers whatever the engine gave),
// and tells the list that text, so that its columns fit the figures as shown.
class FormatDelegate : public QStyledItemDelegate, public CellTextDelegate {
public:
    FormatDelegate(const QList<Column>& cols, QObject* parent) : QStyledItemDelegate(parent)
    {
        for (const Column& c : cols)
            m_fmt.insert(c.field.toUpper(), c.fmt);
    }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const Fmt f = fmtOf(index);
        if (!isDrawn(f))
            return;
        option->text = formatted(f, index.data(Qt::DisplayRole));
        if (isNumber(f))
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    QString cellText(const QModelIndex& index) const override
    {
        const QVariant v = index.data(Qt::DisplayRole);
        const Fmt f = fmtOf(index);
        return isDrawn(f) ? formatted(f, v) : displayText(v, QLocale());
    }

    // The rows' columns change: each column's format is looked up again by its field.
    void forgetColumns() { m_columnFmt.clear(); }

private:
    // A column's format, found by its field once for every cell of it.
    Fmt fmtOf(const QModelIndex& index) const
    {
        const int c = index.column();
        if (c >= m_columnFmt.size())
            m_columnFmt.resize(c + 1, std::nullopt);
        std::optional<Fmt>& f = m_columnFmt[c];
        if (!f)
            f = m_fmt.value(modelFieldName(index.model(), c).toUpper(), Fmt::Text);
        return *f;
    }
    static QString formatted(Fmt f, const QVariant& v)
    {
        if (isNumber(f)) {
            bool ok = false;
            // SQLite hands back an expression's figure as text.
            const double d = v.typeId() == QMetaType::QString ? numberOfText(v.toString(), &ok) : v.toDouble(&ok);
            return (v.isNull() || !ok) ? QString() : printing::formatNumber(d, patternOf(f));
        }
        return printing::formatValue(v, patternOf(f));
    }

    QHash<QString, Fmt> m_fmt;
    mutable QList<std::optional<Fmt>> m_columnFmt;
};

// The result rows as the print template's data set.
class RowStoreSource : public printing::ReportSource {
public:
    RowStoreSource(RowStoreModel* rows, const bool* open) : m_rows(rows), m_open(open) {}
    bool isOpen() const override { return *m_open; }
    QStringList fieldNames() const override
    {
        QStringList out;
        for (int i = 0; i < m_rows->columnCount(); ++i)
            out << modelFieldName(m_rows, i);
        return out;
    }
    int rowCount() const override
    {
        if (!*m_open)
            return 0;
        m_rows->fetchAll();
        return m_rows->rowCount();
    }
    QVariant value(int row, const QString& field) const override
    {
        const int c = modelSectionOf(m_rows, field);
        return c < 0 ? QVariant() : m_rows->value(row, c);
    }
    int currentRow() const override { return *m_open && m_rows->rowCount() > 0 ? 0 : -1; }

private:
    RowStoreModel* m_rows;
    const bool* m_open;
};

QMetaType::Type typeOfColumn(const RowSet& rs, int col)
{
    for (const QVariantList& r : rs.rows) {
        const QVariant& v = r.value(col);
        if (v.isNull())
            continue;
        switch (v.metaType().id()) {
        case QMetaType::Double: case QMetaType::Float: return QMetaType::Double;
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: return QMetaType::LongLong;
        case QMetaType::QDate: case QMetaType::QDateTime: return QMetaType::QDate;
        default: return QMetaType::QString;
        }
    }
    return QMetaType::QString;
}

std::unique_ptr<RowSource> rowSetSource(RowSet rs)
{
    QList<QMetaType::Type> types;
    for (int i = 0; i < rs.columns.size(); ++i)
        types << typeOfColumn(rs, i);
    auto shared = std::make_shared<RowSet>(std::move(rs));
    auto next = std::make_shared<int>(0);
    const QStringList cols = shared->columns;
    return std::make_unique<FunctionRowSource>(cols, types, [shared, next](QVariantList& row) {
        if (*next >= shared->size())
            return false;
        row = shared->rows[(*next)++];
        return true;
    });
}

// The goods' three custom columns: OLDCODE, Factory and MAKEAREA, titled as the account set names them.
int goodsCustomIndex(const QString& field)
{
    static const QStringList fields{QStringLiteral("OLDCODE"), QStringLiteral("FACTORY"), QStringLiteral("MAKEAREA")};
    return int(fields.indexOf(field.toUpper()));
}

// A caption a description or a layout written from one gives these columns (some with the original
// forms' slips), as opposed to one an operator typed.
bool isGenericGoodsCaption(const QString& caption)
{
    static const QStringList generic{QStringLiteral("自定义项目一(货品)"), QStringLiteral("自定义项目二(货品)"),
                                     QStringLiteral("自定义项目三(货品)"), QStringLiteral("自定义项目二货品)"),
                                     QStringLiteral("自定义项目三货品)")};
    return caption.isEmpty() || generic.contains(caption);
}

// The account set's captions of the goods' custom columns; empty entries where it names none.
QStringList goodsCaptions(Connection& c)
{
    QStringList out;
    const RowSet r = c.query(QStringLiteral("SELECT OLDCODE, FACTORY, MAKEAREA FROM ACCINFO WHERE GUID = '0001'"));
    for (int i = 0; i < 3; ++i)
        out << r.value(0, i).toString().trimmed();
    return out;
}

// Why a report's rows could not be read, in the system's words: what the engine's code or message
// names, with the object it names; a text that is already ours (a refused condition, a lost connection)
// as it stands.
QString readFailureReason(const DbError& e)
{
    const QString msg = e.message();
    static const QRegularExpression ours(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    if (ours.match(msg).hasMatch())
        return msg;
    const QString code = e.nativeCode();
    auto named = [&](const char* pattern) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption).match(msg);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    QString what;
    if (code == QLatin1String("42P01") || msg.contains(QLatin1String("no such table"), Qt::CaseInsensitive)) {
        what = named(R"((?:no such table: |relation ")([\w.]+))");
        return QStringLiteral("帐套数据库中没有报表要读取的表或视图%1，请升级帐套或与系统管理员联系。").arg(what.isEmpty() ? what : QStringLiteral("“%1”").arg(what));
    }
    if (code == QLatin1String("42883") || msg.contains(QLatin1String("no such function"), Qt::CaseInsensitive)) {
        what = named(R"((?:no such function: |function )([\w.]+))");
        return QStringLiteral("帐套数据库缺少报表要用的函数%1，请升级帐套或与系统管理员联系。").arg(what.isEmpty() ? what : QStringLiteral("“%1”").arg(what));
    }
    if (code == QLatin1String("42703") || msg.contains(QLatin1String("no such column"), Qt::CaseInsensitive)) {
        what = named(R"((?:no such column: |column ")([\w.]+))");
        return QStringLiteral("帐套数据库中没有报表要读取的列%1，请升级帐套或与系统管理员联系。").arg(what.isEmpty() ? what : QStringLiteral("“%1”").arg(what));
    }
    if (code == QLatin1String("22012") || msg.contains(QLatin1String("division by zero"), Qt::CaseInsensitive))
        return QStringLiteral("计算时遇到除数为零。");
    if (code == QLatin1String("57014") || msg.contains(QLatin1String("interrupted"), Qt::CaseInsensitive))
        return QStringLiteral("查询被取消了。");
    if (code == QLatin1String("5") || code == QLatin1String("55P03") || msg.contains(QLatin1String("database is locked"), Qt::CaseInsensitive))
        return QStringLiteral("数据正被其他操作占用，请稍后再试。");
    if (code.startsWith(QLatin1String("42")) || msg.contains(QLatin1String("syntax error"), Qt::CaseInsensitive))
        return QStringLiteral("查询条件不正确，数据库不能执行这个查询。");
    return QStringLiteral("数据库返回错误（%1）。").arg(msg.section(u'\n', 0, 0).trimmed());
}

// The label of the footer's totals row, under the window's label column.
const QString kTotalsLabel = QStringLiteral("     合       计");

double roundTo4(double v)
{
    return std::round(v * 10000.0) / 10000.0;
}

// The list's columns as the description draws them, widths in units of this many (grid: characters).
ListColumns describedColumns(const ReportSpec& spec, int unit)
{
    ListColumns cols;
    for (const Column& c : spec.columns) {
        ListColumn lc;
        lc.field = c.field;
        lc.caption = c.caption;
        lc.width = c.width * unit;
        lc.readOnly = true;
        lc.group = c.group;
        lc.visible = c.shown;
        cols.append(lc);
    }
    return cols;
}

} // namespace

void TReportWindow::setTemplateFolder(const QString& folder) { templateFolder() = folder; }
void TReportWindow::setPreviewRunner(PreviewRunner runner) { previewRunner() = std::move(runner); }

void TReportWindow::ensureLayoutRows(Connection& c, const ReportSpec& spec, const QStringList& resultFields)
{
    const QString form = spec.formName();
    if (spec.generation == 1) {
        SeedGridLayout(c, form, describedColumns(spec, 1), resultFields);
        return;
    }
    const RowSet have = c.query(QStringLiteral("SELECT FEILDNAME, DBINDEX FROM SETCOLDBTREE WHERE BILLNAME = ? AND PROGRAMNAME = ?"),
                                {form, kProgramName});
    QStringList fields;
    int next = 0;
    for (const QVariantList& r : have.rows) {
        fields << r.value(0).toString().trimmed().toUpper();
        next = std::max(next, r.value(1).toString().trimmed().toInt() + 1);
    }
    struct NewRow {
        QString field, caption;
        int width;
        bool shown;
    };
    QList<NewRow> add;
    // A window without rows starts from its description; every column of the result it lacks joins hidden,
    // so that a layout can show it.
    if (have.isEmpty())
        for (const Column& col : spec.columns) {
            add << NewRow{col.field, col.caption, col.width, col.shown};
            fields << col.field.toUpper();
        }
    // A column the description names but an earlier layout lacks joins under the description's caption.
    for (const QString& f : resultFields)
        if (!f.isEmpty() && !fields.contains(f.toUpper())) {
            NewRow r{f, f, 12, false};
            for (const Column& col : spec.columns)
                if (col.field.compare(f, Qt::CaseInsensitive) == 0)
                    r = NewRow{col.field, col.caption, col.width, false};
            add << r;
            fields << f.toUpper();
        }
    if (add.isEmpty())
        return;
    Transaction tx(c);
    for (const NewRow& r : add) {
        c.exec(QStringLiteral("INSERT INTO SETCOLDBTREE (BILLNAME, PROGRAMNAME, FEILDNAME, DBVISIBLE, DBINDEX, DBCAPTION, DBWIDTH, "
                              "QSDBVISIBLE, QSDBINDEX, QSDBCOLINDEX, QSDBWIDTH, QSDBCAPTION) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
               {form, kProgramName, r.field, r.shown ? 1 : 0, next, r.caption, r.width * 8, r.shown ? 1 : 0, next, r.width * 8,
                r.caption});
        ++next;
    }
    tx.commit();
}

QStringList TReportWindow::resultFields()
{
    QStringList out;
    for (int i = 0; m_open && i < m_rows->columnCount(); ++i)
        out << modelFieldName(m_rows, i);
    if (!out.isEmpty())
        return out;
    // Before a run: the columns of the window's statement or procedure, read without rows.
    try {
        const QList<FilterValue> values = filterValues();
        if (m_spec.source == Source::Sql)
            return m_c.query(QStringLiteral("SELECT * FROM (%1) KX_P WHERE 1=0").arg(buildSql(m_spec, values, m_c.dialect()))).columns;
        if (m_spec.source == Source::WhereProc) {
            const ProcResult r = m_c.call(m_spec.sql, {buildWhere(m_spec, values, m_c.dialect()) + QStringLiteral(" AND 1=0"),
                                                       unitFlag(m_spec, values)});
            if (r.rows)
                return r.rows->columns;
        }
    } catch (const DbError&) {
        // The description's columns stand alone.
    }
    return out;
}

QString TReportWindow::templatePath(const QString& formName)
{
    const QString file = formName + QStringLiteral(".apt");
    if (!templateFolder().isEmpty())
        return QDir(templateFolder()).filePath(file);
    // The program's folder, else the data folder the build or the install assembles beside it.
    const QString beside = GetAppPath() + QStringLiteral("KxErp3000/Report/") + file;
    const QString env = qEnvironmentVariable("KX_DATA_DIR");
    for (const QString& candidate : {beside, env.isEmpty() ? QString() : QDir(env).filePath(QStringLiteral("KxErp3000/Report/") + file),
                                     GetAppPath() + QStringLiteral("data/KxErp3000/Report/") + file})
        if (!candidate.isEmpty() && QFile::exists(candidate))
            return candidate;
    return beside;
}

TReportWindow::TReportWindow(const ReportSpec& spec, QWidget* parent, Connection* connection)
    : TFormRoot(parent), m_spec(spec), m_c(connection ? *connection : dmData().connection()), ui(new Ui::ReportWindow)
{
    ui->setupUi(this);
    setObjectName(spec.formName());
    setWindowTitle(spec.title);
    ui->ToolButton5->setText(spec.runCaption);
    // Buttons a window lacks are not built at all, so that no right or layout can bring them back.
    auto drop = [](QToolButton*& b) {
        delete b;
        b = nullptr;
    };
    if (!spec.layout)
        drop(ui->TBsetbillcol);
    else if (!spec.layoutButton.isEmpty())
        ui->TBsetbillcol->setObjectName(spec.layoutButton);
    ui->ToolButton4->setVisible(spec.drillDown);
    if (!spec.printable) {
        drop(ui->ToolButton8);
        drop(ui->ToolButton2);
    }

    m_scratch = std::make_unique<DataSet>(&m_c);
    m_scratch->setSql(QStringLiteral("SELECT VENDORID, CLIENTID FROM STOREXSCKM WHERE 1=0"));
    m_scratch->open();

    buildFilters();
    buildList();
    guarded([this] { fillCombos(); });

    AcReport1 = new printing::Report(this);
    AcReport1->setObjectName(QStringLiteral("AcReport1"));
    AcReport1->addDataSet(spec.dataSetName, std::make_shared<RowStoreSource>(m_rows, &m_open));

    DBOperation1 = new TDBOperation(this);
    DBOperation1->setObjectName(QStringLiteral("DBOperation1"));
    DBOperation1->AConnection = &m_c;
    DBOperation1->USERID = SystemInfo.UserID;
    DBOperation1->FORMCOM = this;
    guarded([this] { m_goodsCaptions = goodsCaptions(m_c); });
    if (spec.layout) {
        DBOperation1->MasterTableName = spec.formName();
        guarded([this] {
            if (m_grid) {
                DBOperation1->wwDBGridBill = m_grid;
                DBOperation1->ApplyColumnSettings();
            } else {
                applyTreeLayout();
            }
        });
    }
    settleColumns();

    auto on = [this](QToolButton* b, void (TReportWindow::*fn)()) {
        if (b)
            connect(b, &QToolButton::clicked, this, [this, fn] { guarded([this, fn] { (this->*fn)(); }); });
    };
    connect(ui->ToolButton1, &QToolButton::clicked, this, &QWidget::close);
    on(ui->ToolButton5, &TReportWindow::ToolButton5Click);
    on(ui->ToolButton8, &TReportWindow::ToolButton8Click);
    on(ui->ToolButton2, &TReportWindow::ToolButton2Click);
    on(ui->TBsetbillcol, &TReportWindow::TBsetbillcolClick);
    on(ui->ToolButton4, &TReportWindow::ToolButton4Click);
    if (spec.generation == 1) {
        on(ui->ToolButton3, &TReportWindow::ToolButton3Click);
    } else {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("PopupMenu1"));
        const char* names[] = {"EXECL1", "N1", "N2"};
        const char* captions[] = {"导出EXCEL格式", "导出文本格式", "导出HTML格式"};
        for (int k = 0; k < 3; ++k) {
            QAction* a = menu->addAction(QString::fromUtf8(captions[k]));
            a->setObjectName(QString::fromLatin1(names[k]));
            connect(a, &QAction::triggered, this, [this, k] { guarded([this, k] { exportTree(k); }); });
        }
        ui->ToolButton3->setMenu(menu);
        ui->ToolButton3->setPopupMode(QToolButton::InstantPopup);
    }

    // The tool bar's buttons are clicked, never tabbed to; the window opens with the focus in its first
    // filter, or in the list when it has none, so that typing starts there.
    for (QToolButton* b : ui->ToolBar1->findChildren<QToolButton*>())
        b->setFocusPolicy(Qt::NoFocus);
    QWidget* first = nullptr;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (ui->Panel1->isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            first = w;
            break;
        }
    (first ? first : m_list)->setFocus();
}

TReportWindow::~TReportWindow()
{
    // Totals still being summed are dropped without waiting: the engine is told to stop.
    m_totalsQuery.cancel();
    delete m_totalsWatcher;
}

void TReportWindow::buildFilters()
{
    auto* grid = qobject_cast<QGridLayout*>(ui->Panel1->layout());
    const QDate today = Services::clock().today();
    int row = 0, col = 0;
    auto place = [&](QWidget* w, int span = 1) {
        grid->addWidget(w, row, col, 1, span);
        col += span;
    };
    auto nextRow = [&] {
        if (col > 0) {
            ++row;
            col = 0;
        }
    };
    for (int i = 0; i < m_spec.filters.size(); ++i) {
        const Filter f = resolved(m_spec.filters[i]);
        FilterWidgets w;
        switch (f.kind) {
        case FilterKind::Date:
        case FilterKind::InvoiceDate: {
            nextRow();
            QWidget* head = nullptr;
            if (f.always)
                head = new QLabel(f.caption, ui->Panel1);
            else
                head = w.check = new QCheckBox(f.caption, ui->Panel1);
            w.from = new DatePicker(today, ui->Panel1);
            w.to = new DatePicker(today, ui->Panel1);
            auto* to = new QLabel(f.items.value(0, QStringLiteral("到")), ui->Panel1);
            to->setObjectName(f.kind == FilterKind::Date ? QStringLiteral("Label1") : QStringLiteral("Label2"));
            for (QDateEdit* e : {w.from, w.to}) {
                e->setCalendarPopup(true);
                e->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
            }
            w.from->setObjectName(f.keyEdit);
            w.to->setObjectName(f.nameEdit);
            place(head);
            // The two pickers keep their own width side by side; what the row has left over stays at its end.
            auto* range = new QHBoxLayout;
            range->setContentsMargins(0, 0, 0, 0);
            range->addWidget(w.from);
            range->addWidget(to);
            range->addWidget(w.to);
            range->addStretch(1);
            grid->addLayout(range, row, col, 1, 8 - col);
            col = 8;
            nextRow();
            break;
        }
        case FilterKind::Choice: {
            nextRow();
            auto* box = new QGroupBox(f.caption, ui->Panel1);
            box->setObjectName(f.check);
            auto* l = new QHBoxLayout(box);
            for (int k = 0; k < f.items.size(); ++k) {
                auto* rb = new QRadioButton(f.items[k], box);
                rb->setObjectName(QStringLiteral("%1Item%2").arg(f.check).arg(k));
                rb->setChecked(k == 0);
                l->addWidget(rb);
                w.items << rb;
            }
            place(box, 4);
            nextRow();
            break;
        }
        case FilterKind::Option:
        case FilterKind::Unit:
            w.check = new QCheckBox(f.caption, this);
            w.check->setChecked(f.ticked);
            if (f.kind == FilterKind::Unit) {
                // On the tool bar, after the buttons.
                auto* tools = qobject_cast<QHBoxLayout*>(ui->ToolBar1->layout());
                tools->insertWidget(tools->count() - 1, w.check);
            } else {
                if (col + 2 > 8)
                    nextRow();
                place(w.check, 2);
            }
            break;
        case FilterKind::Combo: {
            if (col + 4 > 8)
                nextRow();
            auto* label = new QLabel(f.caption, ui->Panel1);
            w.combo = new QComboBox(ui->Panel1);
            w.combo->setObjectName(f.check);
            w.combo->setEditable(false);
            place(label);
            place(w.combo, 3);
            break;
        }
        case FilterKind::GoodsCode:
        case FilterKind::Text:
            if (col + 4 > 8)
                nextRow();
            w.check = new QCheckBox(f.caption, ui->Panel1);
            w.key = new QLineEdit(ui->Panel1);
            w.key->setObjectName(f.keyEdit);
            place(w.check);
            place(w.key, 3);
            break;
        default: {
            if (col + 4 > 8)
                nextRow();
            QWidget* head = nullptr;
            if (f.always)
                head = new QLabel(f.caption, ui->Panel1);
            else
                head = w.check = new QCheckBox(f.caption, ui->Panel1);
            w.key = new QLineEdit(ui->Panel1);
            w.key->setObjectName(f.keyEdit);
            w.key->setVisible(false);
            w.name = new QLineEdit(ui->Panel1);
            w.name->setObjectName(f.nameEdit);
            w.name->setReadOnly(true);
            w.button = new QPushButton(QStringLiteral(":::"), ui->Panel1);
            w.button->setObjectName(f.button);
            w.button->setMaximumWidth(30);
            connect(w.button, &QPushButton::clicked, this, [this, i] { guarded([this, i] { pick(i); }); });
            place(head);
            grid->addWidget(w.key, row, col);
            place(w.name, 2);
            place(w.button);
            break;
        }
        }
        if (w.check)
            w.check->setObjectName(f.check);
        m_filters << w;
    }
}

void TReportWindow::fillCombos()
{
    for (int i = 0; i < m_spec.filters.size(); ++i) {
        QComboBox* box = m_filters[i].combo;
        if (!box || !m_spec.filters[i].load)
            continue;
        const ComboItems items = m_spec.filters[i].load(m_c);
        box->clear();
        for (int k = 0; k < items.items.size(); ++k)
            box->addItem(items.items[k], k < items.keys.size() ? QVariant(items.keys[k]) : QVariant());
        box->setCurrentIndex(items.items.isEmpty() ? -1 : 0);
        box->setEnabled(items.enabled);
    }
}

void TReportWindow::showNoRows()
{
    QStringList fields;
    for (const Column& c : m_spec.columns)
        fields << c.field;
    const QList<QMetaType::Type> types(fields.size(), QMetaType::QString);
    m_rows->setSource(std::make_unique<FunctionRowSource>(fields, types, [](QVariantList&) { return false; }));
}

void TReportWindow::buildList()
{
    m_rows = new RowStoreModel(this);
    // Until the first run the list shows its column titles over no rows.
    showNoRows();
    const ListColumns cols = describedColumns(m_spec, m_spec.generation == 1 ? 1 : 8);
    ListColumnsHost* host = nullptr;
    if (m_spec.generation == 1) {
        m_grid = new Grid(this);
        m_grid->setObjectName(QStringLiteral("DetailGrid"));
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_list = m_grid;
        host = m_grid;
    } else {
        m_tree = new TreeList(this);
        m_tree->setObjectName(QStringLiteral("cxDBTreeList2013"));
        m_tree->setRootIsDecorated(false);
        m_tree->setGridLines(true);
        m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list = m_tree;
        host = m_tree;
    }
    host->setSourceModel(m_rows);
    host->setColumns(cols);
    // Totals stand in a footer row under their columns.
    host->setFooterShown(!m_spec.labelField.isEmpty() || !m_spec.totals.isEmpty());
    auto* delegate = new FormatDelegate(m_spec.columns, m_list);
    connect(m_rows, &QAbstractItemModel::modelAboutToBeReset, delegate, [delegate] { delegate->forgetColumns(); });
    m_list->setItemDelegate(delegate);
    ui->layoutList->addWidget(m_list);
    if (m_spec.drillDown)
        connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { guarded([this] { openBill(); }); });
}

QList<FilterValue> TReportWindow::filterValues() const
{
    QList<FilterValue> out;
    for (int i = 0; i < m_filters.size(); ++i) {
        const FilterWidgets& w = m_filters[i];
        FilterValue v;
        v.ticked = m_spec.filters.value(i).always || (w.check && w.check->isChecked());
        if (w.from) {
            v.from = w.from->date();
            v.to = w.to->date();
        } else {
            if (w.key)
                v.key = w.key->text();
            if (w.name)
                v.name = w.name->text();
        }
        for (int k = 0; k < w.items.size(); ++k)
            if (w.items[k]->isChecked())
                v.item = k;
        if (w.combo) {
            v.ticked = true;
            v.item = w.combo->currentIndex();
            v.name = w.combo->currentText();
            v.key = w.combo->currentData().toString();
        }
        out << v;
    }
    return out;
}

QString TReportWindow::nameOf(FilterKind kind, const QString& key)
{
    TDmData* dm = TDmData::instance();
    if (!dm || key.isEmpty())
        return QString();
    switch (kind) {
    case FilterKind::Store: return dm->GetStoreName(key);
    case FilterKind::Client: return dm->GetClientName(key);
    case FilterKind::Vendor: return dm->GetVendorName(key);
    case FilterKind::Salesman: return dm->GetEmployName(key);
    case FilterKind::GoodsType: return dm->GetGoodsTypeLongName(key);
    case FilterKind::Department: return dm->GetBumenName(key);
    case FilterKind::Project: return dm->GetXiangmuName(key);
    default: return QString();
    }
}

void TReportWindow::pick(int i)
{
    const Filter f = resolved(m_spec.filters[i]);
    FilterWidgets& w = m_filters[i];
    const QString field = QStringLiteral("VENDORID");
    m_scratch->append();
    bool ok = false;
    switch (f.kind) {
    case FilterKind::Store: ok = PickStore(m_c, *m_scratch, field); break;
    case FilterKind::Client: ok = PickClient(m_c, *m_scratch, field); break;
    case FilterKind::Vendor: ok = PickVendor(m_c, *m_scratch, field); break;
    case FilterKind::Salesman: ok = PickEmploy(m_c, *m_scratch, field); break;
    case FilterKind::GoodsType: ok = PickGoodsType(m_c, *m_scratch, field); break;
    case FilterKind::Department: ok = SelectDepartment(m_c, *m_scratch, field); break;
    case FilterKind::Project: ok = SelectProject(m_c, *m_scratch, field); break;
    default: break;
    }
    const QString key = ok ? m_scratch->value(field).toString() : QString();
    if (m_scratch->isEditing())
        m_scratch->cancel();
    w.key->setText(key);
    w.name->setText(nameOf(f.kind, key));
}

void TReportWindow::ToolButton5Click() { run(); }

namespace {

// The bills of the date filter's range in the bill tables of a list by the goods' code, counted from
// their date indexes up to a most.
std::function<qint64(qint64)> rangeBills(Connection& c, const ReportSpec& spec, const QList<FilterValue>& values)
{
    if (spec.goodsBillTables.isEmpty())
        return nullptr;
    QString range = QStringLiteral("1 = 1");
    for (int i = 0; i < spec.filters.size(); ++i)
        if (spec.filters[i].kind == FilterKind::Date && values.value(i).ticked)
            range = QStringLiteral("BILLDATE >= %1 AND BILLDATE <= %2")
                        .arg(Dialect::quote(values[i].from.toString(QStringLiteral("yyyy-MM-dd"))),
                             Dialect::quote(values[i].to.toString(QStringLiteral("yyyy-MM-dd"))));
    QStringList bills;
    for (const QString& t : spec.goodsBillTables)
        bills << QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(t, range);
    const QString counted = bills.join(QStringLiteral(" UNION ALL "));
    return [&c, counted](qint64 most) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM (%1 LIMIT %2) B").arg(counted).arg(most)).toLongLong();
    };
}

} // namespace

void TReportWindow::run()
{
    const QList<FilterValue> values = filterValues();
    // A report of one party runs only once the party is chosen; what it shows stays as it was.
    for (int i = 0; i < m_spec.filters.size(); ++i)
        if (!m_spec.filters[i].required.isEmpty() && values.value(i).key.trimmed().isEmpty()) {
            Global().AccessDialog.ShowWarning(m_spec.filters[i].required);
            return;
        }
    m_runVariables = filterVariables(m_spec, values);
    for (const Filter& f : m_spec.filters)
        if (f.printOnly)
            for (const QString& v : resolved(f).variable.split(QLatin1Char('|'), Qt::SkipEmptyParts))
                m_runVariables.insert(v, QString());
    if (m_spec.runLeaves.contains(QStringLiteral("*")))
        m_runVariables.clear();
    for (const QString& v : m_spec.runLeaves)
        m_runVariables.remove(v);
    m_footer.clear();
    // Totals of an earlier run still on their way are dropped, and the print variables wait for this
    // run's.
    ++m_run;
    m_pendingTotals.reset();
    m_totalsQuery.cancel();
    m_totalsQuery = WorkerQuery();
    dropTotalsWatcher();
    for (const Total& t : m_spec.totals)
        if (!t.variable.isEmpty())
            AcReport1->setVariable(t.variable, QString());
    m_open = false;
    try {
        Statement lines;
        if (m_spec.source == Source::Sql) {
            const QString sql = buildSql(m_spec, values, m_c.dialect());
            if (sortsByGoodsCode(m_spec, values)) {
                // By the goods' code: a few codes at a time, so the first page costs the lines of the goods
                // it shows, not a sort of every line of the range; on SQLite a part is read from the bills
                // of the range when they are few beside the lines the part's goods have over the history.
                const Dialect& d = m_c.dialect();
                auto part = [spec = m_spec, values, &d](const QString& test, bool withinCode, int onePage) {
                    Statement st{goodsCodePartSql(spec, values, d, test, withinCode), {}};
                    if (onePage > 0 && !spec.goodsCodePage.isEmpty()) {
                        st.bulkSql = st.sql;
                        st.sql = goodsCodePartSql(spec, values, d, test, withinCode, onePage);
                    }
                    return st;
                };
                m_rows->setSource(streamRowSource(
                    server::goodsCodeByCode(m_c, m_spec.goodsLineTables, part, rangeBills(m_c, m_spec, values),
                                            kFirstPageRows, m_spec.goodsCodeThen)));
            } else if (m_spec.pages) {
                m_rows->setSource(streamRowSource(m_spec.pages(m_c, buildWhere(m_spec, values, m_c.dialect()))));
            } else {
                m_rows->setSource(m_spec.orderedRows ? orderedSqlRowSource(m_c, sql) : sqlRowSource(m_c, sql));
            }
            lines = Statement{buildLines(m_spec, values, m_c.dialect()), {}};
        } else {
            const QVariantList params = m_spec.source == Source::WhereProc
                                            ? QVariantList{buildWhere(m_spec, values, m_c.dialect()), unitFlag(m_spec, values)}
                                            : m_spec.typedParams(m_spec, values);
            // A streamed result shows its first page now; the rest is read as the list scrolls.
            ProcResult r = m_c.callStreamed(m_spec.sql, params);
            if (r.stream) {
                m_rows->setSource(streamRowSource(r.stream));
                lines = r.lines;
            } else {
                m_rows->setSource(rowSetSource(r.rows.value_or(RowSet{})));
            }
        }
        // A list read a page at a time has its totals summed by the engine over its lines while the first
        // page is on screen; any other result is read to the end by the run, and its rows are summed.
        if (!m_spec.totals.isEmpty()) {
            if (m_spec.reads == Reads::Page && !lines.isEmpty() && !m_rows->atEnd()) {
                m_pendingTotals = PendingTotals{lines, {}};
            } else {
                m_rows->fetchAll();
                m_pendingTotals = PendingTotals{{}, sumsOfRows()};
            }
        }
    } catch (const DbError& e) {
        // A failed read leaves an empty, closed list and says why in the system's words; the engine's own
        // words and the statement go to the error log.
        WriteErrorLog(e.message() + (e.detail().isEmpty() ? QString() : QStringLiteral("\n") + e.detail()));
        m_pendingTotals.reset();
        showNoRows();
        showFooter();
        Global().AccessDialog.ShowError(QStringLiteral("报表数据读取失败：") + readFailureReason(e));
        return;
    }
    m_open = true;
    for (auto it = m_runVariables.begin(); it != m_runVariables.end(); ++it)
        AcReport1->setVariable(it.key(), it.value());
    showFooter();
    startTotals();
}

QList<double> TReportWindow::sumsOfRows() const
{
    // Headings and subtotals of a grouped list are not lines.
    const int kind = modelSectionOf(m_rows, QStringLiteral("ROWKIND"));
    QList<double> sums;
    for (const Total& t : m_spec.totals) {
        const int col = modelSectionOf(m_rows, t.field);
        double s = 0;
        int n = 0;
        for (int row = 0; col >= 0 && row < m_rows->rowCount(); ++row)
            if ((kind < 0 || m_rows->value(row, kind).toInt() == 0) && !(t.average && m_rows->isNull(row, col))) {
                s += m_rows->value(row, col).toDouble();
                ++n;
            }
        sums << (t.average ? (n ? s / n : 0.0) : s);
    }
    return sums;
}

void TReportWindow::startTotals()
{
    if (m_spec.totals.isEmpty())
        m_pendingTotals.reset();
    if (!m_pendingTotals)
        return;
    if (m_pendingTotals->lines.isEmpty()) {
        finishTotals();
        return;
    }
    // The totals come once the engine has summed them, the first page on screen meanwhile; anything that
    // needs them first (printing, exporting) waits for them.
    m_totalsQuery = WorkerQuery::start(m_c.link(), totalsStatement(m_pendingTotals->lines));
    auto* watcher = new QFutureWatcher<WorkerAnswer>(this);
    const int run = m_run;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, run] {
        if (run == m_run)
            guarded([this] { finishTotals(); });
    });
    watcher->setFuture(m_totalsQuery.future());
    m_totalsWatcher = watcher;
}

void TReportWindow::dropTotalsWatcher()
{
    // It may be the one telling that the totals are in: it goes once its signal is handled.
    if (m_totalsWatcher) {
        m_totalsWatcher->disconnect();
        m_totalsWatcher->deleteLater();
    }
    m_totalsWatcher = nullptr;
}

Statement TReportWindow::totalsStatement(const Statement& lines) const
{
    // One aggregate statement over the result's own lines: every line counted once.
    QStringList exprs;
    for (const Total& t : m_spec.totals)
        exprs << QStringLiteral("%1(KX_T.%2)").arg(t.average ? QStringLiteral("AVG") : QStringLiteral("SUM"), t.field);
    return Statement{QStringLiteral("SELECT %1 FROM (%2) KX_T").arg(exprs.join(QStringLiteral(", ")), lines.sql), lines.params};
}

void TReportWindow::showFooter()
{
    auto* host = dynamic_cast<ListColumnsHost*>(m_list);
    host->clearFooterTexts();
    if (!m_open)
        return;
    if (!m_spec.labelField.isEmpty())
        host->setFooterText(m_spec.labelField, kTotalsLabel);
    for (const Total& t : m_spec.totals)
        host->setFooterText(t.field, m_footer.value(t.field.toUpper()));
}

void TReportWindow::finishTotals()
{
    if (!m_pendingTotals)
        return;
    const PendingTotals pending = std::move(*m_pendingTotals);
    m_pendingTotals.reset();
    QList<double> sums = pending.sums;
    if (!pending.lines.isEmpty()) {
        WorkerQuery query = std::exchange(m_totalsQuery, WorkerQuery());
        dropTotalsWatcher();
        // The worker's answer; the statement run here when the worker has not begun it (it is busy with
        // another window's), or when its answer was dropped.
        WorkerAnswer a;
        if (!query.isNull() && !query.takeBack())
            a = query.wait();
        else
            a.cancelled = true;
        if (a.cancelled) {
            a = WorkerAnswer();
            try {
                const Statement st = totalsStatement(pending.lines);
                a.rows = m_c.query(st.sql, st.params);
            } catch (const DbError& e) {
                a.error = e;
            }
        }
        // Totals that could not be summed leave the footer empty; the rows shown stay. Why goes to the
        // error log, as for a failed read.
        if (a.error) {
            WriteErrorLog(a.error->message() + (a.error->detail().isEmpty() ? QString() : QStringLiteral("\n") + a.error->detail()));
            showFooter();
            return;
        }
        for (int i = 0; i < m_spec.totals.size(); ++i)
            sums << a.rows.value(0, i).toDouble();
    }
    for (int i = 0; i < m_spec.totals.size(); ++i) {
        const Total& t = m_spec.totals[i];
        QString text = totalText(t.quantity ? roundTo4(sums.value(i)) : RoundTo2(sums.value(i)));
        // A rate's footer (the average margin) reads as its column does, with the percent sign.
        for (const Column& c : m_spec.columns)
            if (c.fmt == Fmt::Rate && c.field.compare(t.field, Qt::CaseInsensitive) == 0)
                text += QLatin1Char('%');
        m_footer.insert(t.field.toUpper(), text);
        if (!t.variable.isEmpty())
            AcReport1->setVariable(t.variable, text);
    }
    showFooter();
}

QString TReportWindow::footerText(const QString& field) const
{
    const_cast<TReportWindow*>(this)->finishTotals();
    return dynamic_cast<const ListColumnsHost*>(m_list)->footerText(field);
}

void TReportWindow::setVariables(const QStringList& only)
{
    const QMap<QString, QString> vars = filterVariables(m_spec, filterValues());
    for (auto it = vars.begin(); it != vars.end(); ++it)
        if (only.isEmpty() || only.contains(it.key()))
            AcReport1->setVariable(it.key(), it.value());
}

void TReportWindow::ToolButton8Click()
{
    if (!m_spec.printable)
        return;
    if (!m_spec.guard.isEmpty() && !m_open) {
        Global().AccessDialog.ShowInfo(m_spec.guard);
        return;
    }
    finishTotals();
    setVariables(m_spec.printVariables);
    const QString path = templatePath(m_spec.formName());
    if (!QFile::exists(path))
        return;
    AcReport1->clearLayout();
    AcReport1->loadFromFile(path);
    if (previewRunner())
        previewRunner()(*AcReport1, false);
    else
        AcReport1->preview(this);
}

void TReportWindow::ToolButton2Click()
{
    if (!m_spec.printable)
        return;
    if (!m_spec.designVariables.isEmpty()) {
        QList<FilterValue> all = filterValues();
        for (FilterValue& v : all)
            v.ticked = true;
        const QMap<QString, QString> vars = filterVariables(m_spec, all);
        for (const auto& [name, from] : m_spec.designVariables)
            AcReport1->setVariable(name, vars.value(from));
    }
    AcReport1->clearLayout();
    AcReport1->loadForDesign(templatePath(m_spec.formName()));
    if (previewRunner())
        previewRunner()(*AcReport1, true);
    else
        AcReport1->design(this);
}

void TReportWindow::ToolButton3Click()
{
    finishTotals();
    if (m_grid)
        exportGrid(*m_grid, m_spec.exportPrefix, QStringLiteral("保存文件"));
}

void TReportWindow::exportTree(int kind)
{
    finishTotals();
    if (m_tree)
        exportTreeList(*m_tree, kind, m_spec.exportPrefix);
}

void TReportWindow::TBsetbillcolClick()
{
    if (!m_spec.layout)
        return;
    ensureLayoutRows(m_c, m_spec, resultFields());
    if (m_grid) {
        DBOperation1->ShowColumnSettings();
        return;
    }
    TreeLayoutDialog dlg(m_c, m_spec.formName(), this);
    TDBOperation::dialogRunner()(dlg);
    applyTreeLayout();
    settleColumns();
}

void TReportWindow::applyTreeLayout()
{
    // A saved layout may show columns of the result that the description leaves out: they join the
    // list hidden, and the layout shows them.
    ListColumns& cols = m_tree->columnsRef();
    const RowSet rows = m_c.query(QStringLiteral("SELECT FEILDNAME, DBCAPTION FROM SETCOLDBTREE WHERE BILLNAME = ? ORDER BY DBINDEX"),
                                  {m_spec.formName()});
    for (const QVariantList& r : rows.rows) {
        const QString field = r.value(0).toString();
        if (field.isEmpty() || cols.indexOfField(field, Qt::CaseSensitive) >= 0)
            continue;
        ListColumn c;
        c.field = field;
        c.caption = r.value(1).toString();
        c.width = 80;
        c.visible = false;
        c.readOnly = true;
        cols.append(c);
    }
    ApplyTreeListLayout(m_c, *m_tree, m_spec.formName());
}

void TReportWindow::settleColumns()
{
    auto* host = dynamic_cast<ListColumnsHost*>(m_list);
    ListColumns& cols = host->columnsRef();
    // Column groups (grid) and bands (tree list) follow the description by field whatever a layout
    // holds: the layout editors do not change them, and layouts saved before they were drawn hold none.
    QStringList bands;
    for (const Column& c : m_spec.columns)
        if (!bands.contains(c.group))
            bands << c.group;
    for (int i = 0; i < cols.size(); ++i) {
        ListColumn& lc = cols[i];
        const Column* d = nullptr;
        for (const Column& c : m_spec.columns)
            if (c.field.compare(lc.field, Qt::CaseInsensitive) == 0)
                d = &c;
        const QString group = d ? d->group : QString();
        if (!bands.contains(group))
            bands << group;
        lc.group = m_grid ? group : QString();
        lc.bandIndex = int(bands.indexOf(group));
        // The goods' own columns carry the account set's captions, unless a layout titled them.
        const int custom = goodsCustomIndex(lc.field);
        if (custom >= 0 && isGenericGoodsCaption(lc.caption) && !m_goodsCaptions.value(custom).isEmpty())
            lc.caption = m_goodsCaptions.value(custom);
    }
    if (m_tree)
        m_tree->setBands(bands.size() == 1 && bands[0].isEmpty() ? QStringList() : bands);
    host->applyColumns();
}

void TReportWindow::ToolButton4Click() { openBill(); }

void TReportWindow::openBill()
{
    if (!m_spec.drillDown || !m_open)
        return;
    const int row = m_list->currentIndex().row();
    const int idCol = modelSectionOf(m_rows, QStringLiteral("BILLID"));
    const int typeCol = modelSectionOf(m_rows, QStringLiteral("BILLTYPE"));
    if (row < 0 || idCol < 0 || typeCol < 0 || m_rows->isNull(row, idCol))
        return;
    OpenBillByType(m_rows->value(row, typeCol).toInt(), m_rows->value(row, idCol).toString());
}

} // namespace kx::reports
