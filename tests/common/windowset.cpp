/*
 * Builds the data module on a session of the fixture's database, then the main window, and tears
 * them down in reverse order.
 */
#include "windowset.h"

namespace kx::test {

void WindowSetTest::SetUp()
{
    AccountSetTest::SetUp();
    dm = std::make_unique<TDmData>();
    dm->useConnection(scratch().connect());
    main = std::make_unique<TFrmMain>();
}

void WindowSetTest::TearDown()
{
    main.reset();
    dm.reset();
    AccountSetTest::TearDown();
}

} // namespace kx::test
