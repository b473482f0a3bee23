// Application-specific machine identifiers.
#include "platform/MachineIdentity.h"

#include <gtest/gtest.h>

// The test is skipped on a machine with no identifier. Otherwise an application id is 32 lowercase
// hex characters, the same on every call for one name and different for another name. Its first 8
// characters appear nowhere in the machine id, and the whole id is not the machine id's first 32
// characters.
TEST(MachineIdentity, ApplicationIdsAreStableHashesThatHideTheMachineId) {
    const std::string machine = tarvo2d::platform::machineGuid();
    if (machine.empty()) {
        GTEST_SKIP() << "this machine has no machine identifier";
    }
    const std::string a = tarvo2d::platform::applicationMachineId("game.a");
    ASSERT_EQ(a.size(), 32u);
    for (char c : a) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a;
    }
    EXPECT_EQ(tarvo2d::platform::applicationMachineId("game.a"), a) << "stable";
    EXPECT_NE(tarvo2d::platform::applicationMachineId("game.b"), a) << "one per application";
    EXPECT_EQ(machine.find(a.substr(0, 8)), std::string::npos);
    EXPECT_NE(a, machine.substr(0, 32));
}
