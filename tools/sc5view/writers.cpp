// The writer of each format.
#include "writer.h"

namespace sc5view {

// These declarations must match the definitions in namespace and parameter types; a different
// parameter list would name another overload, and the mismatch would surface only at link time as
// an unresolved symbol.
std::unique_ptr<FormatWriter> makeGridWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeCsvWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeTsvWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeJsonWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeHtmlWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeXlsxWriter(Output&, const WriteOptions&);

std::unique_ptr<FormatWriter> makeWriter(Format format, Output& output,
                                         const WriteOptions& options) {
  // There is no default label, so a compiler that checks switches over enums can warn when a
  // Format enumerator has no case.
  switch (format) {
    case Format::Grid: return makeGridWriter(output, options);
    case Format::Csv: return makeCsvWriter(output, options);
    case Format::Tsv: return makeTsvWriter(output, options);
    case Format::Json: return makeJsonWriter(output, options);
    case Format::Html: return makeHtmlWriter(output, options);
    case Format::Xlsx: return makeXlsxWriter(output, options);
  }
  // Reached only for a value that no case names, such as an out-of-range integer cast to Format;
  // the caller then gets an empty pointer, not an exception.
  return nullptr;
}

}  // namespace sc5view
