// The check of a host database, walked the way the module walks it.
#include "filedb/db_check.h"

#include <cstdio>
#include <map>
#include <span>

#include "filedb/access.h"
#include "filedb/block_walk.h"
#include "filedb/file_fields.h"
#include "filedb/records.h"
#include "platform/byte_reader.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/text_codec.h"

namespace filedb {
namespace {

// Each byte becomes two upper-case digits with a space between bytes, so 0A and FF give "0A FF",
// and an empty span gives an empty string. The buffer of 4 holds the longest piece exactly: a
// space, two digits and the NUL.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", out.empty() ? "" : " ", b);
    out += hex;
  }
  return out;
}

// Record indexes these three tables with the number of the string in its layout, so each must keep
// the order of the strings in the record and have an entry for every one of them.
const char* const kFileStrings[] = {"name", "shortDesc", "imageSize", "longDesc"};
const char* const kLibraryStrings[] = {"name", "path",    "download",   "upload",
                                       "list", "listnew", "downloadnew"};
const char* const kConferenceStrings[] = {"name", "download", "upload",
                                          "list", "listnew",  "downloadnew"};
// System indexes this with the numeric value of an Expression, so the order must follow that enum.
const char* const kExpressionNames[] = {"download", "upload", "list", "listnew", "downloadnew"};

// What is kept of a record once the walk has moved on: numbers only, because the bytes of a
// WalkEvent are valid only until the next step. For a conference, ref is 0 and is not looked at.
struct Seen {
  std::int64_t offset;
  std::uint32_t id;
  std::uint32_t ref;  // the library of a file, the conference of a library
};

// Checks one database and is good for a single Run. The walks write the dump and the problems as
// they go and collect a Seen for each record; the checks between files then work from those lists
// alone.
class Checker {
 public:
  explicit Checker(const CheckOptions& options) : options_(options) {}

  // The three walks must come before CrossCheck and the search for the highest file, which read
  // the lists the walks fill. A file that is missing leaves its list empty and the others are
  // still checked.
  DatabaseCheck Run(const DatabaseFiles& files) {
    Walk(files.file, kFileLayout, files_);
    Walk(files.library, kLibraryLayout, libraries_);
    Walk(files.conference, kConferenceLayout, conferences_);
    System(files.system);
    CrossCheck(files);
    for (const Seen& s : files_) {
      // The strict comparison keeps the first record among equal ids: with ids 7, 9, 9 the offset
      // reported is that of the first 9. Without file records, highestFile stays unset.
      if (!out_.highestFile || s.id > out_.highestFile->fileId)
        out_.highestFile = DatabaseCheck::FileSeen{s.id, s.offset};
    }
    // A member is not moved from by a plain return, so the move is spelled out; out_ is spent
    // afterwards.
    return std::move(out_);
  }

 private:
  // Without the dump option this does nothing, but callers have already built the text. Costly
  // lines are therefore put behind their own test of options_.dump.
  void Line(int indent, const std::string& text) {
    if (!options_.dump) return;
    out_.dump += std::string(static_cast<std::size_t>(indent) * 2, ' ') + text + "\n";
  }
  std::string Stamp(std::int32_t stamp) const {
    return std::to_string(stamp) +
           (options_.stampText != nullptr ? " (" + options_.stampText(stamp) + ")" : "");
  }
  // The problem list is filled whether or not a dump is wanted. The dump line leaves out `where`,
  // since it stands among the lines of the place it belongs to.
  void Problem(int indent, const std::string& where, const std::string& text) {
    out_.problems.push_back(where + ": " + text);
    Line(indent, "PROBLEM: " + text);
  }
  static std::string Where(const DbLayout& l, std::int64_t offset, std::int32_t block,
                           std::uint32_t position) {
    return std::string(l.fileName) + " offset " + std::to_string(offset) + " (block " +
           std::to_string(block) + ", position " + std::to_string(position) + ")";
  }

  // Steps through the blocks itself instead of calling NextInFile, which passes over the ends of
  // blocks that BlockEnd has to judge.
  void Walk(const std::optional<std::string>& bytes, const DbLayout& l, std::vector<Seen>& seen) {
    if (!bytes) {
      Line(0, std::string(l.fileName) + ":");
      Problem(1, l.fileName, "cannot be read");
      return;
    }
    const auto data =
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    const std::int64_t size = static_cast<std::int64_t>(data.size());
    // A last block that is cut short counts as a block: 4096 bytes give 0, 4097 and 8192 give 1,
    // and 8193 give 2.
    const std::int64_t blocks = size <= kBlockSize ? 0 : (size - 1) / kBlockSize;
    Line(0, std::string(l.fileName) + ": " + std::to_string(size) + " bytes, " +
                std::to_string(blocks) + " data block" + (blocks == 1 ? "" : "s"));
    // A file of exactly 4096 bytes goes on to the walk, which ends at once at offset 4096 with no
    // problem reported: it is a database without records.
    if (size < kBlockSize) {
      Problem(1, l.fileName,
              std::to_string(size) +
                  " bytes, shorter than the 4096-byte first block: no record can be found");
      return;
    }
    SpanSource source(data);
    // The walk holds references to the layout and the source, and the source views the caller's
    // string, so all of them must outlive the loop below.
    BlockWalk walk(l, source);
    std::int32_t block = 0;
    // `open` decides only whether a block heading is printed. When StartBlock fails the walk is
    // over, and the Next that follows returns the file's end, which leaves the loop.
    bool open = walk.StartBlock(0);
    if (open) Line(1, "block 0 (offset 4096)");
    for (;;) {
      const WalkEvent ev = walk.Next();
      const std::string where = Where(l, ev.offset(), ev.block, ev.position);
      if (ev.kind == WalkEvent::Kind::kRecord) {
        Record(ev, l, where, seen);
        continue;
      }
      if (ev.kind == WalkEvent::Kind::kBlockEnd) {
        BlockEnd(ev, l, data, where);
        ++block;
        open = walk.StartBlock(block);
        if (open) {
          Line(1, "block " + std::to_string(block) + " (offset " +
                      std::to_string(BlockOffset(block)) + ")");
        }
        continue;
      }
      FileEnd(ev, l, size, where);
      break;
    }
  }

  void Record(const WalkEvent& ev, const DbLayout& l, const std::string& where,
              std::vector<Seen>& seen) {
    Line(2, "position " + std::to_string(ev.position) + " (offset " + std::to_string(ev.offset()) +
                "), length " + std::to_string(ev.length));
    const auto b = ev.bytes;
    Seen s{ev.offset(), 0, 0};
    const char* const* names = nullptr;
    // The kind of record is told by the size of its fixed part, with conference as the remaining
    // case. The three sizes must stay different, or records would be decoded with the wrong
    // header.
    if (l.fixedSize == FileRecordHeader::kSize) {
      // Taking the fixed part needs no length test: the walk gives only records of at least
      // minLength bytes, and Walkable requires minLength to be larger than fixedSize.
      const auto fixed = b.first<FileRecordHeader::kSize>();
      const auto h = FileRecordHeader::Decode(fixed);
      if (options_.dump) {
        const FileHostFields host = FileHostFields::Decode(fixed);
        Line(3, "fileId " + std::to_string(h.fileId) + ", libraryId " +
                    std::to_string(h.libraryId) + ", downloadCount " +
                    std::to_string(host.downloadCount));
        Line(3, "fileDate " + Stamp(h.fileDate) + ", uploadDate " + Stamp(h.uploadDate));
        Line(3, "fileSize " + std::to_string(h.fileSize) + ", isNewUpload " +
                    std::to_string(h.isNewUpload) + ", isFree " + std::to_string(h.isFree) +
                    ", extraValue " + std::to_string(h.extraValue));
        // The ranges in the text include both ends: 6 bytes from 18 are 18..23, and 5 bytes from
        // 42 are 42..46.
        Line(3,
             "host's bytes: uploader " +
                 std::to_string(platform::LoadU32(fixed, FileFields::kUploaderOffset).value_or(0)) +
                 ", last download " + Stamp(host.lastDownload) + ", 18..23 [" +
                 Hex(b.subspan(18, 6)) + "], 42..46 [" + Hex(b.subspan(42, 5)) + "]");
      }
      s = {ev.offset(), h.fileId, h.libraryId};
      names = kFileStrings;
    } else if (l.fixedSize == LibraryRecordHeader::kSize) {
      const auto h = LibraryRecordHeader::Decode(b.first<LibraryRecordHeader::kSize>());
      Line(3, "libraryId " + std::to_string(h.libraryId) + ", conferenceId " +
                  std::to_string(h.conferenceId) + ", flags " + std::to_string(b[8]) +
                  ", isCdrom " + std::to_string(h.isCdrom));
      s = {ev.offset(), h.libraryId, h.conferenceId};
      names = kLibraryStrings;
    } else {
      const auto h = ConferenceRecordHeader::Decode(b.first<ConferenceRecordHeader::kSize>());
      Line(3, "conferenceId " + std::to_string(h.conferenceId));
      s = {ev.offset(), h.conferenceId, 0};
      names = kConferenceStrings;
    }
    // Becomes the place just after the last string's NUL. If that string starts at 60 and has 4
    // characters, its NUL is at 64 and end is 65, so a record of 70 bytes has 5 left over.
    std::size_t end = l.fixedSize;
    for (std::size_t i = 0; i < l.stringCount; ++i) {
      const std::string_view text(ev.String(i), ev.strings.length[i]);
      if (options_.dump) Line(3, std::string(names[i]) + " " + platform::Quote(text));
      end = ev.strings.offset[i] + ev.strings.length[i] + 1;
      // Written as a sum because stringCount - 5 would wrap around for a layout with fewer than
      // five strings. With the seven library strings this picks 2 to 6, leaving out name and path.
      const bool isExpression = l.fixedSize != FileRecordHeader::kSize &&
                                i + 5 >= l.stringCount;  // the last five strings
      if (isExpression && text.size() > kMaxExpressionLength) {
        Problem(3, where,
                std::string(names[i]) + " expression is " + std::to_string(text.size()) +
                    " characters long; only the first 255 count");
      }
    }
    if (end < b.size()) {
      Line(3, std::to_string(b.size() - end) + " bytes after the last string (not read)");
    }
    // Such a record is still used whole. At position 4000 with length 200 it ends at 4200, 104
    // bytes into the next block, so those bytes are read a second time when that block is walked.
    if (ev.position + ev.length > kBlockSize) {
      Problem(3, where,
              "the record runs " + std::to_string(ev.position + ev.length - kBlockSize) +
                  " bytes past the end of block " + std::to_string(ev.block) +
                  " into the next block, which is walked from its own start");
    }
    // Added even when a problem was reported above, since the walk does use the record and the
    // cross checks must know its id.
    seen.push_back(s);
  }

  // Sorts the ends of a block into ordinary ones, a zero length word or a position past the bound,
  // and damage. Only after an ordinary end are the remaining bytes tested for zero; after damage
  // the problem already says that the rest is skipped.
  void BlockEnd(const WalkEvent& ev, const DbLayout& l, std::span<const std::uint8_t> data,
                const std::string& where) {
    const std::string head = "position " + std::to_string(ev.position) + " (offset " +
                             std::to_string(ev.offset()) + "): ";
    const std::string word = "length word " + std::to_string(ev.length);
    bool checkRest = false;
    // A length word that starts past the largest record position ends the block whatever it
    // holds: a block filled to within a byte of its end has its last length word run into
    // the next block, and that is no damage.
    const WalkStop stop = ev.position > l.maxPosition ? WalkStop::kPositionPastBound : ev.stop;
    // Tests the local stop, not ev.stop: BoundsStop looks at the length before the position, so
    // for a zero word past the bound the walk reports kLengthBelowMin, while here it is the
    // position that counts.
    switch (stop) {
      case WalkStop::kLengthBelowMin:
        // Zero is the usual end mark; any other length below the minimum is damage.
        if (ev.length == 0) {
          Line(2, head + word + ": end of the block's records");
          checkRest = true;
        } else {
          Line(2, head + word);
          Problem(2, where,
                  word + " is below the smallest accepted length " + std::to_string(l.minLength) +
                      "; the rest of the block is skipped");
        }
        break;
      case WalkStop::kLengthAboveMax:
        Line(2, head + word);
        Problem(2, where,
                word + " is above the largest accepted length " + std::to_string(l.maxLength) +
                    "; the rest of the block is skipped");
        break;
      case WalkStop::kPositionPastBound:
        Line(2, head + "past the largest accepted record position " +
                    std::to_string(l.maxPosition) + ": end of the block's records");
        checkRest = true;
        break;
      case WalkStop::kStringsUnterminated:
        Line(2, head + word);
        Problem(2, where,
                "the record's " + std::to_string(l.stringCount) +
                    " strings do not all end within its " + std::to_string(ev.length) +
                    " bytes; the record and the rest of the block are skipped");
        break;
      default:
        break;
    }
    // Bytes between the end of the records and the end of the block are never read.
    const std::int64_t from = ev.offset() - 2;
    // The range runs from the length word that ended the records to the next block or the end of
    // the file, whichever comes first. In a full block, a zero word at 100 (record position 102)
    // leaves 3996 bytes to look at.
    const std::int64_t to =
        std::min<std::int64_t>(BlockOffset(ev.block + 1), static_cast<std::int64_t>(data.size()));
    // The range is empty when the last record filled the block or ran past its end: at position
    // 4098 the length word already starts in the next block.
    if (checkRest && from < to) {
      std::int64_t nonzero = 0;
      for (std::int64_t i = from; i < to; ++i) nonzero += data[static_cast<std::size_t>(i)] != 0;
      if (nonzero != 0) {
        Problem(2, where,
                std::to_string(nonzero) + " of the " + std::to_string(to - from) +
                    " bytes after the block's last record are not zero; they are never read");
      }
    }
  }

  // Tells three ends apart: inside a record, inside a length word, and the plain end, where
  // nothing was left to read or only a byte too late in the block to matter.
  void FileEnd(const WalkEvent& ev, const DbLayout& l, std::int64_t size,
               const std::string& where) {
    if (ev.stop == WalkStop::kEndInRecord) {
      Line(2, "position " + std::to_string(ev.position) + " (offset " +
                  std::to_string(ev.offset()) + "): length word " + std::to_string(ev.length));
      Problem(2, where,
              "the file ends inside this record: " + std::to_string(ev.available) + " of its " +
                  std::to_string(ev.length) + " bytes are there; the walk ends");
      return;
    }
    // A length word cut by the end of the file (its position is where the word starts) whose
    // record would lie past the largest record position is the end of a last block filled
    // to within a byte of its end.
    if (ev.available != 0 && ev.position + 2 <= l.maxPosition) {
      Problem(2, where, "the file ends inside a length word; the walk ends");
      return;
    }
    // For this stop the position is that of the length word itself, so the offset is where the
    // next word would have started, not 2 bytes after it.
    Line(1, "end of file at offset " + std::to_string(ev.offset()));
    // This happens when a record runs over into the next block and the file stops right behind it.
    // In a file of 8300 bytes, a record of block 0 that ends at 8300 leaves no length word to
    // read, and block 1, which starts at 8192, is not visited.
    if (BlockOffset(ev.block + 1) < size) {
      Problem(1, where,
              "the walk ends here, past the end of the file, so block " +
                  std::to_string(ev.block + 1) + " and later ones are never read");
    }
  }

  // This file has fields at fixed offsets and no records, so it is not walked. A short file is
  // reported and then still examined field by field, so that the fields it does hold are shown.
  void System(const std::optional<std::string>& bytes) {
    if (!bytes) {
      Line(0, "system.hgd:");
      Problem(1, "system.hgd", "cannot be read; every default access value is 0");
      return;
    }
    const std::int64_t size = static_cast<std::int64_t>(bytes->size());
    Line(0, "system.hgd: " + std::to_string(size) + " bytes");
    if (size < kSystemFileSize) {
      Problem(1, "system.hgd",
              std::to_string(size) +
                  " bytes, shorter than 4237: a field that cannot be read "
                  "whole gives the access value 0");
    }
    if (size >= static_cast<std::int64_t>(kSystemNameSize)) {
      const std::string_view field(bytes->data(), kSystemNameSize);
      Line(1, "name (offset 0, host's own) " + platform::Quote(field.substr(0, field.find('\0'))));
    }
    for (int i = 0; i < 5; ++i) {
      const auto e = static_cast<Expression>(i);
      const std::int64_t at = SystemFieldOffset(e);
      const std::string label =
          std::string(kExpressionNames[i]) + " (offset " + std::to_string(at) + ")";
      // A field that ends exactly at the end of the file is still whole and is shown.
      if (at + kSystemFieldSize > size) {
        Line(1, label + ": not in the file");
        continue;
      }
      const std::string_view field(bytes->data() + at, kSystemFieldSize);
      const std::size_t nul = field.find('\0');
      // Without a NUL, nul is npos and substr gives the whole field, so the dump shows all 256
      // bytes even though the problem below says that 255 count.
      Line(1, label + " " + platform::Quote(field.substr(0, nul)));
      if (nul == std::string_view::npos) {
        Problem(1, "system.hgd offset " + std::to_string(at),
                std::string(kExpressionNames[i]) +
                    " field has no NUL within its 256 bytes; only the first 255 characters count");
      }
    }
  }

  // Works in walk order, so "first" means first in the file. The problems go straight to the list
  // and not into the dump, whose lines for these records are already written.
  void Duplicates(const DbLayout& l, const std::vector<Seen>& seen, const char* what,
                  const char* why) {
    std::map<std::uint32_t, std::int64_t> first;
    for (const Seen& s : seen) {
      // emplace leaves an existing entry alone, so every repeat is compared with the first: an id
      // at offsets 4098, 4200 and 4300 gives two problems, both naming 4098.
      const auto [it, fresh] = first.emplace(s.id, s.offset);
      if (!fresh) {
        out_.problems.push_back(std::string(l.fileName) + " offset " + std::to_string(s.offset) +
                                ": " + what + " " + std::to_string(s.id) +
                                " again (first at offset " + std::to_string(it->second) + "); " +
                                why);
      }
    }
  }

  void CrossCheck(const DatabaseFiles& files) {
    Duplicates(kFileLayout, files_, "fileId", "the host queues and previews files by their id");
    Duplicates(kLibraryLayout, libraries_, "library", "only the first one counts");
    Duplicates(kConferenceLayout, conferences_, "conference", "only the first one counts");
    std::map<std::uint32_t, std::uint32_t> libraryConference;
    for (const Seen& s : libraries_) libraryConference.emplace(s.id, s.ref);
    std::map<std::uint32_t, bool> conference;
    for (const Seen& s : conferences_) conference.emplace(s.id, true);
    // When library.hgd could not be read, that is already one problem; without this test every
    // file record would add another. A library.hgd that was read but gave no records does pass,
    // and then each file is reported.
    if (files.library) {
      for (const Seen& s : files_) {
        if (libraryConference.count(s.ref) == 0) {
          out_.problems.push_back("file.hgd offset " + std::to_string(s.offset) + ": library " +
                                  std::to_string(s.ref) + " of file " + std::to_string(s.id) +
                                  " is not in library.hgd; the file is never found");
        }
      }
    }
    // The same guard for conf.hgd, so that an unreadable file does not make every library look
    // like an orphan.
    if (files.conference) {
      for (const Seen& s : libraries_) {
        if (conference.count(s.ref) == 0) {
          out_.problems.push_back("library.hgd offset " + std::to_string(s.offset) +
                                  ": conference " + std::to_string(s.ref) + " of library " +
                                  std::to_string(s.id) +
                                  " is not in conf.hgd; its files are never found");
        }
      }
    }
  }

  // Only a reference, so the options must live as long as the Checker; CheckDatabase uses its
  // Checker up within one expression.
  const CheckOptions& options_;
  DatabaseCheck out_;
  std::vector<Seen> files_, libraries_, conferences_;
};

}  // namespace

// nullopt means that the file could not be opened or that a read failed, while an empty file gives
// an empty string. The check reports the two differently, as unreadable and as too short.
std::optional<std::string> ReadDatabaseFile(const std::string& dir, const char* name) {
  const std::string path = platform::MapDosPathUnder(dir.empty() ? "." : dir, name);
  platform::File file = platform::File::OpenHostPath(path.c_str(), platform::OpenMode::kRead);
  if (!file.IsOpen()) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  // A read may return less than a full chunk; only 0 ends the loop.
  for (std::int64_t n; (n = file.Read(chunk, sizeof chunk)) != 0;) {
    // The part already read is dropped, as it would otherwise pass for a complete but shorter
    // file.
    if (n < 0) return std::nullopt;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

// The values fill the members of DatabaseFiles in their declared order, so the two must be changed
// together. Each file is read on its own, and one that fails does not stop the rest.
DatabaseFiles ReadDatabaseFiles(const std::string& dir) {
  return {ReadDatabaseFile(dir, kFileLayout.fileName),
          ReadDatabaseFile(dir, kLibraryLayout.fileName),
          ReadDatabaseFile(dir, kConferenceLayout.fileName), ReadDatabaseFile(dir, "system.hgd")};
}

DatabaseCheck CheckDatabase(const DatabaseFiles& files, const CheckOptions& options) {
  return Checker(options).Run(files);
}

}  // namespace filedb
