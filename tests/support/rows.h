// Rows of parameterised tests named after the table's own descriptions:
// "first chunk 9,999 bytes, second 5" runs as ".../FirstChunk9999BytesSecond5",
// so that one row can be run alone (--gtest_filter) and each row reports
// on its own.
#pragma once

#include <ctype.h>

#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace rows {

// The letters and digits of `text`, each word begun in upper case; a point
// between digits becomes an underscore ("VBE 2.0" gives "VBE2_0").
inline std::string Name(std::string_view text) {
  std::string name;
  bool wordStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (isalnum(c)) {
      name += static_cast<char>(wordStart ? toupper(c) : c);
      wordStart = false;
    } else if (c == '.' && i > 0 && i + 1 < text.size() && isdigit(static_cast<unsigned char>(text[i - 1])) &&
               isdigit(static_cast<unsigned char>(text[i + 1]))) {
      name += '_';
    } else if (c != ',' && c != '\'') {  // "9,999" stays one number, "intro's" one word
      wordStart = true;
    }
  }
  return name;
}

// A row in GoogleTest's messages ("where GetParam() = ...") is its `name`;
// a test file takes this in with `using rows::PrintTo;` in its namespace.
template <class Row>
requires requires(const Row& row) { std::string_view(row.name); }
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// For INSTANTIATE_TEST_SUITE_P: a row is named by its `name` member.
struct ByName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return Name(info.param.name);
  }
};

// For rows whose `name` is already the test's name ("no_file"), taken as it
// is written.
struct ByNameAsWritten {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace rows
