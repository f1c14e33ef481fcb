// Money rounding and column sums, each as a ratio to the plain computation they replace:
//  - RoundTo2 against std::round(x * 100) / 100, which rounds 1.005 down (bound: 6 times: the decimal
//    reading of each value costs that much);
//  - SumDataSetField4 over a 100,000-line list, walking the list with its cursor as the bill windows'
//    footers do, against reading the same values row by row without moving the cursor (bound: 8 times).
// Exit code 1 when a figure is over its bound.
//   bench_globalroutines [values]
#include "app/routines.h"
#include "app/sums.h"
#include "benchengines.h"
#include "data/dataset.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kx;

using kx::bench::inTurns;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;

    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = (i % 100000) * 0.0137 + (i % 7) * 0.001;
    volatile double sink = 0;
    const auto [raw, ours] = inTurns(
        [&] {
            double s = 0;
            for (double v : values)
                s += std::round(v * 100) / 100;
            sink = s;
        },
        [&] {
            double s = 0;
            for (double v : values)
                s += RoundTo2(v);
            sink = s;
        });
    int over = bench::report("-", qPrintable(QStringLiteral("RoundTo2, %1 values").arg(n)), ours, raw, 6);

    const int rows = 100000;
    DataSet ds;
    Field* qty = ds.addField(QStringLiteral("QTY"), FieldType::Float);
    ds.open();
    for (int i = 0; i < rows; ++i) {
        ds.append();
        qty->setValue(i * 0.25);
        ds.post();
    }
    ds.moveTo(rows / 2);
    const auto [rawSum, sum] = inTurns(
        [&] {
            double s = 0;
            for (int i = 0; i < ds.recordCount(); ++i)
                s += ds.valueAt(i, qty).toDouble();
            sink = s;
        },
        [&] { sink = SumDataSetField4(ds, QStringLiteral("QTY")); });
    over += bench::report("-", qPrintable(QStringLiteral("SumDataSetField4, %1 rows").arg(rows)), sum, rawSum, 8);
    (void)sink;
    return over == 0 ? 0 : 1;
}
