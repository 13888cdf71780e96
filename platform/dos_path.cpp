// DOS paths on this system.
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/ansi.h"
#include "platform/cp1252.h"
#include "platform/file_backend.h"
#include "platform/utf8.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

class Environment : public DriveFolders {
 public:
  std::string_view Folder(char letter) const override {
    const char name[] = {'L', 'O', 'R', 'V', 'E', 'X', 'F',    '_',
                         'D', 'R', 'I', 'V', 'E', '_', letter, '\0'};
    const char* folder = std::getenv(name);
    return folder != nullptr ? folder : "";  // valid while the environment is unchanged
  }
};

// The UTF-8 form of one code page 1252 byte into out (at least 3 bytes); its length.
std::size_t EncodeByte(unsigned char c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  const char16_t u = Cp1252ToUnicode(c);  // never a surrogate: at most 3 bytes
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (u >> 12));
  out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

std::string Utf8Name(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  char bytes[3];
  for (const char c : cp1252) out.append(bytes, EncodeByte(static_cast<unsigned char>(c), bytes));
  return out;
}

// True when entry (a UTF-8 name of this system) is name (code page 1252) by the code page's
// case mapping. An entry that is not UTF-8 or holds a character outside the code page
// matches no name.
bool SameNameNoCase(std::string_view entry, std::string_view name) {
  std::size_t i = 0;
  while (!entry.empty()) {
    const std::optional<Utf8Char> c = ReadUtf8Char(entry);
    if (!c || i == name.size()) return false;
    const std::optional<unsigned char> byte = FindCp1252Byte(c->codePoint);
    if (!byte || ToLowerAnsi(*byte) != ToLowerAnsi(static_cast<unsigned char>(name[i]))) {
      return false;
    }
    entry.remove_prefix(c->length);
    ++i;
  }
  return i == name.size();
}

bool EntryExists(const std::string& path) {
  if (FileBackend* backend = BackendFor(path)) return backend->Exists(path);
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of directory that matches name without regard to case; of several, the first
// in byte order, so the choice does not depend on the order of the listing.
std::optional<std::string> FindNoCase(const std::string& directory, std::string_view name) {
  if (FileBackend* backend = BackendFor(directory)) {
    std::optional<std::string> best;
    backend->ListFolder(directory, [&](std::string_view candidate) {
      if (SameNameNoCase(candidate, name) && (!best || candidate < *best)) best = candidate;
    });
    return best;
  }
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (SameNameNoCase(candidate, name) && (!best || candidate < *best)) best = candidate;
  }
  closedir(dir);
  return best;
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string path = directory;
  if (path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// Takes the drive (if any) off the front of rest and writes the root its components are
// looked up under to root: a drive's folder, this system's root, or nothing (the current
// directory). False when the drive has no folder.
bool TakeRoot(std::string_view& rest, std::string_view& root, const DriveFolders& drives) {
  const char letter = rest.size() >= 2 && rest[1] == ':' ? rest[0] : '\0';
  if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
    root = drives.Folder(static_cast<char>(letter & ~0x20));
    if (root.empty()) return false;
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    root = "/";
  }
  return true;
}

// The next component of rest, taken off it; empty when none is left. Doubled and trailing
// separators name no extra component.
std::string_view TakeComponent(std::string_view& rest) {
  while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
  std::size_t end = 0;
  while (end < rest.size() && !IsSeparator(rest[end])) ++end;
  const std::string_view component = rest.substr(0, end);
  rest.remove_prefix(end);
  return component;
}

// The components of rest looked up under root. "." stays and ".." goes up one component,
// as in DOS: never above root when the path is rooted.
std::string MapComponents(std::string_view root, bool rooted, std::string_view rest) {
  std::string path(root);
  bool exists = true;  // whether path names an existing entry, so case matching is worth it
  struct Level {
    std::size_t pathLength;  // of path before this component
    bool exists;             // exists before this component
  };
  std::vector<Level> levels;
  std::size_t leadingUps = 0;  // ".." components that lead a relative path
  for (auto component = TakeComponent(rest); !component.empty(); component = TakeComponent(rest)) {
    if (component == ".") continue;
    if (component == "..") {
      if (levels.size() > leadingUps) {
        path.resize(levels.back().pathLength);
        exists = levels.back().exists;
        levels.pop_back();
        continue;
      }
      if (rooted) continue;
      ++leadingUps;  // above the current directory: kept as it is
    }
    levels.push_back({path.size(), exists});
    std::string exact = Join(path, Utf8Name(component));
    if (exists && !EntryExists(exact)) {
      if (std::optional<std::string> found = FindNoCase(path, component)) {
        path = Join(path, *found);
        continue;
      }
      exists = false;  // nothing below a missing entry can exist
    }
    path = std::move(exact);
  }
  if (path.empty()) path = ".";  // a relative path that came back to the current directory
  return path;
}

// A path of this system built in a buffer of the caller's, without allocating.
class PathWriter {
 public:
  explicit PathWriter(std::span<char> out) : out_(out) {
    if (out_.empty())
      ok_ = false;
    else
      out_[0] = '\0';
  }
  bool Append(std::string_view text) {
    if (!ok_ || text.size() >= out_.size() - length_) return ok_ = false;
    if (!text.empty()) std::memcpy(out_.data() + length_, text.data(), text.size());
    length_ += text.size();
    out_[length_] = '\0';
    return true;
  }
  // As Join does, a separator unless the path is empty or ends in one; then the component
  // in UTF-8.
  bool AppendComponent(std::string_view cp1252) {
    if (length_ > 0 && out_[length_ - 1] != '/' && !Append("/")) return false;
    char bytes[3];
    for (const char c : cp1252) {
      if (!Append({bytes, EncodeByte(static_cast<unsigned char>(c), bytes)})) return false;
    }
    return true;
  }
  bool ok() const { return ok_; }

 private:
  std::span<char> out_;  // out_[length_] is always the NUL
  std::size_t length_ = 0;
  bool ok_ = true;
};

}  // namespace

const DriveFolders& EnvironmentDrives() {
  static const Environment environment;
  return environment;
}

std::string MapDosPath(const char* dosPath) {
  if (dosPath == nullptr) return {};
  return MapDosPath(std::string_view(dosPath), EnvironmentDrives());
}

std::string MapDosPath(std::string_view dosPath, const DriveFolders& drives) {
  if (dosPath.empty()) return {};
  std::string_view rest = dosPath;
  std::string_view root;
  if (!TakeRoot(rest, root, drives)) return {};
  return MapComponents(root, !root.empty(), rest);
}

std::string MapDosPathUnder(std::string_view folder, std::string_view dosPath) {
  if (folder.empty() || dosPath.empty()) return {};
  return MapComponents(folder, true, dosPath);
}

std::optional<std::string> ResolveDosPath(std::string_view dosPath, const DriveFolders& drives) {
  std::string path = MapDosPath(dosPath, drives);
  if (path.empty() || !EntryExists(path)) return std::nullopt;
  return path;
}

bool LiteralDosPath(const char* dosPath, std::span<char> out) {
  if (dosPath == nullptr || *dosPath == '\0') return false;
  std::string_view rest(dosPath);
  std::string_view root;
  PathWriter path(out);
  if (!TakeRoot(rest, root, EnvironmentDrives()) || !path.Append(root)) return false;
  bool any = false;
  for (auto component = TakeComponent(rest); !component.empty(); component = TakeComponent(rest)) {
    if (component == "." || component == ".." || !path.AppendComponent(component)) return false;
    any = true;
  }
  return any && path.ok();
}

}  // namespace platform
