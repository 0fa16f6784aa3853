// sc5filter._sc5filter: the compiled half of the Python package.  It loads
// the filter module as sc5view does and offers the reading (workbooks,
// rows pulled in steps, whole sheets as arrays) and sc5view's conversion,
// each with the interpreter's lock released while the module reads.  The
// Python half turns its plain results into the package's objects and its
// failures into exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <map>
#include <mutex>

#include "convert.h"
#include "formats.h"
#include "reading.h"
#include "sc5filter.h"

namespace py = pybind11;

namespace {

// Loaded modules by the path asked for ("" for the usual places); each
// stays loaded for the life of the process.
std::mutex modulesLock;
std::map<std::string, sc5host::Module> modules;

const sc5host::Module& moduleFor(const std::string& path) {
  std::lock_guard<std::mutex> hold(modulesLock);
  auto found = modules.find(path);
  if (found != modules.end()) return found->second;
  sc5host::Module module;
  std::string error;
  if (!sc5host::loadModule(path, module, error)) throw py::import_error(error);
  return modules.emplace(path, std::move(module)).first->second;
}

const char* failureName(sc5py::Failure failure) {
  switch (failure) {
    case sc5py::Failure::NotSuperCalc5: return "format";
    case sc5py::Failure::System: return "system";
    case sc5py::Failure::Memory: return "memory";
    default: return "";
  }
}

py::tuple failureOf(const sc5py::OpenError& error) {
  return py::make_tuple(failureName(error.failure), error.systemError, error.message);
}

struct PyWorkbook {
  sc5py::Workbook book;
};

// Rows of one sheet; one thread at a time reads them.
struct PyRows {
  std::shared_ptr<PyWorkbook> workbook;  // kept alive while rows are read
  std::unique_ptr<sc5py::RowReader> reader;
  std::mutex lock;
};

py::object cellTuple(const sc5py::CellValue& cell) {
  py::object value = py::none();
  py::object style = py::none();
  switch (cell.kind) {
    case sc5py::Kind::Text: value = py::str(cell.text); break;
    case sc5py::Kind::Number: value = py::float_(cell.value); break;
    case sc5py::Kind::Date:
    case sc5py::Kind::Time: value = py::float_(cell.days); break;
    default: break;
  }
  if (cell.kind == sc5py::Kind::Number || cell.kind == sc5py::Kind::Date ||
      cell.kind == sc5py::Kind::Time)
    style = py::str(sc5host::styleName(cell.format.style));
  return py::make_tuple(sc5py::kindName(cell.kind), value, py::str(cell.text), style,
                        cell.format.decimals, cell.format.thousands,
                        sc5host::alignmentName(cell.alignment), cell.value);
}

py::tuple openWorkbook(const py::object& source, bool isPath, const std::string& encoding,
                       const std::string& modulePath) {
  sc5host::Encoding code = sc5host::Encoding::Cp437;
  if (!sc5host::encodingByName(encoding, code))
    throw py::value_error("unknown encoding: " + encoding);
  const sc5host::Module& module = moduleFor(modulePath);
  sc5py::Source where;
  if (isPath) {
    where.path = source.cast<std::string>();
  } else {
    const std::string bytes = source.cast<std::string>();  // a copy the readers share
    where.bytes = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
  }
  auto workbook = std::make_shared<PyWorkbook>();
  sc5py::OpenError error;
  bool opened = false;
  {
    py::gil_scoped_release unlocked;
    opened = sc5py::openWorkbook(module, std::move(where), code, workbook->book, error);
  }
  if (!opened) return py::make_tuple(py::none(), failureOf(error));
  return py::make_tuple(workbook, py::none());
}

py::list sheetsOf(const PyWorkbook& workbook) {
  py::list sheets;
  for (const sc5py::SheetInfo& sheet : workbook.book.sheets) {
    py::list columns;
    for (const sc5host::Column& column : sheet.columns)
      columns.append(py::make_tuple(column.heading, column.width));
    sheets.append(py::make_tuple(sheet.index, columns, sheet.rows, sheet.cells, sheet.dateBase));
  }
  return sheets;
}

py::tuple openRows(const std::shared_ptr<PyWorkbook>& workbook, int sheet, bool raw) {
  if (sheet < 0 || sheet >= static_cast<int>(workbook->book.sheets.size()))
    throw py::index_error("no such sheet");
  auto rows = std::make_shared<PyRows>();
  rows->workbook = workbook;
  rows->reader = std::make_unique<sc5py::RowReader>(workbook->book, sheet, raw);
  sc5py::OpenError error;
  bool opened = false;
  {
    py::gil_scoped_release unlocked;
    opened = rows->reader->open(error);
  }
  if (!opened) return py::make_tuple(py::none(), failureOf(error));
  return py::make_tuple(rows, py::none());
}

py::list nextRows(PyRows& rows, size_t count) {
  std::vector<std::vector<sc5py::CellValue>> read;
  {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> hold(rows.lock);
    read = rows.reader->next(count);
  }
  py::list out;
  for (const auto& row : read) {
    py::tuple cells(row.size());
    for (size_t i = 0; i < row.size(); ++i) cells[i] = cellTuple(row[i]);
    out.append(std::move(cells));
  }
  return out;
}

py::tuple sheetColumns(const std::shared_ptr<PyWorkbook>& workbook, int sheet, bool raw) {
  if (sheet < 0 || sheet >= static_cast<int>(workbook->book.sheets.size()))
    throw py::index_error("no such sheet");
  auto columns = std::make_unique<sc5py::SheetColumns>();
  sc5py::OpenError error;
  bool read = false;
  {
    py::gil_scoped_release unlocked;
    read = sc5py::readColumns(workbook->book, sheet, raw, *columns, error);
  }
  if (!read) return py::make_tuple(py::none(), failureOf(error));
  const auto shape = std::vector<py::ssize_t>{columns->rows, columns->columns};
  py::array_t<double> values(shape, columns->values.data());
  py::array_t<uint8_t> kinds(shape, columns->kinds.data());
  // A column holding texts or special values is also an object array:
  // numbers (and date and time serials) as floats, texts as str, the rest
  // NaN; special values' markers are listed apart.
  const auto rows = static_cast<size_t>(columns->rows);
  const auto width = static_cast<size_t>(columns->columns);
  std::vector<bool> mixed(width, false);
  for (const auto& text : columns->texts) mixed[static_cast<size_t>(text.column)] = true;
  std::vector<std::vector<PyObject*>> cells(width);
  const py::float_ nan(std::numeric_limits<double>::quiet_NaN());
  for (size_t c = 0; c < width; ++c) {
    if (!mixed[c]) continue;
    cells[c].resize(rows);
    for (size_t r = 0; r < rows; ++r) {
      const size_t at = r * width + c;
      const auto kind = static_cast<sc5py::Kind>(columns->kinds[at]);
      const bool number =
          kind == sc5py::Kind::Number || kind == sc5py::Kind::Date || kind == sc5py::Kind::Time;
      cells[c][r] = number ? PyFloat_FromDouble(columns->values[at]) : nan.inc_ref().ptr();
    }
  }
  py::list specials;
  for (const auto& text : columns->texts) {
    PyObject*& cell = cells[static_cast<size_t>(text.column)][static_cast<size_t>(text.row)];
    const auto kind = static_cast<sc5py::Kind>(
        columns->kinds[static_cast<size_t>(text.row) * width + static_cast<size_t>(text.column)]);
    if (kind != sc5py::Kind::Text) {
      specials.append(py::make_tuple(text.row, text.column, text.text));
      continue;
    }
    PyObject* str = PyUnicode_DecodeUTF8(text.text.data(),
                                         static_cast<py::ssize_t>(text.text.size()), "replace");
    if (str == nullptr) throw py::error_already_set();
    Py_DECREF(cell);
    cell = str;
  }
  py::list objects;
  for (size_t c = 0; c < width; ++c) {
    if (!mixed[c]) {
      objects.append(py::none());
      continue;
    }
    py::array column(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)});
    auto** slots = static_cast<PyObject**>(column.mutable_data());
    for (size_t r = 0; r < rows; ++r) {
      Py_XDECREF(slots[r]);
      slots[r] = cells[c][r];  // the array takes the reference
    }
    objects.append(std::move(column));
  }
  return py::make_tuple(py::make_tuple(values, kinds, objects, specials), py::none());
}

// Workbooks written by one process one at a time: the workbook library
// reads the clock through the C library's shared gmtime buffer.
std::mutex workbookLock;

// Converts `input` into `directory` as `sc5view -t FORMAT -o DIRECTORY/`
// does; returns the messages sc5view would print (none on success).
py::tuple convert(const std::string& input, const std::string& directory, const std::string& format,
                  const std::string& modulePath, bool raw, const std::string& encoding,
                  const std::string& dateFormat, const std::string& timeFormat) {
  const sc5view::FormatInfo* info = sc5view::formatNamed(format);
  if (info == nullptr) throw py::value_error("unknown format: " + format);
  sc5view::Job job;
  job.format = info->format;
  job.destination = sc5view::Destination::Directory;
  job.output = directory;
  job.inputs = {input};
  sc5view::useFormatDefaults(job);
  job.write.render.raw = raw;
  job.write.render.dateFormat = dateFormat;
  job.write.render.timeFormat = timeFormat;
  if (!sc5host::encodingByName(encoding, job.write.encoding))
    throw py::value_error("unknown encoding: " + encoding);
  const sc5host::Module& module = moduleFor(modulePath);
  std::vector<std::string> messages;
  bool ok = false;
  {
    py::gil_scoped_release unlocked;
    std::unique_lock<std::mutex> hold(workbookLock, std::defer_lock);
    if (job.format == sc5view::Format::Xlsx) hold.lock();
    ok = sc5view::convertFile(module, input, job,
                              [&](const std::string& file, const std::string& what) {
                                messages.push_back(file + ": " + what);
                              });
  }
  return py::make_tuple(ok, messages);
}

}  // namespace

PYBIND11_MODULE(_sc5filter, m) {
  m.doc() = "The compiled half of sc5filter; use the sc5filter package instead.";
  m.attr("__version__") = SC5FILTER_VERSION_STRING;
  py::class_<PyWorkbook, std::shared_ptr<PyWorkbook>>(m, "_Workbook")
      .def_property_readonly("sheets", &sheetsOf)
      .def_property_readonly("truncated_sheet",
                             [](const PyWorkbook& w) { return w.book.truncatedSheet; });
  py::class_<PyRows, std::shared_ptr<PyRows>>(m, "_Rows").def("next", &nextRows);
  m.def("open_workbook", &openWorkbook);
  m.def("open_rows", &openRows);
  m.def("sheet_columns", &sheetColumns);
  m.def("convert", &convert);
  m.def("module_path", [](const std::string& path) { return moduleFor(path).path; });
  py::list formats;
  for (const std::string& name : sc5view::formatNames()) formats.append(name);
  m.attr("FORMATS") = formats;
}
