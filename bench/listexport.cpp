// Export and scrolling costs of the list widgets, as ratios to raw baselines measured in the same run.
//  - export: 100,000 rows (integer, text, amount) to BIFF, text, HTML and SYLK, against a plain buffered
//    writer (stdio) producing the same bytes straight from the raw values (for BIFF, the workbook writer
//    fed from the raw values);
//  - memory: a 1,000,000-row grid scrolled from top to bottom, resident memory added against the raw
//    size of the values (8 bytes a number, the UTF-8 bytes of a text).
#include "app/listexport.h"
#include "support/biffwriter.h"
#include "support/gbk.h"
#include "widgets/listviews.h"
#include "widgets/rowstore.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

struct Raw {
    std::vector<qint64> id;
    std::vector<QString> name;
    std::vector<double> amt;
};

Raw makeRaw(int n)
{
    Raw r;
    r.id.reserve(n);
    r.name.reserve(n);
    r.amt.reserve(n);
    for (int i = 0; i < n; ++i) {
        r.id.push_back(i);
        r.name.push_back(QStringLiteral("货品名称%1").arg(i));
        r.amt.push_back(i * 1.25);
    }
    return r;
}

std::unique_ptr<RowSource> sourceOf(const Raw& raw)
{
    size_t i = 0;
    return std::make_unique<FunctionRowSource>(
        QStringList{"ID", "NAME", "AMT"}, QList<QMetaType::Type>{QMetaType::LongLong, QMetaType::QString, QMetaType::Double},
        [&raw, i](QVariantList& r) mutable {
            if (i >= raw.id.size())
                return false;
            r = {raw.id[i], raw.name[i], raw.amt[i]};
            ++i;
            return true;
        });
}

// The baselines: the same bytes, written straight from the raw vectors. The workbook's shared strings come
// before its sheet and its container around both, so the BIFF baseline is the workbook writer fed straight
// from the vectors, its bytes passed to stdio: what is measured is the list export's walk over its model.
void rawBiff(FILE* f, const Raw& raw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BiffWriter w(&buffer);
    w.bof();
    const char* caps[] = {"ID", "NAME", "AMT"};
    for (int c = 0; c < 3; ++c)
        w.label(0, c, QString::fromLatin1(caps[c]));
    for (size_t i = 0; i < raw.id.size(); ++i) {
        const int row = int(i) + 1;
        w.integer(row, 0, raw.id[i]);
        w.label(row, 1, raw.name[i]);
        w.number(row, 2, raw.amt[i]);
    }
    w.eof();
    w.flush();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
}

void rawText(FILE* f, const Raw& raw)
{
    fputs("ID\tNAME\tAMT\n", f);
    for (size_t i = 0; i < raw.id.size(); ++i) {
        const QByteArray line = QByteArray::number(raw.id[i]) + '\t' + raw.name[i].toUtf8() + '\t' +
                                QString::number(raw.amt[i], 'g', QLocale::FloatingPointShortest).toUtf8() + '\n';
        fwrite(line.constData(), 1, size_t(line.size()), f);
    }
}

void rawHtml(FILE* f, const Raw& raw)
{
    fputs("<table><tr><th>ID</th><th>NAME</th><th>AMT</th></tr>\n", f);
    for (size_t i = 0; i < raw.id.size(); ++i) {
        const QByteArray line = "<tr><td align=\"right\">" + QByteArray::number(raw.id[i]) + "</td><td>" +
                                raw.name[i].toHtmlEscaped().toUtf8() + "</td><td align=\"right\">" +
                                QString::number(raw.amt[i], 'g', QLocale::FloatingPointShortest).toUtf8() + "</td></tr>\n";
        fwrite(line.constData(), 1, size_t(line.size()), f);
    }
    fputs("</table>\n", f);
}

void rawSylk(FILE* f, const Raw& raw)
{
    fputs("ID;PWXL;N;E\r\n", f);
    for (size_t i = 0; i < raw.id.size(); ++i) {
        const int y = int(i) + 2;
        fprintf(f, "C;Y%d;X1;K%lld\r\n", y, static_cast<long long>(raw.id[i]));
        const QByteArray t = gbk::encode(raw.name[i]);
        fprintf(f, "C;Y%d;X2;K\"%s\"\r\n", y, t.constData());
        fprintf(f, "C;Y%d;X3;K%s\r\n", y, QString::number(raw.amt[i], 'g', QLocale::FloatingPointShortest).toLatin1().constData());
    }
    fputs("E\r\n", f);
}

template <typename F>
double best(F&& f, int runs = 5)
{
    double b = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        b = std::min(b, double(t.nsecsElapsed()) / 1e6);
    }
    return b;
}

qint64 rssBytes()
{
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    fclose(f);
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const Raw raw = makeRaw(100000);
    RowStoreModel model;
    model.setSource(sourceOf(raw));
    model.fetchAll();
    const ListColumns cols;
    bool ok = true;

    struct Kind {
        const char* name;
        std::function<void(QIODevice&)> ours;
        std::function<void(FILE*)> base;
    };
    // The Excel format holds 65,536 rows: that test writes the first 65,535 rows on both sides.
    Raw rawXls = raw;
    rawXls.id.resize(65535);
    rawXls.name.resize(65535);
    rawXls.amt.resize(65535);
    RowStoreModel xlsModel;
    xlsModel.setSource(sourceOf(rawXls));
    xlsModel.fetchAll();
    const Kind kinds[] = {
        {"biff (65,535 rows)", [&](QIODevice& d) { writeListXls(d, true, &xlsModel, cols); }, [&](FILE* f) { rawBiff(f, rawXls); }},
        {"text", [&](QIODevice& d) { writeListText(d, &model, cols); }, [&](FILE* f) { rawText(f, raw); }},
        {"html", [&](QIODevice& d) { writeListHtml(d, &model, cols); }, [&](FILE* f) { rawHtml(f, raw); }},
        {"sylk", [&](QIODevice& d) { writeListSylk(d, &model, cols); }, [&](FILE* f) { rawSylk(f, raw); }},
    };
    for (const Kind& k : kinds) {
        const QString ourFile = dir.filePath(QStringLiteral("ours"));
        const QString baseFile = dir.filePath(QStringLiteral("base"));
        const double ours = best([&] {
            QFile f(ourFile);
            f.open(QIODevice::WriteOnly);
            k.ours(f);
        });
        const double base = best([&] {
            FILE* f = fopen(baseFile.toLocal8Bit().constData(), "wb");
            k.base(f);
            fclose(f);
        });
        const double ratio = ours / base;
        printf("export %-18s ours %8.1f ms  plain writer %8.1f ms  ratio %.2f (limit 2.00)\n", k.name, ours, base, ratio);
        ok = ok && ratio <= 2.0;
    }

    // Scrolling a million-row grid from top to bottom.
    const int n = 1000000;
    qint64 rawBytes = 0;
    for (int i = 0; i < n; ++i)
        rawBytes += 8 + QStringLiteral("货品名称%1").arg(i).toUtf8().size() + 8;
    const qint64 before = rssBytes();
    {
        RowStoreModel big;
        int i = 0;
        big.setSource(std::make_unique<FunctionRowSource>(
            QStringList{"ID", "NAME", "AMT"}, QList<QMetaType::Type>{QMetaType::LongLong, QMetaType::QString, QMetaType::Double},
            [&i, n](QVariantList& r) {
                if (i >= n)
                    return false;
                r = {qlonglong(i), QStringLiteral("货品名称%1").arg(i), i * 1.25};
                ++i;
                return true;
            }));
        Grid grid;
        grid.resize(800, 600);
        grid.setSourceModel(&big);
        grid.show();
        QCoreApplication::processEvents();
        int steps = 0;
        while (big.canFetchMore({}) && steps < 100000) {
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            ++steps;
        }
        const qint64 used = rssBytes() - before;
        const double ratio = double(used) / double(rawBytes);
        printf("scroll 1,000,000 rows: %d steps, rows %d, raw %.1f MB, memory added %.1f MB (store %.1f MB), ratio %.2f (limit 3.00)\n",
               steps, big.rowCount(), rawBytes / 1e6, used / 1e6, big.storageBytes() / 1e6, ratio);
        ok = ok && big.rowCount() == n && ratio < 3.0;
    }
    printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
