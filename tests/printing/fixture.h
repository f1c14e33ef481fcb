/*
 * Builds the in-memory data that the printing tests feed to a Report, and runs poppler tools on
 * the PDFs those tests write. rows moves column names and value lists into a shared RowSetSource
 * at a chosen current row. fillSalesDelivery uses it to register a one-row master set and a detail
 * set of generated goods lines, then sets two report variables. poppler starts a tool found on the
 * PATH and returns its standard output.
 */
#pragma once
// Small data sets and templates for the printing tests.
#include "printing/report.h"

#include <QDate>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace kx::printing::test {

// The columns and values are moved into the RowSet and then into the source. current picks the row
// that references outside a detail band read, which is the first row by default.
inline std::shared_ptr<RowSetSource> rows(QStringList columns, QList<QVariantList> values, int current = 0)
{
    RowSet r;
    r.columns = std::move(columns);
    r.rows = std::move(values);
    return std::make_shared<RowSetSource>(std::move(r), current);
}

// A sales delivery with `lines` goods lines, set up as the bill window hands it to the component.
inline void fillSalesDelivery(Report& report, int lines)
{
    report.addDataSet(QStringLiteral("单据主表"),
                      rows({"BILLID", "CODE", "BILLDATE", "CLIENTNAME", "CLIENT_CONTATOR", "CLIENT_PHONE", "CLIENT_address",
                            "EMPNAME", "OLDBILLCODE", "INVOICECODE", "MEMO", "MAKEMAN", "POSTMAN"},
                           {{"00000007", "XK20261212001", QDate(2026, 12, 12), QStringLiteral("华南五金贸易有限公司"),
                             QStringLiteral("王经理"), "020-88886666", QStringLiteral("广州市天河区体育东路 88 号"),
                             QStringLiteral("李明"), QStringLiteral("天河仓"), "", QStringLiteral("月底结清"),
                             QStringLiteral("张三"), QStringLiteral("张三")}}));
    QList<QVariantList> d;
    double amt = 0, taxamt = 0;
    for (int i = 0; i < lines; ++i) {
        const double qty = 1 + i % 7, price = 12.5 + i;
        const double a = qty * price, t = std::round(a * 117) / 100;
        amt += a;
        taxamt += t;
        // Codes run upward from G1001, so 70 lines end at G1070; the name and the spec share the
        // size number 3..11.
        d << QVariantList{QStringLiteral("G%1").arg(1001 + i), QStringLiteral("不锈钢螺丝 M%1").arg(3 + i % 9),
                          QStringLiteral("%1×20").arg(3 + i % 9), QStringLiteral("盒"), qty, price, 100.0, a, t};
    }
    report.addDataSet(QStringLiteral("单据从表"),
                      rows({"GoodsCode", "GOODSNAME", "SPECNAME", "UNIT", "UNITQTY", "UNITPRICE", "DISC", "AMT", "TAXAMT"}, d));
    // Both variables are plain text the templates print as given; a caller may overwrite the
    // amount in words afterwards, as the golden-image test does.
    report.setVariable(QStringLiteral("价税合计大写"), QStringLiteral("（按单据金额）"));
    report.setVariable(QStringLiteral("现款销售标志"), QStringLiteral("现款销售"));
}

// Runs a poppler tool; returns its standard output, or an empty array when it failed.
inline QByteArray poppler(const QString& tool, const QStringList& args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return QByteArray();
    QProcess p;
    p.start(exe, args);
    // A missing tool, a run longer than 60 seconds and a non-zero exit all return the same empty
    // array, so callers can only test for empty output.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

} // namespace kx::printing::test
