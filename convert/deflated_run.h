// A run of a sheet's cells for a format whose sheet XML goes into its zip
// entry in pieces of kCellsPerPiece delivered cells, each deflated on its
// own (XLSX, ODS), rendered on a rendering thread: its XML, cut where
// pieces end; a whole piece is deflated here too.  `SheetWriter` is the
// format's writer base, with the sheet's running state `state_` (of type
// `State`, counting the cells delivered and the style codes taken) and the
// renderer `cells_`, whose append(xml, cell, state) writes a cell.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deflate_pieces.h"
#include "writer.h"
#include "xlsx_parts.h"

namespace sc5convert {

template <class SheetWriter, class State, uint64_t kCellsPerPiece>
class DeflatedRun : public SheetWriter {
 public:
  struct Part {
    bool deflated = false;  // a whole piece, deflated; else XML of part of one
    size_t begin = 0;       // in deflated_ or xml_
    size_t end = 0;
    bool endsPiece = false;
    uint32_t crc = 0;     // of a deflated piece
    uint64_t length = 0;  // its bytes before deflating
  };

  DeflatedRun(Output& to, const WriteOptions& options, const State& state)
      : SheetWriter(to, options) {
    this->state_ = state;
    restart();
  }

  void takeState(const FormatWriter& from) override {
    SheetWriter::takeState(from);
    restart();
  }

  void cell(const sc5host::Cell& cell) override {
    this->cells_.append(xml_, cell, this->state_);
    if (this->state_.cells % kCellsPerPiece == 0) cut(true);
  }

  // The run's parts in order, the last one cut where the run ends.
  const std::vector<Part>& parts() {
    if (!ended_) cut(false);
    ended_ = true;
    return parts_;
  }
  const std::bitset<kStyleCodes>& taken() const { return this->state_.taken; }
  std::string_view bytesOf(const Part& part) const {
    return std::string_view(part.deflated ? deflated_ : xml_)
        .substr(part.begin, part.end - part.begin);
  }

 private:
  void restart() {
    xml_.clear();
    deflated_.clear();
    parts_.clear();
    start_ = 0;
    wholeStart_ = this->state_.cells % kCellsPerPiece == 0;
    ended_ = false;
  }

  void cut(bool endsPiece) {
    const std::string_view bytes = std::string_view(xml_).substr(start_);
    if (endsPiece && wholeStart_) {
      if (!bytes.empty()) {
        Part& part = parts_.emplace_back();
        part.deflated = part.endsPiece = true;
        part.begin = deflated_.size();
        part.length = bytes.size();
        deflatePiece(bytes, this->options_.compression, deflated_, part.crc);
        part.end = deflated_.size();
      }
    } else if (endsPiece || !bytes.empty()) {
      parts_.push_back({false, start_, xml_.size(), endsPiece, 0, 0});
    }
    start_ = xml_.size();
    wholeStart_ = true;
  }

  std::string xml_;
  std::string deflated_;
  std::vector<Part> parts_;
  size_t start_ = 0;         // where the current part's XML starts
  bool wholeStart_ = false;  // the current part starts a piece
  bool ended_ = false;
};

}  // namespace sc5convert
