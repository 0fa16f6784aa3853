// XLSX through libxlsxwriter in constant-memory mode (rows are written in
// order and flushed): texts as strings, numbers as numbers with their
// workbook number format, dates as date serials, column widths and
// alignments; special values as visible markers.
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "calendar.h"
#include "writer.h"

namespace sc5view {

namespace {

using sc5host::CellKind;

class XlsxWriter : public FormatWriter {
 public:
  XlsxWriter(Output& output, const WriteOptions& options) : FormatWriter(output, options) {
    output_->closeStream();
    lxw_workbook_options workbookOptions{};
    workbookOptions.constant_memory = LXW_TRUE;
    workbookOptions.use_zip64 = LXW_TRUE;
    workbook_ = workbook_new_opt(output_->temporaryPath().c_str(), &workbookOptions);
    // A creation time of our own: the library would otherwise take the
    // clock and call gmtime(), whose static buffer races between threads.
    if (workbook_ != nullptr) {
      properties_.created = static_cast<time_t>(options.created);
      workbook_set_properties(workbook_, &properties_);
    }
  }

  ~XlsxWriter() override {
    // Not finished: the library can only write the workbook out, so the
    // file it writes is removed again.
    if (workbook_ == nullptr) return;
    closeEmptySheetFiles(workbook_);
    workbook_close(workbook_);
    std::remove(output_->temporaryPath().c_str());
  }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    dateBase_ = sheet.dateBase;
    if (workbook_ == nullptr) return;
    const std::string name = sc5host::sheetName(sheet.index);
    sheet_ = workbook_add_worksheet(workbook_, name.c_str());
    if (sheet_ == nullptr) return;
    for (size_t c = options_.range.first; c < sheet.columns.size(); ++c)
      worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                           sheet.columns[c].width, nullptr);
  }

  void cell(const sc5host::Cell& cell) override {
    if (sheet_ == nullptr || cell.kind == CellKind::Empty || cell.column > 16383) return;
    const auto row = static_cast<lxw_row_t>(cell.row);
    const auto col = static_cast<lxw_col_t>(cell.column);
    switch (cell.kind) {
      case CellKind::Text: {
        const std::string text = sc5host::toUtf8(cell.text, options_.encoding);
        if (!text.empty())
          worksheet_write_string(sheet_, row, col, text.c_str(), format("", textAlign(cell)));
        break;
      }
      case CellKind::Number: {
        const sc5host::NumberFormat number = sc5host::numberFormat(cell.display);
        const bool date = sc5host::isDateOrTime(number);
        const double value = date ? sc5host::workbookSerial(cell.value, dateBase_) : cell.value;
        worksheet_write_number(
            sheet_, row, col, value,
            format(sc5host::workbookFormat(number), numberAlign(cell.alignment)));
        break;
      }
      default:
        worksheet_write_string(sheet_, row, col, sc5host::specialMarker(cell.kind, cell.value),
                               format("", numberAlign(cell.alignment)));
    }
  }

  bool finish(std::string& error) override {
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    errno = 0;
    // Packing (compressing the sheets into the file) is the long part.
    if (options_.packing != nullptr) ++*options_.packing;
    if (workbook != nullptr) closeEmptySheetFiles(workbook);
    const lxw_error result =
        workbook == nullptr ? LXW_ERROR_CREATING_XLSX_FILE : workbook_close(workbook);
    if (options_.packing != nullptr) --*options_.packing;
    if (result != LXW_NO_ERROR) {
      // The system's reason where there is one ("No space left on device").
      error = std::string("cannot write: ") +
              (errno != 0 ? std::strerror(errno) : lxw_strerror(result));
      output_->abandon();
      return false;
    }
    return output_->complete(error);
  }

 private:
  // In constant-memory mode the library keeps a temporary file a worksheet
  // for its rows, and closes it only when it copies rows out: a worksheet
  // without a row keeps its file open past workbook_close, one descriptor
  // lost for every empty sheet of every workbook a process writes.  Such a
  // file holds nothing, and the library reads it for no empty sheet.
  static void closeEmptySheetFiles(lxw_workbook* workbook) {
    lxw_worksheet* sheet = nullptr;
    LXW_FOREACH_WORKSHEET(sheet, workbook) {
      if (sheet->dim_rowmin == LXW_ROW_MAX && sheet->optimize_tmpfile != nullptr) {
        std::fclose(sheet->optimize_tmpfile);
        sheet->optimize_tmpfile = nullptr;
      }
    }
  }

  static uint8_t textAlign(const sc5host::Cell& cell) {
    switch (cell.alignment) {
      case FxAlignRight: return LXW_ALIGN_RIGHT;
      case FxAlignCentre: return LXW_ALIGN_CENTER;
      case FxAlignRepeat: return LXW_ALIGN_FILL;
      default: return LXW_ALIGN_LEFT;
    }
  }

  static uint8_t numberAlign(uint32_t alignment) {
    switch (alignment) {
      case FxAlignLeft: return LXW_ALIGN_LEFT;
      case FxAlignCentre: return LXW_ALIGN_CENTER;
      default: return LXW_ALIGN_RIGHT;
    }
  }

  lxw_format* format(const std::string& numberFormat, uint8_t align) {
    const auto key = std::make_pair(numberFormat, align);
    auto found = formats_.find(key);
    if (found != formats_.end()) return found->second;
    lxw_format* f = workbook_add_format(workbook_);
    if (!numberFormat.empty() && numberFormat != "General")
      format_set_num_format(f, numberFormat.c_str());
    format_set_align(f, align);
    formats_.emplace(key, f);
    return f;
  }

  lxw_doc_properties properties_{};
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  int32_t dateBase_ = 0;
  std::map<std::pair<std::string, uint8_t>, lxw_format*> formats_;
};

}  // namespace

std::unique_ptr<FormatWriter> makeXlsxWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<XlsxWriter>(output, options);
}

}  // namespace sc5view
