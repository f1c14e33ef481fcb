#pragma once
// A small set of books for the report tests: parties, warehouses and goods, purchase receipts and a
// return, sales orders, deliveries executing them and a return, all posted through STORE_Tally, plus an
// unposted delivery that no report may show. What the books hold is kept beside them as plain lines,
// so tests compute the expected figures without the report views.
#include "ledgerfixture.h"

#include "app/dmdata.h"
#include "app/dboperation.h"
#include "app/frmmain.h"
#include "common/fakes.h"
#include "reports/reportspec.h"
#include "reports/reportwindow.h"

#include <memory>

namespace kx::test {

struct BookLine {
    int billType;
    QString billId, party, goods, store;
    double qty;          // in the line's unit
    double rate;         // base units per line unit
    double price, disc, taxRate;
    bool posted;
    QDate date;
    QString unitId;      // empty: the base unit
    QString reItem;      // order line this line executes
    double wcQty = 0, stopQty = 0;   // order lines: executed and stopped, in the line's unit
    QString unit() const { return unitId; }
    int sign() const { return billType == 12 || billType == 7 ? -1 : 1; }
    double amount() const;      // after discount, rounded to cents, signed
    double taxed() const;       // after discount with tax, rounded to cents, signed
};

class ReportBooks : public LedgerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes and posts a bill of priced lines; returns its BILLID.
    QString book(int billType, const QString& party, const QDate& date, const QList<BookLine>& lines, bool post = true,
                 const QVariantMap& master = {});
    // The standard books.
    void writeBooks();

    reports::TReportWindow* open(const QString& name);
    void click(QWidget* w, const char* name);
    // The lines of a run: every row but the headings and subtotals of a list read by goods or party.
    int lineCount(reports::TReportWindow* w);
    double columnSum(reports::TReportWindow* w, const QString& field);

    QList<BookLine> m_lines;
    ServiceDoubles services;
    std::unique_ptr<TDmData> dm;
    std::unique_ptr<TFrmMain> main;
    QList<QPointer<QWidget>> m_windows;
};

// The template operator at work with stand-ins for the layout editors; the operator and the editors
// are put back when it goes.
struct LayoutEditing {
    LayoutEditing();
    ~LayoutEditing();
    QString user;
    std::function<int(QDialog&)> runner;
    std::function<void(TDBOperation&)> grid;
};

BookLine priced(const QString& goods, double qty, double price, double disc = 100, double taxRate = 17, const QString& unit = {},
                const QString& store = QStringLiteral("01"));

} // namespace kx::test
