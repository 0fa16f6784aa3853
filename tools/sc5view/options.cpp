// Parsing the command line with CLI11.
#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <variant>

#include "formats.h"
#include "terminal_text.h"

#ifndef SC5VIEW_VERSION
#define SC5VIEW_VERSION "unknown"
#endif

namespace sc5view {

using sc5convert::formatNames;
using sc5convert::Request;

namespace {

using sc5convert::ConversionOption;
using sc5convert::OptionKind;

// The conversion options, each from its row of the table.
void addConversionOptions(CLI::App& app, sc5convert::Request& r,
                          const std::vector<ConversionOption>& table) {
  // Each row's `field` points to a member of Request, so CLI11 writes the parsed value straight
  // into `r`. std::get throws std::bad_variant_access when a row's kind and its member's type
  // disagree.
  for (const ConversionOption& option : table) {
    const std::string names = *option.shortName != '\0'
                                  ? std::string(option.shortName) + "," + option.name
                                  : std::string(option.name);
    switch (kindOf(option)) {
      case OptionKind::Flag:
        app.add_flag(names, r.*std::get<bool sc5convert::Request::*>(option.field), option.help);
        break;
      case OptionKind::Number: {
        CLI::Option* added = app.add_option(
            names, r.*std::get<int sc5convert::Request::*>(option.field), option.help);
        // Bounds apply only when least is below most: 0 and 0 leave the number unchecked, while 1
        // and 9 accept both ends and everything between.
        if (option.least < option.most) added->check(CLI::Range(option.least, option.most));
        break;
      }
      case OptionKind::Text:
        app.add_option(names, r.*std::get<std::string sc5convert::Request::*>(option.field),
                       option.help);
        break;
      case OptionKind::Choice: {
        CLI::Option* added = app.add_option(
            names, r.*std::get<std::string sc5convert::Request::*>(option.field), option.help);
        // transform rewrites the word to the list's own spelling, so later code can compare it
        // exactly; check only accepts or refuses it.
        if (option.anyCase)
          added->transform(CLI::IsMember(option.choices, CLI::ignore_case));
        else
          added->check(CLI::IsMember(option.choices));
        break;
      }
      case OptionKind::List:
        // Each use of the option takes one value, and the uses add up in the vector. Without
        // allow_extra_args(false) it would go on to take the words after it, input files among
        // them.
        app.add_option(names,
                       r.*std::get<std::vector<std::string> sc5convert::Request::*>(option.field),
                       option.help)
            ->allow_extra_args(false);
        break;
    }
  }
}

// The whole command line: sc5view's own options around the conversion's.
void addOptions(CLI::App& app, Options& o, const std::vector<ConversionOption>& table) {
  // CLI11 keeps references to these fields and fills them during the parse, so `o` must outlive
  // the use of `app`.
  sc5convert::Request& r = o.request;
  app.add_option("files", r.inputs, "SuperCalc 5 files to show or convert (- for standard input)");
  app.add_option("-t,--to", r.format, "Output format")
      ->transform(CLI::IsMember(sc5convert::formatNames(), CLI::ignore_case));
  app.add_option("-o,--output", r.output,
                 "Output file, directory (DIR/: one output per input, per sheet for CSV and TSV) "
                 "or - for standard output");
  app.add_flag("--list-sheets", r.listSheets,
               "List each sheet with its number and size (with -t json or jsonl, as data)");
  // The place of this call sets where --help lists the table's options. A row must not reuse a
  // name registered here, or CLI11 throws while adding it, outside the try block of parseOptions.
  addConversionOptions(app, r, table);
  app.add_flag("--info", o.info,
               "Show the module's information items and where it was loaded from; with files, "
               "what each holds");
  app.add_option("-j,--jobs", r.jobs, "Convert this many files in parallel (with -o DIR/)")
      ->check(CLI::Range(1, 256));
  app.add_flag("--view", o.view,
               "Show the file in the interactive view (the default for one file on a terminal)");
  app.add_flag("--no-view", o.noView, "Print the grid even on a terminal");
  app.add_flag("-q,--quiet", o.quiet, "No progress line");
  app.add_option("--module", o.modulePath,
                 "The filter module to load, as given (relative to the current directory)");
  app.set_version_flag("--version", std::string("sc5view ") + SC5VIEW_VERSION);
}

constexpr const char* kDescription =
    "sc5view: shows and converts SuperCalc 5 spreadsheet files\n"
    "sc5view grep PATTERN [FILE|DIR]...: finds the cells that match (sc5view grep --help)";

}  // namespace

int usageError(const std::string& what) {
  // The message can repeat words from the command line, so it goes through terminalSafe before it
  // is printed.
  std::fprintf(stderr,
               "sc5view: %s\nusage: sc5view [OPTIONS] FILE...\n"
               "Try 'sc5view --help' for more information.\n",
               sc5host::terminalSafe(what).c_str());
  return 2;
}

// argv[0] is left out of the words parsed, so argc 3 gives two words; with argc 0 the list is
// simply empty.
int parseOptions(int argc, char** argv, Options& o, const std::vector<ConversionOption>& table) {
  CLI::App app{kDescription};
  addOptions(app, o, table);
  app.name(argc > 0 ? argv[0] : "sc5view");
  // CLI11 takes the words in reverse order, the first last.
  std::vector<std::string> words = sc5convert::continueLists(
      table, std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  std::reverse(words.begin(), words.end());
  try {
    // The help and version exceptions derive from ParseError, so their handlers must stand before
    // its own. For them app.exit prints the text and gives 0.
    app.parse(words);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usageError(e.what());
  }
  // Tested after the parse, because --info is allowed without files and a required `files` option
  // would refuse that.
  if (o.request.inputs.empty() && !o.info) return usageError("no input file given");
  o.request.describe = o.info;
  return -1;
}

std::string helpText(const std::vector<ConversionOption>& table) {
  CLI::App app{kDescription, "sc5view"};
  // Gives the options fields to refer to, and must still exist when help() runs.
  Options unused;
  addOptions(app, unused, table);
  return app.help();
}

bool wantsView(const Options& o, bool terminal, std::string& error) {
  const sc5convert::Request& r = o.request;
  // Each of these turns the default view off silently, but makes an explicit --view an error.
  const bool converting =
      !r.format.empty() || !r.output.empty() || r.listSheets || o.info || r.width != 0;
  if (o.view && o.noView) {
    error = "--view and --no-view cannot be used together";
    return false;
  }
  // Without --view no error is set: one file on a terminal gives true, two files or redirected
  // output give false.
  if (!o.view) return !o.noView && terminal && !converting && r.inputs.size() == 1;
  if (converting) {
    error =
        "--view shows a file in the terminal; it cannot be used with -t, -o, --list-sheets "
        "or --info";
  } else if (r.inputs.size() != 1) {
    error = "--view shows one file at a time";
  } else if (!terminal) {
    error = "--view needs a terminal (standard output is not one)";
  } else {
    return true;
  }
  return false;
}

}  // namespace sc5view
