#pragma once
// Windows on a complete account set: the data module on a session of the fixture's database, the main
// window behind them, and the message and file services answered by test doubles. Use as AccountSetTest;
// a suite's own SetUp and TearDown call these first and last.
#include "accountset.h"
#include "fakes.h"

#include "app/dmdata.h"
#include "app/frmmain.h"

#include <memory>

namespace kx::test {

class WindowSetTest : public AccountSetTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ServiceDoubles services;
    std::unique_ptr<TDmData> dm;
    std::unique_ptr<TFrmMain> main;
};

} // namespace kx::test
