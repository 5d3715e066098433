// Fuzz target: the DOOR32.SYS reader and writer on arbitrary bytes.
#include <cstdint>
#include <cstdlib>

#include "drop_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!varno::fuzz::RunTarget("fuzz_door32", {reinterpret_cast<const char*>(data), size}))
    std::abort();
  return 0;
}
