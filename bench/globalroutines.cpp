// Money rounding and column sums, each as a ratio to the plain computation they replace:
// RoundTo2 against std::round(x * 100) / 100 (which rounds 1.005 down), and SumDataSetField4 over a
// 100,000-line list against reading the same values row by row without moving the cursor.
//   bench_globalroutines [values]
#include "app/routines.h"
#include "app/sums.h"
#include "data/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace kx;

namespace {

double timeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;

    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = (i % 100000) * 0.0137 + (i % 7) * 0.001;
    volatile double sink = 0;
    const double raw = timeMs([&] {
        double s = 0;
        for (double v : values)
            s += std::round(v * 100) / 100;
        sink = s;
    });
    const double ours = timeMs([&] {
        double s = 0;
        for (double v : values)
            s += RoundTo2(v);
        sink = s;
    });
    std::printf("RoundTo2, %d values: raw %.1f ms, ours %.1f ms, ratio %.2fx\n", n, raw, ours, ours / raw);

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
    const double rawSum = timeMs([&] {
        double s = 0;
        for (int i = 0; i < ds.recordCount(); ++i)
            s += ds.valueAt(i, qty).toDouble();
        sink = s;
    });
    const double sum = timeMs([&] { sink = SumDataSetField4(ds, QStringLiteral("QTY")); });
    std::printf("SumDataSetField4, %d rows: raw %.1f ms, ours %.1f ms, ratio %.2fx\n", rows, rawSum, sum, sum / rawSum);
    (void)sink;
    return 0;
}
