// Walking the folders grep is given.
#include "grep_inputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace sc5view {

namespace {

// Folds only ASCII letters, whatever the locale, so "A.SC5" passes.
bool endsInSc5(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".sc5";
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

using FileId = std::pair<dev_t, ino_t>;

// Appends the folder's own files in name order, then those of its subfolders. seen is shared by
// the whole recursion.
void walk(const std::string& folder, std::set<FileId>& seen, std::vector<std::string>& out) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;  // unreadable: nothing of it is searched
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // Closed before descending, so a deep tree does not hold a descriptor open per level.
  closedir(dir);
  std::sort(names.begin(), names.end());
  std::vector<std::string> folders;
  for (const std::string& name : names) {
    const std::string path = joined(folder, name);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;  // a link to nowhere
    if (S_ISDIR(info.st_mode)) {
      // stat follows links, so a link can lead back to a folder above. Device and inode identify
      // the folder under any name, and each is walked once.
      if (seen.insert({info.st_dev, info.st_ino}).second) folders.push_back(path);
    } else if (S_ISREG(info.st_mode) && endsInSc5(name)) {
      out.push_back(path);
    }
  }
  for (const std::string& path : folders) walk(path, seen, out);
}

}  // namespace

// Keeps the order of the arguments. The .sc5 ending is required only of files found in folders,
// not of those named directly.
std::vector<std::string> grepInputs(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    struct stat info {};
    if (path != "-" && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      // Starts with the folder itself, so that a link back to it is not followed. The set is new
      // for each argument, so a folder given twice is searched twice.
      std::set<FileId> seen{{info.st_dev, info.st_ino}};
      walk(path, seen, out);
    } else {
      out.push_back(path);  // a file, or a name that fails when opened
    }
  }
  return out;
}

}  // namespace sc5view
