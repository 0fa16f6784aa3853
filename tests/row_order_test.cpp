// The sort's rules: the key list as typed, the text order (case folded,
// ties by the bytes), numbers before texts ascending and after them
// descending, empty cells, errors and fills last in both directions, and
// stability over several keys.
#include "row_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sc5host::CellKind;
using sc5host::SortKey;
using sc5host::SortValue;

TEST(row_order, key_lists_read_as_typed) {
  struct Case {
    const char* typed;
    bool valid;
    std::vector<SortKey> keys;
  };
  const Case cases[] = {
      {"C", true, {{2, false}}},
      {"C,-B", true, {{2, false}, {1, true}}},
      {" c , - b ", true, {{2, false}, {1, true}}},
      {"IV,-a", true, {{255, false}, {0, true}}},
      {"", false, {}},
      {"C,", false, {}},
      {",C", false, {}},
      {"--C", false, {}},
      {"C1", false, {}},
      {"IW", false, {}},
      {"+C", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string error;
    const auto keys = sc5host::parseSortKeys(c.typed, error);
    ASSERT_EQ(keys.has_value(), c.valid) << error;
    if (!c.valid) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(*keys, c.keys);
    const auto again = sc5host::parseSortKeys(sc5host::sortKeysText(*keys), error);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *keys);
  }
  const std::vector<SortKey> keys{{2, false}, {1, true}};
  EXPECT_EQ(sc5host::sortKeysText(keys), "C,-B");
  EXPECT_EQ(sc5host::sortKeysWords(keys), "C asc, B desc");
}

TEST(row_order, texts_compare_case_folded_then_by_their_bytes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;  // of compareTexts(a, b)
  };
  const Case cases[] = {
      {"apple", "Banana", -1},  // folded: apple < banana, though 'B' < 'a' in bytes
      {"ABC", "abc", -1},       // equal folded: by the bytes
      {"abc", "abc", 0},
      {"abc", "abcd", -1},
      {"", "a", -1},
      {"Zebra", "apple", 1},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", -1},  // Été vs éTÉ: equal folded, É (C3 89) first
      {"\xC3\xA9t\xC3\xA9", "f", 1},                   // é after every ASCII letter
      {"\xCE\xA9", "\xCF\x89", -1},                    // Greek capital omega folds to omega
      {"\xD0\x96", "\xD0\xB6x", -1},                   // Cyrillic Zhe, then a longer text
      {"\xC3\x97", "\xC3\xB7", -1},                    // × is no letter: it stays below ÷
      {"a\xFF", "A\xFE", 1},                           // invalid bytes count as themselves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const int order = sc5host::compareTexts(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.sign);
    const int back = sc5host::compareTexts(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
  EXPECT_EQ(sc5host::foldedText("\xC3\x89t\xC3\xA9 \xC4\x80 \xC5\xB8"),
            "\xC3\xA9t\xC3\xA9 \xC4\x81 \xC3\xBF");
}

std::vector<int32_t> allRows(int32_t n) {
  std::vector<int32_t> rows;
  for (int32_t r = 0; r < n; ++r) rows.push_back(r);
  return rows;
}

SortValue number(double v) { return sc5host::sortValue(CellKind::Number, 0, v, {}); }
SortValue text(const char* t) { return sc5host::sortValue(CellKind::Text, 0, 0, t); }
SortValue kind(CellKind k) { return sc5host::sortValue(k, 0, 0, {}); }
SortValue fill(const char* t) { return sc5host::sortValue(CellKind::Text, FxAlignRepeat, 0, t); }

TEST(row_order, one_key_orders_numbers_texts_then_empty_errors_and_fills_in_both_directions) {
  // Rows 0..9 of one column.
  const sc5host::KeyColumn column{
      number(5),
      text("b"),
      kind(CellKind::Empty),
      number(-2),
      kind(CellKind::Error),
      text("A"),
      number(5),
      kind(CellKind::NotANumber),
      kind(CellKind::Infinity),
      fill("=="),
  };
  struct Case {
    bool descending;
    std::vector<int32_t> order;
  };
  const Case cases[] = {
      // Numbers up (the two 5s in file order), texts up, then the last ones in file order.
      {false, {3, 0, 6, 5, 1, 2, 4, 7, 8, 9}},
      // Texts down, numbers down (the 5s still in file order), the last ones as before.
      {true, {1, 5, 0, 6, 3, 2, 4, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descending);
    const std::vector<SortKey> keys{{0, c.descending}};
    const std::vector<sc5host::KeyColumn> columns{column};
    EXPECT_EQ(sc5host::sortRows(allRows(10), keys, columns), c.order);
  }
}

TEST(row_order, further_keys_break_ties_and_rows_past_a_column_are_empty) {
  // Column A: a group; column B: a value; row 5 is past both columns' ends.
  const sc5host::KeyColumn a{text("x"), text("y"), text("X"), text("y"), text("x")};
  const sc5host::KeyColumn b{number(3), number(1), number(2), number(1), number(3)};
  const std::vector<sc5host::KeyColumn> columns{a, b};
  struct Case {
    const char* keys;
    std::vector<int32_t> rows;
    std::vector<int32_t> order;
  };
  const Case cases[] = {
      // "X" before "x" (ties by bytes), the two x with 3 in file order.
      {"A,-B", {0, 1, 2, 3, 4, 5}, {2, 0, 4, 1, 3, 5}},
      {"-A,B", {0, 1, 2, 3, 4, 5}, {1, 3, 0, 4, 2, 5}},
      // A subset of rows in another order keeps its own order on ties.
      {"-A,B", {4, 3, 0, 1}, {3, 1, 4, 0}},
      {"A,-B", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string error;
    const auto keys = sc5host::parseSortKeys(c.keys, error);
    ASSERT_TRUE(keys);
    EXPECT_EQ(sc5host::sortRows(c.rows, *keys, columns), c.order);
  }
}

}  // namespace
