// What a bill window shows on a screen of 1280 × 800 is not cut: the bill's date in its box, whatever
// else shares the box's column, a figure typed or worked out in a line, and a bill started in an empty list.
#include "billfixture.h"

#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>

namespace kx::test {
namespace {

// The text box inside a date box holds its whole text: its figures, two pixels each side and the cursor.
::testing::AssertionResult holdsItsDate(const QDateEdit* d)
{
    const auto* e = d ? d->findChild<QLineEdit*>() : nullptr;
    if (!e)
        return ::testing::AssertionFailure() << "no date box";
    const int room = e->contentsRect().width() - e->textMargins().left() - e->textMargins().right() - 2 * 2;
    const int text = e->fontMetrics().horizontalAdvance(e->text());
    if (e->text().trimmed().isEmpty() || text + 1 > room)
        return ::testing::AssertionFailure() << "“" << e->text().toStdString() << "” needs " << text + 1 << " px, "
                                             << room << " px shown";
    return ::testing::AssertionSuccess();
}

// A cell of a grid shows its whole text: the column holds it and the style's margins.
::testing::AssertionResult showsWhole(Grid* g, DataSetModel* model, int row, const char* field)
{
    QCoreApplication::processEvents();
    QAbstractItemModel* m = g->model();
    const int section = modelSectionOf(model, field);
    if (section < 0 || row >= m->rowCount())
        return ::testing::AssertionFailure() << "no cell " << field << " in row " << row;
    const QString text = m->data(m->index(row, section), Qt::DisplayRole).toString();
    const int margin = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
    const int width = g->horizontalHeader()->sectionSize(section);
    if (text.isEmpty() || g->fontMetrics().horizontalAdvance(text) + margin > width)
        return ::testing::AssertionFailure() << field << " “" << text.toStdString() << "” in a column of " << width << " px";
    return ::testing::AssertionSuccess();
}

class BillFit : public BillFixture {
protected:
    documents::TFormDoubleTableROOT& openOnScreen(const char* name)
    {
        auto& w = openBill(name);
        w.resize(1280, 740);
        QCoreApplication::processEvents();
        return w;
    }
    QDateEdit* dateBox() const { return window->findChild<QDateEdit*>("wwDBDateTimePicker1"); }
    // "生成盘点单": the generator makes the count of a warehouse's book.
    void generateCount(const char* store)
    {
        dialogAnswer = [store](QDialog& d) {
            auto* box = d.findChild<QComboBox*>("ComboBoxSTORE");
            box->setCurrentIndex(box->findData(QString::fromLatin1(store)));
            d.findChild<QPushButton*>("ButtonPREVIEW")->click();
            d.findChild<QPushButton*>("ButtonCREATE")->click();
            return d.result();
        };
        click("ButtonCREAT");
    }
};

TEST_P(BillFit, TheBillDateShowsWholeInEveryKind)
{
    // The kinds a bill is started in with 新增; the count and the opening stock come after.
    for (const char* name : {"FormCGDDBILL", "FormXSDDBILL", "FormStoreDouble", "FormCGTHBILL", "FormXSCKBILL",
                             "FormXSTHBILL", "FormCKDBBILL", "FormJYCKBILL", "FormJYCKTHBILL", "FormJYRKBILL",
                             "FormXSSKBILL", "FormCGFKBILL", "FormCGFPBILL", "FormXSFPBILL"}) {
        SCOPED_TRACE(name);
        openOnScreen(name);
        trigger("ActionNew");
        ASSERT_TRUE(window->qryMaster->isEditing()) << shown().toStdString();
        EXPECT_TRUE(holdsItsDate(dateBox()));
        trigger("ActionCancel");
        delete window;
    }

    // A count comes from the generator, dated the business day.
    receive("00000003", "00000001", "02", 3, 4);
    openOnScreen("FormCKPDBILL");
    generateCount("02");
    ASSERT_EQ(window->qryMaster->value("CODE").toString(), "PD-2026-12-0001") << shown().toStdString();
    EXPECT_TRUE(holdsItsDate(dateBox())) << "stock count";
    delete window;

    // The opening stock, before the account set is enabled: its bills are dated 1999-12-12.
    db().exec("UPDATE ACCINFO SET STATUS = 0 WHERE GUID = '0001'");
    openOnScreen("FormCSHBILL");
    trigger("ActionNew");
    ASSERT_TRUE(window->qryMaster->isEditing()) << shown().toStdString();
    EXPECT_TRUE(holdsItsDate(dateBox())) << "opening stock";
}

TEST_P(BillFit, AFigureWorkedOutInACountLineShowsWhole)
{
    // A warehouse of many towels at an uneven cost: the amounts are all 0 when the count opens, and its
    // columns are laid out for them.
    receive("00000003", "00000001", "02", 999999, 12.3456);
    auto& w = openOnScreen("FormCKPDBILL");
    generateCount("02");
    ASSERT_EQ(w.qryDetail->recordCount(), 1) << shown().toStdString();
    trigger("ActionEdit");
    ASSERT_TRUE(type(0, "QUANTITY", "0"));
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), -12345587.65);
    EXPECT_TRUE(showsWhole(w.lineGrid(), w.dsDetail, 0, "AMT"));
    trigger("ActionPost");
    EXPECT_TRUE(showsWhole(w.lineGrid(), w.dsDetail, 0, "AMT")) << "saved";
}

TEST_P(BillFit, ATypedPriceAndANewBillInAnEmptyListShowWhole)
{
    auto& w = open("FormStoreDouble");
    w.resize(1280, 740);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.qryMaster->recordCount(), 0);
    trigger("ActionNew");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    ASSERT_TRUE(type(0, "UNITQTY", "2"));
    ASSERT_TRUE(type(0, "UNITPRICE", "12345.6789"));
    EXPECT_TRUE(showsWhole(w.lineGrid(), w.dsDetail, 0, "UNITPRICE"));
    EXPECT_TRUE(showsWhole(w.lineGrid(), w.dsDetail, 0, "AMT"));
    // The bill started is the list's first row: its date, number and maker are read whole.
    for (const char* field : {"BILLDATE", "CODE", "MAKEMAN"})
        EXPECT_TRUE(showsWhole(w.billList(), w.dsMaster, 0, field));
}

INSTANTIATE_ENGINES(BillFit);

} // namespace
} // namespace kx::test
