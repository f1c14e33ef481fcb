#pragma once
// Emptying an account set of its business: every bill and every ledger row goes; costs, opening balances
// with their settled parts, the start date and the enabled state are cleared, the period returns to 199912:
// the state of a new account set. Basic data, templates, operators and settings stay. One transaction: all
// of it or nothing.
class QString;

namespace kx {

class Connection;

void ResetBusinessData(Connection& c);

} // namespace kx
