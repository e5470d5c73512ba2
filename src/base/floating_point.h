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

// For its lifetime, subnormal values are read and made as they are: the
// run's two bits cleared, the mode before it restored at its end. For text
// made from a value the run holds, which must be the value's own.
class subnormals_kept {
 public:
  subnormals_kept() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ & ~run_mxcsr_bits); }
  ~subnormals_kept() { _mm_setcsr(saved_); }
  subnormals_kept(const subnormals_kept&) = delete;
  subnormals_kept& operator=(const subnormals_kept&) = delete;

 private:
  unsigned int saved_;
};

}  // namespace base
