// Temporary marker for functions whose module is still being written.
// Nothing may call it once its module lands; grep for it before a release.
#pragma once
#include <cstdio>
#include <cstdlib>
#define VARNO_TODO() (std::fprintf(stderr, "not built yet: %s\n", __func__), std::abort())
