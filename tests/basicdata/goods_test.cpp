#include "masterfixture.h"

#include "basicdata/filterdialog.h"
#include "basicdata/goodsform.h"
#include "basicdata/masterrules.h"
#include "app/columnlayouts.h"
#include "app/picklists.h"
#include "security/security.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFile>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

extern "C" {
#include <jpeglib.h>
}

using namespace kx;

namespace {

// A small JPEG written by libjpeg itself: CMYK (inks stored inverted, as Adobe's programs write them and
// mark the file so) or RGB, filled with one colour given as RGB.
QByteArray encodeJpeg(int width, int height, QColor colour, bool cmyk)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    QByteArray row;
    for (int x = 0; x < width; ++x) {
        if (cmyk) {
            // Red, green and blue are the inverted inks with no black ink (K stored as 255).
            row.append(char(colour.red())).append(char(colour.green())).append(char(colour.blue())).append(char(255));
        } else {
            row.append(char(colour.red())).append(char(colour.green())).append(char(colour.blue()));
        }
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    free(out);
    return bytes;
}

// The same JPEG with the frame header claiming another size: a few hundred bytes that say they are huge.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) == 0xC0 || uchar(jpeg[i + 1]) == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

class GoodsWindow : public test::MasterWindowTest {
protected:
    void SetUp() override
    {
        MasterWindowTest::SetUp();
        seedTree("GOODSTYPE", "Bs_Update_GoodsTypeTree", "五金", "紧固件", "电器");
        db().exec("INSERT INTO UNIT (UNITID, CODE, UNITNAME) VALUES ('01', '01', '个')");
        db().exec("INSERT INTO UNIT (UNITID, CODE, UNITNAME) VALUES ('02', '02', '箱')");
    }
    void addGoods(const char* id, const char* code, const char* name, const char* lcode)
    {
        db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, LCODE) VALUES (?, ?, ?, '个', ?)",
                  {QString::fromUtf8(id), QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(lcode)});
        EnsureBaseUnit(db(), QString::fromUtf8(id), QStringLiteral("个"));
    }
};

} // namespace

TEST_P(GoodsWindow, NewGoodsTakesItsKeyAndSavesWithItsBaseUnit)
{
    auto w = open<TFormGOODS>("FormGOODS");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), QStringLiteral("FormGOODS"));
    click(w.get(), "ToolButtonNEW");
    DataSet* r = w->recordDataSet();
    ASSERT_TRUE(r->isEditing());
    const QString id = r->value("GOODSID").toString();
    EXPECT_EQ(r->value("CODE").toString(), id);
    EXPECT_EQ(r->value("INF_COSTINGTYPEID").toInt(), 1);
    EXPECT_FALSE(w->findChild<QTabWidget*>("PageControl1")->isTabVisible(1));   // units hidden while editing
    // Tab from the name goes to the goods' size (规格), the first field of the tab shown.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->findChild<QLineEdit*>("wwDBEdit8")->setFocus();
    QTest::keyClick(w->findChild<QLineEdit*>("wwDBEdit8"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->findChild<QWidget*>("wwDBEdit3"));

    // Checks in order: stock bounds, code, name, category, unit; the row stays in edit.
    const struct {
        const char* down;
        const char* top;
        const char* code;
        const char* name;
        const char* category;
        const char* unit;
        const char* message;
    } cases[] = {
        {"5", "3", "G1", "螺栓", "0001", "个", "最高库存不能小于最低库存"},
        {"5", "", "G1", "螺栓", "0001", "个", "最高库存不能小于最低库存"},
        {"", "", "  ", "螺栓", "0001", "个", "配件编号不能为空"},
        {"", "", "G1", "", "0001", "个", "配件名称不能为空"},
        {"", "", "G1", "螺栓", "", "个", "配件类别不能为空"},
        {"", "", "G1", "螺栓", "0001", "", "基本单位不能为空"},
    };
    for (const auto& c : cases) {
        services.messages->clear();
        type(w.get(), "wwDBEdit7", QString::fromUtf8(c.down));
        type(w.get(), "wwDBEdit6", QString::fromUtf8(c.top));
        type(w.get(), "wwDBEdit1", QString::fromUtf8(c.code));
        type(w.get(), "wwDBEdit8", QString::fromUtf8(c.name));
        choose(w.get(), "wwDBLookupCombo2", *c.category ? QVariant(QString::fromUtf8(c.category)) : QVariant());
        choose(w.get(), "wwDBLookupCombo1", *c.unit ? QVariant(QString::fromUtf8(c.unit)) : QVariant());
        click(w.get(), "ToolButtonPOST");
        EXPECT_EQ(warnings(), QStringList{QString::fromUtf8(c.message)}) << c.message;
        EXPECT_TRUE(r->isEditing());
    }
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM GOODS").toInt(), 0);

    services.messages->clear();
    type(w.get(), "wwDBEdit7", "");
    type(w.get(), "wwDBEdit6", "");
    choose(w.get(), "wwDBLookupCombo1", QStringLiteral("个"));
    click(w.get(), "ToolButtonPOST");
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('|').toStdString();
    EXPECT_FALSE(r->isEditing());
    const RowSet u = db().query("SELECT UNITTYPE, UNITNAME, RATE FROM GOODSUNIT WHERE GOODSID = ?", {id});
    ASSERT_EQ(u.size(), 1);
    EXPECT_EQ(u.value(0, 0).toInt(), 1);
    EXPECT_EQ(u.value(0, 1).toString(), QStringLiteral("个"));
    EXPECT_EQ(u.value(0, 2).toDouble(), 1.0);
    EXPECT_EQ(listCodes(w.get()), QStringList{"G1"});

    // Copy to the next goods: the copied code is refused as a repeat until it is changed, and so is
    // another goods' barcode, which a scan would not tell apart.
    db().exec("UPDATE GOODS SET ENGLISHINAME = '6901234567892' WHERE CODE = 'G1'");
    w->findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    click(w.get(), "ToolButtonNEW");
    EXPECT_NE(r->value("GOODSID").toString(), id);
    EXPECT_EQ(r->value("CODE").toString(), QStringLiteral("G1"));
    EXPECT_EQ(r->value("LCODE").toString(), QStringLiteral("0001"));
    services.messages->clear();
    type(w.get(), "wwDBEdit1", " G1 ");
    click(w.get(), "ToolButtonPOST");
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("配件编号“G1”已经存在，不能重复！")});
    type(w.get(), "wwDBEdit1", "G2'; DROP TABLE GOODS; --");
    type(w.get(), "wwDBEdit5", " 6901234567892");
    services.messages->clear();
    click(w.get(), "ToolButtonPOST");
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("条形码“6901234567892”已经用于货品“G1”，不能重复！")});
    type(w.get(), "wwDBEdit5", "6901234567899");
    click(w.get(), "ToolButtonPOST");
    // Goods that already share a barcode (an import) keep saving their other changes.
    db().exec("UPDATE GOODS SET ENGLISHINAME = '6901234567892'");
    click(w.get(), "ToolButtonRefresh");
    services.messages->clear();
    click(w.get(), "ToolButtonEDIT");
    type(w.get(), "wwDBEdit4", "GB5783");
    click(w.get(), "ToolButtonPOST");
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('|').toStdString();
    EXPECT_FALSE(r->isEditing());
    EXPECT_FALSE(r->isEditing());
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM GOODS").toInt(), 2);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM GOODSUNIT WHERE UNITTYPE = 1").toInt(), 2);
}

// After 保存 the list's selected row is the goods the panel shows: a new one sorted between others, one
// beyond the rows the list has read so far, and one the category shown does not hold (no row then).
TEST_P(GoodsWindow, TheSavedGoodsIsTheRowSelectedInTheList)
{
    db().exec("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 150) "
              "INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, LCODE) "
              "SELECT 'G' || CAST(1000 + I AS VARCHAR(8)), 'C' || CAST(1000 + I AS VARCHAR(8)), 'x', '个', '0001' FROM N");
    addGoods("A1", "A1", "甲", "0001");
    auto w = open<TFormGOODS>("FormGOODS");
    QApplication::setActiveWindow(w.get());
    DataSet* l = w->listDataSet();
    TreeList* view = w->recordList();
    const auto selectedCodes = [&] {
        QStringList codes;
        for (const QModelIndex& i : view->selectionModel()->selectedRows())
            codes << l->valueAt(i.row(), l->findField("CODE")).toString();
        return codes;
    };
    const auto current = [&] {
        const QModelIndex i = view->currentIndex();
        return i.isValid() ? l->valueAt(i.row(), l->findField("CODE")).toString() : QString();
    };
    ASSERT_EQ(selectedCodes(), QStringList{"A1"});
    const auto saveNew = [&](const char* code, const char* category) {
        click(w.get(), "ToolButtonNEW");
        type(w.get(), "wwDBEdit1", QString::fromLatin1(code));
        type(w.get(), "wwDBEdit8", QStringLiteral("新货品"));
        choose(w.get(), "wwDBLookupCombo2", QString::fromLatin1(category));
        choose(w.get(), "wwDBLookupCombo1", QStringLiteral("个"));
        click(w.get(), "ToolButtonPOST");
        ASSERT_FALSE(w->recordDataSet()->isEditing()) << warnings().join('|').toStdString();
        EXPECT_EQ(w->recordDataSet()->value("CODE").toString(), QString::fromLatin1(code));
    };
    saveNew("B1", "0001");
    EXPECT_EQ(selectedCodes(), QStringList{"B1"});
    EXPECT_EQ(current(), "B1");
    EXPECT_EQ(l->value("CODE").toString(), "B1");
    // Past the first page of the list.
    saveNew("Z1", "0001");
    EXPECT_EQ(selectedCodes(), QStringList{"Z1"});
    EXPECT_EQ(current(), "Z1");

    // The list shows category 0003; a goods saved into 0001 is not in it, and no other row stands for it.
    auto* tree = w->findChild<QTreeWidget*>("cxDBTreeList1");
    Q_EMIT tree->itemClicked(tree->topLevelItem(1), 0);
    addGoods("E1", "E1", "戊", "0003");
    Q_EMIT tree->itemClicked(tree->topLevelItem(1), 0);
    ASSERT_EQ(listCodes(w.get()), QStringList{"E1"});
    saveNew("Y1", "0001");
    EXPECT_TRUE(selectedCodes().isEmpty()) << selectedCodes().join('|').toStdString();
    EXPECT_TRUE(current().isEmpty()) << current().toStdString();
    // Clicking the listed row shows it again.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    EXPECT_EQ(w->recordDataSet()->value("CODE").toString(), "E1");
    EXPECT_EQ(selectedCodes(), QStringList{"E1"});
}

TEST_P(GoodsWindow, GoodsWithMovementsIsNotDeleted)
{
    addGoods("G0000001", "A01", "螺栓", "0001");
    addGoods("G0000002", "A02", "螺母", "0001");
    db().exec("INSERT INTO DETAILBILLFLOW (ID, GOODSID) VALUES ('1', 'G0000001')");
    auto w = open<TFormGOODS>("TFormGOODS");
    ASSERT_EQ(w->recordDataSet()->value("CODE").toString(), QStringLiteral("A01"));
    click(w.get(), "ToolButtonDELETE");
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("该货品已有业务往来，不能删除！")});
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM GOODS").toInt(), 2);

    // The costing method is locked for a goods with movements, and the base unit too: the quantities
    // recorded are in it. A goods nothing names keeps both open.
    click(w.get(), "ToolButtonEDIT");
    EXPECT_FALSE(w->findChild<QComboBox*>("wwDBLookupCombo3")->isEnabled());
    EXPECT_FALSE(w->findChild<QComboBox*>("wwDBLookupCombo1")->isEnabled());
    click(w.get(), "ToolButtonCANCEL");
    w->selectListRow(1);
    click(w.get(), "ToolButtonEDIT");
    EXPECT_TRUE(w->findChild<QComboBox*>("wwDBLookupCombo3")->isEnabled());
    EXPECT_TRUE(w->findChild<QComboBox*>("wwDBLookupCombo1")->isEnabled());
    click(w.get(), "ToolButtonCANCEL");
    w->selectListRow(0);
    db().exec("DELETE FROM DETAILBILLFLOW");
    db().exec("INSERT INTO STORECGDDM (BILLID) VALUES ('B1')");
    db().exec("INSERT INTO STORECGDDD (BILLID, ITEMNO, GOODSID) VALUES ('B1', '1', 'G0000001')");
    click(w.get(), "ToolButtonEDIT");
    EXPECT_FALSE(w->findChild<QComboBox*>("wwDBLookupCombo1")->isEnabled());
    click(w.get(), "ToolButtonCANCEL");
    db().exec("DELETE FROM STORECGDDD");
    db().exec("DELETE FROM STORECGDDM");
    db().exec("INSERT INTO DETAILBILLFLOW (ID, GOODSID) VALUES ('1', 'G0000001')");

    w->selectListRow(1);
    ASSERT_EQ(w->recordDataSet()->value("CODE").toString(), QStringLiteral("A02"));
    services.messages->answers.enqueue(BoxAnswer::Yes);
    click(w.get(), "ToolButtonDELETE");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM GOODS").toInt(), 1);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM GOODSUNIT WHERE GOODSID = 'G0000002'").toInt(), 0);
}

TEST_P(GoodsWindow, SearchAndCategorySubtree)
{
    addGoods("G0000001", "A01", "螺栓", "0001");
    addGoods("G0000002", "A02", "O'Brien 螺母", "0002");
    addGoods("G0000003", "B01", "开关", "0003");
    auto w = open<TFormGOODS>("FormGOODS");
    EXPECT_EQ(listCodes(w.get()), (QStringList{"A01", "A02", "B01"}));

    // The category tree: a node lists its own goods and those below it.
    auto* tree = w->findChild<QTreeWidget*>("cxDBTreeList1");
    ASSERT_TRUE(tree);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    ASSERT_EQ(top->data(0, Qt::UserRole).toString(), QStringLiteral("0001"));
    Q_EMIT tree->itemClicked(top, 0);
    EXPECT_EQ(listCodes(w.get()), (QStringList{"A01", "A02"}));
    Q_EMIT tree->itemClicked(top->child(0), 0);
    EXPECT_EQ(listCodes(w.get()), QStringList{"A02"});
    // New goods go into the category last clicked.
    click(w.get(), "ToolButtonNEW");
    EXPECT_EQ(w->recordDataSet()->value("LCODE").toString(), QStringLiteral("0002"));
    click(w.get(), "ToolButtonCANCEL");

    // Search through the goods filter: the operator's quote is a literal.
    filterNext(1, QStringLiteral("O'Brien"));   // 货品名称
    click(w.get(), "ToolButtonSearch");
    EXPECT_EQ(listCodes(w.get()), QStringList{"A02"});
    EXPECT_EQ(w->recordDataSet()->value("CODE").toString(), QStringLiteral("A02"));

    // Cancel lists everything; a condition the server refuses is shown and everything is listed.
    TDBOperation::dialogRunner() = [](QDialog&) { return int(QDialog::Rejected); };
    click(w.get(), "ToolButtonSearch");
    EXPECT_EQ(listCodes(w.get()).size(), 3);
    services.messages->clear();
    w->searchWith(QStringLiteral("NOSUCHCOLUMN like '%x%'"));
    EXPECT_EQ(services.messages->count(BoxIcon::Error), 1);
    EXPECT_EQ(listCodes(w.get()).size(), 3);

    // 设置列 opens the tree-list layout editor of the window; 导出 writes the list.
    QString shown;
    TDBOperation::dialogRunner() = [&shown](QDialog& d) {
        shown = QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    };
    click(w.get(), "ToolButton1");
    EXPECT_EQ(shown, QStringLiteral("kx::TreeLayoutDialog"));
    QTemporaryDir dir;
    services.files->nextSave = dir.filePath("goods.txt");
    w->findChild<QAction*>("N1")->trigger();
    QFile exported(dir.filePath("goods.txt"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll().count('\n'), 4);
}

TEST_P(GoodsWindow, UnitsKeepOneBaseUnitAndTypedAuxiliaryUnits)
{
    addGoods("G0000001", "A01", "螺栓", "0001");
    db().exec("INSERT INTO UNIT (UNITID, CODE, UNITNAME) VALUES ('03', '03', '只')");
    auto w = open<TFormGOODS>("FormGOODS");
    DataSet* u = w->unitDataSet();
    ASSERT_EQ(u->recordCount(), 1);

    // The base row's name and rate cannot be typed, even once the row is put into edit.
    auto* m = qobject_cast<DataSetModel*>(w->unitGrid()->sourceModel());
    ASSERT_TRUE(m);
    click(w.get(), "Button6");
    ASSERT_TRUE(u->isEditing());
    for (const char* field : {"RATE", "UNITNAME"})
        EXPECT_FALSE(m->setData(m->index(0, m->columnOf(u->findField(QString::fromLatin1(field)))), 5.0)) << field;
    click(w.get(), "Button7");
    const RowSet base = db().query("SELECT RATE, UNITNAME, UNITTYPE FROM GOODSUNIT WHERE GOODSID = 'G0000001'");
    EXPECT_EQ(base.value(0, 0).toDouble(), 1.0);
    EXPECT_EQ(base.value(0, 1).toString(), QStringLiteral("个"));
    EXPECT_EQ(base.value(0, 2).toInt(), 1);

    const struct {
        const char* name;
        double rate;
        const char* message; // empty: saved
    } units[] = {{"箱", -12, "换算比率必须大于零！"}, {"箱", 0, "换算比率必须大于零！"}, {"个", 12, "该货品已经有单位“个”，不能重复！"},
                 {"", 12, "单位名称不能为空"}, {"箱", 12, ""}, {"托", 240, ""}};
    for (const auto& c : units) {
        services.messages->clear();
        if (!u->isEditing())
            click(w.get(), "ButtonAddUnit");
        ASSERT_TRUE(u->isEditing());
        u->setValue("UNITNAME", QString::fromUtf8(c.name));
        u->setValue("RATE", c.rate);
        click(w.get(), "Button7");
        if (*c.message) {
            EXPECT_EQ(warnings(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_TRUE(u->isEditing());
        } else {
            EXPECT_TRUE(warnings().isEmpty()) << warnings().join('|').toStdString();
            EXPECT_FALSE(u->isEditing());
        }
    }
    const RowSet types = db().query("SELECT UNITNAME, UNITTYPE, RATE FROM GOODSUNIT WHERE GOODSID = 'G0000001' ORDER BY UNITTYPE");
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types.value(1, 0).toString(), QStringLiteral("箱"));
    EXPECT_EQ(types.value(1, 1).toInt(), 2);
    EXPECT_EQ(types.value(2, 1).toInt(), 3);
    const RowSet view = db().query("SELECT UNIT1, RATE1, UNIT2, RATE2 FROM VIEWGOODSBASEUNIT2013 WHERE GOODSID = 'G0000001'");
    ASSERT_EQ(view.size(), 1);
    EXPECT_EQ(view.value(0, 0).toString(), QStringLiteral("箱"));
    EXPECT_EQ(view.value(0, 3).toDouble(), 240.0);

    // The base unit cannot be removed; an auxiliary one can.
    u->first();
    services.messages->clear();
    click(w.get(), "ButtonDeleteUnit");
    EXPECT_EQ(warnings().size(), 1);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM GOODSUNIT WHERE UNITTYPE = 1").toInt(), 1);
    u->last();
    services.messages->answers.enqueue(BoxAnswer::Yes);
    click(w.get(), "ButtonDeleteUnit");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM GOODSUNIT WHERE GOODSID = 'G0000001'").toInt(), 2);

    // Changing the goods' unit renames its base row; not to the name of one of its other units, which
    // would leave the goods with two units 箱 of different rates.
    click(w.get(), "ToolButtonEDIT");
    choose(w.get(), "wwDBLookupCombo1", QStringLiteral("箱"));
    services.messages->clear();
    click(w.get(), "ToolButtonPOST");
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("该货品已经有单位“箱”，不能重复！")});
    click(w.get(), "ToolButtonCANCEL");
    click(w.get(), "ToolButtonEDIT");
    choose(w.get(), "wwDBLookupCombo1", QStringLiteral("只"));
    click(w.get(), "ToolButtonPOST");
    EXPECT_EQ(db().scalar("SELECT UNITNAME FROM GOODSUNIT WHERE GOODSID = 'G0000001' AND UNITTYPE = 1").toString(),
              QStringLiteral("只"));
}

TEST_P(GoodsWindow, PicturesAreStoredByteForByte)
{
    addGoods("G0000001", "A01", "螺栓", "0001");
    auto w = open<TFormGOODS>("FormGOODS");
    QTemporaryDir dir;
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    const QString jpg = dir.filePath("a.jpg");
    ASSERT_TRUE(img.save(jpg, "JPG"));
    QFile f(jpg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    // Without the rights the picture buttons are hidden.
    EXPECT_TRUE(w->findChild<QPushButton*>("Button1")->isHidden());

    w->setCurrentPicture(2);
    services.files->nextOpen = jpg;
    click(w.get(), "Button1");
    EXPECT_EQ(db().scalar("SELECT GOODSIMAGE3 FROM GOODS WHERE GOODSID = 'G0000001'").toByteArray(), bytes);
    EXPECT_FALSE(w->findChild<QLabel*>("cxDBImage3")->pixmap().isNull());

    services.files->nextSave = dir.filePath("out.jpg");
    click(w.get(), "Button3");
    QFile out(dir.filePath("out.jpg"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), bytes);

    // Damaged and oversized files are refused; the stored picture stays.
    const struct {
        QByteArray content;
        const char* start;
    } bad[] = {{bytes.left(bytes.size() / 2), "不是有效的JPEG图片"},
               {QByteArray("not a picture"), "不是有效的JPEG图片"},
               {bytes + QByteArray(int(kMaxPictureBytes), '\0'), "图片文件太大"}};
    for (const auto& b : bad) {
        QFile broken(dir.filePath("bad.jpg"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(b.content);
        broken.close();
        services.messages->clear();
        services.files->nextOpen = broken.fileName();
        click(w.get(), "Button1");
        ASSERT_EQ(warnings().size(), 1);
        EXPECT_TRUE(warnings().first().startsWith(QString::fromUtf8(b.start))) << warnings().first().toStdString();
        EXPECT_EQ(w->pictureBytes(2), bytes);
    }

    services.messages->answers.enqueue(BoxAnswer::Yes);
    click(w.get(), "Button2");
    EXPECT_EQ(services.messages->shown.last().text, QStringLiteral("确定要删除图象？"));
    EXPECT_TRUE(db().scalar("SELECT GOODSIMAGE3 FROM GOODS WHERE GOODSID = 'G0000001'").isNull());
}

// A picture is judged by the size its header claims before anything is decoded, on import and when a
// stored one is shown; a CMYK picture is taken and shown in its colours.
TEST_P(GoodsWindow, PicturesClaimingTooManyPixelsAreRefusedAndCmykIsTaken)
{
    addGoods("G0000001", "A01", "螺栓", "0001");
    const QByteArray rgb = encodeJpeg(40, 30, QColor(30, 160, 40), false);
    const QByteArray huge = withClaimedSize(rgb, 65500, 65500);
    ASSERT_LT(huge.size(), 2000);
    // A stored picture claiming a huge size (written by an older build) is not decoded when shown.
    db().exec("UPDATE GOODS SET GOODSIMAGE4 = ? WHERE GOODSID = 'G0000001'", {huge});
    auto w = open<TFormGOODS>("FormGOODS");
    w->setCurrentPicture(3);
    auto* shown = w->findChild<QLabel*>("cxDBImage4");
    EXPECT_TRUE(shown->pixmap().isNull());
    EXPECT_EQ(shown->text(), QStringLiteral("图片尺寸太大（65500×65500像素），不能超过5000万像素"));

    QTemporaryDir dir;
    const auto file = [&](const QByteArray& content) {
        QFile f(dir.filePath("p.jpg"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        return f.fileName();
    };
    w->setCurrentPicture(2);
    const struct {
        QByteArray content;
        const char* message;
    } bad[] = {{huge, "图片尺寸太大（65500×65500像素），不能超过5000万像素：p.jpg"},
               {withClaimedSize(rgb, 10000, 5001), "图片尺寸太大（10000×5001像素），不能超过5000万像素：p.jpg"},
               {withClaimedSize(rgb, 0, 30), "不是有效的JPEG图片，或图片已损坏：p.jpg"}};
    for (const auto& b : bad) {
        services.messages->clear();
        services.files->nextOpen = file(b.content);
        click(w.get(), "Button1");
        EXPECT_EQ(warnings(), QStringList{QString::fromUtf8(b.message)});
        EXPECT_TRUE(w->pictureBytes(2).isEmpty());
    }
    // CMYK: stored as it is and shown in its colours.
    const QByteArray cmyk = encodeJpeg(40, 30, QColor(200, 30, 30), true);
    services.messages->clear();
    services.files->nextOpen = file(cmyk);
    click(w.get(), "Button1");
    EXPECT_TRUE(warnings().isEmpty()) << warnings().value(0).toStdString();
    EXPECT_EQ(w->pictureBytes(2), cmyk);
    EXPECT_FALSE(w->findChild<QLabel*>("cxDBImage3")->pixmap().isNull());
    const QColor centre = DecodeJpeg(cmyk).pixelColor(20, 15);
    EXPECT_NEAR(centre.red(), 200, 8);
    EXPECT_NEAR(centre.green(), 30, 8);
    EXPECT_NEAR(centre.blue(), 30, 8);
    const QColor plain = DecodeJpeg(rgb).pixelColor(20, 15);
    EXPECT_NEAR(plain.green(), 160, 8);
}

// The list reads its first page; scrolling to its end reads more, and export takes every goods.
TEST_P(GoodsWindow, ListReadsAPageAndMoreOnDemand)
{
    db().exec("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 450) "
              "INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, LCODE) "
              "SELECT 'G' || CAST(1000 + I AS VARCHAR(8)), 'C' || CAST(1000 + I AS VARCHAR(8)), 'x', '个', '0001' FROM N");
    auto w = open<TFormGOODS>("FormGOODS");
    DataSet* l = w->listDataSet();
    EXPECT_EQ(l->recordCount(), TFormClientGongGoods::kListPage);
    EXPECT_EQ(w->recordDataSet()->value("CODE").toString(), QStringLiteral("C1001"));
    w->recordList()->scrollToBottom();
    EXPECT_EQ(l->recordCount(), 4 * TFormClientGongGoods::kListPage);
    QTemporaryDir dir;
    services.files->nextSave = dir.filePath("all.txt");
    w->findChild<QAction*>("N1")->trigger();
    EXPECT_EQ(l->recordCount(), 450);
    QFile exported(dir.filePath("all.txt"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll().count('\n'), 451);
}

// The window as drawn: every editor with its field and caption, the tabs, the units grid with its titles
// and groups, the list with its calculated columns, and what 设置列 offers.
TEST_P(GoodsWindow, ControlsCaptionsAndColumnsAreThoseOfTheWindowsDesign)
{
    db().exec("INSERT INTO VENDOR (VENDORID, CODE, NAME, AREAID) VALUES ('V1', 'V1', '甲供应商', '0001')");
    db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, LCODE, VENDORID, INF_COSTINGTYPEID) "
              "VALUES ('G1', 'A01', '螺栓', '个', '0002', 'V1', 2)");
    EnsureBaseUnit(db(), "G1", "个");
    db().exec("UPDATE ACCINFO SET OLDCODE = '旧编号' WHERE GUID = '0001'");
    dm->OpenLookups();   // as at login, over the rows above
    auto w = open<TFormGOODS>("FormGOODS");
    expectControls(w.get(), {{"wwDBEdit1", "CODE", "货品编号"},
                             {"wwDBEdit8", "NAME", "货品名称"},
                             {"wwDBEdit3", "SPECNAME", "货品规格"},
                             {"wwDBEdit4", "MODELNAME", "货品型号"},
                             {"wwDBLookupCombo1", "UNIT", "基本单位"},
                             {"wwDBLookupCombo2", "LCODE", "货品类别"},
                             {"wwDBLookupCombo3", "INF_COSTINGTYPEID", "成本核算方法"},
                             {"wwDBComboDlg1", "VENDORID", "主供应商"},
                             {"wwDBLookupCombo4", "STOREID", "默认仓库"},
                             {"wwDBEdit5", "ENGLISHINAME", "条形码"},
                             {"wwDBEdit6", "TOPQTY", "最高库存"},
                             {"wwDBEdit7", "DOWNQTY", "最低库存"},
                             {"wwDBEdit9", "PLANPRICE", "计 划 价"},
                             {"DBCheckBox3", "STOPUSE", "停止使用"},
                             {"wwDBEdit10", "HUOJIANAME", "存放货架"},
                             {"wwDBEdit11", "OLDCODE", "旧编号"},
                             {"wwDBEdit12", "FACTORY", "自定义项目二(货品)"},
                             {"wwDBEdit13", "MAKEAREA", "自定义项目三(货品)"},
                             {"wwDBEdit14", "LEADTIME", "提前期(天)"},
                             {"wwDBEdit15", "VALIDDAY", "有效期(天)"},
                             {"wwDBEdit16", "MINORDERQTY", "最小订货批量"},
                             {"wwDBEdit17", "DANZHONG", "单重"},
                             {"wwDBEdit18", "JIJIANPRICE", "计件工资单价"},
                             {"DBRichEdit1", "MEMO1", "备 注 1"},
                             {"DBRichEdit2", "MEMO2", "备 注 2"},
                             {"DBRichEdit3", "MEMO3", "备 注 3"}});
    auto* pages = w->findChild<QTabWidget*>("PageControl1");
    EXPECT_EQ(tabTexts(w.get()), (QStringList{"基本信息", "单位与价格", "其他信息", "图片信息", "货品类别"}));
    EXPECT_TRUE(pages->widget(4)->findChild<QTreeWidget*>("cxDBTreeList1"));

    EXPECT_EQ(shownColumns(w->unitGrid()->columns()),
              (QStringList{"UNITTYPENAME\t项目说明", "UNITNAME\t单位名称", "RATE\t比率", "BARCODE\t货品条码",
                           "WEIGHTCODE\t称重货品编码", "PPRICE\t购货价\t参考", "SPRICE\t售货价\t参考", "VIPPRICE\t会员价格\t参考",
                           "MINSPRICE\t最低售价", "MAXPPRICE\t最高进价", "LPRICE1\t一级\t批发价", "LPRICE2\t二级\t批发价",
                           "LPRICE3\t三级\t批发价"}));
    Grid* units = w->unitGrid();
    EXPECT_EQ(units->groupOfSection(units->sourceSection(units->columns().indexOfField("SPRICE"))), QStringLiteral("参考"));

    EXPECT_EQ(shownColumns(w->recordList()->columns()),
              (QStringList{"CODE\t货品编号", "NAME\t货品名称", "SPECNAME\t货品规格", "MODELNAME\t货品型号", "UNIT\t基本单位",
                           "LONGNAME\t类别名称", "VENDORNAME\t主供应商", "INF_COSTINGTYPENAME\t成本核算方式", "ENGLISHINAME\t条形码",
                           "PLANPRICE\t计 划 价"}));
    DataSet* l = w->listDataSet();
    EXPECT_EQ(l->value("LongName").toString(), QStringLiteral("五金 →紧固件"));
    EXPECT_EQ(l->value("VENDORNAME").toString(), QStringLiteral("甲供应商"));
    EXPECT_EQ(l->value("INF_COSTINGTYPENAME").toString(), QStringLiteral("个别计价法"));
    EXPECT_EQ(w->findChild<QLineEdit*>("wwDBComboDlg1")->text(), QStringLiteral("甲供应商"));

    // 设置列 offers the calculated and the hidden columns; a column shown there shows in the list.
    TreeLayoutEditor layout(db(), "FormGOODS");
    QStringList offered;
    for (const TreeLayoutRow& r : layout.rows())
        offered << r.field;
    for (const char* f : {"LongName", "VENDORNAME", "INF_COSTINGTYPENAME", "STOPUSE", "TOPQTY", "LASTOUTDATE"})
        EXPECT_TRUE(offered.contains(QString::fromLatin1(f))) << f;
    layout.setVisible(int(offered.indexOf("STOPUSE")), true);
    auto again = open<TFormGOODS>("FormGOODS");
    EXPECT_TRUE(shownColumns(again->recordList()->columns()).contains(QStringLiteral("STOPUSE\t停止使用")));
}

// 停止使用 is ticked and saved; the main vendor comes from the vendor picker, and an empty pick list
// leaves the goods being typed as it was.
// An operator without the price right sees no price in the goods window: the planned price and the
// piece-work price go with their labels, as the price columns of the lists do. With the right they show.
TEST_P(GoodsWindow, WithoutThePriceRightThePriceEditorsAreNotShown)
{
    db().exec("INSERT INTO USERS (USERID, USER_NAME, PRICEQX) VALUES ('0002', '张三', 0)");
    addGoods("G1", "A01", "螺栓", "0002");
    db().exec("UPDATE GOODS SET PLANPRICE = 0.35, JIJIANPRICE = 0.02 WHERE GOODSID = 'G1'");
    struct Reset {
        ~Reset() { ListColumnsHost::withheldField() = nullptr; }
    } reset;
    for (const int right : {0, 1}) {
        SCOPED_TRACE(right);
        db().exec("UPDATE USERS SET PRICEQX = ? WHERE USERID = '0002'", {right});
        applyPriceRight(db(), QStringLiteral("0002"));
        auto w = open<TFormGOODS>("FormGOODS");
        for (const char* editor : {"wwDBEdit9", "wwDBEdit18"}) {
            EXPECT_EQ(w->findChild<QWidget*>(editor)->isHidden(), right == 0) << editor;
            EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Label") + QString::fromLatin1(editor))->isHidden(), right == 0) << editor;
        }
        EXPECT_FALSE(w->findChild<QWidget*>("wwDBEdit5")->isHidden());
    }
}

TEST_P(GoodsWindow, StopUseAndTheMainVendorAreSaved)
{
    db().exec("INSERT INTO VENDOR (VENDORID, CODE, NAME, AREAID) VALUES ('V1', 'V1', '甲供应商', '0001')");
    addGoods("G0000001", "A01", "螺栓", "0001");
    auto w = open<TFormGOODS>("FormGOODS");
    struct PickGuard {
        ~PickGuard() { setPickRunner({}); }
    } guard;
    click(w.get(), "ToolButtonEDIT");
    click(w.get(), "DBCheckBox3");
    setPickRunner([](PickListDialog& d) {
        d.setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    w->findChild<QAction*>("wwDBComboDlg1Button")->trigger();
    EXPECT_EQ(w->findChild<QLineEdit*>("wwDBComboDlg1")->text(), QStringLiteral("甲供应商"));
    click(w.get(), "ToolButtonPOST");
    EXPECT_FALSE(w->recordDataSet()->isEditing());
    const RowSet g = db().query("SELECT STOPUSE, VENDORID FROM GOODS WHERE GOODSID = 'G0000001'");
    EXPECT_EQ(g.value(0, 0).toInt(), 1);
    EXPECT_EQ(g.value(0, 1).toString(), QStringLiteral("V1"));

    db().exec("DELETE FROM VENDOR");
    click(w.get(), "ToolButtonEDIT");
    type(w.get(), "wwDBEdit8", "螺栓二");
    w->findChild<QAction*>("wwDBComboDlg1Button")->trigger();
    ASSERT_TRUE(w->recordDataSet()->isEditing());
    EXPECT_EQ(w->recordDataSet()->value("NAME").toString(), QStringLiteral("螺栓二"));
    EXPECT_EQ(w->recordDataSet()->value("VENDORID").toString(), QStringLiteral("V1"));
    click(w.get(), "DBCheckBox3");
    click(w.get(), "ToolButtonPOST");
    EXPECT_EQ(db().scalar("SELECT STOPUSE FROM GOODS WHERE GOODSID = 'G0000001'").toInt(), 0);
}

// 修改当前记录 lets the unit row be typed in the grid: a price typed there is stored as typed; the base
// unit's name and rate stay out of reach, an auxiliary unit's name is chosen from the units.
TEST_P(GoodsWindow, PricesAreTypedIntoTheUnitsGrid)
{
    addGoods("G0000001", "A01", "螺栓", "0001");
    db().exec("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('G0000001', 'U9', 2, '箱', 12)");
    auto w = open<TFormGOODS>("FormGOODS");
    w->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
    Grid* grid = w->unitGrid();
    DataSet* u = w->unitDataSet();
    ASSERT_EQ(u->recordCount(), 2);
    const auto cell = [&](int row, const char* field) {
        for (int c = 0; c < grid->columns().size(); ++c)
            if (grid->columns().at(c).field.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return grid->model()->index(row, grid->sourceSection(c));
        return QModelIndex();
    };
    const int aux = u->valueAt(0, u->findField("UNITID")).toString() == QLatin1String("U9") ? 0 : 1;
    const int base = 1 - aux;

    // Without 修改当前记录 the grid takes no typing.
    typeIntoCell(grid, cell(aux, "PPRICE"), "77");
    EXPECT_EQ(db().scalar("SELECT PPRICE FROM GOODSUNIT WHERE UNITID = 'U9'").toDouble(), 0.0);

    const struct {
        const char* field;
        const char* typed;
        double stored;
    } prices[] = {{"PPRICE", "10", 10.0}, {"SPRICE", "12.345", 12.345}, {"LPRICE3", "8.5", 8.5}};
    // Return in a cell (Enter acts as Tab) commits and closes its editor once.
    test::EditorWarnings editorWarnings;
    for (const auto& p : prices) {
        SCOPED_TRACE(p.field);
        grid->setCurrentIndex(cell(aux, p.field));
        click(w.get(), "Button6");
        ASSERT_TRUE(u->isEditing());
        typeIntoCell(grid, cell(aux, p.field), QString::fromLatin1(p.typed));
        click(w.get(), "Button7");
        EXPECT_FALSE(u->isEditing());
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT %1 FROM GOODSUNIT WHERE UNITID = 'U9'").arg(p.field)).toDouble(), p.stored);
    }
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('|').toStdString();
    EXPECT_TRUE(test::EditorWarnings::seen().isEmpty()) << test::EditorWarnings::seen().join('|').toStdString();

    // The name of the base unit cannot be typed; the auxiliary unit's is chosen from the list.
    grid->setCurrentIndex(cell(base, "UNITNAME"));
    click(w.get(), "Button6");
    EXPECT_FALSE(grid->model()->flags(cell(base, "UNITNAME")) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->model()->flags(cell(base, "PPRICE")) & Qt::ItemIsEditable);
    click(w.get(), "Button7");
    grid->setCurrentIndex(cell(aux, "UNITNAME"));
    click(w.get(), "Button6");
    ASSERT_TRUE(grid->model()->flags(cell(aux, "UNITNAME")) & Qt::ItemIsEditable);
    grid->edit(cell(aux, "UNITNAME"));
    auto* list = grid->findChild<QComboBox*>("ChoiceList");
    ASSERT_TRUE(list);
    EXPECT_GE(list->findText(QStringLiteral("箱")), 0);
    EXPECT_GE(list->findText(QStringLiteral("个")), 0);
    list->setCurrentIndex(list->findText(QStringLiteral("个")));
    QTest::keyClick(list, Qt::Key_Return);
    QCoreApplication::processEvents();
    click(w.get(), "Button7");
    // 个 is the base unit already: refused, the row kept for the operator.
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("该货品已经有单位“个”，不能重复！")});
    EXPECT_TRUE(u->isEditing());
}

INSTANTIATE_ENGINES(GoodsWindow);

// A text box takes no more than its column stores; a remark too long is refused naming the remark as
// the window does, not by its column.
TEST_P(GoodsWindow, TextsAreHeldToTheirColumns)
{
    auto w = open<TFormGOODS>("FormGOODS");
    click(w.get(), "ToolButtonNEW");
    auto* code = w->findChild<QLineEdit*>("wwDBEdit1");
    code->clear();
    QTest::keyClicks(code, QString(51, QLatin1Char('A')));
    EXPECT_EQ(code->text(), QString(50, QLatin1Char('A')));
    type(w.get(), "wwDBEdit8", QStringLiteral("螺栓"));
    choose(w.get(), "wwDBLookupCombo2", QStringLiteral("0001"));
    choose(w.get(), "wwDBLookupCombo1", QStringLiteral("个"));
    w->findChild<QPlainTextEdit*>("DBRichEdit1")->setPlainText(QString(2001, QChar(0x87BA)));
    click(w.get(), "ToolButtonPOST");
    ASSERT_EQ(services.messages->texts().size(), 1);
    EXPECT_TRUE(services.messages->texts().first().startsWith(QStringLiteral("“备注1”不能多于2000个字符")))
        << services.messages->texts().first().toStdString();
    EXPECT_TRUE(w->recordDataSet()->isEditing());
    w->findChild<QPlainTextEdit*>("DBRichEdit1")->setPlainText(QStringLiteral("进口"));
    click(w.get(), "ToolButtonPOST");
    EXPECT_FALSE(w->recordDataSet()->isEditing());
    EXPECT_EQ(db().scalar("SELECT CODE FROM GOODS").toString(), QString(50, QLatin1Char('A')));
}
