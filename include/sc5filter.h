/* sc5filter.h: the interface between a document-viewing host and the
 * SuperCalc 5 stream filter module (libsc5filter.so), and its manual.
 *
 * The host loads the module, obtains its routines (by name or through
 * FxGetRtns), creates one ProcBlock per open file, wraps its file object in a
 * LocalBlock, registers its output routines and two user values, and drives
 * the stream routines.  The module delivers what it reads by calling the
 * output routines; every such call passes the two user values, unchanged, as
 * its last two arguments.  Every address the module passes to an output
 * routine is valid only for the duration of that call.
 *
 * Calling order for one file:
 *   FxAllocProc, FxLocalUp, then FxSetSoRtn / FxSetUser (FxLocalUp resets
 *   every output routine, so register after it), FxStreamOpen,
 *   then per sheet FxStreamSection and FxStreamRead (repeatedly),
 *   optionally FxStreamTell + FxGetData / FxSetData + FxStreamSeek,
 *   then FxLocalDown and FxFreeProc.
 * Calls on one ProcBlock must not overlap; different ProcBlocks are
 * independent and may be used on different threads.  The module keeps no
 * other state and never allocates except in FxAllocProc and FxLocalUp.
 *
 * Delivery of a sheet (how a host places every cell):
 *   FxStreamSection announces the sheet: SoSectionStart, SoSectionSetting,
 *   SoColumnsBegin, one SoColumnInfo per column from A on, SoColumnsEnd.
 *   Call the number of SoColumnInfo calls `columns` (1 to 256).
 *   FxStreamRead then walks the grid row by row from row 0.  A row has the
 *   positions 0 to `columns`: one per announced column and one extra
 *   position after the last.  Of these, the positions first..last of the
 *   range SoQueryRange returns (every column when the host does not answer)
 *   are delivered, in column order, each as exactly one cell:
 *     - a stored cell: SoTextCell (plus SoTextMore pieces) for a text, or
 *       SoDataCell with FxCellNumber or FxCellSpecial;
 *     - an empty cell: SoDataCell with FxCellEmpty, for a position before
 *       the next stored cell.
 *   SoBreak(FxBreakCell) follows every delivered cell.  Nothing is delivered
 *   after the last stored cell within the range: the walk then ends the
 *   sheet with SoBreak(FxBreakSheetEnd), or SoBreak(FxBreakLastSheetEnd)
 *   after the last sheet.  A stored cell outside the delivered positions
 *   (its column past the extra position or outside the range) is never
 *   delivered, and rows go no further than 32767.
 *   A host therefore counts where each cell belongs: start at row 0 and
 *   column `first`; after every delivered cell move one column on, and past
 *   min(last, columns) go to column `first` of the next row.  When `first`
 *   is above `columns` no position is delivered and the sheet just ends.
 *   These counters are the host's: when it saves a position record, it
 *   saves them with it and restores them with it.
 *
 * Pausing and resuming:
 *   SoBreak(FxBreakCell) answered 1 ends the FxStreamRead call after that
 *   cell; the next FxStreamRead goes on with the next position.  At any
 *   pause, FxStreamTell then FxGetData copies out a 20-byte position record
 *   (plain bytes, no address).  FxSetData then FxStreamSeek, on a ProcBlock
 *   that has opened the same file (the same one or a fresh one), returns to
 *   it: the next FxStreamSection / FxStreamRead deliver the positions and
 *   cells an uninterrupted read delivers from that pause.  One thing is not
 *   in the record: the display attributes of the row being read.  Until the
 *   walk reaches the next row's record, they are whatever the last row
 *   record read through this ProcBlock set (none in a fresh one), so the
 *   number formats and alignments of the rest of that row may differ.  A
 *   host that needs them exact resumes from a record saved before a row
 *   record.
 *
 * Misuse, and what it costs:
 *   - After FxNotSuperCalc5 the reading state describes no file: do not
 *     call FxStreamSection or FxStreamRead; release the blocks (or open
 *     again).
 *   - FxStreamRead again after FxBreakLastSheetEnd reads on from the end of
 *     the last sheet's records; a well-formed file has nothing there, so it
 *     delivers no cell and FxBreakLastSheetEnd again.
 *   - FxSetData takes any 20 bytes unchecked.  A record that did not come
 *     from FxGetData for this file makes the walk deliver meaningless cells,
 *     but every read still goes through the host file and stays inside the
 *     module's own blocks.
 *   - A second FxLocalUp on the same ProcBlock makes a second LocalBlock and
 *     resets every output routine again; register them again.  Each
 *     LocalBlock is released by its own FxLocalDown.
 *   - A LocalBlock or ProcBlock is used only by calls given it; releasing a
 *     block while a call on it runs is undefined.
 *
 * Plain C (C89 and later) and C++ (C++98 and later).
 */
#ifndef SC5FILTER_H
#define SC5FILTER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ------------------------------------------------------------ */

/* The release of this header and of the module built with it.  The build
 * takes its version from here, and so do the packages, the Python package
 * and the manual page. */
#define SC5FILTER_VERSION_MAJOR 1
#define SC5FILTER_VERSION_MINOR 0
#define SC5FILTER_VERSION_PATCH 0
#define SC5FILTER_VERSION_STRING "1.0.0"

#if defined(__GNUC__)
#define SC5_API __attribute__((visibility("default")))
#else
#define SC5_API
#endif

/* ---- Result codes of the stream routines (int16_t) ---------------------- */

enum FxResult {
  FxOk = 0,            /* success */
  FxSeekFailed = -1,   /* FxStreamSeek only: the host file could not be positioned */
  FxNotSuperCalc5 = -2 /* FxStreamOpen only: the file is refused */
};

/* ---- Opaque blocks ------------------------------------------------------ */

/* One per open file; created by FxAllocProc, released by FxFreeProc. */
typedef struct ProcBlock ProcBlock;
/* Carries the host's HostFile into the stream routines; FxLocalUp/FxLocalDown. */
typedef struct LocalBlock LocalBlock;

/* ---- The host's file object -------------------------------------------- */

typedef struct HostFile HostFile;

/* Copies up to `size` (always 512) bytes from the current position into
 * `buffer` and stores the number copied (0..size, never more) in *count.
 * Returns 0 on success; 0 with *count == 0 means the end of the file. */
typedef int32_t (*HostFileRead)(HostFile* file, void* buffer, uint32_t size, uint32_t* count);
/* Sets the position to `offset` from the start (`origin` is always 0).
 * Returns 0 on success, nonzero when the position cannot be set. */
typedef int32_t (*HostFileSeek)(HostFile* file, uint32_t origin, int32_t offset);
/* The first and third entries belong to the host; the module never calls them. */
typedef void (*HostFileEntry)(void);

/* The host's file object begins with these four entries; it may keep more
 * of its own after them.  The module never creates, changes or frees it. */
struct HostFile {
  HostFileEntry hostEntry0;
  HostFileRead read;
  HostFileEntry hostEntry2;
  HostFileSeek seek;
};

/* ---- Records the host receives ----------------------------------------- */

/* Filled by FxStreamOpen before anything is read (also for a refused file).
 * The host provides at least 20 bytes; the module writes only openValue and
 * formatName. */
typedef struct OpenInfoRecord {
  uint8_t hostField[4]; /* not touched */
  uint32_t openValue;   /* 0x00010100 */
  char formatName[12];  /* "SuperCalc 5" and its NUL */
} OpenInfoRecord;

/* One column of a section, passed to SoColumnInfo. */
typedef struct ColumnInfoRecord {
  uint8_t firstField[4]; /* not written by the module */
  uint32_t width;        /* column width in characters, 1..254 */
  char heading[40];      /* "A".."IV" and a NUL; bytes after the NUL not written */
} ColumnInfoRecord;

/* Cell types of CellRecord.cellType. */
enum CellType {
  FxCellNumber = 4,  /* value holds a double; display fields describe its format */
  FxCellEmpty = 9,   /* a grid position that holds nothing; all other fields 0 */
  FxCellSpecial = 10 /* an infinity or not-a-number (value holds it) or an error value (value 0) */
};

/* Host alignment codes, in CellRecord.alignment and TextCellHeader.alignment. */
enum CellAlignment {
  FxAlignNone = 0, /* set by nothing (empty cells, texts of unknown value types) */
  FxAlignLeft = 1,
  FxAlignRight = 2,
  FxAlignCentre = 3,
  FxAlignRepeat = 11 /* a label entered with the apostrophe prefix */
};

/* Display kinds of CellRecord.displayKind: how a number is shown.  With
 * currency, percent, scientific and fixed, displayParam is the number of
 * decimals (0..15).  General numbers have flags and parameter 0. */
enum FxDisplayKind {
  FxDisplayGeneral = 0,
  FxDisplayCurrency = 1,
  FxDisplayPercent = 2,
  FxDisplayScientific = 3,
  FxDisplayFixed = 4,
  FxDisplayDate = 6, /* displayFlags and displayParam: one of the date styles below */
  FxDisplayTime = 7  /* value's fraction is the time of day: one of the time styles below */
};

/* displayFlags of currency and of fixed with thousands separators; bit 0
 * marks the separators. */
#define FX_FLAGS_SEPARATED 9u

/* Date styles of FxDisplayDate, as flags and parameter pairs, with the
 * display the reference host gives them (Mmm is the month's name).  The
 * value is a day serial: 61 is 1 March 1900, the date base that
 * SoSectionSetting announces as a Julian Day Number. */
#define FX_DATE_DAY_MONTH_YEAR_FLAGS 0x214100u /* dd-Mmm-yyyy, parameter 0x688 */
#define FX_DATE_DAY_MONTH_YEAR_PARAM 0x688u
#define FX_DATE_MONTH_DAY_YEAR_FLAGS 0x212200u /* mm/dd/yy, parameter 0x650 */
#define FX_DATE_MONTH_DAY_YEAR_PARAM 0x650u
#define FX_DATE_DAY_MONTH_YEAR_DOTTED_FLAGS 0x202200u /* dd.mm.yy, parameter 0x50 */
#define FX_DATE_DAY_MONTH_YEAR_DOTTED_PARAM 0x50u
#define FX_DATE_YEAR_MONTH_DAY_FLAGS 0x12200u /* yy-mm-dd, parameter 0x408 */
#define FX_DATE_YEAR_MONTH_DAY_PARAM 0x408u
#define FX_DATE_MONTH_YEAR_FLAGS 0x204100u /* Mmm yyyy, parameter 0x88 */
#define FX_DATE_MONTH_YEAR_PARAM 0x88u

/* Time styles of FxDisplayTime: flags, and the parameter both share. */
#define FX_TIME_HOURS_MINUTES_FLAGS 0xA0000u         /* hh:mm */
#define FX_TIME_HOURS_MINUTES_SECONDS_FLAGS 0xC0000u /* hh:mm:ss */
#define FX_TIME_PARAM 0x1000u

/* A number, special value or empty cell, passed to SoDataCell.  40 bytes,
 * no gaps; `value` is a little-endian IEEE 754 double at offset 28 (not
 * 8-byte aligned: copy it out with memcpy). */
typedef struct CellRecord {
  uint32_t size;         /* 40 */
  uint32_t cellType;     /* enum CellType */
  uint32_t displayKind;  /* enum FxDisplayKind for a number, else 0 */
  uint32_t displayFlags; /* with displayKind: see the display vocabulary above */
  uint32_t displayParam;
  uint32_t alignment; /* enum CellAlignment; 0 for an empty cell */
  uint32_t reserved1; /* 0 */
  uint8_t value[8];   /* the double as stored in the file */
  uint32_t reserved2; /* 0 */
} CellRecord;

/* Leads a text cell, passed to SoTextCell. */
typedef struct TextCellHeader {
  uint32_t size;      /* 12 */
  uint32_t alignment; /* enum CellAlignment */
  uint32_t reserved;  /* 0 */
} TextCellHeader;

/* ---- Output routines ----------------------------------------------------- */

/* Ids under which the host registers its output routines with FxSetSoRtn.
 * The module calls only these ten of the 114 ids (1..114). */
enum SoRoutineId {
  SoBreak = 5,
  SoTextCell = 6,
  SoTextMore = 7,
  SoDataCell = 8,
  SoColumnsBegin = 12,
  SoColumnInfo = 14,
  SoColumnsEnd = 16,
  SoSectionStart = 18,
  SoQueryRange = 21,
  SoSectionSetting = 99
};

/* Break kinds passed to SoBreak. */
enum SoBreakKind {
  FxBreakLastSheetEnd = 2, /* the last sheet has ended */
  FxBreakSheetEnd = 3,     /* a sheet has ended and another follows */
  FxBreakCell = 4          /* a cell has been delivered */
};

/* The address of any routine, as both routine tables store it: cast the
 * host's output routine to it for FxSetSoRtn, and a slot of FxGetRtns's
 * table back to the routine's own type before calling it. */
typedef void (*FxRoutine)(void);

/* After a delivered cell (kind 4): return 1 to end the current FxStreamRead
 * call, anything else to go on.  The result after kinds 2 and 3 is ignored. */
typedef int16_t (*SoBreakProc)(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2);
/* First piece (at most 128 bytes, not NUL-terminated) of a text cell; `more`
 * is 1 when SoTextMore calls follow.  An empty text has length 0. */
typedef void (*SoTextCellProc)(const TextCellHeader* header, int32_t length, const char* piece,
                               int32_t more, uint32_t user1, uint32_t user2);
/* A further piece of the same text; `more` is 1 when another follows. */
typedef void (*SoTextMoreProc)(int32_t length, const char* piece, int32_t more, uint32_t user1,
                               uint32_t user2);
/* A number, special value or empty cell. */
typedef void (*SoDataCellProc)(const CellRecord* cell, uint32_t user1, uint32_t user2);
/* Brackets the SoColumnInfo calls of a section. */
typedef void (*SoColumnsBeginProc)(uint32_t user1, uint32_t user2);
typedef void (*SoColumnsEndProc)(uint32_t user1, uint32_t user2);
/* One column of the section, from column A on. */
typedef void (*SoColumnInfoProc)(const ColumnInfoRecord* column, uint32_t user1, uint32_t user2);
/* A section (sheet) starts: arguments 1, 0, 0. */
typedef void (*SoSectionStartProc)(int32_t one, int32_t zero1, int32_t zero2, uint32_t user1,
                                   uint32_t user2);
/* Once per FxStreamRead call: store the column range to deliver in *range,
 * first column in the low 16 bits, last in the high 16 bits (inclusive,
 * unsigned).  The module presets 0..0xFFFF (every column). */
typedef void (*SoQueryRangeProc)(int32_t one, uint32_t* range, uint32_t user1, uint32_t user2);
/* A fixed setting of the section: 84, 2415080 (the Julian Day Number of
 * 1 March 1900, the date base of date values), 1, 0. */
typedef void (*SoSectionSettingProc)(int32_t setting, int32_t value, int32_t one, int32_t zero,
                                     uint32_t user1, uint32_t user2);

/* ---- Routine table filled by FxGetRtns ---------------------------------- */

/* Slots of the host's routine table.  Slots 15, 16 and 19..21 are null.
 * Version below 19: the table needs 18 slots; 19..21: 19 slots; 22 and up: 22. */
enum FxRoutineSlot {
  FxRtnStreamOpen = 0,
  FxRtnStreamSection = 1,
  FxRtnStreamRead = 2,
  FxRtnStreamTell = 3,
  FxRtnStreamSeek = 4,
  FxRtnGetInfo = 5,
  FxRtnGetData = 6,
  FxRtnSetData = 7,
  FxRtnLocalUp = 8,
  FxRtnLocalDown = 9,
  FxRtnAllocProc = 10,
  FxRtnFreeProc = 11,
  FxRtnSetUser = 12,
  FxRtnSetSoRtn = 13,
  FxRtnNoOp14 = 14,
  FxRtnNoOp17 = 17,
  FxRtnNoOp18 = 18,   /* written only for interface version 19 and up */
  FxRtnSlotCount = 22 /* slots written for interface version 22 and up */
};

/* ---- Information items of FxGetInfo ------------------------------------- */

/* FxGetInfo writes the item into the caller's area (which must have room
 * for it: at most 12 bytes, or 2 per file type for item 7) and returns 1;
 * an unknown item writes nothing and returns 0. */
enum FxInfoItem {
  FxInfoPositionSize = 1,  /* uint16_t: 20, the size of the position record */
  FxInfoStateSize = 2,     /* uint16_t: the size of the module's reading state (2632 with
                              4-byte addresses); a host never needs it */
  FxInfoReserved3 = 3,     /* uint16_t: 14; reserved, ignore */
  FxInfoReserved4 = 4,     /* uint16_t: 400; reserved, ignore */
  FxInfoReserved5 = 5,     /* uint16_t: 440; reserved, ignore */
  FxInfoFileTypeCount = 6, /* uint16_t: 1, the number of file types read */
  FxInfoFileTypes = 7,     /* one uint16_t per file type: SC5_FILE_TYPE */
  FxInfoBuildDate = 8,     /* 12 bytes: the module's build date, "Mmm dd yyyy" and a NUL */
  FxInfoBuildTime = 9,     /* 9 bytes: its build time, "hh:mm:ss" and a NUL */
  FxInfoReserved10 = 10,   /* uint16_t: 0; reserved, ignore */
  FxInfoReserved11 = 11,   /* uint16_t: 0; reserved, ignore */
  FxInfoMarker = 12,       /* uint32_t: 0x53433546 ("SC5F"), the same on every call */
  FxInfoReserved13 = 13    /* uint32_t: 0; reserved, ignore */
};

/* The one file type the module reads, and its format name. */
#define SC5_FILE_TYPE 1410
#define SC5_FORMAT_NAME "SuperCalc 5"
/* Size of the position record of FxGetData / FxSetData. */
#define SC5_POSITION_SIZE 20

/* ---- Exported routines --------------------------------------------------- */

/* A pointer type for each exported routine, for a host that looks the
 * routines up by name (dlsym) or takes them from the routine table: cast
 * the address to the routine's type once, then call it as declared below.
 * FxNoOpRtn is the type of the no-op routine under its five names. */
typedef int16_t (*FxStreamOpenRtn)(LocalBlock* local, uint32_t unused1, uint32_t unused2,
                                   OpenInfoRecord* info, ProcBlock* proc);
typedef int16_t (*FxStreamSectionRtn)(LocalBlock* local, ProcBlock* proc);
typedef int16_t (*FxStreamReadRtn)(LocalBlock* local, ProcBlock* proc);
typedef int16_t (*FxStreamTellRtn)(LocalBlock* local, ProcBlock* proc);
typedef int16_t (*FxStreamSeekRtn)(LocalBlock* local, ProcBlock* proc);
typedef uint32_t (*FxGetInfoRtn)(void* area, uint16_t item);
typedef void (*FxGetDataRtn)(void* area, ProcBlock* proc);
typedef void (*FxSetDataRtn)(const void* area, ProcBlock* proc);
typedef void (*FxLocalUpRtn)(HostFile* file, LocalBlock** local, ProcBlock* proc);
typedef HostFile* (*FxLocalDownRtn)(LocalBlock* local, HostFile** file);
typedef ProcBlock* (*FxAllocProcRtn)(void);
typedef void (*FxFreeProcRtn)(ProcBlock* proc);
typedef void (*FxSetUserRtn)(uint32_t user1, uint32_t user2, ProcBlock* proc);
typedef FxRoutine (*FxSetSoRtnRtn)(int16_t id, FxRoutine routine, ProcBlock* proc);
typedef void (*FxGetRtnsRtn)(FxRoutine* table, uint16_t version);
typedef uint32_t (*FxNoOpRtn)(void);

/* Opens the file carried by `local` on `proc`: fills `info` (may be null)
 * first, also for a refused file, then reads the file's global part from
 * offset 0 and prepares sheet 0.  The two middle arguments are never read.
 * Returns FxOk, or
 * FxNotSuperCalc5 (after which only FxLocalDown, FxFreeProc or another
 * FxStreamOpen make sense). */
SC5_API int16_t FxStreamOpen(LocalBlock* local, uint32_t unused1, uint32_t unused2,
                             OpenInfoRecord* info, ProcBlock* proc);
/* Announces the current sheet (see "Delivery of a sheet"): SoSectionStart,
 * SoSectionSetting, SoColumnsBegin, one SoColumnInfo per column,
 * SoColumnsEnd.  Call it after FxStreamOpen, after every FxBreakSheetEnd,
 * and after restoring a position record.  Leaves the reading position where
 * it was.  Returns FxOk. */
SC5_API int16_t FxStreamSection(LocalBlock* local, ProcBlock* proc);
/* Delivers the current sheet's cells in row order until SoBreak(4) answers 1
 * or the sheet ends (SoBreak 3, or 2 after the last sheet).  Call
 * FxStreamSection first for every sheet: when the sheet has changed since
 * the last section, this routine reloads its layout and returns to the
 * position record's offset.  Returns FxOk. */
SC5_API int16_t FxStreamRead(LocalBlock* local, ProcBlock* proc);
/* Brings the position record up to date with the reading position; makes no
 * host call.  Call it before FxGetData at a pause.  Returns FxOk. */
SC5_API int16_t FxStreamTell(LocalBlock* local, ProcBlock* proc);
/* Moves the host file to the position record's offset (after FxSetData).
 * Returns FxOk, or FxSeekFailed when the host's seek failed; the next read
 * then tries the same offset again. */
SC5_API int16_t FxStreamSeek(LocalBlock* local, ProcBlock* proc);
/* Writes information item `item` (enum FxInfoItem) to `area`; returns 1, or
 * 0 without writing for an unknown item. */
SC5_API uint32_t FxGetInfo(void* area, uint16_t item);
/* Copies the 20-byte position record out to `area`. */
SC5_API void FxGetData(void* area, ProcBlock* proc);
/* Copies 20 bytes from `area` over the position record, unchecked (see
 * "Misuse"); follow it with FxStreamSeek. */
SC5_API void FxSetData(const void* area, ProcBlock* proc);
/* Wraps `file` in a new LocalBlock, written to *local (null when it could
 * not be allocated), and resets every output routine slot of `proc` to the
 * no-op routine: register output routines after this call. */
SC5_API void FxLocalUp(HostFile* file, LocalBlock** local, ProcBlock* proc);
/* Releases `local` (which must not be null); writes its HostFile to *file
 * and returns it.  The ProcBlock it served stays valid. */
SC5_API HostFile* FxLocalDown(LocalBlock* local, HostFile** file);
/* Creates a zero-filled ProcBlock; null when memory is short. */
SC5_API ProcBlock* FxAllocProc(void);
/* Releases a ProcBlock made by FxAllocProc.  Release its LocalBlocks with
 * FxLocalDown; they do not depend on it. */
SC5_API void FxFreeProc(ProcBlock* proc);
/* Stores the two user values passed last to every output routine. */
SC5_API void FxSetUser(uint32_t user1, uint32_t user2, ProcBlock* proc);
/* Registers `routine` (null: the no-op routine) for id 1..114; other ids
 * store nothing.  Only registrations after the last FxLocalUp count.
 * Returns the routine as it would be stored. */
SC5_API FxRoutine FxSetSoRtn(int16_t id, FxRoutine routine, ProcBlock* proc);
/* Fills the host's routine table (enum FxRoutineSlot) for `version`. */
SC5_API void FxGetRtns(FxRoutine* table, uint16_t version);

/* The no-op routine under its five names: callable with any arguments (cast
 * the address), does nothing and returns 0.  All five are one address. */
SC5_API uint32_t FxDoSpecial(void);
SC5_API uint32_t FxGetSectionData(void);
SC5_API uint32_t FxSetSectionData(void);
SC5_API uint32_t FxStreamClose(void);
SC5_API uint32_t FxStreamReadRecord(void);

/* ---- Layout checks --------------------------------------------------------- */

#if defined(__cplusplus) && __cplusplus >= 201103L
#define SC5_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SC5_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
/* Before C11 and C++11: an array type whose size is negative when `cond`
 * does not hold, named after the line so that every check has its own. */
#define SC5_STATIC_ASSERT_NAME_(line) sc5_static_assert_line_##line
#define SC5_STATIC_ASSERT_NAME(line) SC5_STATIC_ASSERT_NAME_(line)
#define SC5_STATIC_ASSERT(cond, msg) typedef char SC5_STATIC_ASSERT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif

SC5_STATIC_ASSERT(sizeof(CellRecord) == 40, "CellRecord is 40 bytes");
SC5_STATIC_ASSERT(offsetof(CellRecord, cellType) == 4, "CellRecord.cellType at 4");
SC5_STATIC_ASSERT(offsetof(CellRecord, displayKind) == 8, "CellRecord.displayKind at 8");
SC5_STATIC_ASSERT(offsetof(CellRecord, displayFlags) == 12, "CellRecord.displayFlags at 12");
SC5_STATIC_ASSERT(offsetof(CellRecord, displayParam) == 16, "CellRecord.displayParam at 16");
SC5_STATIC_ASSERT(offsetof(CellRecord, alignment) == 20, "CellRecord.alignment at 20");
SC5_STATIC_ASSERT(offsetof(CellRecord, value) == 28, "CellRecord.value at 28");
SC5_STATIC_ASSERT(offsetof(CellRecord, reserved2) == 36, "CellRecord.reserved2 at 36");
SC5_STATIC_ASSERT(sizeof(TextCellHeader) == 12, "TextCellHeader is 12 bytes");
SC5_STATIC_ASSERT(offsetof(TextCellHeader, alignment) == 4, "TextCellHeader.alignment at 4");
SC5_STATIC_ASSERT(sizeof(ColumnInfoRecord) == 48, "ColumnInfoRecord is 48 bytes");
SC5_STATIC_ASSERT(offsetof(ColumnInfoRecord, width) == 4, "ColumnInfoRecord.width at 4");
SC5_STATIC_ASSERT(offsetof(ColumnInfoRecord, heading) == 8, "ColumnInfoRecord.heading at 8");
SC5_STATIC_ASSERT(sizeof(OpenInfoRecord) == 20, "OpenInfoRecord is 20 bytes");
SC5_STATIC_ASSERT(offsetof(OpenInfoRecord, openValue) == 4, "OpenInfoRecord.openValue at 4");
SC5_STATIC_ASSERT(offsetof(OpenInfoRecord, formatName) == 8, "OpenInfoRecord.formatName at 8");
SC5_STATIC_ASSERT(offsetof(HostFile, read) == sizeof(void (*)(void)), "HostFile.read is entry 2");
SC5_STATIC_ASSERT(offsetof(HostFile, seek) == 3 * sizeof(void (*)(void)),
                  "HostFile.seek is entry 4");

#ifdef __cplusplus
}
#endif

#endif /* SC5FILTER_H */
