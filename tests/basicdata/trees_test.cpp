/*
 * Exercises the goods-type and area tree windows. Each node there has a four-digit code and a
 * parent code (PREVNO, 0000 at the top). It also has a path of codes, a long name joined along
 * that path, and closure rows pairing it with itself and with every node above it. The fixture's
 * helpers add and move nodes through the window's toolbar and parent combo, and read LONGNAME and
 * the closure table directly, so each check sees what a save left behind. The tests cover code
 * allocation and its limit, the parent, rename and delete rules, the list drawn as a tree, and
 * LongNameOfPath on its own.
 */
#include "masterfixture.h"

#include "basicdata/treeforms.h"

#include "widgets/listviews.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QPushButton>

using namespace kx;

namespace {

class TreeWindows : public test::MasterWindowTest {
protected:
    // Uses EXPECT rather than ASSERT, because a gtest ASSERT cannot return from a function that
    // returns a value.
    std::unique_ptr<TFormCodeTree> openTree(const char* name)
    {
        auto w = open<TFormCodeTree>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Adds a node through the window: New, name, parent (empty: top level), Save.
    QString addNode(TFormCodeTree* w, const QString& name, const QString& parent = {})
    {
        // The code is read right after New and before Save, since New already assigns the next
        // free code.
        click(w, "ToolButtonNEW");
        const QString code = w->dataSet()->value("LCODE").toString();
        type(w, "wwDBEdit8", name);
        // An empty parent leaves the combo alone, so the node is saved at the top level.
        if (!parent.isEmpty())
            choose(w, "wwDBLookupCombo1", parent);
        click(w, "ToolButtonPOST");
        return code;
    }
    void moveNode(TFormCodeTree* w, const QString& code, const QString& parent)
    {
        // locate makes the node current before Edit. Without it, Edit would change whichever node
        // happened to be current.
        ASSERT_TRUE(w->dataSet()->locate("LCODE", code));
        click(w, "ToolButtonEDIT");
        choose(w, "wwDBLookupCombo1", parent);
        click(w, "ToolButtonPOST");
    }
    QString longName(const char* table, const QString& code)
    {
        return db().scalar(QStringLiteral("SELECT LONGNAME FROM %1 WHERE LCODE = ?").arg(QString::fromLatin1(table)), {code}).toString();
    }
    // Codes of the given node and of every node below it, as recorded in the closure table, in
    // sorted order.
    QStringList below(const char* closure, const QString& code)
    {
        QStringList out;
        const RowSet rs = db().query(
            QStringLiteral("SELECT SELF_NO FROM %1 WHERE INDIRECT_NO = ? ORDER BY SELF_NO").arg(QString::fromLatin1(closure)), {code});
        for (int r = 0; r < rs.size(); ++r)
            out << rs.value(r, 0).toString();
        return out;
    }
};

} // namespace

TEST_P(TreeWindows, PathsClosureAndLongNamesFollowEveryChange)
{
    const struct {
        const char* form;
        const char* table;
        const char* closure;
    } trees[] = {{"FormGoodsType", "GOODSTYPE", "GOODSTYPETREE"}, {"formAREA", "AREA", "AREATREE"}};
    for (const auto& t : trees) {
        SCOPED_TRACE(t.form);
        auto w = openTree(t.form);
        const QString a = addNode(w.get(), "五金");
        // Codes are handed out upward from 0001, so a, b, c and d get 0001 to 0004.
        EXPECT_EQ(a, QStringLiteral("0001"));
        EXPECT_TRUE(services.messages->texts().contains(QStringLiteral("树型结构维护成功")));
        const QString b = addNode(w.get(), "紧固件", a);
        const QString c = addNode(w.get(), "螺栓", b);
        const QString d = addNode(w.get(), "电器");
        EXPECT_EQ(c, QStringLiteral("0003"));
        // The name box takes no more than the column's 100 characters.
        w->findChild<QAbstractButton*>("ToolButtonNEW")->click();
        auto* name = w->findChild<QLineEdit*>("wwDBEdit8");
        // 101 characters are typed; the box keeps 100 of them.
        QTest::keyClicks(name, QString(101, QLatin1Char('x')));
        EXPECT_EQ(name->text().size(), 100);
        // Cancel drops the unsaved node before the path and closure checks.
        w->findChild<QAbstractButton*>("ToolButtonCANCEL")->click();
        EXPECT_EQ(longName(t.table, c), QStringLiteral("五金 →紧固件 →螺栓"));
        // The path is the codes from the top, joined without separators: 0001, then 0002, then
        // 0003.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT GOODSNOJS FROM %1 WHERE LCODE = ?").arg(t.table), {c}).toString(),
                  QStringLiteral("000100020003"));
        EXPECT_EQ(below(t.closure, a), (QStringList{a, b, c}));

        // The rules, in one table: each step, then the long name and closure it leaves.
        const struct {
            const char* step;
            QString node, parent;
            QString warning;        // empty: accepted
        } steps[] = {
            {"under its own child", a, c, QStringLiteral("上级不能是它自己的下级，请重新选择上级！")},
            {"move a subtree", b, d, QString()},
            {"itself as parent: back to the top", b, b, QString()},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.step);
            services.messages->clear();
            moveNode(w.get(), s.node, s.parent);
            if (!s.warning.isEmpty()) {
                EXPECT_EQ(services.messages->texts(), QStringList{s.warning});
                EXPECT_TRUE(w->dataSet()->isEditing());
                click(w.get(), "ToolButtonCANCEL");
            } else {
                EXPECT_FALSE(w->dataSet()->isEditing());
            }
            // Checked only right after the subtree move: a keeps only itself below, while d now
            // holds b and c.
            if (QString::fromLatin1(s.step) == QLatin1String("move a subtree")) {
                EXPECT_EQ(longName(t.table, c), QStringLiteral("电器 →紧固件 →螺栓"));
                EXPECT_EQ(below(t.closure, a), QStringList{a});
                EXPECT_EQ(below(t.closure, d), (QStringList{b, c, d}));
            }
        }
        // After the last step b's parent code is 0000, the top, and c's long name now starts at b.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT PREVNO FROM %1 WHERE LCODE = ?").arg(t.table), {b}).toString(), QStringLiteral("0000"));
        EXPECT_EQ(longName(t.table, c), QStringLiteral("紧固件 →螺栓"));
        EXPECT_EQ(below(t.closure, d), QStringList{d});

        // Rename: the long names below follow.
        ASSERT_TRUE(w->dataSet()->locate("LCODE", b));
        click(w.get(), "ToolButtonEDIT");
        type(w.get(), "wwDBEdit8", "标准件");
        click(w.get(), "ToolButtonPOST");
        // Only b was saved, yet c's long name is rebuilt from b's new name.
        EXPECT_EQ(longName(t.table, c), QStringLiteral("标准件 →螺栓"));

        // Delete: refused with a node below, or with goods / parties in the node; a bare leaf goes.
        const QString user = QString::fromLatin1(t.table) == QLatin1String("GOODSTYPE")
            ? QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, LCODE) VALUES ('G1', 'G1', 'x', ?)")
            : QStringLiteral("INSERT INTO VENDOR (VENDORID, CODE, NAME, AREAID) VALUES ('V1', 'V1', 'x', ?)");
        db().exec(user, {c});
        const QString inUse = QString::fromLatin1(t.table) == QLatin1String("GOODSTYPE") ? QStringLiteral("该类别下还有货品，不能删除！")
                                                                                         : QStringLiteral("该区域下还有客户或供应商，不能删除！");
        const struct {
            QString node;
            QString warning;
        } deletes[] = {{b, QStringLiteral("该节点下还有下级，不能删除！")}, {c, inUse}, {d, QString()}};
        // A Yes is queued before each delete, so a refusal can only come from the rule checks. b
        // still has c below it, c is in use, and d is a bare leaf that goes together with its
        // closure rows.
        for (const auto& del : deletes) {
            ASSERT_TRUE(w->dataSet()->locate("LCODE", del.node));
            services.messages->clear();
            services.messages->answers.enqueue(BoxAnswer::Yes);
            click(w.get(), "ToolButtonDELETE");
            const int left = db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE LCODE = ?").arg(t.table), {del.node}).toInt();
            if (del.warning.isEmpty()) {
                EXPECT_EQ(left, 0);
                EXPECT_TRUE(below(t.closure, del.node).isEmpty());
            } else {
                EXPECT_EQ(services.messages->texts(), QStringList{del.warning});
                EXPECT_EQ(left, 1);
            }
        }
        // Clears any queued answers left unused, so none carry into the next window's pass.
        services.messages->answers.clear();
    }
}

// With 9999 taken, New finds no next code: it shows one message and stays out of edit. With the
// non-numeric code 00A1, New shows the four-digit message instead.
TEST_P(TreeWindows, CodesRunOutAtNineThousandNineHundredNinetyNine)
{
    db().exec("INSERT INTO GOODSTYPE (LCODE, NAME, PREVNO) VALUES ('9999', '末', '0000')");
    auto w = openTree("FormGoodsType");
    services.messages->clear();
    click(w.get(), "ToolButtonNEW");
    EXPECT_FALSE(w->dataSet()->isEditing());
    EXPECT_EQ(services.messages->shown.size(), 1);
    db().exec("DELETE FROM GOODSTYPE");
    db().exec("INSERT INTO GOODSTYPE (LCODE, NAME, PREVNO) VALUES ('00A1', '怪', '0000')");
    // Refresh so the window sees the replaced rows before New.
    w->dataSet()->refresh();
    services.messages->clear();
    click(w.get(), "ToolButtonNEW");
    EXPECT_FALSE(w->dataSet()->isEditing());
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("不能取得新的编码，请检查已有编码是否都是四位数字！")});
}

namespace {

// The list as shown: each row's code, indented by its depth, depth first.
QStringList shownTree(QAbstractItemView* view, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList out;
    QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex at = m->index(r, 0, parent);
        out << QString(depth, QLatin1Char(' ')) + at.data().toString();
        out += shownTree(view, at, depth + 1);
    }
    return out;
}

} // namespace

// Both windows as drawn, and their list as the tree by parent code: a node under its parent, one whose
// parent is missing (or that closes a loop of parents) at the top, and a click on a node shows it.
TEST_P(TreeWindows, ListIsTheTreeByParentCodeWithTheWindowsCaptions)
{
    const struct {
        const char* form;
        const char* table;
        const char* caption;
        const char* code;
        const char* name;
        const char* parent;
        const char* listCode;
        const char* listName;
    } windows[] = {{"FormGoodsType", "GOODSTYPE", "货品类别", "货品类别编码", "货品类别名称", "上级货品类别", "类别编码", "类别名称"},
                   {"FormAREA", "AREA", "区域资料", "区域编码", "区域名称", "上级区域", "区域编码", "区域名称"}};
    for (const auto& t : windows) {
        SCOPED_TRACE(t.form);
        // 0005's parent 0099 does not exist, so 0005 shows at the top. 0006 and 0007 name each
        // other as parent; the tree breaks that loop by showing 0006 at the top with 0007 under
        // it.
        for (const char* row : {"'0001', '五金', '0000'", "'0002', '紧固件', '0001'", "'0003', '螺栓', '0002'", "'0004', '工具', '0001'",
                                "'0005', '孤儿', '0099'", "'0006', '甲', '0007'", "'0007', '乙', '0006'"})
            db().exec(QStringLiteral("INSERT INTO %1 (LCODE, NAME, PREVNO) VALUES (%2)").arg(QString::fromLatin1(t.table), QString::fromUtf8(row)));
        auto w = openTree(t.form);
        expectControls(w.get(), {{"wwDBEdit1", "LCODE", t.code}, {"wwDBEdit8", "NAME", t.name}, {"wwDBLookupCombo1", "Prevno", t.parent}});
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(t.caption));
        EXPECT_EQ(w->findChild<QLabel*>("LabelTitle")->text(), QString::fromUtf8(t.caption));
        EXPECT_EQ(w->findChild<QPushButton*>("ButtonMakeTree")->text(), QStringLiteral("树型结构维护"));
        // wwDBEdit2 is bound to PrevName but stays hidden.
        EXPECT_EQ(w->findChild<QLineEdit*>("wwDBEdit2")->property("dataField").toString(), QStringLiteral("PrevName"));
        EXPECT_TRUE(w->findChild<QLineEdit*>("wwDBEdit2")->isHidden());
        for (const char* hidden : {"ToolButtonPRINT", "ToolButtonPrintStyle", "ToolButtonSearch"})
            EXPECT_TRUE(w->findChild<QToolButton*>(hidden)->isHidden()) << hidden;
        auto* list = w->findChild<TreeList*>("cxDBTreeList");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->bands(), QStringList{QString::fromUtf8(t.caption)});
        EXPECT_EQ(shownColumns(list->columns()), (QStringList{QStringLiteral("LCODE\t") + QString::fromUtf8(t.listCode),
                                                              QStringLiteral("NAME\t") + QString::fromUtf8(t.listName)}));
        EXPECT_TRUE(list->rootIsDecorated());
        EXPECT_EQ(shownTree(list), (QStringList{"0001", " 0002", "  0003", " 0004", "0005", "0006", " 0007"}));
        // The export writes the tree depth first, as it is shown.
        QTemporaryDir dir;
        services.files->nextSave = dir.filePath("tree.txt");
        // Action N1 exports the tree, and the stubbed save dialog hands back tree.txt as the
        // target.
        w->findChild<QAction*>("N1")->trigger();
        QFile exported(dir.filePath("tree.txt"));
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
        QStringList codes;
        // Only lines starting with 000 are kept, cut to their first four characters, which picks
        // the codes out of the file's other text.
        for (const QByteArray& line : exported.readAll().split('\n'))
            if (line.trimmed().startsWith("000"))
                codes << QString::fromLatin1(line.trimmed().left(4));
        EXPECT_EQ(codes, (QStringList{"0001", "0002", "0003", "0004", "0005", "0006", "0007"}));

        // A click on a node makes it the current one.
        QModelIndex bolt = list->model()->index(0, 0, list->model()->index(0, 0, list->model()->index(0, 0)));
        ASSERT_EQ(bolt.data().toString(), QStringLiteral("0003"));
        // Scrolled into view so that visualRect gives a point that can be clicked.
        list->scrollTo(bolt);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(bolt).center());
        EXPECT_EQ(w->dataSet()->value("LCODE").toString(), QStringLiteral("0003"));
        EXPECT_EQ(w->findChild<QLineEdit*>("wwDBEdit2")->text(), QString());   // PrevName of a row not yet rebuilt

        // The code is never typed; a node saved under another shows there at once.
        click(w.get(), "ToolButtonEDIT");
        EXPECT_FALSE(w->findChild<QLineEdit*>("wwDBEdit1")->isEnabled());
        // 0003, saved under 0004, shows there as soon as the save ends, with no refresh step.
        choose(w.get(), "wwDBLookupCombo1", QStringLiteral("0004"));
        click(w.get(), "ToolButtonPOST");
        EXPECT_EQ(shownTree(list), (QStringList{"0001", " 0002", " 0004", "  0003", "0005", "0006", " 0007"}));
        click(w.get(), "ToolButtonNEW");
        EXPECT_FALSE(w->findChild<QLineEdit*>("wwDBEdit1")->isEnabled());
        click(w.get(), "ToolButtonCANCEL");
    }
}

// The path is split into four-character codes, and the names found for them are joined in order.
// For 00090007 only 0007 has a name, so the result is just 螺栓 and the code without a name is left
// out.
TEST(LongNames, JoinTheNamesOfThePathFromTheTop)
{
    const QHash<QString, QString> names{{"0001", "五金"}, {"0002", "紧固件"}, {"0007", "螺栓"}};
    EXPECT_EQ(LongNameOfPath("000100020007", names), QStringLiteral("五金 →紧固件 →螺栓"));
    EXPECT_EQ(LongNameOfPath("0007", names), QStringLiteral("螺栓"));
    EXPECT_EQ(LongNameOfPath("00090007", names), QStringLiteral("螺栓"));
}

// Runs each TEST_P of TreeWindows once for every parameter the macro supplies.
INSTANTIATE_ENGINES(TreeWindows);
