// The slow-down of failed logins, per address and shared by every connection
// of the process (in memory: a restart forgets it). Each wrong password from
// an address makes the next check from that address, on any connection, wait
// longer: 1 s after the first failure, doubling to at most 30 s. An address
// is forgotten after 15 minutes without a failure. An IPv6 caller counts by
// his /64 network, since one subscriber is given a whole one to pick from.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace varno::server {

class LoginThrottle {
 public:
  static constexpr std::chrono::milliseconds kFirstDelay{1'000}, kLongestDelay{30'000};
  static constexpr std::chrono::milliseconds kMemory{15 * 60'000};
  // Addresses remembered at most; beyond it the one quiet longest goes.
  static constexpr size_t kMaxAddresses = 65'536;

  // The one the server's connections share.
  static LoginThrottle& shared();

  // What failures are counted by: an IPv4 address as it is (also when
  // written as IPv6's ::ffff:a.b.c.d), an IPv6 one by its first 64 bits,
  // anything else as it is.
  [[nodiscard]] static std::string addressKey(const std::string& peer);

  // The wait after `failures` wrong passwords.
  [[nodiscard]] static std::chrono::milliseconds delayAfter(int failures);

  // How long a password check from `peer` must wait from now (on the
  // process clock, varno::clock()).
  [[nodiscard]] std::chrono::milliseconds waitFor(const std::string& peer);
  // A wrong password from `peer`.
  void failed(const std::string& peer);

 private:
  struct Record {
    int failures = 0;
    int64_t lastMs = 0;       // the last failure
    int64_t notBeforeMs = 0;  // no check before this
  };
  void forgetQuiet(int64_t nowMs);

  std::mutex mutex_;
  std::unordered_map<std::string, Record> byPeer_;
};

}  // namespace varno::server
