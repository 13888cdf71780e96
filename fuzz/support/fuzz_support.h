// Shared pieces of the fuzz targets: splitting one input into several files, a private
// folder for the files a reader opens by path, and a check that stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive_budget.h"
#include "platform/memory_files.h"

namespace fuzz {

// The budget of the archive readers under fuzzing: the same code as the default budget, at a
// size that keeps a mutated archive bomb to a fraction of a second (the tests read the bomb
// with the default budget).
inline constexpr platform::ArchiveBudget kArchiveBudget{.bytes = std::int64_t{64} << 20,
                                                        .time = std::chrono::seconds(2)};

using Bytes = std::span<const std::uint8_t>;

// Parts of a multi-file input are joined by this marker; seeds are written with it, and
// the dictionaries name it, so mutations keep the parts apart.
inline constexpr std::string_view kPartMarker = "#LVX#";

// The input cut at each marker, at most maxParts parts (the last takes the rest, markers
// included); missing parts are empty.
std::vector<Bytes> SplitParts(Bytes input, std::size_t maxParts);

// Joins parts with the marker (used by the seed generator).
std::vector<std::uint8_t> JoinParts(const std::vector<std::vector<std::uint8_t>>& parts);

// A folder of this process for the files of one input, held in memory behind the platform's
// file services (platform/memory_files.h): the targets write their files on every input,
// and real files cost hundreds of times the work of the readers under test.
class Scratch {
 public:
  static Scratch& Get();
  // Writes bytes to the named file of the folder (replacing it) and returns its path, which
  // the platform's file services take as an absolute path.
  std::string Write(std::string_view name, Bytes bytes);
  // The path of a file of the folder, without writing it.
  std::string Path(std::string_view name) const;
  // Removes the named file when present.
  void Remove(std::string_view name);
  // The memory files the folder is in.
  platform::MemoryFiles& Memory() { return memory_; }

 private:
  Scratch();
  platform::MemoryFiles memory_;
  std::string folder_;
};

// Reads a whole file of the scratch folder or of this system (empty when missing).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// The file ids of a queue file's whole four-byte entries (little-endian), in order; a
// partial tail is left out.
std::vector<std::uint32_t> QueueEntries(const std::vector<std::uint8_t>& bytes);

// A property of the code under test failed: stop here so the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Small cursor over an options part: every read past the end gives 0.
class OptionReader {
 public:
  explicit OptionReader(Bytes bytes) : bytes_(bytes) {}
  std::uint8_t U8() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(U16() | std::uint32_t{U16()} << 16); }
  // Text up to a NUL or the end, at most maxLength characters (the rest of a longer one is
  // skipped).
  std::string Text(std::size_t maxLength);
  bool AtEnd() const { return at_ >= bytes_.size(); }

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
};

}  // namespace fuzz
