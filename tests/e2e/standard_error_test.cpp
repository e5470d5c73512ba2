// SPDX-License-Identifier: Apache-2.0
// Standard error aimed at a file of the run (2>> in a shell) is refused as
// standard output is: status 10 before anything is read or written, and no
// report, which could only go into that file.

#include <string>
#include <vector>

#include "support/report_fixture.h"

namespace test_support {
namespace {

class StandardError : public ReportRun {};

TEST_F(StandardError, AimedAtTheInputOrTheOutputItEndsWithStatus10AndTouchesNeither) {
  const std::string old_output = "the previous run's output\n";
  // The file headers alone: the run would end with the report of 24.
  const std::string short_input = first_records(example_input_, 2);
  struct row {
    const char* target;  // the file standard error appends to
    bool failing_input;
    const char* why;
  };
  const row rows[] = {
      {"input", false, "onto the input of a run that would succeed"},
      {"input", true, "onto the input of a run that would fail: its report would go there"},
      {"output", false, "onto the output"},
      {"output", true, "onto the output of a run that would fail"},
      {"link", true, "onto a hard link to the input, the same file by another name"},
  };
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{}, {"--check"}, {"--strict"}, {"--verify"}}) {
    for (const row& r : rows) {
      SCOPED_TRACE((arguments.empty() ? std::string("the run") : arguments[0]) + ", " + r.why);
      const std::string input_bytes = r.failing_input ? short_input : example_input_;
      write_file(input(), input_bytes);
      write_file(output(), old_output);
      const std::filesystem::path link = directory_ / "input_link";
      std::filesystem::remove(link);
      std::filesystem::create_hard_link(input(), link);
      test_support::run_options o = options();
      o.arguments = arguments;
      const std::string target = r.target;
      o.stderr_path = (target == "input" ? input() : target == "output" ? output() : link).string();
      const run_result result = run(o);
      EXPECT_TRUE(result.exited);
      EXPECT_EQ(result.exit_status, 10);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(read_file(input()), input_bytes);
      EXPECT_EQ(output_bytes(), old_output);
    }
  }
}

TEST_F(StandardError, AimedAtAnotherFileItGetsTheReport) {
  write_file(input(), first_records(example_input_, 2));
  const std::filesystem::path log = directory_ / "report.txt";
  write_file(log, "");
  test_support::run_options o = options();
  o.stderr_path = log.string();
  const run_result result = run(o);
  EXPECT_EQ(result.exit_status, 24);
  expect_report(read_file(log), "forrtl: severe (24): end-of-file during read, unit 2, file " +
                                    input().string() + "\n");
}

}  // namespace
}  // namespace test_support
