// SPDX-License-Identifier: Apache-2.0
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace test_support {
namespace {

// Forks a child to run a function and turns its wait status into a child_ending. The pid from
// start_child goes to wait_for_child, which blocks when there is no limit and otherwise polls
// against a monotonic clock.
child_ending ending_of(int status) {
  child_ending e;
  e.exited = WIFEXITED(status);
  if (e.exited) e.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

int wait_blocking(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

pid_t start_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

child_ending wait_for_child(pid_t pid, long limit_seconds) {
  if (limit_seconds == 0) return ending_of(wait_blocking(pid));
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  long pause_ns = 20'000;
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return ending_of(status);
    if (done < 0 && errno != EINTR) return {};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= limit_seconds) {
      kill(pid, SIGKILL);
      // The killed child must still be reaped; one that exited just before the kill keeps its own
      // exit status here.
      child_ending e = ending_of(wait_blocking(pid));
      e.timed_out = true;
      return e;
    }
    const timespec pause{0, pause_ns};
    nanosleep(&pause, nullptr);
    // The pause doubles from 20 microseconds up to 2.56 ms, so a short child is noticed quickly
    // and a long one costs few wakeups.
    if (pause_ns < 2'000'000) pause_ns *= 2;
  }
}

}  // namespace test_support
