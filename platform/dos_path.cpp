// DOS paths on this system.
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/ansi.h"
#include "platform/cp1252.h"
#include "platform/file_backend.h"
#include "platform/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The drives of the environment. A folder found is kept with where its variable stood in
// `environ`, and used again while that entry still stands there unchanged: setenv, putenv and
// unsetenv replace, add or move entries (the text of an entry that setenv made never changes),
// so a kept place that still holds the same entry under the same name is what getenv would
// find. Checking it reads the pointers before it (each one not the end of the list, so the
// place lies in the list) rather than every entry's text. A drive without a variable is looked
// up each time. Kept per thread: nothing is shared.
class Environment : public DriveFolders {
 public:
  std::string_view Folder(char letter) const override {
    if (letter < 'A' || letter > 'Z') return "";
    const char name[] = {'L', 'O', 'R', 'V', 'E', 'X',    'F', '_', 'D',
                         'R', 'I', 'V', 'E', '_', letter, '=', '\0'};
    constexpr std::size_t kNameLength = sizeof name - 1;
    Place& kept = places_[static_cast<std::size_t>(letter - 'A')];
    char** const list = environ;
    if (list == nullptr) return "";
    if (kept.entry != nullptr) {
      // Four at a time while four lie below the place: each pointer is read only when the
      // ones before it are not the end of the list.
      std::size_t i = 0;
      while (i + 4 <= kept.index && list[i] != nullptr && list[i + 1] != nullptr &&
             list[i + 2] != nullptr && list[i + 3] != nullptr)
        i += 4;
      while (i < kept.index && list[i] != nullptr) ++i;
      if (i == kept.index && list[i] == kept.entry &&
          std::strncmp(kept.entry, name, kNameLength) == 0) {
        return kept.entry + kNameLength;  // valid while the environment is unchanged
      }
    }
    kept = {};
    for (std::size_t i = 0; list[i] != nullptr; ++i) {
      if (std::strncmp(list[i], name, kNameLength) == 0) {
        kept = {list[i], i};
        return list[i] + kNameLength;
      }
    }
    return "";
  }

 private:
  struct Place {
    const char* entry = nullptr;  // the entry "LORVEXF_DRIVE_X=folder", or null
    std::size_t index = 0;        // its place in environ
  };
  static thread_local std::array<Place, 26> places_;
};

thread_local std::array<Environment::Place, 26> Environment::places_{};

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
  // in UTF-8: its runs of ASCII bytes copied as they are, each other byte encoded.
  bool AppendComponent(std::string_view cp1252) {
    if (length_ > 0 && out_[length_ - 1] != '/' && !Append("/")) return false;
    while (!cp1252.empty()) {
      std::size_t ascii = 0;
      while (ascii < cp1252.size() && static_cast<unsigned char>(cp1252[ascii]) < 0x80) ++ascii;
      if (!Append(cp1252.substr(0, ascii))) return false;
      if (ascii == cp1252.size()) break;
      char bytes[3];
      if (!Append({bytes, EncodeByte(static_cast<unsigned char>(cp1252[ascii]), bytes)}))
        return false;
      cp1252.remove_prefix(ascii + 1);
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

namespace {

// LiteralDosPath for the common path: every byte ASCII, no separator doubled and no "." or
// ".." component, and room for the result. Writes exactly what the component loop writes, in
// one pass over the bytes; false (out then holds nothing of use) for any other path, which
// the component loop then takes.
bool PlainLiteral(std::string_view root, std::string_view rest, std::span<char> out) {
  while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && IsSeparator(rest.back())) rest.remove_suffix(1);
  const std::size_t slash = !root.empty() && root.back() != '/' ? 1 : 0;
  if (rest.empty() || root.size() + slash + rest.size() >= out.size()) return false;
  char* at = out.data();
  if (!root.empty()) std::memcpy(at, root.data(), root.size());
  at += root.size();
  if (slash != 0) *at++ = '/';
  // Each component ends at a separator or at the end; `start` is where the current one began.
  std::size_t start = 0;
  // A separator at i: the component before it is plain (neither empty, "." nor "..").
  const auto ends = [&](std::size_t i) __attribute__((always_inline)) {
    const std::size_t length = i - start;
    const char* first = rest.data() + start;
    start = i + 1;
    return length > 2 || (length == 1 && first[0] != '.') ||
           (length == 2 && (first[0] != '.' || first[1] != '.'));
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: copied with '\\' turned into '/', their separators and high
  // bytes found at once.
  const __m128i back = _mm_set1_epi8('\\');
  const __m128i slashes = _mm_set1_epi8('/');
  const __m128i swap = _mm_set1_epi8('\\' ^ '/');
  for (; i + 16 <= rest.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest.data() + i));
    if (_mm_movemask_epi8(v) != 0) return false;  // a byte of 0x80 or above
    const __m128i isBack = _mm_cmpeq_epi8(v, back);
    const __m128i isSep = _mm_or_si128(isBack, _mm_cmpeq_epi8(v, slashes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i),
                     _mm_xor_si128(v, _mm_and_si128(isBack, swap)));
    for (unsigned seps = static_cast<unsigned>(_mm_movemask_epi8(isSep)); seps != 0;
         seps &= seps - 1) {
      if (!ends(i + static_cast<std::size_t>(__builtin_ctz(seps)))) return false;
    }
  }
#endif
  for (; i < rest.size(); ++i) {
    const char c = rest[i];
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    at[i] = c == '\\' ? '/' : c;
    if (IsSeparator(c) && !ends(i)) return false;
  }
  if (!ends(rest.size())) return false;
  at += rest.size();
  *at = '\0';
  return true;
}

}  // namespace

namespace {

// The plain literal paths last built on this thread, each from its DOS path and its drive's
// folder: the same two texts give the same path. A search opens file.hgd in every step and
// checks library.hgd and conf.hgd in many, so a few are kept, the oldest replaced.
struct KeptLiteral {
  static constexpr std::size_t kRoom = 512;
  char dosPath[kRoom];
  std::size_t dosLength = 0;  // 0: nothing kept
  char root[kRoom];
  std::size_t rootLength = 0;
  char path[kRoom];
  std::size_t pathLength = 0;  // without its NUL
};
struct KeptLiterals {
  std::array<KeptLiteral, 4> kept;
  std::size_t next = 0;  // the one replaced next
};
thread_local KeptLiterals tKeptLiterals;

}  // namespace

bool LiteralDosPath(const char* dosPath, std::span<char> out) {
  if (dosPath == nullptr || *dosPath == '\0') return false;
  std::string_view rest(dosPath);
  const std::string_view whole = rest;
  std::string_view root;
  if (!TakeRoot(rest, root, EnvironmentDrives())) return false;
  KeptLiterals& literals = tKeptLiterals;
  for (const KeptLiteral& kept : literals.kept) {
    if (kept.dosLength == whole.size() && kept.pathLength < out.size() &&
        std::string_view(kept.dosPath, kept.dosLength) == whole &&
        std::string_view(kept.root, kept.rootLength) == root) {
      std::memcpy(out.data(), kept.path, kept.pathLength + 1);
      return true;
    }
  }
  if (PlainLiteral(root, rest, out)) {
    const std::size_t length = std::strlen(out.data());
    if (whole.size() < KeptLiteral::kRoom && root.size() < KeptLiteral::kRoom &&
        length < KeptLiteral::kRoom) {
      KeptLiteral& kept = literals.kept[literals.next];
      literals.next = (literals.next + 1) % literals.kept.size();
      std::memcpy(kept.dosPath, whole.data(), whole.size());
      kept.dosLength = whole.size();
      if (!root.empty()) std::memcpy(kept.root, root.data(), root.size());
      kept.rootLength = root.size();
      std::memcpy(kept.path, out.data(), length + 1);
      kept.pathLength = length;
    }
    return true;
  }
  PathWriter path(out);
  if (!path.Append(root)) return false;
  bool any = false;
  for (auto component = TakeComponent(rest); !component.empty(); component = TakeComponent(rest)) {
    if (component == "." || component == ".." || !path.AppendComponent(component)) return false;
    any = true;
  }
  return any && path.ok();
}

}  // namespace platform
