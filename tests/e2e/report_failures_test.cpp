// SPDX-License-Identifier: Apache-2.0
// Failures of the files the run uses, produced with real objects: a missing
// file, a directory, a FIFO, /dev/full, protected files, closed descriptors.
// Each must end in its exact report and status and leave whole records.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/report_fixture.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace test_support {
namespace {

using test_support::run_result;

class FileFailure : public ReportRun {
 protected:
  std::string unit_line(int number, const char* text, int unit, const std::string& file) const {
    return "forrtl: severe (" + std::to_string(number) + "): " + text + ", unit " +
           std::to_string(unit) + ", file " + file + "\n";
  }
};

TEST_F(FileFailure, AMissingInputIsReportedWithItsSystemErrorAndNoOutputIsCreated) {
  const run_result r = run(options());
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 29);
  expect_report(r.err, "forrtl: No such file or directory\n" +
                           unit_line(29, "file not found", 2, input().string()));
  EXPECT_FALSE(std::filesystem::exists(output()));
  EXPECT_EQ(r.out, "");
}

TEST_F(FileFailure, TheTracebackNamesTheExecutableWhateverItsArgumentZero) {
  for (const char* argv0 : {"renamed by the caller", ""}) {
    SCOPED_TRACE(std::string("argv[0] \"") + argv0 + "\"");
    test_support::run_options o = options();
    o.argv0 = argv0;
    const run_result r = run(o);
    EXPECT_EQ(r.exit_status, 29);
    expect_report(r.err, "forrtl: No such file or directory\n" +
                             unit_line(29, "file not found", 2, input().string()));
  }
}

// The static program finds no image in the loader's list: every frame is
// its own, and each must name it as the dynamic program's frames do, by the
// file that was run. It converts the example to the same bytes.
TEST_F(FileFailure, TheStaticProgramNamesItsImageAndConvertsTheExample) {
  const std::filesystem::path program = test_support::resample_lines_static_binary();
  if (program.empty()) GTEST_SKIP() << "this build links no static program (sanitizers)";
  const run_result failed = test_support::run_binary(program, options());
  EXPECT_EQ(failed.exit_status, 29);
  EXPECT_EQ(
      test_support::before_traceback(failed.err),
      "forrtl: No such file or directory\n" + unit_line(29, "file not found", 2, input().string()));
  test_support::traceback_frames frames;
  ASSERT_TRUE(test_support::parse_traceback(test_support::traceback_part(failed.err), frames));
  const std::string name = program.filename().string().substr(0, 17);
  for (const std::string& image : frames.images)
    EXPECT_EQ(image, name) << failed.err;

  put_example_input();
  const run_result converted = test_support::run_binary(program, options());
  EXPECT_EQ(converted.exit_status, 0) << converted.err;
  EXPECT_EQ(converted.err, "");
  EXPECT_EQ(converted.out, expected_summary_);
  EXPECT_EQ(output_bytes(), expected_output_);
}

TEST_F(FileFailure, AnInputThatIsADirectoryIsAnOpenFailure) {
  std::filesystem::create_directory(input());
  const run_result r = run(options());
  EXPECT_EQ(r.exit_status, 30);
  expect_report(r.err,
                "forrtl: Is a directory\n" + unit_line(30, "open failure", 2, input().string()));
  EXPECT_FALSE(std::filesystem::exists(output()));
}

TEST_F(FileFailure, AnOutputLinkedToTheInputIsRefusedBeforeAnyRecordIsWritten) {
  struct row {
    std::function<void(const std::filesystem::path&, const std::filesystem::path&)> link;
    const char* why;
  };
  const row rows[] = {
      {[](auto& input, auto& output) { std::filesystem::create_symlink(input, output); },
       "a symbolic link"},
      {[](auto& input, auto& output) { std::filesystem::create_hard_link(input, output); },
       "a hard link"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    std::filesystem::remove(output());
    put_example_input();
    const std::string before = test_support::read_file(input());
    r.link(input(), output());
    const run_result result = run(options());
    EXPECT_EQ(result.exit_status, 10);
    expect_report(result.err,
                  unit_line(10, "cannot overwrite existing file", 3, output().string()));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test_support::read_file(input()), before) << "the input is left as it was";
  }
}

// On an overlay file system the input of a lower layer shows another device
// number than the same file reached by its own path: an output linked there
// is the input all the same, refused with 10 in every mode, the input kept.
TEST(OverlayAlias, AnOutputLinkedToTheInputsLowerFileIsRefusedInEveryMode) {
  test_support::temp_dir dir;
  for (const char* d : {"lower", "upper", "work", "merged"})
    std::filesystem::create_directory(dir / d);
  test_support::write_file(dir / "lower" / test_support::input_file_name,
                           test_support::example_file(test_support::input_file_name));
  const std::filesystem::path merged = dir / "merged";
  const std::string mount = "mount -t overlay overlay -o lowerdir=" + (dir / "lower").string() +
                            ",upperdir=" + (dir / "upper").string() +
                            ",workdir=" + (dir / "work").string() + " " + merged.string() +
                            " 2>/dev/null";
  if (std::system(mount.c_str()) != 0)
    GTEST_SKIP() << "an overlay file system cannot be mounted here (not root, or no overlay)";
  struct unmount {
    std::string command;
    ~unmount() { (void)std::system(command.c_str()); }
  } unmounted{"umount " + merged.string()};
  const std::filesystem::path lower_input = dir / "lower" / test_support::input_file_name;
  std::filesystem::create_symlink(lower_input, merged / test_support::output_file_name);
  const std::string before = test_support::read_file(lower_input);
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{}, {"--check"}, {"--strict"}, {"--verify"}}) {
    SCOPED_TRACE(arguments.empty() ? "the run" : arguments[0]);
    test_support::run_options o = test_support::in_directory(merged);
    o.arguments = arguments;
    const run_result r = test_support::run_binary(test_support::resample_lines_binary(), o);
    EXPECT_EQ(r.exit_status, 10) << r.err;
    EXPECT_NE(r.err.find("forrtl: severe (10): cannot overwrite existing file, unit 3"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(test_support::read_file(lower_input) == before) << "the input changed";
  }
}

TEST_F(FileFailure, StandardOutputOnTheInputOrTheOutputIsRefusedBeforeAnythingIsWritten) {
  const std::string old_output = "older output\n";
  struct row {
    bool onto_input;  // else onto the output file, which exists
    int flags;        // how the caller's shell opened standard output
    const char* why;
  };
  const row rows[] = {
      {true, O_RDWR, "1<> onto the input"},
      {true, O_WRONLY | O_APPEND, ">> onto the input"},
      {false, O_WRONLY | O_TRUNC, "> onto the output, which the shell has emptied"},
      {false, O_RDWR, "1<> onto the output"},
      {false, O_WRONLY | O_APPEND, ">> onto the output"},
  };
  // The modes that write no file write their table or findings on standard
  // output: they refuse it as the run does, before a byte of it.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"--check"}, {"--check", "--points"}, {"--strict"}, {"--verify"}}) {
    for (const row& r : rows) {
      SCOPED_TRACE((arguments.empty() ? std::string("the run") : arguments[0]) + ", " + r.why);
      put_example_input();
      std::filesystem::remove(output());
      if (!r.onto_input) test_support::write_file(output(), old_output);
      const std::filesystem::path target = r.onto_input ? input() : output();
      const int descriptor = open(target.c_str(), r.flags);
      ASSERT_GE(descriptor, 0) << std::strerror(errno);
      test_support::run_options o = options();
      o.stdout_descriptor = descriptor;
      o.arguments = arguments;
      const run_result result = run(o);
      close(descriptor);
      EXPECT_EQ(result.exit_status, 10);
      expect_report(result.err,
                    unit_line(10, "cannot overwrite existing file", 6, target.string()));
      EXPECT_EQ(test_support::read_file(input()), example_input_) << "the input is left as it was";
      if (r.onto_input) {
        EXPECT_FALSE(std::filesystem::exists(output())) << "no output is created";
      } else {
        EXPECT_EQ(output_bytes(), (r.flags & O_TRUNC) != 0 ? "" : old_output);
      }
    }
  }
}

TEST_F(FileFailure, AnEndlessRecordEndsEveryModeWith98AtOnceAndLeavesTheOutput) {
  // /dev/zero has no line feed: the first record would grow until memory ran
  // out. The bound ends it after 64 MiB; the guard fails a run that goes on.
  const std::string old_output = "the previous run's output\n";
  std::filesystem::create_symlink("/dev/zero", input());
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"--check"}, {"--check", "--points"}, {"--strict"}, {"--verify"}}) {
    SCOPED_TRACE(arguments.empty() ? std::string("the run") : arguments[0]);
    test_support::write_file(output(), old_output);
    test_support::run_options o = options();
    o.arguments = arguments;
    o.while_running = [](pid_t pid) { end_if_stuck(pid); };
    const run_result r = run(o);
    EXPECT_TRUE(r.exited) << "killed by signal " << r.signal;
    EXPECT_EQ(r.exit_status, 98);
    // --strict puts the table it has so far on standard error, before the report.
    const bool strict = !arguments.empty() && arguments[0] == "--strict";
    expect_report(
        r.err, (strict ? "#block\tnumber\trecord\trows\tfirst_z\tlast_z\tended_by\theader\n" : "") +
                   unit_line(98, "cannot allocate memory for the file buffer - out of memory", 2,
                             input().string()));
    EXPECT_EQ(output_bytes(), old_output);
  }
}

TEST_F(FileFailure, AWriteToAFullDeviceEndsTheRunWithItsSystemError) {
  put_example_input();
  std::filesystem::create_symlink("/dev/full", output());
  const run_result r = run(options());
  EXPECT_EQ(r.exit_status, 38);
  expect_report(r.err, "forrtl: No space left on device\n" +
                           unit_line(38, "error during write", 3, output().string()));
  EXPECT_EQ(r.out, "");
}

TEST_F(FileFailure, AWritePastTheFileSizeLimitFailsAndKeepsWholeRecords) {
  // 65536 bytes end inside a resampled record of the fourth block: that
  // record goes out in part, fails with EFBIG, and its part is removed.
  constexpr rlim_t limit = 65536;
  put_example_input();
  test_support::run_options o = options();
  o.limits = {{RLIMIT_FSIZE, limit}};
  const run_result r = run(o);
  EXPECT_TRUE(r.exited) << "killed by signal " << r.signal;
  EXPECT_EQ(r.exit_status, 38);
  expect_report(r.err, "forrtl: File too large\n" +
                           unit_line(38, "error during write", 3, output().string()));
  const std::string kept = expected_output_.substr(0, expected_output_.rfind('\n', limit - 1) + 1);
  EXPECT_EQ(output_bytes(), kept);
  // A block's summary is written after its header and before its records.
  const auto headers = (std::count(kept.begin(), kept.end(), '\n') - 2 + 300) / 301;
  EXPECT_EQ(r.out, test_support::first_records(expected_summary_, static_cast<int>(headers)));
  EXPECT_EQ(test_support::read_file(input()), example_input_);
}

TEST_F(FileFailure, StandardOutputOnAFullDeviceFailsForUnit6) {
  put_example_input();
  test_support::run_options o = options();
  o.stdout_path = "/dev/full";
  const run_result r = run(o);
  EXPECT_EQ(r.exit_status, 38);
  expect_report(r.err, "forrtl: No space left on device\n" +
                           unit_line(38, "error during write", 6, "stdout"));
  EXPECT_EQ(output_bytes(), output_before_first_row());
}

TEST_F(FileFailure, AFifoInputCannotStepBack) {
  ASSERT_EQ(mkfifo(input().c_str(), 0600), 0) << std::strerror(errno);
  // Everything up to the second block's header, which ends the first block
  // and is then stepped back over: the FIFO cannot do that.
  const std::string first_block = example_input_.substr(
      0,
      example_input_.find('\n', example_input_.find("ZONE", example_input_.find("ZONE") + 1)) + 1);
  test_support::run_options o = options();
  o.while_running = [&](pid_t pid) {
    feed_fifo(input(), pid, first_block);
    end_if_stuck(pid);
  };
  const run_result r = run(o);
  EXPECT_EQ(r.exit_status, 23);
  expect_report(r.err, unit_line(23, "BACKSPACE error", 2, input().string()));
  EXPECT_EQ(output_bytes(), output_before_first_row());
}

// Reads what the FIFO behind `reader` delivers until `limit` bytes or the
// end (the writer has closed it), for at most ten seconds.
std::string read_fifo(int reader, std::size_t limit) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.size() < limit && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{reader, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char bytes[4096];
    const ssize_t n = read(reader, bytes, std::min(sizeof bytes, limit - got.size()));
    if (n == 0) break;
    if (n > 0) got.append(bytes, static_cast<std::size_t>(n));
  }
  return got;
}

TEST_F(FileFailure, AFifoOutputFeedsItsReaderAndNeverWaitsForOneThatIsGone) {
  constexpr std::size_t everything = std::string::npos;
  struct row {
    bool reader;          // a reader has the FIFO open when the run starts
    std::size_t taken;    // what the reader takes before it leaves
    bool ignore_sigpipe;  // SIGPIPE ignored at start
    int status;           // -1: death by SIGPIPE
    std::string err;      // before the traceback
    const char* why;
  };
  const std::string fifo = output().string();
  const row rows[] = {
      {true, everything, false, 0, "", "a reader that takes everything gets the whole output"},
      {true, 1000, false, -1, "", "a reader that leaves ends the run by SIGPIPE"},
      {true, 1000, true, 38, "forrtl: Broken pipe\n" + unit_line(38, "error during write", 3, fifo),
       "with SIGPIPE ignored, the write fails"},
      {false, 0, false, 42,
       "forrtl: No such device or address\n" + unit_line(42, "no such device", 3, fifo),
       "no reader: the open fails at once"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    put_example_input();
    std::filesystem::remove(output());
    ASSERT_EQ(mkfifo(output().c_str(), 0600), 0) << std::strerror(errno);
    // Opened without waiting for a writer; the program's files are closed
    // in the child, so the program holds no reader of its own.
    const int reader = r.reader ? open(output().c_str(), O_RDONLY | O_NONBLOCK) : -1;
    ASSERT_EQ(reader >= 0, r.reader);
    std::string got;
    test_support::run_options o = options();
    if (r.ignore_sigpipe) o.ignored_signals = {SIGPIPE};
    o.while_running = [&](pid_t pid) {
      if (reader >= 0) {
        got = read_fifo(reader, r.taken);
        close(reader);
      }
      end_if_stuck(pid);
    };
    const run_result result = run(o);
    if (r.status < 0) {
      EXPECT_EQ(result.signal, SIGPIPE);
      EXPECT_EQ(result.err, "");
    } else {
      expect_exit(result, r.status, r.err);
    }
    EXPECT_EQ(got, expected_output_.substr(0, r.taken));
    // How far the run got before the reader left depends on the pipe's room.
    EXPECT_TRUE(expected_summary_.starts_with(result.out));
    EXPECT_EQ(result.out.size() % (test_support::summary_length + 1), 0u);
    EXPECT_EQ(test_support::read_file(input()), example_input_);
  }
}

// Permission cases need a user that permissions bind: as root the run drops
// to an unprivileged uid, which must reach the program and the directory.
class ProtectedOutput : public FileFailure {
 protected:
  void SetUp() override {
    if (geteuid() == 0) {
      user_ = test_support::unprivileged_user();
      if (!user_) GTEST_SKIP() << "no unprivileged user to run as";
      const std::filesystem::path binary = test_support::resample_lines_binary();
      for (std::filesystem::path p = binary; p != p.root_path(); p = p.parent_path()) {
        const auto perms = std::filesystem::status(p).permissions();
        if ((perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none) {
          GTEST_SKIP() << "an unprivileged user cannot reach " << binary << " (" << p
                       << " has no execute bit for others)";
        }
      }
      std::filesystem::permissions(
          directory_, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
          std::filesystem::perm_options::add);
    }
    put_example_input();
    std::filesystem::permissions(input(), std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
  }

  run_result run_protected() const {
    test_support::run_options o = options();
    o.user = user_;
    return run(o);
  }

  std::optional<uid_t> user_;
};

TEST_F(ProtectedOutput, AReadOnlyOutputFailsAtTheFirstWriteAndStaysUnchanged) {
  const std::string old_content = "older content\nstays as it is\n";
  test_support::write_file(output(), old_content);
  std::filesystem::permissions(output(), std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
  const run_result r = run_protected();
  EXPECT_EQ(r.exit_status, 47);
  expect_report(r.err, unit_line(47, "write to READONLY file", 3, output().string()));
  EXPECT_EQ(output_bytes(), old_content);
}

TEST_F(ProtectedOutput, AnOutputThatCannotBeReadEitherIsRefusedAtTheOpen) {
  const std::string old_content = "older content\n";
  test_support::write_file(output(), old_content);
  std::filesystem::permissions(output(), std::filesystem::perms::none);
  const run_result r = run_protected();
  EXPECT_EQ(r.exit_status, 9);
  expect_report(r.err, "forrtl: Permission denied\n" +
                           unit_line(9, "permission to access file denied", 3, output().string()));
  std::filesystem::permissions(output(), std::filesystem::perms::owner_read);
  EXPECT_EQ(output_bytes(), old_content);
}

// Descriptors 0, 1 or 2 closed at start: no file of the run may take their
// place, a closed standard output fails unit 6, a closed standard error only
// loses the report.
TEST_F(FileFailure, ClosedStandardDescriptorsAreNeverTakenByTheRunsFiles) {
  struct row {
    int closed;
    bool input_present;
    int status;
    std::string err;    // exact; a traceback follows when it is a report
    bool whole_output;  // else only the records before the first row
    const char* why;
  };
  const row rows[] = {
      {0, true, 0, "", true, "standard input is never read"},
      {2, true, 0, "", true, "nothing to report"},
      {2, false, 29, "", false, "the report is lost, its status is not"},
      {1, true, 108,
       "forrtl: Bad file descriptor\n" + unit_line(108, "cannot stat file", 6, "stdout"), false,
       "unit 6 cannot be connected"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    std::filesystem::remove(output());
    if (r.input_present) {
      put_example_input();
    } else {
      std::filesystem::remove(input());
    }
    test_support::run_options o = options();
    o.closed_descriptors = {r.closed};
    const run_result result = run(o);
    expect_exit(result, r.status, r.err);
    if (r.closed != 1) {
      EXPECT_EQ(result.out, r.status == 0 ? expected_summary_ : "");
    }
    if (r.input_present) {
      EXPECT_EQ(output_bytes(), r.whole_output ? expected_output_ : output_before_first_row());
      EXPECT_EQ(test_support::read_file(input()), example_input_);
    } else {
      EXPECT_FALSE(std::filesystem::exists(output()));
    }
  }
}

}  // namespace
}  // namespace test_support
