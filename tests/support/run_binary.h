// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// How to start the program under test.
struct run_options {
  std::filesystem::path directory;         // working directory of the child
  std::vector<int> closed_descriptors;     // of 0, 1, 2: closed before exec
  std::optional<std::string> stdout_path;  // standard output opened on this file instead
  std::optional<int> stdout_descriptor;    // standard output dup'ed from this descriptor
  std::optional<int> stdin_descriptor;     // standard input dup'ed from this descriptor
  // Standard error opened on this existing file for appending, neither
  // created nor cut (as a shell's 2>>): its bytes are not captured.
  std::optional<std::string> stderr_path;
  std::vector<int> ignored_signals;  // set to SIG_IGN before exec
  std::vector<int> default_signals;  // set to SIG_DFL before exec (before ignoring)
  std::optional<uid_t> user;         // run as this uid (and gid) when root
  // Soft and hard limits set with setrlimit before exec, e.g. {RLIMIT_FSIZE, 65536}.
  struct resource_limit {
    int resource;
    rlim_t value;
  };
  std::vector<resource_limit> limits;
  std::vector<std::string> environment;  // extra NAME=value entries
  std::optional<std::string> argv0;      // argv[0] instead of the program's path
  std::vector<std::string> arguments;    // argv[1] onwards, as given
  // Called in the parent after the start, with the child's pid; the run
  // waits for the child afterwards.
  std::function<void(pid_t)> while_running;
};

struct run_result {
  std::string out;  // standard output, unless redirected
  std::string err;  // standard error, unless closed or sent to stderr_path
  bool exited = false;
  int exit_status = -1;  // when exited
  int signal = 0;        // when killed by a signal
};

// Options that only set the working directory; set further members on the
// result (designated initializers would trip -Wmissing-field-initializers).
run_options in_directory(const std::filesystem::path& directory);

// Runs `program` with `options.arguments` and waits for it.
run_result run_binary(const std::filesystem::path& program, const run_options& options);

// The program under test.
std::filesystem::path resample_lines_binary();
// The same program linked statically (resample_lines_static); empty in a
// build that links none.
std::filesystem::path resample_lines_static_binary();

// An unprivileged uid for permission tests run as root, or nullopt.
std::optional<uid_t> unprivileged_user();

}  // namespace test_support
