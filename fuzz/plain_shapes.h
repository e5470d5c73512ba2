// SPDX-License-Identifier: Apache-2.0
#pragma once

// Plain input files, and the shapes people give them: a comment after a row,
// a row broken over two lines, a header that begins with a number, a
// quotation that opens and does not close, decimal commas, a twelfth block,
// a stray record that shifts the blocks, a file cut short, and the rest of
// what the check must judge by its consequence. The run's
// fuzz target mutates its inputs with these as well as byte by byte.

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace plain_shapes {

using random = std::mt19937;

// An n of 0 gives 0 and leaves the generator where it was; otherwise one draw gives an index from
// 0 to n - 1.
inline std::size_t pick(random& rng, std::size_t n) { return n == 0 ? 0 : rng() % n; }

// The array's length is deduced, so a string added to a caller's list can be chosen with no count
// to keep in step.
template <std::size_t n>
const char* one_of(random& rng, const char* const (&choices)[n]) {
  return choices[pick(rng, n)];
}

// A number as people write it: fixed or exponent form, some digits.
inline std::string number(random& rng) {
  const double magnitude[] = {1, 10, 1000, 1e5, 1e7, 0.01};
  // The second factor runs from 0 to 99.999 in steps of 0.001, so the largest magnitude is
  // 999990000, which fits `text` in each format below.
  double value = magnitude[pick(rng, 6)] * static_cast<double>(rng() % 100000) / 1000.0;
  if (rng() % 3 == 0) value = -value;
  char text[64];
  // With 0 digits the text has no decimal point at all: 12.345 is written as 12.
  const int digits = static_cast<int>(rng() % 6);
  switch (rng() % 8) {
    case 0: std::snprintf(text, sizeof text, "%.*e", digits, value); break;
    case 1: std::snprintf(text, sizeof text, "%.*E", digits, value); break;
    default: std::snprintf(text, sizeof text, "%.*f", digits, value); break;
  }
  std::string out = text;
  // Only the lower-case exponent form can change here: 1.5e+03 becomes 1.5D+03.
  if (rng() % 20 == 0 && out.find('e') != std::string::npos) out[out.find('e')] = 'D';
  // The test for a minus keeps a negative value from starting with "+-".
  if (rng() % 20 == 0 && out[0] != '-') out.insert(0, "+");
  return out;
}

inline std::string separator(random& rng) {
  const char* const separators[] = {" ", "  ", "\t", ", ", ",", " , "};
  // The order of the array matters: three times in four only its first two entries, plain blanks,
  // can be picked, so tabs and commas stay rare.
  return separators[pick(rng, rng() % 4 == 0 ? 6 : 2)];
}

// One separator serves both gaps, so a row does not mix styles. Three decimals are enough to keep
// z rising in print, since plain_file steps it by at least 1.
inline std::string row(random& rng, double z) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", z);
  const std::string sep = separator(rng);
  return " " + number(rng) + sep + number(rng) + sep + text;
}

// Two titles and eleven blocks of 2 to 8 rows, z rising in each.
inline std::string plain_file(random& rng) {
  // These two lines end in a bare line feed even when `crlf` gives the rest of the file carriage
  // returns.
  std::string file = "TITLE = \"shapes\"\nVARIABLES = \"X\", \"Y\", \"Z\"\n";
  const bool crlf = rng() % 8 == 0;
  const std::string end = crlf ? "\r\n" : "\n";
  for (int b = 1; b <= 11; ++b) {
    const int rows = 2 + static_cast<int>(rng() % 7);
    file += "ZONE T=\"line " + std::to_string(b) + "\"";
    // The count is right when written; a shape that later adds, joins or removes rows leaves it as
    // it is.
    if (rng() % 2 == 0) file += ", I=" + std::to_string(rows);
    file += end;
    double z = -2000.0 + static_cast<double>(rng() % 1000);
    for (int j = 0; j < rows; ++j) {
      file += row(rng, z) + end;
      // Steps run from 1.00 to 30.99. Eight rows starting at -1001 at the highest still end below
      // zero, so a row's z has a minus sign.
      z += 1.0 + static_cast<double>(rng() % 3000) / 100.0;
    }
  }
  return file;
}

// Splits at line feeds only, so a CRLF line keeps its carriage return as its last character. A
// last line without a line feed counts too: "a\nb" and "a\nb\n" both give two lines.
inline std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    lines.push_back(file.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Puts a line feed after each line, the last included, so a file that lacked its final one gains
// it on the way through lines_of and back.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& l : lines)
    file += l + "\n";
  return file;
}

// A line that reads as a row of numbers (or begins like one).
inline bool is_row(const std::string& line) {
  const std::size_t at = line.find_first_not_of(" \t");
  return at != std::string::npos &&
         (line[at] == '-' || line[at] == '+' || (line[at] >= '0' && line[at] <= '9'));
}

inline std::size_t random_row(random& rng, const std::vector<std::string>& lines) {
  std::vector<std::size_t> rows;
  // Starts past the two title lines of plain_file. When no row follows them, any line may be
  // returned, so `lines` must not be empty.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (is_row(lines[i])) rows.push_back(i);
  }
  return rows.empty() ? pick(rng, lines.size()) : rows[pick(rng, rows.size())];
}

// Whatever is_row rejects counts as a header here, blank lines included.
inline std::size_t random_header(random& rng, const std::vector<std::string>& lines) {
  std::vector<std::size_t> headers;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (!is_row(lines[i])) headers.push_back(i);
  }
  return headers.empty() ? pick(rng, lines.size()) : headers[pick(rng, headers.size())];
}

// Replaces the first number of `line` that `pattern` finds with `with`.
inline void replace_token(std::string& line, std::size_t which, const std::string& with) {
  // `which` counts from 0, and a line with too few tokens stays unchanged. In " 1.5, 2.5" token 1
  // spans positions 6 to 9, the end of the line standing in for a missing separator. A carriage
  // return belongs to the last token and goes with it.
  std::size_t at = 0;
  for (std::size_t n = 0;; ++n) {
    at = line.find_first_not_of(" \t,", at);
    if (at == std::string::npos) return;
    const std::size_t end = std::min(line.find_first_of(" \t,", at), line.size());
    if (n == which) {
      line.replace(at, end - at, with);
      return;
    }
    at = end;
  }
}

// A shape whose records are known: the file, the records (from 1) the
// shape inserted or changed, and for a cut, what the cut left.
struct located {
  std::string file;
  std::vector<long long> touched;
  bool cut = false;
  bool cut_without_line_feed = false;  // the last record lost its line feed
  bool cut_in_counted_block = false;   // inside a block whose header has I=
};

// One of the shapes that shift the blocks, or a cut, applied to a plain
// file: a blank line or a line of blanks after the titles or before the
// first title, a third title, a comment inside a block or just before a
// header, column names after every header, a header written twice, numbers
// before a header; or the file cut at any byte of its last block.
inline located located_shape(const std::string& file, random& rng) {
  std::vector<std::string> lines = lines_of(file);
  located out;
  const auto insert = [&](std::size_t at, std::string line) {
    lines.insert(lines.begin() + static_cast<long>(at), std::move(line));
    out.touched.push_back(static_cast<long long>(at) + 1);
  };
  std::vector<std::size_t> headers;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (!is_row(lines[i])) headers.push_back(i);
  }
  if (lines.size() < 4 || headers.empty()) return {file, {}};
  const char* const comments[] = {"# checked JS 2024-03-01", "! re-picked", "// by hand"};
  switch (rng() % 9) {
    case 0: insert(2, one_of(rng, {"", "   ", "\t"})); break;
    case 1: insert(0, one_of(rng, {"", "  "})); break;
    case 2: insert(2, "TITLE = \"again\""); break;
    case 3: insert(2 + pick(rng, lines.size() - 2), one_of(rng, comments)); break;
    case 4: insert(headers[pick(rng, headers.size())], one_of(rng, comments)); break;
    case 5: {
      const std::string names = one_of(rng, {"X,Y,Z", "x y z", "\"X\" \"Y\" \"Z\""});
      for (std::size_t h = headers.size(); h-- > 0;)
        lines.insert(lines.begin() + static_cast<long>(headers[h]) + 1, names);
      for (std::size_t h = 0; h < headers.size(); ++h)
        out.touched.push_back(static_cast<long long>(headers[h] + h) + 2);
      break;
    }
    case 6: {
      const std::size_t h = headers[pick(rng, headers.size())];
      insert(h + 1, lines[h]);
      out.touched.push_back(static_cast<long long>(h) + 1);
      break;
    }
    case 7: {
      const std::size_t h = headers[pick(rng, headers.size())];
      lines[h] = one_of(rng, {"3 4 5 ", "1.5 2.5 3.5\t", "0 0 0 "}) + lines[h];
      out.touched.push_back(static_cast<long long>(h) + 1);
      break;
    }
    default: {  // a cut at any byte of the last block, its header included
      const std::string whole = joined(lines);
      std::size_t start = 0;
      for (std::size_t i = 0; i < headers.back(); ++i)
        start += lines[i].size() + 1;
      const std::size_t at = start + pick(rng, whole.size() - start);
      out.file = whole.substr(0, at);
      out.cut = true;
      out.cut_without_line_feed = !out.file.empty() && out.file.back() != '\n';
      out.cut_in_counted_block = lines[headers.back()].find("I=") != std::string::npos;
      out.touched.push_back(std::count(out.file.begin(), out.file.end(), '\n') + 1);
      return out;
    }
  }
  out.file = joined(lines);
  return out;
}

// One shape applied to `file`, chosen by `rng`.
inline std::string apply_shape(const std::string& file, random& rng) {
  std::vector<std::string> lines = lines_of(file);
  if (lines.empty()) return file;
  const std::size_t r = random_row(rng, lines);
  std::string& line = lines[r];
  switch (rng() % 25) {
    case 24: return located_shape(file, rng).file;
    case 0: {
      const char* const quotes[] = {"\"re-picked below", "'", "2*\"", " 1 2 \"note"};
      lines.insert(lines.begin() + static_cast<long>(r) + 1, one_of(rng, quotes));
      break;
    }
    case 1: {  // a row broken over two lines
      const std::size_t last = line.find_last_of(" \t,");
      if (last != std::string::npos) {
        std::string tail = line.substr(last + 1);
        line.erase(last);
        lines.insert(lines.begin() + static_cast<long>(r) + 1, std::move(tail));
      }
      break;
    }
    case 2: {
      const char* const comments[] = {"   # checked by hand",
                                      " m",
                                      " ! re-picked",
                                      "\tok",
                                      " 7.5",
                                      " 4th",
                                      " nan",
                                      "/",
                                      " / x",
                                      ")"};
      line += one_of(rng, comments);
      break;
    }
    case 3:  // two rows on one line
      if (r + 1 < lines.size()) {
        line += " " + lines[r + 1];
        lines.erase(lines.begin() + static_cast<long>(r) + 1);
      }
      break;
    case 4: {
      const char* const headers[] = {"2024 survey line 5", "5 North",      "100 m spacing line",
                                     "1st line 5",         "Nan line",     "Infinity line",
                                     "(line 5)",           "3 4 5 line 5", "/ line 5",
                                     "\"1\",\"2\",\"3\"",  "1 2 1e999",    "1;2;3"};
      lines[random_header(rng, lines)] = one_of(rng, headers);
      break;
    }
    case 5: {
      const char* const odd[] = {"nan", "-inf", "Infinity", "NaN(x)", "1.0+5", "1e", "0*5"};
      replace_token(line, pick(rng, 3), one_of(rng, odd));
      break;
    }
    case 6: {
      const char* const nulls[] = {",,", " / ", ", ,"};
      const std::size_t at = line.find_first_of(" \t", line.find_first_not_of(" \t"));
      if (at != std::string::npos) line.insert(at, one_of(rng, nulls));
      break;
    }
    case 7: {
      const char* const repeats[] = {"3*1.0", "2*1 5", "2*1 2*3", "1 2*7.5", "3*"};
      line = one_of(rng, repeats);
      break;
    }
    case 8: {
      const char* const tails[] = {"\x1a", "", "   ", "end of file", "ZONE T=\"line 12\"", "1 2 3"};
      lines.push_back(one_of(rng, tails));
      break;
    }
    case 9: {  // carriage returns alone as line ends
      std::string cr = joined(lines);
      for (char& c : cr) {
        if (c == '\n') c = '\r';
      }
      return cr;
    }
    case 10: {  // decimal commas
      for (char& c : line) {
        if (c == '.') c = ',';
      }
      break;
    }
    case 11: replace_token(line, pick(rng, 2), "1,234.5"); break;
    case 12: {
      const std::size_t at = line.find_first_not_of(" \t");
      if (at != std::string::npos) line.insert(at, "\"");
      line += "\"";
      break;
    }
    case 13: {
      const std::size_t at = line.find('-');
      if (at != std::string::npos) line.replace(at, 1, "\xe2\x88\x92");
      break;
    }
    case 14: lines[0] = "\xef\xbb\xbf" + lines[0]; break;
    case 15: lines[random_header(rng, lines)] += std::string(70, 'x') + "\xc3\xa9 more"; break;
    case 16: lines.erase(lines.begin() + static_cast<long>(random_header(rng, lines))); break;
    case 17: lines.erase(lines.begin()); break;
    case 18: {  // a row with two numbers
      const std::size_t last = line.find_last_of(" \t,");
      if (last != std::string::npos) line.erase(last);
      break;
    }
    case 19: lines.insert(lines.begin() + static_cast<long>(r) + 1, ""); break;
    case 20: lines.insert(lines.begin() + static_cast<long>(r) + 1, ","); break;
    case 21: {
      const char* const pairs[] = {"(1, 2) 3 4", "1 (2,", "3) 4 5"};
      line = one_of(rng, pairs);
      break;
    }
    case 22: line += "\x01"; break;
    default: {  // the line's text moved into the next line
      if (r + 1 < lines.size()) std::swap(lines[r], lines[r + 1]);
      break;
    }
  }
  return joined(lines);
}

}  // namespace plain_shapes
