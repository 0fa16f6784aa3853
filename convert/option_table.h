// The conversion options, one table: each option's names, its value and
// the values it allows, its help line, the formats it means something for
// and the options it cannot be used with.  Every front end is made from it:
// sc5view's parser and --help (tools/sc5view/options.cpp), the keywords of
// the Python extension's plan and convert, and through the extension's
// OPTIONS the batch's argparse; the planner checks a request against it.
// The man page, the shell completions and the Python stub are held
// against it by tests/python/test_options.py.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "request.h"

namespace sc5convert {

// Where an option's value lives in a Request; its type is the option's:
// a flag, a number, a text (maybe one of a few), or a list of texts.
using OptionField = std::variant<bool Request::*, int Request::*, std::string Request::*,
                                 std::vector<std::string> Request::*>;

enum class OptionKind { Flag, Number, Text, Choice, List };

// A request that gives both an option and `other` is refused in `words`.
struct OptionRefusal {
  const char* other;  // the other option's long name
  const char* words;
};

struct ConversionOption {
  const char* name;       // the long name, as "--date-format"
  const char* shortName;  // as "-x", or ""
  const char* keyword;    // the Python name, as "date_format"
  OptionField field;
  const char* help;                       // one line, for --help and the batch's help
  std::vector<std::string> choices = {};  // the values a text may take; empty: any
  bool anyCase = false;                   // the choices in any case
  int least = 0, most = 0;                // a number's range, when it is given
  unsigned formats = 0;  // FormatOption bits of the formats it is for; 0: every one
  std::vector<OptionRefusal> refuses = {};
  // For a list: whether a word is one of its values (lists are given as
  // "1,3", or as words one after another: see continueLists).
  bool (*isValue)(std::string_view word) = nullptr;
};

// The table, in the order --help lists it.
//
// Adding an option is adding its row in option_table.cpp and its field to
// Request (request.h), with the field's default; planJob then reads the
// field into the job (and checks what the row cannot say).  sc5view's
// parser, its help, the Python keywords and the batch's argparse follow
// from the row.  Add the option's entry to doc/sc5view.1 (OPTIONS), to
// packaging/completion/sc5view.bash and _sc5view, and its keyword to
// ConversionOptions in python/sc5filter/_sc5filter.pyi: the tests of
// test_options.py fail until each has it.
const std::vector<ConversionOption>& conversionOptions();

OptionKind kindOf(const ConversionOption& option);
// The option of a Python keyword, or of a long name; null when none.
const ConversionOption* optionByKeyword(const std::vector<ConversionOption>& table,
                                        std::string_view keyword);
const ConversionOption* optionByName(const std::vector<ConversionOption>& table,
                                     std::string_view name);
// Whether `request` gives the option a value other than its default.
bool given(const ConversionOption& option, const Request& request);

// Each option's value is of the values it allows: false with `error`, in
// the words sc5view's parser uses, for the first that is not.
bool checkOptionValues(const std::vector<ConversionOption>& table, const Request& request,
                       std::string& error);
// No option given that the format takes no notice of (its FormatOption
// bits, as formats.h lists them), nor two options that refuse each other.
bool checkOptionFormats(const std::vector<ConversionOption>& table, const Request& request,
                        unsigned formatOptions, const char* formatName, std::string& error);
bool checkOptionRefusals(const std::vector<ConversionOption>& table, const Request& request,
                         std::string& error);

// A command line with a list option's further values joined to its first:
// `--sheet 1 3 FILE` becomes `--sheet 1,3 FILE`, the words after the
// option's value taken as long as each is one of its values.  `--` ends
// the options; a file whose name is a sheet's is given as ./3.
std::vector<std::string> continueLists(const std::vector<ConversionOption>& table,
                                       const std::vector<std::string>& arguments);

}  // namespace sc5convert
