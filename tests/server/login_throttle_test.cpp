// The slow-down of wrong passwords on the test's clock: which addresses
// share a count, and when an address is forgotten.
#include "server/login_throttle.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace varno::server {
namespace {

using namespace std::chrono_literals;

// After two failures from `failing`, what `asking` must wait (a fresh
// count: 2 s for the same caller, nothing for another).
TEST(LoginThrottle, CountsAnAddressOrItsNetwork) {
  struct Case {
    const char* failing;
    const char* asking;
    bool shared;
  };
  const Case cases[] = {
      {"192.0.2.7", "192.0.2.7", true},
      {"192.0.2.7", "192.0.2.8", false},
      {"::ffff:192.0.2.7", "192.0.2.7", true},
      {"192.0.2.7", "::ffff:192.0.2.8", false},
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff::9", true},
      {"2001:db8:1:2::1", "2001:DB8:1:2::2", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"2001:db8:1:2::1", "2001:db8:1:2", false},  // not an address: its own text
      {"board.example", "board.example", true},
  };
  for (const Case& c : cases) {
    test::FakeClock fake;
    test::ScopedFake useFake(fake);
    LoginThrottle throttle;
    throttle.failed(c.failing);
    throttle.failed(c.failing);
    EXPECT_EQ(throttle.waitFor(c.asking), c.shared ? 2s : 0s) << c.failing << " then " << c.asking;
  }
}

TEST(LoginThrottle, WaitRunsDownAndTheAddressIsForgotten) {
  test::FakeClock fake;
  test::ScopedFake useFake(fake);
  LoginThrottle throttle;
  const std::string peer = "198.51.100.4";
  for (int i = 0; i < 3; ++i) throttle.failed(peer);
  EXPECT_EQ(throttle.waitFor(peer), 4s);
  fake.advance(1500ms);
  EXPECT_EQ(throttle.waitFor(peer), 2500ms);
  fake.advance(2500ms);
  EXPECT_EQ(throttle.waitFor(peer), 0ms);
  throttle.failed(peer);  // the fourth, within the quarter of an hour
  EXPECT_EQ(throttle.waitFor(peer), 8s);

  fake.advance(LoginThrottle::kMemory + 1s);
  throttle.failed(peer);
  EXPECT_EQ(throttle.waitFor(peer), 1s) << "counted afresh";
}

}  // namespace
}  // namespace varno::server
