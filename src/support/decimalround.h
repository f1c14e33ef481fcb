#pragma once
// Rounding on the value as a person reads it, shared by the client's money routines and the ledger.
//
// A double is read as a decimal first, then rounded half away from zero at the wanted place:
// 1.115 (stored as 1.11499999...) rounds to 1.12, 2.5 to 3. The decimal read is the value's 15
// significant digits where they reach past the rounding place (which also drops the noise of a computed
// sum such as 0.1 + 0.2), and the value's shortest round-trip decimal where they do not; so every amount a
// double carries exactly to the place (money with cents up to 2^46, about 7 x 10^13) comes back unchanged.
namespace kx {

using U128 = unsigned __int128;

// |x| times 10^decimals, read and rounded as above, into out. False for a value that is not finite or
// whose result passes 10^36.
bool roundDecimalMagnitude(double x, int decimals, U128& out);

// Money to cents by the rule above, keeping the sign (never -0). Values of 10^15 and more, which carry no
// cents, and values that are not finite are returned as they are.
double roundMoney(double x);

} // namespace kx
