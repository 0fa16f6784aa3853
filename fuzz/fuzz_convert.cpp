// Fuzz target: the whole conversion, file bytes in, every format's writer
// out, in memory; a workbook is read back as its readers read it.  Each output is held to a bound
// on its size per input byte: a row's line may be as wide as every column at its widest (256 x 254
// characters) for the few bytes of one far cell, so the bound is that many bytes per input byte,
// plus a fixed allowance; passing it is a finding, never cut short.  The input's bytes are
// also made safe for a terminal, as a name and as the grid's characters, and the grid's output is
// held to what a terminal may be sent: no control but the line end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert.h"
#include "formats.h"
#include "grid_row.h"
#include "host_file.h"
#include "linked_module.h"
#include "open_descriptors.h"
#include "reader.h"
#include "terminal_text.h"
#include "workbook_check.h"

namespace {

constexpr size_t kBytesPerInputByte = 256 * 254;
constexpr size_t kAllowance = 1 << 20;

struct Counter {
  size_t written = 0;
  size_t bound = 0;
  const char* format = "";
  std::string* kept = nullptr;  // the bytes, where they are checked
};

ssize_t countWrite(void* cookie, const char* bytes, size_t size) {
  auto& counter = *static_cast<Counter*>(cookie);
  counter.written += size;
  if (counter.written > counter.bound) {
    std::fprintf(stderr, "%s output passed its bound: %zu bytes > %zu\n", counter.format,
                 counter.written, counter.bound);
    std::abort();
  }
  if (counter.kept != nullptr) counter.kept->append(bytes, size);
  return static_cast<ssize_t>(size);
}

// The offset of the first byte of `text` that a terminal may not be sent
// raw (a line end aside, and a byte from 0xA0 up of no UTF-8 sequence,
// which the grid passes on for --encoding raw when `rawLetters`), or npos.
size_t firstUnsafe(std::string_view text, bool rawLetters) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (const size_t n = sc5host::printableLength(text.substr(i)); n > 0) {
      i += n;
    } else if (byte == '\n' || (rawLetters && byte >= 0xA0)) {
      ++i;
    } else {
      return i;
    }
  }
  return std::string_view::npos;
}

void mustBeSafe(const char* what, std::string_view text, bool rawLetters) {
  const size_t at = firstUnsafe(text, rawLetters);
  if (at == std::string_view::npos) return;
  std::fprintf(stderr, "%s holds byte 0x%02x at %zu, unsafe for a terminal\n", what,
               static_cast<unsigned>(static_cast<unsigned char>(text[at])), at);
  std::abort();
}

// The input as a file name and as a cell's text in the grid.
void checkTerminalText(const std::vector<uint8_t>& file) {
  const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  const std::string safe = sc5host::terminalSafe(bytes);
  mustBeSafe("a name made safe", safe, false);
  if (safe.find('\n') != std::string::npos) {
    std::fprintf(stderr, "a name made safe holds a line end\n");
    std::abort();
  }
  std::string shown;
  for (const std::string_view glyph : sc5convert::glyphs(bytes)) shown += glyph;
  mustBeSafe("the grid's characters", shown, true);
}

// Columns A to AF: a file may declare 32768 rows of 256 columns, whose walk
// under the sanitizers would cost a minute an input; the full width is the
// module's own fuzz targets' and the views' tests' to cover.
constexpr sc5host::ColumnRange kColumns{0, 31};

void convertTo(const sc5convert::FormatInfo& format, const std::vector<uint8_t>& file) {
  sc5host::Reader reader(sc5fuzz::linkedModule(), sc5host::memoryInput(file), kColumns);
  sc5host::Failure failure;
  if (!reader.open(failure)) return;
  std::string error;
  // A workbook is read back as its readers read it; the grid is checked
  // for what a terminal may be sent.
  std::string kept;
  Counter counter{
      0, kAllowance + kBytesPerInputByte * file.size(), format.name,
      format.format == sc5convert::Format::Xlsx || format.format == sc5convert::Format::Grid
          ? &kept
          : nullptr};
  const cookie_io_functions_t counting{nullptr, &countWrite, nullptr, nullptr};
  std::unique_ptr<sc5convert::Output> output =
      sc5convert::Output::stream(fopencookie(&counter, "w", counting), format.name);
  sc5convert::WriteOptions options;
  options.range = kColumns;
  // The rendering sc5view gives the format.
  options.render.isoDates = format.isoDates;
  options.render.fullPrecision = format.fullPrecision;
  auto writer = format.makeWriter(*output, options);
  writer->beginFile("fuzz.sc5");
  while (sc5convert::writeSheet(reader, *writer, format.needsExtent)) {
  }
  writer->endFile();
  if (!writer->finish(error) || !output->publish(error)) return;
  if (counter.kept == nullptr) return;
  if (format.format == sc5convert::Format::Grid) {
    mustBeSafe("the grid", kept, false);
    return;
  }
  if (const std::string fault = workbookFault(kept); !fault.empty()) {
    std::fprintf(stderr, "the workbook does not read back: %s\n", fault.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the file's end is seen.
  const std::vector<uint8_t> file(data, data + size);
  checkTerminalText(file);
  // One writer an input, chosen by its length, so that every writer is
  // fuzzed and no input costs seven conversions; the replay of saved inputs
  // (SC5_FUZZ_EVERY_FORMAT set) takes every writer for every input.
  const std::vector<std::string> names = sc5convert::formatNames();
  if (std::getenv("SC5_FUZZ_EVERY_FORMAT") != nullptr) {
    for (const std::string& name : names) convertTo(*sc5convert::formatNamed(name), file);
  } else {
    convertTo(*sc5convert::formatNamed(names[size % names.size()]), file);
  }
  sc5fuzz::checkOpenDescriptors();
  return 0;
}
