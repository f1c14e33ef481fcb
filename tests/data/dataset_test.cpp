#include "common/testdb.h"
#include "data/dataset.h"

#include <QSignalSpy>

using namespace kx;
using namespace kx::test;

namespace {

class DataSetTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        db().execScript("CREATE TABLE GOODS (GOODSID VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40) NOT NULL, "
                        "PRICE DOUBLE PRECISION, QTY INTEGER, FLAG SMALLINT NOT NULL DEFAULT 0, BDATE "
                        + db().dialect().dateType() + ", NOTE VARCHAR(40))");
        db().exec("INSERT INTO GOODS VALUES ('0001', 'Apple', 2.5, 10, 1, '2026-01-31', NULL)");
        db().exec("INSERT INTO GOODS VALUES ('0002', 'pear', NULL, 0, 0, NULL, 'x')");
        db().exec("INSERT INTO GOODS VALUES ('0003', 'Plum', 4.25, 3, 0, '2026-02-01', NULL)");
    }

    std::unique_ptr<DataSet> goods(DataSet::UpdateMode mode = DataSet::UpdateMode::Cached)
    {
        auto ds = std::make_unique<DataSet>(&db());
        ds->setSql("SELECT GOODSID, NAME, PRICE, QTY, FLAG, BDATE, NOTE FROM GOODS ORDER BY GOODSID");
        ds->setUpdateTable("GOODS");
        ds->setKeyFields("GOODSID");
        ds->setUpdateMode(mode);
        ds->open();
        return ds;
    }

    QStringList ids(const QString& where = "1=1")
    {
        QStringList out;
        for (const auto& r : db().query("SELECT GOODSID FROM GOODS WHERE " + where + " ORDER BY GOODSID").rows)
            out << r.value(0).toString();
        return out;
    }
};

TEST_P(DataSetTest, OpensWithFieldsTypesAndNavigation)
{
    auto ds = goods();
    ASSERT_EQ(ds->fieldCount(), 7);
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    // Lookup ignores case (PostgreSQL folds names to lower case).
    EXPECT_EQ(ds->findField("goodsid"), ds->findField("GOODSID"));
    EXPECT_EQ(ds->fieldByName("Price").type(), FieldType::Float);
    EXPECT_EQ(ds->fieldByName("BDATE").type(), FieldType::Date);
    EXPECT_EQ(ds->findField("NOPE"), nullptr);
    try {
        ds->fieldByName("NOPE");
        FAIL();
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), QString("字段“NOPE”不存在"));
    }

    EXPECT_TRUE(ds->bof());
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->fieldByName("NAME").asString(), "Apple");
    EXPECT_DOUBLE_EQ(ds->fieldByName("PRICE").asFloat(), 2.5);
    EXPECT_EQ(ds->fieldByName("QTY").asInteger(), 10);
    EXPECT_TRUE(ds->fieldByName("FLAG").asBool());
    EXPECT_EQ(ds->fieldByName("BDATE").asDate(), QDate(2026, 1, 31));

    QStringList walked;
    for (ds->first(); !ds->eof(); ds->next())
        walked << ds->fieldByName("GOODSID").asString();
    EXPECT_EQ(walked, QStringList({"0001", "0002", "0003"}));
    EXPECT_EQ(ds->recNo(), 3);
    // Nulls read as zero, false, empty, invalid.
    ds->moveTo(2);
    EXPECT_DOUBLE_EQ(ds->fieldByName("PRICE").asFloat(), 0.0);
    EXPECT_TRUE(ds->fieldByName("PRICE").isNull());
    EXPECT_FALSE(ds->fieldByName("FLAG").asBool());
    EXPECT_FALSE(ds->fieldByName("BDATE").asDate().isValid());
    ds->last();
    EXPECT_TRUE(ds->eof());
    ds->prior();
    ds->prior();
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_FALSE(ds->bof());
    ds->prior();
    EXPECT_TRUE(ds->bof());
    EXPECT_EQ(ds->recNo(), 1);
}

} // namespace

INSTANTIATE_ENGINES(DataSetTest);
