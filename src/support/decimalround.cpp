#include "support/decimalround.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// The decimal digits of a finite positive value and the power of ten of its first digit:
// value = d0.d1d2... x 10^exp. With significant > 0, that many digits correctly rounded; with 0, the
// shortest decimal that reads back as the same double.
bool decimalDigits(double x, int significant, unsigned long long& digits, int& count, int& exp)
{
    char buf[64];
    char* end = nullptr;
    if (significant > 0) {
        const int n = std::snprintf(buf, sizeof buf, "%.*e", significant - 1, x);
        if (n <= 0 || n >= int(sizeof buf))
            return false;
        end = buf + n;
    } else {
        const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
        if (r.ec != std::errc())
            return false;
        end = r.ptr;
    }
    *end = '\0';
    digits = 0;
    count = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + unsigned(*p - '0');
            ++count;
        }
    }
    exp = *p == 'e' ? std::atoi(p + 1) : 0;
    return count > 0;
}

bool scaledMagnitude(double x, int decimals, U128& out)
{
    if (x == 0) {
        out = 0;
        return true;
    }
    unsigned long long digits = 0;
    int count = 0, exp = 0;
    if (!decimalDigits(x, 15, digits, count, exp))
        return false;
    // Fifteen digits end at 10^(exp - 14); they decide the rounding only with a digit past the place.
    if (exp - 14 > -decimals - 1 && !decimalDigits(x, 0, digits, count, exp))
        return false;
    const int k = exp - (count - 1) + decimals;
    if (k >= 0) {
        U128 n = digits;
        for (int i = 0; i < k; ++i) {
            n *= 10;
            if (n > U128(1000000000000000000ULL) * U128(1000000000000000000ULL))
                return false;
        }
        out = n;
        return true;
    }
    if (-k > 19) {
        out = 0;
        return true;
    }
    unsigned long long div = 1;
    for (int i = 0; i < -k; ++i)
        div *= 10;
    U128 q = digits / div;
    if ((digits % div) >= div - digits % div) // remainder at least half: away from zero
        ++q;
    out = q;
    return true;
}

} // namespace

bool roundDecimalMagnitude(double x, int decimals, U128& out)
{
    if (!std::isfinite(x))
        return false;
    x = std::fabs(x);
    // Quickly: the decimal read differs from the binary value by less than 1e-14 of it, so only a scaled
    // value that close to a half needs the decimal reading; any other rounds the same either way.
    static const double scale[] = {1, 10, 100, 1000, 10000};
    if (decimals >= 0 && decimals <= 4) {
        const double y = x * scale[decimals];
        if (y < 4e15) {
            const double whole = std::floor(y);
            const double frac = y - whole;
            if (std::fabs(frac - 0.5) > 1e-14 * y + 1e-300) {
                out = U128(whole) + (frac > 0.5 ? 1 : 0);
                return true;
            }
        }
    }
    return scaledMagnitude(x, decimals, out);
}

double roundMoney(double x)
{
    U128 m = 0;
    if (!std::isfinite(x) || std::fabs(x) >= 1e15 || !roundDecimalMagnitude(x, 2, m))
        return x;
    if (m == 0)
        return 0.0;
    const double v = double(m) / 100.0;
    return x < 0 ? -v : v;
}

} // namespace kx
