// SPDX-License-Identifier: Apache-2.0
#include <cstddef>
#include <span>

#include "command/command.h"
#include "command/strict.h"
#include "report/failure.h"
#include "report/signals.h"
#include "resample/check.h"
#include "resample/run.h"

int main(int argc, char** argv) {
  // First of all: a signal is reported (or held back) from here on.
  report::install_signal_handlers();
  const command::command_line line = command::parse({argv + 1, static_cast<std::size_t>(argc - 1)});
  if (line.what == command::action::usage_error) command::refuse(line);
  command::enter_directory(line);
  switch (line.what) {
    case command::action::help: command::print_help();
    case command::action::version: command::print_version();
    case command::action::check:
      command::prepare_to_read();
      report::end_run(resample::check(false));
    case command::action::check_points:
      command::prepare_to_read();
      report::end_run(resample::check(true));
    case command::action::strict: command::prepare_to_read(); command::strict_run();
    case command::action::usage_error: break;
    case command::action::convert: break;
  }
  command::prepare_to_read();
  resample::run();  // ends the process: status 0, or a failure report
}
