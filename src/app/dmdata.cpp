/*
 * Holds the program's one data module: the account set's connection and a fixed list of named
 * lookup tables over base data such as stock types, goods, stores, vendors, clients and employees.
 * The constructor creates the tables and registers the instance globally, where dmData() and
 * instance() find it. ConnectDatabase or useConnection opens every lookup, and each reopen emits a
 * signal that combo boxes bound by BindLookupItems use to refill themselves. The name lookups and
 * row fillers locate a lookup row and copy its columns into a bill row with type conversion. The
 * price, invoice, stock, cost, key and bill-number services call stored procedures through
 * connection() and read their outputs by position.
 */
#include "app/dmdata.h"

#include "app/apphooks.h"
#include "app/global.h"
#include "app/routines.h"
#include "app/systeminfo.h"
#include "server/setupgrade.h"
#include "support/guard.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QWidget>


namespace kx {

namespace {

// The instance the constructor last registered; only that same instance's destructor clears it.
TDmData* g_instance = nullptr;

// One column list for both goods views, Look_goods and Look_GoodsBaseUnit, so the fillers can read
// the same columns from either.
const char* kGoodsColumns =
    "GoodsID, code, name, unitNAME, UNITID, UNIT, EnglishiName, SPECNAME, INF_COSTINGTYPEID, storeid, MAXPPRICE, "
    "MINSPRICE, danzhong, oldcode, Factory, modelname, makearea, VENDORFLAG, LongName, Rate, Unit1, UNIT2, rate1, "
    "rate2, VALIDDAY";

struct LookupDef {
    const char* name;
    QString sql;
};

// Built anew on each call, this list is the single source for the tables the constructor creates,
// for lookupOrder and for what OpenLookups opens, so an entry added here exists, opens and is
// listed in this order.
QList<LookupDef> lookupDefs()
{
    const QString goodsCols = QString::fromLatin1(kGoodsColumns);
    return {
        {"Look_RKLB", QStringLiteral("select * from RUKUTYPE")},
        {"Look_CKLB", QStringLiteral("select * from chukutype")},
        {"Look_goods", QStringLiteral("select %1 from VIEWGOODSUNIT2013").arg(goodsCols)},
        {"LookGoodsADQry", QStringLiteral("select *  from goods order by code")},
        {"Look_stock", QStringLiteral("select * from STORE  order by code")},
        {"Look_VENDOR", QStringLiteral("select * from VENDOR order by code")},
        {"Look_CLIENT", QStringLiteral("select  * from CLIENT order by code")},
        {"Look_GoodsType", QStringLiteral("select * from GoodsType")},
        {"Look_YEWUYUAN", QStringLiteral("select *  from EMPLOY order by code")},
        {"Look_EMPTYPE", QStringLiteral("select * from EMPTYPE")},
        {"Look_Area", QStringLiteral("select * from area")},
        {"Look_BUMEN", QStringLiteral("select *  from BUMEN ")},
        {"Look_XIANGMU", QStringLiteral("select *  from XIANGMU")},
        {"LOOK_BANK", QStringLiteral("select *  from BANK")},
        {"LOOK_INTYPE", QStringLiteral("select * from INTYPE")},
        {"LOOK_OUTTYPE", QStringLiteral("select * from OUTTYPE")},
        {"LOOK_PAYTYPE", QStringLiteral("select *  from PAYTYPE")},
        {"Look_goodsUNIT", QStringLiteral("select GoodsID,unitID  from goodsUNIT  WHERE UNITTYPE=1")},
        {"LOOK_INF_COSTINGTYPE", QStringLiteral("select * from INF_COSTINGTYPE")},
        {"LOOK_INvoiceTYPE", QStringLiteral("select * from INVOICETYPE")},
        {"LOOK_SFKTYPE_SK", QStringLiteral("select * from SFKTYPE  WHERE FLAG=1")},
        {"LOOK_SFKTYPE_FK", QStringLiteral("select * from SFKTYPE  WHERE FLAG=0")},
        {"Look_GoodsBaseUnit", QStringLiteral("select %1 from VIEWGOODSBaseUNIT2013").arg(goodsCols)},
    };
}

// Shows a warning dialog and returns; it does not abort the caller.
void warn(const QString& text) { TAccessDialog().ShowWarning(text); }

enum class As { Text, Int, Float };

// A null becomes an empty string, 0 or 0.0 rather than staying null, so the target field is always
// overwritten; Int rounds through double, e.g. 2.6 gives 3, and text that is not a number gives 0.
QVariant convert(const QVariant& v, As as)
{
    switch (as) {
    case As::Text: return v.isNull() ? QString() : v.toString();
    case As::Int: return v.isNull() ? 0 : int(qRound64(v.toDouble()));
    case As::Float: return v.isNull() ? 0.0 : v.toDouble();
    }
    // Reached only for a value outside the three enumerators, which is then passed through
    // unconverted.
    return v;
}

// One copy step: the lookup column read, the row field written, and the conversion, which defaults
// to text.
struct Copy {
    const char* from;
    const char* to;
    As as = As::Text;
};

// Copies run in list order from row r of the lookup, each through setField on the row.
void copyColumns(const LookupTable& t, int r, RowAccess& row, std::initializer_list<Copy> copies)
{
    for (const Copy& c : copies)
        row.setField(QString::fromLatin1(c.to), convert(t.value(r, QString::fromLatin1(c.from)), c.as));
}

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

// The tables stay closed until a connection is given; registering here replaces any instance
// registered earlier.
TDmData::TDmData()
{
    for (const LookupDef& d : lookupDefs()) {
        m_lookups.push_back(std::make_unique<LookupTable>(QString::fromLatin1(d.name), d.sql));
    }
    g_instance = this;
}

TDmData::~TDmData()
{
    // The check keeps the destruction of an older, already replaced instance from unregistering
    // the newer one.
    if (g_instance == this)
        g_instance = nullptr;
}

TDmData* TDmData::instance() { return g_instance; }

// Throws instead of answering null, for callers that cannot go on without the module; instance()
// answers null for those that can.
TDmData& dmData()
{
    if (!g_instance)
        throw KxError(QStringLiteral("数据模块尚未建立"));
    return *g_instance;
}

// Every service below goes through here, so with no connection or a closed one each raises KxError
// before calling any procedure.
Connection& TDmData::connection()
{
    if (!m_conn || !m_conn->isOpen())
        throw KxError(QStringLiteral("尚未连接到帐套数据库"));
    return *m_conn;
}

void TDmData::ConnectDatabase(const QString& linkStr)
{
    // The connection object stays the same one for good: the windows' datasets and the lookups hold it.
    const LinkString link = LinkString::parse(linkStr);
    if (!m_conn)
        m_conn = std::make_unique<Connection>();
    // The session flag is set before the connection is opened.
    m_conn->setProgramSession(true);
    // The first attempt swallows any exception and closes the connection; if the set is still not
    // connected, the second reopen is unguarded, so its failure reaches the caller and the upgrade
    // and lookups are skipped.
    try {
        m_conn->reopen(link);
    } catch (...) {
        m_conn->close();
    }
    if (!isConnected())
        m_conn->reopen(link);
    // Sets made by earlier builds are brought to what new sets are made with, once per set and build; a
    // failure goes to the error log and is tried at the next start.
    server::upgradeOpenedSet(*m_conn, [](const QString& failure) { WriteErrorLog(failure); });
    // Opened after the upgrade, the lookups read the upgraded set.
    OpenLookups();
}

// Takes ownership of the given connection, destroying the previous object; a null connection makes
// OpenLookups throw through connection().
void TDmData::useConnection(std::unique_ptr<Connection> c)
{
    m_conn = std::move(c);
    if (m_conn)
        m_conn->setProgramSession(true);
    OpenLookups();
}

QStringList TDmData::lookupOrder()
{
    QStringList names;
    for (const LookupDef& d : lookupDefs())
        names << QString::fromLatin1(d.name);
    return names;
}

// An exact name wins over a case-insensitive one, so "look_goods" still finds "Look_goods"; an
// unknown name throws.
LookupTable& TDmData::lookup(const QString& name)
{
    for (const auto& t : m_lookups)
        if (t->name() == name)
            return *t;
    for (const auto& t : m_lookups)
        if (t->name().compare(name, Qt::CaseInsensitive) == 0)
            return *t;
    throw KxError(QStringLiteral("没有名为“%1”的查找数据集").arg(name));
}

void TDmData::OpenLookups()
{
    // Throws before touching any table when there is no open connection.
    Connection& c = connection();
    for (const LookupDef& d : lookupDefs()) {
        LookupTable& t = lookup(QString::fromLatin1(d.name));
        // The two category lists are only opened: an open one stays as it is.
        const bool openOnly = qstrcmp(d.name, "Look_RKLB") == 0 || qstrcmp(d.name, "Look_CKLB") == 0;
        if (openOnly) {
            if (!t.isOpen())
                t.open(c);
            continue;
        }
        // Closing first makes an already open table read its rows again.
        t.close();
        t.open(c);
    }
    // An empty name means every lookup; BindLookupItems refills on it.
    Q_EMIT m_signals.reopened(QString());
}

// The signal carries the table's own name rather than the argument, so an argument differing only
// in case still reaches the listeners of that table.
void TDmData::ReopenLookup(const QString& name)
{
    LookupTable& t = lookup(name);
    t.close();
    t.open(connection());
    Q_EMIT m_signals.reopened(t.name());
}

// Fills the box with the text column shown and the key column as item data, then refills on every
// reopen of that lookup or of all lookups; without a box or a data module nothing is bound.
void BindLookupItems(QComboBox* box, const QString& lookup, const QString& keyColumn, const QString& textColumn)
{
    TDmData* dm = TDmData::instance();
    if (!box || !dm)
        return;
    const auto fill = [box, lookup, keyColumn, textColumn] {
        TDmData* dm = TDmData::instance();
        if (!dm)
            return;
        // The chosen key is kept across the refill and matched again as trimmed text; when it is
        // gone, or nothing was chosen, index -1 leaves the box with no selection.
        const QVariant chosen = box->currentIndex() >= 0 ? box->currentData() : QVariant();
        // The blocker lasts to the end of the lambda, so neither the clearing, the adding nor the
        // final setCurrentIndex emits a signal.
        const QSignalBlocker quiet(box);
        box->clear();
        LookupTable& t = dm->lookup(lookup);
        for (int r = 0; r < t.size(); ++r)
            box->addItem(t.value(r, textColumn).toString(), t.value(r, keyColumn));
        int at = -1;
        // The loop stops at the first match and does not run at all when nothing was chosen.
        for (int i = 0; i < box->count() && at < 0 && !chosen.isNull(); ++i)
            if (box->itemData(i).toString().trimmed() == chosen.toString().trimmed())
                at = i;
        box->setCurrentIndex(at);
    };
    fill();
    // The box is the context object, so the connection ends when the box is destroyed; the lambda
    // looks the instance up again on each refill.
    QObject::connect(dm->lookupSignals(), &LookupSignals::reopened, box, [fill, lookup](const QString& name) {
        if (name.isEmpty() || name.compare(lookup, Qt::CaseInsensitive) == 0)
            guarded(fill);
    });
}

// --- name lookups ------------------------------------------------------------------------------

QString TDmData::nameOf(const QString& lookupName, const QString& keyColumn, const QString& key, const QString& resultColumn)
{
    LookupTable& t = lookup(lookupName);
    const int r = t.locate(keyColumn, key);
    // An unknown key, or a null value in the result column, gives an empty string.
    return r < 0 ? QString() : text(t.value(r, resultColumn));
}

QString TDmData::GetStoreName(const QString& id) { return nameOf("Look_stock", "STOREID", id, "STOREname"); }
QString TDmData::GetVendorName(const QString& id) { return nameOf("Look_VENDOR", "VENDORID", id, "Name"); }
QString TDmData::GetClientName(const QString& id) { return nameOf("Look_CLIENT", "CLIENTID", id, "Name"); }
QString TDmData::GetEmployName(const QString& id) { return nameOf("Look_YEWUYUAN", "EMPID", id, "NAME"); }
QString TDmData::GetEmpTypeName(const QString& code) { return nameOf("Look_EMPTYPE", "CODE", code, "Name"); }
QString TDmData::GetBumenName(const QString& id) { return nameOf("Look_BUMEN", "BUMENID", id, "BUMENName"); }
QString TDmData::GetXiangmuName(const QString& id) { return nameOf("Look_XIANGMU", "XIANGMUID", id, "XIANGMUName"); }
QString TDmData::GetBankName(const QString& id) { return nameOf("LOOK_BANK", "BANKID", id, "BANKName"); }
QString TDmData::GetPayTypeName(const QString& id) { return nameOf("LOOK_PAYTYPE", "PAYTYPEID", id, "PAYTYPEName"); }
QString TDmData::GetGoodsTypeLongName(const QString& l) { return nameOf("Look_GoodsType", "LCODE", l, "LongName"); }
QString TDmData::GetGoodsTypeName(const QString& l) { return nameOf("Look_GoodsType", "LCODE", l, "Name"); }
QString TDmData::GetAreaLongName(const QString& l) { return nameOf("Look_Area", "LCODE", l, "LongName"); }
QString TDmData::GetAreaName(const QString& l) { return nameOf("Look_Area", "LCODE", l, "Name"); }
// Matches the given text against the ENGLISHINAME column of the goods lookup and answers its
// GoodsID.
QString TDmData::GetGoodsIDByBarcode(const QString& b) { return nameOf("Look_goods", "ENGLISHINAME", b, "GoodsID"); }

// --- row fillers -------------------------------------------------------------------------------

void TDmData::FillGoodsColumns(RowAccess& row, bool)
{
    // Locating on both GoodsID and UNITID picks the lookup row for the row's own unit; an unknown
    // goods/unit pair leaves the row untouched. The bool argument is not used.
    LookupTable& t = lookup("Look_goods");
    const int r = t.locate("GoodsID", row.field("GoodsID"), "UNITID", row.field("UNITID"));
    if (r < 0)
        return;
    copyColumns(t, r, row,
                {{"CODE", "goodsCODE"}, {"name", "goodsname"}, {"unitNAME", "unit"}, {"SPECNAME", "SPECNAME"},
                 {"INF_COSTINGTYPEID", "INF_COSTINGTYPEID", As::Int}, {"VENDORFLAG", "VENDORFLAG", As::Int},
                 {"maxpprice", "maxpprice", As::Float}, {"MINSprice", "MINSprice", As::Float}, {"OLDCODE", "OLDCODE"},
                 {"MODELNAME", "MODELNAME"}, {"MAKEAREA", "MAKEAREA"}, {"Factory", "Factory"}});
}

void TDmData::FillGoodsUnitColumns(RowAccess& row, bool)
{
    LookupTable& t = lookup("Look_goods");
    // Like FillGoodsColumns, plus the base and auxiliary units with their rates and the VALIDDAY
    // field.
    const int r = t.locate("GoodsID", row.field("GoodsID"), "UNITID", row.field("UNITID"));
    if (r < 0)
        return;
    copyColumns(t, r, row,
                {{"CODE", "goodsCODE"}, {"name", "goodsname"}, {"Longname", "Longname"}, {"unitNAME", "unit"},
                 {"unit", "unitBase"}, {"Rate", "Rate", As::Float}, {"unit1", "unit1"}, {"unit2", "unit2"},
                 {"Rate1", "Rate1", As::Float}, {"Rate2", "Rate2", As::Float}, {"SPECNAME", "SPECNAME"},
                 {"INF_COSTINGTYPEID", "INF_COSTINGTYPEID", As::Int}, {"VALIDDAY", "VALIDDAY", As::Int},
                 {"maxpprice", "maxpprice", As::Float}, {"MINSprice", "MINSprice", As::Float}, {"OLDCODE", "OLDCODE"},
                 {"MODELNAME", "MODELNAME"}, {"MAKEAREA", "MAKEAREA"}, {"Factory", "Factory"}});
}

void TDmData::FillGoodsColumnsByCode(RowAccess& row, bool withUnit)
{
    LookupTable& t = lookup("Look_goods");
    // Located by the row's GoodsCODE against the lookup's CODE; withUnit also copies the lookup's
    // unit column into the row's unit.
    const int r = t.locate("CODE", row.field("GoodsCODE"));
    if (r < 0)
        return;
    copyColumns(t, r, row, {{"name", "goodsname"}});
    if (withUnit)
        copyColumns(t, r, row, {{"unit", "unit"}});
    copyColumns(t, r, row,
                {{"SPECNAME", "SPECNAME"}, {"VENDORFLAG", "VENDORFLAG", As::Int}, {"OLDCODE", "OLDCODE"},
                 {"MODELNAME", "MODELNAME"}, {"MAKEAREA", "MAKEAREA"}, {"Factory", "Factory"}});
}

void TDmData::FillVisibleGoodsColumns(RowAccess& row, bool)
{
    LookupTable& t = lookup("Look_goods");
    const int r = t.locate("GoodsID", row.field("GoodsID"));
    if (r < 0)
        return;
    // Every target field must exist in the row, since it is read first; only the visible ones are
    // written, through setValue instead of setField.
    static const std::initializer_list<Copy> copies = {
        {"CODE", "goodsCODE"}, {"name", "goodsname"}, {"unit", "unit"},   {"SPECNAME", "SPECNAME"},
        {"MODELNAME", "MODELNAME"}, {"OLDCODE", "OLDCODE"}, {"Factory", "Factory"}, {"MAKEAREA", "MAKEAREA"},
        {"LongName", "LongName"}};
    for (const Copy& c : copies) {
        const QString to = QString::fromLatin1(c.to);
        row.field(to);  // raises when missing
        if (row.isVisible(to))
            row.setValue(to, convert(t.value(r, QString::fromLatin1(c.from)), c.as));
    }
}

void TDmData::FillBaseUnitColumns(RowAccess& row, bool)
{
    // Reads the base-unit view by GoodsID alone and, unlike FillGoodsUnitColumns, copies no
    // maximum or minimum price.
    LookupTable& t = lookup("Look_GoodsBaseUnit");
    const int r = t.locate("GoodsID", row.field("GoodsID"));
    if (r < 0)
        return;
    copyColumns(t, r, row,
                {{"CODE", "goodsCODE"}, {"name", "goodsname"}, {"Longname", "Longname"}, {"unitNAME", "unit"},
                 {"unit", "unitBase"}, {"Rate", "Rate", As::Float}, {"unit1", "unit1"}, {"unit2", "unit2"},
                 {"Rate1", "Rate1", As::Float}, {"Rate2", "Rate2", As::Float}, {"SPECNAME", "SPECNAME"},
                 {"INF_COSTINGTYPEID", "INF_COSTINGTYPEID", As::Int}, {"VALIDDAY", "VALIDDAY", As::Int},
                 {"OLDCODE", "OLDCODE"}, {"MODELNAME", "MODELNAME"}, {"MAKEAREA", "MAKEAREA"}, {"Factory", "Factory"}});
}

void TDmData::FillAuxUnit1(RowAccess& row, bool)
{
    LookupTable& t = lookup("Look_GoodsBaseUnit");
    const int r = t.locate("GoodsID", row.field("GoodsID"));
    if (r < 0)
        return;
    // Sets only the first auxiliary unit and its rate.
    copyColumns(t, r, row, {{"unit1", "unit1"}, {"Rate1", "Rate1", As::Float}});
}

void TDmData::FillBaseUnitID(RowAccess& row)
{
    // The lookup holds only rows with UNITTYPE=1, so the row gets the goods' unit of that type.
    LookupTable& t = lookup("Look_goodsUNIT");
    const int r = t.locate("GoodsID", row.field("GoodsID"));
    if (r < 0)
        return;
    copyColumns(t, r, row, {{"UNITID", "UNITID"}});
}

void TDmData::FillDefaultStore(RowAccess& row)
{
    LookupTable& t = lookup("Look_goods");
    const int r = t.locate("GoodsID", row.field("GoodsID"));
    if (r < 0)
        return;
    // Only a blank store is filled: a row store of "  " with goods store "01" becomes "01", while
    // a row store already set, or goods without a store, changes nothing.
    const QString goodsStore = text(t.value(r, "STOREID")).trimmed();
    const QString rowStore = text(row.field("STOREID")).trimmed();
    if (!goodsStore.isEmpty() && rowStore.isEmpty())
        row.setField("STOREID", goodsStore);
}

void TDmData::FillClientContact(RowAccess& row)
{
    // Copies name, contact, phone and address into the CLIENT_ fields; an unknown client changes
    // nothing.
    LookupTable& t = lookup("Look_CLIENT");
    const int r = t.locate("CLIENTID", row.field("CLIENTID"));
    if (r < 0)
        return;
    copyColumns(t, r, row,
                {{"name", "CLIENTName"}, {"CONTATOR", "CLIENT_CONTATOR"}, {"PHONE", "CLIENT_PHONE"},
                 {"address", "CLIENT_address"}});
}

void TDmData::FillVendorContact(RowAccess& row)
{
    // The vendor counterpart of FillClientContact, writing the VENDOR_ fields.
    LookupTable& t = lookup("Look_VENDOR");
    const int r = t.locate("VENDORID", row.field("VENDORID"));
    if (r < 0)
        return;
    copyColumns(t, r, row,
                {{"name", "VENDORName"}, {"CONTATOR", "VENDOR_CONTATOR"}, {"PHONE", "VENDOR_PHONE"},
                 {"address", "VENDOR_address"}});
}

// --- prices, invoices, checks --------------------------------------------------------------------

double TDmData::firstPositivePrice(const QString& procedure, const QVariantList& inputs, int candidates)
{
    // Answers the first positive PRICE among the first `candidates` rows: with rows 0, 12.5, 9 and
    // 3 candidates it gives 12.5, while with rows 0, 0, 9 and 2 candidates it gives 0. No rows or
    // no PRICE column also give 0.
    const ProcResult res = connection().call(procedure, inputs);
    if (!res.rows)
        return 0;
    const RowSet& rows = *res.rows;
    const int price = rows.indexOf(QStringLiteral("PRICE"));
    if (price < 0)
        return 0;
    for (int i = 0; i < candidates && i < rows.size(); ++i) {
        const double p = rows.value(i, price).toDouble();
        if (p > 0)
            return p;
    }
    return 0;
}

double TDmData::GetSalesPrice(const QString& clientId, const QString& goodsId, const QString& unitId)
{
    // Up to three sales price rows are tried, against two for purchase prices below.
    return firstPositivePrice(QStringLiteral("GETGOODS_XSPRICE"), {clientId, goodsId, unitId}, 3);
}

double TDmData::GetPurchasePrice(const QString& vendorId, const QString& goodsId, const QString& unitId)
{
    return firstPositivePrice(QStringLiteral("GETGOODS_CGPRICE"), {vendorId, goodsId, unitId}, 2);
}

double TDmData::GetLastInPrice(const QString& goodsId, const QString& unitId)
{
    // Any failure, including a missing connection, gives 0 instead of an exception.
    try {
        return connection().call(QStringLiteral("GET_Last_INPRICE "), {goodsId, unitId}).output(2).toDouble();
    } catch (...) {
        return 0;
    }
}

QString TDmData::GetInvoiceKindName(int kind)
{
    // Any other kind gives an empty name.
    switch (kind) {
    case 1: return QStringLiteral("收据");
    case 2: return QStringLiteral("普通发票");
    case 3: return QStringLiteral("增值税发票");
    default: return QString();
    }
}

void TDmData::FillInvoiceStatus(RowAccess& row)
{
    try {
        const QString billId = text(row.field("BILLID"));
        const int billType = row.field("BILLTYPE").toInt();
        // Outputs 2 to 7 map in order onto the status, number, date, type name, total quantity and
        // un-invoiced quantity fields.
        const ProcResult res = connection().call(QStringLiteral("GET_FaPiao_NO"), {billId, billType});
        row.setField("FaPiaoFlag_NAME", text(res.output(2)));
        row.setField("FaPiao_NO", text(res.output(3)));
        row.setField("FaPiaoDATE", text(res.output(4)));
        row.setField("FaPiaoTypeName", text(res.output(5)));
        row.setField("SUMQTY", res.output(6).toDouble());
        row.setField("WeiKaiPiao", res.output(7).toDouble());
    } catch (...) {
        // Any failure leaves the fields written so far.
    }
}

bool TDmData::HasStockAlarm()
{
    // The previous alarm rows are cleared first, so a call that throws leaves none; the rows are
    // kept on the module for later reading.
    m_alarmRows = RowSet();
    const ProcResult res = connection().call(QStringLiteral("STORELEDGER_BJ"), {SystemInfo.YYYYMM});
    if (res.rows)
        m_alarmRows = *res.rows;
    return !m_alarmRows.isEmpty();
}

void TDmData::RecomputePeriodCost()
{
    QWidget* box = nullptr;
    try {
        // The wait box is removed before any warning is shown; success needs output 1 to equal 2,
        // any other value gives the first warning, and an exception gives the second, so nothing
        // escapes.
        box = createWaitBox(QStringLiteral("正在进行重算本期成本工作，请稍候......"));
        const ProcResult res = connection().call(QStringLiteral("STORE_Calculate_Aprice;1"), {SystemInfo.YYYYMM});
        delete box;
        // Clearing the pointer keeps the catch from deleting the box a second time if the warning
        // throws.
        box = nullptr;
        if (res.output(1).toInt() != 2)
            warn(QStringLiteral("不可知原因导致重算本期成本失败000，请查明后再来进行重算本期成本！"));
    } catch (...) {
        delete box;
        warn(QStringLiteral("不可知原因导致重算本期成本失败，请查明后再来进行重算本期成本！"));
    }
}

bool TDmData::IsQueryEmpty(const QString& sql)
{
    return connection().query(sql).isEmpty();
}

void TDmData::RunUpdateData()
{
    // Its result is ignored and its failures propagate to the caller.
    connection().call(QStringLiteral("UPDATE_DATA"));
}

// --- keys and bill numbers -----------------------------------------------------------------------

QString TDmData::GetKeyValue(const QString& procedure, const QString& tableName)
{
    QString key;
    try {
        // A failure is re-raised with the table name, and a blank key after trimming is an error
        // too, so callers never receive an empty key.
        key = text(connection().call(procedure, {tableName}).output(1)).trimmed();
    } catch (const KxError& e) {
        throw KxError(QStringLiteral("取表“%1”的新关键字失败：%2").arg(tableName, e.message()));
    }
    if (key.isEmpty())
        throw KxError(QStringLiteral("取表“%1”的新关键字失败：服务器没有返回关键字").arg(tableName));
    return key;
}

QString TDmData::GetBillNo(const QString& table, const QString& sysdate, const QString& inoutFlag)
{
    QString no;
    try {
        const ProcResult res = connection().call(QStringLiteral("GET_BILL_NO"), {table, sysdate, inoutFlag});
        // The number is output 3, trimmed; a blank number is raised as an error, like a failed
        // call.
        no = text(res.output(3)).trimmed();
    } catch (const KxError& e) {
        throw KxError(QStringLiteral("取单据编号失败：%1").arg(e.message()));
    }
    if (no.isEmpty())
        throw KxError(QStringLiteral("取单据编号失败：服务器没有返回编号"));
    return no;
}

double TDmData::GetEPrice(const QString& goodsId, const QString& storeId)
{
    // Unlike GetLastInPrice, a failure here propagates instead of giving 0.
    return connection().call(QStringLiteral("GET_EPRICE "), {goodsId, storeId}).output(2).toDouble();
}

double TDmData::GetGoodsQty(const QString& storeId, const QString& goodsId, const QString& yyyymm)
{
    // Answers output 3 of the procedure for the given store, goods and period.
    return connection().call(QStringLiteral("GETGOODSIDEQTY"), {storeId, goodsId, yyyymm}).output(3).toDouble();
}

} // namespace kx
