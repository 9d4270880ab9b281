// The one list of the error codes (kalk/kalk_errors.h) against what writes the codes out by
// hand: the C header's defines, the README's table and the tables of both manual pages. A
// failure prints the lines that the list makes, to put in place of the stale ones.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "include/kalk/kalk_errors.h"

namespace {

struct Code {
  int Number;
  std::string Name;   // kalk::Errors
  std::string CName;  // after KALK_ERROR_
  std::string Czech;
  std::string English;
};

const std::vector<Code>& List() {
  static const std::vector<Code> codes = {
#define KALK_TEST_ROW(code, name, cName, czech, english) {code, #name, #cName, czech, english},
      KALK_ERROR_LIST(KALK_TEST_ROW)
#undef KALK_TEST_ROW
  };
  return codes;
}

std::string Read(const std::string& path) {
  std::ifstream file(KALK_SOURCE_DIR "/" + path);
  EXPECT_TRUE(file) << path << " not found";
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The list's codes run from 1 without a gap (the tables below are read in that order).
TEST(ErrorCodes, TheListRunsFromOneWithoutAGap) {
  for (size_t i = 0; i < List().size(); ++i) {
    EXPECT_EQ(List()[i].Number, static_cast<int>(i) + 1) << List()[i].Name;
    EXPECT_NE(List()[i].Czech, List()[i].English) << List()[i].Name;
  }
}

// kalk_c.h writes its defines out, to stay plain C that a host reads: exactly the list's, in
// its order, with its numbers (the build checks each row against its define; this, that no
// define is there that is no row).
TEST(ErrorCodes, TheCHeaderDefinesTheCodesOfTheList) {
  std::vector<std::string> defines, expected;
  for (const std::string& line : Lines(Read("include/kalk/kalk_c.h"))) {
    if (!line.starts_with("#define KALK_ERROR_")) continue;
    std::istringstream words(line);
    std::string define, name, number;
    words >> define >> name >> number;
    defines.push_back(name + " " + number);
  }
  for (const Code& code : List())
    expected.push_back("KALK_ERROR_" + code.CName + " " + std::to_string(code.Number));
  EXPECT_EQ(defines, expected) << "kalk_c.h's defines, as the list has them:\n" << Joined(expected);
}

// The README's table: code, name, message, English message, and when it is raised (the last
// column is the README's own).
TEST(ErrorCodes, TheReadmeTableHoldsEveryCodeWithItsNameAndMessages) {
  const std::vector<std::string> lines = Lines(Read("README.md"));
  std::vector<std::string> rows, expected;
  bool inSection = false;
  for (const std::string& line : lines) {
    if (line.starts_with("## ")) inSection = line == "## Error codes";
    if (!inSection || !line.starts_with("| ") || line.size() < 3 || line[2] < '0' || line[2] > '9') continue;
    // the row without its last column
    const size_t last = line.rfind(" | ", line.size() - 3);
    rows.push_back(line.substr(0, last) + " |");
  }
  for (const Code& code : List())
    expected.push_back("| " + std::to_string(code.Number) + " | `" + code.Name + "` | " + code.Czech + " | " +
                       code.English + " |");
  EXPECT_EQ(rows, expected) << "the README's rows, as the list has them (and a last column of their own):\n"
                            << Joined(expected);
}

// The roff of a message: a backslash and a minus escaped.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\(rs";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// The ERRORS section of each manual page: a paragraph for each code with its message in the
// page's language and under it the message in the other.
TEST(ErrorCodes, TheManualPagesListEveryCodeWithBothMessages) {
  for (const bool english : {false, true}) {
    const std::string page = english ? "man/kalk.en.1" : "man/kalk.1";
    SCOPED_TRACE(page);
    std::vector<std::string> section, expected;
    bool inSection = false;
    for (const std::string& line : Lines(Read(page))) {
      if (line.starts_with(".SH")) inSection = line == ".SH ERRORS";
      if (inSection && (!section.empty() || line == ".TP")) section.push_back(line);
    }
    for (const Code& code : List()) {
      expected.insert(expected.end(),
                      {".TP", ".B " + std::to_string(code.Number), Roff(english ? code.English : code.Czech),
                       ".br", Roff(english ? code.Czech : code.English)});
    }
    EXPECT_EQ(section, expected) << "the paragraphs of the page's ERRORS, as the list has them:\n"
                                 << Joined(expected);
  }
}

}  // namespace
