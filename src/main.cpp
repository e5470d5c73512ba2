// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <span>
#include <string_view>

#include "records/unit.h"
#include "report/failure.h"
#include "report/signals.h"
#include "resample/check.h"
#include "resample/options.h"
#include "resample/run.h"

namespace {

// A text that cannot be written all ends with a notice and its own status,
// also when the reader of standard output has gone (EPIPE, not SIGPIPE).
int print(std::string_view text, const char* what) {
  signal(SIGPIPE, SIG_IGN);
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) report::end_with_notice(what, n < 0 ? errno : EIO, resample::print_failure_status);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Before anything opens a file or can be reported.
void prepare_to_read() { records::reserve_standard_descriptors(); }

}  // namespace

int main(int argc, char** argv) {
  // First of all: a signal is reported (or held back) from here on.
  report::install_signal_handlers();
  const std::span<const char* const> arguments{argv + 1, static_cast<std::size_t>(argc - 1)};
  switch (resample::command_of(arguments)) {
    case resample::command::help:
      return print(resample::usage_text(), "cannot write the help text");
    case resample::command::version:
      return print(resample::version_text(), "cannot write the version");
    case resample::command::check: prepare_to_read(); report::end_run(resample::check(false));
    case resample::command::check_points: prepare_to_read(); report::end_run(resample::check(true));
    case resample::command::strict: prepare_to_read(); resample::strict_run();
    case resample::command::usage_error: resample::refuse(arguments);
    case resample::command::convert:
      prepare_to_read();
      resample::run();  // ends the process: status 0, or a failure report
  }
}
