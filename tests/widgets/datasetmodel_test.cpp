/*
 * Runs, for each engine that INSTANTIATE_ENGINES lists, tests of DataSetModel over a DataSet
 * opened on a three-row GOODS table. The tests check that visible fields become columns in field
 * order, with their display labels and formats. The model follows the data set's append, post,
 * cancel, delete, close and open as rows inserted, changed and removed. Edits from a view pass
 * through edit and post, and rows are fetched in packets as a view scrolls. SetUp builds and opens
 * the data set, and each test wraps it in a fresh model checked by QAbstractItemModelTester.
 */
#include "common/fakes.h"
#include "common/testdb.h"
#include "widgets/datasetmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>

using namespace kx;
using namespace kx::test;

namespace {

class DataSetModelTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The date column's type comes from the dialect, so the same script runs on every engine.
        db().execScript("CREATE TABLE GOODS (GOODSID VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40), "
                        "PRICE DOUBLE PRECISION, BDATE " + db().dialect().dateType() + ")");
        // Row 0002 has a NULL price and date, to check the empty display. 2.675 has no exact
        // double, so its formatted text shows how rounding treats the value as read.
        db().exec("INSERT INTO GOODS VALUES ('0001', 'Apple', 1234.5, '2026-01-31'), ('0002', 'Pear', NULL, NULL), "
                  "('0003', 'Plum', 2.675, '2026-02-01')");
        ds = std::make_unique<DataSet>(&db());
        ds->setSql("SELECT GOODSID, NAME, PRICE, BDATE FROM GOODS ORDER BY GOODSID");
        ds->setUpdateTable("GOODS");
        ds->setKeyFields("GOODSID");
        ds->open();
    }
    void TearDown() override
    {
        // The data set is released before the base teardown, the reverse of the order SetUp built
        // them in.
        ds.reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<DataSet> ds;
    // services.messages collects the texts the model shows, which the refusal check reads back.
    ServiceDoubles services;
};

TEST_P(DataSetModelTest, ShowsVisibleFieldsWithLabelsAndFormats)
{
    DataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Hiding GOODSID and moving PRICE to position 0 leaves three columns, PRICE, NAME and BDATE.
    // That is why column 0 holds the price and column 2 the date.
    ds->fieldByName("GOODSID").setVisible(false);
    ds->fieldByName("PRICE").setDisplayLabel("单价");
    ds->fieldByName("PRICE").setDisplayFormat("#,##0.00");
    ds->fieldByName("BDATE").setDisplayFormat("yyyy年mm月dd日");
    ds->moveField(&ds->fieldByName("PRICE"), 0);
    // ASSERT rather than EXPECT, because the index calls below assume three columns.
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "单价");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString().toUpper(), "NAME");
    EXPECT_EQ(model.index(0, 0).data().toString(), "1,234.50");
    EXPECT_EQ(model.index(2, 0).data().toString(), "2.68"); // half away from zero on the value as read
    EXPECT_EQ(model.index(1, 0).data().toString(), "");
    EXPECT_EQ(model.index(0, 2).data().toString(), "2026年01月31日");
    // EditRole gives the raw double, not the formatted text that DisplayRole shows.
    EXPECT_DOUBLE_EQ(model.index(0, 0).data(Qt::EditRole).toDouble(), 1234.5);
    EXPECT_TRUE(model.index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
}

TEST_P(DataSetModelTest, FollowsTheDataSetAndEditsThroughIt)
{
    DataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Appending, posting, cancelling and deleting show up as rows inserted, changed and removed.
    ds->append();
    // The appended row appears in the model at once, before it is posted.
    EXPECT_EQ(model.rowCount(), 4);
    ds->fieldByName("GOODSID").setValue("0004");
    ds->fieldByName("NAME").setValue("Fig");
    ds->post();
    EXPECT_EQ(model.index(3, 1).data().toString(), "Fig");
    ds->append();
    // Cancelling an appended record removes its row again, so the count stays at 4.
    ds->cancel();
    EXPECT_EQ(model.rowCount(), 4);
    ds->first();
    EXPECT_EQ(current.last().at(0).toInt(), 0);
    ds->deleteRecord();
    EXPECT_EQ(model.rowCount(), 3);
    // With 0001 deleted, rows 0, 1 and 2 hold 0002, 0003 and 0004.
    EXPECT_EQ(model.index(0, 0).data().toString(), "0002");

    // An edit from the view goes through edit/post and reaches the table (immediate mode).
    const int nameCol = model.columnOf(&ds->fieldByName("NAME"));
    EXPECT_TRUE(model.flags(model.index(1, nameCol)) & Qt::ItemIsEditable);
    // Row 1 is now 0003. setData makes it the current row, edits and posts it, and leaves the data
    // set browsing with the table updated.
    EXPECT_TRUE(model.setData(model.index(1, nameCol), "Plum2"));
    EXPECT_EQ(ds->currentRow(), 1);
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(db().scalar("SELECT NAME FROM GOODS WHERE GOODSID = '0003'").toString(), "Plum2");
    EXPECT_FALSE(changed.isEmpty());

    // A refusal is shown once and leaves the value as it was.
    ds->setBeforePost([](DataSet&) { throw KxError("不能修改"); });
    // A throwing beforePost makes setData return false. Its message is shown once, and the record
    // is cancelled back to its old value and to Browse state.
    EXPECT_FALSE(model.setData(model.index(0, nameCol), "x"));
    EXPECT_EQ(services.messages->texts().join('|'), "不能修改");
    EXPECT_EQ(model.index(0, nameCol).data().toString(), "Pear");
    EXPECT_EQ(ds->state(), DataSet::State::Browse);

    // With autoEdit off, cells are editable only while the data set is already in edit state. A
    // read-only data set overrides autoEdit being on.
    model.setAutoEdit(false);
    EXPECT_FALSE(model.flags(model.index(0, nameCol)) & Qt::ItemIsEditable);
    ds->setBeforePost(nullptr);
    ds->edit();
    EXPECT_TRUE(model.flags(model.index(0, nameCol)) & Qt::ItemIsEditable);
    ds->cancel();
    model.setAutoEdit(true);
    ds->setReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, nameCol)) & Qt::ItemIsEditable);
    ds->close();
    // Closing the data set empties the model, and reopening shows the three rows again.
    EXPECT_EQ(model.rowCount(), 0);
    ds->open();
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_P(DataSetModelTest, FetchesOnDemandAsTheViewScrolls)
{
    db().exec("CREATE TABLE BIG (N INTEGER, T VARCHAR(20))");
    {
        // The 5000 inserts run in one transaction, committed at the end of this block.
        Transaction tx(db());
        QSqlQuery q = db().prepare("INSERT INTO BIG VALUES (?, ?)");
        for (int i = 0; i < 5000; ++i) {
            q.bindValue(0, i);
            q.bindValue(1, QString("row %1").arg(i));
            db().execPrepared(q);
        }
        tx.commit();
    }
    DataSet big(&db());
    big.setSql("SELECT N, T FROM BIG ORDER BY N");
    // With packets of 200, the open data set holds 200 rows, so the model reports 200 and can
    // fetch more.
    big.setPacketSize(200);
    big.open();
    DataSetModel model(&big);
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_TRUE(model.canFetchMore({}));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTableView view;
    view.resize(400, 300);
    view.setModel(&model);
    view.show();
    view.scrollToBottom();
    // processEvents lets the scrolled view ask for more. The count grows but stays under 5000, so
    // only the packets the view needs are read.
    QCoreApplication::processEvents();
    EXPECT_GT(model.rowCount(), 200);
    EXPECT_LT(model.rowCount(), 5000);
    // Fetching until canFetchMore turns false reaches every row; the last one checks that nothing
    // is skipped or repeated.
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 5000);
    EXPECT_EQ(model.index(4999, 1).data().toString(), "row 4999");
}

} // namespace

INSTANTIATE_ENGINES(DataSetModelTest);
