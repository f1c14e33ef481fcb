// Operators, their rights rows and the function codes; the rights checked where a window is opened.
#include "common/accountset.h"
#include "common/fakes.h"

#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "data/dataset.h"
#include "security/functioncodes.h"
#include "security/passwordoption.h"
#include "security/security.h"
#include "security/userforms.h"
#include "support/guard.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace kx::test {
namespace {

class Operators : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        dm = std::make_unique<TDmData>();
        dm->useConnection(scratch().connect());
        main = std::make_unique<TFrmMain>();
        TKorvexADOSecurity::install();
        syncFunctionCodes(db(), QStringLiteral("TRV5000PRO"));
    }
    void TearDown() override
    {
        TKorvexADOSecurity& s = TKorvexADOSecurity::instance();
        s.UserID.clear();
        s.LinkStr.clear();
        s.resetOwnConnection();
        TKorvexADOSecurity::inputPasswordHook() = nullptr;
        main.reset();
        dm.reset();
        AccountSetTest::TearDown();
    }
    int count(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params).toInt(); }
    std::unique_ptr<TFormUSERS> openUsers()
    {
        auto w = std::make_unique<TFormUSERS>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }
    static void click(QWidget* w, const char* name)
    {
        auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        b->click();
    }
    // Adds operator name through the window; returns its code.
    QString addOperator(TFormUSERS& w, const QString& name)
    {
        click(&w, "ToolButtonNEW");
        w.dataSet()->setValue(QStringLiteral("USER_NAME"), name);
        click(&w, "ToolButtonPOST");
        return w.dataSet()->value(QStringLiteral("USERID")).toString();
    }
    // Logs operator id in as far as the rights are concerned.
    void loginAs(const QString& id)
    {
        TKorvexADOSecurity& s = TKorvexADOSecurity::instance();
        s.UserID = id;
        s.LinkStr = scratch().link().toString();
        s.resetOwnConnection();
    }
    void deny(const QString& user, const QString& owner, const QString& control)
    {
        db().exec(QStringLiteral("UPDATE SECURITY SET CANACCESS = 0 WHERE USERID = ? AND FUNCTION_ID = (SELECT FUNCTION_ID "
                                 "FROM FUNCTIONM WHERE CONTROL_OWNER = ? AND CONTROL_NAME = ?)"),
                  {user, owner, control});
    }
    ServiceDoubles services;
    std::unique_ptr<TDmData> dm;
    std::unique_ptr<TFrmMain> main;
};

TEST_P(Operators, FunctionCodesFollowTheCatalogueOnceAndKeepTheirNumbers)
{
    const int codes = count(QStringLiteral("SELECT COUNT(*) FROM FUNCTIONM WHERE PROGRAM_NAME = 'TRV5000PRO'"));
    EXPECT_EQ(codes, functionCatalogue().size());
    const QString goodsNew = db().scalar(QStringLiteral("SELECT FUNCTION_ID FROM FUNCTIONM WHERE CONTROL_OWNER = 'FormGOODS' "
                                                        "AND CONTROL_NAME = 'ToolButtonNEW'")).toString();
    // The picture buttons keep the numbers the goods window asks for.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CONTROL_NAME FROM FUNCTIONM WHERE FUNCTION_ID = '00000614'")).toString(),
              QStringLiteral("Button1"));
    // A code moved elsewhere in the tree is put back, rights rows follow; nothing is added twice.
    db().exec(QStringLiteral("UPDATE FUNCTIONM SET PARENT_FUNCTION_ID = '-1' WHERE FUNCTION_ID = ?"), {goodsNew});
    syncFunctionCodes(db(), QStringLiteral("TRV5000PRO"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FUNCTIONM")), codes);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT FUNCTION_ID FROM FUNCTIONM WHERE CONTROL_OWNER = 'FormGOODS' AND "
                                         "CONTROL_NAME = 'ToolButtonNEW'")).toString(), goodsNew);
    EXPECT_NE(db().scalar(QStringLiteral("SELECT PARENT_FUNCTION_ID FROM SECURITY WHERE USERID = '0001' AND FUNCTION_ID = ?"),
                          {goodsNew}).toString(), QStringLiteral("-1"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0001'")), codes);
}

TEST_P(Operators, NewOperatorsTakeTheNextCodeAndAllRightsRows)
{
    auto w = openUsers();
    EXPECT_FALSE(w->findChild<QLineEdit*>(QStringLiteral("wwDBEdit1"))->isEnabled());
    EXPECT_EQ(addOperator(*w, QStringLiteral("张三")), QStringLiteral("0002"));
    const int codes = count(QStringLiteral("SELECT COUNT(*) FROM FUNCTIONM"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0002' AND CANACCESS = 1")), codes);
    // Saving again adds no row.
    click(w.get(), "ToolButtonEDIT");
    w->dataSet()->setValue(QStringLiteral("REMARK"), QStringLiteral("仓管"));
    click(w.get(), "ToolButtonPOST");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0002'")), codes);
    for (int i = 3; i <= 10; ++i)
        addOperator(*w, QStringLiteral("操作员%1").arg(i));
    EXPECT_EQ(w->dataSet()->value(QStringLiteral("USERID")).toString(), QStringLiteral("0010"));
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join(' ').toStdString();
}

TEST_P(Operators, TheAdministratorIsNeitherDeletedNorStoppedNorStripped)
{
    auto w = openUsers();
    ASSERT_EQ(w->dataSet()->value(QStringLiteral("USERID")).toString(), QStringLiteral("0001"));
    services.messages->answers.enqueue(BoxAnswer::Yes);
    click(w.get(), "ToolButtonDELETE");
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("0001超级用户不能删除")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USERID = '0001'")), 1);

    for (const char* field : {"DISABLED", "PRICEQX"}) {
        services.messages->clear();
        click(w.get(), "ToolButtonEDIT");
        w->dataSet()->setValue(QString::fromLatin1(field), QString::fromLatin1(field) == QLatin1String("DISABLED") ? 1 : 0);
        click(w.get(), "ToolButtonPOST");
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("0001超级用户不能停用，也不能取消价格权限")}) << field;
        click(w.get(), "ToolButtonCANCEL");
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USERID = '0001' AND DISABLED = 0 AND PRICEQX = 1")), 1);
    // Rights taken from the administrator come back at the next login.
    deny(QStringLiteral("0001"), QStringLiteral("FrmMain"), QStringLiteral("N23"));
    syncFunctionCodes(db(), QStringLiteral("TRV5000PRO"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SECURITY WHERE USERID = '0001' AND CANACCESS = 0")), 0);
}

TEST_P(Operators, ADeletedOperatorTakesHisRightsAlong)
{
    auto w = openUsers();
    addOperator(*w, QStringLiteral("张三"));
    deny(QStringLiteral("0002"), QStringLiteral("FrmMain"), QStringLiteral("N23"));
    services.messages->answers.enqueue(BoxAnswer::No);
    click(w.get(), "ToolButtonDELETE");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USERID = '0002'")), 1);
    services.messages->answers.enqueue(BoxAnswer::Yes);
    click(w.get(), "ToolButtonDELETE");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USERID = '0002'")), 0);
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
    TKorvexADOSecurity::inputPasswordHook() = [&typed](const QString&, const QString&, QString& v) {
        v = typed.takeFirst();
        return true;
    };
    click(w.get(), "ButtonPassword");
    EXPECT_EQ(services.messages->texts().value(0), QStringLiteral("两次输入的密码不一致，密码未修改"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT PSWORD FROM USERS WHERE USERID = '0002'")).toString(), QString());

    typed = {QStringLiteral("秘密123"), QStringLiteral("秘密123")};
    click(w.get(), "ButtonPassword");
    const QString stored = db().scalar(QStringLiteral("SELECT PSWORD FROM USERS WHERE USERID = '0002'")).toString();
    EXPECT_TRUE(TPassWordOption::isHashed(stored));
    EXPECT_TRUE(TPassWordOption::matches(stored, QStringLiteral("秘密123")));
    EXPECT_FALSE(TPassWordOption::matches(stored, QStringLiteral("秘密124")));
    EXPECT_FALSE(stored.contains(QStringLiteral("秘密")));
}

TEST_P(Operators, AdministratorWindowsAreRefusedToOthersOnEveryRoad)
{
    FormRegistry& reg = FormRegistry::instance();
    reg.add(QStringLiteral("TFormUSERS"), [](QWidget* p) { return new TFormUSERS(p); });
    loginAs(QStringLiteral("0002"));
    db().exec(QStringLiteral("INSERT INTO USERS (USERID, USER_NAME) VALUES ('0002', '张三')"));
    db().call(QStringLiteral("INSERTTOSecurity"), {QStringLiteral("0002"), 0});
    // By name, in any spelling; the menu and the drill-down reach the registry the same way.
    for (const char* name : {"FormUSERS", "TFormUSERS", "formusers"}) {
        services.messages->clear();
        QWidget* w = nullptr;
        EXPECT_FALSE(guarded([&] { w = reg.create(QString::fromLatin1(name)); })) << name;
        EXPECT_EQ(w, nullptr);
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("您无此操作权限，请对本用户进行授权")});
    }
    main->runMenuCommand(QStringLiteral("N7"));
    EXPECT_TRUE(main->findChildren<TFormUSERS*>().isEmpty());
    loginAs(QStringLiteral("0001"));
    std::unique_ptr<QWidget> w(reg.create(QStringLiteral("FormUSERS")));
    EXPECT_TRUE(w);
}

TEST_P(Operators, AWindowWhoseMenuItemIsDeniedDoesNotOpenByName)
{
    FormRegistry& reg = FormRegistry::instance();
    reg.add(QStringLiteral("TFormGOODS"), [](QWidget* p) {
        auto* w = new QWidget(p);
        w->setObjectName(QStringLiteral("FormGOODS"));
        return w;
    });
    db().exec(QStringLiteral("INSERT INTO USERS (USERID, USER_NAME) VALUES ('0002', '张三')"));
    db().call(QStringLiteral("INSERTTOSecurity"), {QStringLiteral("0002"), 0});
    loginAs(QStringLiteral("0002"));
    std::unique_ptr<QWidget>(reg.create(QStringLiteral("FormGOODS")));

    const struct {
        const char* denied;
    } cases[] = {{"N23"}, {"N9"}, {"N1"}};   // the item, its sub-menu, the top menu
    for (const auto& c : cases) {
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
    std::unique_ptr<QWidget>(reg.create(QStringLiteral("FormGOODS")));
}

INSTANTIATE_ENGINES(Operators);

} // namespace
} // namespace kx::test
