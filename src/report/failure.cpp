#include "report/failure.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "records/unit.h"
#include "report/messages.h"

namespace report {
namespace {

bool closing_done = false;

}  // namespace

// Plain version: the message line only; the full report replaces this.
records::outcome report_record_failure(int unit, records::outcome failure, handling handled,
                                       disposal after) {
  const bool handles_error = handled == handling::error || handled == handling::both;
  const bool handles_end = handled == handling::end_of_file || handled == handling::both;
  if (handles_error && failure.message != records::end_of_file_message) {
    records::clear_system_error(unit);
    return records::outcome::error(failure.message, failure.number);
  }
  if (handles_end && failure.message == records::end_of_file_message) {
    records::clear_system_error(unit);
    return records::outcome::end_of_file();
  }
  if (const int code = records::unit_system_error(unit); code != 0) {
    const std::string line = std::string("forrtl: ") + std::strerror(code) + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
    records::clear_system_error(unit);
  }
  if (after == disposal::disconnect) records::disconnect_unit(unit);
  report_failure(failure.message, {true, unit, records::unit_path(unit), nullptr, nullptr});
  return records::outcome::error(failure.message);
}

void report_failure(int number, const report_arguments& arguments) {
  const message* found = find_message(number);
  char line[8192];
  int length = std::snprintf(line, sizeof line, "forrtl: severe (%d): ", number);
  if (found != nullptr) {
    if (arguments.has_unit) {
      length += std::snprintf(line + length, sizeof line - length, found->text, arguments.unit,
                              arguments.file);
    } else {
      length += std::snprintf(line + length, sizeof line - length, "%s", found->text);
    }
  }
  line[length++] = '\n';
  (void)!write(STDERR_FILENO, line, length);
  close_at_exit();
  std::_Exit(number);
}

void close_at_exit() {
  if (closing_done) return;
  closing_done = true;
  int failed_unit = 0;
  if (!records::close_all_units(failed_unit).is_done()) {
    report_failure(28, {true, failed_unit, records::unit_path(failed_unit), nullptr, nullptr});
  }
}

void stop_run() {
  close_at_exit();
  std::_Exit(0);
}

}  // namespace report
