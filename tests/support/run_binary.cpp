// SPDX-License-Identifier: Apache-2.0
#include "support/run_binary.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace test_support {

// Starts a program in a child process set up as the options ask and hands back what it wrote and
// how it ended. The parent prepares capture paths and argv, forks, lets a callback act on the live
// child, then waits and reads the captured files. The child redirects its descriptors, sets
// signals, directory, user, limits and environment, and then execs; a failed step there ends it
// with a status from 123 to 127, which the caller sees as an ordinary exit.
run_options in_directory(const std::filesystem::path& directory) {
  run_options options;
  options.directory = directory;
  return options;
}

run_result run_binary(const std::filesystem::path& program, const run_options& options) {
  temp_dir capture;
  const std::string out_path = (capture / "stdout").string();
  const std::string err_path = (capture / "stderr").string();

  // argv is built before the fork: the child may not allocate.
  std::vector<char*> argv;
  // Only the name the child sees changes: execv below still takes the path from program.
  argv.push_back(const_cast<char*>(options.argv0 ? options.argv0->c_str() : program.c_str()));
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return {};
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    const int out = options.stdout_descriptor ? dup(*options.stdout_descriptor)
                    : options.stdout_path
                        ? open(options.stdout_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)
                        : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = options.stderr_path
                        ? open(options.stderr_path->c_str(), O_WRONLY | O_APPEND)
                        : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int in =
        options.stdin_descriptor ? dup(*options.stdin_descriptor) : open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd)
      close(fd);
    // Closing comes after the dup2 calls, which would otherwise open 0, 1 or 2 again.
    for (int fd : options.closed_descriptors)
      close(fd);
    for (int sig : options.default_signals)
      signal(sig, SIG_DFL);
    for (int sig : options.ignored_signals)
      signal(sig, SIG_IGN);
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    if (options.user) {
      // Groups go first, since after setuid gives up root the process may no longer change them.
      if (setgroups(0, nullptr) != 0 || setgid(*options.user) != 0 || setuid(*options.user) != 0)
        _exit(124);
    }
    for (const run_options::resource_limit& limit : options.limits) {
      const rlimit value{limit.value, limit.value};
      if (setrlimit(static_cast<__rlimit_resource_t>(limit.resource), &value) != 0) _exit(123);
    }
    for (const std::string& entry : options.environment)
      putenv(const_cast<char*>(entry.c_str()));
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  // The child is not reaped until the loop below, so its pid stays valid in the callback even if
  // it has already ended. A callback that reaped it would make waitpid fail.
  if (options.while_running) options.while_running(pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid failed";
      return {};
    }
  }
  run_result result;
  result.exited = WIFEXITED(status);
  if (result.exited) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  // Read before returning, as capture removes its directory when it goes out of scope.
  if (!options.stdout_path && !options.stdout_descriptor) result.out = read_file(out_path);
  if (!options.stderr_path) result.err = read_file(err_path);
  return result;
}

std::filesystem::path resample_lines_binary() { return RESAMPLE_LINES_BINARY; }

std::filesystem::path resample_lines_static_binary() { return RESAMPLE_LINES_STATIC_BINARY; }

std::optional<uid_t> unprivileged_user() {
  // Only root can switch users, so other callers get nullopt and the child keeps their uid.
  if (geteuid() != 0) return std::nullopt;
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 65534;
}

}  // namespace test_support
