// Fuzz target: the door's command line, drop-path substitution and
// configuration-file reader on arbitrary bytes.
#include <cstdint>
#include <cstdlib>

#include "config_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!varno::fuzz::Config({reinterpret_cast<const char*>(data), size})) std::abort();
  return 0;
}
