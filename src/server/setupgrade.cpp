#include "server/setupgrade.h"

#include "data/accountset.h"
#include "data/connection.h"
#include "data/creationscript.h"
#include "data/scriptcipher.h"
#include "server/ledger.h"
#include "server/period.h"
#include "server/reportprocs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QRegularExpression>

namespace kx::server {

namespace {

// Raised when a step brings a set further without the creation script changing (a new data repair, an
// index made in code only).
constexpr int kUpgradeLevel = 2;

const QString kMarkName = QStringLiteral("UPGRADEMARK");

// The costing methods a new set is made with: a set made before one of them existed (the planned cost,
// 计划成本价法) gains it, so its goods can be costed by it and list it. A method the set has is kept as it is.
void ensureCostingTypes(Connection& c)
{
    static const QRegularExpression insertRe(QStringLiteral(R"(^\s*(INSERT\s+INTO\s+INF_COSTINGTYPE\s*\(.*\)\s*VALUES\s*\(.*\))\s*;?\s*$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const ScriptCipher cipher;
    const CreationScript script = CreationScript::readFile(defaultCreationScriptPath(), &cipher);
    Transaction t(c);
    for (const ScriptBatch& b : script.batches()) {
        if (!b.runsOn(c.engine()))
            continue;
        for (const QString& line : b.sql.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = insertRe.match(line);
            if (m.hasMatch())
                c.exec(m.captured(1) + QStringLiteral(" ON CONFLICT (INF_COSTINGTYPEID) DO NOTHING"));
        }
    }
    t.commit();
}

} // namespace

const QList<UpgradeStep>& upgradeSteps()
{
    static const QList<UpgradeStep> steps = {
        {[](Connection& c) { repairPartyFlowSummaries(c); }, QStringLiteral("修复往来流水摘要失败：")},
        {ensureOpenItemIndexes, QStringLiteral("建立未结单据索引失败：")},
        {ensurePriceHistoryIndexes, QStringLiteral("建立价格历史索引失败：")},
        {[](Connection& c) { ensureReportDefinitions(c); }, QStringLiteral("更新报表视图失败：")},
        {[](Connection& c) { ensureCountLineGuard(c); }, QStringLiteral("更新盘点单明细保护失败：")},
        {ensureCostingTypes, QStringLiteral("补充成本核算方法失败：")},
    };
    return steps;
}

QString upgradeMark()
{
    static const QString mark = [] {
        QCryptographicHash h(QCryptographicHash::Sha1);
        QFile f(defaultCreationScriptPath());
        if (f.open(QIODevice::ReadOnly))
            h.addData(f.readAll());
        return QStringLiteral("%1:%2").arg(kUpgradeLevel).arg(QString::fromLatin1(h.result().toHex()));
    }();
    return mark;
}

QString storedUpgradeMark(Connection& c)
{
    return c.scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = ?"), {kMarkName}).toString().trimmed();
}

void markUpgraded(Connection& c)
{
    c.exec(QStringLiteral("INSERT INTO ACCOPTIONS (OPTIONNAME, OPTIONVALUE) VALUES (?, ?) "
                          "ON CONFLICT (OPTIONNAME) DO UPDATE SET OPTIONVALUE = excluded.OPTIONVALUE"),
           {kMarkName, upgradeMark()});
}

bool upgradeOpenedSet(Connection& c, const std::function<void(const QString&)>& onFailure)
{
    try {
        if (storedUpgradeMark(c) == upgradeMark())
            return false;
    } catch (const std::exception& e) {
        // A set that cannot tell its mark is brought up to date as one without.
        onFailure(QStringLiteral("读取帐套升级标记失败：") + QString::fromUtf8(e.what()));
    }
    bool done = true;
    for (const UpgradeStep& step : upgradeSteps()) {
        try {
            step.run(c);
        } catch (const std::exception& e) {
            done = false;
            onFailure(step.failure + QString::fromUtf8(e.what()));
        }
    }
    if (done) {
        try {
            markUpgraded(c);
        } catch (const std::exception& e) {
            onFailure(QStringLiteral("记录帐套升级标记失败：") + QString::fromUtf8(e.what()));
        }
    }
    return true;
}

} // namespace kx::server
