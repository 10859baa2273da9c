#pragma once

#include <cstdio>
#include <cstdlib>

// A harness's invariant: when it does not hold the input is a finding, so the run stops there
// (libFuzzer keeps the input; the replay test fails).
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
