// SPDX-License-Identifier: Apache-2.0
// The whole run on arbitrary input files. Each input becomes
// extract_lines_forvelocity.dat in a fresh directory, and resample::run()
// runs there in a forked child that starts as main() starts the program;
// the parent then holds what the run left against its contract and aborts on
// any breach, so that the fuzzer keeps the input. The check and --strict run
// on the same bytes, each in a directory of its own, and are held against
// the plain run: the rows of each block, the status, and --strict's files.
//
// The run ends its process and keeps process-wide state (its units, its
// arrays, the floating-point mode): in a child every input starts from a
// clean copy of the fuzzer's process, and the fuzzer outlives the run.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "plain_shapes.h"
#include "records/unit.h"
#include "report/failure.h"
#include "report/signals.h"
#include "resample/check.h"
#include "resample/convert.h"
#include "resample/pass.h"
#include "resample/strict.h"
#include "resample/verify.h"
#include "support/child_process.h"
#include "support/plain_reading.h"
#include "support/record_model.h"
#include "support/run_shape.h"

namespace {

constexpr char input_name[] = "extract_lines_forvelocity.dat";
constexpr char output_name[] = "extract_lines_forvelocitynew.dat";
constexpr char standard_output_name[] = "standard_output";
constexpr char standard_error_name[] = "standard_error";
// The summary file --verify holds, as a batch keeps the summaries.
constexpr char summary_name[] = "summary.txt";

// A run over a few kilobytes takes milliseconds; these only stop a run that
// would never end. The parent waits past the child's alarm before it kills.
constexpr unsigned child_alarm_seconds = 10;
constexpr long parent_wait_seconds = child_alarm_seconds + 10;

// The run's shape, the tests' own numbers.
constexpr std::size_t header_width = test_support::header_length;
constexpr std::size_t point_width = test_support::resampled_length;
constexpr std::size_t summary_width = test_support::summary_length;
constexpr std::size_t blocks = test_support::block_count;
constexpr std::size_t points_per_block = test_support::resampled_points;
constexpr std::size_t block_records = 1 + points_per_block;
constexpr std::size_t file_headers = test_support::file_headers;
using test_support::max_rows;
using test_support::summary_label;

// The endings the run documents. 1 and a death by SIGABRT belong to signals
// sent from outside, which nothing sends here: they are breaches (and 1 is
// also how a sanitizer ends the child).
constexpr int documented_statuses[] = {0, 9, 23, 24, 28, 29, 30, 38, 39, 41, 42, 43, 47, 98, 108};

// The program's modes: no option, --check, --strict, --verify.
enum class mode { plain, check, strict, verify };

// The output file --strict finds in its directory, which it must leave as it
// is unless it converts.
constexpr std::string_view old_output = "the output of an earlier run\n";

// Set in the forked child only.
bool in_child = false;

// The child's status when it could not be set up to run.
constexpr int setup_failed = 125;

}  // namespace

#ifdef RUN_FUZZ_CHILD_COVERAGE
// Under libFuzzer the child's edge counters die with it, and the fuzzer would
// see nothing of what the run covered. The link wraps _exit, by which every
// ending of the run but a signal leaves: the child copies its counters into
// memory shared with the parent, which folds them into its own before the
// fuzzer reads them. The counters are where the instrumentation registers
// them, which the link wraps too (declaring the section bounds here instead
// would make the instrumentation of this file register renamed, empty ones).
extern "C" {
void __real___sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);
void __wrap___sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);
[[noreturn]] void __real__exit(int status);
[[noreturn]] void __wrap__exit(int status);
}

namespace {

// A flag word, then a copy of the counters.
constexpr std::size_t counters_offset = 64;
std::uint8_t* counters_start = nullptr;
std::uint8_t* counters_stop = nullptr;
std::uint8_t* child_coverage = nullptr;

std::size_t counter_count() { return static_cast<std::size_t>(counters_stop - counters_start); }

volatile int* copied_flag() { return reinterpret_cast<volatile int*>(child_coverage); }

void prepare_child_counters() {
  if (child_coverage == nullptr) {
    fuzz_check(counter_count() > 0, "the counters were registered");
    void* memory = mmap(nullptr, counters_offset + counter_count(), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    fuzz_check(memory != MAP_FAILED, "shared counters are mapped");
    child_coverage = static_cast<std::uint8_t*>(memory);
  }
  *copied_flag() = 0;
}

void fold_child_counters() {
  if (*copied_flag() == 0) return;
  const std::uint8_t* copy = child_coverage + counters_offset;
  for (std::size_t i = 0; i < counter_count(); ++i) {
    if (copy[i] > counters_start[i]) counters_start[i] = copy[i];
  }
}

}  // namespace

// The program and this target are linked into one image: one module, one range.
void __wrap___sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop) {
  if (counters_start == nullptr && start != stop) {
    counters_start = start;
    counters_stop = stop;
  }
  __real___sanitizer_cov_8bit_counters_init(start, stop);
}

void __wrap__exit(int status) {
  if (in_child && child_coverage != nullptr) {
    std::memcpy(child_coverage + counters_offset, counters_start, counter_count());
    *copied_flag() = 1;
  }
  __real__exit(status);
}
#else
namespace {
void prepare_child_counters() {}
void fold_child_counters() {}
}  // namespace
#endif

namespace {

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  fuzz_check(fd >= 0, "the input file opens");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    fuzz_check(n > 0 || (n < 0 && errno == EINTR), "the input file is written");
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  fuzz_check(close(fd) == 0, "the input file is closed");
}

// The child: a process as the program starts, in `directory`. A fresh
// program has default dispositions and nothing blocked, and only the three
// standard descriptors; the fuzzer's own handlers must not stand in for the
// program's.
[[noreturn]] void start_run(const std::string& directory, mode how) {
  in_child = true;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) (void)sigaction(s, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (chdir(directory.c_str()) != 0) _exit(setup_failed);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(standard_output_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(standard_error_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(setup_failed);
  if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
    _exit(setup_failed);
  }
  close_range(3, ~0u, 0);
  alarm(child_alarm_seconds);

  records::reserve_standard_descriptors();
  report::install_signal_handlers();
  switch (how) {
    case mode::plain: {
      static resample::convert_sink convert;
      resample::run_pass(convert);
    }
    case mode::check: {
      static resample::check_sink check(true);
      resample::run_pass(check);
    }
    case mode::strict: {
      static resample::strict_sink strict;
      resample::run_pass(strict);
    }
    case mode::verify: {
      static resample::verify_sink verify(summary_name);
      resample::run_pass(verify);
    }
  }
  _exit(setup_failed);
}

// Everything the run left, read before its directory goes.
struct leavings {
  test_support::child_ending end;
  std::string directory;
  std::optional<std::string> input;
  std::optional<std::string> output;
  std::optional<std::string> summary;  // the summary file, where the run was given one
  std::string standard_output;
  std::string standard_error;
  std::vector<std::string> other_files;
};

const leavings* current = nullptr;

// A breach: the property, then how the run ended and its standard error.
void hold(bool holds, const char* property, const char* file = __builtin_FILE(),
          int line = __builtin_LINE()) {
  if (holds) return;
  if (current != nullptr) {
    std::fprintf(stderr, "run ended: %s, status %d, signal %d; standard error:\n%s\n",
                 current->end.timed_out ? "killed at the time limit" : "by itself",
                 current->end.exit_status, current->end.signal, current->standard_error.c_str());
  }
  fuzz_check(false, property, file, line);
}

std::string as_header(std::string_view record) {
  std::string text(record.substr(0, header_width));
  text.resize(header_width, ' ');
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A fixed-point field: blanks, then asterisks filling it, a NaN or infinity
// word, or [-] digits . `digits` digits with a sign only on a nonzero value.
bool is_fixed_field(std::string_view field, std::size_t digits) {
  if (field.find_first_not_of('*') == std::string_view::npos) return true;
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  std::string_view body = field.substr(start);
  if (body == "NaN" || body == "Infinity" || body == "-Infinity" || body == "Inf" ||
      body == "-Inf") {
    return true;
  }
  const bool negative = body.front() == '-';
  if (negative) body.remove_prefix(1);
  const std::size_t point = body.find('.');
  if (point == std::string_view::npos || body.size() - point - 1 != digits) return false;
  bool nonzero = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (i == point) continue;
    if (!is_digit(body[i])) return false;
    nonzero = nonzero || body[i] != '0';
  }
  return !negative || nonzero;
}

// A number in a field, or nothing for asterisks and the words.
std::optional<double> field_number(std::string_view field) {
  if (field.find_first_of("*NI") != std::string_view::npos) return std::nullopt;
  const std::string text(field);
  return std::strtod(text.c_str(), nullptr);
}

// Standard output: whole 65-column summaries, each its label, the row count
// n as I6 (0 to 1000), and deltaz and the first z step as F20.10. Returns
// how many.
std::size_t check_summaries(const std::string& text) {
  hold(text.size() % (summary_width + 1) == 0, "standard output holds whole 65-column records");
  const std::size_t count = text.size() / (summary_width + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view record =
        std::string_view(text).substr(i * (summary_width + 1), summary_width + 1);
    hold(record.back() == '\n', "each summary ends in a line feed after 65 columns");
    hold(record.starts_with(summary_label), "each summary begins with its label");
    const std::string_view n = record.substr(summary_label.size(), 6);
    const std::size_t first_digit = n.find_first_not_of(' ');
    hold(first_digit != std::string_view::npos, "n is written");
    int value = 0;
    for (const char c : n.substr(first_digit)) {
      hold(is_digit(c), "n is a right-aligned count");
      value = value * 10 + (c - '0');
    }
    hold(value <= max_rows, "n is at most the rows a block can have");
    hold(is_fixed_field(record.substr(summary_label.size() + 6, 20), 10), "deltaz is an F20.10");
    hold(is_fixed_field(record.substr(summary_label.size() + 26, 20), 10),
         "the first z step is an F20.10");
  }
  return count;
}

// The output file: a prefix, cut at a whole record, of two headers and then
// per block a header and 300 points. The headers are records of the input
// (cut or blank-filled to 80 columns) in the order of the input, the first
// three the input's first three records; within a block the points share x
// and y and step up in z. Returns how many records.
std::size_t check_output(const std::string& text, const std::vector<std::string>& input_records) {
  std::size_t records = 0;
  std::size_t start = 0;
  std::size_t next_input = 0;  // the earliest input record the next header may be
  std::string block_xy;
  std::optional<double> last_z;
  while (start < text.size()) {
    const std::size_t line_feed = text.find('\n', start);
    hold(line_feed != std::string::npos, "the output ends with a whole record");
    const std::string_view record = std::string_view(text).substr(start, line_feed - start);
    const bool header = records < file_headers || (records - file_headers) % block_records == 0;
    if (header) {
      hold(record.size() == header_width, "a header record has 80 columns");
      hold(records < file_headers + blocks * block_records, "no more than eleven blocks");
      if (records <= file_headers) {
        hold(records < input_records.size() && record == as_header(input_records[records]),
             "the file headers and the first block header are the input's first records");
        next_input = records + 1;
      } else {
        // After a block's header, its rows take at least one record each,
        // and the next header is the record that ended them.
        while (next_input < input_records.size() &&
               as_header(input_records[next_input]) != record) {
          ++next_input;
        }
        hold(next_input < input_records.size(), "a block header is a later record of the input");
        ++next_input;
      }
      last_z.reset();
    } else {
      hold(record.size() == point_width, "a point record has 60 columns");
      for (std::size_t f = 0; f < 3; ++f) {
        hold(is_fixed_field(record.substr(f * 20, 20), 9), "a point field is an F20.9");
      }
      const bool first_point = (records - file_headers) % block_records == 1;
      if (first_point) block_xy = record.substr(0, 40);
      hold(record.substr(0, 40) == block_xy, "the points of a block share x and y");
      const std::optional<double> z = field_number(record.substr(40, 20));
      if (first_point) last_z.reset();
      // Asterisks stand for a z too wide for the field; the numbers shown step up.
      if (z) {
        hold(!last_z || *z >= *last_z, "z steps up within a block");
        last_z = z;
      }
    }
    ++records;
    start = line_feed + 1;
  }
  return records;
}

// How the counts of a run fit its ending. The run writes, in this order, the
// two file headers, and per block its header (copy_header), its summary
// (write_summary, once the rows are read) and its 300 points
// (write_resampled); every record is in its file when its write returns, and
// every ending leaves by _exit with nothing of its own on either. Hence, with
// s summaries and r output records:
// - 0 comes only after the eleventh block: s = 11 and r = 2 + 11 * 301.
// - 24 comes only from a header read at the end of the file (a row read that
//   meets the end only ends its block): the first file header (r = 0), the
//   second (r = 1), or a block header after s whole blocks, r = 2 + 301 s,
//   s < 11. An input of fewer than three records ends so after copying them.
// - 23 comes only from the step back after a block's rows, whose header is
//   written and whose summary is not: r = 2 + 301 s + 1, s < 11.
// - Any other ending stops the run at one statement: s is at least the
//   blocks complete and at most the blocks begun, and equals the blocks
//   begun once a point of the last one is written (a summary or point whose
//   write fails is not in its file).
void check_counts(int status, std::size_t s, std::size_t r, std::size_t input_records) {
  if (status == 0) {
    hold(s == blocks && r == file_headers + blocks * block_records,
         "status 0: eleven summaries and 2 + 11 x 301 records");
  } else if (status == 24) {
    if (r < file_headers) {
      hold(s == 0, "status 24 in the file headers: no summary");
    } else {
      hold(s < blocks && r == file_headers + s * block_records,
           "status 24: s summaries and 2 + 301 s records");
    }
    if (input_records < 3) hold(r == input_records, "a short input ends after its records");
  } else if (status == 23) {
    hold(s < blocks && r == file_headers + s * block_records + 1,
         "status 23: s summaries and 2 + 301 s + 1 records");
  } else {
    const std::size_t complete = r < file_headers ? 0 : (r - file_headers) / block_records;
    const std::size_t begun =
        r < file_headers ? 0 : (r - file_headers + points_per_block) / block_records;
    const bool points_written = r >= file_headers && (r - file_headers) % block_records > 1;
    hold(s >= complete && s <= begun && (!points_written || s == begun),
         "summaries lie between the blocks complete and the blocks begun");
  }
  if (input_records < 3) hold(status == 24, "an input of fewer than three records ends in 24");
}

void check(const leavings& run, std::string_view input) {
  current = &run;
  hold(!run.end.timed_out, "the run ends within the time limit");
  hold(run.end.exited, "the run ends with an exit status, not by a signal");
  hold(run.end.exit_status != setup_failed, "the child is set up to run");
  bool documented = false;
  for (const int status : documented_statuses)
    documented = documented || status == run.end.exit_status;
  hold(documented, "the exit status is a documented one");
  hold(run.input.has_value() && *run.input == input, "the input file is unchanged");
  hold(run.other_files.empty(), "the run leaves no file but its output");

  if (run.end.exit_status == 0) {
    hold(run.standard_error.empty(), "a run that ends with 0 writes nothing on standard error");
  } else {
    // The message line comes first, or after the system error's line.
    const std::string prefix = "forrtl: severe (" + std::to_string(run.end.exit_status) + "): ";
    const std::size_t second = run.standard_error.find('\n') + 1;
    hold(run.standard_error.starts_with(prefix) ||
             (second != 0 && run.standard_error.compare(second, prefix.size(), prefix) == 0),
         "a failing run reports its status on standard error");
  }
  const int status = run.end.exit_status;
  if (status == 0 || status == 23 || status == 24) {
    hold(run.output.has_value(), "the output file exists once the run has read a record");
  }

  const std::vector<std::string> input_records = test_support::model_records(input);
  const std::size_t summaries = check_summaries(run.standard_output);
  const std::size_t records = run.output ? check_output(*run.output, input_records) : 0;
  check_counts(status, summaries, records, input_records.size());
  current = nullptr;
}

// The rows column of the check's block lines, in order.
std::vector<int> checked_rows(const std::string& table) {
  std::vector<int> rows;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    const std::string_view line = std::string_view(table).substr(start, end - start);
    if (line.starts_with("block\t")) {
      std::size_t field = 0;
      for (int tab = 0; tab < 3; ++tab)
        field = line.find('\t', field) + 1;
      rows.push_back(
          std::atoi(std::string(line.substr(field, line.find('\t', field) - field)).c_str()));
    }
    start = end + 1;
  }
  return rows;
}

// The n of each summary of the plain run's standard output.
std::vector<int> summary_rows(const std::string& text) {
  std::vector<int> rows;
  for (std::size_t at = 0; at + summary_width < text.size(); at += summary_width + 1) {
    rows.push_back(std::atoi(text.substr(at + summary_label.size(), 6).c_str()));
  }
  return rows;
}

// The lines of the check's table that begin with `kind` and a tab.
std::vector<std::string_view> table_lines(const std::string& table, std::string_view kind) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    const std::string_view line = std::string_view(table).substr(start, end - start);
    if (line.starts_with(kind) && line.size() > kind.size() && line[kind.size()] == '\t') {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

bool same_value(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A check without errors means the run writes what the file plainly says:
// the plain reading (tests/support, which never calls the program's reader)
// has eleven regular blocks and no row after them, the output's headers are
// its headers, and the rows the check lists (the rows the run reads, which
// make the output and the summaries) are its rows.
void check_plain_reading(const leavings& plain, const leavings& checked, std::string_view input) {
  if (checked.end.exit_status != 0) return;
  current = &checked;
  const test_support::plain_reading reading = test_support::read_plainly(input);
  hold(reading.titles.size() == file_headers && reading.blocks.size() == blocks,
       "a clean check: the plain reading has two titles and eleven blocks");
  hold(!reading.rows_after, "a clean check: no row after the eleventh block");
  hold(plain.output.has_value(), "a clean check: the run writes its output");
  std::vector<std::string_view> output_records;
  for (std::string_view rest = *plain.output; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    output_records.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  hold(output_records.size() == file_headers + blocks * block_records, "a whole output");
  for (std::size_t t = 0; t < file_headers; ++t) {
    hold(output_records[t] == as_header(reading.titles[t]), "the titles are the plain reading's");
  }
  std::vector<std::vector<std::array<double, 3>>> rows(blocks);
  for (const std::string_view line : table_lines(checked.standard_output, "point")) {
    const std::vector<std::string_view> f = fields_of(line);
    hold(f.size() == 6, "a point line has six fields");
    const std::size_t block = std::strtoul(std::string(f[1]).c_str(), nullptr, 10);
    hold(block >= 1 && block <= blocks, "a point belongs to a block");
    rows[block - 1].push_back({std::strtod(std::string(f[3]).c_str(), nullptr),
                               std::strtod(std::string(f[4]).c_str(), nullptr),
                               std::strtod(std::string(f[5]).c_str(), nullptr)});
  }
  for (std::size_t b = 0; b < blocks; ++b) {
    const test_support::plain_block& block = reading.blocks[b];
    hold(block.regular, "a clean check: every block of the plain reading is regular");
    hold(output_records[file_headers + b * block_records] == as_header(block.header),
         "a clean check: each block header is the plain reading's");
    hold(rows[b].size() == block.rows.size(), "a clean check: each block has the plain rows");
    for (std::size_t j = 0; j < rows[b].size(); ++j) {
      for (std::size_t i = 0; i < 3; ++i) {
        hold(same_value(rows[b][j][i], block.rows[j][i]), "a clean check: the plain values");
      }
    }
  }
  current = nullptr;
}

// The check and --strict against the plain run on the same input.
void check_modes(const leavings& plain, const leavings& checked, const leavings& strict,
                 std::string_view input) {
  current = &checked;
  hold(!checked.end.timed_out && checked.end.exited, "the check ends with an exit status");
  const int status = checked.end.exit_status;
  hold(status == 0 || status == resample::findings_status || status == plain.end.exit_status,
       "the check ends with 0, 2 or the run's own status");
  hold(status != 0 || plain.end.exit_status == 0, "a clean check means a run that ends with 0");
  hold(checked.input.has_value() && *checked.input == input, "the check leaves the input as it is");
  hold(!checked.output.has_value() && checked.other_files.empty(), "the check creates no file");
  const std::vector<int> rows = checked_rows(checked.standard_output);
  const std::vector<int> summaries = summary_rows(plain.standard_output);
  for (std::size_t i = 0; i < std::min(rows.size(), summaries.size()); ++i) {
    hold(rows[i] == summaries[i], "the check reads each block's rows as the run does");
  }
  if (plain.end.exit_status == 0) hold(rows.size() == blocks, "the check lists every block");

  current = &strict;
  hold(!strict.end.timed_out && strict.end.exited, "--strict ends with an exit status");
  hold(strict.end.exit_status == status, "--strict ends with the check's status");
  hold(strict.input.has_value() && *strict.input == input, "--strict leaves the input as it is");
  hold(strict.other_files.empty(), "--strict leaves no file beside its output");
  if (strict.end.exit_status == 0) {
    hold(strict.output == plain.output, "a clean --strict writes the run's output");
    hold(strict.standard_output == plain.standard_output, "and the run's summaries");
    std::string notes;
    for (const std::string_view note : table_lines(checked.standard_output, "note")) {
      notes.append(note).push_back('\n');
    }
    hold(strict.standard_error == notes, "and the check's notes on standard error");
  } else {
    hold(strict.output == std::string(old_output), "--strict refused: the old output as it was");
    hold(strict.standard_output.empty(), "--strict refused: no summary");
  }
  current = nullptr;
}

leavings run_in_child(std::string_view input, mode how, std::optional<std::string_view> output,
                      std::optional<std::string_view> summary = std::nullopt);

// --verify against the plain run, with one of four outputs, chosen by the
// input: the plain run's own (same, and the check's status), that output
// with one byte changed (naming the record that holds the byte and its
// column), none (missing, or refused where the check finds errors), or that
// output followed by any bytes (longer by the record the first of them
// starts); each but the first 6, or 8 where the check finds errors. The
// plain run's summaries are kept beside it, and --summaries finds them the
// same. Where the run fails, the run's status.
void check_verify(const leavings& plain, const leavings& checked, std::string_view input) {
  const std::size_t variant = input.size() % 4;
  std::optional<std::string> output;
  std::size_t changed = 0;
  if (plain.end.exit_status == 0 && plain.output) {
    output = *plain.output;
    if (variant == 1 && !output->empty()) {
      changed = std::hash<std::string_view>{}(input) % output->size();
      (*output)[changed] ^= 1;
    }
    if (variant == 2) output.reset();
    if (variant == 3) *output += input.empty() ? std::string_view("x") : input.substr(0, 64);
  }
  // The plain run's summaries, kept as a batch keeps them.
  const std::optional<std::string> summary =
      plain.end.exit_status == 0 ? std::optional(plain.standard_output) : std::nullopt;
  const leavings verified = run_in_child(input, mode::verify, output, summary);
  current = &verified;
  hold(!verified.end.timed_out && verified.end.exited, "--verify ends with an exit status");
  hold(verified.input == std::string(input), "--verify leaves the input as it is");
  hold(verified.output == output, "--verify leaves the output as it is");
  hold(verified.other_files.empty(), "--verify creates no file");
  const int status = verified.end.exit_status;
  if (plain.end.exit_status != 0) {
    hold(status == plain.end.exit_status, "--verify where the run fails: the run's status");
    current = nullptr;
    return;
  }
  hold(verified.summary == summary, "--verify leaves the summary file as it is");
  const std::vector<std::string_view> summaries =
      table_lines(verified.standard_output, "summaries");
  hold(summaries.size() == 1 && summaries.front() == "summaries\tsame\t11",
       "--verify --summaries of the plain run's summaries: same");
  const std::vector<std::string_view> lines = table_lines(verified.standard_output, "verify");
  hold(lines.size() == 1, "--verify writes one verify line");
  const std::string_view line = lines.front();
  // A file that is not the run's: 6, or 8 where the check finds errors, as
  // --strict would refuse to mend it.
  const bool errors = checked.end.exit_status != 0;
  const int not_the_runs = errors ? 8 : 6;
  if (!output) {
    hold(status == not_the_runs && line == (errors ? "verify\trefused" : "verify\tmissing"),
         "--verify without an output: 6, missing; or 8, refused where the check finds errors");
  } else if (variant == 3) {
    hold(status == not_the_runs && line == "verify\tlonger\t3313\t3314",
         "--verify of the run's output with bytes after it: 6 or 8, longer by one record");
  } else if (variant == 1) {
    const std::size_t start = changed == 0 ? 0 : output->rfind('\n', changed - 1) + 1;
    const std::string record =
        std::to_string(std::count(output->begin(), output->begin() + changed, '\n') + 1);
    hold(status == not_the_runs && line.starts_with("verify\tdiffers\t" + record + "\t") &&
             line.ends_with("\t" + std::to_string(changed - start + 1)),
         "--verify with a byte changed: 6 or 8, the record that holds it and its column");
  } else {
    hold(status == checked.end.exit_status, "--verify of the run's output: the check's status");
    hold(line == "verify\tsame\t3313", "--verify of the run's output: same");
  }
  current = nullptr;
}

// Runs the program in `how` on `input` in a fresh directory, holding
// `output` as its output file when there is one, and collects what it left.
leavings run_in_child(std::string_view input, mode how, std::optional<std::string_view> output,
                      std::optional<std::string_view> summary) {
  std::string pattern = scratch_directory() + "/run_fuzz-XXXXXX";
  fuzz_check(mkdtemp(pattern.data()) != nullptr, "a scratch directory is made");
  const std::string directory = pattern;
  write_whole(directory + "/" + input_name, input);
  if (output) write_whole(directory + "/" + output_name, *output);
  if (summary) write_whole(directory + "/" + summary_name, *summary);

  prepare_child_counters();
  const pid_t pid = test_support::start_child([&]() -> int { start_run(directory, how); });
  fuzz_check(pid >= 0, "fork");

  leavings run;
  run.end = test_support::wait_for_child(pid, parent_wait_seconds);
  fold_child_counters();
  run.directory = directory;
  run.input = read_whole(directory + "/" + input_name);
  run.output = read_whole(directory + "/" + output_name);
  run.summary = read_whole(directory + "/" + summary_name);
  run.standard_output = read_whole(directory + "/" + standard_output_name).value_or("");
  run.standard_error = read_whole(directory + "/" + standard_error_name).value_or("");
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name != input_name && name != output_name && name != standard_output_name &&
        name != standard_error_name && name != summary_name) {
      run.other_files.push_back(name);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return run;
}

// A plain file made from the input's hash, given a shape whose records are
// known: every finding that names the record where the blocks shift, or a
// header read as a row, names one the shape touched (within one record);
// a cut that leaves the last record without its line feed, and a cut inside
// a block whose header announces I=, is flagged.
void check_located(std::string_view input) {
  plain_shapes::random rng(static_cast<unsigned>(std::hash<std::string_view>{}(input)));
  const plain_shapes::located shaped =
      plain_shapes::located_shape(plain_shapes::plain_file(rng), rng);
  if (shaped.touched.empty()) return;
  const leavings checked = run_in_child(shaped.file, mode::check, std::nullopt);
  current = &checked;
  const auto touched = [&](long long record) {
    return std::any_of(shaped.touched.begin(), shaped.touched.end(),
                       [&](long long t) { return record >= t - 1 && record <= t + 1; });
  };
  bool flagged = false;
  std::string_view rest = checked.standard_output;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const bool error = line.starts_with("finding\t");
    flagged = flagged || error || line.find("\tno_final_line_feed\t") != std::string_view::npos;
    if (!error) continue;
    constexpr std::string_view shift = "the blocks shift at record ";
    if (const std::size_t at = line.find(shift); at != std::string_view::npos) {
      hold(touched(std::atoll(line.data() + at + shift.size())),
           "the record named where the blocks shift is one the shape touched");
    }
    if (line.find("\trow_holds_header\t") != std::string_view::npos) {
      const std::size_t record = line.find('\t', line.find('\t') + 1) + 1;
      hold(touched(std::atoll(line.data() + record)),
           "a header read as a row is a record the shape touched");
    }
  }
  if (shaped.cut && shaped.cut_without_line_feed) {
    hold(flagged, "a cut that leaves the last record without its line feed is flagged");
  }
  if (shaped.cut && shaped.cut_in_counted_block) {
    hold(flagged, "a cut inside a block that announces its I= count is flagged");
  }
  current = nullptr;
}

}  // namespace

#ifdef RUN_FUZZ_CHILD_COVERAGE
// Under libFuzzer: besides its byte mutations, a quarter of the time a plain
// file, or the input, given one of the shapes people give inputs.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  plain_shapes::random rng(seed);
  if (rng() % 4 != 0) return LLVMFuzzerMutate(data, size, max_size);
  std::string file(reinterpret_cast<const char*>(data), size);
  if (size < 200 || rng() % 8 == 0) file = plain_shapes::plain_file(rng);
  file = plain_shapes::apply_shape(file, rng);
  if (file.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, file.data(), file.size());
  return file.size();
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const leavings plain = run_in_child(input, mode::plain, std::nullopt);
  check(plain, input);
  const leavings checked = run_in_child(input, mode::check, std::nullopt);
  const leavings strict = run_in_child(input, mode::strict, old_output);
  check_modes(plain, checked, strict, input);
  check_plain_reading(plain, checked, input);
  check_verify(plain, checked, input);
  check_located(input);
  return 0;
}
