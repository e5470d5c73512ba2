// SPDX-License-Identifier: Apache-2.0
#include "resample/options.h"

#include <algorithm>
#include <cstddef>

#include "base/fixed_text.h"
#include "report/failure.h"
#include "resample_version.h"

namespace resample {
namespace {

// Each known option as one bit of the set given.
enum option_bit : unsigned {
  check_bit = 1,
  points_bit = 2,
  strict_bit = 4,
  help_bit = 8,
  version_bit = 16
};

struct known_option {
  std::string_view text;
  unsigned bit;
};

constexpr known_option known_options[] = {
    {"--check", check_bit}, {"--points", points_bit}, {"--strict", strict_bit},
    {"--help", help_bit},   {"-h", help_bit},         {"--version", version_bit},
};

bool is_option(const char* argument) {
  return argument != nullptr && argument[0] == '-' && argument[1] != '\0';
}

// 0 for an unknown option.
unsigned bit_of(std::string_view argument) {
  for (const known_option& o : known_options) {
    if (o.text == argument) return o.bit;
  }
  return 0;
}

// --check and --points are the only two options that go together.
bool go_together(unsigned a, unsigned b) { return a == b || (a | b) == (check_bit | points_bit); }

struct given_options {
  unsigned bits = 0;
  const char* unknown = nullptr;  // the first unknown option
};

given_options read_options(std::span<const char* const> arguments) {
  given_options given;
  for (const char* argument : arguments) {
    if (!is_option(argument)) continue;
    const unsigned bit = bit_of(argument);
    if (bit == 0 && given.unknown == nullptr) given.unknown = argument;
    given.bits |= bit;
  }
  return given;
}

// An unknown option as typed, cut and with control characters shown as '?'.
void put_shown(base::fixed_text& out, std::string_view text) {
  constexpr std::size_t shown = 64;
  for (const char c : text.substr(0, shown)) {
    const auto byte = static_cast<unsigned char>(c);
    out.put(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
  if (text.size() > shown) out.put("...");
}

}  // namespace

command command_of(std::span<const char* const> arguments) {
  const given_options given = read_options(arguments);
  if (given.unknown != nullptr) return command::usage_error;
  switch (given.bits) {
    case 0: return command::convert;
    case check_bit: return command::check;
    case check_bit | points_bit: return command::check_points;
    case strict_bit: return command::strict;
    case help_bit: return command::help;
    case version_bit: return command::version;
    default: return command::usage_error;
  }
}

std::string_view usage_error_text(std::span<const char* const> arguments, std::span<char> room) {
  base::fixed_text out(room);
  out.put("resample_lines: ");
  const given_options given = read_options(arguments);
  if (given.unknown != nullptr) {
    out.put("unknown option '");
    put_shown(out, given.unknown);
    out.put('\'');
  } else if (given.bits == points_bit) {
    out.put("--points needs --check");
  } else {
    // The first two options, in the order given, that do not go together.
    const char* first = nullptr;
    const char* second = nullptr;
    for (std::size_t i = 0; i < arguments.size() && second == nullptr; ++i) {
      if (!is_option(arguments[i])) continue;
      for (std::size_t j = 0; j < i; ++j) {
        if (is_option(arguments[j]) && !go_together(bit_of(arguments[j]), bit_of(arguments[i]))) {
          first = arguments[j];
          second = arguments[i];
          break;
        }
      }
    }
    if (second != nullptr) out.put(first).put(" does not go with ").put(second);
  }
  out.put(" (see resample_lines --help)\n");
  return out.view();
}

void refuse(std::span<const char* const> arguments) {
  char room[256];
  report::write_standard_error(usage_error_text(arguments, room));
  report::end_run(usage_status);
}

std::string_view usage_text() {
  return "Usage: resample_lines\n"
         "       resample_lines --check [--points]\n"
         "       resample_lines --strict\n"
         "       resample_lines --help | --version\n"
         "\n"
         "Run without arguments in a directory holding extract_lines_forvelocity.dat, it\n"
         "rewrites each of the file's eleven lines as 300 points stepping up in z by 0.2\n"
         "into extract_lines_forvelocitynew.dat, and prints one summary line per line.\n"
         "\n"
         "  --check          read the input as the conversion would, look at the output\n"
         "                   file's place, and report, one tab-separated line each, the\n"
         "                   blocks and anything that would make the output wrong; writes\n"
         "                   no file. Status 0: nothing found; 2: findings; else the\n"
         "                   conversion's own failure status, after its report\n"
         "  --check --points also list every row as read: block, row, x, y, z\n"
         "  --strict         check first; convert only when nothing is found. Otherwise\n"
         "                   print the check's table on standard error, leave the output\n"
         "                   file as it was and end with the check's status. An input\n"
         "                   changed between the check and the conversion is converted\n"
         "                   as it is then\n"
         "  -h, --help       show this text\n"
         "  --version        show the version\n"
         "\n"
         "An unknown option, or options that do not go together, end with status 3 and\n"
         "a line on standard error, before any file is opened. Arguments that do not\n"
         "begin with '-' are ignored.\n"
         "See resample_lines(1) for the files, the check's findings and the exit statuses.\n";
}

std::string_view version_text() { return "resample_lines " RESAMPLE_LINES_VERSION "\n"; }

}  // namespace resample
