// Fuzz target: the UTF-8 caller's input decoder on arbitrary bytes.
#include <cstdint>
#include <cstdlib>

#include "stream_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!varno::fuzz::RunStreamTarget("fuzz_utf8", {reinterpret_cast<const char*>(data), size}))
    std::abort();
  return 0;
}
