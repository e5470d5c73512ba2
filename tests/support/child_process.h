// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

#include <functional>

// A forked child and how it ended, free of any test framework: the tests'
// run_in_child and the fuzz targets that run the whole program both start
// their children here. The program's state is process-wide and its endings
// leave the process, so a case that ends it runs in a child.

namespace test_support {

struct child_ending {
  bool exited = false;
  int exit_status = -1;    // when exited
  int signal = 0;          // when killed by a signal
  bool timed_out = false;  // killed with SIGKILL at the time limit
};

// Flushes the standard streams (so that the child does not write the
// parent's buffered text again), forks, and runs `body` in the child, which
// exits with its value unless the body ends the process itself. Returns the
// child's pid, or -1 when fork fails.
pid_t start_child(const std::function<int()>& body);

// Waits for the child; with a limit of `limit_seconds` (0: none), kills it
// with SIGKILL once that has passed, and says so.
child_ending wait_for_child(pid_t pid, long limit_seconds = 0);

}  // namespace test_support
