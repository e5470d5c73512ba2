// SPDX-License-Identifier: Apache-2.0
// The handlers are installed before the program does anything else: a
// signal that reaches --help or --version while it waits to write its text
// (standard output a full pipe) is reported and ends the process as during
// a run, where it used to take its default action without a report.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "support/report_fixture.h"

namespace test_support {
namespace {

// True while the child waits in write(2) (system call 1 on x86-64); true
// where the kernel does not show it.
bool waits_in_write(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  if (!(call >> number)) return true;
  return number == "1";
}

class EarlySignal : public ReportRun {};

TEST_F(EarlySignal, HelpAndVersionWaitingToWriteAreReportedLikeARun) {
  struct row {
    const char* option;
    int signal;
    int exit_status;  // -1: death by SIGABRT
    const char* message_line;
  };
  const row rows[] = {
      {"--help", SIGTERM, 1, "forrtl: error (78): process killed (SIGTERM)\n"},
      {"--version", SIGINT, 1, "forrtl: error (69): process interrupted (SIGINT)\n"},
      {"--help", SIGQUIT, -1, "forrtl: error (79): process quit (SIGQUIT)\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.option) + ", " + strsignal(r.signal));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Filled up, then blocking again: the program's write waits for room.
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    const std::string filler(4096, 'f');
    while (write(ends[1], filler.data(), filler.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, 0), 0);
    test_support::run_options o = options();
    o.arguments = {r.option};
    o.stdout_descriptor = ends[1];
    o.while_running = [&](pid_t pid) {
      EXPECT_TRUE(eventually([&] { return has_ended(pid) || waits_in_write(pid); }));
      EXPECT_FALSE(has_ended(pid)) << "the text was written";
      kill(pid, r.signal);
      end_if_stuck(pid);
    };
    const run_result result = run(o);
    close(ends[0]);
    close(ends[1]);
    if (r.exit_status >= 0) {
      EXPECT_TRUE(result.exited);
      EXPECT_EQ(result.exit_status, r.exit_status);
    } else {
      EXPECT_EQ(result.signal, SIGABRT);
    }
    expect_report(result.err, r.message_line);
  }
}

}  // namespace
}  // namespace test_support
