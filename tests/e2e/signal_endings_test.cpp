// SPDX-License-Identifier: Apache-2.0
// Real signals sent to the running program: a run blocked on a FIFO input
// that holds only the start of a file, and a run writing into a pipe whose
// reader has gone.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "support/report_fixture.h"

namespace test_support {
namespace {

using test_support::run_result;

class SignalEnding : public ReportRun {
 protected:
  // Starts the program on a FIFO holding the file headers, the first block
  // header and a few rows, and keeps it open, so that the program waits for
  // the next row. Once the output file holds what precedes the rows,
  // `while_blocked` runs; the program must then end by itself.
  run_result run_blocked(test_support::run_options o,
                         const std::function<void(pid_t)>& while_blocked) {
    EXPECT_EQ(mkfifo(input().c_str(), 0600), 0) << std::strerror(errno);
    const std::string start = test_support::first_records(example_input_, 6);
    o.while_running = [&](pid_t pid) {
      // The write end stays open, so that the program waits for more.
      int fd = -1;
      feed_fifo(input(), pid, start, &fd);
      // The headers are written before the rows are read: the program waits
      // for its next row once it is also back in read.
      const bool written = eventually([&] {
        std::error_code missing;
        return has_ended(pid) ||
               (std::filesystem::file_size(output(), missing) == output_before_first_row().size() &&
                waits_in_read(pid));
      });
      EXPECT_TRUE(written && !has_ended(pid)) << "the program did not wait for its next row";
      while_blocked(pid);
      end_if_stuck(pid);
      if (fd >= 0) close(fd);
    };
    return run(o);
  }

  // The report of a signal: its message line and a traceback that starts
  // where the program waited, in libc's read, not in the handler.
  static void expect_signal_report(const std::string& err, const std::string& message_line) {
    expect_report(err, message_line);
    test_support::traceback_frames frames;
    ASSERT_TRUE(test_support::parse_traceback(test_support::traceback_part(err), frames));
    EXPECT_EQ(frames.images.front(), "libc.so.6");
  }
};

TEST_F(SignalEnding, EachReportedSignalEndsAsItsMessageSays) {
  struct row {
    int signal;
    int exit_status;  // -1: death by SIGABRT
    std::string message_line;
  };
  const row rows[] = {
      {SIGTERM, 1, "forrtl: error (78): process killed (SIGTERM)\n"},
      {SIGINT, 1, "forrtl: error (69): process interrupted (SIGINT)\n"},
      {SIGQUIT, -1, "forrtl: error (79): process quit (SIGQUIT)\n"},
      {SIGABRT, -1, "forrtl: error (76): Abort trap signal\n"},
      {SIGSEGV, 174, "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n"},
      {SIGILL, 168, "forrtl: severe (168): Program Exception - illegal instruction\n"},
      {SIGFPE, -1, "forrtl: error (75): floating point exception\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(strsignal(r.signal));
    std::filesystem::remove(input());
    std::filesystem::remove(output());
    const run_result result = run_blocked(options(), [&](pid_t pid) { kill(pid, r.signal); });
    if (r.exit_status >= 0) {
      EXPECT_TRUE(result.exited);
      EXPECT_EQ(result.exit_status, r.exit_status);
    } else {
      EXPECT_EQ(result.signal, SIGABRT);
    }
    expect_signal_report(result.err, r.message_line);
    EXPECT_EQ(output_bytes(), output_before_first_row()) << "what was written stays, whole";
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(SignalEnding, AnInterruptIgnoredAtStartStaysIgnored) {
  test_support::run_options o = options();
  o.ignored_signals = {SIGINT};
  const run_result result = run_blocked(o, [](pid_t pid) {
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(has_ended(pid)) << "SIGINT ended the run";
    kill(pid, SIGTERM);
  });
  EXPECT_EQ(result.exit_status, 1);
  expect_signal_report(result.err, "forrtl: error (78): process killed (SIGTERM)\n");
}

class BrokenPipe : public ReportRun {
 protected:
  // Runs on the example with standard output a pipe whose reader is closed.
  run_result run_into_broken_pipe(test_support::run_options o) {
    put_example_input();
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);
    o.stdout_descriptor = pipe_ends[1];
    const run_result r = run(o);
    close(pipe_ends[1]);
    return r;
  }
};

TEST_F(BrokenPipe, TheFirstSummaryEndsTheProcessBySigpipeWithoutAReport) {
  const run_result r = run_into_broken_pipe(options());
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(output_bytes(), output_before_first_row());
}

TEST_F(BrokenPipe, WithSigpipeIgnoredTheWriteFailsForUnit6) {
  test_support::run_options o = options();
  o.ignored_signals = {SIGPIPE};
  const run_result r = run_into_broken_pipe(o);
  EXPECT_EQ(r.exit_status, 38);
  expect_report(r.err,
                "forrtl: Broken pipe\n"
                "forrtl: severe (38): error during write, unit 6, file stdout\n");
  EXPECT_EQ(output_bytes(), output_before_first_row());
}

}  // namespace
}  // namespace test_support
