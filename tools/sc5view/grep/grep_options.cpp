// Parsing grep's command line with CLI11, its letters as grep's.
#include "grep_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "terminal_text.h"

namespace sc5view {

// Binds each option to a field of `o`, so one that is not given keeps the default set in
// GrepOptions. Only the -c, -l and -L flags go through locals, since together they choose the
// single value of `o.listing` once parsing is done.
int parseGrepOptions(int argc, char** argv, GrepOptions& o) {
  CLI::App app{"sc5view grep: finds the cells of SuperCalc 5 files whose text matches a pattern"};
  app.name("sc5view grep");
  app.add_option("pattern", o.pattern, "The regular expression (PCRE2), or with -F a fixed text")
      ->required();
  app.add_option("paths", o.paths,
                 "Files and folders (a folder's *.sc5 files, its subfolders too); the current "
                 "folder when none is given");
  app.add_flag("-i,--ignore-case", o.match.ignoreCase, "Regardless of case");
  app.add_flag("-F,--fixed-strings", o.match.fixed, "The pattern is a fixed text");
  app.add_flag("-w,--word-regexp", o.match.word, "Only matches that are whole words");
  app.add_flag("-v,--invert-match", o.invert, "The stored cells that do not match");
  bool count = false, withMatch = false, withoutMatch = false;
  app.add_flag("-c,--count", count, "Each file's number of selected cells");
  app.add_flag("-l,--files-with-matches", withMatch,
               "Only the names of files with a selected cell");
  app.add_flag("-L,--files-without-match", withoutMatch,
               "Only the names of files without a selected cell");
  // The check covers only a number that is given, so 0 is accepted while the default of -1, no
  // limit, cannot be typed.
  app.add_option("-m,--max-count", o.maxCount, "At most N selected cells a file")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("-q,--quiet", o.quiet, "Write nothing; exit 0 at the first selected cell");
  app.add_flag("--json", o.json,
               "A JSON Lines record a selected cell: file, sheet, name, cell, kind, value, text");
  app.add_flag("--value", o.value,
               "Search the stored values (a number's shortest digits) instead of the shown texts");
  app.add_flag("--unordered", o.unordered, "Each file's lines as soon as it is searched");
  app.add_option("--color,--colour", o.color,
                 "Colour: auto (on a terminal, unless NO_COLOR), always, never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app.add_option("--encoding", o.encoding, "Code page of the files' text (cp437 by default)");
  // The range starts at 1, so the field's 0 can only mean that -j was not given.
  app.add_option("-j,--jobs", o.jobs,
                 "Files searched side by side (by default the CPUs the process may use)")
      ->check(CLI::Range(1, 256));
  app.add_option("--module", o.modulePath, "The filter module to load");
  try {
    // CLI11 reports --help as an exception too, one derived from ParseError, so its handler has to
    // come first or help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The message may quote an argument as typed, hence terminalSafe.
    std::fprintf(stderr,
                 "sc5view grep: %s\nusage: sc5view grep [OPTIONS] PATTERN [FILE|DIR]...\n"
                 "Try 'sc5view grep --help' for more information.\n",
                 sc5host::terminalSafe(e.what()).c_str());
    return 2;
  }
  // The order of these tests settles a mix of the flags, wherever each stands on the command line:
  // -c -l lists as -l, and -L -c as -L.
  if (withMatch) {
    o.listing = GrepListing::FilesWith;
  } else if (withoutMatch) {
    o.listing = GrepListing::FilesWithout;
  } else if (count) {
    o.listing = GrepListing::Count;
  }
  if (o.paths.empty()) o.paths.emplace_back(".");
  return -1;
}

}  // namespace sc5view
