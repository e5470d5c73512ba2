// SPDX-License-Identifier: Apache-2.0
#include "resample/check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include "base/fixed_text.h"
#include "base/floating_point.h"
#include "records/fields.h"
#include "records/number_list.h"
#include "records/open_forecast.h"
#include "records/unit.h"
#include "report/failure.h"
#include "resample/blocks.h"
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

struct finding {
  int block = 0;         // 0: none
  long long record = 0;  // 0: none
  const char* kind = nullptr;
  base::fixed_text_buffer<256> what;
};

// Each kind of finding is listed at most once per block (a kind that meets
// many rows counts them in its one line); the table is bounded all the same,
// and past its end only counted.
constexpr std::size_t max_findings = 16 * (block_count + 2);
std::size_t finding_count = 0;
std::size_t findings_not_listed = 0;

// The table (about 37 KB) is built on first use: a conversion without the
// check never touches its pages, and the program's start builds nothing.
std::array<finding, max_findings>& findings() {
  static std::array<finding, max_findings> table;
  return table;
}

finding& add_finding(int block, long long record, const char* kind) {
  static finding not_listed;
  finding& f = finding_count < max_findings ? findings()[finding_count++] : not_listed;
  if (&f == &not_listed) ++findings_not_listed;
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
  if (findings_not_listed > 0) {
    line out;
    out.put("finding\t-\t-\ttable_full\tand ").decimal(static_cast<long long>(findings_not_listed));
    out.put(" more findings, not listed");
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
  if (output.is_standard_output) {
    report::report_severe(base::message::cannot_overwrite, {records::standard_output_unit, path});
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

// The start of a record, kept for a finding's detail after the record has gone.
struct record_start {
  std::array<char, 64> bytes{};
  std::size_t length = 0;

  void set(std::string_view text) {
    length = std::min(text.size(), bytes.size());
    std::copy_n(text.begin(), length, bytes.begin());
  }
  std::string_view view() const { return {bytes.data(), length}; }
};

// Puts "'<token>' is <why>", the token shown as it stands.
void put_fault(base::fixed_text& out, std::string_view token, records::list_fault fault) {
  out.put('\'');
  out.put_shown(token, 24);
  out.put("' is ").put(records::fault_text(fault));
}

// How a header record would read as a row, told by the reader itself.
class header_reading final : public records::list_observer {
 public:
  // True when the record alone reads as a row of three numbers.
  bool full_row(std::string_view record) {
    double items[3] = {};
    return records::read_number_list(record, items, *this).is_done() && numbers_ == 3;
  }

 private:
  void fetched(std::string_view) override {}
  void took(records::value_kind kind, double, int) override {
    if (kind != records::value_kind::null && kind != records::value_kind::slash) ++numbers_;
  }
  void ended(outcome, std::string_view, records::list_fault) override {}

  int numbers_ = 0;
};

// A title or block header that reads as a row: the file lacks its titles, or
// a row was taken for a header.
void check_header_as_row(int block, long long record, std::string_view header) {
  header_reading reading;
  if (!reading.full_row(header)) return;
  finding& f = add_finding(block, record, "header_reads_as_row");
  f.what.put('\'');
  f.what.put_shown(header, 40);
  f.what.put("' is read as ");
  if (block == 0) {
    f.what.put("a title but reads as a row of three numbers: does the file lack its two titles?");
  } else {
    f.what.put("the header of block ").decimal(block);
    f.what.put(" but reads as a row of three numbers: the rows before it may have ended early");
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
  check_header_as_row(0, last_record_number(), header);
  if (strict) keep_header();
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

// One block's reads of rows, as the reader told them: each read's values and
// records while it goes, and what the block's rows came to.
class row_account final : public records::list_observer {
 public:
  void start_block(int block) {
    block_ = block;
    rows_ = 0;
    text_ = {};
    spans_ = {};
    not_finite_ = {};
  }

  // For check_block, once the rows have ended: the findings of the rows
  // read, and of the read that ended them.
  void add_findings(const block_rows& rows) const {
    if (rows.end == rows_end::next_header) ending_findings(rows);
    if (rows.end == rows_end::end_of_file && values_ > 0) {
      finding& f = add_finding(block_, first_record_ + value_records_[0], "row_dropped");
      put_lost_row(f.what);
      f.what.put(": the file ends before the row's third value; the block has ");
      put_rows(f.what, rows.n);
    }
    add_rows_findings();
  }

 private:
  // Rows of one kind: how many, and the first of them.
  struct rows_of_a_kind {
    int count = 0;
    int row = 0;            // its row number in the block
    long long record = 0;   // the record a finding names
    long long records = 0;  // row_spans_records: how many records its values came from
    char item = 0;          // not_finite: x, y or z
    record_start text;      // row_text: its last record; not_finite: the value
    record_start unread;    // row_text: the text after its third value
    const char* why = nullptr;
  };

  void fetched(std::string_view record) override {
    if (new_read_) {
      new_read_ = false;
      first_record_ = records::unit_record_number(records::input_unit) - 1;
      records_ = 0;
      values_ = 0;
    }
    ++records_;
    check_text(block_, first_record_ + records_ - 1, record);
    last_text_.set(record);
  }

  void took(records::value_kind kind, double value, int record) override {
    if (values_ < 3) {
      kinds_[values_] = kind;
      values_read_[values_] = value;
      value_records_[values_] = record;
    }
    ++values_;
  }

  void ended(outcome result, std::string_view text, records::list_fault fault) override {
    if (new_read_) {
      // Not even its first record could be fetched.
      records_ = 0;
      values_ = 0;
    }
    new_read_ = true;
    end_text_.set(text);
    fault_ = fault;
    if (result.is_done()) account_row(text);
  }

  int taken() const { return std::min(values_, 3); }

  void account_row(std::string_view unread) {
    ++rows_;
    int first_value = value_records_[0];
    int last_value = value_records_[0];
    const char* why = nullptr;
    for (int i = 0; i < taken(); ++i) {
      first_value = std::min(first_value, value_records_[i]);
      last_value = std::max(last_value, value_records_[i]);
      using records::value_kind;
      const value_kind kind = kinds_[i];
      if (why == nullptr && kind == value_kind::slash) {
        why = "a slash ends the row: the values after it keep earlier ones";
      } else if (why == nullptr && kind == value_kind::null) {
        why = "null values (commas with nothing between) keep earlier values";
      } else if (why == nullptr && kind == value_kind::repeat) {
        why = "a repeat count (r*value) gives one value for several";
      } else if (why == nullptr && kind == value_kind::pair) {
        why = "a parenthesised pair gives only its first number";
      }
      const bool number = kind != value_kind::null && kind != value_kind::slash;
      if (number && !std::isfinite(values_read_[i]) && not_finite_.count++ == 0) {
        not_finite_.row = rows_;
        not_finite_.record = first_record_ + value_records_[i];
        not_finite_.item = "xyz"[i];
        base::fixed_text_buffer<32> shown;
        put_shortest(shown, values_read_[i]);
        not_finite_.text.set(shown.view());
      }
    }
    if (why == nullptr && !unread.empty()) why = "text after the three numbers, which is not read";
    if (why != nullptr && text_.count++ == 0) {
      text_.row = rows_;
      text_.record = first_record_ + records_ - 1;
      text_.text = last_text_;
      text_.unread.set(unread);
      text_.why = why;
    }
    if (first_value != last_value && spans_.count++ == 0) {
      spans_.row = rows_;
      spans_.record = first_record_ + first_value;
      spans_.records = last_value - first_value + 1;
    }
  }

  static void put_rows(base::fixed_text& out, int n) {
    out.decimal(n).put(n == 1 ? " row" : " rows").put(", one short");
  }

  // "the values of row <n> from record <r> are lost"
  void put_lost_row(base::fixed_text& out) const {
    out.put("the values of row ").decimal(rows_ + 1).put(" from record ");
    out.decimal(first_record_ + value_records_[0]).put(" are lost");
  }

  // The read that failed at the record which is read again as the next header.
  void ending_findings(const block_rows& rows) const {
    const int ending = records_ - 1;
    bool from_ending = false;
    bool from_earlier = false;
    for (int i = 0; i < taken(); ++i) {
      from_ending = from_ending || value_records_[i] == ending;
      from_earlier = from_earlier || value_records_[i] < ending;
    }
    using records::list_fault;
    const bool number_like = fault_ == list_fault::separator ||
                             fault_ == list_fault::broken_number ||
                             fault_ == list_fault::out_of_range ||
                             fault_ == list_fault::repeat_count || fault_ == list_fault::pair;
    const long long ending_record = first_record_ + ending;
    if (from_ending || number_like) {
      finding& f = add_finding(block_, ending_record, "row_ends_block");
      f.what.put_shown(last_text_.view(), shown_record_columns);
      f.what.put(": ");
      put_fault(f.what, end_text_.view(), fault_);
    }
    if (from_earlier) {
      finding& f = add_finding(block_, first_record_ + value_records_[0], "row_dropped");
      put_lost_row(f.what);
      f.what.put(": the row goes on into record ").decimal(ending_record).put(", where ");
      put_fault(f.what, end_text_.view(), fault_);
      f.what.put("; the block has ");
      put_rows(f.what, rows.n);
    }
  }

  static void put_count(base::fixed_text& out, int count, const char* one, const char* more) {
    out.decimal(count).put(count == 1 ? " row " : " rows ").put(count == 1 ? one : more);
  }

  void add_rows_findings() const {
    if (text_.count > 0) {
      finding& f = add_finding(block_, text_.record, "row_text");
      put_count(f.what, text_.count, "is", "are");
      f.what.put(" not three numbers alone, the first ");
      f.what.put_shown(text_.text.view(), 40);
      f.what.put(": ").put(text_.why);
      if (text_.unread.length > 0) {
        f.what.put(" ('");
        f.what.put_shown(text_.unread.view(), 24);
        f.what.put("')");
      }
    }
    if (spans_.count > 0) {
      finding& f = add_finding(block_, spans_.record, "row_spans_records");
      put_count(f.what, spans_.count, "takes", "take");
      f.what.put(" values from more than one record, the first row ").decimal(spans_.row);
      f.what.put(" from records ").decimal(spans_.record).put(" to ");
      f.what.decimal(spans_.record + spans_.records - 1);
      f.what.put(": the file is not one row per record, and its rows may be shifted");
    }
    if (not_finite_.count > 0) {
      finding& f = add_finding(block_, not_finite_.record, "not_finite");
      put_count(f.what, not_finite_.count, "holds", "hold");
      f.what.put(" a NaN or an infinity, the first row ").decimal(not_finite_.row).put(": ");
      f.what.put(not_finite_.item).put(" = ").put(not_finite_.text.view());
      if (not_finite_.row == 1) f.what.put(", which every resampled point of the block carries");
    }
  }

  int block_ = 0;
  int rows_ = 0;  // reads done in this block
  rows_of_a_kind text_;
  rows_of_a_kind spans_;
  rows_of_a_kind not_finite_;

  // The read under way, or the last one once it has ended.
  bool new_read_ = true;
  long long first_record_ = 0;
  int records_ = 0;
  int values_ = 0;
  std::array<records::value_kind, 3> kinds_{};
  std::array<double, 3> values_read_{};
  std::array<int, 3> value_records_{};
  record_start last_text_;
  record_start end_text_;
  records::list_fault fault_ = records::list_fault::none;
};

row_account account;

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
  account.add_findings(rows);
  if (rows.end == rows_end::row_limit) {
    finding& f = add_finding(block, records::unit_record_number(records::input_unit), "row_limit");
    f.what.decimal(max_rows).put(" rows read: this row is read again as the next header");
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
  out.put_shown(header, shown_header_columns);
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
    f.what.put_shown(record, shown_record_columns);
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
    check_header_as_row(block, header_record, header);
    const long long announced = announced_rows(header);
    if (strict) keep_header();
    account.start_block(block);
    const block_rows rows = read_rows(&account);
    if (!rows.failure.is_done()) end_with(rows.failure);
    if (strict) keep_block(rows.n);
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
  const bool output_fails =
      !output.opened.is_done() || output.same_file || output.is_standard_output || output.read_only;
  // Clean under --strict: nothing of the table is written.
  if (!strict || finding_count != 0 || output_fails) write_findings();
  report_output_failure(false);
  return finding_count == 0 ? base::exit_status::success : findings_status;
}

}  // namespace

int check(bool with_points) { return run_check(with_points); }

int strict_check() {
  strict = true;
  return run_check(false);
}

}  // namespace resample
