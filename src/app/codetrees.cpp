#include "app/codetrees.h"

#include "app/global.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/procedures.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/services.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kx {

namespace {

QString tableOf(CodeTree t) { return t == CodeTree::GoodsType ? QStringLiteral("GOODSTYPE") : QStringLiteral("AREA"); }
QString procOf(CodeTree t)
{
    return t == CodeTree::GoodsType ? QStringLiteral("Bs_Update_GoodsTypeTree") : QStringLiteral("Bs_Update_AREATree");
}

QHash<QString, QString> parents(Connection& c, CodeTree t)
{
    const RowSet rs = c.query(QStringLiteral("select  LCODE,  NAME, prevno from %1 order by LCODE ").arg(tableOf(t)));
    QHash<QString, QString> p;
    for (int r = 0; r < rs.size(); ++r)
        p.insert(rs.value(r, 0).toString().trimmed(), rs.value(r, 2).toString().trimmed());
    return p;
}

// Walks up from `code`; returns false on a cycle. `path` gets the ancestors in front of the code.
bool walk(const QHash<QString, QString>& parent, const QString& code, QString* path)
{
    QString p = code;
    QString cur = code;
    QSet<QString> seen{code};
    while (true) {
        auto it = parent.constFind(cur);
        if (it == parent.cend())
            break;
        const QString up = *it;
        if (up == QLatin1String("0000") || up.isEmpty())
            break;
        if (seen.contains(up))
            return false;
        seen.insert(up);
        p.prepend(up);
        cur = up;
    }
    if (path)
        *path = p;
    return true;
}

void warn(const QString& text) { TAccessDialog().ShowWarning(text); }

} // namespace

QString CodeTreePath(Connection& c, CodeTree tree, const QString& code)
{
    try {
        QString path;
        return walk(parents(c, tree), code, &path) ? path : QString();
    } catch (const std::exception&) {
        return {};
    }
}

QString GoodsTypeCodePath(Connection& c, const QString& code) { return CodeTreePath(c, CodeTree::GoodsType, code); }
QString AreaCodePath(Connection& c, const QString& code) { return CodeTreePath(c, CodeTree::Area, code); }

bool WouldMoveUnderItself(Connection& c, CodeTree tree, const QString& code, const QString& newParent)
{
    const QString target = newParent.trimmed();
    if (target.isEmpty() || target == QLatin1String("0000"))
        return false;
    QHash<QString, QString> p = parents(c, tree);
    p.insert(code.trimmed(), target);
    return !walk(p, code.trimmed(), nullptr);
}

namespace {

bool fitsTheRules(const QString& code)
{
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    return fourDigits.match(code).hasMatch() && code != QLatin1String("0000");
}

// Codes that do not fit the rules (four digits, not "0000") get the next free four-digit codes, and
// every row that names them (the nodes below them, the goods of a category, the clients and vendors of an
// area) follows; a parent that is neither a node nor a four-digit code puts its node at the top level.
// The code paths are read four characters a level, so such a code would otherwise make nonsense of
// every path and long name below it. Returns "old → new" for each code renumbered.
QStringList repairCodes(Connection& c, CodeTree tree, const QHash<QString, QString>& parent)
{
    const QString table = tableOf(tree);
    QStringList misfits;
    int last = 0;
    for (auto it = parent.begin(); it != parent.end(); ++it) {
        if (fitsTheRules(it.key()))
            last = std::max(last, it.key().toInt());
        else
            misfits << it.key();
    }
    misfits.sort();
    if (last + misfits.size() > 9999) {
        warn(QStringLiteral("有%1个编码不是四位数字，已没有可用的四位编码，不能维护树型结构！").arg(misfits.size()));
        abortSilently();
    }
    QStringList renamed;
    for (const QString& old : misfits) {
        const QString code = QStringLiteral("%1").arg(++last, 4, 10, QLatin1Char('0'));
        c.exec(QStringLiteral("UPDATE %1 SET LCODE = ? WHERE LCODE = ?").arg(table), {code, old});
        c.exec(QStringLiteral("UPDATE %1 SET PREVNO = ? WHERE PREVNO = ?").arg(table), {code, old});
        if (tree == CodeTree::GoodsType)
            c.exec(QStringLiteral("UPDATE GOODS SET LCODE = ? WHERE LCODE = ?"), {code, old});
        else
            for (const char* party : {"CLIENT", "VENDOR"})
                c.exec(QStringLiteral("UPDATE %1 SET AREAID = ? WHERE AREAID = ?").arg(QLatin1String(party)), {code, old});
        renamed << QStringLiteral("%1 → %2").arg(old.isEmpty() ? QStringLiteral("（空）") : old, code);
    }
    for (auto it = parent.begin(); it != parent.end(); ++it) {
        const QString up = *it;
        if (up != QLatin1String("0000") && !fitsTheRules(up) && !parent.contains(up))
            c.exec(QStringLiteral("UPDATE %1 SET PREVNO = '0000' WHERE COALESCE(PREVNO, '') = ?").arg(table), {up});
    }
    return renamed;
}

} // namespace

void RebuildCodeTree(Connection& c, CodeTree tree, DataSet& rows)
{
    const QString table = tableOf(tree);
    // A parent cycle longer than one row cannot be repaired here: say which code and change nothing.
    QHash<QString, QString> p = parents(c, tree);
    const QHash<QString, QString> asRead = p;
    for (auto it = p.begin(); it != p.end(); ++it)
        if (*it == it.key())
            *it = QStringLiteral("0000");
    QStringList codes = p.keys();
    codes.sort();
    for (const QString& code : codes)
        if (!walk(p, code, nullptr)) {
            warn(QStringLiteral("编码为%1的上级形成了循环，请先修改其上级后再维护树型结构！").arg(code));
            abortSilently();
        }

    Transaction t(c);
    c.exec(QStringLiteral("UPDATE %1 SET PREVNO = '0000' WHERE LCODE = PREVNO").arg(table));
    const QStringList renamed = repairCodes(c, tree, asRead);
    if (!renamed.isEmpty())
        rows.refresh();   // the rows as they now stand, under their new codes
    rows.first();
    while (!rows.eof()) {
        const QString code = rows.fieldByName(QStringLiteral("LCODE")).asString().trimmed();
        c.call(procOf(tree), {code});
        const QString prev = rows.fieldByName(QStringLiteral("PREVNO")).asString().trimmed();
        rows.edit();
        QString path = code;
        if (prev != QLatin1String("0000") && prev != code)
            path = CodeTreePath(c, tree, prev) + code;
        rows.setValue(QStringLiteral("GOODSNOJS"), path);
        rows.post();
        rows.next();
    }
    t.commit();
    MessageRequest m;
    m.text = QStringLiteral("树型结构维护成功");
    if (!renamed.isEmpty())
        m.text += QStringLiteral("\n以下编码不是四位数字，已改为新的编码：\n") + renamed.join(QLatin1Char('\n'));
    m.caption = appTitle();
    m.icon = BoxIcon::Information;
    Services::messages().show(m);
}

void RebuildGoodsTypeTree(Connection& c, DataSet& rows) { RebuildCodeTree(c, CodeTree::GoodsType, rows); }
void RebuildAreaTree(Connection& c, DataSet& rows) { RebuildCodeTree(c, CodeTree::Area, rows); }

bool GoodsHasMovements(Connection& c, const QString& goodsId)
{
    try {
        const RowSet r = c.query(QStringLiteral("Select GOODSID from  DETAILBILLFLOW  where GOODSID = ?"), {goodsId});
        return !r.isEmpty() && !r.value(0, 0).isNull();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kx
