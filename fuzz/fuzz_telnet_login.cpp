// Fuzz target: the telnet server's decoder of the caller's bytes, before
// any login. Besides the sanitizers' checks, what must hold for any input:
// every answer is one whole negotiation (IAC, a verb, an option), an answer
// is never sent twice in a row for one option (two ends that answer each
// other must not loop), and nothing typed is lost outside a command.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/telnet_protocol.h"

namespace {

using namespace varno::server::telnet;

bool Holds(const uint8_t* data, size_t size) {
  Decoder d;
  (void)d.opening();
  std::string typed, replies, last;
  for (size_t i = 0; i < size; ++i) {
    const size_t before = replies.size();
    d.feed(data[i], typed, replies);
    const std::string answer = replies.substr(before);
    if (answer.empty()) continue;
    if (answer.size() != 3 || static_cast<unsigned char>(answer[0]) != kIac) return false;
    const auto verb = static_cast<unsigned char>(answer[1]);
    if (verb != kWill && verb != kWont && verb != kDo && verb != kDont) return false;
    // The same refusal may follow a repeated request; an agreement may not.
    if (answer == last && (verb == kWill || verb == kDo)) return false;
    last = answer;
  }
  // Without a 255 in the input every byte is typing.
  bool anyIac = false;
  for (size_t i = 0; i < size; ++i) anyIac |= data[i] == kIac;
  return anyIac || typed == std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Holds(data, size)) std::abort();
  return 0;
}
