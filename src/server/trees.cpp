#include "server/trees.h"

#include "data/connection.h"
#include "data/procedures.h"

#include <QSet>

namespace kx::server {

namespace {

// Rewrites the closure pairs of one code: (code, code) and (ancestor, code) for every ancestor on the
// PREVNO chain. A chain that meets a missing row stops there; one that comes back to a code already seen
// (a parent cycle) stops too, so the call always ends. Pairs naming codes that no longer exist go.
ProcResult updateTree(Connection& c, const QString& table, const QString& closure, const QVariantList& in)
{
    const QString code = in.value(0).toString().trimmed();
    ProcResult r;
    if (code.isEmpty())
        return r;
    c.exec(QStringLiteral("DELETE FROM %1 WHERE SELF_NO = ?").arg(closure), {code});
    c.exec(QStringLiteral("DELETE FROM %1 WHERE SELF_NO NOT IN (SELECT LCODE FROM %2) "
                          "OR INDIRECT_NO NOT IN (SELECT LCODE FROM %2)").arg(closure, table));
    const bool exists = !c.query(QStringLiteral("SELECT LCODE FROM %1 WHERE LCODE = ?").arg(table), {code}).isEmpty();
    if (!exists)
        return r;
    const QString insert = QStringLiteral("INSERT INTO %1 (INDIRECT_NO, SELF_NO) VALUES (?, ?)").arg(closure);
    c.exec(insert, {code, code});
    QSet<QString> seen{code};
    QString cur = code;
    while (true) {
        const RowSet p = c.query(QStringLiteral("SELECT PREVNO FROM %1 WHERE LCODE = ?").arg(table), {cur});
        if (p.isEmpty())
            break;
        const QString parent = p.value(0, 0).toString().trimmed();
        if (parent.isEmpty() || parent == QLatin1String("0000") || seen.contains(parent))
            break;
        if (c.query(QStringLiteral("SELECT LCODE FROM %1 WHERE LCODE = ?").arg(table), {parent}).isEmpty())
            break;
        seen.insert(parent);
        c.exec(insert, {parent, code});
        cur = parent;
    }
    return r;
}

} // namespace

void registerTreeProcedures()
{
    ProcRegistry& reg = ProcRegistry::instance();
    if (!reg.has(QStringLiteral("Bs_Update_GoodsTypeTree")))
        reg.add(QStringLiteral("Bs_Update_GoodsTypeTree"), [](Connection& c, const QVariantList& in) {
            return updateTree(c, QStringLiteral("GOODSTYPE"), QStringLiteral("GOODSTYPETREE"), in);
        });
    if (!reg.has(QStringLiteral("Bs_Update_AREATree")))
        reg.add(QStringLiteral("Bs_Update_AREATree"), [](Connection& c, const QVariantList& in) {
            return updateTree(c, QStringLiteral("AREA"), QStringLiteral("AREATREE"), in);
        });
}

} // namespace kx::server
