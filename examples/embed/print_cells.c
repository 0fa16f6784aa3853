/* A host written from sc5filter.h alone: loads the module, reads a file
 * through a HostFile over stdio, and prints every stored cell of every sheet
 * with its reference (A1, B7, ...), counting rows and columns from the order
 * of delivery as the header describes.
 *
 *   print_cells MODULE FILE
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "sc5filter.h"

/* The host's file object: the module's four entries first, then our own. */
typedef struct {
  HostFile entries;
  FILE* stream;
} StdioFile;

static int32_t fileRead(HostFile* file, void* buffer, uint32_t size, uint32_t* count) {
  StdioFile* self = (StdioFile*)file;
  *count = (uint32_t)fread(buffer, 1, size, self->stream);
  return ferror(self->stream) ? 1 : 0;
}

static int32_t fileSeek(HostFile* file, uint32_t origin, int32_t offset) {
  (void)origin; /* always 0: from the start */
  return fseek(((StdioFile*)file)->stream, offset, SEEK_SET) != 0 ? 1 : 0;
}

/* Where the next delivered cell belongs, and the sheet's state. */
typedef struct {
  int sheet;
  int columns; /* SoColumnInfo calls of this sheet */
  int row;
  int column;
  int32_t endKind;
  char text[1024];
  size_t textLength;
} Walk;

/* The module passes our two user values back; together they carry the
 * Walk's address, so no table of open files is needed. */
static Walk* walkOf(uint32_t low, uint32_t high) {
  return (Walk*)(uintptr_t)(((uint64_t)high << 32) | low);
}

static void reference(const Walk* w, char* out) {
  const int c = w->column;
  if (c < 26)
    sprintf(out, "%c%d", 'A' + c, w->row + 1);
  else
    sprintf(out, "%c%c%d", 'A' + c / 26 - 1, 'A' + c % 26, w->row + 1);
}

/* Every delivered cell, empty or not, moves the walk one position on. */
static void advance(Walk* w) {
  if (++w->column > w->columns) { /* past the extra position after the last column */
    w->column = 0;
    ++w->row;
  }
}

static int16_t onBreak(int32_t kind, int32_t zero, uint32_t u1, uint32_t u2) {
  (void)zero;
  if (kind != FxBreakCell) walkOf(u1, u2)->endKind = kind;
  return 0;
}

static void textPiece(Walk* w, int32_t length, const char* piece, int32_t more) {
  const size_t room = sizeof w->text - 1 - w->textLength;
  const size_t n = (size_t)length < room ? (size_t)length : room;
  memcpy(w->text + w->textLength, piece, n);
  w->textLength += n;
  if (more) return;
  char ref[16];
  reference(w, ref);
  w->text[w->textLength] = '\0';
  printf("sheet %d %s: \"%s\"\n", w->sheet + 1, ref, w->text);
  advance(w);
}

static void onTextCell(const TextCellHeader* header, int32_t length, const char* piece,
                       int32_t more, uint32_t u1, uint32_t u2) {
  (void)header;
  Walk* w = walkOf(u1, u2);
  w->textLength = 0;
  textPiece(w, length, piece, more);
}

static void onTextMore(int32_t length, const char* piece, int32_t more, uint32_t u1, uint32_t u2) {
  textPiece(walkOf(u1, u2), length, piece, more);
}

static void onDataCell(const CellRecord* cell, uint32_t u1, uint32_t u2) {
  Walk* w = walkOf(u1, u2);
  char ref[16];
  reference(w, ref);
  if (cell->cellType == FxCellNumber) {
    double value;
    memcpy(&value, cell->value, sizeof value);
    printf("sheet %d %s: %.15g (display kind %u)\n", w->sheet + 1, ref, value,
           (unsigned)cell->displayKind);
  } else if (cell->cellType == FxCellSpecial) {
    printf("sheet %d %s: special value\n", w->sheet + 1, ref);
  }
  advance(w);
}

static void onSectionStart(int32_t one, int32_t zero1, int32_t zero2, uint32_t u1, uint32_t u2) {
  (void)one, (void)zero1, (void)zero2;
  walkOf(u1, u2)->columns = 0;
}

static void onColumnInfo(const ColumnInfoRecord* column, uint32_t u1, uint32_t u2) {
  (void)column;
  ++walkOf(u1, u2)->columns;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: print_cells MODULE FILE\n");
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  FxGetRtnsRtn getRtns;
  *(void**)&getRtns = dlsym(module, "FxGetRtns");
  if (getRtns == NULL) return 1;
  FxRoutine t[FxRtnSlotCount] = {0};
  getRtns(t, FxRtnSlotCount);
  FxAllocProcRtn allocProc = (FxAllocProcRtn)t[FxRtnAllocProc];
  FxFreeProcRtn freeProc = (FxFreeProcRtn)t[FxRtnFreeProc];
  FxLocalUpRtn localUp = (FxLocalUpRtn)t[FxRtnLocalUp];
  FxLocalDownRtn localDown = (FxLocalDownRtn)t[FxRtnLocalDown];
  FxSetUserRtn setUser = (FxSetUserRtn)t[FxRtnSetUser];
  FxSetSoRtnRtn setSoRtn = (FxSetSoRtnRtn)t[FxRtnSetSoRtn];
  FxStreamOpenRtn streamOpen = (FxStreamOpenRtn)t[FxRtnStreamOpen];
  FxStreamSectionRtn streamSection = (FxStreamSectionRtn)t[FxRtnStreamSection];
  FxStreamReadRtn streamRead = (FxStreamReadRtn)t[FxRtnStreamRead];

  StdioFile file = {{NULL, fileRead, NULL, fileSeek}, fopen(argv[2], "rb")};
  if (file.stream == NULL) {
    perror(argv[2]);
    return 1;
  }
  Walk walk;
  memset(&walk, 0, sizeof walk);
  ProcBlock* proc = allocProc();
  LocalBlock* local = NULL;
  if (proc == NULL) return 1;
  localUp(&file.entries, &local, proc);
  if (local == NULL) return 1;
  /* Output routines and user values after FxLocalUp, which resets them. */
  const uint64_t address = (uint64_t)(uintptr_t)&walk;
  setUser((uint32_t)address, (uint32_t)(address >> 32), proc);
  setSoRtn(SoBreak, (FxRoutine)onBreak, proc);
  setSoRtn(SoTextCell, (FxRoutine)onTextCell, proc);
  setSoRtn(SoTextMore, (FxRoutine)onTextMore, proc);
  setSoRtn(SoDataCell, (FxRoutine)onDataCell, proc);
  setSoRtn(SoSectionStart, (FxRoutine)onSectionStart, proc);
  setSoRtn(SoColumnInfo, (FxRoutine)onColumnInfo, proc);

  int status = 0;
  OpenInfoRecord info;
  if (streamOpen(local, 0, 0, &info, proc) != FxOk) {
    fprintf(stderr, "%s: not a %s file\n", argv[2], info.formatName);
    status = 1;
  } else {
    do { /* every column: no SoQueryRange, so each row starts at column 0 */
      streamSection(local, proc);
      walk.row = 0;
      walk.column = 0;
      walk.endKind = 0;
      while (walk.endKind == 0) streamRead(local, proc);
      ++walk.sheet;
    } while (walk.endKind == FxBreakSheetEnd);
  }
  HostFile* back = NULL;
  localDown(local, &back);
  freeProc(proc);
  fclose(file.stream);
  return status;
}
