// sc5filter._sc5filter: the compiled half of the Python package.  It loads
// the filter module as sc5view does and offers the reading (workbooks,
// rows pulled in steps, whole sheets as arrays) and sc5view's conversion,
// each with the interpreter's lock released while the module reads.  The
// Python half turns its plain results into the package's objects and its
// failures into exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <variant>

#include "cell_ref.h"
#include "convert.h"
#include "cpu_count.h"
#include "deflate_pieces.h"
#include "encoding.h"
#include "formats.h"
#include "option_table.h"
#include "output_names.h"
#include "plan.h"
#include "reading.h"
#include "sc5filter.h"
#include "terminal_text.h"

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

// A failure as the Python half raises it: its code's name, errno, message.
py::tuple failureOf(const sc5host::Failure& error) {
  return py::make_tuple(sc5host::failureName(error.code), error.systemError, error.message);
}

struct PyWorkbook {
  sc5py::Workbook book;
};

// Asked by a long read that runs without the interpreter lock: takes the
// lock a moment every 50 ms to run the signal handlers, so that Ctrl-C
// stops the read; false once one raised (KeyboardInterrupt), which is then
// the thread's exception.
class Interruptible {
 public:
  bool operator()() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(50)) return true;
    last_ = now;
    py::gil_scoped_acquire locked;
    raised_ = PyErr_CheckSignals() != 0;
    return !raised_;
  }
  // Raises the handler's exception, if one raised; call with the lock held.
  void raiseIfInterrupted() const {
    if (raised_) throw py::error_already_set();
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  bool raised_ = false;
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
  return py::make_tuple(sc5host::valueKindName(cell.kind), value, py::str(cell.text), style,
                        cell.format.decimals, cell.format.thousands,
                        sc5host::alignmentName(cell.alignment), cell.value);
}

// Opens the workbook as `workbook.path` or `.opener` has it (only the
// sheet `only` when it is 0 or more); (workbook, None) or (None, failure).
py::tuple openBook(std::shared_ptr<PyWorkbook> workbook, const std::string& encoding,
                   const std::string& modulePath, int only) {
  sc5host::Encoding code = sc5host::Encoding::Cp437;
  if (!sc5host::encodingByName(encoding, code))
    throw py::value_error("unknown encoding: " + encoding);
  const sc5host::Module& module = moduleFor(modulePath);
  sc5host::Failure error;
  Interruptible interruptible;
  bool opened = false;
  {
    py::gil_scoped_release unlocked;
    opened =
        sc5py::openWorkbook(module, code, workbook->book, error, std::ref(interruptible), only);
  }
  interruptible.raiseIfInterrupted();
  if (!opened) return py::make_tuple(py::none(), failureOf(error));
  return py::make_tuple(workbook, py::none());
}

py::tuple openWorkbook(const std::string& path, const std::string& encoding,
                       const std::string& modulePath, int only) {
  auto workbook = std::make_shared<PyWorkbook>();
  workbook->book.path = path;
  return openBook(std::move(workbook), encoding, modulePath, only);
}

// A Python object held by C++ code that may drop it without the
// interpreter lock: the lock is taken to let it go.
struct HeldObject {
  py::object object;
  bool close;  // a file object, closed when let go
  explicit HeldObject(py::object held, bool file = false) : object(std::move(held)), close(file) {}
  ~HeldObject() {
    py::gil_scoped_acquire locked;
    if (close) {
      try {
        object.attr("close")();
      } catch (py::error_already_set&) {
        // A file that cannot close was read to the end already.
      }
    }
    object = py::object();
  }
  HeldObject(const HeldObject&) = delete;
  HeldObject& operator=(const HeldObject&) = delete;
};

// Reads of a binary file object of Python's (an fsspec file, say), a
// buffer at a time with the interpreter lock taken for each: seek, then
// readinto the buffer.  A Python exception is a read error; the file is
// closed when the input is done with.
int64_t readFileObject(HeldObject& file, uint64_t at, uint8_t* into, size_t size,
                       sc5host::Failure& failure) {
  py::gil_scoped_acquire locked;
  try {
    file.object.attr("seek")(at);
    size_t got = 0;
    while (got < size) {
      auto view = py::memoryview::from_memory(into + got, static_cast<py::ssize_t>(size - got));
      py::object n = file.object.attr("readinto")(view);
      const auto count = n.is_none() ? 0 : n.cast<int64_t>();
      if (count <= 0) break;
      got += static_cast<size_t>(count);
    }
    return static_cast<int64_t>(got);
  } catch (py::error_already_set& raised) {
    failure = {sc5host::FailureCode::System, EIO,
               "read error: " + py::str(raised.value()).cast<std::string>()};
    return -1;
  }
}

// A workbook read through the file objects `opener()` returns (one a
// reader), of `size` bytes, named `name` in messages.
py::tuple openStream(const py::object& opener, uint64_t size, const std::string& encoding,
                     const std::string& modulePath, int only) {
  auto workbook = std::make_shared<PyWorkbook>();
  auto held = std::make_shared<HeldObject>(opener);
  workbook->book.opener = [held,
                           size](sc5host::Failure& error) -> std::unique_ptr<sc5host::InputFile> {
    std::shared_ptr<HeldObject> file;
    {
      py::gil_scoped_acquire locked;
      try {
        file = std::make_shared<HeldObject>(held->object(), true);
      } catch (py::error_already_set& raised) {
        error = {sc5host::FailureCode::System, EIO,
                 "cannot open: " + py::str(raised.value()).cast<std::string>()};
        return nullptr;
      }
    }
    return sc5host::streamInput(
        size,
        [file](uint64_t at, uint8_t* into, size_t count, sc5host::Failure& failure) {
          return readFileObject(*file, at, into, count, failure);
        },
        error);
  };
  return openBook(std::move(workbook), encoding, modulePath, only);
}

py::list sheetsOf(const PyWorkbook& workbook) {
  py::list sheets;
  for (const sc5py::SheetInfo& sheet : workbook.book.sheets) {
    py::list columns;
    for (const sc5host::Column& column : sheet.columns)
      columns.append(py::make_tuple(column.heading, column.width));
    sheets.append(py::make_tuple(sheet.index, columns, sheet.rows, sheet.cells, sheet.dateBase,
                                 sheet.measured));
  }
  return sheets;
}

py::tuple openRows(const std::shared_ptr<PyWorkbook>& workbook, int sheet, bool raw) {
  if (sheet < 0 || sheet >= static_cast<int>(workbook->book.sheets.size()))
    throw py::index_error("no such sheet");
  auto rows = std::make_shared<PyRows>();
  rows->workbook = workbook;
  rows->reader = std::make_unique<sc5py::RowReader>(workbook->book, sheet, raw);
  sc5host::Failure error;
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

// A UTF-8 text as a str: a text of ASCII alone is copied straight into
// the str's one-byte storage, skipping the decoder.
PyObject* strOf(std::string_view text) {
  const auto size = static_cast<py::ssize_t>(text.size());
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) {
    PyObject* str = PyUnicode_DecodeUTF8(text.data(), size, "replace");
    if (str == nullptr) throw py::error_already_set();
    return str;
  }
  PyObject* str = PyUnicode_New(size, 127);
  if (str == nullptr) throw py::error_already_set();
  std::memcpy(PyUnicode_1BYTE_DATA(str), text.data(), text.size());
  return str;
}

// A vector's bytes handed to NumPy without a copy: the array owns the
// vector through a capsule.
template <typename T>
py::array_t<T> arrayOf(std::vector<T>&& data, std::vector<py::ssize_t> shape) {
  auto* owned = new std::vector<T>(std::move(data));
  py::capsule free(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(std::move(shape), owned->data(), free);
}

// A sheet as column buffers: values and kinds (columns x rows, each
// column one run), the columns that hold texts or special values, and
// those columns again as one object array (mixed columns x rows):
// numbers (and date and time serials) as floats, texts as str, the rest
// NaN.  Special values' markers are listed apart.
py::tuple sheetColumns(const std::shared_ptr<PyWorkbook>& workbook, int sheet, bool raw) {
  if (sheet < 0 || sheet >= static_cast<int>(workbook->book.sheets.size()) ||
      !workbook->book.sheets[static_cast<size_t>(sheet)].measured)
    throw py::index_error("no such sheet");
  sc5py::SheetColumns columns;
  sc5host::Failure error;
  Interruptible interruptible;
  bool read = false;
  {
    py::gil_scoped_release unlocked;
    read = sc5py::readColumns(workbook->book, sheet, raw, columns, error, std::ref(interruptible));
  }
  interruptible.raiseIfInterrupted();
  if (!read) return py::make_tuple(py::none(), failureOf(error));
  const auto rows = static_cast<size_t>(columns.rows);
  const auto width = static_cast<size_t>(columns.columns);
  // Each mixed column's place among the object array's rows, or -1.
  std::vector<py::ssize_t> slot(width, -1);
  py::list mixed;
  for (const auto& text : columns.texts) slot[static_cast<size_t>(text.column)] = 0;
  py::ssize_t count = 0;
  for (size_t c = 0; c < width; ++c)
    if (slot[c] == 0) {
      slot[c] = count++;
      mixed.append(c);
    }
  py::array objects(py::dtype("O"), std::vector<py::ssize_t>{count, columns.rows});
  auto** cells = static_cast<PyObject**>(objects.mutable_data());
  PyObject* nan = PyFloat_FromDouble(std::numeric_limits<double>::quiet_NaN());
  if (nan == nullptr) throw py::error_already_set();
  for (size_t c = 0; c < width; ++c) {
    if (slot[c] < 0) continue;
    PyObject** column = cells + static_cast<size_t>(slot[c]) * rows;
    const double* values = columns.values.data() + c * rows;
    const uint8_t* kinds = columns.kinds.data() + c * rows;
    for (size_t r = 0; r < rows; ++r) {
      const auto kind = static_cast<sc5py::Kind>(kinds[r]);
      const bool number =
          kind == sc5py::Kind::Number || kind == sc5py::Kind::Date || kind == sc5py::Kind::Time;
      PyObject* cell = number ? PyFloat_FromDouble(values[r]) : (Py_INCREF(nan), nan);
      if (cell == nullptr) {
        Py_DECREF(nan);
        throw py::error_already_set();
      }
      Py_XDECREF(column[r]);
      column[r] = cell;  // the array takes the reference
    }
  }
  Py_DECREF(nan);
  py::list specials;
  for (const auto& text : columns.texts) {
    const auto c = static_cast<size_t>(text.column);
    const auto r = static_cast<size_t>(text.row);
    if (static_cast<sc5py::Kind>(columns.kinds[c * rows + r]) != sc5py::Kind::Text) {
      specials.append(py::make_tuple(text.row, text.column, text.text));
      continue;
    }
    PyObject*& cell = cells[static_cast<size_t>(slot[c]) * rows + r];
    PyObject* str = strOf(text.text);
    Py_DECREF(cell);
    cell = str;
  }
  const std::vector<py::ssize_t> shape{columns.columns, columns.rows};
  return py::make_tuple(
      py::make_tuple(arrayOf(std::move(columns.values), shape),
                     arrayOf(std::move(columns.kinds), shape), mixed, objects, specials),
      py::none());
}

// A sheet's stored cells as arrays: rows and columns from 0, kinds,
// values as stored, and the texts as an object array of str.
py::tuple sheetCells(const std::shared_ptr<PyWorkbook>& workbook, int sheet, bool raw) {
  if (sheet < 0 || sheet >= static_cast<int>(workbook->book.sheets.size()) ||
      !workbook->book.sheets[static_cast<size_t>(sheet)].measured)
    throw py::index_error("no such sheet");
  sc5py::SheetCells cells;
  sc5host::Failure error;
  Interruptible interruptible;
  bool read = false;
  std::vector<uint32_t> first;
  {
    py::gil_scoped_release unlocked;
    read = sc5py::readCells(workbook->book, sheet, raw, cells, error, std::ref(interruptible));
    if (read) first = sc5py::firstOfEachText(cells);
  }
  interruptible.raiseIfInterrupted();
  if (!read) return py::make_tuple(py::none(), failureOf(error));
  const auto count = static_cast<py::ssize_t>(cells.rows.size());
  py::array texts(py::dtype("O"), std::vector<py::ssize_t>{count});
  auto** slots = static_cast<PyObject**>(texts.mutable_data());
  const std::string_view text(cells.text);
  for (size_t i = 0, start = 0; i < static_cast<size_t>(count); start = cells.ends[i++]) {
    // A text held before is the same str again.
    PyObject* str =
        first[i] != i ? slots[first[i]] : strOf(text.substr(start, cells.ends[i] - start));
    if (first[i] != i) Py_INCREF(str);
    Py_XDECREF(slots[i]);
    slots[i] = str;  // the array takes the reference
  }
  return py::make_tuple(py::make_tuple(arrayOf(std::move(cells.rows), {count}),
                                       arrayOf(std::move(cells.columns), {count}),
                                       arrayOf(std::move(cells.kinds), {count}),
                                       arrayOf(std::move(cells.values), {count}), texts),
                        py::none());
}

// Sets the option of Python keyword `name` in `request` from `value`; a
// list takes a list of numbers or names, or one text ("1,3").  TypeError
// for a keyword that names no option.
void setOption(sc5convert::Request& request, const std::string& name, const py::handle& value) {
  const sc5convert::ConversionOption* option =
      sc5convert::optionByKeyword(sc5convert::conversionOptions(), name);
  if (option == nullptr) throw py::type_error("unknown conversion option: " + name);
  std::visit(
      [&](auto field) {
        using Value = std::remove_reference_t<decltype(request.*field)>;
        if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
          Value& list = request.*field;
          list.clear();
          if (py::isinstance<py::str>(value) || py::isinstance<py::int_>(value))
            list.push_back(py::str(value).cast<std::string>());
          else
            for (const auto& item : value.cast<py::list>())
              list.push_back(py::str(item).cast<std::string>());
        } else {
          request.*field = value.cast<Value>();
        }
      },
      option->field);
}

// The request `sc5view -t FORMAT -o DIRECTORY/` makes, with the options
// given by their Python names; one thread a conversion, as a worker of a
// batch has a core.
sc5convert::Request requestOf(const std::string& format, const std::string& directory,
                              const py::dict& options) {
  sc5convert::Request request;
  request.format = format;
  request.output = directory.empty() || directory.back() == '/' ? directory : directory + "/";
  request.threads = 1;
  for (const auto& [key, value] : options) setOption(request, py::str(key), value);
  return request;
}

// The conversion options as the table declares them, for the batch's
// argparse: name, short name, keyword, kind, choices, range, default,
// help and the formats each is for (None: every format).
py::tuple optionTable() {
  static const sc5convert::Request defaults;
  py::list rows;
  for (const sc5convert::ConversionOption& option : sc5convert::conversionOptions()) {
    static const char* const kKinds[] = {"flag", "number", "text", "choice", "list"};
    py::dict row;
    row["name"] = option.name;
    row["short"] = option.shortName;
    row["keyword"] = option.keyword;
    row["kind"] = kKinds[static_cast<int>(sc5convert::kindOf(option))];
    row["choices"] = py::tuple(py::cast(option.choices));
    row["range"] = option.least < option.most
                       ? py::object(py::make_tuple(option.least, option.most))
                       : py::object(py::none());
    row["default"] =
        std::visit([&](auto field) { return py::cast(defaults.*field); }, option.field);
    row["help"] = option.help;
    py::object formats = py::none();
    if (option.formats != 0) {
      py::list names;
      for (const sc5convert::FormatInfo* info : sc5convert::allFormats())
        if ((info->options & option.formats) != 0) names.append(info->name);
      formats = py::tuple(names);
    }
    row["formats"] = formats;
    rows.append(row);
  }
  return py::tuple(rows);
}

// A file name, or a message naming one, as Python holds file names: the
// bytes of no UTF-8 sequence as surrogates (os.fsdecode's way), so that a
// name that is not UTF-8 reaches Python whole rather than raising.  Names
// come in as bytes (os.fsencode) for the same reason.
py::str fileSystemText(const std::string& text) {
  PyObject* decoded =
      PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

// Why a conversion of this request cannot be made (sc5view's message for
// its usage error), or None.
py::object plan(const std::string& format, const std::string& directory, const py::dict& options) {
  sc5convert::Request request = requestOf(format, directory, options);
  request.inputs = {"input.sc5"};
  sc5convert::Job job;
  std::string error;
  if (sc5convert::planJob(request, job, error)) return py::none();
  return fileSystemText(error);
}

// Converts `input` into `directory` as `sc5view -t FORMAT -o DIRECTORY/`
// does; returns whether it succeeded, the messages sc5view would print
// (none on success) and the stored cells it read.  A
// request sc5view refuses raises ValueError with sc5view's message.  The
// outputs' temporary files are named .sc5-TAG-XXXXXX for a `temporaryTag`.
py::tuple convert(const std::string& input, const std::string& directory, const std::string& format,
                  const std::string& modulePath, const py::dict& options,
                  const std::string& temporaryTag) {
  sc5convert::Request request = requestOf(format, directory, options);
  request.inputs = {input};
  sc5convert::Job job;
  std::string error;
  if (!sc5convert::planJob(request, job, error)) throw py::value_error(error);
  const sc5host::Module& module = moduleFor(modulePath);
  std::vector<std::string> messages;
  sc5host::ReadProgress read;  // the stored cells read, for the batch's manifest
  job.progress = &read;
  job.temporaryTag = temporaryTag;
  bool ok = false;
  {
    py::gil_scoped_release unlocked;
    ok = sc5convert::convertFile(module, input, job,
                                 [&](const std::string& file, const std::string& what) {
                                   messages.push_back(file + ": " + what);
                                 });
  }
  py::list said;
  for (const std::string& message : messages) said.append(fileSystemText(message));
  return py::make_tuple(ok, said, read.cells.load());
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
  m.def("open_workbook", &openWorkbook, py::arg("path"), py::arg("encoding"), py::arg("module"),
        py::arg("only") = -1);
  m.def("open_stream", &openStream, py::arg("opener"), py::arg("size"), py::arg("encoding"),
        py::arg("module"), py::arg("only") = -1);
  m.def("open_rows", &openRows);
  m.def("sheet_columns", &sheetColumns);
  m.def("sheet_cells", &sheetCells);
  m.def("plan", &plan);
  m.def("convert", &convert, py::arg("input"), py::arg("directory"), py::arg("format"),
        py::arg("module"), py::arg("options"), py::arg("temporary_tag") = "");
  m.def("sheet_index", [](const std::string& text) -> py::object {
    int index = 0;
    if (!sc5host::parseSheet(text, index)) return py::none();
    return py::int_(index);
  });
  m.def("sheet_name", &sc5host::sheetName);
  m.def("usable_cpus", &sc5host::usableCpus);
  m.def("column_range", [](const std::string& text) -> py::object {
    sc5host::ColumnRange range;
    if (!sc5host::parseColumnRange(text, range)) return py::none();
    return py::make_tuple(range.first, range.last);
  });
  m.def("column_heading", &sc5host::columnHeading);
  // A text as a terminal may be shown it (controls and bytes of no UTF-8
  // sequence written \xHH): the batch's messages go through it.
  m.def("terminal_safe",
        [](const py::bytes& text) { return sc5host::terminalSafe(std::string(text)); });
  // For each stem (folder and stem joined), the index of the stem whose
  // output names its outputs would take in any of the formats, or -1.
  m.def("name_owners",
        [](const std::vector<std::string>& stems, const std::vector<std::string>& names) {
          std::vector<sc5convert::Format> formats;
          for (const std::string& name : names) {
            const sc5convert::FormatInfo* info = sc5convert::formatNamed(name);
            if (info == nullptr) throw py::value_error("unknown format " + name);
            formats.push_back(info->format);
          }
          return sc5convert::nameOwners(stems, formats);
        });
  // The sheets (from 0) of --sheet's values in the order asked, each once;
  // None when one names no sheet.
  m.def("sheet_list", [](const std::vector<std::string>& lists) -> py::object {
    std::vector<int> sheets;
    std::string error;
    if (!sc5convert::parseSheetList(lists, sheets, error)) return py::none();
    return py::cast(sheets);
  });
  m.def("continue_lists", [](const std::vector<std::string>& arguments) {
    return sc5convert::continueLists(sc5convert::conversionOptions(), arguments);
  });
  // The path of sheet `sheet`'s page `page` (both from 1) of a conversion
  // of `base` (folder and stem joined) to `format`, or None for a file the
  // format does not make.
  m.def("output_path",
        [](const std::string& base, const std::string& format, int sheet, int page) -> py::object {
          const sc5convert::FormatInfo* info = sc5convert::formatNamed(format);
          if (info == nullptr) throw py::value_error("unknown format " + format);
          std::string path;
          if (!sc5convert::outputPath(base, *info, sheet - 1, page, path)) return py::none();
          return fileSystemText(path);
        });
  m.def("module_path", [](const std::string& path) { return moduleFor(path).path; });
  // The value kinds by their codes (the kinds of sheet_columns).
  py::list kinds;
  for (int kind = 0; kind < sc5host::kValueKinds; ++kind)
    kinds.append(sc5host::valueKindName(static_cast<sc5host::ValueKind>(kind)));
  m.attr("KINDS") = kinds;
  // The failure codes' names, each of which the Python half raises as an exception.
  py::list failures;
  for (int code = 1; code < sc5host::kFailureCodes; ++code)
    failures.append(sc5host::failureName(static_cast<sc5host::FailureCode>(code)));
  m.attr("FAILURES") = failures;
  // The formats by name, each with the extensions of its outputs (the
  // first names them), in the table's order; the code pages by name.
  py::dict formats;
  for (const sc5convert::FormatInfo* info : sc5convert::allFormats()) {
    py::list extensions;
    for (const char* extension : info->extensions)
      if (extension != nullptr) extensions.append(extension);
    formats[info->name] = py::tuple(extensions);
  }
  m.attr("FORMATS") = formats;
  m.attr("OPTIONS") = optionTable();
  py::list encodings;
  for (const sc5host::EncodingName& encoding : sc5host::kEncodings) encodings.append(encoding.name);
  m.attr("ENCODINGS") = py::tuple(encodings);
  // The libraries this build deflates workbooks with: zlib, and ISA-L where
  // it is linked in or was loaded at run time.
  const bool isal =
      std::string(sc5convert::deflateMethod(sc5convert::Compression::Fast)).starts_with("ISA-L");
  m.attr("LINKED") = isal ? py::make_tuple("zlib", "isal") : py::make_tuple("zlib");
}
