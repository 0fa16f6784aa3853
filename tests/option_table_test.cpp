// The option table and the front ends made from it: sc5view's parser and
// help take every row, a made-up row included, and refuse a value in the
// same words as the planner; lists go on over their words; --sheet lists
// keep the order asked.
#include "option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats.h"
#include "plan.h"
#include "sc5view/options.h"

namespace {

using sc5convert::ConversionOption;
using sc5convert::OptionKind;
using sc5convert::Request;

// sc5view's parse of `words` (the program's name first); its result, what
// it said on standard error.
int parse(const std::vector<std::string>& words, sc5view::Options& options,
          const std::vector<ConversionOption>& table, std::string& said) {
  std::vector<std::string> copies = words;
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  testing::internal::CaptureStderr();
  const int result =
      sc5view::parseOptions(static_cast<int>(argv.size()), argv.data(), options, table);
  said = testing::internal::GetCapturedStderr();
  return result;
}

// The first line of a usage error, as sc5view says it of the planner's `error`.
std::string usageLine(const std::string& error) { return "sc5view: " + error + "\n"; }

// A value the option takes, and one it refuses (empty when it refuses none
// by its row alone).
std::string accepted(const ConversionOption& option) {
  switch (kindOf(option)) {
    case OptionKind::Number: return std::to_string(option.least);
    case OptionKind::Choice: return option.choices.back();
    case OptionKind::List: return "2";
    default: return "B:C";
  }
}
std::string refused(const ConversionOption& option) {
  switch (kindOf(option)) {
    case OptionKind::Number: return std::to_string(option.most + 1);
    case OptionKind::Choice: return "none-such";
    default: return {};
  }
}

std::vector<ConversionOption> withMadeUp() {
  std::vector<ConversionOption> table = sc5convert::conversionOptions();
  // Kept in a field of its own kind: a text of two choices, for XLSX only.
  table.push_back({"--made-up",
                   "-M",
                   "made_up",
                   &Request::columns,
                   "A made-up option",
                   {"one", "two"},
                   false,
                   0,
                   0,
                   sc5convert::kTakesCompression});
  return table;
}

TEST(option_table, made_up_option_reaches_the_parser_help_and_planner) {
  const std::vector<ConversionOption> table = withMadeUp();
  const ConversionOption& madeUp = table.back();
  std::string said;
  for (const char* name : {"--made-up", "-M"}) {
    SCOPED_TRACE(name);
    sc5view::Options options;
    ASSERT_EQ(parse({"sc5view", name, "two", "in.sc5"}, options, table, said), -1) << said;
    EXPECT_EQ(options.request.columns, "two");
    EXPECT_EQ(options.request.inputs, std::vector<std::string>{"in.sc5"});
    EXPECT_TRUE(sc5convert::given(madeUp, options.request));
  }
  const std::string help = sc5view::helpText(table);
  EXPECT_NE(help.find("-M,--made-up TEXT:{one,two}"), std::string::npos) << help;
  EXPECT_NE(help.find("A made-up option"), std::string::npos);
  EXPECT_EQ(sc5view::helpText().find("--made-up"), std::string::npos);

  // The keyword by which Python's plan and convert take it.
  EXPECT_EQ(sc5convert::optionByKeyword(table, "made_up"), &madeUp);

  // Refused by the parser and by the planner's check in the same words.
  sc5view::Options options;
  EXPECT_EQ(parse({"sc5view", "--made-up", "three", "in.sc5"}, options, table, said), 2);
  Request request;
  request.columns = "three";
  std::string error;
  ASSERT_FALSE(sc5convert::checkOptionValues(table, request, error));
  EXPECT_EQ(error, "--made-up: three not in {one,two}");
  EXPECT_EQ(said.substr(0, said.find('\n') + 1), usageLine(error));

  // For the formats its row names only.
  request.columns = "one";
  const sc5convert::FormatInfo& csv = sc5convert::formatInfo(sc5convert::Format::Csv);
  const sc5convert::FormatInfo& xlsx = sc5convert::formatInfo(sc5convert::Format::Xlsx);
  EXPECT_FALSE(sc5convert::checkOptionFormats(table, request, csv.options, csv.name, error));
  EXPECT_EQ(error, "--made-up does nothing for csv output");
  EXPECT_TRUE(sc5convert::checkOptionFormats(table, request, xlsx.options, xlsx.name, error));
}

TEST(option_table, every_option_is_parsed_and_refused_as_the_planner_refuses) {
  const std::vector<ConversionOption>& table = sc5convert::conversionOptions();
  for (const ConversionOption& option : table) {
    SCOPED_TRACE(option.name);
    EXPECT_EQ(sc5convert::optionByKeyword(table, option.keyword), &option);
    EXPECT_NE(sc5view::helpText().find(option.name), std::string::npos);
    std::vector<std::string> words{"sc5view", option.name};
    if (kindOf(option) != OptionKind::Flag) words.push_back(accepted(option));
    words.push_back("in.sc5");
    sc5view::Options options;
    std::string said;
    ASSERT_EQ(parse(words, options, table, said), -1) << said;
    EXPECT_TRUE(sc5convert::given(option, options.request));
    std::string error;
    EXPECT_TRUE(sc5convert::checkOptionValues(table, options.request, error)) << error;

    const std::string bad = refused(option);
    if (bad.empty()) continue;
    words[2] = bad;
    sc5view::Options refusing;
    EXPECT_EQ(parse(words, refusing, table, said), 2);
    // The planner's words for the same value, given as Python gives it.
    Request request;
    std::visit(
        [&](auto field) {
          using Value = std::remove_reference_t<decltype(request.*field)>;
          if constexpr (std::is_same_v<Value, int>) request.*field = std::stoi(bad);
          if constexpr (std::is_same_v<Value, std::string>) request.*field = bad;
        },
        option.field);
    ASSERT_FALSE(sc5convert::checkOptionValues(table, request, error));
    EXPECT_EQ(said.substr(0, said.find('\n') + 1), usageLine(error));
  }
}

TEST(option_table, list_words_go_on_while_each_is_a_value) {
  struct Case {
    const char* what;
    std::vector<std::string> words, joined;
  } const cases[] = {
      {"numbers one after another", {"--sheet", "1", "3", "q.sc5"}, {"--sheet", "1,3", "q.sc5"}},
      {"names and lists",
       {"--sheet", "Sheet2", "1,3", "-t", "csv"},
       {"--sheet", "Sheet2,1,3", "-t", "csv"}},
      {"in one word with =", {"--sheet=2", "3", "q.sc5"}, {"--sheet=2,3", "q.sc5"}},
      {"a file after the value", {"--sheet", "2", "3.sc5"}, {"--sheet", "2", "3.sc5"}},
      {"-- ends them", {"--sheet", "2", "--", "3"}, {"--sheet", "2", "--", "3"}},
      {"not after another option", {"--columns", "1", "3"}, {"--columns", "1", "3"}},
      {"a bad first value is left to the planner", {"--sheet", "0", "3"}, {"--sheet", "0", "3"}},
      {"no sheet past 255", {"--sheet", "1", "256"}, {"--sheet", "1", "256"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sc5convert::continueLists(sc5convert::conversionOptions(), c.words), c.joined);
  }
}

TEST(option_table, sheet_lists_keep_the_order_asked) {
  struct Case {
    const char* what;
    std::vector<std::string> lists;
    std::vector<int> sheets;  // empty: refused
  } const cases[] = {
      {"one", {"2"}, {1}},
      {"later first", {"3", "1"}, {2, 0}},
      {"a list", {"3,1"}, {2, 0}},
      {"names", {"Sheet3,sheet1"}, {2, 0}},
      {"each once, where first asked", {"2,1", "2"}, {1, 0}},
      {"an empty piece", {"1,,3"}, {}},
      {"zero", {"0"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> sheets;
    std::string error;
    EXPECT_EQ(sc5convert::parseSheetList(c.lists, sheets, error), !c.sheets.empty());
    if (!c.sheets.empty()) {
      EXPECT_EQ(sheets, c.sheets);
    }
  }
}

}  // namespace
