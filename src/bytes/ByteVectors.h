#pragma once

// The bytes are read sixteen at a time with SSE2 where the build has it; the
// portable build (GETCODE_SCALAR) reads them one at a time.
#if defined(__SSE2__) && !defined(GETCODE_SCALAR)
#include <emmintrin.h>
#define GETCODE_BYTES_SSE2 1
#endif
