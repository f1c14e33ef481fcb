// Receivables and payables, gross profit and open items on both engines: a known set of goods bills,
// settlements and a month closing, checked against sums computed from what was booked.
#include "reportfixture.h"

#include "app/billtypes.h"
#include "app/picklists.h"
#include "app/routines.h"
#include "printing/report.h"
#include "server/partyreportprocs.h"
#include "widgets/listviews.h"
#include "widgets/rowstore.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kx;
using namespace kx::test;
using kx::reports::TReportWindow;

namespace {

struct Settlement {
    QString party;
    QDate date;
    double amount;
    QList<QPair<QString, double>> allocations;   // bill id -> amount
    int kind = 0;   // SFKTYPE; 0: the settling kind (receipts 4, payments 1)
    // A set-off of advances moves no money; the advance itself is money received (paid).
    bool setOff() const { return kind == 6 || kind == 3; }
};

class PartyReports : public ReportBooks {
protected:
    // Writes and posts a receipt (4) or payment (8) allocating its amount to the bills named.
    QString settle(int type, const Settlement& s, const QString& period = "201501")
    {
        const QString id = QStringLiteral("S%1").arg(++m_seq, 7, 10, QLatin1Char('0'));
        const BillKind* k = billKindByType(type);
        insertRow(k->masterTable(), {{"BILLID", id}, {"CODE", QStringLiteral("%1-%2").arg(QLatin1String(k->prefix)).arg(m_seq)},
                                     {"BILLDATE", s.date}, {"YYYYMM", period}, {"VENDOR_CLIENT_ID", s.party}, {"AMT", s.amount},
                                     {"SFKTYPE", s.kind ? s.kind : type == 4 ? 4 : 1}});
        int n = 0;
        for (const auto& a : s.allocations) {
            const int reType = a.first == s.party ? (type == 4 ? -3 : -2)
                                                  : db().scalar("SELECT BILLTYPE FROM VIEWBILL WHERE BILLID = ?", {a.first}).toInt();
            insertRow(k->detailTable(), {{"BILLID", id}, {"ITEMNO", QStringLiteral("%1-%2").arg(id).arg(++n)}, {"REBILLID", a.first},
                                         {"REBILLTYPE", reType}, {"AMT", a.second}});
        }
        const PostAnswer p = post(id, type);
        EXPECT_EQ(p.code, 2) << p.text.toStdString();
        m_settlements << qMakePair(type, s);
        return id;
    }
    TReportWindow* run(const QString& name)
    {
        TReportWindow* w = open(name);
        click(w, "ToolButton5");
        return w;
    }
    TReportWindow* runRange(const QString& name, const QDate& from, const QDate& to)
    {
        TReportWindow* w = open(name);
        w->findChild<QDateEdit*>("DateTimePicker21")->setDate(from);
        w->findChild<QDateEdit*>("DateTimePicker22")->setDate(to);
        click(w, "ToolButton5");
        return w;
    }
    TReportWindow* statement(const QString& name, const QString& party, const QDate& from, const QDate& to)
    {
        TReportWindow* w = open(name);
        w->findChild<QDateEdit*>("DateTimePicker21")->setDate(from);
        w->findChild<QDateEdit*>("DateTimePicker22")->setDate(to);
        w->findChild<QLineEdit*>("Edit4")->setText(party);
        click(w, "ToolButton5");
        return w;
    }
    // The value of a column in the row whose key column holds the key.
    QVariant cell(TReportWindow* w, const QString& keyField, const QString& key, const QString& field)
    {
        RowStoreModel* m = w->rows();
        m->fetchAll();
        const int k = modelSectionOf(m, keyField), c = modelSectionOf(m, field);
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->value(r, k).toString() == key)
                return m->value(r, c);
        return QVariant();
    }
    QVariant last(TReportWindow* w, const QString& field)
    {
        RowStoreModel* m = w->rows();
        m->fetchAll();
        return m->value(m->rowCount() - 1, modelSectionOf(m, field));
    }
    QCheckBox* check(QWidget* w, const char* name) { return w->findChild<QCheckBox*>(QString::fromLatin1(name)); }
    QLineEdit* edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(QString::fromLatin1(name)); }

    // Independent figures of a party from the booked lines and settlements: bills count by their taxed
    // lines (returns negative), settlements by their amount, on the day they are dated.
    struct Figures {
        double b = 0, in = 0, out = 0;
        double e() const { return b + in - out; }
    };
    Figures figures(bool client, const QString& party, const QDate& from, const QDate& to, double begin)
    {
        Figures f;
        f.b = begin;
        for (const BookLine& l : m_lines) {
            const bool mine = client ? (l.billType == 2 || l.billType == 12) : (l.billType == 1 || l.billType == 7);
            if (!mine || !l.posted || l.party != party || l.date > to)
                continue;
            if (l.date < from)
                f.b += l.taxed();
            else
                f.in += l.taxed();
        }
        for (const auto& s : m_settlements) {
            if ((s.first == 4) != client || s.second.party != party || s.second.date > to || s.second.setOff())
                continue;
            if (s.second.date < from)
                f.b -= s.second.amount;
            else
                f.out += s.second.amount;
        }
        return f;
    }

    // Goods in stock to sell from (bought from V1 on the first day of the month).
    void stock() { book(1, "V1", QDate(2015, 1, 1), {priced("A", 1000, 1.00, 100, 0), priced("D", 100, 1.00, 100, 0)}); }

    QList<QPair<int, Settlement>> m_settlements;
};

QString money(double v) { return reports::totalText(v); }

// Books of two months: January's goods bills of the standard books, receipts and payments, the opening
// balances of a client and a vendor, January closed, then February's bills and settlements.
class PartyBooks : public PartyReports {
protected:
    void SetUp() override
    {
        PartyReports::SetUp();
        db().exec("UPDATE CLIENT SET BEGINAMOUNT = 300 WHERE CLIENTID = 'K1'");
        db().exec("UPDATE VENDOR SET BEGINAMOUNT = 80 WHERE VENDORID = 'V2'");
        writeBooks();
        // January's draft waits for February, so that January can be closed.
        db().exec("UPDATE STOREXSCKM SET YYYYMM = '201502' WHERE FLAGPOST = 0");
        const QString k1 = billOf(2, "K1", QDate(2015, 1, 5)), k2 = billOf(2, "K2", QDate(2015, 1, 20));
        const QString v1 = billOf(1, "V1", QDate(2015, 1, 2));
        settle(4, {"K1", QDate(2015, 1, 8), 100, {{"K1", 60}, {k1, 40}}});
        settle(4, {"K2", QDate(2015, 1, 21), 30, {{k2, 30}}});
        settle(8, {"V1", QDate(2015, 1, 9), 200, {{v1, 200}}});
        // Booked in January, dated in February: the kept February opening holds it, February's figures too.
        book(2, "K1", QDate(2015, 2, 10), {priced("A", 1, 3.00)});
        EXPECT_EQ(db().call("SM_DataToNext;1", {"201501", 0}).output(1).toInt(), 1);
        // February: a delivery booked in February but dated in January, one dated in February, settlements.
        const QString late = book(2, "K2", QDate(2015, 1, 30), {priced("A", 1, 5.00)}, true, {{"YYYYMM", "201502"}});
        const QString feb = book(2, "K1", QDate(2015, 2, 3), {priced("A", 2, 5.00)}, true, {{"YYYYMM", "201502"}});
        settle(4, {"K1", QDate(2015, 2, 4), 11.7, {{feb, 11.7}}}, "201502");
        // An advance from K2, part of it set off against the late-booked delivery.
        settle(4, {"K2", QDate(2015, 2, 2), 20, {}, 5}, "201502");
        settle(4, {"K2", QDate(2015, 2, 6), 5.85, {{late, 5.85}}, 6}, "201502");
        settle(8, {"V2", QDate(2015, 2, 5), 50, {{"V2", 50}}}, "201502");
    }
    QString billOf(int type, const QString& party, const QDate& date)
    {
        for (const BookLine& l : m_lines)
            if (l.billType == type && l.party == party && l.date == date)
                return l.billId;
        ADD_FAILURE() << "no bill";
        return {};
    }
};

} // namespace

TEST_P(PartyBooks, ReceivablesAndPayablesAgreeWithBillsAndSettlements)
{
    const struct {
        QDate from, to;
    } ranges[] = {{QDate(2015, 1, 1), QDate(2015, 2, 28)},   // across the closing
                  {QDate(2015, 2, 1), QDate(2015, 2, 28)},   // the kept period's opening, with a bill booked late
                  {QDate(2015, 1, 6), QDate(2015, 1, 21)},   // inside the closed month
                  {QDate(2015, 1, 31), QDate(2015, 2, 3)},
                  {QDate(2015, 2, 11), QDate(2015, 3, 31)}};   // after every bill
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.from.toString(Qt::ISODate).toStdString() + " " + r.to.toString(Qt::ISODate).toStdString());
        for (bool client : {true, false}) {
            TReportWindow* sum = open(client ? "FormCLIENTYYYYMMDD" : "FormVENDORYYYYMMDD");
            sum->findChild<QDateEdit*>("DateTimePicker21")->setDate(r.from);
            sum->findChild<QDateEdit*>("DateTimePicker22")->setDate(r.to);
            check(sum, "CheckBoxZERO")->setChecked(true);
            click(sum, "ToolButton5");
            const QString key = client ? "CLIENTID" : "VENDORID";
            Figures total;
            for (const QString& party : client ? QStringList{"K1", "K2"} : QStringList{"V1", "V2"}) {
                SCOPED_TRACE(party.toStdString());
                const double begin = party == "K1" ? 300 : party == "V2" ? 80 : 0;
                const Figures f = figures(client, party, r.from, r.to, begin);
                EXPECT_NEAR(cell(sum, key, party, "BAMOUNT").toDouble(), f.b, 0.001);
                EXPECT_NEAR(cell(sum, key, party, "INAMOUNT").toDouble(), f.in, 0.001);
                EXPECT_NEAR(cell(sum, key, party, "OUTAMOUNT").toDouble(), f.out, 0.001);
                EXPECT_NEAR(cell(sum, key, party, "EAMOUNT").toDouble(), f.e(), 0.001);
                // The statement's last balance is the summary's closing.
                TReportWindow* st = statement(client ? "FormCLIENTINOUTMXBREP" : "FormVENDORINOUTMXBREP", party, r.from, r.to);
                EXPECT_NEAR(last(st, "EAMOUNT").toDouble(), f.e(), 0.001);
                EXPECT_NEAR(columnSum(st, "INAMOUNT"), f.in, 0.001);
                EXPECT_NEAR(columnSum(st, "OUTAMOUNT"), f.out, 0.001);
                total.b += f.b;
                total.in += f.in;
                total.out += f.out;
            }
            EXPECT_EQ(sum->footerText("BAMOUNT"), money(total.b));
            EXPECT_EQ(sum->footerText("EAMOUNT"), money(total.e()));
            EXPECT_EQ(sum->AcReport1->variable(client ? "期末结存应收款合计" : "期末结存应付款合计"), money(total.e()));
            EXPECT_EQ(sum->AcReport1->variable(client ? "本期承收应收款合计" : "本期承付应付款合计"), money(total.out));
        }
    }
    // The closing kept what January booked, the bill dated in February included, as February's opening.
    EXPECT_NEAR(db().scalar("SELECT AMOUNT FROM PARTYINIT WHERE YYYYMM = '201502' AND PARTYKIND = 'C' AND PARTYID = 'K1'").toDouble(),
                figures(true, "K1", QDate(2015, 2, 1), QDate(2015, 2, 1), 300).b + 3.51, 0.001);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(PartyBooks, OpenItemsAgreeWithTheAllocations)
{
    for (bool sales : {true, false}) {
        SCOPED_TRACE(sales);
        TReportWindow* w = run(sales ? "FormXSWSBILL" : "FormCGWFBILL");
        // Each delivery (receipt), posted or not, less what the posted settlements allocated to it.
        const QString master = sales ? "STOREXSCKM" : "STORECGRKM";
        const RowSet bills = db().query(QStringLiteral("SELECT BILLID, SUMAMT FROM %1").arg(master));
        double open = 0, billed = 0, done = 0;
        int listed = 0;
        for (int i = 0; i < bills.size(); ++i) {
            const QString id = bills.value(i, "BILLID").toString();
            double taxed = 0;
            for (const BookLine& l : m_lines)
                if (l.billId == id)
                    taxed += l.taxed();
            EXPECT_NEAR(bills.value(i, "SUMAMT").toDouble(), taxed, 0.001);
            double allocated = 0;
            for (const auto& s : m_settlements)
                for (const auto& a : s.second.allocations)
                    if (a.first == id)
                        allocated += a.second;
            if (std::abs(taxed - allocated) < 0.005)
                continue;
            ++listed;
            billed += taxed;
            done += allocated;
            open += taxed - allocated;
            EXPECT_NEAR(cell(w, "BILLID", id, "QKAMT").toDouble(), taxed - allocated, 0.001) << id.toStdString();
        }
        EXPECT_EQ(w->rows()->rowCount(), listed);
        EXPECT_EQ(w->footerText("SUMAMT"), money(billed));
        EXPECT_EQ(w->footerText("DISCAMT"), money(done));
        EXPECT_EQ(w->footerText("QKAMT"), money(open));
        EXPECT_EQ(w->AcReport1->variable(sales ? "未收金额" : "未付金额"), money(open));
        EXPECT_EQ(w->AcReport1->variable("开票金额"), money(billed));
    }
}

TEST_P(PartyBooks, GrossProfitAgreesWithTheRecomputedCosts)
{
    // The January closing recomputed the costs; February's lines carry the cost posting gave them.
    // Independent cost of a sales line: its stock flow's amount (a delivery goes out, a return comes in).
    double sales = 0, cost = 0, qty = 0;
    QMap<QString, double> costOfBill, costOfClient;
    int docs = 0;
    QSet<QString> seen;
    for (const BookLine& l : m_lines) {
        if (!l.posted || (l.billType != 2 && l.billType != 12))
            continue;
        sales += l.amount();
        qty += l.sign() * l.qty * l.rate;
        if (!seen.contains(l.billId)) {
            seen.insert(l.billId);
            ++docs;
        }
    }
    const RowSet flows = db().query("SELECT F.BILLID, F.BILLTYPE, F.INAMOUNT, F.OUTAMOUNT, M.CLIENTID FROM DETAILBILLFLOW F "
                                    "JOIN (SELECT BILLID, CLIENTID FROM STOREXSCKM UNION ALL SELECT BILLID, CLIENTID FROM STOREXSTHM) M "
                                    "ON M.BILLID = F.BILLID WHERE F.BILLTYPE IN (2, 12)");
    for (int i = 0; i < flows.size(); ++i) {
        const double c = flows.value(i, "BILLTYPE").toInt() == 2 ? flows.value(i, "OUTAMOUNT").toDouble()
                                                                   : -flows.value(i, "INAMOUNT").toDouble();
        cost += c;
        costOfBill[flows.value(i, "BILLID").toString()] += c;
        costOfClient[flows.value(i, "CLIENTID").toString()] += c;
    }
    const double lines = flows.size();
    ASSERT_GT(lines, 0);
    TReportWindow* byClient = run("FormCLIENTXSCKMLR");
    TReportWindow* byBill = run("FormXSCKBILLMLR");
    TReportWindow* byGoods = run("FormXSCKBILLMLRHZB");
    TReportWindow* detail = run("FormGOODSXSCKMLRMXB");
    for (TReportWindow* w : {byClient, byBill, byGoods}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(w->footerText("XSAmt"), money(sales));
        EXPECT_NEAR(columnSum(w, "XSCBAMT"), cost, 0.005 * lines);
        EXPECT_NEAR(columnSum(w, "MLRAmt"), sales - cost, 0.01 * lines);
    }
    EXPECT_EQ(byBill->rows()->rowCount(), docs);
    EXPECT_EQ(byGoods->footerText("UNITQTY"), money(qty));
    EXPECT_EQ(byGoods->AcReport1->variable("销售数量合计"), money(qty));
    for (auto it = costOfClient.begin(); it != costOfClient.end(); ++it)
        EXPECT_NEAR(cell(byClient, "CLIENTID", it.key(), "XSCBAMT").toDouble(), it.value(), 0.02) << it.key().toStdString();
    EXPECT_NEAR(columnSum(detail, "AMT"), sales, 0.001);
    EXPECT_NEAR(columnSum(detail, "XSCBAMT"), cost, 0.005 * lines);
    EXPECT_EQ(lineCount(detail), int(lines));
    // The margin footer is the average of the rows' margins.
    double margins = 0;
    int n = 0;
    RowStoreModel* m = byClient->rows();
    for (int r = 0; r < m->rowCount(); ++r)
        if (!m->value(r, modelSectionOf(m, "MLV")).isNull()) {
            margins += m->value(r, modelSectionOf(m, "MLV")).toDouble();
            ++n;
        }
    EXPECT_EQ(byClient->footerText("MLV"), money(margins / n) + "%");
}

INSTANTIATE_ENGINES(PartyBooks);

TEST_P(PartyReports, BalanceExampleZeroFlagAndFilters)
{
    stock();
    db().exec("UPDATE CLIENT SET BEGINAMOUNT = 300, AREAID = '01' WHERE CLIENTID = 'K1'");
    db().exec("INSERT INTO AREA (LCODE, NAME, PREVNO) VALUES ('01', '华南', '0000')");
    db().exec("INSERT INTO AREATREE (INDIRECT_NO, SELF_NO) VALUES ('01', '01')");
    settle(4, {"K1", QDate(2015, 1, 3), 100, {{"K1", 100}}});
    const QString d = book(2, "K1", QDate(2015, 1, 10), {priced("A", 100, 5.00, 100, 0)},
                           true, {{"YaoPiaoFlag", 1}, {"INVOICEFLAG", 2}, {"INVOICECODE", "NO-7"}, {"FaPiaoAMT", 100.0}});
    book(12, "K1", QDate(2015, 1, 12), {priced("A", 10, 5.00, 100, 0)});
    settle(4, {"K1", QDate(2015, 1, 15), 200, {{d, 200}}});

    TReportWindow* w = runRange("FormCLIENTYYYYMMDD", QDate(2015, 1, 5), QDate(2015, 1, 31));
    // K2 closes at 0: hidden while the box is not ticked.
    ASSERT_EQ(w->rows()->rowCount(), 1);
    EXPECT_DOUBLE_EQ(cell(w, "CLIENTID", "K1", "BAMOUNT").toDouble(), 200);
    EXPECT_DOUBLE_EQ(cell(w, "CLIENTID", "K1", "INAMOUNT").toDouble(), 450);
    EXPECT_DOUBLE_EQ(cell(w, "CLIENTID", "K1", "OUTAMOUNT").toDouble(), 200);
    EXPECT_DOUBLE_EQ(cell(w, "CLIENTID", "K1", "EAMOUNT").toDouble(), 450);
    check(w, "CheckBoxZERO")->setChecked(true);
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 2);

    // Typed filters: area, code and name as parts; a ticked blank edit filters nothing but sets its variable.
    const struct {
        const char *box, *edit, *typed;
        int rows;
    } cases[] = {{"CheckBoxLCODE", "EditLCODE", "01", 1}, {"CheckBoxLCODE", "EditLCODE", "0", 0},
                 {"CheckBoxCODE", "EditCODE", "k", 2}, {"CheckBoxCODE", "EditCODE", "2", 1},
                 {"CheckBoxNAME", "EditNAME", "沃尔", 1}, {"CheckBoxNAME", "EditNAME", "x' OR '1'='1", 0},
                 {"CheckBoxNAME", "EditNAME", "%", 0}, {"CheckBoxNAME", "EditNAME", "  ", 2}};
    for (const auto& c : cases) {
        check(w, c.box)->setChecked(true);
        edit(w, c.edit)->setText(QString::fromUtf8(c.typed));
        click(w, "ToolButton5");
        EXPECT_EQ(w->rows()->rowCount(), c.rows) << c.typed;
        check(w, c.box)->setChecked(false);
    }
    EXPECT_EQ(w->AcReport1->variable("客户名称"), QStringLiteral("  "));

    // A range ending before the delivery; a reversed range lists nothing.
    TReportWindow* early = runRange("FormCLIENTYYYYMMDD", QDate(2015, 1, 5), QDate(2015, 1, 9));
    EXPECT_DOUBLE_EQ(cell(early, "CLIENTID", "K1", "EAMOUNT").toDouble(), 200);
    TReportWindow* reversed = runRange("FormCLIENTYYYYMMDD", QDate(2015, 1, 9), QDate(2015, 1, 5));
    EXPECT_EQ(reversed->rows()->rowCount(), 0);
    EXPECT_EQ(reversed->footerText("EAMOUNT"), QStringLiteral("0.00"));

    // The statement: opening row, each document, running balance; invoice state on the delivery only.
    TReportWindow* st = statement("FormCLIENTINOUTMXBREP", "K1", QDate(2015, 1, 5), QDate(2015, 1, 31));
    RowStoreModel* m = st->rows();
    ASSERT_EQ(m->rowCount(), 4);
    auto at = [&](int r, const char* f) { return m->value(r, modelSectionOf(m, f)); };
    EXPECT_EQ(at(0, "BILLTYPENAME").toString(), QStringLiteral("期初余额"));
    EXPECT_DOUBLE_EQ(at(0, "EAMOUNT").toDouble(), 200);
    EXPECT_EQ(at(1, "BILLTYPE").toInt(), 2);
    EXPECT_DOUBLE_EQ(at(1, "EAMOUNT").toDouble(), 700);
    EXPECT_EQ(at(1, "FaPiao_NO").toString(), QStringLiteral("NO-7"));
    EXPECT_EQ(at(1, "FaPiaoTypeName").toString(), QStringLiteral("普通发票"));
    EXPECT_DOUBLE_EQ(at(1, "WeiKaiPiao").toDouble(), 400);
    EXPECT_DOUBLE_EQ(at(2, "EAMOUNT").toDouble(), 650);
    EXPECT_EQ(at(3, "BILLTYPE").toInt(), 4);
    EXPECT_TRUE(at(3, "FaPiao_NO").isNull());
    EXPECT_DOUBLE_EQ(at(3, "EAMOUNT").toDouble(), 450);
    EXPECT_EQ(st->AcReport1->variable("客户名称"), QString());   // typed id, no name picked

    // Drill-down: the opening row opens nothing, a delivery row its bill.
    QStringList opened;
    setBillOpener([&](const QString& form, const QString&, const QString&) { opened << form; });
    st->list()->setCurrentIndex(st->list()->model()->index(0, 0));
    click(st, "ToolButton4");
    EXPECT_TRUE(opened.isEmpty());
    st->list()->setCurrentIndex(st->list()->model()->index(1, 0));
    click(st, "ToolButton4");
    EXPECT_EQ(opened, QStringList{billTargetOf(2)->formName});
    setBillOpener({});
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();

    // Without a party: the warning, nothing queried, the rows as they were. Print before a run: the guard.
    edit(st, "Edit4")->setText(" ");
    click(st, "ToolButton5");
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("请选择客户")});
    EXPECT_EQ(st->rows()->rowCount(), 4);
    TReportWindow* vst = open("FormVENDORINOUTMXBREP");
    click(vst, "ToolButton5");
    click(vst, "ToolButton8");
    EXPECT_EQ(services.messages->texts().mid(1), (QStringList{QStringLiteral("请选择供应商"), QStringLiteral("请先进行汇总！")}));
    EXPECT_FALSE(vst->isOpen());
}

TEST_P(PartyReports, StatementPartyIsPickedAndNamedForPrint)
{
    TReportWindow* st = open("FormVENDORINOUTMXBREP");
    setPickRunner([](PickListDialog& d) {
        for (int r = 0; r < d.rows().size(); ++r)
            if (d.rows().value(r, "VENDORID").toString() == "V2")
                d.setCurrentRow(r);
        return int(QDialog::Accepted);
    });
    st->findChild<QPushButton*>("Button5")->click();
    setPickRunner({});
    EXPECT_EQ(edit(st, "Edit8")->text(), QStringLiteral("可口"));
    click(st, "ToolButton5");
    EXPECT_TRUE(st->isOpen());
    EXPECT_EQ(st->rows()->rowCount(), 1);   // the opening row alone
    EXPECT_EQ(st->AcReport1->variable("客户名称"), QStringLiteral("可口"));
    setPickRunner([](PickListDialog&) { return int(QDialog::Rejected); });
    st->findChild<QPushButton*>("Button5")->click();
    setPickRunner({});
    EXPECT_TRUE(edit(st, "Edit4")->text().isEmpty());
    EXPECT_TRUE(edit(st, "Edit8")->text().isEmpty());
}

TEST_P(PartyReports, ProfitFormulasRoundOnceAndReturnsCancel)
{
    stock();
    // Costs as the recompute leaves them on the lines, per base unit.
    const QString a = book(2, "K1", QDate(2015, 1, 10), {priced("A", 3, 10.00, 50, 17)});
    const QString b = book(2, "K2", QDate(2015, 1, 11), {priced("A", 1, 10.125, 100, 17)});
    const QString c = book(2, "K2", QDate(2015, 1, 12), {priced("D", 2, 4.00, 100, 17)});
    const QString r = book(12, "K2", QDate(2015, 1, 13), {priced("D", 2, 4.00, 100, 17)});
    db().exec("UPDATE STOREXSCKD SET APRICE = 4 WHERE BILLID = ?", {a});
    db().exec("UPDATE STOREXSCKD SET APRICE = 3.124 WHERE BILLID = ?", {b});
    db().exec("UPDATE STOREXSCKD SET APRICE = 1.5 WHERE BILLID = ?", {c});
    db().exec("UPDATE STOREXSTHD SET APRICE = 1.5 WHERE BILLID = ?", {r});
    TReportWindow* w = run("FormXSCKBILLMLR");
    const QString codeA = db().scalar("SELECT CODE FROM STOREXSCKM WHERE BILLID = ?", {a}).toString();
    const QString codeB = db().scalar("SELECT CODE FROM STOREXSCKM WHERE BILLID = ?", {b}).toString();
    EXPECT_DOUBLE_EQ(cell(w, "CODE", codeA, "XSAmt").toDouble(), 15);
    EXPECT_DOUBLE_EQ(cell(w, "CODE", codeA, "XSCBAMT").toDouble(), 12);
    EXPECT_DOUBLE_EQ(cell(w, "CODE", codeA, "MLRAmt").toDouble(), 3);
    EXPECT_DOUBLE_EQ(cell(w, "CODE", codeA, "MLV").toDouble(), 20);
    EXPECT_DOUBLE_EQ(cell(w, "CODE", codeB, "XSAmt").toDouble(), 10.13);
    EXPECT_DOUBLE_EQ(cell(w, "CODE", codeB, "XSCBAMT").toDouble(), 3.12);
    EXPECT_DOUBLE_EQ(cell(w, "CODE", codeB, "MLRAmt").toDouble(), 7.00);
    // K2's delivery of D and its return cancel: K2 is left with B's figures; by goods D sells nothing and has no margin.
    TReportWindow* byClient = run("FormCLIENTXSCKMLR");
    EXPECT_DOUBLE_EQ(cell(byClient, "CLIENTID", "K2", "XSAmt").toDouble(), 10.13);
    TReportWindow* byGoods = run("FormXSCKBILLMLRHZB");
    EXPECT_DOUBLE_EQ(cell(byGoods, "GOODSID", "D", "XSAmt").toDouble(), 0);
    EXPECT_TRUE(cell(byGoods, "GOODSID", "D", "MLV").isNull());
    TReportWindow* lines = run("FormGOODSXSCKMLRMXB");
    EXPECT_EQ(lineCount(lines), 4);
    EXPECT_DOUBLE_EQ(cell(lines, "BILLCODE", codeA, "MLV").toDouble(), 20);
    EXPECT_DOUBLE_EQ(cell(lines, "BILLCODE", codeA, "APRICE").toDouble(), 4);
    // Date bounds include both ends.
    check(w, "CheckBox20")->setChecked(true);
    w->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 10));
    w->findChild<QDateEdit*>("DateTimePicker22")->setDate(QDate(2015, 1, 11));
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 2);
    EXPECT_EQ(w->AcReport1->variable("截止日期"), QStringLiteral("2015-01-11"));
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The profit by sales document is read a page of bills at a time: over more bills than a page, with
// several lines each, returns, bills of one day across the page's end, an unposted bill and a posted one
// without lines, it lists what the whole statement lists, in its order and with its figures to the last
// digit, under each condition.
TEST_P(PartyReports, ProfitByBillPagesListWhatTheStatementLists)
{
    stock();
    for (int i = 0; i < 150; ++i)
        book(i % 7 == 3 ? 12 : 2, i % 3 ? "K1" : "K2", QDate(2015, 1, 10 + i % 4),
             {priced("A", 1 + i % 4, 10.125 + i * 0.01, 100 - (i % 3) * 5, 17), priced("D", i % 2 ? 0.5 : 0.25, 3.335, 95, 17)});
    book(2, "K1", QDate(2015, 1, 11), {priced("A", 1, 9.99)}, false);
    insertRow("STOREXSCKM", {{"BILLID", "EMPTY1"}, {"CODE", "XK-EMPTY"}, {"BILLDATE", QDate(2015, 1, 11)}, {"YYYYMM", "201501"},
                             {"CLIENTID", "K1"}, {"FLAGPOST", 1}});
    db().exec("UPDATE STOREXSCKD SET APRICE = 1.2345");
    db().exec("UPDATE STOREXSTHD SET APRICE = 1.2345");
    const reports::ReportSpec& spec = *reports::findReportSpec("FormXSCKBILLMLR");
    const struct {
        bool dates;
        QString client;
        int rows;
    } cases[] = {{false, {}, 150}, {true, {}, 75}, {false, "K1", 100}, {true, "K2", 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client.toStdString() + (c.dates ? " dates" : ""));
        TReportWindow* w = open("FormXSCKBILLMLR");
        check(w, "CheckBox20")->setChecked(c.dates);
        w->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 11));
        w->findChild<QDateEdit*>("DateTimePicker22")->setDate(QDate(2015, 1, 12));
        check(w, "CheckBox4")->setChecked(!c.client.isEmpty());
        edit(w, "Edit4")->setText(c.client);
        click(w, "ToolButton5");
        QList<reports::FilterValue> values(2);
        values[0] = {c.dates, {}, {}, QDate(2015, 1, 11), QDate(2015, 1, 12)};
        values[1] = {!c.client.isEmpty(), c.client};
        const RowSet whole = db().query(reports::buildSql(spec, values, db().dialect()));
        RowStoreModel* m = w->rows();
        m->fetchAll();
        ASSERT_EQ(m->rowCount(), c.rows);
        ASSERT_EQ(whole.size(), c.rows);
        for (int r = 0; r < c.rows; ++r)
            for (const char* f : {"CODE", "CLIENTID", "CLIENTNAME", "XSCBAMT", "XSAmt", "MLRAmt", "MLV"})
                ASSERT_EQ(m->value(r, modelSectionOf(m, f)).toString(), whole.value(r, f).toString()) << r << " " << f;
        for (int r = 0; r < c.rows; ++r)
            ASSERT_EQ(m->value(r, modelSectionOf(m, "BILLDATE")).toDate(), whole.value(r, "BILLDATE").toDate()) << r;
        EXPECT_EQ(w->footerText("XSAmt"), money(columnSum(w, "XSAmt")));
    }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(PartyReports, OpenItemListsAndOrderLists)
{
    stock();
    const QString full = book(2, "K1", QDate(2015, 1, 5), {priced("A", 10, 1.00, 100, 0)}, true, {{"INVOICEFLAG", 3}});
    const QString over = book(2, "K1", QDate(2015, 1, 6), {priced("A", 10, 1.00, 100, 0)}, true, {{"INVOICEFLAG", 0}});
    const QString none = book(2, "K2", QDate(2015, 1, 4), {priced("A", 10, 1.00, 100, 0)});
    const QString draft = book(2, "K2", QDate(2015, 1, 7), {priced("A", 5, 1.00, 100, 0)}, false);
    settle(4, {"K1", QDate(2015, 1, 8), 10, {{full, 10}}});
    // Posting refuses to settle more than is open; an account set brought over may still hold such a bill.
    db().exec("UPDATE STOREXSCKM SET DISCAMT = 12 WHERE BILLID = ?", {over});
    TReportWindow* w = run("FormXSWSBILL");
    RowStoreModel* m = w->rows();
    ASSERT_EQ(m->rowCount(), 3);   // oldest first, the settled one left out, the unposted one listed
    auto at = [&](int r, const char* f) { return m->value(r, modelSectionOf(m, f)); };
    EXPECT_EQ(at(0, "BILLID").toString(), none);
    EXPECT_EQ(at(1, "BILLID").toString(), over);
    EXPECT_DOUBLE_EQ(at(1, "QKAMT").toDouble(), -2);
    EXPECT_EQ(at(1, "INVOICENAME").toString(), QString());
    EXPECT_EQ(at(2, "BILLID").toString(), draft);
    EXPECT_EQ(at(0, "CLIENTNAME").toString(), QStringLiteral("沃尔玛"));
    EXPECT_EQ(at(0, "EMPNAME").toString(), QStringLiteral("王五"));
    EXPECT_EQ(w->footerText("QKAMT"), money(10 - 2 + 5));
    EXPECT_TRUE(w->footerText("CLIENTNAME").isEmpty());
    // The client filter puts the client's name into "供应商".
    edit(w, "Edit4")->setText("K1");
    edit(w, "Edit8")->setText(QStringLiteral("好又多"));
    check(w, "CheckBox4")->setChecked(true);
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 1);
    EXPECT_EQ(w->AcReport1->variable("供应商"), QStringLiteral("好又多"));

    // Orders: posted and open only; stopped, executed and unposted ones are not listed.
    const QString open1 = book(702, "K1", QDate(2015, 1, 3), {priced("A", 1, 2.00, 100, 0)});
    const QString stopped = book(702, "K1", QDate(2015, 1, 4), {priced("A", 1, 2.00, 100, 0)});
    const QString done = book(702, "K2", QDate(2015, 1, 5), {priced("A", 1, 2.00, 100, 0)});
    book(702, "K2", QDate(2015, 1, 6), {priced("A", 1, 2.00, 100, 0)}, false);
    db().exec("UPDATE STOREXSDDM SET SFLAG = 1 WHERE BILLID = ?", {stopped});
    db().exec("UPDATE STOREXSDDM SET STATUS = 1 WHERE BILLID = ?", {done});
    TReportWindow* o = run("FormXSDDWZXBILL");
    ASSERT_EQ(o->rows()->rowCount(), 1);
    EXPECT_EQ(o->rows()->value(0, modelSectionOf(o->rows(), "VENDORNAME")).toString(), QStringLiteral("好又多"));
    EXPECT_EQ(o->footerText("VENDORNAME"), QStringLiteral("     合       计"));
    // The "合计" has the sum of the orders listed beside it.
    EXPECT_EQ(o->footerText("TAXAMT"), money(2));
    EXPECT_EQ(o->findChild<QToolButton*>("ToolButton8"), nullptr);
    Q_UNUSED(open1);
    TReportWindow* po = run("FormCGDDWZXBILL");
    EXPECT_EQ(po->rows()->rowCount(), 0);
    EXPECT_EQ(po->footerText("TAXAMT"), money(0));
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(PartyReports, ReportsSeeWhatAnotherWorkstationPostsOnTheNextRun)
{
    stock();
    book(2, "K1", QDate(2015, 1, 5), {priced("A", 10, 1.00, 100, 0)});
    TReportWindow* w = runRange("FormCLIENTYYYYMMDD", QDate(2015, 1, 1), QDate(2015, 1, 31));
    EXPECT_EQ(w->footerText("EAMOUNT"), money(10));
    // Posted on another connection while the window holds its rows.
    auto other = scratch().connect();
    BillLine l = line("A", 2);
    l.amt = l.taxAmt = 2;
    const QString id = bill(2, {l}, {{"CLIENTID", "K2"}});
    const ProcResult p = other->call("STORE_Tally", {id, "STOREXSCKM"});
    EXPECT_EQ(p.output(3).toInt(), 2);
    EXPECT_EQ(w->footerText("EAMOUNT"), money(10));
    click(w, "ToolButton5");
    EXPECT_EQ(w->footerText("EAMOUNT"), money(12));
}

INSTANTIATE_ENGINES(PartyReports);
