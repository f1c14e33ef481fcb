#include "security/loginwizard.h"

#include "data/accountset.h"
#include "app/helpviewer.h"
#include "security/registry.h"
#include "security/security.h"
#include "security/smallforms.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/guard.h"
#include "support/services.h"

#include "ui_frmlogin.h"
#include <QButtonGroup>
#include "ui_frmservername.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSettings>
#include <QShowEvent>
#include <QTableWidget>

namespace kx {

namespace {

const QString kConnectFailed = QStringLiteral("连接失败，请重新设置！");
const QString kCodeExists = QStringLiteral("帐套编码已经存在，请重新输入帐套编码");

void fillGrid(QTableWidget* grid, const RowSet& rows, int codeWidth, const QString& skip = QString())
{
    grid->clear();
    grid->setColumnCount(2);
    grid->setHorizontalHeaderLabels({QStringLiteral("帐套代码"), QStringLiteral("公司名称")});
    grid->setRowCount(0);
    for (int i = 0; i < rows.size(); ++i) {
        const QString code = rows.value(i, QStringLiteral("dbname")).toString().trimmed();
        if (!skip.isEmpty() && code.compare(skip, Qt::CaseInsensitive) == 0)
            continue;
        const int r = grid->rowCount();
        grid->insertRow(r);
        grid->setItem(r, 0, new QTableWidgetItem(code));
        grid->setItem(r, 1, new QTableWidgetItem(rows.value(i, QStringLiteral("fullname")).toString().trimmed()));
    }
    // The code column as wide as its content (at least the usual width); the name takes what is left, so
    // that no scroll bar appears while the names fit.
    const int cw = grid->fontMetrics().averageCharWidth();
    grid->resizeColumnsToContents();
    grid->setColumnWidth(0, std::max(grid->columnWidth(0), cw * codeWidth));
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setVisible(false);
    if (grid->rowCount() > 0)
        grid->selectRow(0);
}

QString selectedCode(QTableWidget* grid, QString* fullName = nullptr)
{
    int r = grid->currentRow();
    if (r < 0 && grid->rowCount() > 0)
        r = 0;
    if (r < 0)
        return {};
    if (fullName)
        *fullName = grid->item(r, 1) ? grid->item(r, 1)->text() : QString();
    return grid->item(r, 0) ? grid->item(r, 0)->text() : QString();
}

// "this computer" for the demo restore of a network installation.
bool isThisComputer(const QString& server)
{
    QString s = server.trimmed();
    const int sep = int(s.lastIndexOf(QRegularExpression(QStringLiteral("[:,]"))));
    if (sep > 0 && !s.startsWith(QLatin1Char('/')))
        s = s.left(sep);   // the host without its port
    return s.isEmpty() || s.startsWith(QLatin1Char('/')) ||
           s.compare(TKorvexADOSecurity::ComputerName(), Qt::CaseInsensitive) == 0 ||
           s.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || s == QLatin1String("127.0.0.1");
}

void warn(const QString& t) { TKorvexADOSecurity::ShowWarning(t); }
void info(const QString& t) { TKorvexADOSecurity::ShowInfo(t); }

} // namespace

// ---------------------------------------------------------------------------------------------------------

TFrmServerName::TFrmServerName(LinkStore& store, const ConnectionSettings& current, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::FrmServerName>()), m_store(store)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmServerName"));
    ui->EditServerName->setText(current.server);
    ui->EditUserID->setText(current.sqlUser);
    ui->EditPsWord->setText(current.sqlPassword);
    // Two separate choices: the log-on kind's buttons sit beside the installation-kind box and would
    // otherwise take its buttons into their own exclusive set.
    auto* logOn = new QButtonGroup(this);
    logOn->addButton(ui->RadioButton1);
    logOn->addButton(ui->RadioButton2);
    auto* kind = new QButtonGroup(this);
    kind->addButton(ui->RadioGroupVERItem0);
    kind->addButton(ui->RadioGroupVERItem1);
    (current.integrated() ? ui->RadioButton1 : ui->RadioButton2)->setChecked(true);
    (current.netFlag == 1 ? ui->RadioGroupVERItem1 : ui->RadioGroupVERItem0)->setChecked(true);
    const bool sql = !current.integrated();
    ui->EditUserID->setEnabled(sql);
    ui->EditPsWord->setEnabled(sql);
    connect(ui->RadioButton1, &QRadioButton::clicked, this, [this] { radioClick(); });
    connect(ui->RadioButton2, &QRadioButton::clicked, this, [this] { radioClick(); });
    connect(ui->ButtonTest, &QPushButton::clicked, this, [this] { guarded([this] { ButtonTestClick(); }); });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { showHelp(helpPage() + QStringLiteral("#server"), this); });
    connect(ui->BitBtnServer, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmServerName::~TFrmServerName() = default;

bool TFrmServerName::sqlLogin() const
{
    return ui->RadioButton2->isChecked();
}

void TFrmServerName::radioClick()
{
    ui->EditUserID->setEnabled(sqlLogin());
    ui->EditPsWord->setEnabled(sqlLogin());
    if (sqlLogin())
        ui->EditUserID->setText(QStringLiteral("Sa"));
}

void TFrmServerName::ButtonTestClick()
{
    const QString link = m_store.testLink(sqlLogin(), ui->EditServerName->text(), ui->EditUserID->text(),
                                          ui->EditPsWord->text());
    // Reaching the registry database the way the wizard does, so a server that has none yet (it is
    // created on first use) is not reported as unreachable.
    bool ok = false;
    try {
        ok = AccountRegistry::openMaster(LinkString::parse(link)) != nullptr;
    } catch (...) {
        // Deliberate: any failure to reach the registry is the "连接失败" answer below.
    }
    if (ok)
        info(QStringLiteral("服务器连接成功"));
    else
        warn(QStringLiteral("服务器连接失败，请重新设置！"));
}

void TFrmServerName::save()
{
    m_store.save(sqlLogin(), ui->EditServerName->text(), ui->EditUserID->text(), ui->EditPsWord->text(),
                 ui->RadioGroupVERItem1->isChecked());
}

// ---------------------------------------------------------------------------------------------------------

TFrmLogin::TFrmLogin(TKorvexADOSecurity& security, LinkStore& store, Options options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::FrmLogin>()), m_sec(security),
      m_store(store), m_opt(std::move(options))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmLogin"));
    if (!m_opt.settingsDialog)
        m_opt.settingsDialog = [](TFrmLogin& w) {
            TFrmServerName d(w.store(), w.settings(), &w);
            if (d.exec() == QDialog::Accepted)
                d.save();
        };
    const auto on = [this](QPushButton* b, void (TFrmLogin::*fn)()) {
        connect(b, &QPushButton::clicked, this, [this, fn] { guarded([this, fn] { (this->*fn)(); }); });
    };
    on(ui->BitBtnServer, &TFrmLogin::BitBtnServerClick);
    on(ui->BitBtnSet, &TFrmLogin::BitBtnSetClick);
    on(ui->ButtonSelect, &TFrmLogin::ButtonSelectClick);
    on(ui->BtnOk, &TFrmLogin::BtnOkClick);
    on(ui->ButtonMake, &TFrmLogin::ButtonMakeClick);
    on(ui->BtnPrior4, &TFrmLogin::BtnPrior4Click);
    on(ui->BtnNext4, &TFrmLogin::BtnNext4Click);
    on(ui->BtnNext7, &TFrmLogin::BtnNext7Click);
    on(ui->BtnNext5, &TFrmLogin::BtnNext5Click);
    on(ui->BtnFinish5, &TFrmLogin::BitBtnServerClick);
    on(ui->BtnSelect6, &TFrmLogin::BtnSelect6Click);
    on(ui->ButtonDelte, &TFrmLogin::ButtonDelteClick);
    // Enter in the operator box logs in; it does not add the typed text to the list.
    ui->edtUserId->setInsertPolicy(QComboBox::NoInsert);
    // A double-click on an account set chooses it, as its confirm button does.
    connect(ui->DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { ui->ButtonSelect->click(); });
    connect(ui->DBGrid2, &QTableWidget::cellDoubleClicked, this, [this] { ui->BtnSelect6->click(); });
    connect(ui->BtnPrior7, &QPushButton::clicked, this, [this] { showPage(QStringLiteral("TabSheet4")); });
    connect(ui->BtnPrior6, &QPushButton::clicked, this, [this] { showPage(QStringLiteral("TabSheet5")); });
    for (QPushButton* b : {ui->BitBtnCancel3, ui->ButtonExit, ui->BtnCancel2, ui->BtnCancel6})
        connect(b, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->BitBtnHelp3, &QPushButton::clicked, this, [this] { showHelp(helpPage() + QStringLiteral("#login"), this); });
    connect(ui->BtnHelp2, &QPushButton::clicked, this,
            [] { info(QStringLiteral("请选择用户，示例帐套用户为0001，无密码")); });
    for (QLabel* img : {ui->ImageTRV5000, ui->ImageTRV5000XP, ui->ImageTRV5000PRO})
        img->setVisible(img->objectName() == QStringLiteral("Image") + m_sec.ProgName);
    ui->DateTimePicker1->setDate(Services::clock().today());
}

TFrmLogin::~TFrmLogin() = default;

void TFrmLogin::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // In the middle of the screen's free area, placed by the program itself before it appears: left to
    // the toolkit's guess at a frame this window has not got, or to a window manager, the program did not
    // know where the wizard stood, and the date's calendar dropped somewhere else on the screen.
    if (!e->spontaneous())
        centreOver(*this, nullptr);
    if (!m_initialised && !e->spontaneous())
        guarded([this] { initialise(); });
}

QString TFrmLogin::currentPage() const
{
    return ui->PageControl1->currentWidget()->objectName();
}

void TFrmLogin::showPage(const QString& name)
{
    QWidget* page = ui->PageControl1->findChild<QWidget*>(name);
    ui->PageControl1->setCurrentWidget(page);
    // A dialog keeps one default button: the visible page's confirm button takes the part, so Enter
    // does what it does.
    if (QPushButton* b = pageDefaultButton(name))
        b->setDefault(true);
}

QPushButton* TFrmLogin::pageDefaultButton(const QString& page) const
{
    static const QHash<QString, QString> confirm = {
        {QStringLiteral("TabSheet3"), QStringLiteral("BitBtnServer")}, {QStringLiteral("TabSheet1"), QStringLiteral("ButtonSelect")},
        {QStringLiteral("TabSheet2"), QStringLiteral("BtnOk")},        {QStringLiteral("TabSheet4"), QStringLiteral("BtnNext4")},
        {QStringLiteral("TabSheet7"), QStringLiteral("BtnNext7")},     {QStringLiteral("TabSheet5"), QStringLiteral("BtnFinish5")},
        {QStringLiteral("TabSheet6"), QStringLiteral("BtnSelect6")}};
    return findChild<QPushButton*>(confirm.value(page));
}

void TFrmLogin::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        QPushButton* b = pageDefaultButton(currentPage());
        if (b && b->isEnabled())
            b->click();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

QString TFrmLogin::scriptPath() const
{
    return m_opt.scriptPath.isEmpty() ? defaultCreationScriptPath() : m_opt.scriptPath;
}

QString TFrmLogin::demoFile() const
{
    const QString root = m_opt.dataRoot.isEmpty() ? QFileInfo(defaultCreationScriptPath()).dir().filePath(QStringLiteral(".."))
                                                  : m_opt.dataRoot;
    return QDir::cleanPath(QDir(root).filePath(QStringLiteral("KxErp3000/DATA/") + m_sec.ProgName + QStringLiteral("DEMO.kx")));
}

void TFrmLogin::initialise()
{
    m_initialised = true;
    ui->DateTimePicker1->setDate(Services::clock().today());
    if (!m_store.notice().isEmpty())
        info(m_store.notice());
    m_settings = m_store.read(m_opt.prober);
    ui->EditServer->setText(m_settings.server);
    m_main.reset();
    showPage(QStringLiteral("TabSheet3"));
}

std::unique_ptr<Connection> TFrmLogin::openMasterConnection()
{
    return AccountRegistry::openMaster(LinkString::parse(m_settings.linkString));
}

void TFrmLogin::BitBtnSetClick()
{
    m_opt.settingsDialog(*this);
    initialise();
}

void TFrmLogin::BitBtnServerClick()
{
    m_main.reset();
    m_sec.resetOwnConnection();
    try {
        m_main = openMasterConnection();
    } catch (...) {
        m_main.reset();
        info(kConnectFailed);
        BitBtnSetClick();
        return;
    }
    bool locked = false;
    try {
        AccountRegistry::lock(*m_main);
        locked = true;
        AccountRegistry::ensureTable(*m_main);
        try {
            m_list = m_main->query(m_sec.SoftFlagStr);
        } catch (...) {
            m_list = RowSet();
            info(kConnectFailed);
            m_opt.settingsDialog(*this);
        }
        // An account set that a restore killed while it swapped the sets is back under its own name
        // before the list is shown.
        try {
            ServerAdmin(LinkString::parse(m_settings.linkString)).putBackSetsLeftAside();
        } catch (...) {
            // Tried again at the next start.
        }
        try {
            restoreDemoIfDue();
        } catch (const KxError& e) {
            reportUnhandled(e.message());
        } catch (const std::exception& e) {
            reportUnhandled(QString::fromUtf8(e.what()));
        }
        AccountRegistry::unlock(*m_main);
        locked = false;
    } catch (...) {
        if (locked && m_main) {
            try {
                AccountRegistry::unlock(*m_main);
            } catch (...) {
                // Deliberate: the error being rethrown below is the one to report.
            }
        }
        throw;
    }
    fillList();
    showPage(QStringLiteral("TabSheet1"));
}

void TFrmLogin::fillList()
{
    fillGrid(ui->DBGrid1, m_list, 20);
    ui->ButtonSelect->setEnabled(!m_list.isEmpty());
    ui->ButtonDelte->setEnabled(!m_list.isEmpty());
    ui->ButtonMake->setEnabled(true);
}

void TFrmLogin::restoreDemoIfDue()
{
    if (!(m_settings.netFlag == 0 || (m_settings.netFlag == 1 && isThisComputer(m_settings.server))))
        return;
    const QString demoName = m_sec.ProgName + QStringLiteral("DEMO");
    const QString file = demoFile();
    if (!QFileInfo::exists(file))
        return;
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list.value(i, QStringLiteral("dbname")).toString().trimmed() == demoName)
            return;
    const ServerAdmin admin(LinkString::parse(m_settings.linkString));
    runWithWaitBox(QStringLiteral("正在恢复演示帐套，请稍候......"), [&] {
        // A database of that name without a registry row is listed as it is, never overwritten.
        if (!admin.exists(demoName))
            KxBackup::restore(admin, demoName, file, scriptPath());
        AccountRegistry::add(*m_main, demoName, m_sec.ProgName + QStringLiteral("演示帐套"), m_sec.ProgName);
    });
    m_list = m_main->query(m_sec.SoftFlagStr);
}

void TFrmLogin::ButtonSelectClick()
{
    QString fullName;
    const QString code = selectedCode(ui->DBGrid1, &fullName);
    if (code.isEmpty())
        return;
    m_sec.DbName = code;
    m_sec.FullName = fullName;
    const QString link = m_store.accountSetLink(m_settings, code);
    m_main.reset();
    try {
        m_main = Connection::open(link);
    } catch (...) {
        m_main = Connection::open(link);   // the second attempt's error is reported
    }
    m_sec.LinkStr = link;
    m_sec.resetOwnConnection();
    m_users = m_main->query(QStringLiteral("Select * from Users "));
    ui->edtUserId->clear();
    for (int i = 0; i < m_users.size(); ++i)
        ui->edtUserId->addItem(m_users.value(i, QStringLiteral("UserID")).toString().trimmed() + QStringLiteral("  ") +
                                   m_users.value(i, QStringLiteral("User_Name")).toString().trimmed(),
                               m_users.value(i, QStringLiteral("UserID")).toString().trimmed());
    ui->edtUserId->setEditText(lastOperator());
    ui->edtPassWord->clear();
    m_tries = 3;
    showPage(QStringLiteral("TabSheet2"));
    ui->edtUserId->setFocus();
}

QString TFrmLogin::lastOperator()
{
    QSettings s(QStringLiteral("ERP"), QStringLiteral("Security"));
    const QString v = s.value(QStringLiteral("LastLoginUser/UserID")).toString();
    return v.isEmpty() ? QStringLiteral("0001") : v;
}

void TFrmLogin::setLastOperator(const QString& id)
{
    QSettings s(QStringLiteral("ERP"), QStringLiteral("Security"));
    s.setValue(QStringLiteral("LastLoginUser/UserID"), id);
}

void TFrmLogin::BtnOkClick()
{
    // The box shows "code  name" for a picked entry; its value is the code.
    QString typed = ui->edtUserId->currentText();
    const int picked = ui->edtUserId->findText(typed);
    if (picked >= 0 && ui->edtUserId->itemData(picked).isValid())
        typed = ui->edtUserId->itemData(picked).toString();
    const QString id = typed.trimmed();
    if (id.isEmpty()) {
        warn(QStringLiteral("请输入用户代码信息！"));
        return;
    }
    if (ui->DateTimePicker1->date().toString(QStringLiteral("yyyyMMdd")) < QLatin1String("20020701")) {
        warn(QStringLiteral("请重新输入日期！"));
        return;
    }
    --m_tries;
    const auto refuse = [this](const QString& what) {
        if (m_tries > 0) {
            warn(what + QString::number(m_tries) + QStringLiteral("次机会。"));
        } else {
            TKorvexADOSecurity::ShowError(QStringLiteral("非法用户！系统将终止运行！"));
            reject();
        }
    };
    int row = -1;
    for (int i = 0; i < m_users.size(); ++i)
        if (m_users.value(i, QStringLiteral("UserID")).toString() == id)
            row = i;
    if (row < 0) {
        refuse(QStringLiteral("操作员名错,请重新输入!您还有"));
        return;
    }
    const QString typedPassword = ui->edtPassWord->text();
    const QString stored = m_users.value(row, QStringLiteral("PSWord")).toString();
    if (!TPassWordOption::matches(stored, typedPassword)) {
        refuse(QStringLiteral("密码错,请重新输入!您还有"));
        return;
    }
    // A stopped operator does not log in, whatever the password (an older account set has no such column).
    if (m_users.value(row, QStringLiteral("DISABLED")).toInt() != 0) {
        refuse(QStringLiteral("此操作员已停用,不能登录!您还有"));
        return;
    }
    // The operator is the matched row's id, never the box text with its blanks.
    const QString userId = m_users.value(row, QStringLiteral("UserID")).toString();
    // A password kept in a legacy reversible form, or hashed with less work than today's, is replaced
    // by a new hash now that it is known.
    if (TPassWordOption::needsRehash(stored)) {
        try {
            m_main->exec(QStringLiteral("UPDATE Users SET PSWord=? WHERE USERID=? AND PSWord=?"),
                         {TPassWordOption::storedFormOf(typedPassword), userId, stored});
        } catch (...) {
            // Deliberate: the login has succeeded; the upgrade is tried again at the next one.
        }
    }
    m_sec.UserID = userId;
    m_sec.UserName = m_users.value(row, QStringLiteral("User_Name")).toString();
    m_sec.PassWordOption.setDecryptPassWord(typedPassword);
    m_sec.SYSDATE = QDateTime(ui->DateTimePicker1->date(), QTime(0, 0));
    setLastOperator(userId);
    m_main.reset();
    accept();
}

// ---------------------------------------------------------------------------------------------------------
// Account sets: create, fill, delete.

void TFrmLogin::ButtonMakeClick()
{
    showPage(QStringLiteral("TabSheet4"));
    ui->EditCode->setFocus();
}

void TFrmLogin::BtnPrior4Click()
{
    fillList();
    showPage(QStringLiteral("TabSheet1"));
}

QString TFrmLogin::codeProblem(const QString& code)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return QStringLiteral("帐套编码不能为空");
    const QChar first = c.at(0);
    if (!((first >= QLatin1Char('A') && first <= QLatin1Char('Z')) || (first >= QLatin1Char('a') && first <= QLatin1Char('z'))))
        return QStringLiteral("帐套编码必须以a..Z或A...Z字母开头");
    // The code becomes a database name: checked as a whole before any statement sees it.
    if (!ServerAdmin::isValidName(c))
        return QStringLiteral("帐套编码只能由字母、数字和下划线组成，且不能多于50个字符");
    return {};
}

bool TFrmLogin::validateNew()
{
    const QString problem = codeProblem(ui->EditCode->text());
    if (!problem.isEmpty()) {
        warn(problem);
        return false;
    }
    if (ui->EditName->text().trimmed().isEmpty()) {
        warn(QStringLiteral("帐套名称不能为空"));
        return false;
    }
    // The name is kept in the registry; checked against its column, which SQLite would not enforce.
    int nameLimit = 50;
    if (m_main) {
        try {
            nameLimit = m_main->dialect().textLimits(*m_main, QStringLiteral("Korvex")).value(QStringLiteral("fullname"), 50);
        } catch (...) {
            // Deliberate: the registry's usual width stands in when its columns cannot be read.
        }
    }
    if (ui->EditName->text().trimmed().toUcs4().size() > nameLimit) {
        warn(QStringLiteral("公司名称不能多于%1个字符，请重新输入").arg(nameLimit));
        return false;
    }
    if (ui->EditADDRESSPHONE->text().toUcs4().size() > 200) {
        warn(QStringLiteral("地址电话不能多于200个字符，请重新输入"));
        return false;
    }
    const QString code = ui->EditCode->text().trimmed();
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list.value(i, QStringLiteral("dbname")).toString().trimmed() == code) {
            warn(kCodeExists);
            return false;
        }
    return true;
}

void TFrmLogin::BtnNext4Click()
{
    if (validateNew())
        showPage(QStringLiteral("TabSheet7"));
}

bool TFrmLogin::openAdmin(QString& adminLink, bool cancelShowsCodePage)
{
    if (m_settings.integrated()) {
        adminLink = m_store.adminLink(m_settings, QString());
        Connection::open(LinkString::parse(adminLink), Connection::OpenMode::CreateIfMissing);   // errors are reported
        return true;
    }
    // The administrator is the user of the stored settings ("Sa" as shipped): the questions name him.
    const QString adminUser = m_settings.sqlUser.isEmpty() ? QStringLiteral("Sa") : m_settings.sqlUser;
    QString password;
    if (!TKorvexADOSecurity::InputPassword(QStringLiteral("请输入PostgreSQL服务器用户%1的密码").arg(adminUser),
                                           QStringLiteral("%1 密码  ").arg(adminUser), password)) {
        if (cancelShowsCodePage)
            showPage(QStringLiteral("TabSheet4"));
        return false;
    }
    adminLink = m_store.adminLink(m_settings, password);
    try {
        Connection::open(LinkString::parse(adminLink));
    } catch (...) {
        warn(QStringLiteral("%1 的密码不正确，请重新设置或和数据库管理员联系！").arg(adminUser));
        return false;
    }
    return true;
}

void TFrmLogin::BtnNext7Click()
{
    if (!validateNew())
        return;
    QString adminLink;
    if (!openAdmin(adminLink, true))
        return;
    NewAccountSet a;
    a.code = ui->EditCode->text().trimmed();
    a.companyName = ui->EditName->text().trimmed();
    a.addressPhone = ui->EditADDRESSPHONE->text();
    a.qtyDecimals = ui->wwDBSpinEditQTY->value();
    a.priceDecimals = ui->wwDBSpinEditPRICE->value();
    a.costPerWarehouse = ui->RadioGroup2Item0->isChecked();
    a.allowNegativeStock = ui->wwCheckBox1->isChecked();
    a.program = m_sec.ProgName;
    const ServerAdmin admin(LinkString::parse(adminLink));
    // A database of that name that the list does not show (another edition's set, a name differing only in
    // letter case): the code is refused as a listed one is, before any work starts.
    if (admin.exists(a.code)) {
        warn(kCodeExists);
        return;
    }
    try {
        runWithWaitBox(QStringLiteral("正在进行创建帐套工作，请稍候......"), [&] {
            if (admin.exists(a.code))
                throw KxError(kCodeExists);
            const AccountSetCreator creator(admin, scriptPath());
            creator.create(a);
            // Listed before success is announced; a set that cannot be listed is not kept.
            try {
                AccountRegistry::add(*m_main, a.code, a.companyName, m_sec.ProgName);
            } catch (...) {
                try {
                    admin.drop(a.code);
                } catch (...) {
                    // Deliberate: the creation error rethrown below is the one to report.
                }
                throw;
            }
        });
    } catch (const DbError& e) {
        // Another workstation created the same code a moment earlier.
        if (e.nativeCode() == QLatin1String("42P04")) {
            warn(kCodeExists);
            return;
        }
        throw;
    }
    info(QStringLiteral("创建\"") + a.code + QStringLiteral("\"帐套成功！"));
    m_newCode = a.code;
    m_list = m_main->query(m_sec.SoftFlagStr);
    showPage(QStringLiteral("TabSheet5"));
}

void TFrmLogin::BtnNext5Click()
{
    // The new set itself is no source of base data.
    fillGrid(ui->DBGrid2, m_list, 16, m_newCode);
    showPage(QStringLiteral("TabSheet6"));
}

void TFrmLogin::BtnSelect6Click()
{
    const QString source = selectedCode(ui->DBGrid2);
    if (source.isEmpty() || m_newCode.isEmpty() || source.compare(m_newCode, Qt::CaseInsensitive) == 0)
        return;
    auto from = Connection::open(m_store.accountSetLink(m_settings, source));
    auto to = Connection::open(m_store.accountSetLink(m_settings, m_newCode));
    static const char* tables[] = {"AREA", "VENDOR", "CLIENT", "goodstype", "goods", "GoodsUNIT", "UNIT", "STORE",
                                   "RUKUTYPE", "CHUKUTYPE", "BUMEN", "EMPTYPE", "EMPLOY", "AREATREE", "GOODSTYPETREE",
                                   "BANK", "INTYPE", "OUTTYPE", "PAYTYPE", "XIANGMU", "STOREPLLLMBM", "STOREPLLLMBD",
                                   "STOREZZCXMBM", "STOREZZCXMBD", "STORECPJCMBM", "STORECPJCMBD"};
    const QStringList present = to->dialect().tables(*to);
    const auto has = [&](const QString& t) {
        for (const QString& p : present)
            if (p.compare(t, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    {
        // All or nothing: a failure leaves the new set as it was created.
        Transaction t(*to);
        for (const char* name : tables) {
            const QString table = QString::fromLatin1(name);
            if (!has(table))
                continue;
            // The new set's own starting rows give way to the source's.
            to->exec(QStringLiteral("DELETE FROM %1").arg(table));
            copyTable(*from, *to, table);
        }
        to->exec(QStringLiteral("DELETE FROM KEYVALUETABLE"));
        to->exec(QStringLiteral("update client set suramt=0 ,scamt=0,balance=0,beginamount=0 "));
        to->exec(QStringLiteral("update vendor set suramt=0 ,spamt=0,balance=0,beginamount=0 "));
        to->exec(QStringLiteral("update bank set beginamount=0 "));
        copyTable(*from, *to, QStringLiteral("KEYVALUETABLE"));
        t.commit();
    }
    info(QStringLiteral("引入基础资料成功！"));
    BitBtnServerClick();
}

void TFrmLogin::ButtonDelteClick()
{
    const QString db = selectedCode(ui->DBGrid1);
    if (m_list.isEmpty() || db.isEmpty()) {
        info(QStringLiteral("没有可删除的帐套！"));
        return;
    }
    if (!TKorvexADOSecurity::AskYesNo(QStringLiteral("帐套删除后不能用了!,现在把\"") + db + QStringLiteral("\"帐套删除吗？"),
                                      appTitle())) {
        BitBtnServerClick();
        return;
    }
    QString adminLink;
    if (!openAdmin(adminLink, false))
        return;
    if (!ServerAdmin::isValidName(db))
        throw KxError(QStringLiteral("帐套编码“%1”不合法，不能删除").arg(db));
    const ServerAdmin admin(LinkString::parse(adminLink));
    try {
        if (admin.exists(db))
            admin.drop(db);
    } catch (const DbError& e) {
        if (e.nativeCode() == QLatin1String("55006"))
            throw KxError(QStringLiteral("帐套\"") + db + QStringLiteral("\"正在被其他用户使用，不能删除！"));
        throw;
    }
    AccountRegistry::remove(*m_main, db, m_sec.ProgName);
    info(QStringLiteral("成功删除\"") + db + QStringLiteral("\"帐套！"));
    BitBtnServerClick();
}

} // namespace kx
