// The writing of a format whose sheets' XML goes into zip entries in pieces
// of kCellsPerPiece delivered cells, each deflated on its own (XLSX, ODS):
// the run of cells a rendering thread renders and deflates, and the
// writer that puts the pieces into the entry in order.  `SheetWriter` is
// the format's writer base, with the sheet's running state `state_` (of
// type `State`, counting the cells delivered and the style codes taken)
// and the renderer `cells_`, whose append(xml, cell, state) writes a cell.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deflate_pieces.h"
#include "writer.h"
#include "xlsx_parts.h"
#include "zip_writer.h"

namespace sc5convert {

// A run of a sheet's cells, rendered on a rendering thread: its XML, cut
// where pieces end; a whole piece is deflated here too.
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

// The writer: a piece's XML gathered in pending_ until its cells end it,
// then deflated and written to the current entry, whose stream_ counts it;
// a run's parts appended in order, its whole pieces as they are.
template <class SheetWriter, class State, uint64_t kCellsPerPiece>
class DeflatedWriter : public SheetWriter {
 public:
  using Run = DeflatedRun<SheetWriter, State, kCellsPerPiece>;

  DeflatedWriter(Output& output, const WriteOptions& options)
      : SheetWriter(output, options), zip_(output, !output.direct()) {}

  void cell(const sc5host::Cell& cell) override {
    this->cells_.append(pending_, cell, this->state_);
    if (this->state_.cells % kCellsPerPiece == 0) flushPiece();
  }

  // A run's state at its start is the tracker's, which takes no styles:
  // the styles its cells took are the run's own, added here.
  void takeState(const FormatWriter& from) override {
    const std::bitset<kStyleCodes> taken = this->state_.taken;
    SheetWriter::takeState(from);
    this->state_.taken |= taken;
  }

  void appendRun(FormatWriter& run, Output& /*bytes*/) override {
    auto& cells = static_cast<Run&>(run);
    this->state_.taken |= cells.taken();
    for (const typename Run::Part& part : cells.parts()) {
      if (part.deflated) {
        writePiece(cells.bytesOf(part), part.crc, part.length);
        continue;
      }
      pending_ += cells.bytesOf(part);
      if (part.endsPiece) flushPiece();
    }
  }

 protected:
  void flushPiece() {
    if (pending_.empty()) return;
    deflated_.clear();
    uint32_t crc = 0;
    deflatePiece(pending_, this->options_.compression, deflated_, crc);
    writePiece(deflated_, crc, pending_.size());
    pending_.clear();
  }

  void writePiece(std::string_view deflated, uint32_t crc, uint64_t length) {
    zip_.write(deflated);
    stream_.add(crc, length, deflated.size());
  }

  ZipWriter zip_;
  DeflatedStream stream_;  // the current entry's pieces
  std::string pending_;    // XML of the current piece not yet deflated
  std::string deflated_;
};

}  // namespace sc5convert
