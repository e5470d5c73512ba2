// SPDX-License-Identifier: Apache-2.0
// The runner the end-to-end tests start the program with: the arguments a
// test gives reach the started program one by one, empty ones included.

#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

TEST(Runner, ArgumentsReachTheProgramOneByOne) {
  test_support::temp_dir dir;
  test_support::run_options options = test_support::in_directory(dir.path());
  options.arguments = {"[%s]", "two words", "", "--option=value"};
  const test_support::run_result r = test_support::run_binary("/usr/bin/printf", options);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "[two words][][--option=value]");
  EXPECT_EQ(r.err, "");
}

}  // namespace
