// SPDX-License-Identifier: Apache-2.0
#include "resample/check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include "base/fixed_text.h"
#include "base/floating_point.h"
#include "records/fields.h"
#include "records/open_forecast.h"
#include "records/unit.h"
#include "report/failure.h"
#include "resample/blocks.h"
#include "resample/row_reading.h"
#include "resample/run.h"

namespace resample {
namespace {

using records::outcome;

// Text is built in place with base::fixed_text: the check allocates nothing,
// so that a signal's report never finds the heap in use.
using line = base::fixed_text_buffer<384>;

// The columns of a record a line shows: a header's in its block line, any
// other record's in a finding.
constexpr std::size_t shown_header_columns = 40;
constexpr std::size_t shown_record_columns = 60;

void put_number_or_dash(base::fixed_text& out, long long value) {
  // 0 means no block or no record.
  if (value == 0) {
    out.put('-');
  } else {
    out.decimal(value);
  }
}

// The shortest decimal that reads back as the same double.
void put_shortest(base::fixed_text& out, double value) {
  char digits[32];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// At most `columns` bytes of `source`, control characters shown as '?', and
// never the first part of a UTF-8 character whose rest was cut off.
void put_shown(base::fixed_text& out, std::string_view source, std::size_t columns) {
  std::size_t n = std::min(source.size(), columns);
  if (n < source.size()) {
    while (n > 0 && is_continuation(source[n]))
      --n;
  }
  for (const char c : source.substr(0, n)) {
    const auto byte = static_cast<unsigned char>(c);
    out.put(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
}

struct finding {
  int block = 0;         // 0: none
  long long record = 0;  // 0: none
  const char* kind = nullptr;
  base::fixed_text_buffer<256> what;
};

// Every kind of finding can occur at most a few times per block.
constexpr std::size_t max_findings = 8 * (block_count + 2);
std::size_t finding_count = 0;

// The table (32 KB) is built on first use: a conversion without the check
// never touches its pages, and the program's start builds nothing.
std::array<finding, max_findings>& findings() {
  static std::array<finding, max_findings> table;
  return table;
}

finding& add_finding(int block, long long record, const char* kind) {
  finding& f = findings()[std::min(finding_count, max_findings - 1)];
  if (finding_count < max_findings) ++finding_count;
  f.block = block;
  f.record = record;
  f.kind = kind;
  f.what.clear();
  return f;
}

// --check writes its table on standard output as it goes. --strict keeps the
// block lines and writes the table on standard error only when the check
// ends with findings or a failure: after a clean check the conversion's
// standard output is all there is.
bool strict = false;
std::size_t kept_count = 0;

// Built on first use, as the findings are.
std::array<line, block_count + 1>& kept_lines() {
  static std::array<line, block_count + 1> lines;
  return lines;
}

void put_line(std::string_view bytes) {
  if (strict) {
    line out;
    out.put(bytes).put('\n');
    report::write_standard_error(out.view());
    return;
  }
  const outcome written = records::write_record(records::standard_output_unit, bytes);
  if (!written.is_done()) report::report_record_failure(records::standard_output_unit, written);
}

void write_line(std::string_view bytes) {
  if (!strict) {
    put_line(bytes);
  } else if (kept_count < kept_lines().size()) {
    kept_lines()[kept_count].clear();
    kept_lines()[kept_count++].put(bytes);
  }
}

// The end of the table: the kept lines, then the findings.
void write_findings() {
  for (std::size_t i = 0; i < kept_count; ++i)
    put_line(kept_lines()[i].view());
  kept_count = 0;
  if (finding_count == 0) return;
  put_line("#finding\tblock\trecord\tkind\tdetail");
  for (std::size_t i = 0; i < finding_count; ++i) {
    const finding& f = findings()[i];
    line out;
    out.put("finding\t");
    put_number_or_dash(out, f.block);
    out.put('\t');
    put_number_or_dash(out, f.record);
    out.put('\t').put(f.kind).put('\t').put(f.what.view());
    put_line(out.view());
  }
}

// Where the run would fail on the output side, as forecast before any
// record is read.
records::open_forecast output;

// The output side's failure, when the run would meet it before a failure of
// the input: an open that fails and an output that is the input end the run
// before it reads; a read-only output at the first write, right after the
// first file header is read.
void report_output_failure(bool before_first_write) {
  if (!output.opened.is_done()) report::report_open_failure(records::output_unit, output.opened);
  const char* path = records::unit_path(records::output_unit);
  if (output.same_file) {
    report::report_severe(base::message::cannot_overwrite, {records::output_unit, path});
  }
  if (output.read_only && !before_first_write) {
    report::report_record_failure(records::output_unit,
                                  outcome::error(base::message::write_to_read_only));
  }
}

// The run would end here with this failure's report, or earlier on the
// output side: so does the check, after what it found.
[[noreturn]] void end_with(outcome failure, bool before_first_write = false) {
  write_findings();
  report_output_failure(before_first_write);
  report::report_record_failure(records::input_unit, failure);
}

long long last_record_number() { return records::unit_record_number(records::input_unit) - 1; }

// A header longer than its field is cut, perhaps inside a UTF-8 character.
void check_header_length(int block, long long record, std::string_view header) {
  constexpr std::size_t header_width = records::header_width;
  if (header.size() <= header_width) return;
  finding& f = add_finding(block, record, "long_header");
  f.what.decimal(static_cast<long long>(header.size())).put(" bytes, cut at ");
  f.what.decimal(records::header_width).put(" bytes");
  if (is_continuation(header[header_width])) f.what.put(", inside a UTF-8 character");
}

// The first record that holds a byte no text file of rows holds: NUL or
// another control character (tab and carriage return are blanks).
bool text_checked_bad = false;

void check_text(int block, long long record, std::string_view text) {
  if (text_checked_bad) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 0x20 && byte != 0x7F) || byte == '\t' || byte == '\r') continue;
    text_checked_bad = true;
    finding& f = add_finding(block, record, "not_text");
    f.what.put("byte 0x").hex(byte, 2, base::hex_case::upper).put(" at byte ");
    f.what.decimal(static_cast<long long>(i + 1)).put(" of the record: ");
    f.what.put("this is not a text file of rows");
    return;
  }
}

void read_file_header(bool first) {
  const outcome read = read_header();
  if (!read.is_done()) {
    if (read.kind == records::outcome_kind::end_of_file) {
      finding& f = add_finding(1, 0, "missing_blocks");
      f.what.put(first ? "the input is empty" : "the input ends after its first header");
      f.what.put(": it ends before block 1 of ").decimal(block_count);
    }
    end_with(read, first);
  }
  const std::string_view header = records::last_record(records::input_unit);
  check_header_length(0, last_record_number(), header);
  check_text(0, last_record_number(), header);
}

// The row count a header announces as zone records do, "I=<n>" (in either
// case, blanks allowed around '='), or -1.
long long announced_rows(std::string_view header) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] != 'I' && header[i] != 'i') continue;
    if (i > 0 && header[i - 1] != ' ' && header[i - 1] != ',' && header[i - 1] != '\t') continue;
    std::size_t at = i + 1;
    while (at < header.size() && header[at] == ' ')
      ++at;
    if (at == header.size() || header[at] != '=') continue;
    ++at;
    while (at < header.size() && header[at] == ' ')
      ++at;
    long long n = -1;
    const auto [end, error] = std::from_chars(header.data() + at, header.data() + header.size(), n);
    if (error == std::errc{} &&
        (end == header.data() + header.size() || *end == ',' || *end == ' ' || *end == '\t')) {
      return n;
    }
  }
  return -1;
}

// The rows of the block being read that are not three plain numbers: how
// many, and the first.
struct odd_rows {
  int block = 0;
  int count = 0;
  long long first_record = 0;
  std::array<char, 64> first_text{};
  std::size_t first_length = 0;
  row_reading first{};
} odd;

void look_at_row(int row, std::string_view record, long long records_fetched) {
  (void)row;
  const long long number = last_record_number();
  check_text(odd.block, number, record);
  // A row over several records shows only its last here: taken as it is.
  if (records_fetched != 1) return;
  const row_reading reading = read_as_row(record);
  if (reading.shape == row_shape::three_numbers) return;
  if (odd.count++ > 0) return;
  odd.first_record = number;
  odd.first_length = std::min(record.size(), odd.first_text.size());
  std::copy_n(record.begin(), odd.first_length, odd.first_text.begin());
  odd.first = read_as_row({odd.first_text.data(), odd.first_length});
}

// Puts "'<token>' is <reason>" or the reason alone, as the shape calls for.
void put_reason(base::fixed_text& out, const row_reading& reading) {
  if (reading.shape == row_shape::not_a_row) {
    out.put('\'');
    put_shown(out, reading.token, 24);
    out.put("' is ");
  }
  out.put(reading.reason);
}

// The start of a number: an optional sign, then a digit, or a point and a digit.
bool starts_like_a_row(std::string_view record) {
  const std::size_t first = record.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  std::string_view rest = record.substr(first);
  if (rest.front() == '+' || rest.front() == '-') rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  return !rest.empty() && rest.front() >= '0' && rest.front() <= '9';
}

// A value the run writes as asterisks, its field too narrow for it.
bool overflows(double value, int width, int digits) {
  char field[records::max_field_width];
  records::edit_fixed_out(value, width, digits, field);
  return field[0] == '*';
}

void check_field(int block, const char* name, double value, int width, int digits) {
  if (!overflows(value, width, digits)) return;
  finding& f = add_finding(block, 0, "field_overflow");
  f.what.put(name).put(' ');
  put_shortest(f.what, value);
  f.what.put(" does not fit its ").decimal(width);
  f.what.put(" columns and is written as asterisks");
}

// The last block with a row, whose first row a block of 0 rows repeats.
int row1_block = 0;
double row1[3] = {};

void check_block(int block, long long header_record, long long announced, const block_rows& rows) {
  if (rows.end == rows_end::next_header) {
    const std::string_view ending(rows.ending_text.data(), rows.ending_length);
    if (starts_like_a_row(ending)) {
      finding& f =
          add_finding(block, records::unit_record_number(records::input_unit), "row_ends_block");
      put_shown(f.what, ending, shown_record_columns);
      const row_reading reading = read_as_row(ending);
      f.what.put(": ");
      if (reading.shape == row_shape::three_numbers || reading.shape == row_shape::text_after) {
        f.what.put("it does not read as a row");
      } else {
        put_reason(f.what, reading);
      }
    }
  }
  if (rows.end == rows_end::row_limit) {
    finding& f = add_finding(block, records::unit_record_number(records::input_unit), "row_limit");
    f.what.decimal(max_rows).put(" rows read: this row is read again as the next header");
  }
  if (odd.count > 0) {
    finding& f = add_finding(block, odd.first_record, "row_text");
    f.what.decimal(odd.count).put(odd.count == 1 ? " row is" : " rows are");
    f.what.put(" not three numbers alone, the first ");
    put_shown(f.what, {odd.first_text.data(), odd.first_length}, 40);
    f.what.put(": ");
    put_reason(f.what, odd.first);
  }
  if (announced >= 0 && announced != rows.n) {
    finding& f = add_finding(block, header_record, "row_count");
    f.what.put("the header announces I=").decimal(announced).put(", ");
    f.what.decimal(rows.n).put(rows.n == 1 ? " row was" : " rows were").put(" read");
  }
  if (rows.n == 1) {
    finding& f = add_finding(block, 0, "short_block");
    f.what.put("1 row: the summary's last field is not a z step");
  }
  if (rows.n == 0) {
    finding& f = add_finding(block, 0, "short_block");
    f.what.put("0 rows: its 300 points repeat ");
    const double now[3] = {X[0], Y[0], Z[0]};
    if (row1_block == 0) {
      f.what.put(now[0] == 0 && now[1] == 0 && now[2] == 0 ? "zeros, as no block before has a row"
                                                           : "values of the record that ended it");
    } else {
      f.what.put("block ").decimal(row1_block).put("'s first row");
      if (std::memcmp(now, row1, sizeof now) != 0) {
        f.what.put(", partly replaced by the record that ended it");
      }
    }
    f.what.put("; the summary's last field is not a z step");
  }
  const summary_values summary = summarise(rows.n);
  using records::resampled_digits;
  using records::resampled_width;
  using records::summary_digits;
  using records::summary_width;
  check_field(block, "deltaz", summary.deltaz, summary_width, summary_digits);
  check_field(block, "zstep", summary.first_step, summary_width, summary_digits);
  check_field(block, "x", X[0], resampled_width, resampled_digits);
  check_field(block, "y", Y[0], resampled_width, resampled_digits);
  for (int k = 1; k <= resampled_points; ++k) {
    const double z = resampled_z(k);
    if (overflows(z, resampled_width, resampled_digits)) {
      check_field(block, "z", z, resampled_width, resampled_digits);
      break;
    }
  }
}

void write_block(int block, long long header_record, const block_rows& rows, bool with_points) {
  line out;
  out.put("block\t").decimal(block).put('\t').decimal(header_record).put('\t');
  out.decimal(rows.n).put('\t');
  if (rows.n == 0) {
    out.put("-\t-");
  } else {
    put_shortest(out, Z[0]);
    out.put('\t');
    put_shortest(out, Z[rows.n - 1]);
  }
  out.put('\t');
  switch (rows.end) {
    case rows_end::next_header: out.put("next_header"); break;
    case rows_end::end_of_file: out.put("end_of_file"); break;
    case rows_end::row_limit: out.put("row_limit"); break;
  }
  std::string_view header(FILE1.data(), FILE1.size());
  header = header.substr(0, shown_header_columns);
  header = header.substr(0, header.find_last_not_of(' ') + 1);
  out.put('\t');
  put_shown(out, header, shown_header_columns);
  write_line(out.view());
  if (!with_points) return;
  for (int j = 1; j <= rows.n; ++j) {
    line point;
    point.put("point\t").decimal(block).put('\t').decimal(j);
    for (const double value : {X[j - 1], Y[j - 1], Z[j - 1]}) {
      point.put('\t');
      put_shortest(point, value);
    }
    write_line(point.view());
  }
}

// After the eleventh block: the first record that is not blank, which the
// run never reads.
void check_unread_text() {
  std::string_view record;
  while (read_trailing_record(record).is_done()) {
    if (record.find_first_not_of(" \t") == std::string_view::npos) continue;
    finding& f = add_finding(0, last_record_number(), "unread_text");
    put_shown(f.what, record, shown_record_columns);
    return;
  }
}

int run_check(bool with_points) {
  base::set_run_floating_point_mode();
  const outcome opened =
      records::open_unit(records::input_unit, input_name, records::open_status::old_file);
  if (!opened.is_done()) report::report_open_failure(records::input_unit, opened);
  output = records::forecast_open(records::output_unit, output_name, records::input_unit);
  refuse_standard_output_on(records::input_unit);
  if (output.standard_error_same) report::end_run(base::number_of(base::message::cannot_overwrite));

  write_line("#block\tnumber\trecord\trows\tfirst_z\tlast_z\tended_by\theader");
  if (with_points) write_line("#point\tblock\trow\tx\ty\tz");
  read_file_header(true);
  read_file_header(false);
  rows_end last_end = rows_end::end_of_file;
  for (int block = 1; block <= block_count; ++block) {
    const outcome read = read_header();
    if (!read.is_done()) {
      if (read.kind == records::outcome_kind::end_of_file) {
        finding& f = add_finding(block, 0, "missing_blocks");
        f.what.put("the input ends before block ").decimal(block).put(" of ").decimal(block_count);
      }
      end_with(read);
    }
    const long long header_record = last_record_number();
    const std::string_view header = records::last_record(records::input_unit);
    check_header_length(block, header_record, header);
    check_text(block, header_record, header);
    const long long announced = announced_rows(header);
    odd = odd_rows{};
    odd.block = block;
    const block_rows rows = read_rows(look_at_row);
    if (!rows.failure.is_done()) end_with(rows.failure);
    write_block(block, header_record, rows, with_points);
    check_block(block, header_record, announced, rows);
    if (rows.n > 0) {
      row1_block = block;
      row1[0] = X[0];
      row1[1] = Y[0];
      row1[2] = Z[0];
    }
    last_end = rows.end;
  }
  if (last_end != rows_end::end_of_file) check_unread_text();
  const bool output_fails = !output.opened.is_done() || output.same_file || output.read_only;
  // Clean under --strict: nothing of the table is written.
  if (!strict || finding_count != 0 || output_fails) write_findings();
  report_output_failure(false);
  return finding_count == 0 ? 0 : findings_status;
}

}  // namespace

int check(bool with_points) { return run_check(with_points); }

void strict_run() {
  strict = true;
  const int status = run_check(false);
  if (status != 0) report::end_run(status);
  // The conversion starts as a plain run does: zero arrays, and every unit
  // opened afresh by run(). The check wrote nothing to standard output, so
  // unit 6 is not connected yet either.
  reset_run_data();
  run();
}

}  // namespace resample
