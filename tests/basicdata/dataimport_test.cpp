/*
 * Tests the spreadsheet import of basic data from end to end. ImportPairing matches sheet columns
 * to a table's import fields. stageImport then checks each sheet row and splits the sheet into
 * staged rows and reject lines, and insertImport writes the staged rows. The DataImport fixture
 * seeds goods type 9901, area 9901 and an existing goods A01, so lookups can both succeed and
 * fail, and codes can clash with stored goods. The later tests drive the same path through the
 * TformDatainto wizard's buttons, with the message and file dialogs answered by the ServiceDoubles
 * fakes.
 */
#include "basicdata/datainto.h"
#include "xlsfile.h"

#include "common/accountset.h"
#include "common/fakes.h"
#include "data/procedures.h"
#include "support/errors.h"
#include "support/gbk.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Four import fields in dictionary order. The third value marks CODE, NAME and LCODE as mandatory,
// which is why missingMandatory below reports only 类别 once the others are paired.
QList<ImportField> dictionary()
{
    return {{QStringLiteral("CODE"), QStringLiteral("编号"), true, 0},
            {QStringLiteral("NAME"), QStringLiteral("名称"), true, 1},
            {QStringLiteral("SPECNAME"), QStringLiteral("规格"), false, 2},
            {QStringLiteral("LCODE"), QStringLiteral("类别"), true, 3}};
}

// Captions of the fields still unpaired, in the order the pairing keeps them, so a whole list
// compares in one EXPECT.
QStringList captions(const QList<ImportField>& f)
{
    QStringList out;
    for (const auto& x : f)
        out << x.caption;
    return out;
}

// Names of the columns still unpaired, in the order the pairing keeps them.
QStringList names(const QList<ImportColumn>& c)
{
    QStringList out;
    for (const auto& x : c)
        out << x.name;
    return out;
}

} // namespace

TEST(ImportPairing, DefaultPairingMatchesEqualNamesAndUndoRestoresPlaces)
{
    ImportPairing p;
    p.reset(dictionary(), {QStringLiteral("名称"), QStringLiteral("备注"), QStringLiteral("编号"), QStringLiteral("规格")});
    // Default pairing walks the fields from LCODE back to CODE. 类别 has no equal column, while 规格,
    // 名称 and 编号 each find one, so three pairs are made and 备注 is left unmatched.
    EXPECT_EQ(p.defaultPair(), 3);
    EXPECT_EQ(captions(p.fields()), QStringList{QStringLiteral("类别")});
    EXPECT_EQ(names(p.columns()), QStringList{QStringLiteral("备注")});
    EXPECT_EQ(p.missingMandatory(), QStringList{QStringLiteral("类别")});
    ASSERT_EQ(p.pairs().size(), 3);
    EXPECT_EQ(p.pairs()[0].caption, QStringLiteral("规格"));   // fields are taken from last to first

    p.undo(2);   // 编号 with column 编号
    // Undo puts the field and the column back in their original places rather than at the end: 编号
    // returns before 类别 in dictionary order and after 备注 in header order.
    EXPECT_EQ(captions(p.fields()), (QStringList{QStringLiteral("编号"), QStringLiteral("类别")}));
    EXPECT_EQ(names(p.columns()), (QStringList{QStringLiteral("备注"), QStringLiteral("编号")}));
    p.undo(0);   // 规格
    // With 规格 back too, the fields are again in dictionary order and the columns in header order,
    // minus 名称, which is still paired.
    EXPECT_EQ(captions(p.fields()), (QStringList{QStringLiteral("编号"), QStringLiteral("规格"), QStringLiteral("类别")}));
    EXPECT_EQ(names(p.columns()), (QStringList{QStringLiteral("备注"), QStringLiteral("编号"), QStringLiteral("规格")}));

    // pair returns a prompt when a side is unselected (-1) and an empty string on success. Fields
    // now read 编号, 规格, 类别 and columns 备注, 编号, 规格, so (0, 1) pairs CODE with column 编号 and appends
    // it as the last pair.
    EXPECT_EQ(p.pair(-1, 0), QStringLiteral("请选择数据库字段"));
    EXPECT_EQ(p.pair(0, -1), QStringLiteral("请选择EXCEL表字段"));
    EXPECT_EQ(p.pair(0, 1), QString());
    EXPECT_EQ(p.pairs().last().fieldName, QStringLiteral("CODE"));
    EXPECT_EQ(p.pairs().last().e, 2);
}

// Each test starts from the account set prepared by AccountSetTest, plus goods type 9901, area
// 9901 and goods A01 with code A01.
class DataImport : public test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        db().exec(QStringLiteral("INSERT INTO GOODSTYPE (LCODE, NAME) VALUES ('9901', '五金')"));
        db().exec(QStringLiteral("INSERT INTO AREA (LCODE, NAME) VALUES ('9901', '华东')"));
        db().exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME) VALUES ('G0', 'A01', '旧货品')"));
    }
    // Pairs a sheet against the GOODS dictionary read from the database and applies the default
    // pairing; its returned count is ignored here.
    ImportPairing goodsPairing(const Sheet& s)
    {
        ImportPairing p;
        p.reset(readImportDictionary(db(), QStringLiteral("GOODS")), s.columns);
        p.defaultPair();
        return p;
    }
    // One good row, then one fault per row: b01 with a trailing space repeating B01, a01 clashing
    // with stored A01 regardless of case, unknown goods type 0009, an empty code and a wholly
    // blank row. B03 ends the sheet with a fractional top stock.
    static Sheet goodsSheet()
    {
        Sheet s;
        s.columns = {QStringLiteral("配件编号"), QStringLiteral("配件名称"), QStringLiteral("基本单位"),
                     QStringLiteral("配件类别"), QStringLiteral("最高库存")};
        s.rows = {{QStringLiteral("B01"), QStringLiteral("螺栓"), QStringLiteral("个"), QStringLiteral("9901"), QStringLiteral("100")},
                  {QStringLiteral("b01 "), QStringLiteral("重复"), QStringLiteral("个"), QStringLiteral("9901"), QString()},
                  {QStringLiteral("a01"), QStringLiteral("已有"), QStringLiteral("个"), QStringLiteral("9901"), QString()},
                  {QStringLiteral("B02"), QStringLiteral("螺母"), QStringLiteral("盒"), QStringLiteral("0009"), QString()},
                  {QString(), QStringLiteral("无编号"), QStringLiteral("个"), QStringLiteral("9901"), QString()},
                  {QString(), QString(), QString(), QString(), QString()},
                  {QStringLiteral("B03"), QStringLiteral("垫圈"), QStringLiteral("片"), QStringLiteral("9901"), QStringLiteral("2.5")}};
        return s;
    }
    // Fakes for the message and file dialogs. Tests read the texts shown and preset the name the
    // next save dialog returns.
    test::ServiceDoubles services;
};

TEST_P(DataImport, GoodsRowsAreStagedRejectedAndInsertedWithBaseUnits)
{
    const Sheet s = goodsSheet();
    const ImportPairing p = goodsPairing(s);
    EXPECT_TRUE(p.missingMandatory().isEmpty());
    // Of the seven rows only B01 and B03 pass. The blank row is dropped without a reject line, and
    // each of the other four gives exactly one.
    const ImportStage st = stageImport(db(), QStringLiteral("GOODS"), s, p);
    ASSERT_EQ(st.rows.size(), 2);
    const int codeAt = st.fieldNames.indexOf(QStringLiteral("CODE"));
    EXPECT_EQ(st.rows[0].values[codeAt], QStringLiteral("B01"));
    EXPECT_EQ(st.rows[1].values[codeAt], QStringLiteral("B03"));
    // Keys are drawn during staging, one per row; a later test shows stageImport throwing when
    // GETKEYVALUE fails.
    EXPECT_NE(st.rows[0].key, st.rows[1].key);
    // A later row repeating a code is listed too, so that no row of the sheet goes unaccounted for.
    // (默认匹配 pairs from the last field up: 最高库存, 配件类别, 基本单位, 配件名称, 配件编号.)
    EXPECT_EQ(st.rejects, (QStringList{QStringLiteral("编号与前面的记录重复:,9901,个,重复,b01"),
                                       QStringLiteral("编号已经存在:,9901,个,已有,a01"),
                                       QStringLiteral("配件类别编号没有找到:,0009,盒,螺母,B02"),
                                       QStringLiteral("编号不能为空:,9901,个,无编号,")}));

    // insertImport returns the number of rows written. B03's 2.5 reaches TOPQTY as a number, and
    // INF_COSTINGTYPEID comes out as 1 although the sheet has no such column.
    EXPECT_EQ(insertImport(db(), st), 2);
    const RowSet g = db().query(QStringLiteral("SELECT GOODSID, TOPQTY, INF_COSTINGTYPEID FROM GOODS WHERE CODE = 'B03'"));
    ASSERT_EQ(g.size(), 1);
    EXPECT_DOUBLE_EQ(g.value(0, 1).toDouble(), 2.5);
    EXPECT_EQ(g.value(0, 2).toInt(), 1);
    {
        // A barcode a goods already carries, or an earlier row of the sheet, is refused: a scan finds one goods.
        db().exec(QStringLiteral("UPDATE GOODS SET ENGLISHINAME = '6901' WHERE CODE = 'A01'"));
        // The 条码 column pairs with ENGLISHINAME, where A01 now holds 6901. C01's "6901 " clashes
        // once trimmed, C03 repeats C02's 6902, and C04's empty barcode clashes with nothing.
        Sheet b;
        b.columns = {QStringLiteral("配件编号"), QStringLiteral("配件名称"), QStringLiteral("基本单位"), QStringLiteral("配件类别"),
                     QStringLiteral("条码")};
        b.rows = {{QStringLiteral("C01"), QStringLiteral("甲"), QStringLiteral("个"), QStringLiteral("9901"), QStringLiteral("6901 ")},
                  {QStringLiteral("C02"), QStringLiteral("乙"), QStringLiteral("个"), QStringLiteral("9901"), QStringLiteral("6902")},
                  {QStringLiteral("C03"), QStringLiteral("丙"), QStringLiteral("个"), QStringLiteral("9901"), QStringLiteral("6902")},
                  {QStringLiteral("C04"), QStringLiteral("丁"), QStringLiteral("个"), QStringLiteral("9901"), QString()}};
        const ImportStage bs = stageImport(db(), QStringLiteral("GOODS"), b, goodsPairing(b));
        QStringList staged;
        for (const ImportRow& r : bs.rows)
            staged << r.values[bs.fieldNames.indexOf(QStringLiteral("CODE"))];
        // Both clashes get the same reason, whether the barcode is held by stored goods (C01) or
        // by an earlier sheet row (C03).
        EXPECT_EQ(staged, (QStringList{QStringLiteral("C02"), QStringLiteral("C04")}));
        ASSERT_EQ(bs.rejects.size(), 2);
        EXPECT_TRUE(bs.rejects[0].startsWith(QStringLiteral("条码已经存在:")) && bs.rejects[0].contains(QStringLiteral("C01")));
        EXPECT_TRUE(bs.rejects[1].startsWith(QStringLiteral("条码已经存在:")) && bs.rejects[1].contains(QStringLiteral("C03")));
    }
    // g still holds B03 from the insert above. The barcode sheet was only staged, so B03 has
    // exactly one unit row: its base unit 片 with UNITTYPE 1.
    const RowSet u = db().query(QStringLiteral("SELECT UNITNAME, UNITTYPE, RATE FROM GOODSUNIT WHERE GOODSID = ?"),
                                {g.value(0, 0)});
    ASSERT_EQ(u.size(), 1);
    EXPECT_EQ(u.value(0, 0).toString(), QStringLiteral("片"));
    EXPECT_EQ(u.value(0, 1).toInt(), 1);
}

TEST_P(DataImport, FiguresTheBooksCannotHoldAreRejectedByRowAndColumn)
{
    Sheet s = goodsSheet();
    // B01 gets a figure past the allowed magnitude and B03 a NaN, and B04 is appended with -inf.
    // Each bad figure rejects its whole row, so with the four earlier faults there are seven
    // rejects and nothing is staged.
    s.rows[0][4] = QStringLiteral("1e308");
    s.rows[6][4] = QStringLiteral("NaN");
    s.rows << QStringList{QStringLiteral("B04"), QStringLiteral("销钉"), QStringLiteral("个"), QStringLiteral("9901"),
                          QStringLiteral("-inf")};
    const ImportStage st = stageImport(db(), QStringLiteral("GOODS"), s, goodsPairing(s));
    EXPECT_TRUE(st.rows.isEmpty());
    ASSERT_EQ(st.rejects.size(), 7);
    // Rejects come in sheet order, and row numbers are 1-based and count the blank row. B03 is
    // therefore row 7 and B04 row 8, at indices 5 and 6. b01 is still listed as a repeat although
    // B01 itself was refused.
    const struct {
        int at;
        const char* reason;
        const char* code;
    } rejected[] = {{0, "第1行“最高库存”列的“1e308”超出允许的范围（绝对值不能超过90000000000000）:", "B01"},
                    {5, "第7行“最高库存”列的“NaN”不是有效的数字:", "B03"},
                    {6, "第8行“最高库存”列的“-inf”不是有效的数字:", "B04"}};
    for (const auto& r : rejected) {
        EXPECT_TRUE(st.rejects[r.at].startsWith(QString::fromUtf8(r.reason))) << st.rejects[r.at].toStdString();
        EXPECT_TRUE(st.rejects[r.at].contains(QLatin1String(r.code))) << st.rejects[r.at].toStdString();
    }
    // With nothing staged, the insert writes nothing and returns 0, leaving only A01.
    EXPECT_EQ(insertImport(db(), st), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS")).toInt(), 1);
}

TEST_P(DataImport, AFailingRowLeavesTheTargetUnchanged)
{
    Sheet s = goodsSheet();
    ImportStage st = stageImport(db(), QStringLiteral("GOODS"), s, goodsPairing(s));
    // A value changed after the staging checked it: the insert refuses it and writes nothing.
    ASSERT_EQ(st.rows.size(), 2);
    // A field's index in fieldNames is also its index in every staged row's values.
    const qsizetype top = st.fieldNames.indexOf(QStringLiteral("TOPQTY"), 0);
    ASSERT_GE(top, 0) << st.fieldNames.join(',').toStdString();
    // Staged row 1 is B03. Spoiling the row after B01 checks that B01 is not kept when a later row
    // fails.
    st.rows[1].values[top] = QStringLiteral("很多");
    const QVariant before = db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS"));
    EXPECT_THROW(insertImport(db(), st), KxError);
    // After the throw, GOODS has its earlier count and GOODSUNIT is empty, so neither B01 nor its
    // base unit was written.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS")).toInt(), before.toInt());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODSUNIT")).toInt(), 0);
}

TEST_P(DataImport, VendorWithUnknownAreaIsRefusedAndAKeyFailureStagesNothing)
{
    Sheet s;
    s.columns = {QStringLiteral("供应商编号"), QStringLiteral("供应商名称"), QStringLiteral("所属区域")};
    s.rows = {{QStringLiteral("V01"), QStringLiteral("甲"), QStringLiteral("0009")},
              {QStringLiteral("V02"), QStringLiteral("乙"), QStringLiteral("9901")}};
    ImportPairing p;
    p.reset(readImportDictionary(db(), QStringLiteral("VENDOR")), s.columns);
    // 供应商编号, 供应商名称 and 所属区域 each equal a VENDOR field caption, so default pairing makes three
    // pairs.
    EXPECT_EQ(p.defaultPair(), 3);
    // V01 names area 0009, which does not exist, so only V02 is staged.
    const ImportStage st = stageImport(db(), QStringLiteral("VENDOR"), s, p);
    ASSERT_EQ(st.rejects.size(), 1);
    EXPECT_TRUE(st.rejects[0].startsWith(QStringLiteral("地区编号没有找到:")));
    EXPECT_TRUE(st.rejects[0].contains(QStringLiteral("V01")) && st.rejects[0].contains(QStringLiteral("0009")));
    EXPECT_EQ(insertImport(db(), st), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT NAME FROM VENDOR WHERE CODE = 'V02'")).toString(), QStringLiteral("乙"));

    // GETKEYVALUE is swapped for a body that always throws, and the whole stage then fails with
    // KxError instead of returning rows. replace returns the previous body, which is put back
    // after the EXPECT (an EXPECT does not leave the test) so later tests get keys again.
    auto& reg = ProcRegistry::instance();
    ProcBody old = reg.replace(QStringLiteral("GETKEYVALUE"), [](Connection&, const QVariantList&) -> ProcResult {
        throw KxError(QStringLiteral("键值服务不可用"));
    });
    EXPECT_THROW(stageImport(db(), QStringLiteral("VENDOR"), s, p), KxError);
    reg.replace(QStringLiteral("GETKEYVALUE"), old);
}

TEST_P(DataImport, WizardWalksThePagesWithItsMessages)
{
    QTemporaryDir dir;
    const QString xls = dir.filePath("clients.xls");
    test::writeXls(xls, {{QStringLiteral("客户编号"), QStringLiteral("客户名称"), QStringLiteral("所属区域")},
                         {QStringLiteral("C01"), QStringLiteral("甲"), QStringLiteral("9901")},
                         {QStringLiteral("C02"), QStringLiteral("乙"), QStringLiteral("0009")}});
    TformDatainto w(db());
    // Next on page 0 with no file named shows one message and stays on page 0.
    w.Button2Click();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("没有选择Excel表！")});
    EXPECT_EQ(w.page(), 0);

    w.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(xls);
    // RadioButton3 selects CLIENT as the target table.
    w.findChild<QRadioButton*>(QStringLiteral("RadioButton3"))->setChecked(true);
    services.messages->clear();
    w.Button2Click();
    ASSERT_EQ(w.page(), 1);
    EXPECT_EQ(w.target(), QStringLiteral("CLIENT"));

    w.Button2Click();   // nothing paired: one message per mandatory field
    EXPECT_EQ(services.messages->texts(),
              (QStringList{QStringLiteral("[客户编号]为必选字段，请选择！"), QStringLiteral("[客户名称]为必选字段，请选择！"),
                           QStringLiteral("[所属区域]为必选字段，请选择！")}));
    EXPECT_EQ(w.page(), 1);

    services.messages->clear();
    // ButtonMRPIPEIClick runs the default pairing. All three headers equal client field captions,
    // so no mandatory field is left unpaired and no message appears.
    w.ButtonMRPIPEIClick();
    EXPECT_TRUE(services.messages->texts().isEmpty());
    w.Button2Click();
    // Moving to page 2 stages the sheet. C02's unknown area 0009 gives the reject shown in Memo1.
    ASSERT_EQ(w.page(), 2);
    const QString rejects = w.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
    EXPECT_TRUE(rejects.startsWith(QStringLiteral("地区编号没有找到:"))) << rejects.toStdString();
    EXPECT_TRUE(rejects.contains(QStringLiteral("C02")));
    w.Button4Click();   // export cancelled: nothing written
    EXPECT_TRUE(services.messages->texts().isEmpty());
    // A name without an extension takes .txt, in a folder whose name has a dot as well.
    ASSERT_TRUE(QDir(dir.path()).mkdir("v1.2"));
    // The fake save dialog returns a name without an extension. .txt is appended to the file name,
    // and the dot in the folder name v1.2 is not mistaken for one.
    services.files->nextSave = dir.filePath("v1.2/rejects");
    w.Button4Click();
    QFile f(dir.filePath("v1.2/rejects.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Rejects are written GBK-encoded, and every line, the last included, ends in CR LF.
    EXPECT_EQ(gbk::decode(f.readAll()), w.stage().rejects.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

    services.messages->clear();
    // Next on page 2 inserts the staged rows (C01 only), reports the count and accepts the dialog.
    // AREAID receives the area code 9901.
    w.Button2Click();
    EXPECT_EQ(services.messages->texts(), (QStringList{QStringLiteral("成功添加1条记录！")}));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT AREAID FROM CLIENT WHERE CODE = 'C01'")).toString(), QStringLiteral("9901"));
}

// A sheet of goods with one fault per row, taken through the wizard as an operator would: each bad row
// is listed with its reason, only the good rows are added, and a row spoiled in the grid afterwards
// stops the whole insert with its reason instead of adding the others.
TEST_P(DataImport, BadRowsOfAWorkbookAreListedAndNothingHalfImports)
{
    QTemporaryDir dir;
    const QString xls = dir.filePath("goods.xls");
    const QString longName(101, QChar(0x87BA));   // 101 × 螺: one more than the name column holds
    test::writeXls(xls, {{QStringLiteral("配件编号"), QStringLiteral("配件名称"), QStringLiteral("基本单位"),
                          QStringLiteral("配件类别"), QStringLiteral("最高库存")},
                         {QStringLiteral("G01"), QStringLiteral("螺栓"), QStringLiteral("个"), QStringLiteral("9901"), 100},
                         {QStringLiteral("g01"), QStringLiteral("又一个"), QStringLiteral("个"), QStringLiteral("9901"), 1},
                         {QStringLiteral("G02"), QVariant(), QStringLiteral("个"), QStringLiteral("9901"), QVariant()},
                         {QStringLiteral("G03"), longName, QStringLiteral("个"), QStringLiteral("9901"), QVariant()},
                         {QStringLiteral("G04"), QStringLiteral("螺母"), QStringLiteral("个"), QStringLiteral("9901"), QStringLiteral("很多")},
                         {QStringLiteral("G05"), QStringLiteral("垫圈"), QStringLiteral("片"), QStringLiteral("9901"), 2.5}});
    // ASSERT_EQ inside the lambda returns only from the lambda. A wizard stuck before page 2
    // therefore lets the test body carry on and fail on its own checks.
    const auto walkToReview = [&](TformDatainto& w) {
        w.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(xls);
        // The first Next opens page 1 for goods, since no radio button is set.
        w.Button2Click();
        w.ButtonMRPIPEIClick();
        w.Button2Click();
        ASSERT_EQ(w.page(), 2) << services.messages->texts().join('|').toStdString();
    };
    {
        TformDatainto w(db());
        walkToReview(w);
        // Memo1 holds one line per reject, with values in pairing order. g01's numeric cell 1
        // therefore leads its line, and G04's text 很多 leads its own.
        const QStringList lines = w.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().split('\n');
        const QStringList expected = {QStringLiteral("编号与前面的记录重复:1,9901,个,又一个,g01"),
                                      QStringLiteral("第3行“配件名称”列不能为空:,9901,个,,G02"),
                                      QStringLiteral("第4行“配件名称”列的文字超过100个字符:,9901,个,") + longName + QStringLiteral(",G03"),
                                      QStringLiteral("第5行“最高库存”列的“很多”不是有效的数字:很多,9901,个,螺母,G04")};
        EXPECT_EQ(lines, expected);
        // Only G01 and G05 reach the grid.
        EXPECT_EQ(w.findChild<QTableWidget*>(QStringLiteral("wwDBGrid1"))->rowCount(), 2);
        services.messages->clear();
        w.Button2Click();
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("成功添加2条记录！")});
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    // G05's 2.5, written from a numeric cell, reads back as a number.
    const RowSet added = db().query(QStringLiteral("SELECT CODE, TOPQTY FROM GOODS WHERE CODE <> 'A01' ORDER BY CODE"));
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(added.value(0, 0).toString(), QStringLiteral("G01"));
    EXPECT_DOUBLE_EQ(added.value(1, 1).toDouble(), 2.5);

    // The same sheet again, G01 and G05 now exist; the operator mends G02 and G04 in the grid but
    // leaves G03's name too long: nothing is added and the rows stay on the page to be mended.
    db().exec(QStringLiteral("DELETE FROM GOODSUNIT"));
    // Both goods are deleted, so the second walk stages G01 and G05 again instead of rejecting
    // them as already stored.
    db().exec(QStringLiteral("DELETE FROM GOODS WHERE CODE <> 'A01'"));
    TformDatainto w(db());
    walkToReview(w);
    auto* grid = w.findChild<QTableWidget*>(QStringLiteral("wwDBGrid1"));
    ASSERT_EQ(grid->rowCount(), 2);
    // The grid's columns follow stage().fieldNames, so the NAME index also selects the grid
    // column.
    const int name = w.stage().fieldNames.indexOf(QStringLiteral("NAME"));
    // Grid row 1 is G05, sheet row 6; its name is made one character too long.
    grid->item(1, name)->setText(longName);
    services.messages->clear();
    // Next checks the grid rows again before writing. The failure message names sheet row 6, keeps
    // the wizard on page 2 and leaves both GOODS and GOODSUNIT unchanged.
    w.Button2Click();
    ASSERT_EQ(services.messages->texts().size(), 1);
    EXPECT_TRUE(services.messages->texts()[0].startsWith(QStringLiteral("导入失败！以下记录不能添加：\n第6行“配件名称”列的文字超过100个字符:")))
        << services.messages->texts()[0].toStdString();
    EXPECT_EQ(w.page(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODSUNIT")).toInt(), 0);
    // Once the name is mended, both rows go in, and each adds one unit row.
    grid->item(1, name)->setText(QStringLiteral("垫圈"));
    services.messages->clear();
    w.Button2Click();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("成功添加2条记录！")});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODSUNIT")).toInt(), 2);
}

// Control characters in a sheet's text cells (other than the tab) are refused cell by cell as the other
// bad cells are, with the same verdict on both engines: a NUL, which the server would refuse for the
// whole import, comes from the bare worksheet streams the program's export used to write.
TEST_P(DataImport, ControlCharactersInTextCellsAreRefusedByRowAndColumn)
{
    const QStringList header{QStringLiteral("配件编号"), QStringLiteral("配件名称"), QStringLiteral("基本单位"),
                             QStringLiteral("配件类别"), QStringLiteral("最高库存")};
    // Rows carry only four cells. The fifth, 最高库存, stays empty, which is why every expected reject
    // starts with a comma.
    const auto row = [](const QString& code, const QString& name, const QString& unit, const QString& type) {
        return QVariantList{code, name, unit, type};
    };
    // Each case writes the header and its rows with its own writer, then lists the expected reject
    // lines and the codes that must be added.
    struct Case {
        const char* what;
        void (*write)(const QString&, const QList<QVariantList>&);
        QList<QVariantList> rows;
        QStringList rejects;   // values in pairing order: 最高库存, 配件类别, 基本单位, 配件名称, 配件编号
        QStringList added;
    };
    // The tab in G01's name must be kept as typed. BEL, SOH, ESC and DEL in the other rows each
    // reject their cell, with DEL counted as a control character too.
    const QString tab = QStringLiteral("螺栓\tM8");
    const QString bell = QStringLiteral("垫") + QChar(0x07) + QStringLiteral("圈");
    const QString soh = QStringLiteral("G0") + QChar(0x01) + QStringLiteral("3");
    const QString esc = QStringLiteral("个") + QChar(0x1B) + QStringLiteral("箱");
    const QString del = QStringLiteral("99") + QChar(0x7F) + QStringLiteral("01");
    // NULs in a name and in a code, which only the bare worksheet stream writer carries into the
    // file.
    const QString nulName = QStringLiteral("螺") + QChar(0) + QStringLiteral("母");
    const QString nulCode = QStringLiteral("H") + QChar(0) + QStringLiteral("3");
    const Case cases[] = {
        {"workbook", [](const QString& path, const QList<QVariantList>& rows) { test::writeXls(path, rows); },
         {row("G01", tab, "个", "9901"), row("G02", bell, "个", "9901"), row(soh, "螺母", "个", "9901"),
          row("G04", "弹簧", esc, "9901"), row("G05", "垫片", "个", del)},
         {QStringLiteral("第2行“配件名称”列的文字含有控制字符:,9901,个,") + bell + QStringLiteral(",G02"),
          QStringLiteral("第3行“配件编号”列的文字含有控制字符:,9901,个,螺母,") + soh,
          QStringLiteral("第4行“基本单位”列的文字含有控制字符:,9901,") + esc + QStringLiteral(",弹簧,G04"),
          QStringLiteral("第5行“配件类别”列的文字含有控制字符:,") + del + QStringLiteral(",个,垫片,G05")},
         {QStringLiteral("G01")}},
        {"bare worksheet stream", test::writeBareXls,
         {row("H01", nulName, "个", "9901"), row("H02", "螺母", "个", "9901"), row(nulCode, "弹簧", "个", "9901")},
         {QStringLiteral("第1行“配件名称”列的文字含有控制字符:,9901,个,") + nulName + QStringLiteral(",H01"),
          QStringLiteral("第3行“配件编号”列的文字含有控制字符:,9901,个,弹簧,") + nulCode},
         {QStringLiteral("H02")}},
    };
    QTemporaryDir dir;
    // Each case gets its own file, named after its label, and its own wizard.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString xls = dir.filePath(QString::fromLatin1(c.what) + QStringLiteral(".xls"));
        QList<QVariantList> sheet{{header[0], header[1], header[2], header[3], header[4]}};
        sheet += c.rows;
        c.write(xls, sheet);
        TformDatainto w(db());
        w.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(xls);
        w.Button2Click();
        w.ButtonMRPIPEIClick();
        // Messages are cleared before staging, so the texts compared later come from staging and
        // inserting only.
        services.messages->clear();
        w.Button2Click();
        ASSERT_EQ(w.page(), 2) << services.messages->texts().join('|').toStdString();
        EXPECT_EQ(w.stage().rejects, c.rejects);
        EXPECT_EQ(w.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText(), c.rejects.join('\n'));
        w.Button2Click();
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("成功添加%1条记录！").arg(c.added.size())});
        QStringList codes;
        const RowSet added = db().query(QStringLiteral("SELECT CODE, NAME FROM GOODS WHERE CODE <> 'A01' ORDER BY CODE"));
        for (int i = 0; i < added.size(); ++i)
            codes << added.value(i, 0).toString();
        EXPECT_EQ(codes, c.added);
        if (c.added.contains(QStringLiteral("G01")))
            EXPECT_EQ(db().scalar(QStringLiteral("SELECT NAME FROM GOODS WHERE CODE = 'G01'")).toString(), tab)
                << "a tab is kept as typed";
        // This case's goods and units are removed, so the next case starts from A01 alone.
        db().exec(QStringLiteral("DELETE FROM GOODSUNIT"));
        db().exec(QStringLiteral("DELETE FROM GOODS WHERE CODE <> 'A01'"));
    }
}

// The DataImport TEST_P cases run only through this instantiation.
INSTANTIATE_ENGINES(DataImport);
