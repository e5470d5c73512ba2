// SPDX-License-Identifier: Apache-2.0
// The documents against the program: the manual page and docs/failures.md
// list exactly the exit statuses the program can end with, each with the
// same meaning, in the manual page in order, and its SYNOPSIS shows every
// way to run the program; --help, the manual page and README name the same
// options, and the manual page lists exactly the check's kinds of finding,
// each in the classes the program lists it in.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/exit_status.h"
#include "command/command_line.h"
#include "report/messages.h"
#include "resample/finding_kinds.h"
#include "resample/judgement.h"

namespace command {
namespace {

static_assert(resample::findings_status == base::exit_status::findings,
              "the check's status for findings is the one named in base");

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(RESAMPLE_SOURCE_DIR) + "/" + name);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The lines from the one that starts with `first` up to, not including, the
// next one that starts with `next`.
std::vector<std::string> section(const std::string& text, const std::string& first,
                                 const std::string& next) {
  std::vector<std::string> kept;
  bool inside = false;
  for (const std::string& line : lines_of(text)) {
    if (inside && line.starts_with(next)) break;
    if (line.starts_with(first)) inside = true;
    if (inside) kept.push_back(line);
  }
  EXPECT_FALSE(kept.empty()) << "no section " << first;
  return kept;
}

// Lowercase, without the manual page's escapes and without hyphens, so that
// "\-\-help" is "help" and "READONLY" and "read-only" are one word.
std::string plain(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '-') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

using status_entries = std::map<int, std::string>;  // status -> every entry's text

// Every status the program ends with: those named in base, and the number of
// every severe message but the two that the list reader takes as the end of
// a block's rows, which never end a run.
std::set<int> program_statuses() {
  std::set<int> statuses = {base::exit_status::success,        base::exit_status::interrupted,
                            base::exit_status::findings,       base::exit_status::usage_error,
                            base::exit_status::print_failure,  base::exit_status::no_directory,
                            base::exit_status::output_differs, base::exit_status::no_replacement,
                            base::exit_status::refused};
  for (int number = 1; number < 256; ++number) {
    const auto name = static_cast<base::message>(number);
    if (name == base::message::syntax_error || name == base::message::conversion_error) continue;
    const report::message_row row = report::find_message(name);
    if (row.text != nullptr && row.level == report::severity::severe) statuses.insert(number);
  }
  return statuses;
}

std::set<int> keys(const status_entries& entries) {
  std::set<int> k;
  for (const auto& [status, text] : entries)
    k.insert(status);
  return k;
}

// The manual page's EXIT STATUS: ".TP", a tag line of one or more numbers,
// then the meaning up to the next .TP or .PP.
status_entries man_page_statuses() {
  status_entries entries;
  const std::vector<std::string> lines =
      section(source_file("docs/resample_lines.1"), ".SH EXIT STATUS", ".SH ");
  const std::regex number(R"(\b\d+\b)");
  const std::regex tag(R"(^\.BR? [\d", ]+$)");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP" || !std::regex_match(lines[i + 1], tag)) continue;
    std::string meaning;
    for (std::size_t j = i + 2; j < lines.size() && lines[j] != ".TP" && lines[j] != ".PP"; ++j)
      meaning += lines[j] + " ";
    for (std::sregex_iterator it(lines[i + 1].begin(), lines[i + 1].end(), number), end; it != end;
         ++it) {
      entries[std::stoi(it->str())] += meaning;
    }
  }
  return entries;
}

// docs/failures.md: rows that begin with a status ("| 29 | ..."), and the
// signal table's rows that end in one ("... | status 1 |").
status_entries failures_statuses() {
  status_entries entries;
  const std::regex leading(R"(^\| (\d+) \| (.*)$)");
  const std::regex trailing(R"(^\| (.*) \| status (\d+) \|$)");
  for (const std::string& line : lines_of(source_file("docs/failures.md"))) {
    std::smatch m;
    if (std::regex_match(line, m, leading)) entries[std::stoi(m[1])] += m[2].str() + " ";
    if (std::regex_match(line, m, trailing)) entries[std::stoi(m[2])] += m[1].str() + " ";
  }
  return entries;
}

TEST(Documents, ListExactlyTheProgramsExitStatusesWithTheSameMeanings) {
  const std::set<int> expected = program_statuses();
  const std::map<std::string, status_entries> documents = {
      {"docs/resample_lines.1", man_page_statuses()},
      {"docs/failures.md", failures_statuses()},
  };
  // What each status means, in words every document's entry for it uses.
  const std::map<int, std::vector<std::string>> meanings = {
      {0, {"eleven blocks"}},
      {1, {"sigint", "sigterm"}},
      {2, {"findings", "verify"}},
      {3, {"not an option", "unknown option"}},
      {4, {"help", "version"}},
      {5, {"directory", "entered"}},
      {6, {"verify", "output"}},
      {7, {"strict", "replaced", "hard links", "append"}},
      {8, {"verify", "refuse", "findings"}},
      {9, {"permission"}},
      {10, {"overwrite", "input"}},
      {23, {"stepped back"}},
      {24, {"end", "eleven"}},
      {28, {"close"}},
      {29, {"not found"}},
      {30, {"open failure"}},
      {38, {"write"}},
      {39, {"read"}},
      {41, {"memory"}},
      {42, {"device"}},
      {43, {"file name"}},
      {47, {"readonly"}},
      {98, {"memory", "line"}},
      {108, {"standard output", "closed"}},
      {70, {"integer overflow"}},
      {71, {"divide by zero"}},
      {138, {"out of bounds"}},
      {154, {"out of bounds"}},
      {168, {"illegal instruction"}},
      {174, {"segmentation fault"}},
  };
  for (const auto& [name, entries] : documents) {
    SCOPED_TRACE(name);
    EXPECT_EQ(keys(entries), expected);
    for (const auto& [status, text] : entries) {
      const auto words = meanings.find(status);
      if (words == meanings.end()) {
        ADD_FAILURE() << "status " << status << " has no meaning in this test";
        continue;
      }
      for (const std::string& word : words->second) {
        EXPECT_NE(plain(text).find(plain(word)), std::string::npos)
            << "status " << status << " does not say \"" << word << "\": " << text;
      }
    }
  }
}

// Option-like words: one dash and a letter, or two dashes and a word; the
// value after '=' left out.
std::set<std::string> options_in(const std::vector<std::string>& lines, bool man_page) {
  std::set<std::string> options;
  const std::regex option(R"((^|[^A-Za-z0-9_-])(--?[A-Za-z][A-Za-z-]*))");
  for (std::string line : lines) {
    if (man_page) {
      line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
      line = std::regex_replace(line, std::regex(R"(\\f[BIR])"), "");
    }
    for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it)
      options.insert((*it)[2].str());
  }
  return options;
}

TEST(Documents, HelpTheManualPageAndReadmeNameTheSameOptions) {
  // --help: its option lines, each beginning with two blanks and a dash.
  std::vector<std::string> help_lines;
  for (const std::string& line : lines_of(std::string(usage_text()))) {
    if (line.starts_with("  -")) help_lines.push_back(line);
  }
  const std::set<std::string> help = options_in(help_lines, false);

  // The manual page: the tag line after each .TP of OPTIONS.
  std::vector<std::string> man_tags;
  const std::vector<std::string> man =
      section(source_file("docs/resample_lines.1"), ".SH OPTIONS", ".SH ");
  for (std::size_t i = 0; i + 1 < man.size(); ++i) {
    if (man[i] == ".TP") man_tags.push_back(man[i + 1]);
  }

  // README: the first column of the options table.
  std::vector<std::string> readme_cells;
  for (const std::string& line :
       section(source_file("README.md"), "| Option | What it does |", "\n")) {
    if (line.empty()) break;
    readme_cells.push_back(line.substr(0, line.find(" | ")));
  }

  EXPECT_EQ(help, (std::set<std::string>{"-C", "--directory", "--check", "--points", "--strict",
                                         "--verify", "--summaries", "-h", "--help", "--version"}));
  EXPECT_EQ(options_in(man_tags, true), help) << "the manual page's OPTIONS";
  EXPECT_EQ(options_in(readme_cells, false), help) << "README's table of options";
  // Every option named is one the program takes.
  for (const std::string& o : help) {
    SCOPED_TRACE(o);
    const std::vector<const char*> arguments =
        o == "-C"            ? std::vector<const char*>{"-C", "d"}
        : o == "--directory" ? std::vector<const char*>{"--directory=d"}
        : o == "--points"    ? std::vector<const char*>{"--check", "--points"}
        : o == "--summaries" ? std::vector<const char*>{"--verify", "--summaries=s"}
                             : std::vector<const char*>{o.c_str()};
    EXPECT_NE(parse(arguments).what, action::usage_error);
  }
}

// The manual page's EXIT STATUS in the order of its numbers, each status
// once; 2 with every checking mode; 9 and 47 each saying when it comes rather
// than the other.
TEST(Documents, TheManualPagesExitStatusesComeInOrderAndSayWhichWhen) {
  const std::vector<std::string> lines =
      section(source_file("docs/resample_lines.1"), ".SH EXIT STATUS", ".SH ");
  const std::regex tag(R"(^\.BR? [\d", ]+$)");
  const std::regex number(R"(\b\d+\b)");
  std::vector<int> order;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP" || !std::regex_match(lines[i + 1], tag)) continue;
    for (std::sregex_iterator it(lines[i + 1].begin(), lines[i + 1].end(), number), end; it != end;
         ++it)
      order.push_back(std::stoi(it->str()));
  }
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(order, sorted) << "in ascending order, each once";

  const status_entries entries = man_page_statuses();
  const auto says = [&](int status, const std::string& words) {
    const auto e = entries.find(status);
    ASSERT_NE(e, entries.end()) << status;
    EXPECT_NE(plain(e->second).find(plain(words)), std::string::npos)
        << "status " << status << " does not say \"" << words << "\": " << e->second;
  };
  for (const char* mode : {"--check", "--strict", "--verify"})
    says(2, mode);
  says(9, "does not exist yet");
  says(47, "exists already");
}

// SYNOPSIS: every form it shows is one the program takes, every action but
// the usage error is shown, and the options it names are --help's but the
// long spelling of -C.
TEST(Documents, TheManualPagesSynopsisShowsEveryWayToRunIt) {
  const std::vector<std::string> lines =
      section(source_file("docs/resample_lines.1"), ".SH SYNOPSIS", ".SH ");
  std::set<action> shown;
  std::set<std::string> named;
  std::vector<std::string> form;
  const auto take = [&] {
    if (form.empty()) return;
    // Options in brackets may be left out; one line of alternatives (a|b)
    // gives each alone.
    std::vector<std::string> required, optional;
    std::vector<std::vector<std::string>> runs;
    for (const std::string& line : form) {
      const std::set<std::string> in = options_in({line}, true);
      named.insert(in.begin(), in.end());
      if (line.find('|') != std::string::npos) {
        for (const std::string& o : in)
          runs.push_back({o});
      } else if (line.find('[') != std::string::npos) {
        optional.insert(optional.end(), in.begin(), in.end());
      } else {
        required.insert(required.end(), in.begin(), in.end());
      }
    }
    if (runs.empty()) {
      runs.push_back(required);
      std::vector<std::string> all = required;
      all.insert(all.end(), optional.begin(), optional.end());
      runs.push_back(all);
    }
    for (const std::vector<std::string>& run : runs) {
      std::vector<const char*> arguments;
      for (const std::string& o : run) {
        if (o == "-C") continue;  // its directory is no action
        // An option with a value, given one.
        arguments.push_back(o == "--summaries" ? "--summaries=f" : o.c_str());
      }
      const action what = parse(arguments).what;
      EXPECT_NE(what, action::usage_error) << "a form the program refuses: " << form.front();
      shown.insert(what);
    }
    form.clear();
  };
  for (const std::string& line : lines) {
    if (line.starts_with(".SY")) {
      take();
    } else if (line.starts_with(".YS")) {
      take();
    } else if (line.starts_with(".B") || line.starts_with(".RB")) {
      form.push_back(line);
    }
  }
  take();
  EXPECT_EQ(shown,
            (std::set<action>{action::convert, action::check, action::check_points, action::strict,
                              action::verify, action::help, action::version}));
  std::vector<std::string> help_lines;
  for (const std::string& line : lines_of(std::string(usage_text()))) {
    if (line.starts_with("  -")) help_lines.push_back(line);
  }
  std::set<std::string> help = options_in(help_lines, false);
  help.erase("--directory");
  EXPECT_EQ(named, help);
}

// The manual page's kinds: ".BR name " (class ...)"" in the list after "The
// kinds, with their class:"; "error", "note", or a text that names both.
std::map<std::string, resample::kind_class> man_page_kinds() {
  std::map<std::string, resample::kind_class> kinds;
  const std::regex entry(R"(^\.BR ([a-z0-9_]+) " \(([^)]*)\)\"*$)");
  for (const std::string& line :
       section(source_file("docs/resample_lines.1"), "The kinds, with their class:", ".RE")) {
    std::smatch m;
    if (!std::regex_match(line, m, entry)) continue;
    const std::string of = m[2].str();
    const bool error = of.find("error") != std::string::npos;
    const bool note = of.find("note") != std::string::npos;
    EXPECT_TRUE(error || note) << line;
    kinds[m[1].str()] = error && note ? resample::kind_class::error_or_note
                        : error       ? resample::kind_class::error
                                      : resample::kind_class::note;
  }
  return kinds;
}

TEST(Documents, TheManualPageListsEveryKindOfFindingWithItsClass) {
  std::map<std::string, resample::kind_class> program;
  for (const resample::finding_kind_row& row : resample::finding_kinds) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(program.emplace(std::string(row.name), row.of).second) << "a name given twice";
    EXPECT_FALSE(row.meaning.empty());
    EXPECT_FALSE(row.fix.empty());
  }
  EXPECT_EQ(man_page_kinds(), program);
}

}  // namespace
}  // namespace command
