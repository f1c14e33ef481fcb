#pragma once
// A small account set for the framework's tests: one category, two goods (the first with a base unit
// and a case of 24, a default warehouse, a barcode), one warehouse, one client, one vendor, and the data
// module on it. Procedures the test needs answered are replaced for the test's duration.
#include "common/accountset.h"
#include "common/fakes.h"

#include "app/dmdata.h"
#include "app/frmmain.h"
#include "data/procedures.h"

#include <QList>
#include <QPair>

#include <functional>
#include <memory>

namespace kx::test {

// Replaces a stored procedure while in scope.
class ProcFake {
public:
    ProcFake(const QString& name, ProcBody body) : m_name(name)
    {
        m_old = ProcRegistry::instance().replace(name, std::move(body));
    }
    ~ProcFake() { ProcRegistry::instance().replace(m_name, m_old); }

private:
    QString m_name;
    ProcBody m_old;
};

// A procedure answering rows of one PRICE column.
inline ProcBody priceRows(QList<double> prices)
{
    return [prices](Connection&, const QVariantList&) {
        ProcResult r;
        RowSet rows;
        rows.columns = {QStringLiteral("PRICE"), QStringLiteral("pricename")};
        for (double p : prices)
            rows.rows.append(QVariantList{p, QStringLiteral("价")});
        r.rows = rows;
        return r;
    };
}

class AppFixture : public AccountSetTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void seed(Connection& c);

    ServiceDoubles services;
    std::unique_ptr<TDmData> dm;
};

// The main window on that account set, built when the test shows it; the application hooks are fresh for
// every test and put back after it.
class MainWindowFixture : public AppFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the main window, lets `prepare` set it up, shows it and waits until it is on screen.
    TFrmMain& showMain(const std::function<void(TFrmMain&)>& prepare = {});

    std::unique_ptr<TFrmMain> main;
};

} // namespace kx::test
