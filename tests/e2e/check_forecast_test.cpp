// SPDX-License-Identifier: Apache-2.0
// Output sides on which the run fails although nothing about the input is
// wrong: --check and --strict must end with the run's own report and status,
// after the check's table, and no mode may change the output file.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/report_fixture.h"

namespace test_support {
namespace {

class CheckForecast : public ReportRun {
 protected:
  void SetUp() override {
    put_example_input();
    write_file(output(), "the previous run's output\n");
  }

  std::string unit3_line(int number, const char* text) const {
    return "forrtl: severe (" + std::to_string(number) + "): " + text + ", unit 3, file " +
           output().string() + "\n";
  }

  // The run, --check and --strict on the example with `o`'s settings: each
  // ends with `status` and the report whose lines before the traceback are
  // `message_part`, the check after its table of eleven blocks.
  void expect_every_mode_fails(const test_support::run_options& o, int status,
                               const std::string& message_part) {
    const std::string output_before = output_bytes();
    for (const std::string mode : {"", "--check", "--strict"}) {
      SCOPED_TRACE(mode.empty() ? std::string("the run") : mode);
      test_support::run_options with = o;
      if (!mode.empty()) with.arguments = {mode};
      const run_result r = run(with);
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.exit_status, status);
      std::string err = r.err;
      if (mode == "--strict") {
        // The check's table comes first on standard error.
        const std::size_t report = err.find("forrtl: ");
        ASSERT_NE(report, std::string::npos) << err;
        EXPECT_NE(err.find("block\t11\t"), std::string::npos) << err;
        err = err.substr(report);
      }
      if (mode == "--check") {
        EXPECT_NE(r.out.find("\nblock\t11\t"), std::string::npos) << r.out;
      }
      expect_report(err, message_part);
      EXPECT_EQ(output_bytes(), output_before);
      EXPECT_EQ(read_file(input()), example_input_);
    }
  }
};

TEST_F(CheckForecast, ABusyOutputOrTooFewDescriptorsFailTheOpenInEveryMode) {
  struct row {
    // Sets the case up; returns a process to end afterwards, or 0.
    std::function<pid_t(const std::filesystem::path& output, test_support::run_options&)> set_up;
    std::string system_line;
    const char* why;
    // The sanitizers' runtime opens a pipe of its own to test memory before
    // it reads an object's type (every call through the check's reader
    // observer): with no descriptor left it reports a fault that is not one.
    bool needs_a_spare_descriptor_under_sanitizers = false;
  };
  const row rows[] = {
      {[](const std::filesystem::path& output, test_support::run_options&) -> pid_t {
         std::filesystem::copy_file("/bin/sleep", output,
                                    std::filesystem::copy_options::overwrite_existing);
         const pid_t running = fork();
         if (running == 0) {
           execl(output.c_str(), "sleep", "60", static_cast<char*>(nullptr));
           _exit(127);
         }
         EXPECT_TRUE(eventually([&] {
           std::error_code no;
           return std::filesystem::read_symlink("/proc/" + std::to_string(running) + "/exe", no) ==
                  output;
         }));
         return running;
       },
       "forrtl: Text file busy\n", "the output is a program that a process runs"},
      {[](const std::filesystem::path&, test_support::run_options& o) -> pid_t {
         // Standard input, output and error, and the input: no descriptor
         // is left for the output.
         o.limits = {{RLIMIT_NOFILE, 4}};
         return 0;
       },
       "forrtl: Too many open files\n", "a descriptor limit of 4", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
#if defined(__SANITIZE_ADDRESS__)
    if (r.needs_a_spare_descriptor_under_sanitizers) {
      std::printf("[  SKIPPED ] %s: the sanitizers' runtime needs a descriptor of its own\n",
                  r.why);
      continue;
    }
#endif
    test_support::run_options o = options();
    const pid_t to_end = r.set_up(output(), o);
    expect_every_mode_fails(o, 30, r.system_line + unit3_line(30, "open failure"));
    if (to_end > 0) {
      kill(to_end, SIGKILL);
      waitpid(to_end, nullptr, 0);
    }
  }
}

TEST_F(CheckForecast, AnAppendOnlyOutputIsReadOnlyInEveryMode) {
  // Setting the attribute takes the file system's support and, usually, root.
  const std::string set = "chattr +a '" + output().string() + "' 2>/dev/null";
  if (std::system(set.c_str()) != 0) {
    GTEST_SKIP() << "chattr +a is refused here (file system, privileges or no chattr), so the "
                    "append-only case cannot be made";
  }
  struct clear_attribute {
    std::string command;
    ~clear_attribute() { (void)!std::system(command.c_str()); }
  } clear{"chattr -a '" + output().string() + "'"};
  expect_every_mode_fails(options(), 47, unit3_line(47, "write to READONLY file"));
}

}  // namespace
}  // namespace test_support
