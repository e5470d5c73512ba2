// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace test_support {

// What a forked child left behind: how it ended and what it wrote on
// standard error, one string per write call.
struct child_result {
  bool exited = false;
  int exit_status = -1;
  int signal = 0;
  std::vector<std::string> writes;

  std::string err() const {
    std::string all;
    for (const std::string& w : writes)
      all += w;
    return all;
  }
};

// Exit status of a child whose own check failed.
inline constexpr int child_check_failed = 99;

// A check inside the forked child, where gtest's assertions do not reach the
// parent: a failure ends the child with child_check_failed and names the line
// on its standard error. (The builtin stands in for std::source_location,
// which clang 14 cannot use with libstdc++ 12.)
inline void child_check(bool holds, int line = __builtin_LINE()) {
  if (holds) return;
  const std::string note = "child check failed at line " + std::to_string(line) + "\n";
  (void)!write(STDERR_FILENO, note.data(), note.size());
  _exit(child_check_failed);
}

// Runs `body` in a forked child whose standard error is a sequenced-packet
// socket, so that every write(2) arrives as one message and the number of
// writes can be counted. The child exits with body's return value unless the
// body ends the process itself. No core file is written for a death by signal.
// Buffered standard streams are flushed first, so that the child does not
// write the parent's buffered text a second time.
inline child_result run_in_child(const std::function<int()>& body) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets) != 0) {
    ADD_FAILURE() << "socketpair failed";
    return {};
  }
  const pid_t pid = start_child([&] {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    close(sockets[0]);
    dup2(sockets[1], STDERR_FILENO);
    close(sockets[1]);
    return body();
  });
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    close(sockets[0]);
    close(sockets[1]);
    return {};
  }
  close(sockets[1]);
  child_result result;
  std::vector<char> message(1 << 17);
  while (true) {
    const ssize_t n = recv(sockets[0], message.data(), message.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.writes.emplace_back(message.data(), static_cast<std::size_t>(n));
  }
  close(sockets[0]);
  const child_ending ending = wait_for_child(pid);
  result.exited = ending.exited;
  result.exit_status = ending.exit_status;
  result.signal = ending.signal;
  return result;
}

}  // namespace test_support
