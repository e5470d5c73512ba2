// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/child_run.h"
#include "support/temp_dir.h"

// What the tests that run a mode in a forked child with a spoiled system-call
// table share: the suite's plan, in memory the children share with the
// parent (the parent sets it before each run, the child's calls read and
// update it), and the run in the test's own directory.

namespace test_support {

// A fixture whose suite maps `shared` (the global that the spoiled calls
// read, which cannot capture) for the suite's children.
template <class Plan, Plan*& shared>
class forked_run_fixture : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    void* memory =
        mmap(nullptr, sizeof(Plan), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    shared = static_cast<Plan*>(memory);
  }
  static void TearDownTestSuite() { munmap(shared, sizeof(Plan)); }

  // Runs `body` in a forked child working in dir_, its standard output into
  // standard_output(): status 125 when either cannot be set.
  child_result run_in_dir(const std::function<int()>& body) {
    const std::string out = standard_output().string();
    return run_in_child([&]() -> int {
      if (!std::freopen(out.c_str(), "w", stdout) || chdir(dir_.path().c_str()) != 0) return 125;
      return body();
    });
  }
  std::filesystem::path standard_output() const { return dir_ / "stdout"; }

  temp_dir dir_;
};

}  // namespace test_support
