#pragma once

// Wider vectors where the processor has them: the hottest per-pixel loops are compiled twice, for the
// baseline and for AVX2 (no FMA, so single-precision results stay the same), and the choice is made at run
// time. A plain branch rather than an indirect function resolved at load time, which sanitizers reject.

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KESICI_X86_AVX2 1 // the AVX2 paths are compiled
#include <immintrin.h>
#define KESICI_AVX2 __attribute__((target("avx2")))
#define KESICI_GOVDE __attribute__((always_inline)) inline
inline bool avx2Var() {
    static const bool var = __builtin_cpu_supports("avx2");
    return var;
}
#else
#define KESICI_AVX2
#define KESICI_GOVDE inline
inline bool avx2Var() {
    return false;
}
#endif
