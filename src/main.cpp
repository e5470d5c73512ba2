// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <span>
#include <string_view>

#include "records/unit.h"
#include "report/signals.h"
#include "resample/check.h"
#include "resample/options.h"
#include "resample/run.h"

namespace {

int print(std::string_view text) {
  const bool written =
      write(STDOUT_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto command = resample::command_of({argv + 1, static_cast<std::size_t>(argc - 1)});
  if (command == resample::command::help) return print(resample::usage_text());
  if (command == resample::command::version) return print(resample::version_text());
  records::reserve_standard_descriptors();
  report::install_signal_handlers();
  if (command == resample::command::check) resample::check(false);
  if (command == resample::command::check_points) resample::check(true);
  resample::run();
}
