// SPDX-License-Identifier: Apache-2.0
#include <cstddef>
#include <span>

#include "command/command.h"
#include "report/signals.h"
#include "resample/check.h"
#include "resample/convert.h"
#include "resample/pass.h"
#include "resample/strict.h"
#include "resample/verify.h"

namespace {

// The sink of the mode the command line asks for. Each mode's state is built
// when it runs: a conversion touches none of the others' pages.
resample::sink& mode_for(const command::command_line& line) {
  switch (line.what) {
    case command::action::check: {
      static resample::check_sink check;
      return check;
    }
    case command::action::check_points: {
      static resample::check_sink check(true);
      return check;
    }
    case command::action::strict: {
      static resample::strict_sink strict;
      return strict;
    }
    case command::action::verify: {
      static resample::verify_sink verify(line.summaries);
      return verify;
    }
    default: {
      static resample::convert_sink convert;
      return convert;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: a signal is reported (or held back) from here on.
  report::install_signal_handlers();
  const command::command_line line = command::parse({argv + 1, static_cast<std::size_t>(argc - 1)});
  if (line.what == command::action::usage_error) command::refuse(line);
  command::enter_directory(line);
  if (line.what == command::action::help) command::print_help();
  if (line.what == command::action::version) command::print_version();
  command::prepare_to_read();
  resample::run_pass(mode_for(line));
}
