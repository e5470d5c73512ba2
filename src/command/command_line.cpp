// SPDX-License-Identifier: Apache-2.0
#include "command/command_line.h"

#include <bit>
#include <string_view>

#include "base/fixed_text.h"
#include "base/typographic_dash.h"
#include "resample_version.h"

namespace command {
namespace {

// Each known option without a value as one bit of the set given.
enum option_bit : unsigned {
  check_bit = 1,
  points_bit = 2,
  strict_bit = 4,
  help_bit = 8,
  version_bit = 16,
  verify_bit = 32
};
// The number of bits above and the size of reading's arrays. A bit's position is its slot there,
// so verify_bit (32) uses slot 5, the last; another bit needs a larger count.
constexpr std::size_t option_bits = 6;

struct known_option {
  std::string_view text;
  unsigned bit;
};

// Compared whole by bit_of, so neither an abbreviation nor "--check=1" matches. -h and --help
// share a bit, so giving both is a repeat, not a clash.
constexpr known_option known_options[] = {
    {"--check", check_bit},   {"--points", points_bit}, {"--strict", strict_bit},
    {"--help", help_bit},     {"-h", help_bit},         {"--version", version_bit},
    {"--verify", verify_bit},
};

constexpr std::string_view directory_option = "-C";
constexpr std::string_view directory_long = "--directory";
constexpr std::string_view directory_prefix = "--directory=";
constexpr std::string_view end_of_options = "--";
constexpr std::string_view summaries_option = "--summaries";
constexpr std::string_view summaries_prefix = "--summaries=";

// The leading dashes of an argument, '-' or typographic, and whether any
// of them is typographic.
struct dashes {
  // Bytes, not dashes: a typographic dash takes 3, so an en dash followed by '-' counts 4. This is
  // the offset at which the option's name starts.
  std::size_t bytes = 0;
  bool typographic = false;
};

dashes leading_dashes(std::string_view text) {
  dashes d;
  for (;;) {
    const std::string_view rest = text.substr(d.bytes);
    if (rest.starts_with('-')) {
      d.bytes += 1;
    } else if (const std::size_t n = base::typographic_dash_at(rest); n != 0) {
      d.bytes += n;
      d.typographic = true;
    } else {
      return d;
    }
  }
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

// What was wrong first, for the error line.
enum class problem {
  // Also the state of a command line whose arguments are each valid but do not fit together. That
  // shows only once all are read, and put_error then works it out from the bits.
  none,
  unknown_option,
  typographic_dash,
  not_an_option,
  missing_directory,
  second_directory,
  missing_file,
  second_summaries
};

// What parse gathers on its way through the arguments and put_error turns into the error line. The
// pointers refer to the caller's argument strings, so those must outlive it.
struct reading {
  unsigned bits = 0;
  problem first_problem = problem::none;
  const char* problem_argument = nullptr;
  // The first two options, in the order given, that do not go together.
  const char* clash_first = nullptr;
  const char* clash_second = nullptr;
  // The argument that first gave each bit, and where, for the clash.
  const char* first_given[option_bits] = {};
  // Means something only in slots where first_given is not null; a 0 here may also be a real
  // position.
  std::size_t given_at[option_bits] = {};

  // Later problems are dropped, so the error line names the leftmost one: "--foo bar" reports
  // --foo, not bar.
  void note(problem p, const char* argument) {
    if (first_problem != problem::none) return;
    first_problem = p;
    problem_argument = argument;
  }

  // Records one option. `bit` must have exactly one bit set, and positions must grow from call to
  // call, as parse's argument index does.
  void add(unsigned bit, const char* argument, std::size_t position) {
    // The first clash found stays: "--check --strict --verify" names --check and --strict.
    if (clash_second == nullptr) {
      std::size_t earliest = position;
      for (std::size_t b = 0; b < option_bits; ++b) {
        // Slots are in bit order, not in the order given, so the search keeps lowering `earliest`.
        // For "--points --check --strict", adding --strict meets --check (position 1) first, then
        // --points (position 0) replaces it as the one to name.
        if (first_given[b] != nullptr && given_at[b] < earliest && !go_together(1u << b, bit)) {
          earliest = given_at[b];
          clash_first = first_given[b];
          clash_second = argument;
        }
      }
    }
    bits |= bit;
    // Turns the bit into its slot: strict_bit, 4, gives 2. A bit of 0 would give 32, past the
    // arrays, which is why parse sorts out unknown options before it calls add.
    const std::size_t b = static_cast<std::size_t>(std::countr_zero(bit));
    // A repeat keeps the first spelling and position, so "-h --help --check" is reported with -h.
    if (first_given[b] == nullptr) {
      first_given[b] = argument;
      given_at[b] = position;
    }
  }
};

// Matches the whole set, so a set not listed is a usage error, --points alone included. An empty
// set, as from no arguments or from -C DIR alone, is the plain conversion.
action action_of(unsigned bits) {
  switch (bits) {
    case 0: return action::convert;
    case check_bit: return action::check;
    case check_bit | points_bit: return action::check_points;
    case strict_bit: return action::strict;
    case verify_bit: return action::verify;
    case help_bit: return action::help;
    case version_bit: return action::version;
    default: return action::usage_error;
  }
}

// Writes straight into line.error_bytes, where text beyond the array's end is dropped; error_size
// then tells how much of it is the message. A noted problem goes before a clash, even one that
// stands earlier on the command line.
void put_error(command_line& line, const reading& r) {
  base::fixed_text out(line.error_bytes);
  out.put("resample_lines: ");
  switch (r.first_problem) {
    case problem::unknown_option:
      // As typed, cut and with control characters shown as '?'.
      out.put("unknown option '");
      if (out.put_shown(r.problem_argument, 64)) out.put("...");
      out.put('\'');
      break;
    case problem::typographic_dash: {
      // What was typed, then its spelling with '-': one letter takes one
      // dash (-C, -h), a word two (--check).
      out.put('\'');
      if (out.put_shown(r.problem_argument, 64)) out.put("...");
      out.put("' begins with a Unicode dash, not '-': did you mean ");
      const std::string_view text = r.problem_argument;
      // The name is what follows the whole run of dashes, typed right or wrong. It may be empty: a
      // lone em dash gets the suggestion "--".
      const std::string_view name = text.substr(leading_dashes(text).bytes);
      out.put(name.size() == 1 ? "-" : "--");
      if (out.put_shown(name, 64)) out.put("...");
      out.put('?');
      break;
    }
    case problem::not_an_option:
      out.put("unexpected argument '");
      if (out.put_shown(r.problem_argument, 64)) out.put("...");
      out.put("': the program takes no file names; -C DIR runs it in another directory");
      break;
    case problem::missing_directory: out.put(r.problem_argument).put(" needs a directory"); break;
    case problem::second_directory:
      out.put("a second directory: ");
      if (out.put_shown(r.problem_argument, 64)) out.put("...");
      break;
    case problem::missing_file: out.put(r.problem_argument).put(" needs a file"); break;
    case problem::second_summaries:
      out.put("a second summary file: ");
      if (out.put_shown(r.problem_argument, 64)) out.put("...");
      break;
    case problem::none:
      // With no problem noted, three causes remain. Apart from --points alone, every set that
      // action_of refuses holds two options that clash; without a clash the set itself is valid,
      // and a summary file came without --verify.
      if (r.bits == points_bit) {
        out.put("--points needs --check");
      } else if (r.clash_second != nullptr) {
        out.put(r.clash_first).put(" does not go with ").put(r.clash_second);
      } else {
        out.put("--summaries needs --verify");
      }
      break;
  }
  out.put(" (see resample_lines --help)\n");
  line.error_size = out.size();
}

}  // namespace

// Sorts each argument by a chain of tests, each ending in continue, so their order decides what an
// argument counts as. Reading goes on after a problem, since note keeps the first, and the verdict
// falls after the loop.
command_line parse(std::span<const char* const> arguments) {
  command_line line;
  reading r;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const char* argument = arguments[i];
    if (argument == nullptr) continue;
    const std::string_view text = argument;
    // Comes before the test for '-', which would report such an argument as a file name. It also
    // applies after "--", but not to the value of -C or --summaries, which is skipped together
    // with its option.
    if (leading_dashes(text).typographic) {
      r.note(problem::typographic_dash, argument);
      continue;
    }
    // After "--" even "--check" or a second "--" lands here, as does an empty argument. A lone '-'
    // passes and ends as an unknown option.
    if (options_ended || !text.starts_with('-')) {
      r.note(problem::not_an_option, argument);
      continue;
    }
    if (text == end_of_options) {
      options_ended = true;
      continue;
    }
    const char* summaries = nullptr;
    if (text == summaries_option) {
      // The next argument is taken as the value whatever it looks like: "--summaries --verify"
      // names a file "--verify". Only the end of the list or a null entry counts as missing.
      if (i + 1 == arguments.size() || arguments[i + 1] == nullptr) {
        r.note(problem::missing_file, argument);
        continue;
      }
      summaries = arguments[++i];
    } else if (text.starts_with(summaries_prefix)) {
      // Points into the argument itself. "--summaries=" gives an empty name, which is not null and
      // so still counts as given.
      summaries = argument + summaries_prefix.size();
    }
    if (summaries != nullptr) {
      if (line.summaries != nullptr) r.note(problem::second_summaries, argument);
      line.summaries = summaries;
      continue;
    }
    const char* directory = nullptr;
    if (text == directory_option || text == directory_long) {
      if (i + 1 == arguments.size() || arguments[i + 1] == nullptr) {
        r.note(problem::missing_directory, argument);
        continue;
      }
      directory = arguments[++i];
    } else if (text.starts_with(directory_prefix)) {
      directory = argument + directory_prefix.size();
    } else if (text.starts_with(directory_option)) {
      // Tried after the exact spellings, so a bare -C has already taken the next argument. The
      // rest is used as it stands: "-Cdata" gives "data", but "-C=data" gives "=data".
      directory = argument + directory_option.size();
    }
    if (directory != nullptr) {
      // The later directory overwrites the earlier one, which does no harm: the noted problem
      // makes this a usage error, and both values are cleared below.
      if (line.directory != nullptr) r.note(problem::second_directory, argument);
      line.directory = directory;
      continue;
    }
    const unsigned bit = bit_of(text);
    if (bit == 0) {
      r.note(problem::unknown_option, argument);
    } else {
      r.add(bit, argument, i);
    }
  }
  // Any noted problem outweighs the options: "--help --foo" is a usage error and does not show the
  // help.
  line.what = r.first_problem == problem::none ? action_of(r.bits) : action::usage_error;
  // A summary file only goes with --verify, which holds it against the run's.
  if (line.summaries != nullptr && line.what != action::verify) line.what = action::usage_error;
  // Clearing both leaves the caller no directory to enter and no file to open for a refused
  // command line. put_error needs neither, as it works from `r`.
  if (line.what == action::usage_error) {
    line.directory = nullptr;
    line.summaries = nullptr;
    put_error(line, r);
  }
  return line;
}

// A view of a string literal, valid for the whole run. Nothing ties it to known_options or parse,
// so a change to the options there must be repeated here by hand.
std::string_view usage_text() {
  return "Usage: resample_lines\n"
         "       resample_lines --check [--points]\n"
         "       resample_lines --strict\n"
         "       resample_lines --verify [--summaries FILE]\n"
         "       resample_lines --help | --version\n"
         "each of them after -C DIR (or -CDIR, --directory DIR, --directory=DIR) to work\n"
         "in DIR.\n"
         "\n"
         "Run without arguments in a directory holding extract_lines_forvelocity.dat, it\n"
         "rewrites each of the file's eleven lines as 300 points stepping up in z by 0.2\n"
         "into extract_lines_forvelocitynew.dat, and prints one summary line per line.\n"
         "\n"
         "  -C DIR, --directory DIR\n"
         "                   change to DIR before anything else: the files are read\n"
         "                   and written there, and reports name them there (also\n"
         "                   written -CDIR and --directory=DIR). Status 5 and one line\n"
         "                   on standard error when DIR cannot be entered\n"
         "  --check          read the input as the conversion would, look at the output\n"
         "                   file's place, and report, one tab-separated line each, the\n"
         "                   blocks and anything that would make the output wrong; writes\n"
         "                   no file. Status 0: no error (notes allowed); 2: errors;\n"
         "                   else the conversion's own failure status, after its report\n"
         "  --check --points also list every row as read: block, row, x, y, z\n"
         "  --strict         convert only when the check finds no error, in one reading\n"
         "                   of the input. Otherwise print the check's table and, where\n"
         "                   the run would fail, its report (the report alone where the\n"
         "                   input cannot be opened) on standard error, leave the output\n"
         "                   file as it was and end with the check's status. A clean\n"
         "                   input: the summaries, then the output put in place at once\n"
         "                   (a temporary file renamed over it, its permission bits\n"
         "                   kept), or written in place where that cannot be done\n"
         "  --verify         is the output file exactly what the input gives now? The\n"
         "                   check's table, then a verify line: same, or the first\n"
         "                   record that differs (its column, and both texts around\n"
         "                   it), missing, refused, shorter or longer. Opens the output\n"
         "                   for reading only. Status 6: it is not; 8: it is not, and\n"
         "                   the check found errors (--strict would refuse it); 2: it\n"
         "                   is, and the check found errors; 0: it is\n"
         "  --summaries FILE with --verify, also hold FILE (also written\n"
         "                   --summaries=FILE) against the summaries the run prints:\n"
         "                   a summaries line after the verify line, read only; a file\n"
         "                   that is not the run's makes the status 6 (or 8)\n"
         "  -h, --help       show this text\n"
         "  --version        show the version\n"
         "  --               end the options\n"
         "\n"
         "The program takes no file names: an argument that is not an option (one that\n"
         "does not begin with '-', or any after --), an unknown option ('-' alone too),\n"
         "or options that do not go together end with status 3 and a line on standard\n"
         "error, before any file is opened.\n"
         "See resample_lines(1) for the files, the check's findings and the exit statuses.\n";
}

// The macro must expand to a string literal, as the compiler joins it with its neighbours into one
// text.
std::string_view version_text() { return "resample_lines " RESAMPLE_LINES_VERSION "\n"; }

}  // namespace command
