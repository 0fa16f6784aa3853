// Committing an input's completed outputs: all synced, every name they
// change checked, then all changed with the earlier files kept aside, so
// that a failure at any step leaves the names as they were.
#include "opened_output.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "cleanup.h"

namespace sc5convert {

namespace {

std::string systemError(const char* what) { return std::string(what) + std::strerror(errno); }

std::string directoryOf(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

std::string asidePattern(const std::string& path) { return directoryOf(path) + "/.sc5-XXXXXX"; }

// Why the inode flags of `path` forbid changing a name it holds or is
// held by (`whose` names it in the reason); empty when they do not, or
// when the file system keeps no such flags.
std::string forbiddenBy(const std::string& path, const char* whose) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  int flags = 0;
  const bool known = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  close(fd);
  if (!known) return {};
  if ((flags & FS_IMMUTABLE_FL) != 0) return std::string(whose) + " is immutable";
  if ((flags & FS_APPEND_FL) != 0) return std::string(whose) + " is append-only";
  return {};
}

// A name the commit changes: an output's completed file put in place over
// whatever its target holds, or an earlier output taken away.
struct Change {
  Output* output = nullptr;  // null: an earlier output removed
  std::string path;          // the name the user knows (a symlink's, for an output)
  std::string target;        // the name changed
  bool existed = false;      // the target held a file when checked
  std::string aside;         // the earlier file under a temporary name; empty: none
  bool linked = false;       // the aside is a second link, and the target still holds the file
  bool placed = false;       // the output was renamed into place
};

// Why names in `directory` cannot be changed; empty when they can.
std::string directoryRefuses(const std::string& directory) {
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return std::strerror(errno);
  return forbiddenBy(directory, "its directory");
}

// Before any name changes: whether the change can be made; false with
// `error`.  The file's and its directory's flags are read, since a rename
// over an immutable file fails only once other names have changed.  The
// directories already found fit are in `fit`.
bool checkChange(Change& change, std::set<std::string>& fit, std::string& error) {
  struct stat info {};
  change.existed = lstat(change.target.c_str(), &info) == 0;
  const char* const verb = change.output != nullptr ? "cannot write: " : "cannot remove: ";
  if (change.existed && S_ISDIR(info.st_mode)) {
    error = std::string(verb) + "is a directory";
    return false;
  }
  const std::string directory = directoryOf(change.target);
  std::string why;
  if (fit.count(directory) == 0) {
    why = directoryRefuses(directory);
    if (why.empty()) fit.insert(directory);
  }
  // The earlier file gets a second name now where the file system allows,
  // so that the rename over it replaces it in one step and it can still
  // be put back.  A file that takes a link is neither immutable nor
  // append-only.
  if (why.empty() && change.output != nullptr && change.existed) {
    std::string aside = asidePattern(change.target);
    if (temporaryFiles().link(change.target, aside)) {
      change.aside = aside;
      change.linked = true;
    }
  }
  if (why.empty() && change.existed && !change.linked) why = forbiddenBy(change.target, "the file");
  if (!why.empty()) {
    error = std::string(verb) + why;
    return false;
  }
  return true;
}

bool makeChange(Change& change, std::string& error) {
  const char* const verb = change.output != nullptr ? "cannot write: " : "cannot remove: ";
  if (change.output == nullptr || (change.existed && !change.linked)) {
    std::string aside = asidePattern(change.target);
    if (!temporaryFiles().renameAside(change.target, aside)) {
      if (errno != ENOENT) {
        error = systemError(verb);
        return false;
      }
    } else {
      change.aside = aside;
    }
  }
  if (change.output == nullptr) return true;
  if (!change.output->publish(error)) return false;
  change.placed = true;
  return true;
}

// Puts back what the change replaced or removed; false when the earlier
// file could not be put back, which is then kept under its aside name.
bool undoChange(Change& change) {
  if (change.aside.empty()) {
    // Nothing was there before: the name goes again.
    if (change.placed) unlink(change.target.c_str());
    return true;
  }
  if (change.linked && !change.placed) {
    temporaryFiles().remove(change.aside);  // the target was never touched
    return true;
  }
  if (temporaryFiles().rename(change.aside, change.target)) return true;
  temporaryFiles().keep(change.aside);
  return false;
}

}  // namespace

bool commitOutputs(InputOutputs& input, const Complain& complain) {
  std::vector<Change> changes;
  const auto entry = [](Output* output, const std::string& path, const std::string& target) {
    Change made;
    made.output = output;
    made.path = path;
    made.target = target;
    return made;
  };
  for (const std::string& stale : input.stale) changes.push_back(entry(nullptr, stale, stale));
  // The first file last: the one a reader opens first is replaced once the
  // others it leads to are in place.
  for (auto opened = input.outputs.rbegin(); opened != input.outputs.rend(); ++opened) {
    std::vector<Output*> files = opened->writer->files();
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
      std::string error;
      if (!(*file)->sync(error)) {
        complain((*file)->path(), error);
        return false;
      }
      if ((*file)->awaitsPlacing())
        changes.push_back(entry(*file, (*file)->path(), (*file)->target()));
    }
  }

  std::string error;
  size_t failed = changes.size();
  std::set<std::string> fit;
  for (size_t i = 0; i < changes.size() && failed == changes.size(); ++i)
    if (!checkChange(changes[i], fit, error)) failed = i;
  std::vector<const Change*> lost;  // earlier files that could not be put back
  size_t undone = 0;                // changes [0, undone) were tried and are undone
  if (failed == changes.size()) {
    // No signal's cleaning comes between the first change and the last,
    // or the last undoing.
    const auto hold = temporaryFiles().hold();
    for (size_t i = 0; i < changes.size() && failed == changes.size(); ++i)
      if (!makeChange(changes[i], error)) failed = i;
    if (failed == changes.size()) {
      for (const Change& change : changes)
        if (!change.aside.empty()) temporaryFiles().remove(change.aside);
      return true;
    }
    undone = failed + 1;
    for (size_t i = undone; i-- > 0;)
      if (!undoChange(changes[i])) lost.push_back(&changes[i]);
  }
  // The second links of the changes not tried.
  for (size_t i = undone; i < changes.size(); ++i)
    if (changes[i].linked) temporaryFiles().remove(changes[i].aside);
  if (changes.size() > 1 && lost.empty()) error += "; no output of this input was changed";
  for (const Change* kept : lost)
    error += "; the earlier " + kept->path + " could not be put back and is kept as " + kept->aside;
  complain(changes[failed].path, error);
  return false;
}

}  // namespace sc5convert
