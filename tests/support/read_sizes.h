// The read sizes every decoding suite runs over: the whole window, one byte
// at a time, a size that never divides a record, one byte short of the
// window, and more than the module asks for.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace sc5test {

class ReadSizes : public testing::TestWithParam<uint32_t> {};

inline const auto kReadSizes = testing::Values(512u, 1u, 7u, 511u, 513u);

}  // namespace sc5test
