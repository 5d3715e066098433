// Failed logins per address.
#include "server/login_throttle.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>

#include "base/platform.h"

namespace varno::server {

LoginThrottle& LoginThrottle::shared() {
  static LoginThrottle throttle;
  return throttle;
}

std::string LoginThrottle::addressKey(const std::string& peer) {
  in6_addr a6{};
  // Text that does not parse as IPv6, a dotted IPv4 address included, is its own key.
  if (::inet_pton(AF_INET6, peer.c_str(), &a6) != 1) return peer;
  const unsigned char* b = a6.s6_addr;
  char key[INET6_ADDRSTRLEN + 4];
  if (IN6_IS_ADDR_V4MAPPED(&a6)) {
    std::snprintf(key, sizeof key, "%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
  } else {
    // Only the first 8 bytes count, so all addresses of one /64 network share a record and its
    // delay.
    std::snprintf(key, sizeof key, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", b[0], b[1], b[2], b[3], b[4],
                  b[5], b[6], b[7]);
  }
  return key;
}

std::chrono::milliseconds LoginThrottle::delayAfter(int failures) {
  if (failures <= 0) return std::chrono::milliseconds(0);
  const int doublings = std::min(failures - 1, 10);  // 2^10 s is past the longest already
  // The first failure gives kFirstDelay, the fourth 1 << 3 = 8 times that, up to kLongestDelay.
  return std::min(kFirstDelay * (1 << doublings), kLongestDelay);
}

std::chrono::milliseconds LoginThrottle::waitFor(const std::string& peer) {
  const std::string key = addressKey(peer);
  const int64_t now = varno::clock().monotonicMs();
  std::lock_guard lock(mutex_);
  // find rather than [], so that asking never adds a record.
  auto it = byPeer_.find(key);
  if (it == byPeer_.end() || it->second.notBeforeMs <= now) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(it->second.notBeforeMs - now);
}

void LoginThrottle::failed(const std::string& peer) {
  const std::string key = addressKey(peer);
  const int64_t now = varno::clock().monotonicMs();
  std::lock_guard lock(mutex_);
  // Runs before the lookup, since it may erase records and r must stay valid; a peer whose old
  // record has expired starts again at one failure.
  forgetQuiet(now);
  Record& r = byPeer_[key];
  ++r.failures;
  r.lastMs = now;
  r.notBeforeMs = now + delayAfter(r.failures).count();
}

// The caller must hold mutex_. Removing one record at the limit is enough, as failed adds at most
// one per call.
void LoginThrottle::forgetQuiet(int64_t nowMs) {
  std::erase_if(byPeer_, [&](const auto& entry) { return nowMs - entry.second.lastMs > kMemory.count(); });
  if (byPeer_.size() < kMaxAddresses) return;
  auto quietest = std::min_element(byPeer_.begin(), byPeer_.end(), [](const auto& a, const auto& b) {
    return a.second.lastMs < b.second.lastMs;
  });
  byPeer_.erase(quietest);
}

}  // namespace varno::server
