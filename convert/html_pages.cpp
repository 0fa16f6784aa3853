// The pages of an HTML output, their heads and the links between them.
#include "html_pages.h"

#include <cctype>
#include <filesystem>

namespace sc5convert {

namespace {

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;table-layout:fixed;font:14px "
    "ui-monospace,Menlo,Consolas,monospace}"
    "th,td{border:1px solid #ccc;padding:1px 4px;white-space:pre;overflow:hidden;"
    "text-overflow:clip}"
    "th{background:#f0f0f0;font-weight:normal;color:#555}"
    // The column headings and the row numbers stay in view while the sheet scrolls.
    "thead th{position:sticky;top:0;z-index:2}tbody th{position:sticky;left:0;z-index:1}"
    "td.l{text-align:left}td.r{text-align:right}td.c{text-align:center}"
    // A text wider than its column runs on over the empty cells to its
    // right, as in the grid, up to the next stored cell, which is painted
    // over it (a browser lays an overflowing line out from its left edge).
    "td.l,td.r,td.c{overflow:visible;position:relative;background:#fff;"
    "background-clip:padding-box}"
    "td.gap{color:#888;font-style:italic}";

// A link's target: the file name with every byte but the unreserved ones
// percent-encoded.
std::string href(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : std::filesystem::path(path).filename().string()) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace

void HtmlPages::begin(const std::string& name) {
  name_ = name;
  writeHead();
}

std::string HtmlPages::pagePath(int number) const {
  return number == 1 ? first_->path() : pages_.path(number);
}

void HtmlPages::writeHead() {
  const std::string title =
      number_ == 1 ? name_ : name_ + " (page " + std::to_string(number_) + ")";
  page().write("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
               "</title><style>" + kStyle + "</style></head>\n<body><h1>" + title + "</h1>\n");
  if (number_ > 1)
    page().write("<nav><a href=\"" + href(pagePath(number_ - 1)) + "\">previous page</a></nav>\n");
}

bool HtmlPages::openNext() {
  if (!pages_.open || !failure_.reason.empty()) return false;
  const std::string path = pages_.path(number_ + 1);
  std::string error;
  next_ = pages_.open(path, error);
  if (!next_) failure_ = {path, error};
  return next_ != nullptr;
}

void HtmlPages::moveOn() {
  page().write("<nav><a href=\"" + href(next_->path()) +
               "\">next page</a></nav>\n</body></html>\n");
  if (!more_.empty()) {
    std::string error;
    if (more_.back()->complete(error)) {
      settle();
      Output* left = more_.back().get();
      syncing_ = std::thread([this, left] {
        std::string unsynced;
        if (!left->sync(unsynced)) syncFailure_ = {left->path(), unsynced};
      });
    } else {
      failure_ = {more_.back()->path(), error};
    }
  }
  more_.push_back(std::move(next_));
  ++number_;
  writeHead();
}

bool HtmlPages::finish(std::string& error) {
  settle();
  return first_->complete(error) && (more_.empty() || more_.back()->complete(error));
}

bool HtmlPages::sync(std::string& error) {
  settle();
  if (!syncFailure_.reason.empty()) {
    error = syncFailure_.reason;
    return false;
  }
  if (!first_->sync(error)) return false;
  for (const auto& next : more_)
    if (!next->sync(error)) return false;
  return true;
}

std::vector<Output*> HtmlPages::files() {
  settle();
  std::vector<Output*> all{first_};
  for (const auto& next : more_) all.push_back(next.get());
  return all;
}

WriteFailure HtmlPages::failure() const {
  settle();
  if (!failure_.reason.empty()) return failure_;
  if (!syncFailure_.reason.empty()) return syncFailure_;
  if (!first_->failure().empty()) return {first_->path(), first_->failure()};
  for (const auto& next : more_)
    if (!next->failure().empty()) return {next->path(), next->failure()};
  return {};
}

}  // namespace sc5convert
