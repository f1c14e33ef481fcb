// The road of every purchase and sales goods bill on both engines: new bill, party, lines typed by goods
// code, save, post (stock and party balance move), print to PDF, unpost, delete.
#include "billfixture.h"

#include "app/routines.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QFileInfo>
#include <QCheckBox>
#include <QFile>
#include <QLabel>

namespace kx::test {
namespace {

struct Kind {
    const char* form;
    const char* master;
    const char* detail;
    const char* code;       // number of the first bill
    const char* partyFlow;  // the party flow table posting writes
    double stockMove;       // stock change of a posted line of 3
    double sumSign;         // returns keep their bill total negative
};

const Kind kKinds[] = {
    {"FormStoreDouble", "STORECGRKM", "STORECGRKD", "RK-2026-12-0001", "VENDORBILLFLOW", 3, 1},
    {"FormCGTHBILL", "STORECGTHM", "STORECGTHD", "CT-2026-12-0001", "VENDORBILLFLOW", -3, -1},
    {"FormXSCKBILL", "STOREXSCKM", "STOREXSCKD", "XK-2026-12-0001", "CLIENTBILLFLOW", -3, 1},
    {"FormXSTHBILL", "STOREXSTHM", "STOREXSTHD", "XT-2026-12-0001", "CLIENTBILLFLOW", 3, -1},
};

class GoodsBills : public BillFixture {};

TEST_P(GoodsBills, EveryKindGoesTheWholeRoad)
{
    receive("00000003", "00000001", "02", 10);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.form);
        services.messages->clear();
        auto& w = open(k.form);
        // The line's own custom fields and the goods' price limits under their titles.
        for (const auto& [field, title] : {std::pair{"USER_NAME1", "自定义项目一(单据)"}, std::pair{"USER_NAME5", "自定义项目五(单据)"},
                                           std::pair{"MAXPPRICE", "最高采购价格"}, std::pair{"MINSPRICE", "最低销售价格"}}) {
            QAbstractItemModel* m = w.lineGrid()->model();
            const int s = modelSectionOf(w.dsDetail, QString::fromLatin1(field));
            ASSERT_GE(s, 0) << field;
            EXPECT_EQ(m->headerData(s, Qt::Horizontal).toString(), QString::fromUtf8(title)) << field;
        }
        const double before = stock("00000003", "02");
        trigger("ActionNew");
        EXPECT_EQ(w.qryMaster->value("CODE").toString(), k.code);
        pickParty("00000001");
        ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
        EXPECT_EQ(w.qryDetail->value("STOREID").toString(), "02");
        ASSERT_TRUE(type(0, "UNITQTY", "3"));
        ASSERT_TRUE(type(0, "UNITPRICE", "10"));
        EXPECT_DOUBLE_EQ(w.qryDetail->value("TAXAMT").toDouble(), 35.1);
        trigger("ActionPost");
        ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
        const QString id = w.qryMaster->value("BILLID").toString();
        EXPECT_DOUBLE_EQ(scalar(QString("SELECT SUMAMT FROM %1 WHERE BILLID = ?").arg(k.master), {id}).toDouble(), 35.1 * k.sumSign);

        trigger("ActionAccount");
        EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
        EXPECT_DOUBLE_EQ(stock("00000003", "02"), before + k.stockMove);
        EXPECT_GT(scalar(QString("SELECT COUNT(*) FROM %1 WHERE BILLID = ?").arg(k.partyFlow), {id}).toInt(), 0);
        // The posted bill says so beside its title, and is not posted twice.
        EXPECT_EQ(w.findChild<QLabel*>("fcLabel4")->text(), "已记帐");
        services.messages->clear();
        trigger("ActionAccount");
        EXPECT_EQ(shown(), "此单据已经记帐，不能重复记帐");

        trigger("ActionPrint");
        EXPECT_EQ(printed.value("价税合计"), "35.10");
        EXPECT_EQ(printed.value("价税合计大写"), AmountInWords(35.1));
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        QFile::remove(pdf);

        trigger("ActionAccountCANCEL");
        EXPECT_DOUBLE_EQ(stock("00000003", "02"), before);
        EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM %1 WHERE BILLID = ?").arg(k.partyFlow), {id}).toInt(), 0);
        EXPECT_EQ(w.findChild<QLabel*>("fcLabel4")->text().trimmed(), "");

        deleteBill(k.master, k.detail, id);
        delete form;
        form = nullptr;
    }
}

TEST_P(GoodsBills, SalesDeliveryPrintsItsCashMarkAndTheClientsDetails)
{
    receive("00000003", "00000001", "02", 10);
    auto& w = open("FormXSCKBILL");
    trigger("ActionNew");
    pickParty("00000002");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    w.findChild<QCheckBox*>("wwCheckBox1")->setChecked(true);
    EXPECT_TRUE(w.findChild<QWidget*>("wwDBLookupComboPAYTYPE")->isVisibleTo(&w));
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    trigger("ActionPrint");
    EXPECT_EQ(printed.value("现款销售标志"), "现款销售");
    EXPECT_EQ(w.qryMaster->value("CLIENT_PHONE").toString(), "0755-26668888");
    EXPECT_EQ(w.qryMaster->value("SFLAG").toInt(), 1);
}

INSTANTIATE_ENGINES(GoodsBills);

} // namespace
} // namespace kx::test
