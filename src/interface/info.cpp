// Information items: fixed facts about the filter that a host asks for by
// number (sizes, the file types read, the build date and time).
#include <cstdint>
#include <cstring>

#include "state/blocks.h"

namespace {

struct FileType {
  uint16_t id;
  const char* name;
};

constexpr FileType kFileTypes[] = {{SC5_FILE_TYPE, SC5_FORMAT_NAME}};
constexpr uint16_t kFileTypeCount = sizeof kFileTypes / sizeof kFileTypes[0];

// A fixed marker of this filter: "SC5F".
constexpr uint32_t kMarker = 0x53433546;

// The build date ("Mmm dd yyyy", day padded with a space) and time
// ("hh:mm:ss"), each with its NUL, fixed when the build is configured.
constexpr char kBuildDate[] = SC5_BUILD_DATE;
constexpr char kBuildTime[] = SC5_BUILD_TIME;
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);

void writeU16(void* area, uint16_t value) { std::memcpy(area, &value, sizeof value); }
void writeU32(void* area, uint32_t value) { std::memcpy(area, &value, sizeof value); }

}  // namespace

extern "C" uint32_t FxGetInfo(void* area, uint16_t item) {
  switch (item) {
    case FxInfoPositionSize: writeU16(area, SC5_POSITION_SIZE); break;
    case FxInfoStateSize: writeU16(area, sizeof(FilterState)); break;
    case FxInfoReserved3: writeU16(area, 14); break;
    case FxInfoReserved4: writeU16(area, 400); break;
    case FxInfoReserved5: writeU16(area, 440); break;
    case FxInfoFileTypeCount: writeU16(area, kFileTypeCount); break;
    case FxInfoFileTypes:
      for (uint16_t i = 0; i < kFileTypeCount; ++i)
        writeU16(static_cast<uint8_t*>(area) + 2 * i, kFileTypes[i].id);
      break;
    case FxInfoBuildDate: std::memcpy(area, kBuildDate, sizeof kBuildDate); break;
    case FxInfoBuildTime: std::memcpy(area, kBuildTime, sizeof kBuildTime); break;
    case FxInfoReserved10: writeU16(area, 0); break;
    case FxInfoReserved11: writeU16(area, 0); break;
    case FxInfoMarker: writeU32(area, kMarker); break;
    case FxInfoReserved13: writeU32(area, 0); break;
    default: return 0;
  }
  return 1;
}
