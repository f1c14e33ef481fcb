#pragma once
// Sets made by earlier builds are brought to what new sets are made with when they are opened: summaries
// written garbled read right, the open-item indexes (without them a settlement reads the party's whole
// history), the price history's indexes as posting and typing a line want them, and the report views,
// indexes and rounding function where the stored ones differ (older ones read every line before a report's
// first page). The steps run once per set and build: the set keeps a mark (the ACCOPTIONS row
// 'UPGRADEMARK') of the build whose steps brought it up to date, and an opening that finds this build's mark
// runs none of them.
#include <QString>

#include <functional>

namespace kx {
class Connection;
}

namespace kx::server {

struct UpgradeStep {
    std::function<void(Connection&)> run;
    QString failure;   // the error log's words before the engine's, when the step fails
};

// The steps, in the order they run.
const QList<UpgradeStep>& upgradeSteps();

// This build's mark: the level of its steps and a digest of the creation script it ships, whose views and
// indexes the steps bring a set to; a new index or view in the script makes a new mark.
QString upgradeMark();

// The mark the set holds (empty: none, as in a set made before marks were kept).
QString storedUpgradeMark(Connection& c);

// Writes this build's mark into the set.
void markUpgraded(Connection& c);

// Runs every step unless the set holds this build's mark. A step that fails changes nothing and does not
// keep the operator out of the books (an operator who may not create indexes only loses speed): it is
// handed to onFailure with the failure's words, the mark is not written, and every step runs again at the
// next opening. Returns whether the steps ran.
bool upgradeOpenedSet(Connection& c, const std::function<void(const QString&)>& onFailure);

} // namespace kx::server
