/*
 * Builds the bill search dialog. A fixed table of search pages pairs each caption with a column
 * expression and the kind of entry it takes, and makeConditions turns one page's entries into
 * bound SQL conditions. FindConditions collects those conditions and writes the WHERE clause of a
 * query over the stem's M table. Pages are stacked widgets whose editors are built the first time
 * each page is shown. m_dirty marks entries touched since the page was last read, and m_quiet
 * stops changes made by the code from setting it. Leaving a page (focus moving out, a list click,
 * a row action, or the OK or clear button) calls collectPage, and Button5 then stores the final
 * SQL and its named values before accepting.
 */
#include "documents/findbill.h"

#include "ui_dlgfrmfindbill.h"

#include "app/formregistry.h"
#include "app/global.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "support/figures.h"
#include "support/guard.h"
#include "widgets/datepicker.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTableWidget>

#include <utility>

#include <algorithm>

namespace kx::documents {

namespace {

using K = FindPageKind;

// Choices for Text and Number pages, one per line; choicesOf splits them at the newline. The first
// Number choice matches none of =, < or >, so choosing it makes no condition.
const char* const kText = "前包含\n包含";
const char* const kNumber = "任意值\n=\n<\n>";

// Combo choices for a page, or an empty list when the page gets no combo. YesNo pages differ by
// key: the 中止执行 page and the others each get their own three choices. makeConditions reads
// position 0 of either list as "no condition".
QStringList choicesOf(const FindPage& p)
{
    switch (p.kind) {
    case K::Text: return QString::fromUtf8(kText).split(QLatin1Char('\n'));
    case K::Number: return QString::fromUtf8(kNumber).split(QLatin1Char('\n'));
    case K::YesNo:
        return QString::fromUtf8(p.key) == QStringLiteral("中止执行")
                   ? QStringList{QStringLiteral("任意"), QStringLiteral("是"), QStringLiteral("否")}
                   : QStringList{QStringLiteral("全部"), QStringLiteral("已记帐"), QStringLiteral("未记帐")};
    case K::InvoiceStatus: return {QStringLiteral("全部"), QStringLiteral("已开发票"), QStringLiteral("未开发票")};
    case K::InvoiceType: return {QStringLiteral("收据"), QStringLiteral("普通发票"), QStringLiteral("增值税发票")};
    default: return {};
    }
}

// Kinds whose page gets a line edit. NoCondition pages get one too, but makeConditions returns
// nothing for them.
bool hasEdit(FindPageKind k)
{
    return k == K::Text || k == K::LikeAny || k == K::Number || k == K::NoCondition;
}

bool hasDates(FindPageKind k) { return k == K::Dates || k == K::NoConditionDates; }

// Fills an expression template: {T} becomes the stem, so {T}D and {T}M become the stem followed by
// D or M, and {C} and {V} become the party's client and vendor columns. Example: with clientColumn
// "cid", "{C} in (select ..." becomes "cid in (select ...".
QString expand(const char* expr, const FindParty& party, const QString& stem)
{
    QString s = QString::fromUtf8(expr);
    s.replace(QStringLiteral("{T}"), stem);
    s.replace(QStringLiteral("{C}"), party.clientColumn);
    s.replace(QStringLiteral("{V}"), party.vendorColumn);
    return s;
}

// A typed text as a LIKE pattern: its own % and _ match only themselves.
const QString kLike = QStringLiteral(" {LIKE} ? ESCAPE '\\'");

} // namespace

// The page table. Each entry's first number equals its position, and buildPages, fillPage and
// collectPage use that position as the page index. Each expression stops just before the
// comparison; makeConditions then appends the operator and a placeholder, followed by the closing
// text, which has one parenthesis for each subquery the expression opens. Dates pages carry a
// second key for their upper bound.
const std::vector<FindPage>& findPages()
{
    // Built on the first call and kept as a function-local static, so references to its entries
    // stay valid for the rest of the run.
    static const std::vector<FindPage> pages{
        {0, "", K::Empty, "", "", "", ""},
        {1, "货品名称", K::Text, "货品名称", "", "billid in (select billid from {T}D where goodsid in (select goodsid from goods where name", "))"},
        {2, "开单人", K::Text, "开单人", "", "makeman", ""},
        {3, "货品类别", K::Text, "货品类别", "", "billid in (select billid from {T}D where goodsid in (select goodsid from goods where lcode in (select lcode from goodstype where name", ")))"},
        {4, "货品规格", K::Text, "货品规格", "", "billid in (select billid from {T}D where goodsid in (select goodsid from goods where specname", "))"},
        {5, "货品条码", K::NoCondition, "", "", "", ""},
        {6, "客户编码", K::Text, "客户编码", "", "{C} in (select clientid from client where code", ")"},
        {7, "客户名称", K::Text, "客户名称", "", "{C} in (select clientid from client where name", ")"},
        {8, "总金额", K::Number, "总金额", "", "SUMAMT", ""},
        {9, "单号", K::Text, "单号", "", "code", ""},
        {10, "开单日期", K::Dates, "开单开始日期", "开单终止日期", "BILLDATE", ""},
        {11, "业务员", K::Text, "业务员", "", "empid in (select empid from employ where name", ")"},
        {12, "交货日期", K::Dates, "交货起始日期", "交货截止日期", "invoicedate", ""},
        {13, "中止执行", K::YesNo, "中止执行", "", "sflag", ""},
        {14, "备注", K::Text, "备注", "", "memo", ""},
        {15, "数量", K::Number, "数量", "", "billid in (select billid from {T}D where quantity", ")"},
        {16, "单价", K::Number, "单价", "", "billid in (select billid from {T}D where price", ")"},
        {17, "明细金额", K::Number, "明细金额", "", "billid in (select billid from {T}D where price*quantity", ")"},
        {18, "已提数量", K::Number, "已提数量", "", "billid in (select billid from {T}D where wcqty", ")"},
        {19, "批号", K::Text, "批号", "", "billid in (select billid from {T}D where batchcode", ")"},
        {20, "到期日", K::NoConditionDates, "", "", "", ""},
        {21, "收款方式", K::LikeAny, "收款方式", "", "paytypeid in (select paytypeid from paytype where paytypename", ")"},
        {22, "收款去向", K::LikeAny, "收款去向", "", "BANKID in (select BANKID from BANK where BANKNAME", ")"},
        {23, "支票号", K::Text, "支票号", "", "OLDBILLCODE", ""},
        {24, "收入类别", K::LikeAny, "收入类别", "", "STOREID in (select LCODE from INTYPE where NAME", ")"},
        {25, "供应商编码", K::Text, "供应商编码", "", "{V} in (select vendorid from vendor where code", ")"},
        {26, "供应商名称", K::Text, "供应商名称", "", "{V} in (select vendorid from vendor where name", ")"},
        {27, "货品编码", K::Text, "货品编码", "", "billid in (select billid from {T}D where goodsid in (select goodsid from goods where code", "))"},
        {28, "交货地址", K::Text, "交货地址", "", "invoiceCode", ""},
        {29, "单据状态", K::YesNo, "单据状态", "", "flagpost", ""},
        {30, "费用开支", K::LikeAny, "费用类别", "", "STOREID in (select LCODE from outTYPE where NAME", ")"},
        {31, "组装件名称", K::Text, "组装件名称", "", "billid in (select billid from {T}M where goodsid in (select goodsid from goods where name", "))"},
        {32, "发票日期", K::Dates, "发票开始日期", "发票终止日期", "INVOICEDATE", ""},
        {33, "发票类型", K::InvoiceType, "发票类型", "", "invoiceflag", ""},
        {34, "发票号", K::Text, "发票号", "", "INVOICEcode", ""},
        {35, "发票状态", K::InvoiceStatus, "发票状态", "", "STATUS", ""},
        {36, "组装件编码", K::Text, "组装件编码", "", "billid in (select billid from {T}M where goodsid in (select goodsid from goods where code", "))"},
    };
    return pages;
}

// Gives zero, one or two conditions. Each has the key shown in the row list, a display text, SQL
// with ? placeholders, and the values to bind in order. An empty result adds nothing, and
// collectPage then leaves any earlier row with that key in place.
std::vector<FindCondition> makeConditions(const FindPage& page, const FindParty& party, const QString& stem,
                                          const QString& choice, const QString& text, const QString& from,
                                          const QString& to)
{
    const QString key = QString::fromUtf8(page.key);
    const QString expr = expand(page.expr, party, stem);
    const QString close = QString::fromUtf8(page.close);
    switch (page.kind) {
    case K::Text: {
        if (text.isEmpty())
            return {};
        // Prefix match by default; 包含 also puts % in front. The bound pattern passes the text
        // through Dialect::escapeLike, while the shown text keeps it raw: 包含 with "ab" is shown as
        // like '%ab%'.
        const bool anywhere = choice == QStringLiteral("包含");
        const QString pattern = (anywhere ? QStringLiteral("%") : QString()) + Dialect::escapeLike(text) + QLatin1Char('%');
        const QString shown = QStringLiteral("like '") + (anywhere ? QStringLiteral("%") : QString()) + text + QStringLiteral("%'");
        return {{key, shown, expr + kLike + close, {pattern}}};
    }
    // LikeAny pages have no combo, so the match is always "contains", built by
    // Dialect::containsPattern.
    case K::LikeAny:
        if (text.isEmpty())
            return {};
        return {{key, QStringLiteral("like '%") + text + QStringLiteral("%'"), expr + kLike + close,
                 {Dialect::containsPattern(text)}}};
    case K::Number: {
        if (choice != QStringLiteral("=") && choice != QStringLiteral("<") && choice != QStringLiteral(">"))
            return {};
        // Text that does not parse binds 0; collectPage has already refused named non-numbers.
        // Example: > with "12.5" is shown as >12.5 and gives expr + " > ?" + close, binding 12.5.
        double value = 0;
        if (parseFigure(text, &value) != FigureProblem::None)
            value = 0;
        return {{key, choice + QString::number(value, 'g', 15), expr + QLatin1Char(' ') + choice + QStringLiteral(" ?") + close,
                 {value}}};
    }
    case K::YesNo: {
        const QStringList c = choicesOf(page);
        const int i = c.indexOf(choice);
        // Position 1 binds 1 and position 2 binds 0; position 0, or a text not in the list, makes
        // no condition. YesNo pages have no closing text, and none is appended.
        if (i <= 0)
            return {};
        return {{key, QStringLiteral("='%1'").arg(i == 1 ? 1 : 0), expr + QStringLiteral(" = ?"), {i == 1 ? 1 : 0}}};
    }
    // These rows put a literal 1 or 0 into the SQL, so they bind no values and masterSql finds no
    // placeholder in them.
    case K::InvoiceStatus:
        if (choice == QStringLiteral("已开发票"))
            return {{key, QStringLiteral("= 1"), expr + QStringLiteral(" = 1"), {}}};
        if (choice == QStringLiteral("未开发票"))
            return {{key, QStringLiteral("=0"), expr + QStringLiteral(" = 0"), {}}};
        return {};
    case K::InvoiceType: {
        const int i = choicesOf(page).indexOf(choice);
        // The flag is the choice's position plus one, so the three choices give 1, 2 and 3, and a
        // text not in the list also gives 1. With no neutral choice, a dirty visit to this page
        // always yields a row.
        const int flag = i < 0 ? 1 : i + 1;
        return {{key, QStringLiteral("='%1'").arg(flag), expr + QStringLiteral(" = ?"), {flag}}};
    }
    case K::Dates: {
        // from and to arrive as ISO strings. If either is not a valid date there is no condition.
        // Otherwise there are two inclusive bounds on the same column, keyed by key and key2.
        const QDate d1 = QDate::fromString(from, Qt::ISODate), d2 = QDate::fromString(to, Qt::ISODate);
        if (!d1.isValid() || !d2.isValid())
            return {};
        return {{key, QStringLiteral(">= '") + from + QLatin1Char('\''), expr + QStringLiteral(" >= ?"), {d1}},
                {QString::fromUtf8(page.key2), QStringLiteral("<= '") + to + QLatin1Char('\''), expr + QStringLiteral(" <= ?"), {d2}}};
    }
    default:
        return {};
    }
}

// Keeps keys unique among the rows. A key already present overwrites its row in place, keeping its
// position; a new key is appended. Collecting a page again therefore updates its row instead of
// adding a second one.
void FindConditions::put(const FindCondition& c)
{
    for (FindCondition& r : m_rows)
        if (r.key == c.key) {
            r = c;
            return;
        }
    m_rows.push_back(c);
}

// Drops every row with that key; put keeps at most one.
void FindConditions::remove(const QString& key)
{
    std::erase_if(m_rows, [&key](const FindCondition& r) { return r.key == key; });
}

// Each row's SQL, with {LIKE} replaced by the dialect's operator, is ANDed after "1=1", so zero
// rows still give a valid query. Each ? becomes :KXFIND1, :KXFIND2 and so on, numbered across all
// rows, and its value is stored under that name when params is given. Example: a one-value row
// then a two-value row give KXFIND1, then KXFIND2 and KXFIND3.
QString FindConditions::masterSql(const QString& stem, const QString& likeOp, QVariantMap* params) const
{
    QString where;
    int n = 0;
    for (const FindCondition& r : m_rows) {
        QString sql = r.sql;
        sql.replace(QStringLiteral("{LIKE}"), likeOp);
        QString bound;
        int v = 0;
        for (QChar ch : sql) {
            // Only as many ? as the row has values are replaced; any later ? stays in the text.
            if (ch == QLatin1Char('?') && v < r.values.size()) {
                const QString name = QStringLiteral("KXFIND%1").arg(++n);
                bound += QLatin1Char(':') + name;
                if (params)
                    params->insert(name, r.values.at(v));
                ++v;
            } else {
                bound += ch;
            }
        }
        where += QStringLiteral(" and ") + bound;
    }
    return QStringLiteral("select *  from  ") + stem + QStringLiteral("M where 1=1 ") + where + QStringLiteral(" ORDER BY CODE");
}

// ---- the dialog ----------------------------------------------------------------------------------------

TDLGFrmFINDBILL::TDLGFrmFINDBILL(QWidget* parent, FindParty party)
    : QDialog(parent), ui(std::make_unique<Ui::DLGFrmFINDBILL>()), m_party(std::move(party))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("DLGFrmFINDBILL"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Both are hidden carriers: stem() reads the table stem from EditTableName, and the finished
    // SQL is written into EditRETURNSTR.
    ui->EditTableName->hide();
    ui->EditRETURNSTR->hide();
    ui->VLE1->horizontalHeader()->setStretchLastSection(true);
    // The dataset serves only for its connection, used by likeOp and by ListBox1Click's lookup.
    // Without one, LIKE is used and list items that carry no page go nowhere.
    ADOQuerybill = new DataSet(nullptr, this);
    ADOQuerybill->setObjectName(QStringLiteral("ADOQuerybill"));
    m_quiet = true;
    buildPages();
    // Called directly because the currentChanged connection is made only after the pages are
    // added, so page 0 receives no signal when it becomes current.
    fillPage(0);
    m_quiet = false;
    ui->PageControl1->setCurrentIndex(0);
    connect(ui->ListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { guarded([&] { ListBox1Click(it->text()); }); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { guarded([this] { Button5Click(); }); });
    connect(ui->Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    connect(ui->Button4, &QPushButton::clicked, this, [this] { guarded([this] { Button4Click(); }); });
    // Focus moves anywhere in the application reach focusMoved; this is how leaving a page is
    // noticed.
    connect(qApp, &QApplication::focusChanged, this, &TDLGFrmFINDBILL::focusMoved);
    // The collected rows are changed through their pages (their values are bound, never typed SQL) and
    // removed one at a time; no row is added by hand.
    QTableWidget* rows = ui->VLE1;
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows->setSelectionMode(QAbstractItemView::SingleSelection);
    // Delete on the table is caught in eventFilter.
    rows->installEventFilter(this);
    connect(rows, &QTableWidget::cellDoubleClicked, this, [this](int row) { guarded([this, row] { editRow(row); }); });
    rows->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* change = new QAction(QStringLiteral("修改条件"), rows);
    change->setObjectName(QStringLiteral("ActionEditCondition"));
    connect(change, &QAction::triggered, this, [this] { guarded([this] { editRow(ui->VLE1->currentRow()); }); });
    auto* drop = new QAction(QStringLiteral("删除条件"), rows);
    drop->setObjectName(QStringLiteral("ActionDeleteCondition"));
    connect(drop, &QAction::triggered, this, [this] { guarded([this] { removeRow(ui->VLE1->currentRow()); }); });
    rows->addActions({change, drop});
    // The result without conditions stands from the start.
    ui->EditRETURNSTR->setText(m_conditions.masterSql(stem(), likeOp(), nullptr));
}

TDLGFrmFINDBILL::~TDLGFrmFINDBILL() = default;

void TDLGFrmFINDBILL::buildPages()
{
    // One page per item; its editors are made when the page is first shown, as most searches use a few.
    for (const FindPage& p : findPages()) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet%1").arg(p.index));
        ui->PageControl1->addWidget(page);
    }
    connect(ui->PageControl1, &QStackedWidget::currentChanged, this, &TDLGFrmFINDBILL::fillPage);
}

// Resets the dialog for reuse: entries back to what fillPage makes, no rows, SQL without
// conditions, no params and result 0. Focus is cleared first, so the editor losing it is handled
// before the reset. m_quiet then keeps the reset from marking the page dirty.
void TDLGFrmFINDBILL::startAgain()
{
    if (QWidget* f = focusWidget())
        f->clearFocus();
    const bool wasQuiet = std::exchange(m_quiet, true);
    const QDate today = QDate::currentDate();
    // The entries of the pages made so far go back to what fillPage makes.
    for (const FindPage& p : findPages()) {
        QWidget* page = p.index < ui->PageControl1->count() ? ui->PageControl1->widget(p.index) : nullptr;
        // Pages never shown have no layout and nothing to reset.
        if (!page || !page->layout())
            continue;
        if (auto* combo = page->findChild<QComboBox*>(QStringLiteral("Combo%1").arg(p.index)))
            combo->setCurrentIndex(0);
        // Only entries that differ are touched, so unchanged editors emit no signals.
        if (auto* edit = page->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(p.index)); edit && !edit->text().isEmpty())
            edit->clear();
        for (const char* n : {"DateFrom%1", "DateTo%1"})
            if (auto* d = page->findChild<QDateEdit*>(QString::fromLatin1(n).arg(p.index)); d && d->date() != today)
                d->setDate(today);
    }
    ui->PageControl1->setCurrentIndex(0);
    m_conditions.clear();
    showRows();
    ui->VLE1->setCurrentCell(-1, -1);
    ui->ListBox1->clear();
    ui->EditTableName->clear();
    ui->EditRETURNSTR->setText(m_conditions.masterSql(stem(), likeOp(), nullptr));
    setProperty("returnParams", QVariant());
    setResult(0);
    m_dirty = false;
    m_quiet = wasQuiet;
}

// Builds a page's editors the first time it is shown: a caption label, a combo when the page has
// choices, a line edit for edit kinds, and two date pickers for date kinds. Each editor is named
// from its kind and the page index so that startAgain and collectPage can find it. A page that
// already has a layout is left as is, so this runs once per page.
void TDLGFrmFINDBILL::fillPage(int index)
{
    if (index < 0 || index >= int(findPages().size()) || index >= ui->PageControl1->count())
        return;
    QWidget* page = ui->PageControl1->widget(index);
    if (page->layout())
        return;
    const FindPage& p = findPages()[size_t(index)];
    const bool wasQuiet = std::exchange(m_quiet, true);
    const QDate today = QDate::currentDate();
    auto* form = new QFormLayout(page);
    if (*p.caption)
        form->addRow(new QLabel(QString::fromUtf8(p.caption)));
    // Every editor change marks the page dirty, except changes made while m_quiet is set.
    const auto dirty = [this] {
        if (!m_quiet)
            m_dirty = true;
    };
    const QStringList choices = choicesOf(p);
    if (!choices.isEmpty()) {
        auto* combo = new QComboBox;
        combo->setObjectName(QStringLiteral("Combo%1").arg(p.index));
        combo->addItems(choices);
        connect(combo, &QComboBox::currentIndexChanged, this, dirty);
        form->addRow(combo);
    }
    if (hasEdit(p.kind)) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("Edit%1").arg(p.index));
        connect(edit, &QLineEdit::textChanged, this, dirty);
        // Only page 30 labels its edit, with its key rather than its caption.
        form->addRow(p.index == 30 ? new QLabel(QStringLiteral("费用类别")) : nullptr, edit);
    }
    if (hasDates(p.kind)) {
        // Page 12's upper picker has its own label; every other date page uses the same label.
        const bool delivery = p.index == 12;
        for (int i = 0; i < 2; ++i) {
            auto* d = new DatePicker(today);
            d->setObjectName(QStringLiteral("%1%2").arg(i == 0 ? QStringLiteral("DateFrom") : QStringLiteral("DateTo")).arg(p.index));
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            connect(d, &QDateEdit::dateChanged, this, dirty);
            form->addRow(i == 0 ? QStringLiteral("起始日期") : delivery ? QStringLiteral("截止日期") : QStringLiteral("终止日期"), d);
        }
    }
    m_quiet = wasQuiet;
}

QString TDLGFrmFINDBILL::stem() const { return ui->EditTableName->text(); }

// masterSql puts this where {LIKE} stands.
QString TDLGFrmFINDBILL::likeOp() const
{
    Connection* c = ADOQuerybill->connection();
    return c ? c->dialect().likeOp() : QStringLiteral("LIKE");
}

int TDLGFrmFINDBILL::currentPage() const { return ui->PageControl1->currentIndex(); }

bool TDLGFrmFINDBILL::inCurrentPage(QWidget* w) const
{
    QWidget* page = ui->PageControl1->currentWidget();
    return w && page && (w == page || page->isAncestorOf(w));
}

// Focus arriving in the current page marks it dirty, so even untouched entries are read when it is
// left. Focus moving within the page keeps it dirty, and focus leaving it collects it.
void TDLGFrmFINDBILL::focusMoved(QWidget* old, QWidget* now)
{
    if (inCurrentPage(now))
        m_dirty = true;
    else if (inCurrentPage(old))
        guarded([this] { collectPage(); });
}

// Reads the current page into rows, but only if it is dirty. The flag is cleared before the
// checks, so a refused number or date range stays as typed and is not checked again until the page
// is touched.
void TDLGFrmFINDBILL::collectPage()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    const int index = currentPage();
    if (index < 0 || index >= int(findPages().size()))
        return;
    const FindPage& p = findPages()[size_t(index)];
    QWidget* page = ui->PageControl1->currentWidget();
    auto* combo = page->findChild<QComboBox*>(QStringLiteral("Combo%1").arg(index));
    auto* edit = page->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(index));
    auto* from = page->findChild<QDateEdit*>(QStringLiteral("DateFrom%1").arg(index));
    auto* to = page->findChild<QDateEdit*>(QStringLiteral("DateTo%1").arg(index));
    const QString d1 = from ? from->date().toString(Qt::ISODate) : QString();
    const QString d2 = to ? to->date().toString(Qt::ISODate) : QString();
    if (p.kind == K::Number && edit) {
        // A text that is not a number reads as 0, and the edit shows so. "NaN", "inf" and figures past
        // what the books hold are refused by name, and the condition is not taken.
        const QString typed = edit->text().trimmed();
        const FigureProblem problem = parseFigure(typed, nullptr);
        if (problem != FigureProblem::None && spellsNumber(typed)) {
            Global().AccessDialog.ShowWarning(figureRefusal(figurePlace(QString::fromUtf8(p.caption)), typed, problem));
            return;
        }
        if (problem != FigureProblem::None) {
            // The 0 is written quietly so that it does not mark the page dirty again.
            m_quiet = true;
            edit->setText(QStringLiteral("0"));
            m_quiet = false;
        }
    }
    // The ISO strings compare in date order. Only Dates pages check it; NoConditionDates pages
    // make no condition.
    if (p.kind == K::Dates && d1 > d2) {
        Global().AccessDialog.ShowBox(index == 12 ? QStringLiteral("起始日期不能大于终止日期") : QStringLiteral("开始日期不能大于终止日期"), 3);
        return;
    }
    for (FindCondition c :
         makeConditions(p, m_party, stem(), combo ? combo->currentText() : QString(), edit ? edit->text() : QString(), d1, d2)) {
        // Each row remembers its page, so editRow can return to it.
        c.page = index;
        m_conditions.put(c);
    }
    showRows();
}

// Rewrites the table from the rows, key then shown text; the table takes ownership of each new
// item and deletes the item it replaces.
void TDLGFrmFINDBILL::showRows()
{
    QTableWidget* t = ui->VLE1;
    t->setRowCount(int(m_conditions.rows().size()));
    int r = 0;
    for (const FindCondition& c : m_conditions.rows()) {
        t->setItem(r, 0, new QTableWidgetItem(c.key));
        t->setItem(r, 1, new QTableWidgetItem(c.shown));
        ++r;
    }
}

bool TDLGFrmFINDBILL::eventFilter(QObject* o, QEvent* e)
{
    // Delete on the table removes the current row and is consumed; every other event passes on.
    if (o == ui->VLE1 && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        guarded([this] { removeRow(ui->VLE1->currentRow()); });
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// Collects the page being left, then shows the row's page. Its entries still hold what made the
// row, because nothing resets them; the page is marked dirty, so leaving it puts the row again
// even if nothing changed.
void TDLGFrmFINDBILL::editRow(int row)
{
    collectPage();
    if (row < 0 || row >= int(m_conditions.rows().size()))
        return;
    const int page = m_conditions.rows()[size_t(row)].page;
    if (page < 0 || page >= ui->PageControl1->count())
        return;
    ui->PageControl1->setCurrentIndex(page);
    // The page's entries are those the row was made from; leaving the page puts the row again.
    m_dirty = true;
    // Focus goes to the first widget in the focus chain, but only when it lies inside the page.
    if (QWidget* first = ui->PageControl1->currentWidget()->nextInFocusChain();
        first && inCurrentPage(first))
        first->setFocus();
}

void TDLGFrmFINDBILL::removeRow(int row)
{
    // put only overwrites in place or appends, so row still names the same row after collecting.
    collectPage();
    if (row < 0 || row >= int(m_conditions.rows().size()))
        return;
    // Removes by key, so on a Dates page only the chosen bound goes. The selection then moves to
    // the row now at that place, or to the last row; with no rows left it becomes -1.
    m_conditions.remove(m_conditions.rows()[size_t(row)].key);
    showRows();
    ui->VLE1->setCurrentCell(std::min(row, ui->VLE1->rowCount() - 1), 0);
}

void TDLGFrmFINDBILL::ListBox1Click(const QString& item)
{
    collectPage();
    const QDate today = QDate::currentDate();
    m_quiet = true;
    // Resets pages 10 and 12 to today quietly. findChild finds only pickers on pages already
    // built, and no condition follows from the reset.
    for (int index : {10, 12})
        for (const char* n : {"DateFrom%1", "DateTo%1"})
            if (auto* d = findChild<QDateEdit*>(QString::fromLatin1(n).arg(index)))
                d->setDate(today);
    m_quiet = false;
    int page = -1;
    const QList<QListWidgetItem*> listed = ui->ListBox1->findItems(item, Qt::MatchExactly);
    // The page number comes from the item's UserRole when the item carries one, otherwise from
    // BillSeeAbout for that text. An unknown item or a page out of range leaves the current page
    // as it is.
    if (!listed.isEmpty() && listed.first()->data(Qt::UserRole).isValid()) {
        page = listed.first()->data(Qt::UserRole).toInt();
    } else if (Connection* c = ADOQuerybill->connection()) {
        const QVariant v = c->scalar(QStringLiteral("select pagecontrol from BillSeeAbout where str = ?"), {item});
        page = v.isNull() ? -1 : v.toInt();
    }
    if (page < 0 || page >= ui->PageControl1->count())
        return;
    ui->PageControl1->setCurrentIndex(page);
}

void TDLGFrmFINDBILL::Button5Click()
{
    collectPage();
    QVariantMap params;
    // The SQL goes to EditRETURNSTR and the bound values to the returnParams property, keyed by
    // name without the colon.
    ui->EditRETURNSTR->setText(m_conditions.masterSql(stem(), likeOp(), &params));
    setProperty("returnParams", params);
    accept();
}

void TDLGFrmFINDBILL::Button3Click()
{
    // Collecting first means a dirty page's row is cleared with the rest instead of being added
    // afterwards; the entries themselves keep their values.
    collectPage();
    m_conditions.clear();
    showRows();
}

void TDLGFrmFINDBILL::Button4Click()
{
    // Pending entries are dropped unread, and EditRETURNSTR keeps its earlier SQL.
    m_dirty = false;
    m_conditions.clear();
    showRows();
    reject();
}

// Both party columns are VENDOR_CLIENT_ID, so the client pages and the vendor pages search the
// same column.
TDLGFrmFINDBILL_SFK::TDLGFrmFINDBILL_SFK(QWidget* parent)
    : TDLGFrmFINDBILL(parent, FindParty{QStringLiteral("VENDOR_CLIENT_ID"), QStringLiteral("VENDOR_CLIENT_ID")})
{
}

// Each dialog is registered under its class name and built with only a parent; the plain one uses
// its default party.
void registerFindDialogs(FormRegistry& r)
{
    r.add(QStringLiteral("TDLGFrmFINDBILL"), [](QWidget* p) { return new TDLGFrmFINDBILL(p); });
    r.add(QStringLiteral("TDLGFrmFINDBILL_SFK"), [](QWidget* p) { return new TDLGFrmFINDBILL_SFK(p); });
}

} // namespace kx::documents
