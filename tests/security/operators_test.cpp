// Operators, their rights rows and the function codes; the rights checked where a window is opened.
#include "common/windowset.h"

#include "app/dboperation.h"
#include "app/formregistry.h"
#include "app/formroot.h"
#include "app/menucommands.h"
#include "app/systeminfo.h"
#include "data/dataset.h"
#include "security/functioncodes.h"
#include "security/functionmform.h"
#include "security/passwordoption.h"
#include "security/rightsforms.h"
#include "security/security.h"
#include "security/userforms.h"
#include "support/guard.h"
#include "widgets/listviews.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace kx::test {
namespace {

class Operators : public WindowSetTest {
protected:
    void SetUp() override
    {
        WindowSetTest::SetUp();
        // The security singleton is installed before the sync, and the sync then fills FUNCTIONM
        // for the edition. Every test compares its FUNCTIONM and SECURITY counts against this
        // starting state.
        TKorvexADOSecurity::install();
        syncFunctionCodes(db(), QStringLiteral("TRV5000PRO"));
    }
    void TearDown() override
    {
        // Clears the login that loginAs sets, so no operator stays logged in for the next test.
        TKorvexADOSecurity& s = TKorvexADOSecurity::instance();
        s.UserID.clear();
        s.LinkStr.clear();
        s.resetOwnConnection();
        // The password test's hook captures a local list by reference, so it must not outlive that
        // test.
        TKorvexADOSecurity::inputPasswordHook() = nullptr;
        ListColumnsHost::withheldField() = nullptr;
        WindowSetTest::TearDown();
    }
    // QVariant::toInt turns a NULL or non-numeric scalar into 0, so a failed query reads as an
    // empty count.
    int count(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params).toInt(); }
    std::unique_ptr<TFormUSERS> openUsers()
    {
        auto w = std::make_unique<TFormUSERS>();
        // The unique_ptr owns the window; if Qt deleted it on close as well, it would be deleted
        // twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }
    static void click(QWidget* w, const char* name)
    {
        // Looks the button up by objectName among all descendants, so nested toolbars are searched
        // too.
        auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
        // ASSERT_TRUE inside a void helper returns only from this helper; the calling test records
        // the failure and goes on.
        ASSERT_TRUE(b) << name;
        b->click();
    }
    // Adds operator name through the window; returns its code.
    QString addOperator(TFormUSERS& w, const QString& name)
    {
        click(&w, "ToolButtonNEW");
        // The name is set on the dataset directly, bypassing the editor widget, between NEW and
        // POST.
        w.dataSet()->setValue(QStringLiteral("USER_NAME"), name);
        click(&w, "ToolButtonPOST");
        // Read after the post, so this is the code the window assigned, not one typed here.
        return w.dataSet()->value(QStringLiteral("USERID")).toString();
    }
    // Logs operator id in as far as the rights are concerned.
    void loginAs(const QString& id)
    {
        TKorvexADOSecurity& s = TKorvexADOSecurity::instance();
        // Only the security singleton changes here; SystemInfo.UserID is left alone, and the menu
        // test sets it separately.
        s.UserID = id;
        s.LinkStr = scratch().link().toString();
        // Comes after both fields are assigned, the same order TearDown uses when clearing them.
        s.resetOwnConnection();
    }
    void deny(const QString& user, const QString& owner, const QString& control)
    {
        // Only flips an existing row, so the operator must already have rights rows. If owner and
        // control name no code, the subquery yields NULL and nothing changes.
        db().exec(QStringLiteral("UPDATE SECURITY SET CANACCESS = 0 WHERE USERID = ? AND FUNCTION_ID = (SELECT FUNCTION_ID "
                                 "FROM FUNCTIONM WHERE CONTROL_OWNER = ? AND CONTROL_NAME = ?)"),
                  {user, owner, control});
    }
};

TEST_P(Operators, FunctionCodesFollowTheCatalogueOnceAndKeepTheirNumbers)
{
    // One FUNCTIONM row per catalogue entry for the edition, with none duplicated.
    const int codes = count(QStringLiteral("SELECT COUNT(*) FROM FUNCTIONM WHERE PROGRAM_NAME = 'TRV5000PRO'"));
    EXPECT_EQ(codes, functionCatalogue().size());
    // The key is kept so the re-sync below can be shown to keep its number rather than renumber
    // it.
    const QString goodsNew = db().scalar(QStringLiteral("SELECT FUNCTION_ID FROM FUNCTIONM WHERE CONTROL_OWNER = 'FormGOODS' "
                                                        "AND CONTROL_NAME = 'ToolButtonNEW'")).toString();
    // The picture buttons keep the numbers the goods window asks for.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CONTROL_NAME FROM FUNCTIONM WHERE FUNCTION_ID = '00000614'")).toString(),
              QStringLiteral("Button1"));
    // A code moved elsewhere in the tree is put back, rights rows follow; nothing is added twice.
    db().exec(QStringLiteral("UPDATE FUNCTIONM SET PARENT_FUNCTION_ID = '-1' WHERE FUNCTION_ID = ?"), {goodsNew});
    // The second sync runs on a corrupted parent; it must restore the parent without inserting
    // anything.
    syncFunctionCodes(db(), QStringLiteral("TRV5000PRO"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FUNCTIONM")), codes);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT FUNCTION_ID FROM FUNCTIONM WHERE CONTROL_OWNER = 'FormGOODS' AND "
                                         "CONTROL_NAME = 'ToolButtonNEW'")).toString(), goodsNew);
    // SECURITY carries its own PARENT_FUNCTION_ID, so the sync must correct it there too, not only
    // in FUNCTIONM.
    EXPECT_NE(db().scalar(QStringLiteral("SELECT PARENT_FUNCTION_ID FROM SECURITY WHERE USERID = '0001' AND FUNCTION_ID = ?"),
                          {goodsNew}).toString(), QStringLiteral("-1"));
    // The administrator has exactly one rights row per code.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0001'")), codes);
}

TEST_P(Operators, NewOperatorsTakeTheNextCodeAndAllRightsRows)
{
    auto w = openUsers();
    auto* code = w->findChild<QLineEdit*>(QStringLiteral("wwDBEdit1"));
    // The code editor is read-only while browsing, and stays so under NEW and EDIT, as checked
    // below.
    EXPECT_FALSE(code->isEnabled());
    // The code is the program's, not typed, while a new operator or a change is typed either.
    click(w.get(), "ToolButtonNEW");
    EXPECT_FALSE(code->isEnabled());
    click(w.get(), "ToolButtonCANCEL");
    click(w.get(), "ToolButtonEDIT");
    EXPECT_FALSE(code->isEnabled());
    click(w.get(), "ToolButtonCANCEL");
    // The first added operator gets 0002 because 0001 already exists as the administrator.
    EXPECT_EQ(addOperator(*w, QStringLiteral("张三")), QStringLiteral("0002"));
    const int codes = count(QStringLiteral("SELECT COUNT(*) FROM FUNCTIONM"));
    // Every code is granted to a new operator, not merely given a row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0002' AND CANACCESS = 1")), codes);
    // Saving again adds no row.
    click(w.get(), "ToolButtonEDIT");
    w->dataSet()->setValue(QStringLiteral("REMARK"), QStringLiteral("仓管"));
    click(w.get(), "ToolButtonPOST");
    // An edit-and-post on an existing operator adds no rights rows; the count stays at one per
    // code.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0002'")), codes);
    // Adds eight more operators, 0003 through 0010. The last code, 0010, shows the zero padding
    // carries past 9.
    for (int i = 3; i <= 10; ++i)
        addOperator(*w, QStringLiteral("操作员%1").arg(i));
    EXPECT_EQ(w->dataSet()->value(QStringLiteral("USERID")).toString(), QStringLiteral("0010"));
    // No message box appeared anywhere above. The joined texts are put in the failure output if
    // one did.
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join(' ').toStdString();
}

TEST_P(Operators, TheAdministratorIsNeitherDeletedNorStoppedNorStripped)
{
    auto w = openUsers();
    ASSERT_EQ(w->dataSet()->value(QStringLiteral("USERID")).toString(), QStringLiteral("0001"));
    // A Yes is queued so that a confirmation, if asked, would let the delete proceed; only the
    // refusal must stop it.
    services.messages->answers.enqueue(BoxAnswer::Yes);
    click(w.get(), "ToolButtonDELETE");
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("0001超级用户不能删除")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USERID = '0001'")), 1);

    // Each pass sets one field to the weakening value, DISABLED to 1 or PRICEQX to 0. Both are
    // refused with the same text.
    for (const char* field : {"DISABLED", "PRICEQX"}) {
        services.messages->clear();
        click(w.get(), "ToolButtonEDIT");
        w->dataSet()->setValue(QString::fromLatin1(field), QString::fromLatin1(field) == QLatin1String("DISABLED") ? 1 : 0);
        click(w.get(), "ToolButtonPOST");
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("0001超级用户不能停用，也不能取消价格权限")}) << field;
        // Cancel drops the refused pending edit, so the next pass starts from browse mode.
        click(w.get(), "ToolButtonCANCEL");
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USERID = '0001' AND DISABLED = 0 AND PRICEQX = 1")), 1);
    // Rights taken from the administrator come back at the next login.
    deny(QStringLiteral("0001"), QStringLiteral("FrmMain"), QStringLiteral("N23"));
    // The sync run here re-grants every administrator row that deny cleared.
    syncFunctionCodes(db(), QStringLiteral("TRV5000PRO"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0001' AND CANACCESS = 0")), 0);
}

TEST_P(Operators, ADeletedOperatorTakesHisRightsAlong)
{
    auto w = openUsers();
    addOperator(*w, QStringLiteral("张三"));
    deny(QStringLiteral("0002"), QStringLiteral("FrmMain"), QStringLiteral("N23"));
    // A No answer declines the deletion, so the row must still be there.
    services.messages->answers.enqueue(BoxAnswer::No);
    click(w.get(), "ToolButtonDELETE");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USERID = '0002'")), 1);
    services.messages->answers.enqueue(BoxAnswer::Yes);
    click(w.get(), "ToolButtonDELETE");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USERID = '0002'")), 0);
    // Deleting the operator removes all his SECURITY rows as well.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0002'")), 0);
    // The next operator gets the code afresh, with every right granted.
    EXPECT_EQ(addOperator(*w, QStringLiteral("李四")), QStringLiteral("0002"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0002' AND CANACCESS = 0")), 0);
}

TEST_P(Operators, PasswordsAreTypedTwiceAndStoredAsSaltedHashes)
{
    auto w = openUsers();
    addOperator(*w, QStringLiteral("张三"));
    QStringList typed = {QStringLiteral("秘密123"), QStringLiteral("秘密124")};
    // Replaces the password dialog. Each call takes the next entry of typed: the first call is the
    // password, the second the confirmation.
    TKorvexADOSecurity::inputPasswordHook() = [&typed](const QString&, const QString&, QString& v) {
        v = typed.takeFirst();
        return true;
    };
    click(w.get(), "ButtonPassword");
    EXPECT_EQ(services.messages->texts().value(0), QStringLiteral("两次输入的密码不一致，密码未修改"));
    // On a mismatch, PSWORD is left as it was, empty for this new operator.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT PSWORD FROM USERS WHERE USERID = '0002'")).toString(), QString());

    // The lambda holds typed by reference, so reassigning it feeds the next click.
    typed = {QStringLiteral("秘密123"), QStringLiteral("秘密123")};
    click(w.get(), "ButtonPassword");
    const QString stored = db().scalar(QStringLiteral("SELECT PSWORD FROM USERS WHERE USERID = '0002'")).toString();
    EXPECT_TRUE(TPassWordOption::isHashed(stored));
    EXPECT_TRUE(TPassWordOption::matches(stored, QStringLiteral("秘密123")));
    EXPECT_FALSE(TPassWordOption::matches(stored, QStringLiteral("秘密124")));
    // The stored value contains no fragment of the plain text.
    EXPECT_FALSE(stored.contains(QStringLiteral("秘密")));
}

TEST_P(Operators, AdministratorWindowsAreRefusedToOthersOnEveryRoad)
{
    FormRegistry& reg = FormRegistry::instance();
    // The real users window is registered under the T-prefixed name; lookups below use other
    // spellings.
    reg.add(QStringLiteral("TFormUSERS"), [](QWidget* p) { return new TFormUSERS(p); });
    loginAs(QStringLiteral("0002"));
    db().exec(QStringLiteral("INSERT INTO USERS (USERID, USER_NAME) VALUES ('0002', '张三')"));
    // 0002 needs rights rows of his own; the refusal must come from the window being the
    // administrator's, not from missing rows.
    db().call(QStringLiteral("INSERTTOSecurity"), {QStringLiteral("0002"), 0});
    // By name, in any spelling; the menu and the drill-down reach the registry the same way.
    for (const char* name : {"FormUSERS", "TFormUSERS", "formusers"}) {
        services.messages->clear();
        QWidget* w = nullptr;
        // guarded returns false when the call aborts. w stays nullptr because the assignment never
        // completes.
        EXPECT_FALSE(guarded([&] { w = reg.create(QString::fromLatin1(name)); })) << name;
        EXPECT_EQ(w, nullptr);
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("您无此操作权限，请对本用户进行授权")});
    }
    // N7 is also among adminCommands in the menu test; run from the menu it must open no users
    // window either.
    main->runMenuCommand(QStringLiteral("N7"));
    EXPECT_TRUE(main->findChildren<TFormUSERS*>().isEmpty());
    loginAs(QStringLiteral("0001"));
    // As 0001 the same lookup succeeds. The window has no parent, so the unique_ptr owns it.
    std::unique_ptr<QWidget> w(reg.create(QStringLiteral("FormUSERS")));
    EXPECT_TRUE(w);
}

TEST_P(Operators, AWindowWhoseMenuItemIsDeniedDoesNotOpenByName)
{
    FormRegistry& reg = FormRegistry::instance();
    reg.add(QStringLiteral("TFormGOODS"), [](QWidget* p) {
        // The factory builds a plain widget named FormGOODS; only the rights check in create is
        // under test here.
        auto* w = new QWidget(p);
        w->setObjectName(QStringLiteral("FormGOODS"));
        return w;
    });
    db().exec(QStringLiteral("INSERT INTO USERS (USERID, USER_NAME) VALUES ('0002', '张三')"));
    db().call(QStringLiteral("INSERTTOSecurity"), {QStringLiteral("0002"), 0});
    loginAs(QStringLiteral("0002"));
    // Baseline with all rights: create succeeds, and the temporary unique_ptr deletes the widget
    // at the end of the statement.
    std::unique_ptr<QWidget>(reg.create(QStringLiteral("FormGOODS")));

    const struct {
        const char* denied;
    } cases[] = {{"N23"}, {"N9"}, {"N1"}};   // the item, its sub-menu, the top menu
    for (const auto& c : cases) {
        // All rights are restored first, so each case denies exactly one level of the menu path.
        db().exec(QStringLiteral("UPDATE SECURITY SET CANACCESS = 1 WHERE USERID = '0002'"));
        deny(QStringLiteral("0002"), QStringLiteral("FrmMain"), QString::fromLatin1(c.denied));
        services.messages->clear();
        QWidget* w = nullptr;
        EXPECT_FALSE(guarded([&] { w = reg.create(QStringLiteral("FormGOODS")); })) << c.denied;
        EXPECT_EQ(w, nullptr);
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("您无此操作权限，请对本用户进行授权")}) << c.denied;
    }
    // Another operator's denial is not his.
    loginAs(QStringLiteral("0001"));
    // The denial left on 0002 does not stop 0001, who opens the window.
    std::unique_ptr<QWidget>(reg.create(QStringLiteral("FormGOODS")));
}

TEST_P(Operators, ALimitedOperatorsMainMenuFollowsHisRightsOnEveryCommand)
{
    // Every window the menu opens is there (a plain stand-in where the real one is not part of this room).
    FormRegistry& reg = FormRegistry::instance();
    for (const MenuCommand& c : menuCommands()) {
        const QString name = QString::fromLatin1(c.target);
        // Message and Own commands open no window by target, so only the rest need a registry
        // entry. has is asked with the bare name and add uses the T prefix; both spellings
        // resolve, as the administrator test shows.
        if (c.kind != MenuKind::Message && c.kind != MenuKind::Own && !reg.has(name))
            reg.add(QStringLiteral("T") + name, [name](QWidget* p) {
                auto* w = new TFormRoot(p);
                w->setObjectName(name);
                return w;
            });
    }
    // The administrator adds the operator in the operators window and takes some menu items from him: the
    // partners sub-menu, the warehouse list, the purchasing bills and one purchasing report.
    const QString id = addOperator(*openUsers(), QStringLiteral("李四"));
    ASSERT_EQ(id, QStringLiteral("0002"));
    for (const char* item : {"N46", "N10", "N179", "N28"})
        deny(id, QStringLiteral("FrmMain"), QString::fromLatin1(item));
    // An enabled account set with an area and a goods category, so that only the rights refuse.
    db().exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1"));
    db().exec(QStringLiteral("INSERT INTO AREA (LCODE, NAME) VALUES ('0001', '华东')"));
    db().exec(QStringLiteral("INSERT INTO GOODSTYPE (LCODE, NAME) VALUES ('0001', '五金')"));

    // He logs in: the main window shows him his menu.
    const QString before = SystemInfo.UserID;
    // The previous value is restored at the end of the test.
    SystemInfo.UserID = id;
    loginAs(id);
    main->show();
    const auto visible = [&](const char* item) {
        // A sub-menu is a QMenu with that object name, whose visibility lives on its menuAction; a
        // plain item is looked up as an action.
        if (auto* m = main->findChild<QMenu*>(QString::fromLatin1(item)))
            return m->menuAction()->isVisible();
        return main->menuAction(QString::fromLatin1(item))->isVisible();
    };
    for (const char* item : {"N46", "N10", "N179", "N28"})
        EXPECT_FALSE(visible(item)) << item;
    for (const char* item : {"N1", "N9", "N23", "fahuochuli", "N14", "N27", "N86", "N36"})
        EXPECT_TRUE(visible(item)) << item;
    // The administrator's items stay in the menu but are disabled for anyone else. N8 is checked
    // to remain enabled.
    for (const QString& item : TFrmMain::adminItems())
        EXPECT_FALSE(main->menuAction(item)->isEnabled()) << item.toStdString();
    EXPECT_TRUE(main->menuAction(QStringLiteral("N8"))->isEnabled());

    // Every command, as the navigation chart may start it whatever the menu shows: what he was denied and
    // the administrator's commands are refused in words; the rest open.
    const QString noRight = QStringLiteral("您无此操作权限，请对本用户进行授权");
    // Commands refused because of the four denials made above, N28 among them.
    const QStringList deniedItems = {"N30", "N31", "N32", "N180", "N50", "N168", "N225", "N28"};
    const QStringList adminCommands = {"N7", "N97", "N94", "N70", "N92", "N19", "N12", "N93"};
    int opened = 0;
    for (const MenuCommand& c : menuCommands()) {
        const QString item = QString::fromLatin1(c.item);
        const bool window = c.kind == MenuKind::Open || c.kind == MenuKind::Single || c.kind == MenuKind::NewEach;
        // Commands that neither open a window nor show a message are skipped, unless they are
        // administrator commands that must be refused.
        if (!window && c.kind != MenuKind::Message && !adminCommands.contains(item))
            continue;   // the program's own commands (backup, help, exit ...) have their own tests
        services.messages->clear();
        main->runMenuCommand(item);
        QStringList expected;
        // N10 answers with its own refusal text instead of the common one.
        if (item == QLatin1String("N10"))
            expected << QStringLiteral("此用户无此操作权限，请修改权限设置或切换别的用户");
        else if (deniedItems.contains(item) || adminCommands.contains(item))
            expected << noRight;
        else if (c.kind == MenuKind::Message)
            expected << QString::fromUtf8(c.target);
        EXPECT_EQ(services.messages->texts(), expected) << c.item;
        bool open = false;
        // A command counts as open if an MDI sub-window, or a visible top-level widget, carries
        // the target's name in any case.
        for (QMdiSubWindow* s : main->mdiArea()->subWindowList())
            if (s->widget() && s->widget()->objectName().compare(QString::fromLatin1(c.target), Qt::CaseInsensitive) == 0)
                open = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName().compare(QString::fromLatin1(c.target), Qt::CaseInsensitive) == 0)
                open = true;
        // A window must open exactly when the command opens one and no message was expected.
        EXPECT_EQ(open, window && expected.isEmpty()) << c.item;
        opened += open;
        main->mdiArea()->closeAllSubWindows();
        // Flushes the deferred deletes of the closed windows, so the next command's search finds
        // none of them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A floor on the opened count, so a loop that skipped most commands cannot pass unnoticed.
    EXPECT_GT(opened, 60);
    SystemInfo.UserID = before;
}

TEST_P(Operators, WithoutThePriceRightNoListShowsPrices)
{
    db().exec(QStringLiteral("INSERT INTO USERS (USERID, USER_NAME, PRICEQX) VALUES ('0002', '张三', 0)"));
    QStandardItemModel model(1, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("CODE"), QStringLiteral("TAXPRICE"), QStringLiteral("QTY")});
    Grid grid;
    grid.setSourceModel(&model);
    const auto hidden = [&grid](int s) { return grid.horizontalHeader()->isSectionHidden(s); };

    // Reads PRICEQX for 0002 before the columns are chosen; with 0 the price column is withheld.
    applyPriceRight(db(), QStringLiteral("0002"));
    // Each entry is tab-separated: field, width, caption, flag. TAXPRICE is hidden even though it
    // was chosen.
    grid.setSelected({QStringLiteral("CODE\t10\t编码\tF"), QStringLiteral("TAXPRICE\t10\t含税单价\tF"),
                      QStringLiteral("QTY\t10\t数量\tF")});
    EXPECT_FALSE(hidden(0));
    EXPECT_TRUE(hidden(1));
    EXPECT_FALSE(hidden(2));
    EXPECT_EQ(grid.shownColumns(), (QList<int>{0, 2}));
    // An empty selection still leaves the price column hidden.
    grid.setSelected({});
    EXPECT_TRUE(hidden(1));

    // The right given, the next login shows them.
    db().exec(QStringLiteral("UPDATE USERS SET PRICEQX = 1 WHERE USERID = '0002'"));
    // Re-reading the right is not enough by itself; applyColumns makes the existing grid show the
    // column again.
    applyPriceRight(db(), QStringLiteral("0002"));
    grid.applyColumns();
    EXPECT_FALSE(hidden(1));
}

// The function-code editor opened by the bill controller shows the edition's codes as a tree, adds codes
// with a fresh key and the edition, saves edits, refuses over-long text and offers no delete.
TEST_P(Operators, TheFunctionCodeEditorAddsAndEditsTheEditionsCodes)
{
    // A root code of another program, which must never appear in the edition's tree.
    db().exec(QStringLiteral("INSERT INTO FUNCTIONM (FUNCTION_ID, PARENT_FUNCTION_ID, FUNCTION_DESC, PROGRAM_NAME) "
                             "VALUES ('X0000001', '-1', '外版本', 'OTHER')"));
    // The lowest root code of the edition; its description is edited through the tree below.
    const QString top = db().scalar(QStringLiteral("SELECT MIN(FUNCTION_ID) FROM FUNCTIONM WHERE PROGRAM_NAME = ? "
                                                   "AND PARENT_FUNCTION_ID = '-1'"), {QStringLiteral("TRV5000PRO")}).toString();
    const int edition = count(QStringLiteral("SELECT COUNT(*) FROM FUNCTIONM WHERE PROGRAM_NAME = 'TRV5000PRO'"));
    // More than one row is needed so the tree can show nesting, with fewer roots than rows.
    ASSERT_GT(edition, 1);
    // Registration happens only if it has not already been done, so forms are not registered
    // twice.
    if (!FormRegistry::instance().has(QStringLiteral("TFORMSETFunctionM")))
        FormRegistry::instance().registerAll();
    auto saved = TDBOperation::dialogRunner();
    QString added;
    // The modal dialog is driven inside this lambda instead of running its own loop; the saved
    // runner is put back once the call returns.
    TDBOperation::dialogRunner() = [&](QDialog& d) {
        // A reference dynamic_cast throws std::bad_cast if some other dialog arrives.
        auto& f = dynamic_cast<TFORMSETFunctionM&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("功能编码维护"));
        DataSet* ds = f.dataSet();
        EXPECT_EQ(ds->recordCount(), edition);
        // Every row of the edition appears once in the tree, children under their parents.
        const QModelIndexList all = f.treeModel()->match(f.treeModel()->index(0, 0), Qt::DisplayRole, QStringLiteral("*"), -1,
                                                         Qt::MatchRecursive | Qt::MatchWildcard);
        EXPECT_EQ(all.size(), edition);
        EXPECT_LT(f.treeModel()->rowCount(), edition);
        EXPECT_TRUE(f.treeModel()->match(f.treeModel()->index(0, 0), Qt::DisplayRole, QStringLiteral("X0000001"), 1,
                                         Qt::MatchRecursive).isEmpty());
        EXPECT_FALSE(f.findChild<QAbstractButton*>(QStringLiteral("DBNavigator1Delete")));
        // With no delete button, a delete attempted on the dataset is aborted with SilentAbort.
        EXPECT_THROW(ds->deleteRecord(), SilentAbort);

        click(&f, "DBNavigator1Insert");
        // Insert fills an 8-character key, once trimmed, and the edition's program name.
        added = ds->value(QStringLiteral("FUNCTION_ID")).toString().trimmed();
        EXPECT_EQ(added.size(), 8);
        EXPECT_EQ(ds->value(QStringLiteral("PROGRAM_NAME")).toString(), QStringLiteral("TRV5000PRO"));
        auto* desc = f.findChild<QLineEdit*>(QStringLiteral("DBEditFunction_Desc"));
        desc->setText(QString(60, QLatin1Char('x')));
        // QLineEdit::setText does not emit textEdited, so it is emitted by hand for the form's
        // handler to see.
        emit desc->textEdited(desc->text());
        services.messages->clear();
        click(&f, "DBNavigator1Post");
        // Post refuses the 60-character text with exactly one error or warning box.
        EXPECT_EQ(services.messages->count(BoxIcon::Error) + services.messages->count(BoxIcon::Warning), 1);
        desc->setText(QStringLiteral("新功能"));
        emit desc->textEdited(desc->text());
        click(&f, "DBNavigator1Post");
        EXPECT_FALSE(f.treeModel()->match(f.treeModel()->index(0, 0), Qt::DisplayRole, added, 1, Qt::MatchRecursive).isEmpty());

        // An edit typed in the tree reaches the table.
        const QModelIndexList hit = f.treeModel()->match(f.treeModel()->index(0, 0), Qt::DisplayRole, top, 1, Qt::MatchRecursive);
        EXPECT_EQ(hit.size(), 1);
        if (!hit.isEmpty())
            f.treeModel()->itemFromIndex(hit[0].siblingAtColumn(2))->setText(QStringLiteral("改过的名称"));

        // The navigator reads in Chinese; its cancel asks before what was typed into the row is dropped.
        QStringList captions;
        for (const char* b : {"First", "Prior", "Next", "Last", "Insert", "Edit", "Post", "Cancel"})
            if (auto* button = f.findChild<QAbstractButton*>(QStringLiteral("DBNavigator1") + QString::fromLatin1(b)))
                captions << button->text();
        EXPECT_EQ(captions.join(' '), QStringLiteral("第一条 前一条 后一条 最后一条 插入 编辑 保存 取消"));
        services.messages->clear();
        click(&f, "DBNavigator1Cancel");
        // Cancel with nothing typed drops nothing, so it asks nothing.
        EXPECT_TRUE(services.messages->texts().isEmpty());
        const QString before = ds->value(QStringLiteral("FUNCTION_DESC")).toString();
        click(&f, "DBNavigator1Edit");
        desc->setText(QStringLiteral("不要的名称"));
        emit desc->textEdited(desc->text());
        services.messages->answers.enqueue(BoxAnswer::No);
        click(&f, "DBNavigator1Cancel");
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("放弃改变这条记录吗?")});
        // Answering No keeps the dataset in edit mode with the typed text intact.
        EXPECT_TRUE(ds->isEditing());
        EXPECT_EQ(ds->value(QStringLiteral("FUNCTION_DESC")).toString(), QStringLiteral("不要的名称"));
        services.messages->answers.enqueue(BoxAnswer::Yes);
        click(&f, "DBNavigator1Cancel");
        EXPECT_FALSE(ds->isEditing());
        // Answering Yes restores the description read before the edit.
        EXPECT_EQ(ds->value(QStringLiteral("FUNCTION_DESC")).toString(), before);
        click(&f, "BitBtn1");
        // BitBtn1 accepts the dialog; the lambda returns that result as the runner's result.
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        return d.result();
    };
    TDBOperation op;
    // EditFunctionCodes works on this connection, which is the test database checked below.
    op.AConnection = &db();
    op.EditFunctionCodes();
    TDBOperation::dialogRunner() = saved;
    // The added code, the edition name on it and the tree edit all reached the table.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT FUNCTION_DESC FROM FUNCTIONM WHERE FUNCTION_ID = ?"), {added}).toString(),
              QStringLiteral("新功能"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT PROGRAM_NAME FROM FUNCTIONM WHERE FUNCTION_ID = ?"), {added}).toString(),
              QStringLiteral("TRV5000PRO"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT FUNCTION_DESC FROM FUNCTIONM WHERE FUNCTION_ID = ?"), {top}).toString(),
              QStringLiteral("改过的名称"));
}

INSTANTIATE_ENGINES(Operators);

// Fixture with the rights window open on operator 0002, and 0003 as a second operator whose rights
// must stay untouched.
class RightsWindow : public Operators {
protected:
    void SetUp() override
    {
        Operators::SetUp();
        for (const char* id : {"0002", "0003"}) {
            db().exec(QStringLiteral("INSERT INTO USERS (USERID, USER_NAME) VALUES (?, '操作员')"), {QString::fromLatin1(id)});
            // Gives each operator his rights rows, which the window lists and changes.
            db().call(QStringLiteral("INSERTTOSecurity"), {QString::fromLatin1(id), 0});
        }
        w = std::make_unique<TFormUSERSSecurity>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        w->selectUser(QStringLiteral("0002"));
    }
    void TearDown() override
    {
        // The window is destroyed before the base TearDown clears the login.
        w.reset();
        Operators::TearDown();
    }
    int granted(const QString& user, const QString& where = QStringLiteral("1=1"))
    {
        // where is appended as raw SQL; the default 1=1 counts every granted row of the user.
        return count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = ? AND CANACCESS = 1 AND ") + where, {user});
    }
    QStandardItem* markOf(const QString& owner, const QString& control)
    {
        const QString id = db().scalar(QStringLiteral("SELECT FUNCTION_ID FROM FUNCTIONM WHERE CONTROL_OWNER = ? AND CONTROL_NAME = ?"),
                                       {owner, control}).toString();
        // Matches the code exactly in column 0 at any depth and returns the column 2 item that
        // carries the check mark. Returns nullptr when the code is not listed.
        const QModelIndexList hits = w->rightsModel()->match(w->rightsModel()->index(0, 0), Qt::DisplayRole, id, 1,
                                                              Qt::MatchRecursive | Qt::MatchExactly);
        if (hits.isEmpty())
            return nullptr;
        return w->rightsModel()->itemFromIndex(hits[0].siblingAtColumn(2));
    }
    std::unique_ptr<TFormUSERSSecurity> w;
};

TEST_P(RightsWindow, AllAndNoneAndTheKindBoxesChangeOnlyTheChosenOperator)
{
    const int codes = count(QStringLiteral("SELECT COUNT(*) FROM FUNCTIONM"));
    const QString print = QStringLiteral("CONTROL_TYPE = 'P'"), menu = QStringLiteral("CONTROL_TYPE = 'H'");
    // Button2 takes every right from 0002 only; 0003 keeps one granted row per code.
    click(w.get(), "Button2");
    EXPECT_EQ(granted(QStringLiteral("0002")), 0);
    EXPECT_EQ(granted(QStringLiteral("0003")), codes);
    EXPECT_EQ(markOf(QStringLiteral("FrmMain"), QStringLiteral("N23"))->checkState(), Qt::Unchecked);

    // Ticking "打印" grants the print codes and every main-menu item, nothing else.
    click(w.get(), "CheckBox5");
    // The counts of print codes and menu codes give the exact grant expected from the box.
    const int prints = count(QStringLiteral("SELECT COUNT(*) FROM FUNCTIONM WHERE ") + print);
    const int menus = count(QStringLiteral("SELECT COUNT(*) FROM FUNCTIONM WHERE ") + menu);
    EXPECT_GT(prints, 0);
    EXPECT_EQ(granted(QStringLiteral("0002"), print), prints);
    EXPECT_EQ(granted(QStringLiteral("0002"), menu), menus);
    EXPECT_EQ(granted(QStringLiteral("0002")), prints + menus);
    // Clearing it takes the print codes only.
    click(w.get(), "CheckBox5");
    EXPECT_EQ(granted(QStringLiteral("0002"), print), 0);
    EXPECT_EQ(granted(QStringLiteral("0002"), menu), menus);
    // The kind box changed nothing for the other operator.
    EXPECT_EQ(granted(QStringLiteral("0003")), codes);

    // Button1 grants every code again.
    click(w.get(), "Button1");
    EXPECT_EQ(granted(QStringLiteral("0002")), codes);
}

TEST_P(RightsWindow, TheAdministratorsRightsCannotBeTaken)
{
    w->selectUser(QStringLiteral("0001"));
    // For 0001, both clearing all and unticking one mark are refused. That makes two warnings, no
    // denied rows, and the mark ticked again.
    click(w.get(), "Button2");
    markOf(QStringLiteral("FrmMain"), QStringLiteral("N23"))->setCheckState(Qt::Unchecked);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0001' AND CANACCESS = 0")), 0);
    EXPECT_EQ(services.messages->count(BoxIcon::Warning), 2);
    EXPECT_EQ(markOf(QStringLiteral("FrmMain"), QStringLiteral("N23"))->checkState(), Qt::Checked);
    // A kind box: ticking grants (nothing to refuse), clearing is refused and the box stays ticked.
    auto* print = w->findChild<QCheckBox*>(QStringLiteral("CheckBox5"));
    print->click();
    print->click();
    // Only the clearing click warns, which brings the total to three; the box is ticked again.
    EXPECT_EQ(services.messages->count(BoxIcon::Warning), 3);
    EXPECT_TRUE(print->isChecked());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0001' AND CANACCESS = 0")), 0);
}

TEST_P(RightsWindow, ADenialReachesTheOperatorTheNextTimeAWindowIsShown)
{
    // Another edition's code is never listed.
    db().exec(QStringLiteral("INSERT INTO FUNCTIONM (FUNCTION_ID, CONTROL_OWNER, CONTROL_NAME, PROGRAM_NAME) VALUES "
                             "('99999999', 'FrmMain', 'N23', 'TRV5000')"));
    db().exec(QStringLiteral("INSERT INTO SECURITY (USERID, FUNCTION_ID, CANACCESS) VALUES ('0002', '99999999', 1)"));
    w->reloadRights();
    EXPECT_TRUE(w->rightsModel()->match(w->rightsModel()->index(0, 0), Qt::DisplayRole, QStringLiteral("99999999"), 1,
                                        Qt::MatchRecursive | Qt::MatchExactly).isEmpty());

    QStandardItem* goods = markOf(QStringLiteral("FrmMain"), QStringLiteral("N23"));
    ASSERT_TRUE(goods);
    goods->setCheckState(Qt::Unchecked);
    // Unticking writes at once: exactly one denied row, with no save step.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0002' AND CANACCESS = 0")), 1);

    loginAs(QStringLiteral("0002"));
    QAction* n23 = main->menuAction(QStringLiteral("N23"));
    ASSERT_TRUE(n23);
    // Logging in alone does not change a window already shown; ApplySecurity must be called on it.
    EXPECT_TRUE(n23->isVisible());   // a window already shown keeps its state
    TKorvexADOSecurity::instance().ApplySecurity(main.get());
    EXPECT_FALSE(n23->isVisible());
    // The denial hides only N23; its sibling N24 stays visible.
    EXPECT_TRUE(main->menuAction(QStringLiteral("N24"))->isVisible());
    // The administrator's main window is not touched by it.
    loginAs(QStringLiteral("0001"));
    // For the administrator, the set of denied main-menu items is empty.
    EXPECT_TRUE(TKorvexADOSecurity::instance().deniedMainMenu().isEmpty());
}

INSTANTIATE_ENGINES(RightsWindow);

} // namespace
} // namespace kx::test
