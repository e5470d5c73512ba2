// SPDX-License-Identifier: Apache-2.0
// The command line as a user meets it: -C DIR and --directory=DIR move the
// whole run, check and reports into DIR; a directory that cannot be entered
// and a bare '-' end before anything is opened.

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/report_fixture.h"

namespace test_support {
namespace {

using test_support::run_result;

// The program starts in directory_; the data live in directory_/k7.
class DirectoryOption : public ReportRun {
 protected:
  std::filesystem::path data() const { return directory_ / "k7"; }

  void SetUp() override {
    std::filesystem::create_directory(data());
    test_support::write_file(data() / input_file_name, example_input_);
  }

  run_result run_with(std::vector<std::string> arguments) const {
    test_support::run_options o = options();
    o.arguments = std::move(arguments);
    return run(o);
  }

  // Nothing opened or created where the program started.
  void expect_nothing_here() const {
    EXPECT_FALSE(std::filesystem::exists(directory_ / input_file_name));
    EXPECT_FALSE(std::filesystem::exists(directory_ / output_file_name));
  }
};

TEST_F(DirectoryOption, EachFormConvertsTheDirectoryItNamesAsARunStartedThere) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-C", "k7"},
                                                    {"--directory=k7"},
                                                    {"-C", data().string()},
                                                    {"ignored", "-C", "k7", "also ignored"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    std::filesystem::remove(data() / output_file_name);
    const run_result r = run_with(arguments);
    expect_exit(r, 0, "");
    EXPECT_EQ(r.out, expected_summary_);
    EXPECT_EQ(test_support::read_file(data() / output_file_name), expected_output_);
    expect_nothing_here();
  }
}

TEST_F(DirectoryOption, TheCheckAndStrictWorkThereAndReportsNameTheFilesThere) {
  const run_result check = run_with({"--check", "-C", "k7"});
  EXPECT_EQ(check.exit_status, 0) << check.err;
  EXPECT_NE(check.out.find("block\t1\t"), std::string::npos) << check.out;
  EXPECT_FALSE(std::filesystem::exists(data() / output_file_name));

  const run_result strict = run_with({"--strict", "--directory=k7"});
  expect_exit(strict, 0, "");
  EXPECT_EQ(test_support::read_file(data() / output_file_name), expected_output_);

  // A report's path is the file in DIR, joined as a run started there joins it.
  std::filesystem::remove(data() / input_file_name);
  const run_result missing = run_with({"-C", "k7"});
  expect_exit(missing, 29,
              "forrtl: No such file or directory\n"
              "forrtl: severe (29): file not found, unit 2, file " +
                  (data() / input_file_name).string() + "\n");
  expect_nothing_here();
}

TEST_F(DirectoryOption, ADirectoryThatCannotBeEnteredEndsWithStatus5AndOneLine) {
  test_support::write_file(directory_ / "a file", "not a directory\n");
  struct row {
    std::vector<std::string> arguments;
    std::string shown;
    const char* reason;
  };
  const std::vector<row> rows = {
      {{"-C", "gone"}, "gone", "No such file or directory"},
      {{"--directory=a file/k7"}, "a file/k7", "Not a directory"},
      {{"-C", "a file"}, "a file", "Not a directory"},
      {{"--directory="}, "", "No such file or directory"},
      {{"-C", "bad\nname"}, "bad?name", "No such file or directory"},
      {{"--check", "-C", "gone"}, "gone", "No such file or directory"},
      {{"--help", "-C", "gone"}, "gone", "No such file or directory"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.shown);
    const run_result result = run_with(r.arguments);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 5);
    EXPECT_EQ(result.err,
              "resample_lines: cannot change to directory '" + r.shown + "': " + r.reason + "\n");
    EXPECT_EQ(result.out, "");
    expect_nothing_here();
  }
}

TEST_F(DirectoryOption, ADirectoryWithoutSearchPermissionIsRefusedByTheSystem) {
  test_support::run_options o = options();
  if (geteuid() == 0) {
    o.user = test_support::unprivileged_user();
    if (!o.user) GTEST_SKIP() << "no unprivileged user to run as";
    const std::filesystem::path binary = test_support::resample_lines_binary();
    for (std::filesystem::path p = binary; p != p.root_path(); p = p.parent_path()) {
      if ((std::filesystem::status(p).permissions() & std::filesystem::perms::others_exec) ==
          std::filesystem::perms::none) {
        GTEST_SKIP() << "an unprivileged user cannot reach " << binary;
      }
    }
    std::filesystem::permissions(directory_, std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
  }
  std::filesystem::permissions(data(), std::filesystem::perms::none);
  o.arguments = {"-C", "k7"};
  const run_result r = run(o);
  std::filesystem::permissions(data(), std::filesystem::perms::owner_all);
  EXPECT_EQ(r.exit_status, 5);
  EXPECT_EQ(r.err, "resample_lines: cannot change to directory 'k7': Permission denied\n");
  EXPECT_FALSE(std::filesystem::exists(data() / output_file_name));
}

TEST_F(DirectoryOption, AUsageErrorEntersNothingAndOpensNothing) {
  const std::string existing = "an earlier run\n";
  test_support::write_file(data() / output_file_name, existing);
  struct row {
    std::vector<std::string> arguments;
    std::string line;
  };
  const std::vector<row> rows = {
      {{"-"}, "unknown option '-'"},
      {{"-C", "k7", "-"}, "unknown option '-'"},
      {{"-C", "gone", "--chek"}, "unknown option '--chek'"},
      {{"--check", "-C"}, "-C needs a directory"},
      {{"-C", "k7", "-C", "k7"}, "a second directory: -C"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const run_result result = run_with(r.arguments);
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.err, "resample_lines: " + r.line + " (see resample_lines --help)\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test_support::read_file(data() / output_file_name), existing);
    expect_nothing_here();
  }
}

}  // namespace
}  // namespace test_support
