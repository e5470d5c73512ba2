// SPDX-License-Identifier: Apache-2.0
#include "command/command.h"

#include <cerrno>
#include <csignal>
#include <string_view>

#include <unistd.h>

#include "base/exit_status.h"
#include "base/fixed_text.h"
#include "base/system.h"
#include "base/write_all.h"
#include "records/unit.h"
#include "report/failure.h"
#include "report/signals.h"

namespace command {
namespace {

// A write that stops partway also reports an error, so status 0 means every byte of the text went
// out.
[[noreturn]] void print(std::string_view text, const char* what) {
  // Has to come before the write: under the signal's default action the process would end before
  // written.error could be looked at.
  signal(SIGPIPE, SIG_IGN);
  const base::write_result written = base::write_all(::write, STDOUT_FILENO, text);
  if (written.error != 0)
    report::end_with_notice(what, written.error, base::exit_status::print_failure);
  report::end_run(base::exit_status::success);
}

}  // namespace

// Relies on parse having ended in usage_error; for any other action line.error() is empty.
void refuse(const command_line& line) {
  report::write_standard_error(line.error());
  report::end_run(base::exit_status::usage_error);
}

void enter_directory(const command_line& line) {
  if (line.directory == nullptr) return;
  if (base::sys.chdir(line.directory) == 0) return;
  // Saved at once, since building the text below may change errno.
  const int error_code = errno;
  // Fits the longest text: 28 + 256 + 3 + 1 = 288 bytes.
  base::fixed_text_buffer<384> what;
  what.put("cannot change to directory '");
  if (what.put_shown(line.directory, 256)) what.put("...");
  what.put('\'');
  report::end_with_notice(what.view(), error_code, base::exit_status::no_directory);
}

void print_help() { print(usage_text(), "cannot write the help text"); }

void print_version() { print(version_text(), "cannot write the version"); }

void prepare_to_read() { records::reserve_standard_descriptors(); }

}  // namespace command
