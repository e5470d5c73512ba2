// SPDX-License-Identifier: Apache-2.0
// The command line as a user meets it: -C DIR and --directory DIR move the
// whole run, check and reports into DIR; a directory that cannot be entered,
// an argument that is no option and a bare '-' end before anything is
// opened.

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

// Every spelling of the arguments, as a user types it, in a directory that
// holds an input and an earlier output of its own, so that a run that took
// a word for nothing would overwrite them: a directory option converts k7
// alone, as a run started there; any other spelling here is a usage error
// with its one line that touches no file, here or in k7.
TEST_F(DirectoryOption, EachSpellingOfTheArgumentsConvertsOnlyTheDirectoryItNames) {
  const std::string earlier = "an earlier run\n";
  const std::string em_dash = "\xE2\x80\x94", minus = "\xE2\x88\x92";
  const std::string no_file_names =
      ": the program takes no file names; -C DIR runs it in another directory";
  const std::string unicode_dash = " begins with a Unicode dash, not '-': did you mean ";
  struct row {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // without " (see resample_lines --help)\n"; empty for 0
  };
  const std::vector<row> rows = {
      {{"-C", "k7"}, 0, ""},
      {{"-Ck7"}, 0, ""},
      {{"--directory", "k7"}, 0, ""},
      {{"--directory=k7"}, 0, ""},
      {{"-C", data().string()}, 0, ""},
      {{"-C", "k7", "--"}, 0, ""},
      {{"check"}, 3, "unexpected argument 'check'" + no_file_names},
      {{"k7"}, 3, "unexpected argument 'k7'" + no_file_names},
      {{"../c"}, 3, "unexpected argument '../c'" + no_file_names},
      {{"-C", "k7", "extract_lines_forvelocity.dat"},
       3,
       "unexpected argument 'extract_lines_forvelocity.dat'" + no_file_names},
      {{"--", "k7"}, 3, "unexpected argument 'k7'" + no_file_names},
      {{"-C", "k7", "--", "--check"}, 3, "unexpected argument '--check'" + no_file_names},
      {{""}, 3, "unexpected argument ''" + no_file_names},
      {{em_dash + "check"}, 3, "'" + em_dash + "check'" + unicode_dash + "--check?"},
      {{minus + "C", "k7"}, 3, "'" + minus + "C'" + unicode_dash + "-C?"},
      {{"-"}, 3, "unknown option '-'"},
      {{"-C", "k7", "-"}, 3, "unknown option '-'"},
      {{"-C", "gone", "--chek"}, 3, "unknown option '--chek'"},
      {{"--check", "-C"}, 3, "-C needs a directory"},
      {{"--directory"}, 3, "--directory needs a directory"},
      {{"-C", "k7", "-C", "k7"}, 3, "a second directory: -C"},
      {{"-Ck7", "--directory", "k7"}, 3, "a second directory: --directory"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.arguments));
    test_support::write_file(directory_ / input_file_name, example_input_);
    test_support::write_file(directory_ / output_file_name, earlier);
    std::filesystem::remove(data() / output_file_name);
    const run_result result = run_with(r.arguments);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, r.status);
    if (r.status == 0) {
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.out, expected_summary_);
      EXPECT_EQ(test_support::read_file(data() / output_file_name), expected_output_);
    } else {
      EXPECT_EQ(result.err, "resample_lines: " + r.err + " (see resample_lines --help)\n");
      EXPECT_EQ(result.out, "");
      EXPECT_FALSE(std::filesystem::exists(data() / output_file_name));
    }
    // Nothing here changed; in k7 only the output file, and only by a run.
    EXPECT_EQ(test_support::read_file(directory_ / output_file_name), earlier);
    EXPECT_EQ(test_support::read_file(directory_ / input_file_name), example_input_);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 3);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data()), {}),
              r.status == 0 ? 2 : 1);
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

}  // namespace
}  // namespace test_support
