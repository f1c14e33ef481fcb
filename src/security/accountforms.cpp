/*
 * Implements the account set's options dialog and the upgrade of an older account set's schema.
 * TFORMCGWSET builds its five tab pages in the constructor. On its first show it loads the single
 * ACCINFO row whose GUID is '0001', plus the bill-number flag, into the widgets. "确定" writes them
 * back in one transaction and then runs SET_GOODS_COL. upgradeAccountSet compares the set's
 * version with the program's, runs the upgrade script's batches inside one transaction, checks the
 * version reached, runs the server upgrade steps, and only then commits. TFormUpgradeDB shows both
 * versions and calls upgradeAccountSet with either the override path or the default path.
 */
#include "security/accountforms.h"

#include "app/accountsettings.h"
#include "app/dmdata.h"
#include "app/global.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/creationscript.h"
#include "data/dialect.h"
#include "server/setupgrade.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/guard.h"
#include "support/services.h"
#include "widgets/fitwindow.h"
#include "widgets/textlimit.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kx {

namespace {

// Default display names for the three custom goods items, in the order OLDCODE, FACTORY, MAKEAREA;
// restoreDefaultCaptions uses the same indexes 0 to 2.
const QString kCaptionDefaults[3] = {QStringLiteral("自定义项目一(货品)"), QStringLiteral("自定义项目二(货品)"),
                                     QStringLiteral("自定义项目三(货品)")};

// Never returns, so code after a call to refuse runs only when the check that guarded it passed.
[[noreturn]] void refuse(const QString& text)
{
    Global().AccessDialog.ShowWarning(text);
    abortSilently();
}

// Named as the column it edits, whose size sets how much it takes (when the window loads).
QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& text)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

// The range is inclusive. A value outside it is clamped when set, so a stored 0 for a 1..31 box
// shows, and later saves, as 1.
QSpinBox* spin(QWidget* parent, const char* name, int low, int high)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(low, high);
    return s;
}

// Percent rates from 0 to 100 with four decimals. The stored number is shown as it stands, so a
// stored 17 shows as "17.0000%".
QDoubleSpinBox* rate(QWidget* parent, const char* name)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, 100);
    s->setDecimals(4);
    s->setSuffix(QStringLiteral("%"));
    return s;
}

// A column the statement adds, when the batch is one "ALTER TABLE t ADD [COLUMN] c ..." statement.
bool addsExistingColumn(Connection& c, const QString& sql)
{
    // Compiled once. The match is anchored only at the start: any leading "--" comment lines, then
    // ALTER TABLE, a table name, ADD, an optional COLUMN and a column name. For "-- note\nALTER
    // TABLE goods ADD COLUMN price2 float" the captures are "goods" and "price2". Names that are
    // not plain word characters, such as bracketed ones, do not match, so their batch runs.
    static const QRegularExpression re(QStringLiteral(R"(^\s*(?:--[^\n]*\n\s*)*ALTER\s+TABLE\s+(\w+)\s+ADD\s+(?:COLUMN\s+)?(\w+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch())
        return false;
    // Columns come from the connection's dialect and are compared without case, so "PRICE2" counts
    // as already present when the table has "price2".
    const QStringList cols = c.dialect().columns(c, m.captured(1));
    return cols.contains(m.captured(2), Qt::CaseInsensitive);
}

} // namespace

QString programSchemaVersion()
{
    return QString::fromLatin1(kAccountSetSchemaVersion);
}

int compareVersions(const QString& a, const QString& b)
{
    // A missing part reads as an empty string and a non-numeric part converts to 0. So "1.2"
    // equals "1.2.0", and because parts compare as numbers, "1.10" is newer than "1.9".
    const QStringList x = a.trimmed().split(QLatin1Char('.')), y = b.trimmed().split(QLatin1Char('.'));
    for (int i = 0; i < qMax(x.size(), y.size()); ++i) {
        const long long p = x.value(i).toLongLong(), q = y.value(i).toLongLong();
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

QString defaultUpgradeScriptPath()
{
    // The upgrade script sits in the same folder as the creation script.
    return QFileInfo(defaultCreationScriptPath()).dir().filePath(QStringLiteral("UpgradeDB.sql"));
}

bool upgradeAccountSet(Connection& c, const QString& scriptPath)
{
    const QString version = GetAccountSetVersion(c);
    const int cmp = compareVersions(version, programSchemaVersion());
    // Both refusals happen before the transaction opens, so a set that is current or newer is left
    // untouched.
    if (cmp == 0)
        refuse(QStringLiteral("此帐套是最新的，不能升级"));
    if (cmp > 0)
        refuse(QStringLiteral("此帐套的版本(%1)比本软件(%2)新，不能升级，请使用新版本的软件").arg(version, programSchemaVersion()));
    // Reading the script happens before the transaction, so a script that cannot be read stops the
    // upgrade before anything is written.
    const CreationScript script = CreationScript::readFile(scriptPath, nullptr);
    // commit is reached only after every batch and step has succeeded. Any throw before it leaves
    // tx uncommitted.
    Transaction tx(c);
    for (const ScriptBatch& b : script.batches()) {
        // Batches meant for another database engine are skipped. So are ADD COLUMN batches whose
        // column already exists, which lets a set that was partly upgraded run the script again
        // without failing on a duplicate column.
        if (!b.runsOn(c.engine()) || addsExistingColumn(c, b.sql))
            continue;
        c.execScript(b.sql);
    }
    // The version is read again inside the transaction. It must equal the program's exactly, so a
    // script that leaves it lower, or raises it higher, both throw.
    const QString reached = GetAccountSetVersion(c);
    if (compareVersions(reached, programSchemaVersion()) != 0)
        throw KxError(QStringLiteral("升级脚本没有把帐套升级到版本%1，帐套未作任何修改").arg(programSchemaVersion()));
    // Server-side steps run in the order upgradeSteps lists them, after the script and inside the
    // same transaction, then the set is marked as upgraded.
    for (const server::UpgradeStep& step : server::upgradeSteps())
        step.run(c);
    server::markUpgraded(c);
    tx.commit();
    // Only success reaches this line; refusals and failures leave through refuse or a throw.
    return true;
}

// ---- options -------------------------------------------------------------------------------------------

TFORMCGWSET::TFORMCGWSET(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORMCGWSET"));
    setWindowTitle(QStringLiteral("帐套选项设置"));
    // A title bar with no close, minimise or maximise buttons, kept above other windows, so the
    // dialog is closed only through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(pages);

    auto* p1 = new QWidget(pages);
    auto* f1 = new QFormLayout(p1);
    m_name = edit(p1, "DANWEINAME");
    m_address = edit(p1, "ADDRESSPHONE");
    m_bank = edit(p1, "BANK");
    m_status = new QLabel(p1);
    m_status->setObjectName(QStringLiteral("LabelStatus"));
    m_startDate = edit(p1, "STARTDATE");
    // Shown for reference only: save never writes STARTDATE.
    m_startDate->setEnabled(false);
    f1->addRow(QStringLiteral("企业名称："), m_name);
    f1->addRow(QStringLiteral("地址电话："), m_address);
    f1->addRow(QStringLiteral("开户银行："), m_bank);
    f1->addRow(QStringLiteral("帐套状态："), m_status);
    f1->addRow(QStringLiteral("帐套启用时间："), m_startDate);
    pages->addTab(p1, QStringLiteral("企业信息"));

    auto* p2 = new QWidget(pages);
    auto* v2 = new QVBoxLayout(p2);
    auto* g1 = new QGroupBox(QStringLiteral("编码方式："), p2);
    g1->setObjectName(QStringLiteral("RadioGroup1"));
    auto* h1 = new QHBoxLayout(g1);
    m_yearMonth = radio(g1, "RadioYearMonth", QStringLiteral("年月"));
    m_yearMonthDay = radio(g1, "RadioYearMonthDay", QStringLiteral("年月日"));
    h1->addWidget(m_yearMonth);
    h1->addWidget(m_yearMonthDay);
    v2->addWidget(g1);
    m_bills = new QTableWidget(0, 6, p2);
    m_bills->setObjectName(QStringLiteral("wwDBGrid1"));
    m_bills->setHorizontalHeaderLabels({QStringLiteral("单据类型"), QStringLiteral("单据代号"), QStringLiteral("编码方式"),
                                        QStringLiteral("分隔符"), QStringLiteral("起始编号"), QStringLiteral("例子")});
    m_bills->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_bills->verticalHeader()->hide();
    v2->addWidget(m_bills);
    pages->addTab(p2, QStringLiteral("单据编号"));
    // The two radios share one group box and are mutually exclusive, so changing either one
    // toggles m_yearMonth. This single connection therefore refreshes the example column in both
    // directions.
    connect(m_yearMonth, &QRadioButton::toggled, this, [this] { fillBillNames(); });

    auto* p3 = new QWidget(pages);
    auto* v3 = new QVBoxLayout(p3);
    auto* g2 = new QGroupBox(QStringLiteral("仓库货品核算方式："), p3);
    g2->setObjectName(QStringLiteral("RadioGroup2"));
    auto* h2 = new QHBoxLayout(g2);
    m_perStore = radio(g2, "RadioPerStore", QStringLiteral("使用分仓核算"));
    m_allStores = radio(g2, "RadioAllStores", QStringLiteral("不使用分仓核算"));
    h2->addWidget(m_perStore);
    h2->addWidget(m_allStores);
    // Chosen when the account set is created: shown here, not changed.
    g2->setEnabled(false);
    v3->addWidget(g2);
    auto* g3 = new QGroupBox(QStringLiteral("选择结帐日：（包含本日）"), p3);
    g3->setObjectName(QStringLiteral("RadioGroup3"));
    auto* h3 = new QHBoxLayout(g3);
    m_wholeMonth = radio(g3, "RadioWholeMonth", QStringLiteral("整月结帐"));
    // The day is chosen inside the sentence: 指定每月 [25] 为结帐日.
    m_closingDay = radio(g3, "RadioClosingDay", QStringLiteral("指定每月"));
    m_day = spin(g3, "YYYYMMFSDATE", 1, 31);
    // Wide enough for four digits plus 40.
    m_day->setMinimumWidth(m_day->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 40);
    auto* dayTail = new QLabel(QStringLiteral("为结帐日"), g3);
    dayTail->setObjectName(QStringLiteral("LabelClosingDay"));
    h3->addWidget(m_wholeMonth);
    h3->addSpacing(24);
    h3->addWidget(m_closingDay);
    h3->addWidget(m_day);
    h3->addWidget(dayTail);
    h3->addStretch();
    v3->addWidget(g3);
    // toggled fires when the button is switched on and when it is switched off, so the day box
    // follows either choice.
    connect(m_closingDay, &QRadioButton::toggled, this, [this] { closingDayRule(); });
    m_negative = new QCheckBox(QStringLiteral("是否允许负库存时继续出库"), p3);
    m_negative->setObjectName(QStringLiteral("NEGCLOSEOFF"));
    m_recompute = new QCheckBox(QStringLiteral("退出系统前提醒重算本期成本"), p3);
    m_recompute->setObjectName(QStringLiteral("JISUANAPRICE"));
    v3->addWidget(m_negative);
    v3->addWidget(m_recompute);
    auto* f3 = new QFormLayout;
    m_salesTax = rate(p3, "XS_TAXRATE");
    m_purchaseTax = rate(p3, "CG_TAXRATE");
    f3->addRow(QStringLiteral("销项增值税税率："), m_salesTax);
    f3->addRow(QStringLiteral("进项增值税税率："), m_purchaseTax);
    v3->addLayout(f3);
    v3->addStretch();
    pages->addTab(p3, QStringLiteral("其他选项一"));

    auto* p4 = new QWidget(pages);
    auto* f4 = new QFormLayout(p4);
    m_oldCode = edit(p4, "OLDCODE");
    m_factory = edit(p4, "FACTORY");
    m_makeArea = edit(p4, "MAKEAREA");
    f4->addRow(QStringLiteral("“自定义项目一”显示为："), m_oldCode);
    f4->addRow(QStringLiteral("“自定义项目二”显示为："), m_factory);
    f4->addRow(QStringLiteral("“自定义项目三”显示为："), m_makeArea);
    auto* defaults = new QPushButton(QStringLiteral("恢复默认设置"), p4);
    defaults->setObjectName(QStringLiteral("ButtonDefault"));
    f4->addRow(defaults);
    connect(defaults, &QPushButton::clicked, this, [this] { guarded([this] { restoreDefaultCaptions(); }); });
    pages->addTab(p4, QStringLiteral("货品自定义项目设置"));

    auto* p5 = new QWidget(pages);
    auto* f5 = new QFormLayout(p5);
    // 0 locks at the first idle moment the main window notices.
    m_lock = spin(p5, "PRINTCOUNT", 0, 99999);
    m_lock->setSuffix(QStringLiteral(" 分钟后锁定"));
    m_qtyDecimals = spin(p5, "QTYXiaoShu", 0, 8);
    m_priceDecimals = spin(p5, "PRICEXiaoShu", 0, 8);
    f5->addRow(QStringLiteral("计算机空闲"), m_lock);
    f5->addRow(QStringLiteral("数量小数位数："), m_qtyDecimals);
    f5->addRow(QStringLiteral("单价小数位数："), m_priceDecimals);
    pages->addTab(p5, QStringLiteral("其他选项二"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("ButtonClose"));
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // save ends with accept, so the dialog stays open when saving fails.
    connect(ok, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

TFORMCGWSET::~TFORMCGWSET() = default;

Connection& TFORMCGWSET::conn() const { return dmData().connection(); }

void TFORMCGWSET::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The flag is set before load runs, so loading happens once per dialog. Later shows keep the
    // user's edits, and a load that failed is not retried.
    if (!m_loaded) {
        m_loaded = true;
        guarded([this] { load(); });
        // As large as its pages with the bill-number list whole, centred on its owner.
        fitToContents(this, 16);
        centreOver(*this, parentWidget());
    }
}

void TFORMCGWSET::load()
{
    // The account set's options live in the single ACCINFO row with GUID '0001'; without it there
    // is nothing to edit.
    const RowSet r = conn().query(QStringLiteral("Select *  from ACCINFO  where GUID = '0001' "));
    if (r.isEmpty())
        throw KxError(QStringLiteral("帐套信息(ACCINFO)不存在"));
    const auto v = [&r](const char* c) { return r.value(0, QLatin1String(c)); };
    // Each text takes as many characters as its column stores, so what is stored shows and saves whole.
    limitTextToColumns(this, conn(), QStringLiteral("ACCINFO"));
    // The company's texts without blanks around them (a new set's bank is one blank).
    m_name->setText(v("DANWEINAME").toString().trimmed());
    m_address->setText(v("ADDRESSPHONE").toString().trimmed());
    m_bank->setText(v("BANK").toString().trimmed());
    const bool enabled = v("STATUS").toInt() != 0;
    m_status->setText(enabled ? QStringLiteral("已启用") : QStringLiteral("未启用"));
    // A null start date shows as empty text; any other value shows as yyyy-MM-dd, for example
    // 2004-07-01.
    m_startDate->setText(v("STARTDATE").isNull() ? QString() : v("STARTDATE").toDate().toString(QStringLiteral("yyyy-MM-dd")));
    (GetBillNoFlag(conn()) == QLatin1String("1") ? m_yearMonth : m_yearMonthDay)->setChecked(true);
    (v("STOREHSFS").toInt() == 1 ? m_perStore : m_allStores)->setChecked(true);
    (v("YYYYMMFS").toInt() == 1 ? m_wholeMonth : m_closingDay)->setChecked(true);
    // The day is loaded even when whole-month closing is chosen, so switching to a specific day
    // shows the stored value.
    m_day->setValue(v("YYYYMMFSDATE").toInt());
    m_negative->setChecked(v("NEGCLOSEOFF").toInt() != 0);
    m_recompute->setChecked(v("JISUANAPRICE").toInt() != 0);
    m_salesTax->setValue(v("XS_TAXRATE").toDouble());
    m_purchaseTax->setValue(v("CG_TAXRATE").toDouble());
    m_oldCode->setText(v("OLDCODE").toString());
    m_factory->setText(v("FACTORY").toString());
    m_makeArea->setText(v("MAKEAREA").toString());
    m_lock->setValue(v("PRINTCOUNT").toInt());
    m_qtyDecimals->setValue(v("QTYXiaoShu").toInt());
    m_priceDecimals->setValue(v("PRICEXiaoShu").toInt());
    // A radio that is already in the loaded state emits no toggled signal, so both refreshes are
    // called explicitly here.
    closingDayRule();
    fillBillNames();
}

void TFORMCGWSET::closingDayRule()
{
    // The day can be edited only while "指定每月" is chosen. It is still saved from its current value
    // either way.
    m_day->setEnabled(m_closingDay->isChecked());
}

void TFORMCGWSET::fillBillNames()
{
    const bool ym = m_yearMonth->isChecked();
    // Queried again on every refresh. Rows with billtypeid 0 or less are left out.
    const RowSet r = conn().query(QStringLiteral("select *  from billname  where billtypeid > 0 "));
    m_bills->setRowCount(r.size());
    for (int i = 0; i < r.size(); ++i) {
        const QString flag = r.value(i, QStringLiteral("BILLFLAG")).toString().trimmed();
        // Only the name and flag come from the table. The separator, start number and sample date
        // are fixed text, so flag "CG" shows "CG-2004-07-0001" for year-month and
        // "CG-2004-07-01-0001" for year-month-day.
        const QStringList cells = {r.value(i, QStringLiteral("NAME")).toString(), flag,
                                   ym ? QStringLiteral("年月") : QStringLiteral("年月日"), QStringLiteral("   -"),
                                   QStringLiteral("0001"),
                                   flag + (ym ? QStringLiteral("-2004-07-0001") : QStringLiteral("-2004-07-01-0001"))};
        for (int c = 0; c < cells.size(); ++c)
            m_bills->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
}

void TFORMCGWSET::save()
{
    Connection& c = conn();
    {
        // Only what this window edits is written: the enabled state and date stay as others set them.
        Transaction tx(c);
        // The 14 values bind to the placeholders in order. Only the three company texts are
        // trimmed, as load trims them; the captions are saved exactly as typed.
        c.exec(QStringLiteral("UPDATE ACCINFO SET DANWEINAME = ?, ADDRESSPHONE = ?, BANK = ?, YYYYMMFSDATE = ?, NEGCLOSEOFF = ?, "
                              "JISUANAPRICE = ?, XS_TAXRATE = ?, CG_TAXRATE = ?, OLDCODE = ?, FACTORY = ?, MAKEAREA = ?, "
                              "PRINTCOUNT = ?, QTYXiaoShu = ?, PRICEXiaoShu = ? WHERE GUID = '0001'"),
               {m_name->text().trimmed(), m_address->text().trimmed(), m_bank->text().trimmed(), m_day->value(), m_negative->isChecked() ? 1 : 0,
                m_recompute->isChecked() ? 1 : 0, m_salesTax->value(), m_purchaseTax->value(), m_oldCode->text(),
                m_factory->text(), m_makeArea->text(), m_lock->value(), m_qtyDecimals->value(), m_priceDecimals->value()});
        // "1" means year-month. load treats any value other than "1" as year-month-day.
        c.exec(QStringLiteral("update accoptions  set  optionvalue = ? where optionname ='BILLNOFLAG'"),
               {m_yearMonth->isChecked() ? QStringLiteral("1") : QStringLiteral("0")});
        // 1 means whole-month closing, 0 means a specific day. STOREHSFS is never written, since
        // its group is disabled.
        c.exec(QStringLiteral("update ACCINFO  set  YYYYMMFS = ? where GUID = '0001'"), {m_wholeMonth->isChecked() ? 1 : 0});
        tx.commit();
    }
    // Runs after the commit and outside the transaction, so the settings are already saved whether
    // or not this call succeeds.
    guarded([&c] { c.call(QStringLiteral("SET_GOODS_COL")); });
    Global().AccessDialog.ShowWarning(QStringLiteral("重新启动软件后帐套参数生效"));
    accept();
}

void TFORMCGWSET::restoreDefaultCaptions()
{
    // Written at once without "确定", outside any transaction. The dialog's other unsaved edits are
    // not written.
    m_oldCode->setText(kCaptionDefaults[0]);
    m_factory->setText(kCaptionDefaults[1]);
    m_makeArea->setText(kCaptionDefaults[2]);
    conn().exec(QStringLiteral("UPDATE ACCINFO SET OLDCODE = ?, FACTORY = ?, MAKEAREA = ? WHERE GUID = '0001'"),
                {kCaptionDefaults[0], kCaptionDefaults[1], kCaptionDefaults[2]});
    // The same goods-column procedure that save runs, here after the captions have been written.
    guarded([this] { conn().call(QStringLiteral("SET_GOODS_COL")); });
}

// ---- upgrade -------------------------------------------------------------------------------------------

TFormUpgradeDB::TFormUpgradeDB(QWidget* parent) : TFormRoot(parent)
{
    setObjectName(QStringLiteral("FormUpgradeDB"));
    setWindowTitle(QStringLiteral("数据库帐套升级"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("数据库帐套升级"), this);
    title->setObjectName(QStringLiteral("Label1"));
    m_setVersion = new QLabel(this);
    m_setVersion->setObjectName(QStringLiteral("Label2"));
    m_appVersion = new QLabel(this);
    m_appVersion->setObjectName(QStringLiteral("Label3"));
    layout->addWidget(title);
    layout->addWidget(m_setVersion);
    layout->addWidget(m_appVersion);
    auto* buttons = new QHBoxLayout;
    auto* run = new QPushButton(QStringLiteral("升级数据库帐套"), this);
    run->setObjectName(QStringLiteral("Button1"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(run);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(run, &QPushButton::clicked, this, [this] { guarded([this] { upgrade(); }); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

TFormUpgradeDB::~TFormUpgradeDB() = default;

// A function-local static shared by every upgrade window; an empty value means the default script
// path is used.
QString& TFormUpgradeDB::scriptPathOverride()
{
    static QString path;
    return path;
}

void TFormUpgradeDB::formShow()
{
    // Read from the connection each time, so after an upgrade the label shows the version reached.
    m_setVersion->setText(QStringLiteral("数据库帐套版本Ver: ") + GetAccountSetVersion(dmData().connection()));
    m_appVersion->setText(QStringLiteral("软件版本Ver:       ") + programSchemaVersion());
}

void TFormUpgradeDB::upgrade()
{
    // A non-empty override wins; otherwise the script next to the creation script is used.
    const QString path = scriptPathOverride().isEmpty() ? defaultUpgradeScriptPath() : scriptPathOverride();
    upgradeAccountSet(dmData().connection(), path);
    // Reached only after upgradeAccountSet returns, so the message appears only when the upgrade
    // committed.
    MessageRequest r;
    r.text = QStringLiteral("帐套升级完毕");
    r.caption = QStringLiteral("Look");
    r.icon = BoxIcon::Information;
    Services::messages().show(r);
    // The labels are refreshed before the window closes, so they show the new version.
    formShow();
    close();
}

} // namespace kx
