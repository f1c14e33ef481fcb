#pragma once
// Database tests on a complete account set: the scratch database of EngineTest holds the whole schema
// of the shipped creation script, the seed rows and the first ACCINFO row, and the server procedures are
// registered. Use as EngineTest: TEST_P(MySuite, ...) with class MySuite : public AccountSetTest and
// INSTANTIATE_ENGINES(MySuite).
#include "data/accountset.h"
#include "testdb.h"

namespace kx::test {

class AccountSetTest : public EngineTest {
protected:
    void SetUp() override;

    // The settings the fixture's account set was created with (company "测试公司", defaults otherwise).
    static NewAccountSet fixtureSettings();
    // The shipped creation script, read and deciphered once per test program.
    static const CreationScript& creationScript();
};

} // namespace kx::test
