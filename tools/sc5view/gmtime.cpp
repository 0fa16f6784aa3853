// A gmtime() with a buffer per thread, in place of the C library's one
// shared buffer.  The workbook library calls gmtime() while closing a
// workbook, even for a creation time given to it, and workbooks are closed
// on several threads at once (-j); an executable's definition of gmtime is
// the one every library of the process binds to.
#include <ctime>

extern "C" std::tm* gmtime(const std::time_t* time) {
  thread_local std::tm broken{};
  return gmtime_r(time, &broken);
}
