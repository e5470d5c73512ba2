// SPDX-License-Identifier: Apache-2.0
#pragma once

// The run's floating-point mode for code that sets it outside GoogleTest
// (benchmarks, fuzz targets): this header must stay free of test frameworks.

#include <xmmintrin.h>

#include "base/floating_point.h"

namespace test_support {

using base::run_mxcsr_bits;

// Sets the run's floating-point mode for the object's lifetime and restores
// the previous MXCSR afterwards.
class scoped_run_fp_mode {
 public:
  scoped_run_fp_mode() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | run_mxcsr_bits); }
  ~scoped_run_fp_mode() { _mm_setcsr(saved_); }
  scoped_run_fp_mode(const scoped_run_fp_mode&) = delete;
  scoped_run_fp_mode& operator=(const scoped_run_fp_mode&) = delete;

 private:
  unsigned int saved_;
};

}  // namespace test_support
