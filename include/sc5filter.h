/* sc5filter.h: the interface between a document-viewing host and the
 * SuperCalc 5 stream filter module (libsc5filter.so).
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
 *   FxAllocProc, FxLocalUp, FxSetSoRtn / FxSetUser, FxStreamOpen,
 *   then per sheet FxStreamSection and FxStreamRead (repeatedly),
 *   optionally FxStreamTell + FxGetData / FxSetData + FxStreamSeek,
 *   then FxLocalDown and FxFreeProc.
 * Calls on one ProcBlock must not overlap; different ProcBlocks are
 * independent and may be used on different threads.
 *
 * Plain C (C99 and later) and C++.
 */
#ifndef SC5FILTER_H
#define SC5FILTER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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
  CellNumber = 4,  /* value holds a double; display fields describe its format */
  CellEmpty = 9,   /* a grid position that holds nothing; all other fields 0 */
  CellSpecial = 10 /* an infinity or not-a-number (value holds it) or an error value (value 0) */
};

/* Host alignment codes, in CellRecord.alignment and TextCellHeader.alignment. */
enum CellAlignment {
  AlignNone = 0, /* set by nothing (empty cells, texts of unknown value types) */
  AlignLeft = 1,
  AlignRight = 2,
  AlignCentre = 3,
  AlignRepeat = 11 /* a label entered with the apostrophe prefix */
};

/* A number, special value or empty cell, passed to SoDataCell.  40 bytes,
 * no gaps; `value` is a little-endian IEEE 754 double at offset 28 (not
 * 8-byte aligned: copy it out with memcpy). */
typedef struct CellRecord {
  uint32_t size;        /* 40 */
  uint32_t cellType;    /* enum CellType */
  uint32_t displayKind; /* display descriptor of a number, else 0 */
  uint32_t displayFlags;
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
  BreakLastSheetEnd = 2, /* the last sheet has ended */
  BreakSheetEnd = 3,     /* a sheet has ended and another follows */
  BreakCell = 4          /* a cell has been delivered */
};

/* Generic routine address, as stored in the routine tables.  Cast the
 * host's routine to it for FxSetSoRtn. */
typedef void (*SoRoutine)(void);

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

typedef void (*FxRoutine)(void);

/* Slots of the host's routine table.  Slots 15, 16 and 19..21 are null.
 * Version below 19: the table needs 18 slots; 19..21: 19 slots; 22 and up: 22. */
enum FxRoutineSlot {
  RtnStreamOpen = 0,
  RtnStreamSection = 1,
  RtnStreamRead = 2,
  RtnStreamTell = 3,
  RtnStreamSeek = 4,
  RtnGetInfo = 5,
  RtnGetData = 6,
  RtnSetData = 7,
  RtnLocalUp = 8,
  RtnLocalDown = 9,
  RtnAllocProc = 10,
  RtnFreeProc = 11,
  RtnSetUser = 12,
  RtnSetSoRtn = 13,
  RtnNoOp14 = 14,
  RtnNoOp17 = 17,
  RtnNoOp18 = 18,   /* written only for interface version 19 and up */
  RtnSlotCount = 22 /* slots written for interface version 22 and up */
};

/* ---- Information items of FxGetInfo ------------------------------------- */

enum FxInfoItem {
  InfoPositionSize = 1,  /* uint16_t: 20, the size of the position record */
  InfoStateSize = 2,     /* uint16_t: the size of the module's reading state */
  InfoItem3 = 3,         /* uint16_t: 14 */
  InfoItem4 = 4,         /* uint16_t: 400 */
  InfoItem5 = 5,         /* uint16_t: 440 */
  InfoFileTypeCount = 6, /* uint16_t: 1 */
  InfoFileTypes = 7,     /* one uint16_t per file type: 1410 */
  InfoBuildDate = 8,     /* 12 bytes: "Mmm dd yyyy" and a NUL */
  InfoBuildTime = 9,     /* 9 bytes: "hh:mm:ss" and a NUL */
  InfoItem10 = 10,       /* uint16_t: 0 */
  InfoItem11 = 11,       /* uint16_t: 0 */
  InfoMarker = 12,       /* uint32_t: a fixed marker, the same on every call */
  InfoItem13 = 13        /* uint32_t: 0 */
};

/* The one file type the module reads, and its format name. */
#define SC5_FILE_TYPE 1410
#define SC5_FORMAT_NAME "SuperCalc 5"
/* Size of the position record of FxGetData / FxSetData. */
#define SC5_POSITION_SIZE 20

/* ---- Exported routines --------------------------------------------------- */

/* Opens the file carried by `local` on `proc`: fills `info` (may be null),
 * reads the file's global part and prepares sheet 0.  The two middle
 * arguments are never read.  Returns FxOk, or FxNotSuperCalc5. */
SC5_API int16_t FxStreamOpen(LocalBlock* local, uint32_t unused1, uint32_t unused2,
                             OpenInfoRecord* info, ProcBlock* proc);
/* Announces the current sheet: SoSectionStart, SoSectionSetting,
 * SoColumnsBegin, one SoColumnInfo per column, SoColumnsEnd.  Leaves the
 * reading position where it was.  Returns FxOk. */
SC5_API int16_t FxStreamSection(LocalBlock* local, ProcBlock* proc);
/* Delivers the current sheet's cells in row order until SoBreak(4) answers 1
 * or the sheet ends (SoBreak 3, or 2 after the last sheet).  Call
 * FxStreamSection first for every sheet: when the sheet has changed since
 * the last section, this routine reloads its layout and returns to the
 * position record's offset.  Returns FxOk. */
SC5_API int16_t FxStreamRead(LocalBlock* local, ProcBlock* proc);
/* Brings the position record up to date with the reading position; makes no
 * host call.  Returns FxOk. */
SC5_API int16_t FxStreamTell(LocalBlock* local, ProcBlock* proc);
/* Moves the host file to the position record's offset (after FxSetData).
 * Returns FxOk, or FxSeekFailed. */
SC5_API int16_t FxStreamSeek(LocalBlock* local, ProcBlock* proc);
/* Writes information item `item` (enum FxInfoItem) to `area`; returns 1, or
 * 0 without writing for an unknown item. */
SC5_API uint32_t FxGetInfo(void* area, uint16_t item);
/* Copies the 20-byte position record out to `area`. */
SC5_API void FxGetData(void* area, ProcBlock* proc);
/* Copies 20 bytes from `area` over the position record, unchecked. */
SC5_API void FxSetData(const void* area, ProcBlock* proc);
/* Wraps `file` in a new LocalBlock, written to *local (null when it could
 * not be allocated), and resets every output routine slot of `proc` to the
 * no-op routine: register output routines after this call. */
SC5_API void FxLocalUp(HostFile* file, LocalBlock** local, ProcBlock* proc);
/* Releases `local`; writes its HostFile to *file and returns it. */
SC5_API HostFile* FxLocalDown(LocalBlock* local, HostFile** file);
/* Creates a zero-filled ProcBlock; null when memory is short. */
SC5_API ProcBlock* FxAllocProc(void);
/* Releases a ProcBlock made by FxAllocProc. */
SC5_API void FxFreeProc(ProcBlock* proc);
/* Stores the two user values passed last to every output routine. */
SC5_API void FxSetUser(uint32_t user1, uint32_t user2, ProcBlock* proc);
/* Registers `routine` (null: the no-op routine) for id 1..114; other ids
 * store nothing.  Returns the routine as it would be stored. */
SC5_API SoRoutine FxSetSoRtn(int16_t id, SoRoutine routine, ProcBlock* proc);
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

#if defined(__cplusplus)
#define SC5_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define SC5_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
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
#endif

#ifdef __cplusplus
}
#endif

#endif /* SC5FILTER_H */
