// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>

#include "support/fp_mode.h"

namespace test_support {

// A fixture whose test bodies run under the run's floating-point mode.
class run_fp_mode_test : public ::testing::Test {
 private:
  scoped_run_fp_mode mode_;
};

}  // namespace test_support
