#pragma once
// Emptying an account set of its business: every bill and every row of the ledger and of period processing
// goes (the tables the schema marks "-- data: business"); costs, opening balances with their settled parts,
// the start date and the enabled state are cleared, the period returns to 199912: the state of a new
// account set. Basic data, templates, operators, rights, settings and layouts stay. One transaction: all of
// it or nothing.
class QString;

namespace kx {

class Connection;

void ResetBusinessData(Connection& c);

} // namespace kx
