// SPDX-License-Identifier: Apache-2.0
#include "report/failure.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/system.h"
#include "records/unit.h"
#include "support/child_run.h"
#include "support/temp_dir.h"
#include "support/traceback_shape.h"

namespace report {
namespace {

using base::message;
using records::outcome;
using test_support::child_check;
using test_support::child_result;
using test_support::run_in_child;
using test_support::write_file;

// Checks what reaches standard error, and which status the process ends with, when a run fails or
// stops. Each case runs in a child, because most of the calls under test end the process; the
// parent then compares the captured writes and exit status. FailureReport supplies the files, a
// failed open and the check of a report's shape. EndOfRun adds two open units and a replaced close
// entry, to follow the closing that ends a run. Entries of base::sys are replaced inside the child
// body.
class FailureReport : public ::testing::Test {
 protected:
  // Only the directory goes through canonical, which fails on a path that does not exist; the name
  // is appended afterwards, so a missing file can be named too. Links in the directory are
  // resolved because the expected messages contain the full path.
  std::string path(const char* name) const {
    return std::filesystem::canonical(dir_.path()).string() + "/" + name;
  }

  // Connects unit 2 to a missing file, which leaves ENOENT with the unit.
  outcome open_missing_input() const {
    return records::open_unit(records::input_unit, path("missing.dat"),
                              records::open_status::old_file);
  }

  // The report must be one write: the message part, then a traceback.
  static void expect_report(const child_result& r, const std::string& message_part) {
    // Guards writes[0] below. A failed ASSERT leaves only this helper, so the calling test carries
    // on.
    ASSERT_EQ(r.writes.size(), 1u) << r.err();
    const std::string& report = r.writes[0];
    EXPECT_EQ(test_support::before_traceback(report), message_part);
    test_support::traceback_frames frames;
    EXPECT_TRUE(test_support::parse_traceback(test_support::traceback_part(report), frames));
  }

  test_support::temp_dir dir_;
};

TEST_F(FailureReport, UnhandledOutcomesEndTheRunWithTheirReportInOneWrite) {
  write_file(dir_ / "input.dat", "one record\n");
  struct row {
    outcome failure;
    // True reports through report_open_failure, false through report_record_failure on a unit that
    // opened successfully.
    bool after_failed_open;
    std::string message_part;
    const char* why;
  };
  const std::string missing = path("missing.dat");
  const std::string input = path("input.dat");
  const row rows[] = {
      {outcome::error(base::message::file_not_found), true,
       "forrtl: No such file or directory\n"
       "forrtl: severe (29): file not found, unit 2, file " +
           missing + "\n",
       "the system-error line leads the same write"},
      {outcome::end_of_file(), false,
       "forrtl: severe (24): end-of-file during read, unit 2, file " + input + "\n", "end of file"},
      {outcome::error(base::message::backspace_error), false,
       "forrtl: severe (23): BACKSPACE error, unit 2, file " + input + "\n",
       "a step back on a pipe, shown by message number"},
      {outcome::error(base::message::no_memory), false,
       "forrtl: severe (41): insufficient virtual memory\n", "a text without conversions"},
      {outcome::system_failure(base::message::read_error, EIO), false,
       "forrtl: Input/output error\n"
       "forrtl: severe (39): error during read, unit 2, file " +
           input + "\n",
       "the system error travels with the outcome"},
      {outcome::error(base::message::read_error), false,
       "forrtl: severe (39): error during read, unit 2, file " + input + "\n",
       "without one, no system-error line, whatever the unit met before"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    // The return type is spelled out because the body has no return statement to deduce it from:
    // the reporting calls are expected to end the child.
    const child_result result = run_in_child([&]() -> int {
      if (r.after_failed_open) {
        // The failure as the open returns it, its system error with it.
        const outcome opened = open_missing_input();
        child_check(opened == r.failure);
        // Passes opened and not r.failure: the row's outcome was built without a system error,
        // while the expected text begins with the line for ENOENT.
        report_open_failure(records::input_unit, opened);
      }
      // report_record_failure gets just the unit number and the outcome, so the file name in the
      // expected text has to come from this connection.
      child_check(
          records::open_unit(records::input_unit, input, records::open_status::old_file).is_done());
      report_record_failure(records::input_unit, r.failure);
    });
    EXPECT_TRUE(result.exited);
    // The message number doubles as the exit status, 29 for file_not_found. This comparison works
    // because the numbers in these rows fit the eight bits a status keeps.
    EXPECT_EQ(result.exit_status, base::number_of(r.failure.name));
    expect_report(result, r.message_part);
  }
}

TEST_F(FailureReport, AnErrorSeverityReportReturnsAndTheRunGoesOn) {
  const child_result result = run_in_child([] {
    report_error(base::message::interrupted, {});
    // Reached only if report_error returns; 7 differs from the message number 69, so the two
    // endings cannot be confused.
    return 7;
  });
  EXPECT_EQ(result.exit_status, 7);
  expect_report(result, "forrtl: error (69): process interrupted (SIGINT)\n");
}

TEST_F(FailureReport, ASignalTextFillsTheStringConversion) {
  const child_result result = run_in_child([]() -> int {
    report_severe(base::message::segmentation_fault,
                  signal_arguments{"segmentation fault occurred", nullptr});
  });
  EXPECT_EQ(result.exit_status, 174);
  expect_report(result, "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n");
}

TEST_F(FailureReport, WithoutMemoryForTheBufferAOneLineNoticeReplacesTheReport) {
  struct row {
    int number;
    bool with_system_error;
    std::string expected;
  };
  // The notice gives the number in decimal and as eight hex digits: 29 is 0x1d, 174 is 0xae.
  const row rows[] = {
      {29, true,
       "forrtl: No such file or directory\n"
       "forrtl: cannot allocate memory for the message buffer of message 29 (0x0000001d)\n"},
      {174, false,
       "forrtl: cannot allocate memory for the message buffer of message 174 (0x000000ae)\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.number);
    const child_result result = run_in_child([&]() -> int {
      const outcome opened = r.with_system_error ? open_missing_input() : outcome::done();
      // Replaced after the open, so that the open can still allocate and the report is what meets
      // the null pointer.
      base::sys.allocate = [](std::size_t) -> void* { return nullptr; };
      // For message 29 this call ends the child, so the next line serves the row without a system
      // error.
      if (r.with_system_error) report_open_failure(records::input_unit, opened);
      report_severe(message{r.number}, signal_arguments{});
    });
    EXPECT_EQ(result.exit_status, r.number) << "the ending of the severity still applies";
    ASSERT_EQ(result.writes.size(), 1u);
    // Compares the whole write, which also shows that no traceback follows the notice.
    EXPECT_EQ(result.writes[0], r.expected);
  }
}

TEST_F(FailureReport, WithStandardErrorClosedTheReportIsLostButItsStatusStands) {
  const child_result result = run_in_child([]() -> int {
    close(STDERR_FILENO);
    report_severe(base::message::write_error, unit_arguments{6, "stdout"});
  });
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.err(), "");
}

// close(2) through the system interface table, counted, and refused on demand.
int closes = 0;
bool refuse_close = false;
// A refusal returns before the real close, so the descriptor stays open. EIO is set so that a test
// can look for its text in the report.
int counting_close(int fd) {
  ++closes;
  if (refuse_close) {
    errno = EIO;
    return -1;
  }
  return ::close(fd);
}

class EndOfRun : public FailureReport {
 protected:
  // In the child: opens units 2 and 3 on files of the temp directory and
  // routes their closing through counting_close.
  void open_units() {
    // The input must exist before it is opened as old_file; output.dat is not created first and is
    // opened as unknown.
    write_file(dir_ / "input.dat", "header\n");
    child_check(
        records::open_unit(records::input_unit, path("input.dat"), records::open_status::old_file)
            .is_done());
    child_check(
        records::open_unit(records::output_unit, path("output.dat"), records::open_status::unknown)
            .is_done());
    // Installed after both opens, so closes counts from zero for the closing of these two units.
    base::sys.close = counting_close;
  }
};

TEST_F(EndOfRun, StopIsSilentClosesEveryUnitOnceAndExitsWithZero) {
  const child_result result = run_in_child([&]() -> int {
    open_units();
    close_at_exit();
    close_at_exit();
    // Two units and two calls give 2, not 4: the second close_at_exit finds nothing left to close.
    child_check(closes == 2);
    stop_run();
  });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err(), "");
}

TEST_F(EndOfRun, ARefusedCloseIsReportedAs28WithoutItsSystemError) {
  const child_result result = run_in_child([&]() -> int {
    open_units();
    refuse_close = true;
    stop_run();
  });
  EXPECT_EQ(result.exit_status, 28);
  ASSERT_EQ(result.writes.size(), 1u);
  const std::string& report = result.writes[0];
  // The prefix stops before the unit number, so the test does not depend on which unit is closed
  // first.
  EXPECT_TRUE(report.starts_with("forrtl: severe (28): CLOSE error, unit ")) << report;
  EXPECT_EQ(report.find("Input/output error"), std::string::npos) << report;
}

TEST_F(EndOfRun, ASevereReportClosesTheUnitsAndAFailureThereEndsTheProcess) {
  const child_result result = run_in_child([&]() -> int {
    open_units();
    refuse_close = true;
    report_severe(base::message::end_of_file, unit_arguments{2, "input"});
  });
  // The status is 28 and not 24, because the failure met while closing replaces the ending of the
  // first report.
  EXPECT_EQ(result.exit_status, 28) << "the closing ran, once, and reported its failure";
  // One write for message 24 and one for the refused close. A third would mean that the second
  // report had started the closing again.
  ASSERT_EQ(result.writes.size(), 2u) << result.err();
  EXPECT_TRUE(result.writes[0].starts_with(
      "forrtl: severe (24): end-of-file during read, unit 2, file input\n"));
  EXPECT_TRUE(result.writes[1].starts_with("forrtl: severe (28): CLOSE error, unit "));
}

}  // namespace
}  // namespace report
