// Failed logins per address.
#include "server/login_throttle.h"

#include <algorithm>

#include "base/platform.h"

namespace varno::server {

LoginThrottle& LoginThrottle::shared() {
  static LoginThrottle throttle;
  return throttle;
}

std::chrono::milliseconds LoginThrottle::delayAfter(int failures) {
  if (failures <= 0) return std::chrono::milliseconds(0);
  const int doublings = std::min(failures - 1, 10);  // 2^10 s is past the longest already
  return std::min(kFirstDelay * (1 << doublings), kLongestDelay);
}

std::chrono::milliseconds LoginThrottle::waitFor(const std::string& peer) {
  const int64_t now = varno::clock().monotonicMs();
  std::lock_guard lock(mutex_);
  auto it = byPeer_.find(peer);
  if (it == byPeer_.end() || it->second.notBeforeMs <= now) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(it->second.notBeforeMs - now);
}

void LoginThrottle::failed(const std::string& peer) {
  const int64_t now = varno::clock().monotonicMs();
  std::lock_guard lock(mutex_);
  forgetQuiet(now);
  Record& r = byPeer_[peer];
  ++r.failures;
  r.lastMs = now;
  r.notBeforeMs = now + delayAfter(r.failures).count();
}

void LoginThrottle::forgetQuiet(int64_t nowMs) {
  std::erase_if(byPeer_, [&](const auto& entry) { return nowMs - entry.second.lastMs > kMemory.count(); });
  if (byPeer_.size() < kMaxAddresses) return;
  auto quietest = std::min_element(byPeer_.begin(), byPeer_.end(), [](const auto& a, const auto& b) {
    return a.second.lastMs < b.second.lastMs;
  });
  byPeer_.erase(quietest);
}

}  // namespace varno::server
