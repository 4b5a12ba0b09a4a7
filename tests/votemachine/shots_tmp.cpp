/*
 * Starts the Tessario station at 23:59:40, touches the waiting screen once, saves a picture before
 * and after message 30 returns, and prints the machine times marked at both ends of that wait.
 */
#include <gtest/gtest.h>
#include "graphics_host.h"
#include "station.h"
namespace vmtest {
TEST(Shots, Mid) {
    ::setenv("VOTEMACHINE_ACCESS_CODE", kAccessCode, 1);
    Station s(Family::Tessario);
    s.StartAt(23, 59, 40);
    std::string script = "until screen Message 30 within 60000\nalarm off\nmark s0\n" +
                         Touch(600, 20) +
                         "snapshot /tmp/i12/m1.png\nuntil screen Message 30 within 20000\nmark "
                         "e0\nsnapshot /tmp/i12/m2.png\noff\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    printf("%lld %lld\n", (long long)s.marks().at("s0"), (long long)s.marks().at("e0"));
}
}  // namespace vmtest
