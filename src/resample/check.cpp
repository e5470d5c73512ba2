// SPDX-License-Identifier: Apache-2.0
#include "resample/check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"
#include "base/floating_point.h"
#include "records/fields.h"
#include "records/unit.h"
#include "report/failure.h"
#include "resample/blocks.h"
#include "resample/run.h"

namespace resample {
namespace {

using records::outcome;

// Text is built in place with base::fixed_text: the check allocates nothing,
// so that a signal's report never finds the heap in use.
using line = base::fixed_text_buffer<256>;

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
  base::fixed_text_buffer<120> what;
};

// Every kind of finding can occur at most a few times per block.
constexpr std::size_t max_findings = 8 * (block_count + 2);
std::array<finding, max_findings> findings;
std::size_t finding_count = 0;

finding& add_finding(int block, long long record, const char* kind) {
  finding& f = findings[std::min(finding_count, max_findings - 1)];
  if (finding_count < max_findings) ++finding_count;
  f.block = block;
  f.record = record;
  f.kind = kind;
  f.what.clear();
  return f;
}

void write_line(std::string_view bytes) {
  const outcome written = records::write_record(records::standard_output_unit, bytes);
  if (!written.is_done()) report::report_record_failure(records::standard_output_unit, written);
}

void write_findings() {
  if (finding_count == 0) return;
  write_line("#finding\tblock\trecord\tkind\tdetail");
  for (std::size_t i = 0; i < finding_count; ++i) {
    const finding& f = findings[i];
    line out;
    out.put("finding\t");
    put_number_or_dash(out, f.block);
    out.put('\t');
    put_number_or_dash(out, f.record);
    out.put('\t').put(f.kind).put('\t').put(f.what.view());
    write_line(out.view());
  }
}

// The run would end here with this failure's report: so does the check,
// after what it found.
[[noreturn]] void end_with(outcome failure) {
  write_findings();
  report::report_record_failure(records::input_unit, failure);
}

long long last_record_number() { return records::unit_record_number(records::input_unit) - 1; }

// A header longer than its field is cut, perhaps inside a UTF-8 character.
void check_header_length(int block, long long record, std::string_view header) {
  constexpr std::size_t header_width = records::header_width;
  if (header.size() <= header_width) return;
  finding& f = add_finding(block, record, "long_header");
  f.what.decimal(static_cast<long long>(header.size())).put(" columns, cut at ");
  f.what.decimal(records::header_width);
  if (is_continuation(header[header_width])) f.what.put(", inside a UTF-8 character");
}

void read_file_header() {
  const outcome read = read_header();
  if (!read.is_done()) end_with(read);
  check_header_length(0, last_record_number(), records::last_record(records::input_unit));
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

void check_block(int block, const block_rows& rows) {
  if (rows.end == rows_end::next_header) {
    const std::string_view ending(rows.ending_text.data(), rows.ending_length);
    if (starts_like_a_row(ending)) {
      finding& f =
          add_finding(block, records::unit_record_number(records::input_unit), "row_ends_block");
      put_shown(f.what, ending, shown_record_columns);
    }
  }
  if (rows.end == rows_end::row_limit) {
    finding& f = add_finding(block, records::unit_record_number(records::input_unit), "row_limit");
    f.what.decimal(max_rows).put(" rows read: this row is read again as the next header");
  }
  if (rows.n < 2) {
    finding& f = add_finding(block, 0, "short_block");
    f.what.decimal(rows.n).put(rows.n == 1 ? " row" : " rows");
    f.what.put(": the summary's last field is not a z step");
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

}  // namespace

int check(bool with_points) {
  base::set_run_floating_point_mode();
  const outcome opened =
      records::open_unit(records::input_unit, input_name, records::open_status::old_file);
  if (!opened.is_done()) report::report_open_failure(records::input_unit, opened);
  refuse_standard_output_on(records::input_unit);

  write_line("#block\tnumber\trecord\trows\tfirst_z\tlast_z\tended_by\theader");
  if (with_points) write_line("#point\tblock\trow\tx\ty\tz");
  read_file_header();
  read_file_header();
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
    check_header_length(block, header_record, records::last_record(records::input_unit));
    const block_rows rows = read_rows();
    if (!rows.failure.is_done()) end_with(rows.failure);
    write_block(block, header_record, rows, with_points);
    check_block(block, rows);
    last_end = rows.end;
  }
  if (last_end != rows_end::end_of_file) check_unread_text();
  write_findings();
  return finding_count == 0 ? 0 : findings_status;
}

}  // namespace resample
