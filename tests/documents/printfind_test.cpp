// Print and find of the order and warehouse kinds on both engines: each prints its bill through its
// default template, and "查找" hands the controller's find dialog the kind's table and opens what it
// returns.
#include "billfixture.h"

#include "app/formregistry.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

namespace kx::test {
namespace {

// One bill kind: the registry name of its window plus its master and detail tables.
struct Kind {
    const char* form;
    const char* master;
    const char* detail;
};

// Eight kinds, each with its own pair of tables that the test below fills with two bills.
const Kind kKinds[] = {
    {"FormCGDDBILL", "STORECGDDM", "STORECGDDD"},   {"FormXSDDBILL", "STOREXSDDM", "STOREXSDDD"},
    {"FormCKDBBILL", "STORECKDBM", "STORECKDBD"},   {"FormCKPDBILL", "STORECKPDM", "STORECKPDD"},
    {"FormJYCKBILL", "STOREJYCKM", "STOREJYCKD"},   {"FormJYCKTHBILL", "STOREJYCKTHM", "STOREJYCKTHD"},
    {"FormJYRKBILL", "STOREJYRKM", "STOREJYRKD"},   {"FormCSHBILL", "STORECSHM", "STORECSHD"},
};

// What the find dialog offers the controller: the kind's table stem in, the chosen query out.
class FakeFind : public QDialog {
public:
    // Only the children that the controller looks up by name. The table stem goes into
    // EditTableName, the chosen query comes back in EditRETURNSTR, and ListBox1 receives what is
    // offered.
    explicit FakeFind(QWidget* p) : QDialog(p)
    {
        for (const char* n : {"EditTableName", "EditRETURNSTR"})
            (new QLineEdit(this))->setObjectName(n);
        (new QListWidget(this))->setObjectName("ListBox1");
    }
};

class PrintFind : public BillFixture {};

TEST_P(PrintFind, OrderAndWarehouseKindsPrintAndFindTheirBills)
{
    // Replaces whatever the registry holds under this name, so the controller's find opens the
    // fake.
    FormRegistry::instance().add("TDLGFrmFINDBILL", [](QWidget* p) { return new FakeFind(p); });
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.form);
        services.messages->clear();
        for (const char* code : {"T-1", "T-2"}) {
            const QString id = QString(k.master) + code;
            // Both client and vendor are filled, so one statement fits every kind's master table.
            // The BILLID is the table name plus the code, for example STORECGDDMT-1.
            db().exec(QString("INSERT INTO %1 (BILLID, CODE, BILLDATE, YYYYMM, CLIENTID, VENDORID) VALUES (?, ?, ?, '202612', "
                              "'00000001', '00000001')").arg(k.master),
                      {id, QString(code), QDate(2026, 12, 3)});
            // One detail line of three units at 10, amount 30; its ITEMNO reuses the bill id.
            db().exec(QString("INSERT INTO %1 (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, UNITPRICE, DISC, TAXRATE, "
                              "AMT, TAXAMT, TAXJIN, QUANTITY, PRICE, APRICE) VALUES (?, ?, '00000003', '00000001', '00000002', "
                              "3, 10, 100, 0, 30, 30, 0, 3, 3, 10)").arg(k.detail),
                      {id, id});
        }
        auto& w = open(k.form);
        // The last bill reached by navigation is T-2, the later insert.
        trigger("ActionLast");
        ASSERT_EQ(w.qryMaster->value("CODE").toString(), "T-2");
        trigger("ActionPrint");
        EXPECT_EQ(shown(), "");
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        EXPECT_FALSE(printed.value("数量合计").isEmpty());
        // The PDF is removed and its path cleared, so the next kind's size check cannot pass on
        // this file.
        QFile::remove(pdf);
        pdf.clear();

        QString stem;
        dialogAnswer = [&](QDialog& d) {
            stem = d.findChild<QLineEdit*>("EditTableName")->text();
            // Accepting with a query for T-1 makes the window reopen its master on exactly what
            // that query returns.
            d.findChild<QLineEdit*>("EditRETURNSTR")->setText(QString(" select * from %1 where CODE = 'T-1'").arg(k.master));
            return int(QDialog::Accepted);
        };
        click("ToolButtonSearch");
        // The stem is the master table without its last letter: STORECGDDM gives STORECGDD.
        EXPECT_EQ(stem, QString(k.master).chopped(1));
        EXPECT_EQ(w.qryMaster->recordCount(), 1);
        EXPECT_EQ(w.qryMaster->value("CODE").toString(), "T-1");
        EXPECT_EQ(w.qryDetail->recordCount(), 1);
        dialogAnswer = {};
        // Deleting the window and clearing form lets the next kind open a fresh one.
        delete form;
        form = nullptr;
    }
}

// Runs the test once for each database engine.
INSTANTIATE_ENGINES(PrintFind);

} // namespace
} // namespace kx::test
