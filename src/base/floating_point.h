// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <xmmintrin.h>

// The run's floating-point mode: results that would be subnormal are flushed
// to zero (MXCSR bit 15) and subnormal operands read as zero (bit 6). The
// rounding mode and the exception masks stay as the process started with
// them: round to nearest, every exception masked.

namespace base {

inline constexpr unsigned int run_mxcsr_bits = 0x8040;

inline void set_run_floating_point_mode() { _mm_setcsr(_mm_getcsr() | run_mxcsr_bits); }

}  // namespace base
