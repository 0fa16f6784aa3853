// Rows with nothing to show, gathered into runs as a view meets them: a run
// of more than a screenful is shown as one marker row ("rows 2-32767 are
// empty"), so that a sheet's declared size costs a view next to nothing.
#pragma once

#include <cstdint>
#include <string>

namespace sc5convert {

inline constexpr int32_t kScreenfulOfRows = 24;

class EmptyRows {
 public:
  void add(int32_t row) {
    if (count_ == 0) first_ = row;
    ++count_;
  }
  // Shows the pending run: `eachRow(row)` per row, or `marker(text)` once
  // for a run longer than a screenful; rows are 0-based.
  template <typename EachRow, typename Marker>
  void flush(EachRow eachRow, Marker marker) {
    if (count_ > kScreenfulOfRows) {
      marker("rows " + std::to_string(first_ + 1) + "-" + std::to_string(first_ + count_) +
             " are empty");
    } else {
      for (int32_t row = first_; row < first_ + count_; ++row) eachRow(row);
    }
    count_ = 0;
  }

 private:
  int32_t first_ = 0;
  int32_t count_ = 0;
};

}  // namespace sc5convert
