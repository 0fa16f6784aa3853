// The conversion options' table and the checks made from it.
#include "option_table.h"

#include <cctype>

#include "cell_ref.h"
#include "encoding.h"
#include "formats.h"

namespace sc5convert {

namespace {

// Builds the choices of the --encoding row from kEncodings, so a name added there is accepted, and
// listed when a value is refused, without a change to the table.
std::vector<std::string> encodingNames() {
  std::vector<std::string> names;
  for (const sc5host::EncodingName& e : sc5host::kEncodings) names.emplace_back(e.name);
  return names;
}

// A sheet's number from 1 or its name, or several of them as "1,3".
bool isSheetList(std::string_view word) {
  // An empty word is no list; past this test the loop has at least one piece to look at.
  if (word.empty()) return false;
  // Takes one piece between commas per turn. For "1,3" the first turn tests "1" and moves begin to
  // 2, and the second finds no comma, tests "3" and ends with true.
  for (size_t begin = 0;;) {
    const size_t comma = word.find(',', begin);
    int index = 0;
    // Without a further comma the count is huge and substr cuts it to the end of the word. After a
    // trailing comma begin equals the word's size, which substr allows, so parseSheet gets an
    // empty piece. The index is dropped: only the form matters here.
    if (!sc5host::parseSheet(word.substr(begin, comma - begin), index)) return false;
    if (comma == std::string_view::npos) return true;
    begin = comma + 1;
  }
}

// Each row fills ConversionOption's members by position, and members left out at the end keep
// their defaults. That is why a row that needs only `formats` still spells out {}, false, 0, 0
// before it, and why a new member put between the old ones would shift the rows.
std::vector<ConversionOption> makeTable() {
  // clang-format off
  return {
      {"--sheet", "", "sheets", &Request::sheets,
       "Only these sheets, in the order given: numbers from 1 or names (Sheet2), as 1,3 or 1 3; "
       "repeatable",
       {}, false, 0, 0, 0, {}, &isSheetList},
      {"--columns", "", "columns", &Request::columns, "Only these columns, as B:F"},
      {"--header-row", "", "header_row", &Request::headerRow,
       "Row N first, as the header, and the rows above it left out; kept first by --sort and "
       "--where",
       {}, false, 1, sc5host::kGridRows},
      {"--rows", "", "rows", &Request::rows,
       "Only these rows, as 5:900 (to the end: 5:), renumbered from the first written"},
      {"--where", "", "where", &Request::where,
       "Only the rows whose cell meets a condition, as 'C > 1000', 'E <= 1987-02-10', "
       "'A = Rent' or 'A ~ ^R' (a regular expression); repeatable, a row meeting every one"},
      {"--sort", "", "sort", &Request::sort,
       "Rows in the order of these columns, as C,-B (- descending; stable; texts in any case; "
       "empty, error and fill cells last)"},
      {"--raw", "", "raw", &Request::raw,
       "Values exactly as stored instead of as shown (dates as serials)",
       {}, false, 0, 0, kRendersText,
       {{"--values", "--raw and --values cannot be used together (--raw writes dates as serials)"},
        {"--date-format", "--date-format does nothing with --raw, which writes dates and times as "
                          "serials; --values writes plain numbers with dates and times as dates"},
        {"--time-format", "--time-format does nothing with --raw, which writes dates and times as "
                          "serials; --values writes plain numbers with dates and times as dates"}}},
      {"--values", "", "values", &Request::values,
       "Numbers as stored (no currency signs, separators or percent), dates and times as dates "
       "(ISO 8601 in CSV, TSV, JSON and JSON Lines, or --date-format's)",
       {}, false, 0, 0, kRendersText},
      {"--missing", "", "missing", &Request::missing,
       "What --values writes in CSV and TSV for error, infinity, NaN and fill cells (an empty "
       "field by default); implies --values",
       {}, false, 0, 0, kTakesMissing,
       {{"--raw", "--raw and --missing cannot be used together (--missing writes --values)"}}},
      {"--date-format", "", "date_format", &Request::dateFormat,
       "strftime pattern for dates (ISO 8601 %Y-%m-%d in CSV, TSV, JSON and JSON Lines by "
       "default)",
       {}, false, 0, 0, kRendersText},
      {"--time-format", "", "time_format", &Request::timeFormat,
       "strftime pattern for times of day (%H:%M:%S in CSV, TSV, JSON and JSON Lines by default)",
       {}, false, 0, 0, kRendersText},
      {"--encoding", "", "encoding", &Request::encoding, "Code page of the file's text",
       encodingNames(), true},
      {"--delimiter", "", "delimiter", &Request::delimiter,
       "CSV field delimiter (one character, or \\t)", {}, false, 0, 0, kTakesDelimiter},
      {"--bom", "", "bom", &Request::bom, "Begin CSV and TSV with a UTF-8 byte order mark",
       {}, false, 0, 0, kTakesBom},
      {"--safe-csv", "", "safe_csv", &Request::safeCsv,
       "Prefix texts beginning with = + - @ with ' so that spreadsheets keep them as text",
       {}, false, 0, 0, kTakesSafeCsv},
      {"--width", "", "width", &Request::width,
       "Grid lines of at most N characters: the columns in bands, one after another (the "
       "terminal's width when standard output is a terminal)",
       {}, false, 20, 100000, kTakesWidth},
      {"--compression", "", "compression", &Request::compression,
       "How XLSX and ODS are deflated: fast (the default) or small (smaller, slower)",
       {"fast", "small"}, false, 0, 0, kTakesCompression},
      {"--threads", "", "threads", &Request::threads,
       "Threads for one file's conversion to CSV, TSV, JSON, JSON Lines, HTML, XLSX or ODS (by default "
       "the CPUs the process may use, at most 4, shared by -j files)",
       {}, false, 1, 64},
  };
  // clang-format on
}

// The sizes are compared first, so b[i] stays in range. tolower is undefined for a negative char
// other than EOF, hence the casts to unsigned char for bytes above 127.
bool sameText(std::string_view a, std::string_view b, bool anyCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (anyCase ? std::tolower(static_cast<unsigned char>(a[i])) !=
                      std::tolower(static_cast<unsigned char>(b[i]))
                : a[i] != b[i])
      return false;
  return true;
}

}  // namespace

const std::vector<ConversionOption>& conversionOptions() {
  // Made at the first call, which C++ guards against several threads at once, and kept until the
  // program ends, so pointers to its rows stay good.
  static const std::vector<ConversionOption> table = makeTable();
  return table;
}

OptionKind kindOf(const ConversionOption& option) {
  // The numbers are the places of the alternatives in OptionField: bool 0, int 1, string 2, vector
  // 3. Reordering that variant means changing these cases too.
  switch (option.field.index()) {
    case 0: return OptionKind::Flag;
    case 1: return OptionKind::Number;
    case 2: return option.choices.empty() ? OptionKind::Text : OptionKind::Choice;
    default: return OptionKind::List;
  }
}

// The pointer returned is into the caller's table and lasts only as long as that table is neither
// changed nor destroyed.
const ConversionOption* optionByKeyword(const std::vector<ConversionOption>& table,
                                        std::string_view keyword) {
  for (const ConversionOption& option : table)
    if (keyword == option.keyword) return &option;
  return nullptr;
}

// The name is matched whole, dashes included: "--raw" finds its row and "raw" does not. Short
// names are not looked at.
const ConversionOption* optionByName(const std::vector<ConversionOption>& table,
                                     std::string_view name) {
  for (const ConversionOption& option : table)
    if (name == option.name) return &option;
  return nullptr;
}

// Told by comparing with a default-made Request, so an option spelled out with its default value
// counts as not given, and the checks below pass over it.
bool given(const ConversionOption& option, const Request& request) {
  static const Request defaults;
  // The visit hands the lambda the member pointer of the row's own type, so one comparison serves
  // flags, numbers, texts and lists.
  return std::visit([&](auto field) { return request.*field != defaults.*field; }, option.field);
}

bool checkOptionValues(const std::vector<ConversionOption>& table, const Request& request,
                       std::string& error) {
  for (const ConversionOption& option : table) {
    // A field still at its default is not held to the row's range or choices, so a default may lie
    // outside them to mean "not set".
    if (!given(option, request)) continue;
    // get_if gives a pointer to the member pointer, or null for a field of another type;
    // `request.**field` therefore reads as request.*(*field).
    if (const auto* field = std::get_if<std::string Request::*>(&option.field);
        field != nullptr && !option.choices.empty()) {
      const std::string& value = request.**field;
      bool known = false;
      for (const std::string& choice : option.choices)
        known = known || sameText(value, choice, option.anyCase);
      if (known) continue;
      std::string list;
      // The comma goes before each choice but the first, so a refused --compression ends in "not
      // in {fast,small}".
      for (const std::string& choice : option.choices) list += (list.empty() ? "" : ",") + choice;
      error = std::string(option.name) + ": " + value + " not in {" + list + "}";
      return false;
    }
    // A row that leaves least and most both 0 has no range, and its number is not checked here.
    if (const auto* field = std::get_if<int Request::*>(&option.field);
        field != nullptr && option.least < option.most) {
      const int value = request.**field;
      // Both ends are allowed: --width takes 20 and 100000, while 19 gives "--width: Value 19 not
      // in range 20 to 100000".
      if (value >= option.least && value <= option.most) continue;
      error = std::string(option.name) + ": Value " + std::to_string(value) + " not in range " +
              std::to_string(option.least) + " to " + std::to_string(option.most);
      return false;
    }
  }
  return true;
}

bool checkOptionFormats(const std::vector<ConversionOption>& table, const Request& request,
                        unsigned formatOptions, const char* formatName, std::string& error) {
  // One bit shared by the row and the format is enough to pass. A row with formats 0 is skipped,
  // as it applies to every format.
  for (const ConversionOption& option : table)
    if (option.formats != 0 && given(option, request) && (formatOptions & option.formats) == 0) {
      error = std::string(option.name) + " does nothing for " + formatName + " output";
      return false;
    }
  return true;
}

bool checkOptionRefusals(const std::vector<ConversionOption>& table, const Request& request,
                         std::string& error) {
  // A pair needs to be listed in one of its two rows only, since the row of each given option is
  // visited: --raw names --values, and --values need not name --raw. The first clash in table
  // order supplies the words, so --raw with both --values and --date-format reports --values.
  for (const ConversionOption& option : table) {
    if (!given(option, request)) continue;
    for (const OptionRefusal& refusal : option.refuses)
      if (const ConversionOption* other = optionByName(table, refusal.other);
          other != nullptr && given(*other, request)) {
        error = refusal.words;
        return false;
      }
  }
  return true;
}

std::vector<std::string> continueLists(const std::vector<ConversionOption>& table,
                                       const std::vector<std::string>& arguments) {
  // For `--sheet 1 3 FILE`, "--sheet" is pushed, "1" is pushed and sets `list`, "3" is appended to
  // make "1,3", and FILE clears `list` and is pushed by itself.
  std::vector<std::string> joined;
  const ConversionOption* list = nullptr;  // the list option whose values may go on
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Tested before the joining, so a file named 3 after "--" is copied as it is and never taken
    // for a sheet.
    if (word == "--") {  // the rest are files, whatever their names
      joined.insert(joined.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                    arguments.end());
      break;
    }
    // While `list` is set, the last word of `joined` is the one holding the option's values,
    // because a word that is not a value clears `list` before it is pushed. "--sheet=1 3" thus
    // becomes "--sheet=1,3".
    if (list != nullptr && list->isValue(word)) {
      joined.back() += ',';
      joined.back() += word;
      continue;
    }
    list = nullptr;
    joined.push_back(word);
    // A list option's first value: "--sheet 1", or "--sheet=1" in one word.
    const std::string_view before = i > 0 ? std::string_view(arguments[i - 1]) : "";
    const size_t equals = word.find('=');
    for (const ConversionOption& option : table) {
      // Only rows with isValue can go on over several words; --where is a list too, but has none
      // and takes one word each time.
      if (option.isValue == nullptr) continue;
      // The test for an empty short name matters: the first word has "" before it, which would
      // otherwise equal the short name of a row without one.
      const bool named =
          before == option.name || (*option.shortName != '\0' && before == option.shortName);
      // After the option's name the whole word must be a value; otherwise the word itself must be
      // the name, "=" and a value. The test against npos comes before substr, so equals + 1 is a
      // real position there.
      if (named ? option.isValue(word)
                : word.compare(0, equals, option.name) == 0 && equals != std::string::npos &&
                      equals == std::string_view(option.name).size() &&
                      option.isValue(std::string_view(word).substr(equals + 1)))
        list = &option;
    }
  }
  return joined;
}

}  // namespace sc5convert
