#pragma once

// What the DSP builds on this machine. The SSE2 paths are always there on x86-64; building with
// -DOMBRELO_SSE2=0 takes the portable paths instead, which give the same results.
#if !defined(OMBRELO_SSE2)
#if defined(__SSE2__) || defined(_M_X64)
#define OMBRELO_SSE2 1
#else
#define OMBRELO_SSE2 0
#endif
#endif
#if OMBRELO_SSE2
#include <emmintrin.h>
#endif

// A per-sample step the compiler must merge into its caller's sample loop, where their work
// overlaps.
#if defined(__GNUC__)
#define OMBRELO_SAMPLE_STEP inline __attribute__ ((always_inline))
#else
#define OMBRELO_SAMPLE_STEP inline
#endif
