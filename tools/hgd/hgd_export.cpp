// The hgd-format sources of a database, and the check that they build it again.
#include "tools/hgd/hgd_export.h"

#include <filesystem>
#include <map>
#include <set>

#include "filedb/find_record.h"
#include "platform/text_codec.h"
#include "tools/hgd/hgd_source.h"
#include "util/host_stamp.h"

namespace hgd {
namespace {

// A view, not a copy: the string must outlive the span. An absent file gives an empty span.
std::span<const std::uint8_t> Bytes(const std::optional<std::string>& s) {
  if (!s) return {};
  return {reinterpret_cast<const std::uint8_t*>(s->data()), s->size()};
}

// Each record of a block file, in file order.
template <typename F>
void ForEachRecord(const filedb::DbLayout& layout, const std::optional<std::string>& file, F&& f) {
  filedb::SpanSource source(Bytes(file));
  filedb::ForEachRecord(layout, source, f);
}

// Copies by the stored length rather than up to a NUL. The copy owns its characters, so it can
// outlast the event.
std::string String(const filedb::WalkEvent& ev, std::size_t i) {
  return std::string(ev.String(i), ev.strings.length[i]);
}

// Takes five neighbouring strings and fills Expressions by position, so the order of its members
// has to match the order in the record.
Expressions ExpressionsFrom(const filedb::WalkEvent& ev, std::size_t first) {
  return {String(ev, first), String(ev, first + 1), String(ev, first + 2), String(ev, first + 3),
          String(ev, first + 4)};
}

// Reads a fixed-width field that ends at its first NUL, or at the full width when it has none. The
// size check is needed because substr throws when the start lies past the end; a file too short
// for the field gives an empty or shortened text.
std::string Field(std::string_view system, std::size_t at, std::size_t width) {
  if (system.size() < at) return {};
  const std::string_view f = system.substr(at, width);
  return std::string(f.substr(0, f.find('\0')));
}

// Builds the manifest and the listings in the ExportedSource it was given. What the format cannot
// express is added to the problems without stopping, so one run gathers the problems of all the
// entries it writes.
class Writer {
 public:
  explicit Writer(ExportedSource& out) : out_(out) {}

  void Run(const Database& db) {
    std::string& m = out_.manifest;
    m += "; The sources of a database, written by hgd dump --source.\n[system]\n";
    Key("name", db.system.name, "[system]");
    Keys(db.system.access, "[system]");
    for (const ConferenceEntry& c : db.conferences) {
      const std::string where = "[conference " + std::to_string(c.conferenceId) + "]";
      m += "\n" + where + "\n";
      Key("name", c.name, where);
      Keys(c.access, where);
    }
    // Groups the files by library and keeps the database's order within each. The pointers lead
    // into db.files, so db must stay unchanged until the last library is written.
    std::map<std::uint32_t, std::vector<const FileEntry*>> filesOf;
    for (const FileEntry& f : db.files) filesOf[f.libraryId].push_back(&f);
    // The lookup creates an empty list for a library without files, which Library then writes
    // without a listing.
    for (const LibraryEntry& l : db.libraries) Library(l, filesOf[l.libraryId]);
  }

 private:
  void Problem(const std::string& where, const std::string& what) {
    out_.problems.push_back(where + ": " + what);
  }

  // A value in double quotes, so its blanks stay; a line break cannot be written.
  void Key(const char* key, const std::string& cp1252, const std::string& where) {
    // An empty value is left out altogether, so in the manifest a missing key stands for an empty
    // text.
    if (cp1252.empty()) return;
    // The line is still written after the problem is noted; the recorded problem is what tells the
    // caller that the manifest does not hold the value faithfully.
    if (cp1252.find_first_of("\r\n") != std::string::npos) {
      Problem(where, std::string("'") + key + "' holds a line break, which a manifest cannot");
    }
    out_.manifest += std::string(key) + " = \"" + platform::Utf8FromCp1252(cp1252) + "\"\n";
  }

  void Keys(const Expressions& e, const std::string& where) {
    Key("download", e.download, where);
    Key("upload", e.upload, where);
    Key("list", e.list, where);
    Key("listnew", e.listNew, where);
    Key("downloadnew", e.downloadNew, where);
  }

  void Library(const LibraryEntry& l, const std::vector<const FileEntry*>& files) {
    const std::string where = "[library " + std::to_string(l.libraryId) + "]";
    std::string& m = out_.manifest;
    m += "\n" + where + "\nconference = " + std::to_string(l.conferenceId) + "\n";
    // Only values that differ from "no" and 0 are written.
    if (l.isCdrom) m += "cdrom = yes\n";
    if (l.flags != 0) m += "flags = " + std::to_string(l.flags) + "\n";
    Key("name", l.name, where);
    Key("path", l.path, where);
    Keys(l.access, where);
    // The section is written before this test, so a repeated library still shows in the manifest.
    // Its files are not listed again: they are grouped by number, and a second round would give
    // the same files under the same listing name.
    if (!listed_.insert(l.libraryId).second) {
      Problem(where, "the library is in library.hgd twice");
      return;
    }
    if (files.empty()) return;
    // This one name links three places: the manifest's listing key, the lookup in Verify and the
    // file that WriteSource creates.
    const std::string name = "library-" + std::to_string(l.libraryId) + ".bbs";
    m += "listing = " + name + "\nformat = hgd\n";
    std::string text;
    for (const FileEntry* f : files) text += FileLines(*f);
    out_.listings.emplace_back(name, std::move(text));
  }

  static std::string Date(std::int32_t stamp) {
    return stamp == kNoDate ? "-" : FormatHostStamp(stamp);
  }

  // The lines of one file; problems for what the hgd format cannot hold.
  std::string FileLines(const FileEntry& f) {
    const std::string where = "file " + std::to_string(f.fileId);
    // Blanks separate the parts of a listing line, so blanks at the ends of a value could not be
    // told from the layout.
    const auto blankAtEnds = [](const std::string& s) {
      return !s.empty() &&
             (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t');
    };
    // The name is the first word of its line, so a blank would end it early. A '|' in front would
    // look like the long description lines that LongLines writes.
    if (f.name.empty() || f.name.find_first_of(" \t\r\n") != std::string::npos ||
        f.name.front() == ';' || f.name.front() == '|') {
      Problem(where, "its name " + platform::Quote(f.name) + " cannot start a listing line");
    }
    for (const std::int32_t stamp : {f.fileDate, f.uploadDate, f.lastDownloadDate}) {
      // kNoDate is let through because Date writes it as "-". Of the others, 1439 is reported and
      // 1440 is not.
      if (stamp != kNoDate && stamp < 1440) {
        Problem(where, "the time stamp " + std::to_string(stamp) + " names no day");
      }
    }
    if (blankAtEnds(f.shortDesc) || f.shortDesc.find_first_of("\r\n") != std::string::npos) {
      Problem(where, "its short description has blanks at an end or a line break");
    }
    if (blankAtEnds(f.imageSize) || f.imageSize.find_first_of("\r\n") != std::string::npos) {
      Problem(where, "its image size has blanks at an end or a line break");
    }
    // An example is "GAME.ZIP 1024 - [NF] A game" for a new, free file without a date. The
    // brackets are written even when no flag is set, giving "[]".
    std::string out = platform::Utf8FromCp1252(f.name) + " " + std::to_string(f.fileSize) + " " +
                      Date(f.fileDate) + " [" + (f.isNewUpload ? "N" : "") + (f.isFree ? "F" : "") +
                      "]";
    if (!f.shortDesc.empty()) out += " " + platform::Utf8FromCp1252(f.shortDesc);
    out += "\n";
    LongLines(f, where, out);
    // Written for every file, whereas the lines below appear only when they say something: the
    // upload date when it differs from the file date, the others when they are not zero, empty or
    // kNoDate.
    out += " @id=" + std::to_string(f.fileId) + "\n";
    if (f.uploadDate != f.fileDate) out += " @uploaded=" + Date(f.uploadDate) + "\n";
    if (f.downloadCount != 0) out += " @downloads=" + std::to_string(f.downloadCount) + "\n";
    if (!f.imageSize.empty()) out += " @image=" + platform::Utf8FromCp1252(f.imageSize) + "\n";
    if (f.extraValue != 0) out += " @extra=" + std::to_string(f.extraValue) + "\n";
    if (f.uploaderNumber != 0) out += " @uploader=" + std::to_string(f.uploaderNumber) + "\n";
    if (f.lastDownloadDate != kNoDate) {
      out += " @lastdownload=" + Date(f.lastDownloadDate) + "\n";
    }
    return out;
  }

  // Splits at CR LF and writes each piece behind a '|'. "a\r\n\r\nb" becomes " | a", " |" and " |
  // b". A text that ends in CR LF gives a last empty piece, so that ending is kept too.
  void LongLines(const FileEntry& f, const std::string& where, std::string& out) {
    if (f.longDesc.empty()) return;
    std::string_view rest = f.longDesc;
    for (;;) {
      const std::size_t end = rest.find("\r\n");
      // Without a further CR LF, end is npos and substr takes all that is left.
      const std::string_view line = rest.substr(0, end);
      // A piece holds no CR LF pair by now, so a CR or LF found here stands alone and would break
      // the listing's line.
      if (line.find_first_of("\r\n") != std::string_view::npos ||
          (!line.empty() && (line.back() == ' ' || line.back() == '\t'))) {
        Problem(where, "a line of its long description has a lone CR or LF or ends in blanks");
      }
      out += " |" + (line.empty() ? std::string() : " " + platform::Utf8FromCp1252(line)) + "\n";
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 2);
    }
  }

  ExportedSource& out_;
  // The numbers of the libraries already written, to notice repeats.
  std::set<std::uint32_t> listed_;
};

// Problems where the build of the sources gives other bytes than the database's.
void Verify(ExportedSource& source, const DatabaseFiles& files) {
  // The build reads its listings from this map by name, so the check runs in memory before
  // anything is written to disk.
  std::map<std::string, std::string> texts(source.listings.begin(), source.listings.end());
  const SourceResult built = ParseSource(
      "bbs.ini", source.manifest,
      [&](const std::string& path) -> std::optional<std::string> {
        const auto it = texts.find(path);
        if (it == texts.end()) return std::nullopt;
        return it->second;
      },
      SourceOptions{false});
  for (const std::string& e : built.errors) source.problems.push_back("the sources: " + e);
  // After errors in parsing there is no sound database to compare, so the check ends with them.
  if (!built.errors.empty()) return;
  const DatabaseImages images = BuildImages(built.db);
  for (const std::string& e : images.errors) source.problems.push_back("the sources: " + e);
  const auto same = [&](const char* name, const std::optional<std::string>& original,
                        const std::vector<std::uint8_t>& rebuilt) {
    // A file the database lacks counts as different, even if the rebuilt one is empty.
    if (!original || *original != std::string(rebuilt.begin(), rebuilt.end())) {
      source.problems.push_back(std::string(name) +
                                ": a build of the sources gives other bytes (the database was "
                                "not laid out the way hgd writes it, or holds what the "
                                "sources cannot say)");
    }
  };
  same("file.hgd", files.file, images.file.bytes());
  same("library.hgd", files.library, images.library.bytes());
  same("conf.hgd", files.conference, images.conference.bytes());
  same("system.hgd", files.system, images.system);
}

}  // namespace

Database DecodeDatabase(const DatabaseFiles& files) {
  Database db;
  ForEachRecord(filedb::kFileLayout, files.file, [&](const filedb::WalkEvent& ev) {
    // A record that Decode turns down is left out of the result, with no message from here.
    if (std::optional<FileEntry> f = FileEntry::Decode(ev.bytes, ev.strings))
      db.files.push_back(std::move(*f));
  });
  ForEachRecord(filedb::kLibraryLayout, files.library, [&](const filedb::WalkEvent& ev) {
    // Takes the first kSize bytes of the record, which must be at least that long.
    const auto h = LibraryRecordHeader::Decode(ev.bytes.first<LibraryRecordHeader::kSize>());
    LibraryEntry l;
    l.libraryId = h.libraryId;
    l.conferenceId = h.conferenceId;
    // Read straight from the record's byte at index 8 rather than through the decoded header.
    l.flags = ev.bytes[8];
    l.isCdrom = h.isCdrom != 0;
    l.name = String(ev, 0);
    l.path = String(ev, 1);
    l.access = ExpressionsFrom(ev, filedb::kLibraryFirstExpression);
    db.libraries.push_back(std::move(l));
  });
  ForEachRecord(filedb::kConferenceLayout, files.conference, [&](const filedb::WalkEvent& ev) {
    const auto h = ConferenceRecordHeader::Decode(ev.bytes.first<ConferenceRecordHeader::kSize>());
    ConferenceEntry c;
    c.conferenceId = h.conferenceId;
    c.name = String(ev, 0);
    c.access = ExpressionsFrom(ev, filedb::kConferenceFirstExpression);
    db.conferences.push_back(std::move(c));
  });
  // The system file is a set of fields at fixed offsets, not a run of records, so it is cut up
  // directly. Without the file, db.system keeps its initial values.
  if (files.system) {
    const std::string_view s = *files.system;
    db.system.name = Field(s, 0, filedb::kSystemNameSize);
    const auto at = [&](filedb::Expression e) {
      return Field(s, static_cast<std::size_t>(filedb::SystemFieldOffset(e)),
                   static_cast<std::size_t>(filedb::kSystemFieldSize));
    };
    // Filled by position, in the same order as ExpressionsFrom.
    db.system.access = {at(filedb::Expression::kDownload), at(filedb::Expression::kUpload),
                        at(filedb::Expression::kList), at(filedb::Expression::kListNew),
                        at(filedb::Expression::kDownloadNew)};
  }
  return db;
}

// Verify runs only when the writer found nothing to report, so the problems come from one of the
// two stages and never from both. An empty list means that the rebuilt files matched byte for
// byte.
ExportedSource ExportSource(const DatabaseFiles& files) {
  ExportedSource out;
  Writer(out).Run(DecodeDatabase(files));
  if (out.problems.empty()) Verify(out, files);
  return out;
}

// Returns an empty string on success, else the first error. Files written before a failure stay in
// the folder. The source's problems are not looked at here, so that is up to the caller.
std::string WriteSource(const ExportedSource& source, const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return dir + ": " + ec.message();
  const auto put = [&](const std::string& name, const std::string& text) {
    const std::string path = (std::filesystem::path(dir) / name).string();
    return WriteBytes(path,
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  // The listings go into the same folder as the manifest, which names them without a path.
  if (std::string e = put("bbs.ini", source.manifest); !e.empty()) return e;
  for (const auto& [name, text] : source.listings) {
    if (std::string e = put(name, text); !e.empty()) return e;
  }
  return {};
}

}  // namespace hgd
