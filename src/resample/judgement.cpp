// SPDX-License-Identifier: Apache-2.0
#include "resample/judgement.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "base/fixed_text.h"
#include "base/floating_point.h"
#include "records/fields.h"
#include "records/number_list.h"
#include "records/replace.h"
#include "records/unit.h"
#include "report/failure.h"
#include "resample/blocks.h"
#include "resample/causes.h"
#include "resample/lines.h"

namespace resample {
namespace {

using records::outcome;

// Text is built in place with base::fixed_text: the check allocates nothing,
// so that a signal's report never finds the heap in use.
using line = line_text;

// The columns of a record a line shows: a header's in its block line, any
// other record's in a finding.
constexpr std::size_t shown_header_columns = 40;
constexpr std::size_t shown_record_columns = 60;

// Why --strict cannot put the output in place at once, and what to do.
void put_no_replacement(base::fixed_text& out, const records::replace_forecast& refused) {
  switch (refused.refusal) {
    case records::replace_refusal::other_links:
      out.put("the output has ").decimal(refused.other_links);
      out.put(refused.other_links == 1 ? " other hard link" : " other hard links");
      out.put(": a new file in its place would leave them the old output, so --strict refuses; ");
      out.put("a plain run writes it in place through every name, or remove the other names ");
      out.put("(find -samefile lists them)");
      break;
    case records::replace_refusal::directory_refuses:
      out.put("the output's directory takes no new file (");
      out.put(std::strerror(refused.error_code)).put("), so --strict cannot put a new output ");
      out.put("in place at once and refuses; a plain run writes it in place");
      break;
    case records::replace_refusal::append_only_directory:
      out.put("the output's directory is append-only: a new file there could be neither ");
      out.put("renamed over the output nor removed, so --strict refuses; a plain run writes it ");
      out.put("in place, or clear the attribute (chattr -a)");
      break;
    case records::replace_refusal::none: break;
  }
}

// A record whose first byte after blanks is a digit, a sign or a point.
bool begins_like_a_row(std::string_view record) {
  const std::size_t at = record.find_first_not_of(" \t\r");
  if (at == std::string_view::npos) return false;
  const char c = record[at];
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// True when the record alone reads as a row of three numbers.
bool full_row(std::string_view record) {
  const list_reading read = read_as_list(record);
  return read.done && read.numbers == 3;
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

// A value the run writes as asterisks, its field too narrow for it.
bool overflows(double value, int width, int digits) {
  char field[records::max_field_width];
  records::edit_fixed_out(value, width, digits, field);
  return field[0] == '*';
}

}  // namespace

void judgement::open_output() {
  output_ = records::forecast_open(records::output_unit, output_name, records::input_unit);
  // A report would go into the file: the status alone, as the run ends.
  if (output_.standard_error_same)
    report::end_run(base::number_of(base::message::cannot_overwrite));
  // The run meets these at the open, before it reads; the creation of a
  // missing output only a mode that writes it.
  if (!output_.opened.is_done() && (meets_writes_ || !output_.creates)) {
    first_failure_ = output_.opened;
    first_failure_unit_ = records::output_unit;
  } else if (output_.same_file || output_.is_standard_output) {
    first_failure_ = outcome::error(base::message::cannot_overwrite);
    first_failure_unit_ = output_.same_file ? records::output_unit : records::standard_output_unit;
  }
  // The table would go into the output file: the run's failure at once, with
  // nothing written.
  if (output_.is_standard_output) report_output_failure();
  table_.put_line("#block\tnumber\trecord\trows\tfirst_z\tlast_z\tended_by\theader");
  if (with_points_) table_.put_line("#point\tblock\trow\tx\ty\tz");
}

void judgement::report_output_failure() const {
  report::report_failure(first_failure_unit_, output_.path, first_failure_);
}

void judgement::report_input_failure(int block, outcome failure) {
  if (failure.kind == records::outcome_kind::end_of_file) {
    if (block == 0) {
      add_missing_blocks(1, titles_ == 0
                                ? "the input is empty: it ends before block 1 of 11"
                                : "the input ends after its first header, before block 1 of 11");
    } else {
      line what;
      what.put("the input ends before block ").decimal(block).put(" of ").decimal(block_count);
      add_missing_blocks(block, what.view());
    }
  }
  end_check_or_report();
  report::report_record_failure(records::input_unit, failure);
}

void judgement::header(const header_view& header) {
  const int block = header.block;
  const long long record = header.record;
  const std::string_view text = header.bytes;
  if (block == 0 && ++titles_ == 1) {
    check_first_record(text);
    // The run writes its first record here, which a file it may only read
    // refuses.
    if (!output_fails() && output_.read_only && meets_writes_) {
      first_failure_ = outcome::error(base::message::write_to_read_only);
      first_failure_unit_ = records::output_unit;
    }
  }
  shift_.header(block, record, text);
  check_header(block, record, text);
  check_header_as_row(block, record, text);
  if (block == 0) return;
  std::copy(header.field.begin(), header.field.end(), header_field_.begin());
  announced_ = announced_rows(text);
  account_.start_block(block, record);
}

void judgement::rows(const block_view& rows) {
  write_block_line(rows);
  shift_.rows(rows.block, rows.n);
  check_block(rows);
  if (rows.n > 0) {
    row1_block_ = rows.block;
    row1_[0] = rows.x[0];
    row1_[1] = rows.y[0];
    row1_[2] = rows.z[0];
  }
  last_end_at_file_end_ = rows.end == rows_end::end_of_file;
}

void judgement::finish_reading() {
  if (!last_end_at_file_end_) check_unread_text();
  if (records::leftover left; records::find_leftover(output_.path, left)) {
    finding& f = findings_.add_note(0, 0, finding_kind::leftover_temporary);
    put_quoted(f.what, left.name, 80);
    f.what.put(": ").decimal(left.size).put(" bytes");
    f.what.put(left.size == output_length ? ", as many as a whole output" : "");
    f.what.put(", the temporary file of a --strict run (process ").decimal(left.pid);
    f.what.put(left.running ? ") that still runs"
                            : ") ended before it could rename it; the next --strict removes it");
  }
  // Where --strict could not keep its all or nothing.
  if (!output_fails()) replacement_ = records::forecast_replace(output_.path);
  if (replacement_.refusal != records::replace_refusal::none)
    put_no_replacement(findings_.add_note(0, 0, finding_kind::no_replacement).what, replacement_);
  // The run's writes would meet a file system without room for its output.
  if (!output_fails() && meets_writes_ && output_.room >= 0 &&
      output_.room < static_cast<long long>(output_length)) {
    first_failure_ = outcome::system_failure(base::message::write_error, ENOSPC);
    first_failure_unit_ = records::output_unit;
  }
  if (carriage_return_record_ != 0) {
    finding& f = findings_.add_note(0, carriage_return_record_, finding_kind::carriage_return);
    f.what.put("a header holds a carriage return before its end, copied as it is");
  }
}

void judgement::refuse_replacement_and_end(const records::replace_forecast& refused,
                                           line_sink& to) {
  line out;
  out.put("note\t-\t-\t").put(name_of(finding_kind::no_replacement)).put('\t');
  put_no_replacement(out, refused);
  to.put_line(out.view());
  report::end_run(base::exit_status::no_replacement);
}

void judgement::end_check_or_report() {
  shift_.name_cause(findings_);
  findings_.write(table_);
  if (output_fails()) report_output_failure();
}

void judgement::end_run_after_check() {
  end_check_or_report();
  report::end_run(status());
}

// A header longer than its field is cut, perhaps inside a UTF-8 character.
void judgement::check_header(int block, long long record, std::string_view header) {
  account_.note_control_bytes(block, record, header);
  const std::size_t cr = header.find('\r');
  if (carriage_return_record_ == 0 && cr != std::string_view::npos && cr + 1 < header.size()) {
    carriage_return_record_ = record;
  }
  constexpr std::size_t header_width = records::header_width;
  if (header.size() <= header_width) return;
  // A cut that loses blanks alone loses nothing that shows.
  if (header.find_first_not_of(" \t", header_width) == std::string_view::npos) return;
  const bool split = is_continuation(header[header_width]);
  finding& f = split ? findings_.add_error(block, record, finding_kind::long_header)
                     : findings_.add_note(block, record, finding_kind::long_header);
  f.what.decimal(static_cast<long long>(header.size())).put(" bytes, cut at ");
  f.what.decimal(records::header_width).put(" bytes");
  if (split) f.what.put(", inside a UTF-8 character, which the output holds broken");
  if (cr != std::string_view::npos && cr + 1 < header.size()) {
    f.what.put("; it holds carriage returns: are the line ends carriage returns alone?");
  }
}

// A title or block header that reads as a row: the file lacks its titles, or
// a row was taken for a header.
void judgement::check_header_as_row(int block, long long record, std::string_view header) {
  if (!full_row(header)) return;
  finding& f = findings_.add_error(block, record, finding_kind::header_reads_as_row);
  f.what.put('\'');
  put_quoted(f.what, header, 40);
  f.what.put("' is read as ");
  if (block == 0) {
    f.what.put("a title but reads as a row of three numbers: does the file lack its two title ");
    f.what.put("lines? Add them");
  } else if (block == 1) {
    f.what.put("the header of block 1 but reads as a row of three numbers: does the file lack ");
    f.what.put("one of its two title lines?");
  } else {
    f.what.put("the header of block ").decimal(block);
    f.what.put(" but reads as a row of three numbers: the rows before it may have ended early");
  }
}

// The file as a whole, from its first record: the encoding.
void judgement::check_first_record(std::string_view record) {
  if (looks_like_utf16(record)) {
    finding& f = findings_.add_error(0, 1, finding_kind::utf16);
    f.what.put("the file is UTF-16 text, which no record of it reads as: save it as UTF-8 or ");
    f.what.put("ASCII text, or convert it with iconv -f UTF-16 -t UTF-8");
  } else if (has_utf8_byte_order_mark(record)) {
    finding& f = findings_.add_note(0, 1, finding_kind::byte_order_mark);
    f.what.put("the file begins with a UTF-8 byte-order mark (EF BB BF), copied into the ");
    f.what.put("output's first title");
  }
}

// The input ends before block `block` (1 for the titles): the error, with
// what may have merged two blocks or cut the file into too few records.
void judgement::add_missing_blocks(int block, std::string_view what) {
  finding& f = findings_.add_error(block, 0, finding_kind::missing_blocks);
  f.what.put(what);
  if (carriage_return_record_ != 0) {
    f.what.put("; record ").decimal(carriage_return_record_);
    f.what.put(" holds carriage returns: the line ends are carriage returns alone, convert them ");
    f.what.put("with tr '\\r' '\\n'");
    return;
  }
  if (const long long merged = account_.last_row_with_text(); merged != 0) {
    f.what.put("; record ").decimal(merged);
    f.what.put(", read as a row with text after it, may be a header that begins with three ");
    f.what.put("numbers");
    return;
  }
  if (const row_account::missing_header at = account_.likely_missing_header(); at.block != 0) {
    f.what.put("; block ")
        .decimal(at.block)
        .put(at.jump ? "'s rows jump across" : "'s z falls back");
    f.what.put(" at row ").decimal(at.row).put(" (record ").decimal(at.record);
    f.what.put("): is a block header missing there?");
  }
}

void judgement::check_field(int block, const char* name, double value, int width, int digits) {
  if (!overflows(value, width, digits)) return;
  finding& f = findings_.add_error(block, 0, finding_kind::field_overflow);
  f.what.put(name).put(' ');
  put_shortest(f.what, value);
  f.what.put(" does not fit its ").decimal(width);
  f.what.put(" columns and is written as asterisks");
}

void judgement::check_short_block(const block_view& rows) {
  if (rows.n > 1) return;
  const int block = rows.block;
  finding& f = findings_.add_error(block, 0, finding_kind::short_block);
  if (rows.n == 1) {
    f.what.put("1 row: the summary's last field is not a z step");
  } else {
    f.what.put("0 rows: its 300 points repeat ");
    const double now[3] = {rows.x[0], rows.y[0], rows.z[0]};
    if (row1_block_ == 0) {
      f.what.put(now[0] == 0 && now[1] == 0 && now[2] == 0 ? "zeros, as no block before has a row"
                                                           : "values of the record that ended it");
    } else {
      f.what.put("block ").decimal(row1_block_).put("'s first row");
      if (std::memcmp(now, row1_, sizeof now) != 0) {
        f.what.put(", partly replaced by the record that ended it");
      }
    }
    f.what.put("; the summary's last field is not a z step");
  }
  if (const char* cause = account_.ending_cause(); cause != nullptr) {
    f.what.put("; the record that ends its rows: ").put(cause);
  }
}

void judgement::check_block(const block_view& rows) {
  const int block = rows.block;
  account_.finish_block(rows);
  if (rows.end == rows_end::row_limit) {
    finding& f = findings_.add_error(block, rows.read_again, finding_kind::row_limit);
    f.what.decimal(max_rows).put(" rows read: this row is read again as the next header");
  }
  if (announced_ >= 0 && announced_ != rows.n) {
    finding& f = findings_.add_error(block, rows.header_record, finding_kind::row_count);
    f.what.put("the header announces I=").decimal(announced_).put(", ");
    f.what.decimal(rows.n).put(rows.n == 1 ? " row was" : " rows were").put(" read");
    if (rows.end == rows_end::end_of_file && rows.n < announced_) {
      f.what.put("; the file ends in block ").decimal(block).put(" after ").decimal(rows.n);
      f.what.put(" of its ").decimal(announced_).put(" rows: was it cut?");
    }
  }
  check_short_block(rows);
  const summary_values summary = summarise(rows.z, rows.n);
  using records::resampled_digits;
  using records::resampled_width;
  using records::summary_digits;
  using records::summary_width;
  check_field(block, "deltaz", summary.deltaz, summary_width, summary_digits);
  check_field(block, "zstep", summary.first_step, summary_width, summary_digits);
  check_field(block, "x", rows.x[0], resampled_width, resampled_digits);
  check_field(block, "y", rows.y[0], resampled_width, resampled_digits);
  // The resampled z rise with k (each a rounded product, then a rounded
  // sum): where neither the first nor the last overflows, none between does.
  const double z1 = rows.z[0];
  if (!overflows(resampled_z(z1, 1), resampled_width, resampled_digits) &&
      !overflows(resampled_z(z1, resampled_points), resampled_width, resampled_digits)) {
    return;
  }
  for (int k = 1; k <= resampled_points; ++k) {
    const double z = resampled_z(z1, k);
    if (overflows(z, resampled_width, resampled_digits)) {
      check_field(block, "z", z, resampled_width, resampled_digits);
      break;
    }
  }
}

void judgement::write_block_line(const block_view& rows) {
  const int block = rows.block;
  line out;
  out.put("block\t").decimal(block).put('\t').decimal(rows.header_record).put('\t');
  out.decimal(rows.n).put('\t');
  if (rows.n == 0) {
    out.put("-\t-");
  } else {
    put_shortest(out, rows.z[0]);
    out.put('\t');
    put_shortest(out, rows.z[rows.n - 1]);
  }
  out.put('\t');
  switch (rows.end) {
    case rows_end::next_header: out.put("next_header"); break;
    case rows_end::end_of_file: out.put("end_of_file"); break;
    case rows_end::row_limit: out.put("row_limit"); break;
  }
  std::string_view header(header_field_.data(), header_field_.size());
  header = header.substr(0, shown_header_columns);
  header = header.substr(0, header.find_last_not_of(' ') + 1);
  out.put('\t');
  out.put_shown(header, shown_header_columns);
  table_.put_line(out.view());
  if (!with_points_) return;
  for (int j = 1; j <= rows.n; ++j) {
    line point;
    point.put("point\t").decimal(block).put('\t').decimal(j);
    for (const double value : {rows.x[j - 1], rows.y[j - 1], rows.z[j - 1]}) {
      point.put('\t');
      put_shortest(point, value);
    }
    table_.put_line(point.view());
  }
}

// After the eleventh block, which the run never reads: a record that reads
// as a row is an error (a twelfth block, or the tail of a shifted file);
// other text a note.
void judgement::check_unread_text() {
  std::string_view record;
  long long number = 0;
  long long text_record = 0;
  base::fixed_text_buffer<shown_record_columns * 2> text;
  long long last = 0;
  std::array<char, shown_record_columns> last_text{};
  std::size_t last_length = 0;
  while (read_trailing_record(record, number).is_done()) {
    account_.note_control_bytes(0, number, record);
    last = number;
    last_length = std::min(record.size(), last_text.size());
    std::copy_n(record.begin(), last_length, last_text.begin());
    if (full_row(record)) {
      finding& f = findings_.add_error(0, number, finding_kind::unread_rows);
      put_quoted(f.what, record, shown_record_columns);
      f.what.put(": a row after the eleventh block, never read");
      if (const long long shift = findings_.first_record_of(finding_kind::row_ends_block);
          shift != 0) {
        f.what.put("; the blocks may have shifted at record ").decimal(shift);
      }
      return;
    }
    if (text_record == 0 && record.find_first_not_of(" \t\r") != std::string_view::npos) {
      text_record = number;
      put_quoted(text, record, shown_record_columns);
    }
  }
  if (text_record != 0) {
    finding& f = findings_.add_note(0, text_record, finding_kind::unread_text);
    f.what.put(text.view()).put(": text after the eleventh block, never read");
  }
  // A row cut short after its first values ended the last block and ends
  // the file.
  const std::string_view last_record(last_text.data(), last_length);
  if (last != 0 && records::ended_without_line_feed(records::input_unit) &&
      (read_as_list(last_record).numbers > 0 || begins_like_a_row(last_record))) {
    put_maybe_cut(findings_.add_note(0, last, finding_kind::no_final_line_feed).what, last,
                  last_record, "text after the eleventh block that begins like a row");
  }
}

}  // namespace resample
