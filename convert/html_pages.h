// The pages of one HTML output: the first is the output itself, each
// further one (NAME.page2.html, ...) opened when the table before it is
// full, each with its head and the links between them.  A page left behind
// is completed at once and synced and closed beside the writing, so that
// a large output holds no more than two files open and its writing does
// not wait on the disk.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output.h"
#include "writer.h"

namespace sc5convert {

class HtmlPages {
 public:
  // `pages` (the writer's options') outlives this.
  HtmlPages(Output& first, const Pages& pages) : first_(&first), pages_(pages) {}
  ~HtmlPages() { settle(); }
  HtmlPages(const HtmlPages&) = delete;
  HtmlPages& operator=(const HtmlPages&) = delete;

  // Writes the first page's head; `name` is the input's, escaped.
  void begin(const std::string& name);
  // The page being written.
  Output& page() { return more_.empty() ? *first_ : *more_.back(); }
  // Ends the document on the page being written.
  void end() { page().write("</body></html>\n"); }

  // Opens the next page: false when further pages are not made here, or
  // it cannot be opened (the failure is then the output's).
  bool openNext();
  // Goes on to the page openNext opened: the page being written links to
  // it and ends, and the new one gets its head.
  void moveOn();

  bool finish(std::string& error);
  bool sync(std::string& error);
  std::vector<Output*> files();
  // The first failure of a page: one that could not be opened, synced or written.
  WriteFailure failure() const;

 private:
  // Waits for the page being synced, if any.
  void settle() const {
    if (syncing_.joinable()) syncing_.join();
  }
  std::string pagePath(int number) const;
  void writeHead();

  Output* first_;
  const Pages& pages_;
  std::string name_;                           // the input's name, escaped
  int number_ = 1;                             // of the page being written
  std::vector<std::unique_ptr<Output>> more_;  // pages after the first
  std::unique_ptr<Output> next_;               // opened by openNext
  WriteFailure failure_;                       // a further page that could not be opened
  mutable std::thread syncing_;                // syncs and closes the page before this one
  WriteFailure syncFailure_;                   // set by it; read once it is joined
};

}  // namespace sc5convert
