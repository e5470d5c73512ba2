// SPDX-License-Identifier: Apache-2.0
#include "resample/findings.h"

#include <cassert>
#include <charconv>
#include <iterator>
#include <memory>

#include "base/floating_point.h"

namespace resample {
namespace {

// Collects findings in a fixed array and later prints them as tab-separated lines. add() counts
// the finding under its class and returns an entry with an empty detail, which the caller fills in
// before the table is written. write() goes through the listed entries once per class, errors
// first, so each class keeps the order of adding. Only the first listed_ entries have been built,
// and no loop may read beyond them.
void put_number_or_dash(base::fixed_text& out, long long value) {
  // 0 means no block or no record.
  if (value == 0) {
    out.put('-');
  } else {
    out.decimal(value);
  }
}

}  // namespace

void put_shortest(base::fixed_text& out, double value) {
  // The shortest form of a double takes at most 24 characters, such as -2.2250738585072014e-308,
  // so the conversion can't run out of room and only its end pointer is needed.
  char digits[32];
  // Under the run's mode to_chars would take a subnormal value for zero.
  const base::subnormals_kept exact;
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

finding& finding_table::add(finding_class of, int block, long long record, finding_kind kind) {
  // A kind is listed only in the classes the table gives it.
  assert(row_of(kind).of == kind_class::error_or_note ||
         (row_of(kind).of == kind_class::error) == (of == finding_class::error));
  (of == finding_class::error ? errors_ : notes_) += 1;
  // Past the limit, each further finding shares this one spare entry, so the caller still gets a
  // valid place to write.
  finding* f = &not_listed_;
  if (listed_ < max_findings) {
    f = std::construct_at(&entries_[listed_++].listed);
  } else {
    (of == finding_class::error ? errors_not_listed_ : notes_not_listed_) += 1;
  }
  f->of = of;
  f->block = block;
  f->record = record;
  f->kind = kind;
  // Needed for the spare entry, which may still hold the detail of the finding before it.
  f->what.clear();
  return *f;
}

long long finding_table::first_record_of(finding_kind kind) const {
  for (std::size_t i = 0; i < listed_; ++i) {
    if (entries_[i].listed.kind == kind) return entries_[i].listed.record;
  }
  return 0;
}

void finding_table::write_class(finding_class of, const char* name, std::size_t not_listed,
                                line_sink& to) const {
  for (std::size_t i = 0; i < listed_; ++i) {
    const finding& f = entries_[i].listed;
    if (f.of != of) continue;
    line_text out;
    out.put(name).put('\t');
    put_number_or_dash(out, f.block);
    out.put('\t');
    put_number_or_dash(out, f.record);
    out.put('\t').put(name_of(f.kind)).put('\t').put(f.what.view());
    to.put_line(out.view());
  }
  // With 3 unlisted errors the line ends in "and 3 more, not listed", with dashes for block and
  // record.
  if (not_listed > 0) {
    line_text out;
    out.put(name).put("\t-\t-\ttable_full\tand ").decimal(static_cast<long long>(not_listed));
    out.put(" more, not listed");
    to.put_line(out.view());
  }
}

void finding_table::write(line_sink& to) const {
  if (errors_ > 0) {
    to.put_line("#finding\tblock\trecord\tkind\tdetail");
    write_class(finding_class::error, "finding", errors_not_listed_, to);
  }
  if (notes_ > 0) {
    to.put_line("#note\tblock\trecord\tkind\tdetail");
    write_notes(to);
  }
}

void finding_table::write_notes(line_sink& to) const {
  write_class(finding_class::note, "note", notes_not_listed_, to);
}

}  // namespace resample
