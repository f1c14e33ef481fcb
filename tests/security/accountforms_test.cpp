// The account-set options window and the upgrade of an older account set.
#include "common/windowset.h"

#include "data/accountset.h"
#include "data/dialect.h"
#include "security/accountforms.h"
#include "security/security.h"
#include "server/setupgrade.h"
#include "support/guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTemporaryDir>

namespace kx::test {
namespace {

// Fixture for the account-set options window and the upgrade window. The database comes from
// `db()` and the message doubles from `services`, both of `WindowSetTest`. Each `TEST_P` case
// below runs once for each engine given to `INSTANTIATE_ENGINES`.
class AccountOptions : public WindowSetTest {
protected:
    void TearDown() override
    {
        // `scriptPathOverride()` returns a reference that outlives the fixture. A script set by
        // one case would still be in force in the next, so it is emptied before the base teardown.
        TFormUpgradeDB::scriptPathOverride().clear();
        WindowSetTest::TearDown();
    }
    // The window is shown so that layouts and enabled states are in place. The caller owns it, so
    // it is destroyed when the test's scope ends.
    std::unique_ptr<TFORMCGWSET> open()
    {
        auto w = std::make_unique<TFORMCGWSET>();
        w->show();
        return w;
    }
    // Looks a control up by its component name. On a miss, the recorded failure names the
    // component and `nullptr` is returned; only the captions loop checks for that.
    template <class T>
    static T* child(QWidget* w, const char* name)
    {
        auto* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    // Reads one column of the set's ACCINFO row (GUID `'0001'`). The column name is put into the
    // SQL text as it stands.
    QVariant info(const char* column) { return db().scalar(QStringLiteral("SELECT %1 FROM ACCINFO WHERE GUID = '0001'").arg(QLatin1String(column))); }
    // Writes the script to the same `UpgradeDB.sql` in the temporary directory, truncating it, so
    // each call replaces the script an earlier call left there. Returns the file's path.
    QString script(const QString& text)
    {
        const QString path = m_dir.filePath(QStringLiteral("UpgradeDB.sql"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
        return path;
    }
    // Asks the dialect for the USERS column names and compares without case, since engines may
    // report names in different case.
    bool hasDisabledColumn() { return db().dialect().columns(db(), QStringLiteral("USERS")).contains(QStringLiteral("DISABLED"), Qt::CaseInsensitive); }
    // An account set as version 6.2 made it: no DISABLED column.
    void makeOlder()
    {
        // The column goes first and the version second, so that schema and version number agree
        // the way an older set would have them.
        db().exec(QStringLiteral("ALTER TABLE USERS DROP COLUMN DISABLED"));
        db().exec(QStringLiteral("UPDATE ACCINFO SET VERSION = '6.2' WHERE GUID = '0001'"));
    }
    QTemporaryDir m_dir;
};

TEST_P(AccountOptions, EveryPageIsReadAndWrittenBack)
{
    // An address as long as its column (and as the creation form takes) is shown and written back whole.
    const QString address = QStringLiteral("上海市浦东新区某路某号，电话021-12345678。").repeated(8).left(200);
    // The sentence is made only of basic-plane characters, so 200 UTF-16 units here are also 200
    // characters.
    ASSERT_EQ(address.size(), 200);
    // A new account set's bank is one blank: the box shows it empty, and what is typed is saved without it.
    db().exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 0, STOREHSFS = 1, YYYYMMFS = 1, ADDRESSPHONE = ?, BANK = ' ' "
                             "WHERE GUID = '0001'"),
              {address});
    auto w = open();
    EXPECT_EQ(child<QLineEdit>(w.get(), "DANWEINAME")->text(), QStringLiteral("测试公司"));
    EXPECT_EQ(child<QLineEdit>(w.get(), "ADDRESSPHONE")->text(), address);
    EXPECT_EQ(child<QLabel>(w.get(), "LabelStatus")->text(), QStringLiteral("未启用"));
    EXPECT_TRUE(child<QRadioButton>(w.get(), "RadioYearMonth")->isChecked());
    EXPECT_FALSE(child<QSpinBox>(w.get(), "YYYYMMFSDATE")->isEnabled());
    // The bill-number examples follow the chosen form.
    auto* bills = child<QTableWidget>(w.get(), "wwDBGrid1");
    // Returns column 5 (the example number) of the first row whose column 1 holds the flag. It
    // returns an empty string when no row matches, which makes the comparison fail.
    const auto example = [bills](const QString& flag) {
        for (int r = 0; r < bills->rowCount(); ++r)
            if (bills->item(r, 1)->text() == flag)
                return bills->item(r, 5)->text();
        return QString();
    };
    // Year-month coding gives flag, year, month and serial: `CD-2004-07-0001`. After
    // year-month-day is chosen, the day is inserted: `CD-2004-07-01-0001`.
    EXPECT_EQ(example(QStringLiteral("CD")), QStringLiteral("CD-2004-07-0001"));
    child<QRadioButton>(w.get(), "RadioYearMonthDay")->click();
    EXPECT_EQ(example(QStringLiteral("CD")), QStringLiteral("CD-2004-07-01-0001"));

    // The apostrophe would break an SQL statement built by splicing text in. It is expected back
    // unchanged after saving.
    child<QLineEdit>(w.get(), "DANWEINAME")->setText(QStringLiteral("O'Brien 贸易"));
    EXPECT_EQ(child<QLineEdit>(w.get(), "BANK")->text(), QString());
    // Moves the cursor past whatever the box holds, so the typed text goes at the end.
    QTest::keyClick(child<QLineEdit>(w.get(), "BANK"), Qt::Key_End);
    // A key press with no key code but with text delivers the whole string as one input, as an
    // input method does. The trailing blank is expected to be gone once saved.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("工商银行 123 "));
    QApplication::sendEvent(child<QLineEdit>(w.get(), "BANK"), &typed);
    // The costing mode is the one the set was created with, enabled or not.
    EXPECT_FALSE(child<QWidget>(w.get(), "RadioGroup2")->isEnabled());
    // Choosing a fixed closing day enables the day box. The 20 set next is saved with YYYYMMFS 0.
    child<QRadioButton>(w.get(), "RadioClosingDay")->click();
    EXPECT_TRUE(child<QSpinBox>(w.get(), "YYYYMMFSDATE")->isEnabled());
    child<QSpinBox>(w.get(), "YYYYMMFSDATE")->setValue(20);
    child<QCheckBox>(w.get(), "NEGCLOSEOFF")->setChecked(false);
    child<QDoubleSpinBox>(w.get(), "XS_TAXRATE")->setValue(13);
    child<QDoubleSpinBox>(w.get(), "CG_TAXRATE")->setValue(17);
    child<QLineEdit>(w.get(), "OLDCODE")->setText(QStringLiteral("旧编号"));
    child<QSpinBox>(w.get(), "PRINTCOUNT")->setValue(5);
    child<QSpinBox>(w.get(), "PRICEXiaoShu")->setValue(6);
    // OK writes every page back and shows only the restart notice.
    child<QPushButton>(w.get(), "ButtonOK")->click();

    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("重新启动软件后帐套参数生效")});
    EXPECT_EQ(info("DANWEINAME").toString(), QStringLiteral("O'Brien 贸易"));
    EXPECT_EQ(info("BANK").toString(), QStringLiteral("工商银行 123"));
    EXPECT_EQ(info("ADDRESSPHONE").toString(), address);
    EXPECT_EQ(info("STOREHSFS").toInt(), 1);
    EXPECT_EQ(info("YYYYMMFS").toInt(), 0);
    EXPECT_EQ(info("YYYYMMFSDATE").toInt(), 20);
    EXPECT_EQ(info("NEGCLOSEOFF").toInt(), 0);
    EXPECT_DOUBLE_EQ(info("XS_TAXRATE").toDouble(), 13);
    EXPECT_DOUBLE_EQ(info("CG_TAXRATE").toDouble(), 17);
    EXPECT_EQ(info("OLDCODE").toString(), QStringLiteral("旧编号"));
    EXPECT_EQ(info("PRINTCOUNT").toInt(), 5);
    EXPECT_EQ(info("PRICEXiaoShu").toInt(), 6);
    // The bill-number form is stored in ACCOPTIONS, not ACCINFO. After year-month-day was chosen
    // it reads `"0"`.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'BILLNOFLAG'")).toString(),
              QStringLiteral("0"));
    // Saving the options leaves the set's enabled status as it was.
    EXPECT_EQ(info("STATUS").toInt(), 0);
}

TEST_P(AccountOptions, EveryPageCarriesItsCaptions)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("帐套选项设置"));
    auto* pages = child<QTabWidget>(w.get(), "PageControl1");
    QStringList tabs;
    for (int i = 0; i < pages->count(); ++i)
        tabs << pages->tabText(i);
    // The five tabs, in display order.
    EXPECT_EQ(tabs, (QStringList{"企业信息", "单据编号", "其他选项一", "货品自定义项目设置", "其他选项二"}));
    // Each control by its component name, and the caption the operator reads on it or beside it.
    const std::pair<const char*, const char*> captions[] = {
        {"DANWEINAME", "企业名称："}, {"ADDRESSPHONE", "地址电话："}, {"BANK", "开户银行："},
        {"LabelStatus", "帐套状态："}, {"STARTDATE", "帐套启用时间："},
        {"RadioGroup1", "编码方式："}, {"RadioYearMonth", "年月"}, {"RadioYearMonthDay", "年月日"},
        {"RadioGroup2", "仓库货品核算方式："}, {"RadioPerStore", "使用分仓核算"}, {"RadioAllStores", "不使用分仓核算"},
        {"RadioGroup3", "选择结帐日：（包含本日）"}, {"RadioWholeMonth", "整月结帐"}, {"RadioClosingDay", "指定每月"},
        {"LabelClosingDay", "为结帐日"}, {"NEGCLOSEOFF", "是否允许负库存时继续出库"},
        {"JISUANAPRICE", "退出系统前提醒重算本期成本"}, {"XS_TAXRATE", "销项增值税税率："},
        {"CG_TAXRATE", "进项增值税税率："}, {"OLDCODE", "“自定义项目一”显示为："}, {"FACTORY", "“自定义项目二”显示为："},
        {"MAKEAREA", "“自定义项目三”显示为："}, {"ButtonDefault", "恢复默认设置"}, {"PRINTCOUNT", "计算机空闲"},
        {"QTYXiaoShu", "数量小数位数："}, {"PRICEXiaoShu", "单价小数位数："}, {"ButtonOK", "确定"}, {"ButtonClose", "关闭"},
    };
    for (const auto& [name, caption] : captions) {
        QWidget* c = child<QWidget>(w.get(), name);
        // A missing control was already reported by `child`; it is skipped so it is not
        // dereferenced.
        if (!c)
            continue;
        QString text;
        // Buttons carry their caption as text and group boxes as title. Of the labels, only
        // `LabelClosingDay` is a caption; `LabelStatus` shows a value, and its caption comes from
        // the form layout below.
        if (auto* b = qobject_cast<QAbstractButton*>(c))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(c))
            text = g->title();
        else if (auto* l = qobject_cast<QLabel*>(c); l && QString::fromLatin1(name) == QLatin1String("LabelClosingDay"))
            text = l->text();
        // Otherwise the caption is the `QLabel` that a `QFormLayout` pairs with the control. All
        // form layouts are searched and the last match found is kept.
        if (text.isEmpty())
            for (auto* form : w->findChildren<QFormLayout*>())
                if (auto* label = qobject_cast<QLabel*>(form->labelForField(c)))
                    text = label->text();
        EXPECT_EQ(text, QString::fromUtf8(caption)) << name;
    }
    // The day sits inside its sentence, and the lock minutes read as one: 计算机空闲 10 分钟后锁定.
    pages->setCurrentIndex(2);
    child<QWidget>(w.get(), "RadioGroup3")->layout()->activate();
    auto* day = child<QSpinBox>(w.get(), "YYYYMMFSDATE");
    // Left to right: radio, day box, label, so the row reads 指定每月 [day] 为结帐日.
    EXPECT_LT(child<QWidget>(w.get(), "RadioClosingDay")->geometry().right(), day->geometry().left());
    EXPECT_LT(day->geometry().right(), child<QWidget>(w.get(), "LabelClosingDay")->geometry().left());
    EXPECT_EQ(day->minimum(), 1);
    EXPECT_EQ(day->maximum(), 31);
    // The suffix completes the caption, so caption, value and suffix read as one sentence.
    EXPECT_EQ(child<QSpinBox>(w.get(), "PRINTCOUNT")->suffix(), QStringLiteral(" 分钟后锁定"));
    EXPECT_EQ(child<QSpinBox>(w.get(), "QTYXiaoShu")->maximum(), 8);
    EXPECT_EQ(child<QSpinBox>(w.get(), "PRICEXiaoShu")->maximum(), 8);
}

TEST_P(AccountOptions, CloseWritesNothingAndAnEnabledSetKeepsItsCostingMode)
{
    // An enabled set (STATUS 1) is labelled 已启用, and the other costing radio is disabled.
    db().exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, STOREHSFS = 1, STARTDATE = '2024-01-01' WHERE GUID = '0001'"));
    auto w = open();
    EXPECT_EQ(child<QLabel>(w.get(), "LabelStatus")->text(), QStringLiteral("已启用"));
    EXPECT_FALSE(child<QRadioButton>(w.get(), "RadioAllStores")->isEnabled());
    child<QLineEdit>(w.get(), "DANWEINAME")->setText(QStringLiteral("改了"));
    // Close discards the edited name; the stored value is unchanged.
    child<QPushButton>(w.get(), "ButtonClose")->click();
    EXPECT_EQ(info("DANWEINAME").toString(), QStringLiteral("测试公司"));

    auto again = open();
    // Calling `setChecked` goes past the disabled state. Saving is still expected to keep
    // STOREHSFS at 1 for an enabled set.
    child<QRadioButton>(again.get(), "RadioAllStores")->setChecked(true);   // not reachable by the operator
    // Meanwhile another workstation resets the enabled date: saving the options does not bring it back.
    db().exec(QStringLiteral("UPDATE ACCINFO SET STARTDATE = NULL WHERE GUID = '0001'"));
    child<QPushButton>(again.get(), "ButtonOK")->click();
    EXPECT_EQ(info("STOREHSFS").toInt(), 1);
    // The form does not write back the start date it loaded, so the NULL set meanwhile stays.
    EXPECT_TRUE(info("STARTDATE").isNull());

    auto third = open();
    child<QLineEdit>(third.get(), "MAKEAREA")->setText(QStringLiteral("产地"));
    // The default button stores the default captions at once, without OK, and replaces the typed
    // 产地 in the editor.
    child<QPushButton>(third.get(), "ButtonDefault")->click();
    EXPECT_EQ(info("MAKEAREA").toString(), QStringLiteral("自定义项目三(货品)"));
    EXPECT_EQ(child<QLineEdit>(third.get(), "MAKEAREA")->text(), QStringLiteral("自定义项目三(货品)"));
}

TEST(Versions, CompareByNumbers)
{
    EXPECT_EQ(compareVersions(QStringLiteral("6.2"), QStringLiteral("6.3")), -1);
    EXPECT_EQ(compareVersions(QStringLiteral("6.10"), QStringLiteral("6.3")), 1);
    EXPECT_EQ(compareVersions(QStringLiteral("6.3.0"), QStringLiteral("6.3")), 0);
    EXPECT_EQ(compareVersions(QStringLiteral("1.8"), QStringLiteral("6.3")), -1);
    EXPECT_EQ(compareVersions(QStringLiteral("7"), QStringLiteral("6.3")), 1);
}

TEST_P(AccountOptions, ACurrentOrNewerSetIsNotUpgraded)
{
    // If run, the script would mark BANK. Each statement is followed by the `----------ENDFLAG`
    // line that all scripts in this file use.
    const QString path = script(QStringLiteral("UPDATE ACCINFO SET BANK = 'touched'\n----------ENDFLAG\n"));
    // The program's own version and two newer ones, 7.0 and 6.10 (newer only when compared by
    // numbers). Each is refused with exactly one message, and the script does not run.
    for (const QString& version : {programSchemaVersion(), QStringLiteral("7.0"), QStringLiteral("6.10")}) {
        services.messages->clear();
        db().exec(QStringLiteral("UPDATE ACCINFO SET VERSION = ? WHERE GUID = '0001'"), {version});
        EXPECT_FALSE(guarded([&] { upgradeAccountSet(db(), path); })) << version.toStdString();
        EXPECT_EQ(services.messages->shown.size(), 1);
        EXPECT_NE(info("BANK").toString(), QStringLiteral("touched"));
    }
    // Messages are cleared on each pass, so the first text left is the one for 6.10, the last
    // version tried.
    EXPECT_EQ(services.messages->texts().value(0), QStringLiteral("此帐套的版本(6.10)比本软件(%1)新，不能升级，请使用新版本的软件").arg(programSchemaVersion()));
    db().exec(QStringLiteral("UPDATE ACCINFO SET VERSION = ? WHERE GUID = '0001'"), {programSchemaVersion()});
    services.messages->clear();
    guarded([&] { upgradeAccountSet(db(), path); });
    // An equal version gets its own message, different from the one for a newer set.
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("此帐套是最新的，不能升级")});
}

TEST_P(AccountOptions, AnOlderSetIsUpgradedByTheShippedScriptInTheWindow)
{
    makeOlder();
    ASSERT_FALSE(hasDisabledColumn());
    auto w = std::make_unique<TFormUpgradeDB>();
    // Closing the window after the upgrade must not delete an object the `unique_ptr` still owns.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    // The label shows the version `makeOlder` stored.
    EXPECT_EQ(child<QLabel>(w.get(), "Label2")->text(), QStringLiteral("数据库帐套版本Ver: 6.2"));
    // A vendor flow as earlier builds wrote it: its summary is mended with the upgrade.
    db().exec(QStringLiteral("INSERT INTO VENDORBILLFLOW (ID, VENDORID, BILLID, ZHAIYAO) VALUES ('1', 'V1', 'R1', ?)"),
              {QString::fromLatin1(QByteArray("采购入库 RK-1"))});
    child<QPushButton>(w.get(), "Button1")->click();
    // Exactly one message; on failure, all message texts are printed.
    ASSERT_EQ(services.messages->shown.size(), 1) << services.messages->texts().join(' ').toStdString();
    EXPECT_EQ(services.messages->shown[0].text, QStringLiteral("帐套升级完毕"));
    EXPECT_EQ(services.messages->shown[0].caption, QStringLiteral("Look"));
    EXPECT_TRUE(hasDisabledColumn());
    EXPECT_EQ(info("VERSION").toString(), programSchemaVersion());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT ZHAIYAO FROM VENDORBILLFLOW")).toString(), QStringLiteral("采购入库 RK-1"));
    // The stored mark equals the program's mark once the upgrade has run.
    EXPECT_EQ(server::storedUpgradeMark(db()), server::upgradeMark());   // the next login runs no step again
    // A set restored from an old backup has the column already and only its number is behind.
    db().exec(QStringLiteral("UPDATE ACCINFO SET VERSION = '6.2' WHERE GUID = '0001'"));
    // With the column already present, the shipped script is still expected to succeed and raise
    // the version.
    EXPECT_TRUE(upgradeAccountSet(db(), defaultUpgradeScriptPath()));
    EXPECT_EQ(info("VERSION").toString(), programSchemaVersion());
}

TEST_P(AccountOptions, AFailedUpgradeLeavesTheSetAsItWas)
{
    makeOlder();
    // Four statements: add the column, mark BANK, update a table that does not exist, raise the
    // version. The third fails, and the checks below expect none of the four to remain.
    const QString failing = script(QStringLiteral("ALTER TABLE USERS ADD DISABLED SMALLINT NOT NULL DEFAULT 0\n----------ENDFLAG\n"
                                                  "UPDATE ACCINFO SET BANK = 'half'\n----------ENDFLAG\n"
                                                  "UPDATE NO_SUCH_TABLE SET X = 1\n----------ENDFLAG\n"
                                                  "UPDATE ACCINFO SET VERSION = '%1' WHERE GUID = '0001'\n----------ENDFLAG\n")
                                       .arg(programSchemaVersion()));
    // Makes the window run this script instead of the shipped one; `TearDown` empties it again.
    TFormUpgradeDB::scriptPathOverride() = failing;
    auto w = std::make_unique<TFormUpgradeDB>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    child<QPushButton>(w.get(), "Button1")->click();
    // The failure is reported as exactly one error box.
    EXPECT_EQ(services.messages->count(BoxIcon::Error), 1);
    EXPECT_FALSE(hasDisabledColumn());
    EXPECT_EQ(info("VERSION").toString(), QStringLiteral("6.2"));
    EXPECT_NE(info("BANK").toString(), QStringLiteral("half"));
    // A script that forgets to raise the version changes nothing either.
    const QString silent = script(QStringLiteral("ALTER TABLE USERS ADD DISABLED SMALLINT NOT NULL DEFAULT 0\n----------ENDFLAG\n"));
    EXPECT_FALSE(guarded([&] { upgradeAccountSet(db(), silent); }));
    EXPECT_FALSE(hasDisabledColumn());
    // A missing script is said, and nothing changes.
    EXPECT_FALSE(guarded([&] { upgradeAccountSet(db(), m_dir.filePath(QStringLiteral("none.sql"))); }));
    EXPECT_EQ(info("VERSION").toString(), QStringLiteral("6.2"));
}

// Runs every `AccountOptions` case once for each engine parameter.
INSTANTIATE_ENGINES(AccountOptions);

} // namespace
} // namespace kx::test
