#include "server/demodata.h"

#include "data/billkinds.h"
#include "data/connection.h"
#include "data/ordertakeover.h"
#include "data/procedures.h"
#include "server/period.h"
#include "server/settlement.h"
#include "server/stockcount.h"
#include "support/decimalround.h"
#include "support/errors.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace kx::server {

namespace {

using Columns = std::vector<std::pair<QString, QVariant>>;

struct Category {
    const char* top;
    const char* name;
    std::vector<const char*> items;
    const char* unit;   // base unit
    const char* box;    // packing unit
    int rate;           // base units a box
    double price;       // typical purchase price of a base unit
};

// The company trades household goods: five families of goods, two categories each.
const std::vector<Category>& categories()
{
    static const std::vector<Category> c{
        {"电器", "厨房电器", {"电饭煲", "电水壶", "微波炉", "电磁炉", "豆浆机", "榨汁机"}, "台", "箱", 4, 160},
        {"电器", "生活电器", {"电风扇", "吸尘器", "电熨斗", "加湿器", "吹风机"}, "台", "箱", 6, 120},
        {"日用品", "洗护用品", {"洗发水", "沐浴露", "牙膏", "香皂", "洗衣液"}, "瓶", "箱", 24, 18},
        {"日用品", "纺织品", {"毛巾", "浴巾", "枕套", "床单"}, "条", "包", 20, 22},
        {"食品饮料", "饮料", {"矿泉水", "果汁", "茶饮料", "咖啡"}, "瓶", "箱", 24, 3.5},
        {"食品饮料", "零食", {"饼干", "薯片", "坚果", "巧克力"}, "包", "箱", 30, 9},
        {"文具办公", "纸品", {"复印纸", "笔记本", "便签纸"}, "包", "箱", 10, 16},
        {"文具办公", "书写工具", {"中性笔", "铅笔", "记号笔", "荧光笔"}, "支", "盒", 12, 1.8},
        {"五金工具", "手动工具", {"扳手", "螺丝刀", "钳子", "卷尺"}, "把", "箱", 20, 25},
        {"五金工具", "电动工具", {"电钻", "角磨机", "电锤"}, "台", "箱", 2, 260},
    };
    return c;
}

const char* const kBrands[] = {"美佳", "华乐", "康顺", "金帆", "利达", "宏图", "恒信", "佳美"};
const char* const kSpecs[] = {"标准型", "加大型", "经济型", "豪华型"};

struct Region {
    const char* area;
    const char* province;
    std::vector<const char*> cities;
};

const std::vector<Region>& regions()
{
    static const std::vector<Region> r{
        {"华南", "广东", {"广州", "深圳", "佛山", "东莞"}}, {"华南", "广西", {"南宁", "桂林"}},
        {"华南", "福建", {"厦门", "福州"}},                 {"华东", "上海", {"上海"}},
        {"华东", "江苏", {"南京", "苏州"}},                 {"华东", "浙江", {"杭州", "宁波"}},
        {"华北", "北京", {"北京"}},                         {"华北", "河北", {"石家庄"}},
        {"西南", "四川", {"成都"}},                         {"西南", "重庆", {"重庆"}},
    };
    return r;
}

const char* const kShops[] = {"百货有限公司", "连锁超市", "商贸有限公司", "电器商行", "便利店", "贸易公司", "家居广场", "批发部"};
const char* const kMakers[] = {"电器制造厂", "日化有限公司", "食品厂", "纸业有限公司", "五金制品厂", "纺织品公司", "实业有限公司"};
const char* const kPeople[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨帆", "赵磊", "黄敏"};
const char* const kStores[] = {"总仓库", "门市部仓库", "华东分仓", "退货仓"};
// The clients' levels, one after the other: a few large first-level accounts, most of the second and
// third level, a few small ones of the fourth and fifth.
const int kClientLevels[] = {2, 3, 1, 3, 2, 4, 3, 2, 5, 3};

// The operator who makes and posts the demo's bills.
const QString kOperator = QStringLiteral("系统管理员");

// The value-added tax rate, in percent, of the demo's taxed bills, and so the set's default rate of a new
// purchase or sales line.
constexpr double kTaxRate = 13;

struct Goods {
    QString id, name;
    QString unit, box; // UNITIDs
    int rate = 1;
    double pprice = 0, sprice = 0;
    int costing = 1;
};

struct Batch {
    QString flowId, code;
    int store = 0;
    double left = 0;
};

struct Line {
    int goods = -1;
    bool box = false;
    double qty = 0;      // in the line's unit
    double price = 0;    // untaxed, of the line's unit
    int store = 0;
    QString batch, reFlow;
    std::optional<double> book, counted, aprice; // a count line
    Columns taken;       // an order line taken over: the columns the order-line picker fills
};

// A posted order with lines still to receive or deliver; of a sales order, what is left of each line.
struct OpenLine {
    QString itemNo;
    int goods = -1, store = 0;
    double rate = 1;     // base units a line unit
    double left = 0;     // in the line's unit
};

struct OpenOrder {
    QString billId, code, party;
    QDate date;
    std::vector<OpenLine> lines;
};

class Demo {
public:
    Demo(Connection& c, const DemoPlan& p) : m_c(c), m_p(p), m_rng(p.seed) {}

    DemoSummary run()
    {
        masterData();
        opening();
        const QDate first = m_p.buildMonth.addMonths(-m_p.closedMonths);
        timed([&] { check(enableAccountSet(m_c, period(first), first)); });
        for (int m = 0; m <= m_p.closedMonths; ++m) {
            const QDate month = first.addMonths(m);
            const bool current = m == m_p.closedMonths;
            business(month, current);
            if (!current)
                timed([&] { check(closePeriod(m_c, period(month))); });
        }
        // The logs keep the hour a posting or closing was done; the demo's are set to the evening of the
        // bill's day and the morning after the month, so the same plan gives the same rows.
        Transaction tx(m_c);
        m_c.exec(QStringLiteral("UPDATE POSTLOG SET POSTTIME = CAST(BILLDATE AS VARCHAR(10)) || ' 18:00:00'"));
        for (const auto& r : m_c.query(QStringLiteral("SELECT YYYYMM, NEXTYYYYMM FROM PERIODCLOSE")).rows)
            m_c.exec(QStringLiteral("UPDATE PERIODCLOSE SET CLOSETIME = ? WHERE YYYYMM = ?"),
                     {r[1].toString().left(4) + QLatin1Char('-') + r[1].toString().mid(4, 2) + QStringLiteral("-01 09:00:00"), r[0]});
        tx.commit();
        return m_sum;
    }

private:
    Connection& m_c;
    DemoPlan m_p;
    std::mt19937 m_rng;
    DemoSummary m_sum;

    std::vector<QString> m_stores, m_clients, m_vendors, m_emps, m_payTypes;
    std::vector<Goods> m_goods;
    std::map<std::pair<int, int>, double> m_stock; // (goods, store) -> base quantity
    std::map<int, std::vector<Batch>> m_batches;   // batch goods -> batches in stock
    std::map<QString, int> m_goodsIndex, m_storeIndex;
    std::deque<OpenOrder> m_orders[2];             // open purchase and sales orders, oldest first
    QString m_lastCode;                            // the number and line keys of the bill saved last
    std::vector<QString> m_lastItems;
    std::vector<OpenOrder> m_short;                // purchase orders whose vendor will send no more

    static QString period(const QDate& d) { return d.toString(QStringLiteral("yyyyMM")); }

    static void check(const PeriodAnswer& a)
    {
        if (!a.done)
            throw KxError(QStringLiteral("演示帐套的期间处理被拒绝：") + a.text);
    }

    template <typename Fn>
    void timed(Fn fn)
    {
        QElapsedTimer t;
        t.start();
        fn();
        m_sum.pathMs += double(t.nsecsElapsed()) / 1e6;
    }

    int pick(int n) { return n <= 1 ? 0 : int(m_rng() % quint32(n)); }
    double between(double a, double b) { return a + (b - a) * double(m_rng() % 10001) / 10000.0; }
    static double price(double x) { return std::round(x * 100) / 100; }

    QString key(const QString& table) { return m_c.call(QStringLiteral("GETKEYVALUE"), {table}).output(1).toString(); }

    void insert(const QString& table, const Columns& cols)
    {
        QStringList names, marks;
        QVariantList values;
        for (const auto& [n, v] : cols) {
            names << n;
            marks << QStringLiteral("?");
            values << v;
        }
        m_c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                 values);
    }

    // A node of a code tree as the tree window makes it: the next four-digit code of the table whatever
    // the level (NextCode4), its code path (GOODSNOJS) and long name joined by " →", and its closure rows
    // by the tree procedure the window's rebuild calls.
    struct Tree {
        QString table, proc;
        int last = 0;                                            // the highest four-digit code
        std::map<QString, std::pair<QString, QString>> nodes;    // code -> (path, long name)
        std::map<QString, QString> tops;                         // top-level name -> code
        std::map<std::pair<QString, QString>, QString> children; // (parent code, name) -> code
    };

    Tree tree(const QString& table, const QString& proc)
    {
        Tree t;
        t.table = table;
        t.proc = proc;
        static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
        for (const auto& r : m_c.query(QStringLiteral("SELECT LCODE, NAME, PREVNO, GOODSNOJS, LONGNAME FROM %1 ORDER BY LCODE").arg(table)).rows) {
            const QString code = r[0].toString().trimmed();
            const QString name = r[1].toString().trimmed();
            const QString parent = r[2].toString().trimmed();
            if (fourDigits.match(code).hasMatch())
                t.last = std::max(t.last, code.toInt());
            t.nodes[code] = {r[3].toString().trimmed(), r[4].toString().trimmed()};
            if (parent == QLatin1String("0000"))
                t.tops[name] = code;
            else
                t.children[{parent, name}] = code;
        }
        return t;
    }

    QString node(Tree& t, const QString& name, const QString& parent = {})
    {
        const QString code = QStringLiteral("%1").arg(++t.last, 4, 10, QLatin1Char('0'));
        const auto up = t.nodes.find(parent);
        const QString path = up == t.nodes.end() ? code : up->second.first + code;
        const QString longName = up == t.nodes.end() ? name : up->second.second + QStringLiteral(" →") + name;
        insert(t.table, {{"LCODE", code}, {"NAME", name}, {"PREVNO", up == t.nodes.end() ? QStringLiteral("0000") : parent},
                         {"GOODSNOJS", path}, {"LONGNAME", longName}});
        m_c.call(t.proc, {code});
        t.nodes[code] = {path, longName};
        if (up == t.nodes.end())
            t.tops[name] = code;
        return code;
    }

    // The two trees: the top levels first, as an operator sets them up, then the nodes below them.
    template <typename Items, typename TopOf, typename NameOf>
    std::vector<QString> twoLevels(Tree& t, const Items& items, TopOf topOf, NameOf nameOf)
    {
        for (const auto& i : items)
            if (!t.tops.count(topOf(i)))
                node(t, topOf(i));
        std::vector<QString> out;
        for (const auto& i : items) {
            const QString parent = t.tops[topOf(i)];
            const auto known = t.children.find({parent, nameOf(i)});
            out.push_back(known != t.children.end() ? known->second : node(t, nameOf(i), parent));
        }
        return out;
    }

    // A code-table row keyed as its window keys it: the two-character key (four for departments) is
    // its code as well.
    QString codeRow(const QString& table, const char* keyColumn, Columns values, bool fourChars = false)
    {
        const QString id = m_c.call(fourChars ? QStringLiteral("GETKEYVALUE04") : QStringLiteral("GETKEYVALUE00"), {table})
                               .output(1)
                               .toString()
                               .trimmed();
        values.insert(values.begin(), {{keyColumn, id}, {"CODE", id}});
        insert(table, values);
        return id;
    }

    void masterData()
    {
        Transaction tx(m_c);
        // A line typed into a new bill starts at the rate the company's bills carry.
        m_c.exec(QStringLiteral("UPDATE ACCINFO SET XS_TAXRATE = ?, CG_TAXRATE = ? WHERE GUID = '0001'"), {kTaxRate, kTaxRate});
        // What the set already holds is used, not made twice: warehouses, units and departments by name,
        // categories and areas by name under their parent, clients and vendors up to their numbers.
        const auto byName = [&](const QString& sql) {
            std::map<QString, QString> m;
            for (const auto& r : m_c.query(sql).rows)
                m[r[1].toString().trimmed()] = r[0].toString().trimmed();
            return m;
        };
        const std::map<QString, QString> stores = byName(QStringLiteral("SELECT STOREID, STORENAME FROM STORE ORDER BY STOREID"));
        for (const char* s : kStores) {
            const auto known = stores.find(QString::fromUtf8(s));
            m_stores.push_back(known != stores.end() ? known->second : codeRow("STORE", "STOREID", {{"STORENAME", QString::fromUtf8(s)}}));
            m_storeIndex[m_stores.back()] = int(m_stores.size()) - 1;
        }
        const std::map<QString, QString> departments = byName(QStringLiteral("SELECT BUMENID, BUMENNAME FROM BUMEN ORDER BY BUMENID"));
        QStringList depts;
        for (const char* b : {"销售部", "采购部", "仓储部"}) {
            const auto known = departments.find(QString::fromUtf8(b));
            depts << (known != departments.end() ? known->second : codeRow("BUMEN", "BUMENID", {{"BUMENNAME", QString::fromUtf8(b)}}, true));
        }
        const QString& sales = depts[0];
        const QString& purchasing = depts[1];
        // Employee types: employees keep the type's code.
        QStringList types;
        for (const char* t : {"业务员", "采购员", "仓管员"})
            types << codeRow("EMPTYPE", "EMPTYPEID", {{"NAME", QString::fromUtf8(t)}});
        int n = 0;
        for (const char* p : kPeople) {
            const QString id = key(QStringLiteral("EMPLOY"));
            ++n;
            insert("EMPLOY", {{"EMPID", id}, {"CODE", QStringLiteral("E%1").arg(n, 3, 10, QLatin1Char('0'))},
                              {"NAME", QString::fromUtf8(p)}, {"BUMENID", depts[n % 3]}, {"EMPTYPEID", types[n % 3]}});
            m_emps.push_back(id);
        }
        // The company's bank accounts, and the ways it is paid and pays: cash, and transfers and cheques
        // through its main account.
        const QString bank = codeRow("BANK", "BANKID", {{"BANKNAME", QStringLiteral("中国工商银行天河支行")},
                                                        {"ACCOUNTNO", QStringLiteral("3602000109001234567")}});
        codeRow("BANK", "BANKID", {{"BANKNAME", QStringLiteral("中国建设银行体育西路支行")}, {"ACCOUNTNO", QStringLiteral("44001400101053012345")}});
        m_payTypes.push_back(codeRow("PAYTYPE", "PAYTYPEID", {{"PAYTYPENAME", QStringLiteral("现金")}}));
        m_payTypes.push_back(codeRow("PAYTYPE", "PAYTYPEID", {{"PAYTYPENAME", QStringLiteral("银行转帐")}, {"BANKID", bank}}));
        m_payTypes.push_back(codeRow("PAYTYPE", "PAYTYPEID", {{"PAYTYPENAME", QStringLiteral("支票")}, {"BANKID", bank}}));
        // Units by name, each once.
        std::map<QString, QString> units = byName(QStringLiteral("SELECT UNITID, UNITNAME FROM UNIT ORDER BY UNITID"));
        const auto unit = [&](const QString& name) {
            if (!units.count(name))
                units[name] = codeRow("UNIT", "UNITID", {{"UNITNAME", name}});
        };
        // Goods categories.
        Tree goodsTypes = tree(QStringLiteral("GOODSTYPE"), QStringLiteral("Bs_Update_GoodsTypeTree"));
        const std::vector<QString> leaves = twoLevels(
            goodsTypes, categories(), [](const Category& c) { return QString::fromUtf8(c.top); }, [](const Category& c) { return QString::fromUtf8(c.name); });
        // About 300 goods: every item in every brand until the count is reached, category by category.
        // Each goods' units are rows of its own, keyed as the goods window keys them.
        const int wanted = 300;
        int made = 0;
        for (int round = 0; made < wanted; ++round) {
            for (size_t ci = 0; ci < categories().size() && made < wanted; ++ci) {
                const Category& cat = categories()[ci];
                for (const char* item : cat.items) {
                    if (made >= wanted)
                        break;
                    const QString brand = QString::fromUtf8(kBrands[(round + ci) % std::size(kBrands)]);
                    Goods g;
                    g.id = key(QStringLiteral("GOODS"));
                    g.name = brand + QString::fromUtf8(item);
                    unit(QString::fromUtf8(cat.unit));
                    unit(QString::fromUtf8(cat.box));
                    g.unit = key(QStringLiteral("GOODSUNIT"));
                    g.box = key(QStringLiteral("GOODSUNIT"));
                    g.rate = cat.rate;
                    g.pprice = price(cat.price * between(0.7, 1.4));
                    g.sprice = price(g.pprice * between(1.18, 1.45));
                    // Most goods at the moving average; some kept by batch, some at the monthly average,
                    // some at a planned cost.
                    const int r = pick(20);
                    g.costing = r < 14 ? 1 : r < 16 ? 2 : r < 18 ? 3 : 4;
                    ++made;
                    insert("GOODS", {{"GOODSID", g.id},
                                     {"CODE", QStringLiteral("%1%2").arg(ci + 1, 2, 10, QLatin1Char('0')).arg(made, 4, 10, QLatin1Char('0'))},
                                     {"NAME", g.name},
                                     {"SPECNAME", QString::fromUtf8(kSpecs[pick(int(std::size(kSpecs)))])},
                                     {"UNIT", QString::fromUtf8(cat.unit)},
                                     {"LCODE", leaves[ci]},
                                     {"INF_COSTINGTYPEID", g.costing},
                                     {"PLANPRICE", g.costing == 4 ? price(g.pprice * 1.02) : 0.0},
                                     {"STOREID", m_stores[0]},
                                     {"VALIDDAY", g.costing == 2 ? 365 : 0}});
                    insert("GOODSUNIT", {{"GOODSID", g.id}, {"UNITID", g.unit}, {"UNITTYPE", 1}, {"UNITNAME", QString::fromUtf8(cat.unit)},
                                         {"RATE", 1}, {"PPRICE", g.pprice}, {"SPRICE", g.sprice}});
                    insert("GOODSUNIT", {{"GOODSID", g.id}, {"UNITID", g.box}, {"UNITTYPE", 2}, {"UNITNAME", QString::fromUtf8(cat.box)},
                                         {"RATE", g.rate}, {"PPRICE", price(g.pprice * g.rate)}, {"SPRICE", price(g.sprice * g.rate)}});
                    m_goodsIndex[g.id] = int(m_goods.size());
                    m_goods.push_back(g);
                }
            }
        }
        // Areas: regions and their provinces; 40 clients in the cities, 25 vendors.
        Tree areas = tree(QStringLiteral("AREA"), QStringLiteral("Bs_Update_AREATree"));
        const std::vector<QString> provinceCodes = twoLevels(
            areas, regions(), [](const Region& r) { return QString::fromUtf8(r.area); }, [](const Region& r) { return QString::fromUtf8(r.province); });
        std::vector<std::pair<QString, const Region*>> provinces;
        for (size_t i = 0; i < regions().size(); ++i)
            provinces.emplace_back(provinceCodes[i], &regions()[i]);
        for (const auto& r : m_c.query(QStringLiteral("SELECT CLIENTID FROM CLIENT ORDER BY CLIENTID")).rows)
            m_clients.push_back(r[0].toString().trimmed());
        for (const auto& r : m_c.query(QStringLiteral("SELECT VENDORID FROM VENDOR ORDER BY VENDORID")).rows)
            m_vendors.push_back(r[0].toString().trimmed());
        for (int i = int(m_clients.size()); i < 40; ++i) {
            const auto& [area, region] = provinces[size_t(i) % provinces.size()];
            const QString city = QString::fromUtf8(region->cities[size_t(i / int(provinces.size())) % region->cities.size()]);
            const QString id = key(QStringLiteral("CLIENT"));
            const int emp = pick(3);
            insert("CLIENT", {{"CLIENTID", id}, {"CODE", QStringLiteral("KH%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                              {"NAME", city + QString::fromUtf8(kShops[(i * 3 + i / 8) % std::size(kShops)])},
                              {"AREAID", area}, {"AREANAME", QString::fromUtf8(region->province)},
                              {"LEV", kClientLevels[size_t(i) % std::size(kClientLevels)]}, {"BUMENID", sales},
                              {"EMPID", m_emps[size_t(emp)]}, {"EMPNAME", QString::fromUtf8(kPeople[emp])},
                              {"PHONE", QStringLiteral("0%1-%2").arg(20 + i * 7 % 700).arg(81000000 + i * 13577)},
                              {"BEGINAMOUNT", i % 4 == 0 ? price(between(2000, 20000)) : 0.0}});
            m_clients.push_back(id);
        }
        for (int i = int(m_vendors.size()); i < 25; ++i) {
            const auto& [area, region] = provinces[size_t(i * 3) % provinces.size()];
            const QString id = key(QStringLiteral("VENDOR"));
            insert("VENDOR", {{"VENDORID", id}, {"CODE", QStringLiteral("GYS%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                              {"NAME", QString::fromUtf8(region->cities[0]) + QString::fromUtf8(kBrands[i % std::size(kBrands)])
                                           + QString::fromUtf8(kMakers[i % std::size(kMakers)])},
                              {"AREAID", area}, {"AREANAME", QString::fromUtf8(region->province)}, {"BUMENID", purchasing},
                              {"PHONE", QStringLiteral("0%1-%2").arg(21 + i * 11 % 700).arg(62000000 + i * 24681)},
                              {"BEGINAMOUNT", i % 5 == 0 ? price(between(5000, 30000)) : 0.0}});
            m_vendors.push_back(id);
        }
        tx.commit();
    }

    // ---- bills ------------------------------------------------------------------------------------

    // Saves a bill as the bill window does (one transaction) and posts it through the ledger.
    QString bill(int type, const QDate& date, const QString& yyyymm, Columns master, const std::vector<Line>& lines, bool postIt = true)
    {
        const BillKind* k = billKindByType(type);
        QString id;
        QElapsedTimer t;
        t.start();
        {
            Transaction tx(m_c);
            id = key(k->masterTable());
            const QString code = m_c.call(QStringLiteral("GET_BILL_NO"), {k->masterTable(), date.toString(Qt::ISODate), QLatin1String(k->prefix), 0})
                                     .output(3)
                                     .toString();
            m_lastCode = code;
            master.insert(master.begin(), {{"BILLID", id}, {"CODE", code}, {"BILLDATE", date}, {"YYYYMM", yyyymm},
                                           {"MAKEMAN", kOperator}});
            if (!k->typeFromDatabase)
                master.emplace_back("BILLTYPE", type);
            insert(k->masterTable(), master);
            m_lastItems.clear();
            for (const Line& l : lines) {
                m_lastItems.push_back(key(k->detailTable()));
                insert(k->detailTable(), lineColumns(*k, id, m_lastItems.back(), l));
            }
            tx.commit();
        }
        ++m_sum.bills;
        m_sum.lines += int(lines.size());
        if (postIt)
            post(*k, id);
        m_sum.pathMs += double(t.nsecsElapsed()) / 1e6;
        return id;
    }

    // Posts a saved bill as the post command does: the ledger, then the operator's name as 记帐人.
    void post(const BillKind& k, const QString& id)
    {
        const ProcResult r = m_c.call(QStringLiteral("STORE_Tally"), {id, k.masterTable()});
        if (r.output(3).toInt() != 2)
            throw KxError(QStringLiteral("演示帐套的单据记帐被拒绝：") + r.output(2).toString());
        stampPoster(k, id);
        ++m_sum.postings;
    }

    void stampPoster(const BillKind& k, const QString& id)
    {
        m_c.exec(QStringLiteral("UPDATE %1 SET POSTMAN = ? WHERE BILLID = ?").arg(k.masterTable()), {kOperator, id});
    }

    Columns lineColumns(const BillKind& k, const QString& id, const QString& itemNo, const Line& l)
    {
        Columns d{{"BILLID", id}, {"ITEMNO", itemNo}};
        if (!l.taken.empty()) {
            d.insert(d.end(), l.taken.begin(), l.taken.end());
            // The batch an operator types (receipts) or picks (deliveries) for a batch goods' line.
            for (auto& [f, v] : d) {
                if (f == QLatin1String("BATCHCODE") && !l.batch.isEmpty())
                    v = l.batch;
                if (f == QLatin1String("REDETAILBILLFLOWID") && !l.reFlow.isEmpty())
                    v = l.reFlow;
            }
            return d;
        }
        const Goods& g = m_goods[size_t(l.goods)];
        d.insert(d.end(), {{"GOODSID", g.id}, {"UNITID", l.box ? g.box : g.unit}});
        if (k.stock == StockEffect::Count) {
            // As the operator leaves a generated line: the cost it was made with, or the one typed over it,
            // and the difference valued at it.
            const QString store = m_stores[size_t(l.store)];
            const double cost = l.aprice ? *l.aprice : countCost(m_c, g.id, store);
            d.insert(d.end(), {{"UNITQTY", *l.counted}, {"QUANTITY", *l.counted}, {"PRICE", *l.book}, {"STOREID", store},
                               {"APRICE", cost}, {"AMT", roundMoney((*l.counted - *l.book) * cost)}});
            return d;
        }
        const bool taxed = k.billType == billtype::PurchaseReceipt || k.billType == billtype::SalesDelivery || k.billType == 7
            || k.billType == 12 || k.billType == 701 || k.billType == 702;
        const double rate = taxed ? kTaxRate : 0;
        const double amt = roundMoney(l.qty * l.price);
        const double taxAmt = roundMoney(amt * (1 + rate / 100));
        d.insert(d.end(), {{"UNITQTY", l.qty}, {"UNITPRICE", l.price}, {"DISC", 100}, {"TAXRATE", rate},
                           {"TaxPrice", price(l.price * (1 + rate / 100))}, {"AMT", amt}, {"TAXAMT", taxAmt},
                           {"TAXJIN", roundMoney(taxAmt - amt)},
                           {"STOREID", k.stock == StockEffect::Transfer ? QStringLiteral("000000") : m_stores[size_t(l.store)]}});
        if (!l.batch.isEmpty())
            d.emplace_back("BATCHCODE", l.batch);
        if (!l.reFlow.isEmpty())
            d.emplace_back("REDETAILBILLFLOWID", l.reFlow);
        return d;
    }

    double base(const Line& l) const { return l.qty * (l.box ? m_goods[size_t(l.goods)].rate : 1); }

    // After posting goods coming in, the batches they brought: each batch line's stock-flow row.
    void keepBatches(const BillKind& k, const QString& id, const std::vector<Line>& lines)
    {
        bool any = false;
        for (const Line& l : lines)
            any = any || !l.batch.isEmpty();
        if (!any)
            return;
        const RowSet r = m_c.query(QStringLiteral("SELECT ITEMNO, DETAILBILLFLOWID FROM %1 WHERE BILLID = ? ORDER BY ITEMNO").arg(k.detailTable()),
                                   {id});
        for (int i = 0; i < r.size() && i < int(lines.size()); ++i) {
            const Line& l = lines[size_t(i)];
            if (!l.batch.isEmpty())
                m_batches[l.goods].push_back({r.value(i, 1).toString(), l.batch, l.store, base(l)});
        }
    }

    QString batchCode(const QDate& date) { return QStringLiteral("P%1%2").arg(date.toString(QStringLiteral("yyMMdd"))).arg(pick(90) + 10); }

    // Opening stock, before the set is enabled: most goods in the main warehouse, some in the shop.
    void opening()
    {
        const QDate date(1999, 12, 12);
        const QString yyyymm = m_c.scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'")).toString().trimmed();
        std::vector<Line> lines;
        for (int g = 0; g < int(m_goods.size()); ++g) {
            if (pick(5) == 0)
                continue;
            Line l;
            l.goods = g;
            l.store = pick(4) == 0 ? 1 : 0;
            l.qty = 20 + pick(120);
            l.price = price(m_goods[size_t(g)].pprice * 0.97);
            if (m_goods[size_t(g)].costing == 2)
                l.batch = QStringLiteral("QC%1").arg(g, 3, 10, QLatin1Char('0'));
            lines.push_back(l);
        }
        // Bills of up to 50 lines, as an operator would enter them.
        for (size_t from = 0; from < lines.size(); from += 50) {
            const std::vector<Line> part(lines.begin() + long(from), lines.begin() + long(std::min(lines.size(), from + 50)));
            const QString id = bill(-1, date, yyyymm, {}, part);
            keepBatches(*billKindByType(-1), id, part);
            for (const Line& l : part)
                m_stock[{l.goods, l.store}] += base(l);
        }
    }

    std::vector<int> inStock(int store, bool batchToo)
    {
        std::vector<int> out;
        for (const auto& [k, q] : m_stock)
            if (k.second == store && q >= 1 && (batchToo || m_goods[size_t(k.first)].costing != 2))
                out.push_back(k.first);
        return out;
    }

    // Goods going out of a warehouse: quantities within its stock, batch goods from one batch.
    std::vector<Line> outgoing(int store, double priceOf(const Goods&), bool batchToo)
    {
        std::vector<Line> lines;
        std::vector<int> have = inStock(store, batchToo);
        const int n = 1 + pick(m_p.maxLines);
        for (int i = 0; i < n && !have.empty(); ++i) {
            const size_t at = size_t(pick(int(have.size())));
            const int g = have[at];
            have.erase(have.begin() + long(at));
            const Goods& goods = m_goods[size_t(g)];
            Line l;
            l.goods = g;
            l.store = store;
            double most = m_stock[{g, store}];
            if (goods.costing == 2) {
                std::vector<Batch*> here;
                for (Batch& b : m_batches[g])
                    if (b.store == store && b.left >= 1)
                        here.push_back(&b);
                if (here.empty())
                    continue;
                Batch& b = *here[size_t(pick(int(here.size())))];
                l.reFlow = b.flowId;
                l.batch = b.code;
                most = std::min(most, b.left);
            }
            l.box = goods.rate > 1 && most >= goods.rate * 2 && pick(3) == 0;
            const double unitMost = l.box ? std::floor(most / goods.rate) : std::floor(most);
            if (unitMost < 1)
                continue;
            l.qty = 1 + pick(int(std::min(unitMost, l.box ? 3.0 : 40.0)));
            l.price = price(priceOf(goods) * (l.box ? goods.rate : 1) * between(0.92, 1.0));
            lines.push_back(l);
        }
        return lines;
    }

    void taken(const std::vector<Line>& lines)
    {
        for (const Line& l : lines) {
            m_stock[{l.goods, l.store}] -= base(l);
            if (!l.reFlow.isEmpty()) {
                std::vector<Batch>& batches = m_batches[l.goods];
                for (Batch& b : batches)
                    if (b.flowId == l.reFlow)
                        b.left -= base(l);
                // A batch used up is gone from the list, so that it stays as short as the stock.
                std::erase_if(batches, [](const Batch& b) { return b.left < 0.5; });
            }
        }
    }

    // An order line taken over as the receipt's or delivery's order-line picker takes it: what is left of
    // it, or the part given.
    Line takeOver(const RowSet& r, int row, const QString& orderCode, bool sales, std::optional<double> qty = {})
    {
        Line l;
        l.taken = takeOverOrderLine([&](const QString& f) { return r.value(row, f); }, orderCode, sales, qty);
        l.goods = m_goodsIndex.at(r.value(row, QStringLiteral("GOODSID")).toString().trimmed());
        l.box = r.value(row, QStringLiteral("UNITID")).toString().trimmed() == m_goods[size_t(l.goods)].box;
        l.store = m_storeIndex.at(r.value(row, QStringLiteral("STOREID")).toString().trimmed());
        l.qty = qty.value_or(left(r, row));
        l.price = r.value(row, QStringLiteral("UNITPRICE")).toDouble();
        return l;
    }

    static double left(const RowSet& r, int row)
    {
        return r.value(row, QStringLiteral("UNITQTY")).toDouble() - r.value(row, QStringLiteral("WCQTY")).toDouble();
    }

    RowSet openLines(bool sales, const QString& billId)
    {
        return m_c.query(openOrderLinesSql(sales), QVariantMap{{QStringLiteral("BILLID"), billId}});
    }

    // A receipt of the oldest open purchase order placed three days or more before: all that is left of
    // it, or now and then a part of each line, the rest to come with a later receipt (or, now and then,
    // never: the order is stopped at the month's end). Unposted, it leaves the order as it is.
    bool receiveOrder(const QDate& date, const QString& yyyymm, bool postIt = true)
    {
        if (m_orders[0].empty() || (postIt && m_orders[0].front().date.daysTo(date) < 3))
            return false;
        const OpenOrder o = m_orders[0].front();
        const RowSet r = openLines(false, o.billId);
        const bool part = postIt && pick(4) == 0;
        bool all = true;
        std::vector<Line> lines;
        for (int i = 0; i < r.size(); ++i) {
            std::optional<double> qty;
            if (part && left(r, i) >= 2) {
                qty = std::floor(left(r, i) * between(0.4, 0.8));
                all = false;
            }
            Line l = takeOver(r, i, o.code, false, qty);
            if (m_goods[size_t(l.goods)].costing == 2)
                l.batch = batchCode(date);
            lines.push_back(l);
        }
        if (lines.empty()) {
            m_orders[0].pop_front();
            return false;
        }
        const QString id = bill(billtype::PurchaseReceipt, date, yyyymm,
                                {{"VENDORID", o.party}, {"EMPID", m_emps[1]}, {"YaoPiaoFlag", pick(5) < 3 ? 1 : 0}}, lines, postIt);
        if (!postIt)
            return true;
        keepBatches(*billKindByType(billtype::PurchaseReceipt), id, lines);
        for (const Line& l : lines)
            m_stock[{l.goods, l.store}] += base(l);
        if (all || pick(3) == 0) {
            if (!all)
                m_short.push_back(o);
            m_orders[0].pop_front();
        }
        return true;
    }

    // A delivery against the oldest open sales order the warehouses can serve: of each line what is left,
    // or what its warehouse holds when that is less; batch goods from one batch, as the batch picker
    // offers them.
    bool deliverOrder(const QDate& date, const QString& yyyymm)
    {
        std::deque<OpenOrder>& open = m_orders[1];
        for (auto o = open.begin(); o != open.end(); ++o) {
            std::map<QString, std::pair<double, const Batch*>> can;   // item -> quantity, batch
            for (const OpenLine& ol : o->lines) {
                double most = m_stock[{ol.goods, ol.store}];
                const Batch* batch = nullptr;
                if (m_goods[size_t(ol.goods)].costing == 2) {
                    for (const Batch& b : m_batches[ol.goods])
                        if (b.store == ol.store && b.left >= ol.rate && (!batch || b.left > batch->left))
                            batch = &b;
                    most = batch ? std::min(most, batch->left) : 0;
                }
                const double qty = std::min(ol.left, std::floor(most / ol.rate));
                if (qty >= 1)
                    can[ol.itemNo] = {qty, batch};
            }
            if (can.empty())
                continue;
            const RowSet r = openLines(true, o->billId);
            std::vector<Line> lines;
            for (int i = 0; i < r.size(); ++i) {
                const auto c = can.find(r.value(i, QStringLiteral("ITEMNO")).toString().trimmed());
                if (c == can.end())
                    continue;
                const double qty = c->second.first;
                Line l = takeOver(r, i, o->code, true, qty < left(r, i) ? std::optional<double>(qty) : std::nullopt);
                if (const Batch* b = c->second.second) {
                    l.reFlow = b->flowId;
                    l.batch = b->code;
                }
                lines.push_back(l);
            }
            bill(billtype::SalesDelivery, date, yyyymm,
                 {{"CLIENTID", o->party}, {"EMPID", m_emps[size_t(pick(3))]}, {"YaoPiaoFlag", pick(5) < 3 ? 1 : 0}}, lines);
            taken(lines);
            bool done = true;
            for (OpenLine& ol : o->lines) {
                if (can.count(ol.itemNo))
                    ol.left -= can[ol.itemNo].first;
                done = done && ol.left < 0.5;
            }
            if (done)
                open.erase(o);
            return true;
        }
        return false;
    }

    // Orders nobody will execute any more, stopped as the order window stops them: now and then one older
    // than two months, whatever part of it was executed, and the purchase orders cut short.
    void stopStaleOrders(const QDate& day)
    {
        for (const OpenOrder& o : m_short)
            stop(billtype::PurchaseOrder, o.billId);
        m_short.clear();
        for (int side = 0; side < 2; ++side) {
            std::deque<OpenOrder>& q = m_orders[side];
            for (auto it = q.begin(); it != q.end();) {
                if (it->date.daysTo(day) <= 60 || pick(3) != 0) {
                    ++it;
                    continue;
                }
                stop(side ? billtype::SalesOrder : billtype::PurchaseOrder, it->billId);
                it = q.erase(it);
            }
        }
    }

    void stop(int type, const QString& billId)
    {
        const BillKind& k = *billKindByType(type);
        Transaction tx(m_c);
        m_c.exec(QStringLiteral("UPDATE %1 SET SFLAG = 1 WHERE BILLID = ?").arg(k.masterTable()), {billId});
        m_c.exec(QStringLiteral("UPDATE %1 SET ZhongZhiQTY = UNITQTY - COALESCE(WCQTY, 0) WHERE BILLID = ?").arg(k.detailTable()), {billId});
        tx.commit();
    }

    // Most receipts are drawn from purchase orders; the others are bought as they come.
    void purchase(const QDate& date, const QString& yyyymm)
    {
        if (pick(5) != 0 && receiveOrder(date, yyyymm))
            return;
        const QString vendor = m_vendors[size_t(pick(int(m_vendors.size())))];
        std::vector<Line> lines;
        const int n = 1 + pick(m_p.maxLines);
        const int store = pick(3) == 0 ? 2 : 0;
        for (int i = 0; i < n; ++i) {
            Line l;
            l.goods = pick(int(m_goods.size()));
            const Goods& g = m_goods[size_t(l.goods)];
            l.store = store;
            l.box = g.rate > 1 && pick(2) == 0;
            l.qty = l.box ? 1 + pick(8) : 10 + pick(60);
            l.price = price(g.pprice * (l.box ? g.rate : 1) * between(0.95, 1.06));
            if (g.costing == 2)
                l.batch = batchCode(date);
            lines.push_back(l);
        }
        const QString id = bill(billtype::PurchaseReceipt, date, yyyymm, {{"VENDORID", vendor}, {"EMPID", m_emps[1]}, {"YaoPiaoFlag", pick(5) < 3 ? 1 : 0}}, lines);
        keepBatches(*billKindByType(billtype::PurchaseReceipt), id, lines);
        for (const Line& l : lines)
            m_stock[{l.goods, l.store}] += base(l);
    }

    // Most deliveries are drawn from sales orders; the others are sold over the counter.
    void sale(const QDate& date, const QString& yyyymm)
    {
        if (pick(5) != 0 && deliverOrder(date, yyyymm))
            return;
        const QString client = m_clients[size_t(pick(int(m_clients.size())))];
        const int store = pick(4) == 0 ? 1 : pick(3) == 0 ? 2 : 0;
        const std::vector<Line> lines = outgoing(store, [](const Goods& g) { return g.sprice; }, true);
        if (lines.empty())
            return;
        bill(billtype::SalesDelivery, date, yyyymm, {{"CLIENTID", client}, {"EMPID", m_emps[size_t(pick(3))]}, {"YaoPiaoFlag", pick(5) < 3 ? 1 : 0}}, lines);
        taken(lines);
    }

    // Goods coming back from a client, into the returns warehouse, at cost.
    void salesReturn(const QDate& date, const QString& yyyymm)
    {
        const QString client = m_clients[size_t(pick(int(m_clients.size())))];
        Line l;
        do
            l.goods = pick(int(m_goods.size()));
        while (m_goods[size_t(l.goods)].costing == 2);
        l.store = 3;
        l.qty = 1 + pick(5);
        l.price = price(m_goods[size_t(l.goods)].sprice * 0.95);
        bill(12, date, yyyymm, {{"CLIENTID", client}, {"EMPID", m_emps[0]}}, {l});
        m_stock[{l.goods, l.store}] += base(l);
    }

    void purchaseReturn(const QDate& date, const QString& yyyymm)
    {
        std::vector<Line> lines = outgoing(0, [](const Goods& g) { return g.pprice; }, false);
        if (lines.size() > 2)
            lines.resize(2);
        for (Line& l : lines)
            l.qty = std::max(1.0, std::floor(l.qty / 4));
        if (lines.empty())
            return;
        bill(7, date, yyyymm, {{"VENDORID", m_vendors[size_t(pick(int(m_vendors.size())))]}, {"EMPID", m_emps[1]}}, lines);
        taken(lines);
    }

    // Stock moved from the main warehouse to the shop or the branch.
    void transfer(const QDate& date, const QString& yyyymm)
    {
        const int to = 1 + pick(2);
        std::vector<Line> lines = outgoing(0, [](const Goods& g) { return g.pprice; }, false);
        if (lines.empty())
            return;
        bill(billtype::Transfer, date, yyyymm, {{"CLIENTID", m_stores[0]}, {"VENDORID", m_stores[size_t(to)]}, {"EMPID", m_emps[2]}},
             lines);
        taken(lines);
        for (Line l : lines) {
            l.store = to;
            m_stock[{l.goods, l.store}] += base(l);
        }
    }

    // The workshop: finished goods received into the main warehouse at cost, materials issued from it.
    void productReceipt(const QDate& date, const QString& yyyymm)
    {
        Line l;
        do
            l.goods = pick(int(m_goods.size()));
        while (m_goods[size_t(l.goods)].costing == 2);
        l.store = 0;
        l.qty = 5 + pick(20);
        l.price = price(m_goods[size_t(l.goods)].pprice * between(0.9, 1.0));
        bill(205, date, yyyymm, {{"EMPID", m_emps[2]}}, {l});
        m_stock[{l.goods, l.store}] += base(l);
    }

    void materialIssue(const QDate& date, const QString& yyyymm)
    {
        std::vector<Line> lines = outgoing(0, [](const Goods& g) { return g.pprice; }, false);
        if (lines.size() > 3)
            lines.resize(3);
        for (Line& l : lines)
            l.qty = std::max(1.0, std::floor(l.qty / 3));
        if (lines.empty())
            return;
        bill(215, date, yyyymm, {{"EMPID", m_emps[2]}}, lines);
        taken(lines);
    }

    // An order, posted when made: purchase orders of any goods into the main warehouse or the branch,
    // sales orders of what a warehouse holds, now and then of more than it holds.
    void order(int type, const QDate& date, const QString& yyyymm, bool postIt = true)
    {
        const bool sales = type == billtype::SalesOrder;
        std::vector<Line> lines;
        if (sales) {
            lines = outgoing(pick(4) == 0 ? 1 : pick(3) == 0 ? 2 : 0, [](const Goods& g) { return g.sprice; }, true);
            for (Line& l : lines) {
                l.batch.clear();
                l.reFlow.clear();
                if (pick(8) == 0)
                    l.qty *= 2;
            }
        } else {
            const int store = pick(3) == 0 ? 2 : 0;
            const int n = 1 + pick(m_p.maxLines);
            for (int i = 0; i < n; ++i) {
                Line l;
                l.goods = pick(int(m_goods.size()));
                const Goods& g = m_goods[size_t(l.goods)];
                l.store = store;
                l.box = g.rate > 1 && pick(3) == 0;
                l.qty = l.box ? 1 + pick(6) : 5 + pick(50);
                l.price = price(g.pprice * (l.box ? g.rate : 1) * between(0.95, 1.03));
                lines.push_back(l);
            }
        }
        if (lines.empty())
            return;
        const QString party = sales ? m_clients[size_t(pick(int(m_clients.size())))] : m_vendors[size_t(pick(int(m_vendors.size())))];
        const QString id = bill(type, date, yyyymm, {{"EMPID", m_emps[sales ? 0 : 1]}, {sales ? "CLIENTID" : "VENDORID", party}}, lines, postIt);
        if (!postIt)
            return;
        OpenOrder o{id, m_lastCode, party, date, {}};
        if (sales)
            for (size_t i = 0; i < lines.size(); ++i)
                o.lines.push_back({m_lastItems[i], lines[i].goods, lines[i].store,
                                   lines[i].box ? double(m_goods[size_t(lines[i].goods)].rate) : 1.0, lines[i].qty});
        m_orders[sales].push_back(o);
    }

    // A count of the main warehouse: what the books hold, and what was found, a few lines off.
    void stockCount(const QDate& date, const QString& yyyymm)
    {
        std::vector<Line> lines;
        for (int g : inStock(0, false)) {
            if (int(lines.size()) >= 12)
                break;
            if (pick(6) != 0)
                continue;
            Line l;
            l.goods = g;
            l.store = 0;
            const double book = m_stock[{g, 0}];
            l.book = book;
            const int off = pick(7) - 3;
            l.counted = std::max(0.0, book + off);
            if (off > 0 && pick(2) == 0)
                l.aprice = price(m_goods[size_t(g)].pprice);
            lines.push_back(l);
        }
        if (lines.empty())
            return;
        bill(billtype::StockCount, date, yyyymm, {{"EMPID", m_emps[2]}}, lines);
        for (const Line& l : lines)
            m_stock[{l.goods, 0}] = *l.counted;
    }

    // Receipts from clients and payments to vendors for what they owe, in full or in part, oldest first;
    // invoices registered for the bills that have none yet. Through the settlement path the windows use.
    void settle(int type, const QDate& date, const QString& yyyymm)
    {
        const bool sales = type == 4 || type == 22;
        const std::vector<QString>& parties = sales ? m_clients : m_vendors;
        for (int tries = 0; tries < 4; ++tries) {
            const QString party = parties[size_t(pick(int(parties.size())))];
            double open = 0;
            for (const OpenItem& i : openItems(m_c, type, party))
                open += i.open();
            if (open < 0.01)
                continue;
            SettlementDraft d;
            d.billType = type;
            d.partyId = party;
            d.amount = type == 21 || type == 22 || pick(3) != 0 ? 0 : roundMoney(open * between(0.3, 0.8));
            d.billDate = date;
            d.yyyymm = yyyymm;
            d.empId = m_emps[sales ? 0 : 1];
            d.makeMan = kOperator;
            if (type == 4 || type == 8)
                d.payTypeId = m_payTypes[size_t(pick(int(m_payTypes.size())))];
            if (type == 21 || type == 22) {
                d.invoiceCode = QStringLiteral("%1").arg(10000000 + int(m_rng() % 89999999u));
                d.invoiceDate = date;
                // Mostly VAT invoices, every third an ordinary one; the kind is taken from the count of
                // bills so far, not drawn, so the rest of the year's business stays as it was.
                d.invoiceFlag = m_sum.bills % 3 == 0 ? 2 : 3;
            }
            SettlementResult r;
            timed([&] { r = saveSettlement(m_c, d, true); });
            if (r.tally.code != TallyDone)
                throw KxError(QStringLiteral("演示帐套的结算单据被拒绝：") + r.tally.text);
            stampPoster(*billKindByType(type), r.billId);
            ++m_sum.bills;
            ++m_sum.postings;
            m_sum.lines += m_c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BILLID = ?").arg(billKindByType(type)->detailTable()),
                                      {r.billId}).toInt();
            return;
        }
    }

    // A month of business: the bills spread over its days in date order; the current month runs to its
    // tenth day, and its last two bills are left unposted for the operator to see.
    void business(const QDate& month, bool current)
    {
        const QString yyyymm = period(month);
        const int days = current ? 10 : std::min(28, month.daysInMonth());
        const int bills = current ? m_p.billsPerMonth / 3 : m_p.billsPerMonth;
        const bool countMonth = !current && month == m_p.buildMonth.addMonths(-m_p.closedMonths / 2);
        for (int i = 0; i < bills; ++i) {
            const QDate date = month.addDays(i * days / bills);
            const int r = pick(100);
            if (r < 15)
                purchase(date, yyyymm);
            else if (r < 36)
                sale(date, yyyymm);
            else if (r < 39)
                salesReturn(date, yyyymm);
            else if (r < 42)
                purchaseReturn(date, yyyymm);
            else if (r < 48) {
                // Transfers, and now and then the workshop's receipts and issues.
                const int w = pick(4);
                if (w == 0)
                    productReceipt(date, yyyymm);
                else if (w == 1)
                    materialIssue(date, yyyymm);
                else
                    transfer(date, yyyymm);
            }
            else if (r < 58)
                order(billtype::PurchaseOrder, date, yyyymm);
            else if (r < 72)
                order(billtype::SalesOrder, date, yyyymm);
            else if (r < 84)
                settle(4, date, yyyymm);
            else if (r < 92)
                settle(8, date, yyyymm);
            else if (r < 96)
                settle(22, date, yyyymm);
            else
                settle(21, date, yyyymm);
        }
        if (countMonth)
            stockCount(month.addDays(days - 1), yyyymm);
        if (!current)
            stopStaleOrders(month.addDays(days - 1));
        else {
            // Left for the operator, both ready to post: a receipt drawn from the oldest open purchase
            // order (a free one when none is open), and a sales order.
            const QDate last = month.addDays(days - 1);
            if (!receiveOrder(last, yyyymm, false)) {
                Line l;
                l.goods = 0;
                l.qty = 10;
                l.price = m_goods[0].pprice;
                if (m_goods[0].costing == 2)
                    l.batch = batchCode(last);
                bill(billtype::PurchaseReceipt, last, yyyymm, {{"VENDORID", m_vendors[0]}, {"EMPID", m_emps[1]}}, {l}, false);
            }
            order(billtype::SalesOrder, last, yyyymm, false);
        }
    }
};

} // namespace

DemoSummary generateDemo(Connection& c, const DemoPlan& plan)
{
    if (!plan.buildMonth.isValid())
        throw KxError(QStringLiteral("演示帐套的建立月份不正确"));
    DemoPlan p = plan;
    p.buildMonth = QDate(plan.buildMonth.year(), plan.buildMonth.month(), 1);
    return Demo(c, p).run();
}

} // namespace kx::server
