// A conversion as a front end asks for it, in the user's own words and not
// yet checked: what the planner (plan.h) turns into a job.  The defaults
// here are the conversion options' defaults (option_table.h reads them).
#pragma once

#include <string>
#include <vector>

namespace sc5convert {

struct Request {
  std::vector<std::string> inputs;
  std::string format;  // a format's name (any case); empty: the output's extension, else the grid
  std::string output;  // empty or "-": standard output; a directory, or DIR/; else a file
  std::vector<std::string> sheets;  // numbers from 1 or names ("Sheet2"), each maybe a list
                                    // ("1,3"), in the order asked; empty: every sheet
  std::string columns;              // "B:F"; empty: every column
  std::string encoding = "cp437";
  bool raw = false;     // values as stored: shortest numbers, date serials
  bool values = false;  // numbers as stored, dates and times as dates (ISO 8601 in data formats)
  std::string dateFormat, timeFormat;
  std::string missing;  // what --values writes in CSV and TSV for errors, infinities, NaNs and
                        // fill cells (given, it means --values); empty: an empty field
  int headerRow = 0;    // 1-based: that row first, the rows above it left out; 0: none
  std::string rows;     // "5:900" or "5:", 1-based and inclusive; empty: every row
  std::vector<std::string> where;  // conditions, as "C > 1000", each a row must meet
  std::string sort;                // sort keys, as "C,-B"; empty: the file's order
  std::string delimiter = ",";     // one character, or "\t"
  bool bom = false;
  bool safeCsv = false;
  std::string compression = "fast";  // of a workbook: fast or small
  int width = 0;                     // the grid's line width; 0: unlimited
  int threads = 0;                   // for one input's conversion; 0: as the process may use CPUs
  int jobs = 1;                      // inputs converted at once
  bool listSheets = false;
  bool describe = false;  // --info: the file described first, then its sheets
};

}  // namespace sc5convert
