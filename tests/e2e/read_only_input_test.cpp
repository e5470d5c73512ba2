// SPDX-License-Identifier: Apache-2.0
// The input is only ever read, in every mode: a FIFO or a pipe ends when its
// writer closes it, the input sees no write, and a file that a process is
// executing reads like a copy of it. Each case is held against a regular
// file of the same bytes.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/report_fixture.h"

namespace test_support {
namespace {

const std::vector<std::vector<std::string>> every_mode = {{}, {"--check"}, {"--strict"}};

// True while the child waits in poll(2) (system call 7 on x86-64), as
// /proc/<pid>/syscall shows; true where the kernel does not show it.
bool waits_in_poll(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  if (!(call >> number)) return true;
  return number == "7";
}

std::string mode_name(const std::vector<std::string>& arguments) {
  return arguments.empty() ? "the run" : arguments.front();
}

// What a user sees of a run: the report's lines before the traceback stand
// for the report, whose addresses change from run to run.
struct seen {
  bool exited;
  int status;
  std::string out;
  std::string message_part;
  std::string output;
};

class ReadOnlyInput : public ReportRun {
 public:
  // For the table's sources.
  using ReportRun::input;

  seen run_seen(test_support::run_options o) {
    const run_result r = run(o);
    std::error_code missing;
    const bool written = std::filesystem::exists(output(), missing);
    return {r.exited, r.exited ? r.exit_status : -r.signal, r.out,
            std::string(before_traceback(r.err)), written ? output_bytes() : "(no file)"};
  }

  // The same run on a regular file holding `bytes`.
 protected:
  seen run_on_file(const std::vector<std::string>& arguments, const std::string& bytes) {
    std::filesystem::remove(input());
    std::filesystem::remove(output());
    write_file(input(), bytes);
    test_support::run_options o = options();
    o.arguments = arguments;
    return run_seen(o);
  }

  static void expect_same(const seen& got, const seen& file) {
    EXPECT_TRUE(got.exited);
    EXPECT_EQ(got.status, file.status);
    EXPECT_EQ(got.out, file.out);
    EXPECT_EQ(got.message_part, file.message_part);
    EXPECT_EQ(got.output, file.output);
  }
};

TEST_F(ReadOnlyInput, AFifoOrAPipeEndsAtItsWritersCloseAsAFileOfTheSameBytes) {
  struct source {
    const char* name;
    // Makes the input and runs the program on `bytes` written to it and
    // closed; the program must end by itself within ten seconds.
    std::function<seen(ReadOnlyInput&, test_support::run_options, const std::string&)> run;
  };
  const source sources[] = {
      {"a FIFO, its writer coming after the program started",
       [](ReadOnlyInput& t, test_support::run_options o, const std::string& bytes) {
         EXPECT_EQ(mkfifo(t.input().c_str(), 0600), 0) << std::strerror(errno);
         o.while_running = [&](pid_t pid) {
           // Only once the program waits for it: a writer that comes late
           // is waited for, where a read would have ended at once.
           EXPECT_TRUE(eventually([&] { return has_ended(pid) || waits_in_poll(pid); }));
           feed_fifo(t.input(), pid, bytes);
           end_if_stuck(pid);
         };
         return t.run_seen(o);
       }},
      {"standard input, a pipe, under the input's name (a link to /dev/stdin)",
       [](ReadOnlyInput& t, test_support::run_options o, const std::string& bytes) {
         std::filesystem::create_symlink("/dev/stdin", t.input());
         int ends[2];
         EXPECT_EQ(pipe(ends), 0);
         EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
         close(ends[1]);
         o.stdin_descriptor = ends[0];
         o.while_running = [](pid_t pid) { end_if_stuck(pid); };
         const seen s = t.run_seen(o);
         close(ends[0]);
         return s;
       }},
  };
  struct content {
    std::string bytes;
    const char* why;
  };
  const content contents[] = {
      {"", "empty: 24 at the first header"},
      {"h1\nh2\n", "the file headers alone: 24 at the first block header"},
      {"h1\nh2\nZONE 1\n1 2 3\n4 5 6", "one block whose rows end with the file: 24 at block 2"},
  };
  for (const auto& arguments : every_mode) {
    for (const content& c : contents) {
      const seen file = run_on_file(arguments, c.bytes);
      EXPECT_EQ(file.status, 24);
      for (const source& s : sources) {
        SCOPED_TRACE(mode_name(arguments) + ", " + c.why + ", " + s.name);
        std::filesystem::remove(input());
        std::filesystem::remove(output());
        test_support::run_options o = options();
        o.arguments = arguments;
        expect_same(s.run(*this, o, c.bytes), file);
      }
    }
  }
}

// The events of an inotify watch on one file.
class file_watch {
 public:
  explicit file_watch(const std::filesystem::path& file)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    EXPECT_GE(inotify_add_watch(fd_, file.c_str(), IN_ALL_EVENTS), 0) << std::strerror(errno);
  }
  ~file_watch() { close(fd_); }
  file_watch(const file_watch&) = delete;
  file_watch& operator=(const file_watch&) = delete;

  // Every event mask seen so far, or-ed.
  std::uint32_t events() {
    std::uint32_t all = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        all |= event->mask;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return all;
  }

 private:
  int fd_;
};

TEST_F(ReadOnlyInput, NoModeOpensTheInputForWriting) {
  for (const auto& arguments : every_mode) {
    SCOPED_TRACE(mode_name(arguments));
    put_example_input();
    std::filesystem::remove(output());
    file_watch watch(input());
    test_support::run_options o = options();
    o.arguments = arguments;
    const run_result r = run(o);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::uint32_t events = watch.events();
    EXPECT_NE(events & IN_CLOSE_NOWRITE, 0u) << "the watch saw the input being read";
    EXPECT_EQ(events & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB), 0u) << std::hex << events;
    EXPECT_EQ(read_file(input()), example_input_);
  }
}

TEST_F(ReadOnlyInput, AnInputThatAProcessExecutesReadsAsItsCopyDoes) {
  const std::filesystem::path program = "/bin/sleep";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not there to run";
  const std::string bytes = read_file(program);
  for (const auto& arguments : every_mode) {
    SCOPED_TRACE(mode_name(arguments));
    const seen copy = run_on_file(arguments, bytes);
    std::filesystem::remove(output());
    std::filesystem::permissions(input(), std::filesystem::perms::owner_all);
    const pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
      execl(input().c_str(), "sleep", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Running once its image is the input: /proc/<pid>/exe names it.
    EXPECT_TRUE(eventually([&] {
      std::error_code no;
      return std::filesystem::read_symlink("/proc/" + std::to_string(running) + "/exe", no) ==
             input();
    }));
    test_support::run_options o = options();
    o.arguments = arguments;
    const seen executed = run_seen(o);
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    expect_same(executed, copy);
  }
}

}  // namespace
}  // namespace test_support
