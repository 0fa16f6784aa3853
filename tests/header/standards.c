/* A host's use of the public header in the oldest form of C and of C++ it
 * is written for: declarations, layout checks, routine types and version
 * macros, built under each language standard (check_standards.sh). */
#include "sc5filter.h"

#if !defined(SC5FILTER_VERSION_MAJOR) || !defined(SC5FILTER_VERSION_MINOR) || \
    !defined(SC5FILTER_VERSION_PATCH)
#error "sc5filter.h gives no version"
#endif
#if SC5FILTER_VERSION_MAJOR < 1
#error "sc5filter.h: the version is below 1.0.0"
#endif

static int16_t answerBreak(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2) {
  (void)zero;
  (void)user1;
  (void)user2;
  return (int16_t)(kind == FxBreakCell ? 1 : 0);
}

static void takeCell(const CellRecord* cell, uint32_t user1, uint32_t user2) {
  (void)cell;
  (void)user1;
  (void)user2;
}

/* Every constant the header defines as a macro, each expanded once: a
 * macro's text is only checked where it is used. */
static const uint32_t kConstants[] = {FX_FLAGS_SEPARATED,
                                      FX_DATE_DAY_MONTH_YEAR_FLAGS,
                                      FX_DATE_DAY_MONTH_YEAR_PARAM,
                                      FX_DATE_MONTH_DAY_YEAR_FLAGS,
                                      FX_DATE_MONTH_DAY_YEAR_PARAM,
                                      FX_DATE_DAY_MONTH_YEAR_DOTTED_FLAGS,
                                      FX_DATE_DAY_MONTH_YEAR_DOTTED_PARAM,
                                      FX_DATE_YEAR_MONTH_DAY_FLAGS,
                                      FX_DATE_YEAR_MONTH_DAY_PARAM,
                                      FX_DATE_MONTH_YEAR_FLAGS,
                                      FX_DATE_MONTH_YEAR_PARAM,
                                      FX_TIME_HOURS_MINUTES_FLAGS,
                                      FX_TIME_HOURS_MINUTES_SECONDS_FLAGS,
                                      FX_TIME_PARAM,
                                      SC5_FILE_TYPE,
                                      SC5_POSITION_SIZE,
                                      SC5FILTER_VERSION_MAJOR,
                                      SC5FILTER_VERSION_MINOR,
                                      SC5FILTER_VERSION_PATCH};
static const char kFormatName[] = SC5_FORMAT_NAME;

/* Each routine's pointer type holds the routine as declared: a type that
 * differs from its declaration does not convert (an error with
 * -pedantic-errors in C, always in C++). */
struct Sc5HeaderRoutines {
  FxStreamOpenRtn streamOpen;
  FxStreamSectionRtn streamSection;
  FxStreamReadRtn streamRead;
  FxStreamTellRtn streamTell;
  FxStreamSeekRtn streamSeek;
  FxGetInfoRtn getInfo;
  FxGetDataRtn getData;
  FxSetDataRtn setData;
  FxLocalUpRtn localUp;
  FxLocalDownRtn localDown;
  FxAllocProcRtn allocProc;
  FxFreeProcRtn freeProc;
  FxSetUserRtn setUser;
  FxSetSoRtnRtn setSoRtn;
  FxGetRtnsRtn getRtns;
  FxNoOpRtn noOps[5];
};
extern const struct Sc5HeaderRoutines sc5HeaderRoutines;
const struct Sc5HeaderRoutines sc5HeaderRoutines = {
    &FxStreamOpen,
    &FxStreamSection,
    &FxStreamRead,
    &FxStreamTell,
    &FxStreamSeek,
    &FxGetInfo,
    &FxGetData,
    &FxSetData,
    &FxLocalUp,
    &FxLocalDown,
    &FxAllocProc,
    &FxFreeProc,
    &FxSetUser,
    &FxSetSoRtn,
    &FxGetRtns,
    {&FxDoSpecial, &FxGetSectionData, &FxSetSectionData, &FxStreamClose, &FxStreamReadRecord}};

/* What a host does with the routine tables, as a compiler sees it. */
int sc5HeaderUse(FxRoutine* table) {
  static const char version[] = SC5FILTER_VERSION_STRING;
  SoBreakProc onBreak = answerBreak;
  SoDataCellProc onCell = takeCell;
  FxRoutine generic = (FxRoutine)onBreak;
  HostFile file;
  CellRecord cell;
  FxGetInfoRtn getInfo = (FxGetInfoRtn)table[FxRtnGetInfo];
  uint16_t positionSize = 0;
  file.read = 0;
  file.seek = 0;
  cell.size = (uint32_t)sizeof cell;
  onCell(&cell, 0u, 0u);
  if (getInfo(&positionSize, FxInfoPositionSize) != 1 || positionSize != SC5_POSITION_SIZE)
    return 1;
  if (file.read != 0 || version[0] == '\0' || kFormatName[0] == '\0') return 1;
  if (kConstants[0] != FX_FLAGS_SEPARATED) return 1;
  return ((SoBreakProc)generic)(FxBreakCell, 0, 0u, 0u) == 1 ? 0 : 1;
}
