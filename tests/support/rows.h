// Rows of parameterised tests named after the table's own descriptions:
// "first chunk 9,999 bytes, second 5" runs as ".../FirstChunk9999BytesSecond5",
// so that one row can be run alone (--gtest_filter) and each row reports
// on its own.
#pragma once

#include <ctype.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace rows {

// The letters and digits of `text`, each word begun in upper case.
inline std::string Name(std::string_view text) {
  std::string name;
  bool wordStart = true;
  for (const char c : text) {
    if (isalnum(static_cast<unsigned char>(c))) {
      name += wordStart ? static_cast<char>(toupper(static_cast<unsigned char>(c))) : c;
      wordStart = false;
    } else if (c != ',') {  // "9,999" stays one number
      wordStart = true;
    }
  }
  return name;
}

// For INSTANTIATE_TEST_SUITE_P: a row is named by its `name` member.
struct ByName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return Name(info.param.name);
  }
};

}  // namespace rows
