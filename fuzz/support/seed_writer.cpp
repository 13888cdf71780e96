// Writes the seed corpora of the fuzz targets, one folder per target, from the fixtures
// the tests use: the profile files of the tests, the module's own resource file, modules
// and version blocks built by the tests' module builders, and databases, result and queue
// files built with the database writer.
//   fuzz_seed_writer OUT_DIR SOURCE_DIR RES_FILE [--replay]
// --replay adds the inputs that only the replays take: an archive bomb, each of whose
// mutations would unpack hundreds of megabytes and take a fuzzing run's time (16,000
// executions a second of archive_listing_fuzz fell to 160 with it among the seeds).
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/object_setup.h"
#include "platform/resources.h"
#include "support/archive_maker.h"
#include "support/bbs_fixture.h"
#include "support/fake_host.h"
#include "support/module_builders.h"
#include "tools/hgd/hgd_ids.h"
#include "tools/hgd/hgd_inspect.h"
#include "tools/hgd/hgd_source.h"
#include "tools/hgd/hgd_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path gOut;
int gWritten = 0;
bool gReplay = false;

void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path folder = gOut / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
    std::exit(1);
  }
  ++gWritten;
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The bytes of a literal that holds NULs, without the literal's own final NUL.
template <std::size_t N>
Bytes Raw(const char (&s)[N]) {
  return Bytes(s, s + N - 1);
}

Bytes Join(const std::vector<Bytes>& parts) { return fuzz::JoinParts(parts); }

// ---------------------------------------------------------------------------------------
// Profiles and settings

void ProfileSeeds(const fs::path& source) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(source / "tests/platform/data/ini")) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const Bytes bytes = fuzz::ReadWholeFile(file.string());
    const std::string name = file.stem().string();
    Seed("profile_fuzz", name, bytes);  // the whole input is the file
    // Each mode at a small buffer: a key, the keys of a section, the sections.
    Seed("profile_fuzz", name + "-key", Join({Raw("\x08\x00Sect\0Key1\0dflt\0"), bytes}));
    Seed("profile_fuzz", name + "-keys", Join({Raw("\x20\x01Sect\0\0\0"), bytes}));
    Seed("profile_fuzz", name + "-sections", Join({Raw("\x05\x02\0\0\0"), bytes}));
  }

  const Bytes vintrel = Text(
      "[Lorvex for File]\r\nProgDir=c:\\zavez\\\r\nSearchHlpTxt1=lffhelp1.txt\r\n"
      "SearchHlpTxt2=lffhelp2.txt\r\nMaxResults=250\r\nBannedLibs=3;7 12;;-5\r\n");
  const Bytes zovud = Text("[ZOVUD]\r\nDATA=c:\\zavez\\data\\\r\n");
  const Bytes answers =
      Raw("\x03\x00"
          "c:\\work\\node1\\\0SYSOP\0A_B\0sub-key\0");
  Seed("settings_fuzz", "typical", Join({answers, vintrel, zovud}));
  Seed("settings_fuzz", "missing", Join({answers, {}, {}}));
  Seed("settings_fuzz", "long-dir",
       Join({answers, Text("[Lorvex for File]\nProgDir=" + std::string(300, 'd') + "\n"),
             Text("[ZOVUD]\nDATA=" + std::string(120, 'x') + "\n")}));
}

// ---------------------------------------------------------------------------------------
// Resources, dialogs and version information

Bytes ElfWith(bool wide, const Bytes& rsrc) { return ElfFixture(wide, rsrc).b.bytes; }

void ModuleSeeds(const std::string& resFile) {
  const Bytes res = fuzz::ReadWholeFile(resFile);
  if (res.empty()) {
    std::fprintf(stderr, "cannot read %s\n", resFile.c_str());
    std::exit(1);
  }
  Seed("resources_fuzz", "lorvexf.res", res);
  Seed("resources_fuzz", "elf64", ElfWith(true, res));
  Seed("resources_fuzz", "elf32", ElfWith(false, res));

  const auto resources = platform::ParseResFile(res);
  if (!resources) {
    std::fprintf(stderr, "%s is not a resource file\n", resFile.c_str());
    std::exit(1);
  }
  // PE and NE modules of a few of the module's resources (the builders keep them small).
  std::vector<platform::Resource> some;
  for (const platform::Resource& r : *resources) {
    if (r.type.isNumber && r.type.number == platform::kResourceTypeDialog) {
      const std::string name = "dialog-" + std::to_string(r.name.number);
      Seed("dialog_template_fuzz", name, r.data);
      if (some.size() < 2) some.push_back(r);
    }
    if (r.type.isNumber && r.type.number == platform::kResourceTypeVersion) some.push_back(r);
  }
  some.push_back({platform::ResourceId{false, 0, u"MYTYPE"},
                  platform::ResourceId{false, 0, u"NAMED"},
                  0x0407,
                  {7, 7, 7}});
  Seed("resources_fuzz", "pe", PeFixture(some).b.bytes);
  Seed("resources_fuzz", "ne", NeFixture(some).b.bytes);

  // Version information: the module's own block, and built blocks of both layouts.
  const Bytes block32 = MakeVersionBlock32();
  const Bytes block16 = MakeVersionBlock16();
  Seed("version_info_fuzz", "block32", block32);
  Seed("version_info_fuzz", "block16", block16);
  Seed("version_info_fuzz", "elf-own", ElfWith(true, res));
  Seed("version_info_fuzz", "elf-built", ElfWith(true, MakeResFile({VersionResource(block32)})));
  Seed("version_info_fuzz", "pe", PeFixture({VersionResource(block32)}).b.bytes);
  Seed("version_info_fuzz", "ne", NeFixture({VersionResource(block16)}).b.bytes);
  VersionContent noTranslation;
  noTranslation.translations.clear();
  Seed("version_info_fuzz", "pe-no-translation",
       PeFixture({VersionResource(MakeVersionBlock32(noTranslation))}).b.bytes);
}

// ---------------------------------------------------------------------------------------
// Broadcasts

Bytes UserRecord(std::uint32_t id, std::uint32_t user, std::uint8_t node) {
  ByteBuilder b;
  b.U32(id);
  b.U32(user);
  b.U8(node);
  b.Text("someone from somewhere", false);
  b.PadTo(OnlineUserEntry::kSize);
  return b.bytes;
}

void BroadcastSeeds() {
  ByteBuilder answers;
  answers.U16(4);   // node
  answers.U32(77);  // user number
  ByteBuilder all;
  all.U8(1);
  all.U16(3);
  for (std::uint32_t id : {10u, 11u, 12u}) all.Append(UserRecord(id, id + 60, 1));
  ByteBuilder arrive;
  arrive.U8(2);
  arrive.Append(UserRecord(20, 90, 2));
  ByteBuilder self;
  self.U8(2);
  self.Append(UserRecord(21, 77, 4));
  ByteBuilder leave;
  leave.U8(3);
  leave.U32(11);
  Seed("broadcast_fuzz", "sequence",
       Join({answers.bytes, all.bytes, arrive.bytes, self.bytes, leave.bytes, leave.bytes,
             Bytes{9, 1, 2}}));
  Seed("broadcast_fuzz", "announce-twice", Join({answers.bytes, all.bytes, all.bytes}));
}

// ---------------------------------------------------------------------------------------
// The file database, results and queue

hgd::FileEntry File(std::uint32_t id, std::uint32_t library, std::string name,
                    std::string shortDesc, std::string longDesc) {
  hgd::FileEntry f;
  f.fileId = id;
  f.libraryId = library;
  f.downloadCount = static_cast<std::uint16_t>(id * 3);
  f.fileDate = 1049626927 + static_cast<std::int32_t>(id);
  f.uploadDate = 1051920510;
  f.fileSize = id * 1000 + 17;
  f.isNewUpload = id % 5 == 0;
  f.isFree = id % 3 == 0;
  f.extraValue = id ^ 0x5A5A;
  f.name = std::move(name);
  f.shortDesc = std::move(shortDesc);
  f.imageSize = "640x480";
  f.longDesc = std::move(longDesc);
  return f;
}

hgd::Database SampleDatabase(int files) {
  hgd::Database db;
  db.system.name = "Sample BBS";
  db.system.access = {"", "SYSOP", "", "", "NEWDL"};
  db.conferences.push_back({1, "Main", {"", "", "", "", ""}});
  db.conferences.push_back({2, "Members", {"MEMBER", "", "MEMBER", "MEMBER,NEW", "MEMBER"}});
  db.libraries.push_back({10, 1, 0, false, "Utilities", "c:\\files\\util", {"", "", "", "", ""}});
  db.libraries.push_back(
      {11, 2, 0, false, "Games", "c:\\files\\games", {"GAMES", "", "GAMES", "", ""}});
  db.libraries.push_back({12, 1, 0, true, "CD-ROM", "d:\\", {"", "", "", "", ""}});
  db.libraries.push_back({13, 9, 0, false, "Orphan", "c:\\files\\orphan", {"", "", "", "", ""}});
  static const char* kWords[] = {"editor", "archive", "game", "Utility", "SOUND", "driver"};
  for (int i = 1; i <= files; ++i) {
    const std::string word = kWords[i % 6];
    db.files.push_back(
        File(static_cast<std::uint32_t>(i), 10 + i % 4, word + std::to_string(i) + ".zip",
             "A " + word + " for DOS, version " + std::to_string(i),
             "Long text about the " + word + ".\r\nSecond line of the description."));
  }
  return db;
}

// The sample database at two sizes: a few records, and enough for several blocks.
struct Samples {
  hgd::DatabaseImages small;
  hgd::DatabaseImages large;
};

Samples BuildSamples() {
  Samples s{hgd::BuildImages(SampleDatabase(6)), hgd::BuildImages(SampleDatabase(70))};
  if (!s.small.errors.empty() || !s.large.errors.empty()) {
    std::fprintf(stderr, "the sample database does not build\n");
    std::exit(1);
  }
  return s;
}

// The file after its first block (which the plug-in never reads), behind a kind byte.
Bytes AfterFirstBlock(std::uint8_t kind, const hgd::DbImage& image) {
  Bytes out{kind};
  out.insert(out.end(), image.bytes().begin() + filedb::kBlockSize, image.bytes().end());
  return out;
}

// One seed for both search targets: the options, then file, library and conference file.
void SearchSeed(const std::string& name, const fuzz::SearchOptions& o, const hgd::DbImage& file,
                const hgd::DatabaseImages& db) {
  const Bytes seed = Join({o.Encode(), file.bytes(), db.library.bytes(), db.conference.bytes()});
  Seed("search_step_fuzz", name, seed);
  Seed("search_equivalence_fuzz", name, seed);
}

// Damaged layouts: an empty block in the middle, a block of a length word 0, a record at
// the position bound, a file cut inside a record, an unterminated last string.
hgd::DbImage DamagedFileDb() {
  hgd::DbImage damaged(filedb::kFileLayout);
  damaged.Add(hgd::EncodeFile(File(1, 10, "first.zip", "the first one", "")));
  damaged.EndBlock();
  damaged.LengthWord(0).EndBlock();
  damaged.At(2, 4044).Put(hgd::EncodeFile(File(2, 10, "bound.zip", "at the bound", "")));
  damaged.EndBlock();
  auto broken = hgd::EncodeFile(File(3, 10, "broken.zip", "no end", "x"));
  hgd::UnterminateLastString(broken, filedb::kFileLayout);
  damaged.Put(broken);
  damaged.Add(hgd::EncodeFile(File(4, 10, "cut.zip", "cut short", "")));
  damaged.Truncate(damaged.size() - 5);
  return damaged;
}

void SearchSeeds(const Samples& s, const hgd::DbImage& damaged) {
  fuzz::SearchOptions names;
  names.criteria = "zip";
  names.flags = 0x01 | 0x08;
  fuzz::SearchOptions descriptions;
  descriptions.criteria = "game";
  descriptions.flags = 0x06;
  descriptions.keys = {"GAMES", "MEMBER"};
  descriptions.banned = {13};
  fuzz::SearchOptions capped = descriptions;
  capped.maxResults = 3;
  capped.flags = 0x07 | 0x10;
  capped.defaults = 0x00;
  SearchSeed("names-small", names, s.small.file, s.small);
  SearchSeed("descriptions-large", descriptions, s.large.file, s.large);
  SearchSeed("capped-large", capped, s.large.file, s.large);
  SearchSeed("damaged", names, damaged, s.small);
  // The smart search: a wildcard, words in any area, a phrase.
  fuzz::SearchOptions smart = descriptions;
  smart.criteria = "*.zip game \"the first\"";
  smart.flags = 0x07 | 0x20;
  SearchSeed("smart-large", smart, s.large.file, s.large);
  smart.criteria = "GAME Zip";
  smart.flags = 0x06 | 0x10 | 0x20;
  SearchSeed("smart-case-damaged", smart, damaged, s.small);
}

// The block walk alone, the walks of libraries and conferences, the system defaults.
void WalkSeeds(const Samples& s, const hgd::DbImage& damaged) {
  Seed("block_walk_fuzz", "file", AfterFirstBlock(0, s.large.file));
  Seed("block_walk_fuzz", "library", AfterFirstBlock(1, s.small.library));
  Seed("block_walk_fuzz", "conference", AfterFirstBlock(2, s.small.conference));
  Seed("block_walk_fuzz", "damaged", AfterFirstBlock(0, damaged));

  // The walks: pick the first and the third record, one with a CD-ROM library.
  const Bytes library = s.small.library.bytes();
  const Bytes conference = s.small.conference.bytes();
  Seed("library_walk_fuzz", "first",
       Join({Bytes{0, 0, 0xAA, 1, 'G', 'A', 'M', 'E', 'S', 0}, library, conference}));
  Seed("library_walk_fuzz", "cdrom", Join({Bytes{2, 0, 0x55, 0}, library, conference}));
  Seed("library_walk_fuzz", "orphan", Join({Bytes{3, 1, 0x00, 0}, library, conference}));

  Seed("system_defaults_fuzz", "sample",
       Join({Bytes{1, 'S', 'Y', 'S', 'O', 'P', 0}, s.small.system}));
  Bytes shortSystem(s.small.system.begin(), s.small.system.begin() + 3600);
  Seed("system_defaults_fuzz", "short", Join({Bytes{0}, shortSystem}));
}

// A result file as the search writes it, found by running the search on the large sample.
Bytes SampleResults(const hgd::DatabaseImages& large) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Write("file.hgd", large.file.bytes());
  scratch.Write("library.hgd", large.library.bytes());
  scratch.Write("conf.hgd", large.conference.bytes());
  scratch.Remove("lfresult.tmp");
  {
    FakeHost host;
    LorvexFile object(7);
    fuzz::PointAtScratch(object);
    fuzz::SearchOptions all;
    all.criteria = ".zip";
    all.flags = 0x0F;
    all.keys = {"GAMES", "MEMBER", "NEWDL"};
    all.ApplyTo(object);
    for (std::int32_t block = 0;;) {
      const std::int32_t next = object.SearchStep(block);
      if (next == block || object.resultCount >= object.maxResults) break;
      block = next;
    }
  }
  const Bytes results = fuzz::ReadWholeFile(scratch.Path("lfresult.tmp"));
  if (results.size() < 3 * ResultRecord::kSize) {
    std::fprintf(stderr, "the sample search found too little\n");
    std::exit(1);
  }
  return results;
}

// The result list over the found results, a partial tail and a database they do not
// belong to; each of the first records alone. fewResults is the first three records.
void ResultSeeds(const Samples& s, const Bytes& results, const Bytes& fewResults) {
  const Bytes& largeFile = s.large.file.bytes();
  Seed("result_list_fuzz", "found", Join({Bytes{100, 0, 0, 0, 2, 0}, results, largeFile}));
  Bytes partial = fewResults;
  partial.resize(partial.size() + 40, 0x41);
  Seed("result_list_fuzz", "partial-tail", Join({Bytes{3, 0, 0, 0}, partial, largeFile}));
  Seed("result_list_fuzz", "stale-database",
       Join({Bytes{3, 0, 0, 0}, fewResults, s.small.file.bytes()}));
  for (std::size_t at = 0; at < fewResults.size(); at += ResultRecord::kSize) {
    Seed("result_record_fuzz", "record-" + std::to_string(at / ResultRecord::kSize),
         Bytes(fewResults.begin() + static_cast<std::ptrdiff_t>(at),
               fewResults.begin() + static_cast<std::ptrdiff_t>(at + ResultRecord::kSize)));
  }
}

// Whole uses: a search, its full description, queueing, preview, help, the download
// prompt; and a resume over the found results with a queue left before.
// Answers: the id's index (1 2 6 7 220 223 224 226 998), +0x10 boxes follow, +0x20 a
// typed text follows; then the list selection.
void UseSeeds(const hgd::DatabaseImages& large, const Bytes& results) {
  // clang-format off
  const Bytes answers = {
      0x30, 0x03, 'g', 'a', 'm', 'e', 0, 0xFF,  // search dialog: OK on "game"
      0x07, 0x00,                               // results: Full Desc of line 0
      0x00, 0x00,                               // full description: OK
      0x05, 0x01,                               // results: DL Queue line 1
      0x06, 0x02,                               // results: Preview line 2
      0x08, 0x02,                               // results: Help
      0x00, 0x02,                               // help: OK
      0x04, 0xFF,                               // results: New Lorvex
      0x30, 0x01, '.', 'z', 'i', 'p', 0, 0xFF,  // search dialog: OK on ".zip"
      0x00, 0xFF,                               // results: OK
      0x02, 0xFF,                               // download prompt: Yes
  };
  const Bytes resume = {
      0x02, 0xFF,  // resume prompt: Yes
      0x07, 0x02,  // results: Full Desc of line 2
      0x02, 0x02,  // full description: Yes, which queues it
      0x00, 0x02,  // full description: OK
      0x05, 0x00,  // results: DL Queue line 0
      0x00, 0x00,  // results: OK
      0x03, 0xFF,  // download prompt: No
  };
  // clang-format on
  const Bytes& file = large.file.bytes();
  const Bytes& library = large.library.bytes();
  const Bytes& conference = large.conference.bytes();
  Seed("use_fuzz", "search", Join({answers, file, library, conference, large.system, {}, {}}));
  Seed("use_fuzz", "resume",
       Join({resume, file, library, conference, large.system, results, flow::QueueFile({3, 4})}));
}

// The queue: queue results 0, 1, 0 again and 2, then hand the queue over.
void QueueSeeds(const Bytes& fewResults) {
  Bytes queue = flow::QueueFile({40, 41});
  Seed("queue_fuzz", "queue-then-start", Join({Bytes{0, 1, 0, 2, 0xF0}, queue, fewResults}));
  Seed("queue_fuzz", "empty-queue", Join({Bytes{2, 2, 1}, {}, fewResults}));
  queue.push_back(0x99);  // a partial tail
  Seed("queue_fuzz", "partial-tail", Join({Bytes{1, 0xF0}, queue, fewResults}));
}

// The new files: from before, at and after the samples' upload date, a few kept of many; the
// damaged file; stamps that read and one that does not.
void NewFilesSeeds(const Samples& s, const hgd::DbImage& damaged) {
  const auto after = [](const hgd::DbImage& image) {
    return Bytes(image.bytes().begin() + filedb::kBlockSize, image.bytes().end());
  };
  // since (little-endian), limit, the accepted ids' mask, width, height
  const auto options = [](std::uint32_t since, std::uint8_t limit, std::uint8_t mask) {
    return Bytes{static_cast<std::uint8_t>(since),
                 static_cast<std::uint8_t>(since >> 8),
                 static_cast<std::uint8_t>(since >> 16),
                 static_cast<std::uint8_t>(since >> 24),
                 limit,
                 mask,
                 79,
                 24};
  };
  constexpr std::uint32_t kUploaded = 1051920510;  // the samples' upload date
  Seed("new_files_fuzz", "many-kept-few",
       Join({options(0, 2, 0xFF), after(s.large.file), Text("2026-12-28 14:02\n")}));
  Seed("new_files_fuzz", "at-the-date",
       Join({options(kUploaded, 7, 0x5A), after(s.small.file), Text("2026-02-30 14:02")}));
  Seed("new_files_fuzz", "after-the-date",
       Join({options(kUploaded + 1, 7, 0xFF), after(s.small.file), Text("")}));
  Seed("new_files_fuzz", "damaged", Join({options(0, 7, 0xFF), after(damaged), Text("x")}));
}

void DatabaseSeeds(const Samples& s) {
  const hgd::DbImage damaged = DamagedFileDb();
  NewFilesSeeds(s, damaged);
  SearchSeeds(s, damaged);
  WalkSeeds(s, damaged);
  const Bytes results = SampleResults(s.large);
  const Bytes fewResults(results.begin(), results.begin() + 3 * ResultRecord::kSize);
  ResultSeeds(s, results, fewResults);
  UseSeeds(s.large, results);
  QueueSeeds(fewResults);
}

// ---------------------------------------------------------------------------------------
// The tools: database inspection and sources, the reference host's files

// The dump of every file: the mode byte, then file, library, conference and system file.
Bytes DumpAll(const hgd::DatabaseImages& db) {
  const std::string ids = hgd::FormatIdsFile(3);
  return Join({Bytes{0x1F}, db.file.bytes(), db.library.bytes(), db.conference.bytes(), db.system,
               Bytes(ids.begin(), ids.end())});
}

// The dumps of both samples, and of a damaged file database without its conference file and
// with a cut system file.
void DumpSeeds(const Samples& s) {
  Seed("hgd_dump_fuzz", "small", DumpAll(s.small));
  Seed("hgd_dump_fuzz", "large", DumpAll(s.large));
  hgd::DbImage damaged(filedb::kFileLayout);
  damaged.Add(hgd::EncodeFile(File(1, 10, "first.zip", "the first one", "")));
  damaged.EndBlock();
  damaged.LengthWord(3).EndBlock();
  damaged.Add(hgd::EncodeFile(File(2, 77, "nolib.zip", "library missing", "")));
  damaged.Truncate(damaged.size() - 7);
  Seed("hgd_dump_fuzz", "damaged",
       Join({Bytes{0x0B},
             damaged.bytes(),
             s.small.library.bytes(),
             {},
             Bytes(s.small.system.begin(), s.small.system.begin() + 100)}));
}

// A manifest and its two listings.
void SourceSeeds() {
  const std::string manifest =
      "; the sample manifest\n[System]\nName = Sample BBS\ndownload = USER, VIP\n"
      "upload = \" UP \"\nlist = USER;GUEST\nlistnew = NEWS\ndownloadnew = VIP\n\n"
      "[conference 2]\nname = Main\nlist = USER\n\n"
      "[library 10]\nconference = 2\ncdrom = yes\nflags = 7\nname = Utilities\n"
      "path = C:\\BBS\\FILES\\UTIL\ndownload = D\nlist = L\nlisting = a.bbs\n\n"
      "[library 11]\nconference = 2\nlisting = b.bbs\n";
  const std::string listingA =
      "; the utilities\r\n"
      "PKZ204G.EXE  202574  02-01-93 [F] PKZIP 2.04g compression utilities\r\n"
      " | The classic compression tools.\r\n"
      " @id = 100\r\n @downloads=17\r\n @uploaded=1996-09-06 10:00\r\n"
      " @image=640 x 480\r\n @extra=42\r\n"
      "NEXT.ZIP 1 1996-09-05 14:07 [nf]   Caf\xC3\xA9 tools  \r\n"
      "BARE.TXT 0 -\r\n";
  const std::string listingB = "GAME.ZIP 4000 1999-12-31 A game\n | with a long text\n";
  Seed("hgd_source_fuzz", "sample", Join({Text(manifest), Text(listingA), Text(listingB)}));

  // The same sources built again over their own database, with a file added at the top, one
  // renamed through its @id and one gone, and hgd.ids beside it.
  const std::map<std::string, std::string> listings = {{"a.bbs", listingA}, {"b.bbs", listingB}};
  const hgd::SourceResult before = hgd::ParseSource(
      "bbs.ini", manifest,
      [&](const std::string& path) -> std::optional<std::string> { return listings.at(path); },
      hgd::SourceOptions{false});
  const hgd::DatabaseImages db = hgd::BuildImages(before.db);
  const std::string changed = "ADDED.ZIP 5 1996-10-01 new at the top\n" +
                              listingA.substr(0, listingA.find("BARE.TXT")) +
                              "RENAMED.TXT 0 -\n @id=102\n";
  for (std::uint8_t flags : {1, 3}) {
    Seed("hgd_rebuild_fuzz", flags == 1 ? "sample" : "sample-reset-counts",
         Join({Bytes{flags}, db.file.bytes(), Text(hgd::FormatIdsFile(150)), Text(manifest),
               Text(changed), Text("GAME.ZIP 4000 1999-12-31 A game\n")}));
  }
}

// The reference host's configuration and a script.
void HostConfigSeeds() {
  const std::string config =
      "; the sample host\n[host]\nwindir = etc\n[drives]\nc = bbs\nE = /mnt/cdrom\n"
      "[user ann]\nname = Ann Example\nnumber = 7\nnode = 2\nkeys = USER, sysop;VIP\n"
      "workdir = C:\\WORK\\ANN\\\n[user guest]\nnumber = 99\nworkdir = work/guest\n"
      "[online]\n101 = 17 3 Bob Upton\n";
  const std::string script =
      "# a whole use\nuse ann\ntype 110 \"zip \\\"x\\\" \\t\"\ntick 114\nuntick 117\n"
      "press ok\nselect 210 0\nselect 210 none\npress 226\nanswer yes\n"
      "arrive 5 17 3 Bob Upton\nleave 5\npress cancel\n";
  Seed("host_config_fuzz", "sample", Join({Text(config), Text(script)}));
}

// The listings of each format, with the corner cases of the tests, for the listing readers,
// the choice of format and the archive readers. The first byte chooses the code page
// (0 UTF-8, 1 cp437, 2 cp850, 3 cp866, 4 cp1252; with 0x80 for a folder on disk).
void ListingSeeds() {
  const std::map<std::string, std::string> listings = {
      {"hgd",
       "; comment\nPKZ204G.EXE 202574 02-01-93 [F] PKZIP 2.04g\n | long\n @id=100\n"
       " @downloads=17\n @uploaded=1996-09-06 10:00\nLIST92.ZIP 94010 1996-09-05 14:07 "
       "[N] Viewer\n plain long line\n"},
      {"filesbbs",
       "386.doc 80386 processor manual\nPKZ204G.EXE [ASP] PKZIP\n"
       "                              | the classic tools\n+ second\n   third\n"},
      {"pcboard",
       "==========\n  Files in the area\nPKZ204G.EXE  202574  02-01-93  [ASP] PKZIP\n"
       "                               | compression tools\nstray line\n"},
      {"description",
       "\"my file.txt\" a name with blanks\nreadme.txt Read me\n"
       "notes.txt first\\nsecond\x04\xC2\n\"unclosed\n"},
      {"dirlist",
       "2all.zip  12/15/2010 06:34 PM  11258 Bytes\n    All in one\n    more\n"
       "midnight.txt  01/02/2011 12:05 AM  1,234,567 Bytes\n"},
  };
  for (const auto& [format, text] : listings) {
    for (std::uint8_t cp : {0, 1}) {
      Bytes input{cp};
      input.insert(input.end(), text.begin(), text.end());
      const std::string name = format + (cp == 0 ? "-utf8" : "-cp437");
      Seed("listing_" + format + "_fuzz", name, input);
      input[0] = static_cast<std::uint8_t>(cp | 0x80);
      Seed("listing_detect_fuzz", name, input);
    }
  }
  Seed("listing_filesbbs_fuzz", "cp437-line", Bytes{1, 0x8E, 'R', 'G', 'E', 'R', ' ', 0xC4, '\n'});
  const std::time_t when = 841950420;
  const Bytes zip = support::MakeArchive(
      {{"TOOLS.EXE", "MZ", when}, {"FILE_ID.DIZ", "Tools of the trade\r\nline 2\r\n", when}});
  const Bytes sevenZip = support::MakeArchive({{"DESC.SDI", "Seven up\n", when}}, "7zip");
  const Bytes tgz =
      support::MakeArchive({{"FILE_ID.DIZ", "\x84 DOS text\x1A", when}}, "ustar", "gzip");
  std::map<std::string, Bytes> archives{{"zip", zip}, {"7z", sevenZip}, {"tgz", tgz}};
  // The archive bomb: 20 members of 1 GiB of zeros in some 31 KB of .tar.bz2, FILE_ID.DIZ
  // last (tests/support/archive_maker.h).
  if (gReplay) {
    archives["bzip2-bomb-20-members-of-1-gib"] =
        support::MakeBzip2Bomb(20, std::uint64_t{1} << 30, "Twenty gigabytes of zeros\r\n", when);
  }
  for (const auto& [name, bytes] : archives) {
    Bytes input{0x40};
    input.insert(input.end(), bytes.begin(), bytes.end());
    Seed("archive_description_fuzz", name, input);
    Seed("archive_listing_fuzz", name, bytes);
  }
  Seed("archive_description_fuzz", "dos-text", Text("\xFF\r\n  PKZIP  \x84\x1B\r\nline\r\n"));
}

// sz's standard error in a transfer: files sent, skipped, missing, and progress lines.
void SenderReportSeeds() {
  const std::string report =
      "Sending: a.bin\r\nBytes Sent:   1024/ 100000   BPS:2606169  ETA 00:00  \r\r\n"
      "Bytes Sent: 100000   BPS:41151          \r\nSending: b.bin\nsz: skipped: /x/b.bin\n"
      "sz: cannot open /x/c.bin: No such file or directory\nSending: d.bin\n\n"
      "Transfer incomplete\n";
  Seed("sender_report_fuzz", "three-ways", Join({Raw("\x04\x07"), Text(report)}));
}

void ToolSeeds(const Samples& s) {
  DumpSeeds(s);
  SourceSeeds();
  HostConfigSeeds();
  ListingSeeds();
  SenderReportSeeds();
}

// ---------------------------------------------------------------------------------------
// The sample BBS: its database sources, profiles, help files and host configuration, and
// the scripts of the reference host's tests

std::vector<fs::path> Sorted(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == extension) out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

Bytes Read(const fs::path& p) { return fuzz::ReadWholeFile(p.string()); }

// The manifest, then the listings in the order the manifest asks for them.
Bytes SourceWithListings(const fs::path& manifest) {
  std::vector<Bytes> parts = {Read(manifest)};
  const Bytes& text = parts.front();
  hgd::ParseSource("bbs.ini", std::string(text.begin(), text.end()),
                   [&](const std::string& path) -> std::optional<std::string> {
                     const Bytes listing = Read(manifest.parent_path() / path);
                     parts.push_back(listing);
                     return std::string(listing.begin(), listing.end());
                   });
  return Join(parts);
}

// The sample BBS's database: its sources, and the database they build for the readers.
void SampleDatabaseSeeds(const fs::path& manifest) {
  Seed("hgd_source_fuzz", "sample-bbs", SourceWithListings(manifest));

  const hgd::SourceResult parsed = hgd::ReadSource(manifest.string());
  const hgd::DatabaseImages db = hgd::BuildImages(parsed.db);
  if (!parsed.errors.empty() || !db.errors.empty()) {
    std::fprintf(stderr, "the sample database does not build\n");
    std::exit(1);
  }
  fuzz::SearchOptions modem;
  modem.criteria = "modem";
  modem.flags = 0x07;
  modem.keys = {"USER", "MEMBER"};
  SearchSeed("sample-bbs", modem, db.file, db);
  Seed("hgd_dump_fuzz", "sample-bbs", DumpAll(db));
  Seed("hgd_rebuild_fuzz", "sample-bbs",
       Join({Bytes{0}, db.file.bytes(), {}, SourceWithListings(manifest)}));
  Seed("block_walk_fuzz", "sample-bbs", AfterFirstBlock(0, db.file));
  Seed("library_walk_fuzz", "sample-bbs",
       Join({Bytes{1, 0, 0xAA, 1, 'U', 'S', 'E', 'R', 0}, db.library.bytes(),
             db.conference.bytes()}));
  Seed("system_defaults_fuzz", "sample-bbs",
       Join({Bytes{2, 'U', 'S', 'E', 'R', 0, 'S', 'Y', 'S', 'O', 'P', 0}, db.system}));
}

// The sample BBS's profiles, alone and read by the settings reader.
void SampleProfileSeeds(const fs::path& sample) {
  const Bytes vintrel = Read(sample / "etc/VINTREL.INI");
  const Bytes zovud = Read(sample / "etc/ZOVUD.INI");
  if (vintrel.empty()) return;
  Seed("profile_fuzz", "sample-vintrel", vintrel);
  Seed("profile_fuzz", "sample-zovud", zovud);
  const Bytes answers =
      Raw("\x02\x00"
          "C:\\WORK\\ANN\0USER\0MEMBER\0");
  Seed("settings_fuzz", "sample", Join({answers, vintrel, zovud}));
}

void SampleSeeds(const fs::path& source) {
  const fs::path sample = source / "sample";
  const fs::path manifest = sample / "db/bbs.ini";
  if (fs::exists(manifest)) SampleDatabaseSeeds(manifest);
  SampleProfileSeeds(sample);

  for (const char* name : {"lffhelp1.txt", "lffhelp2.txt"}) {
    const Bytes help = Read(sample / "bbs/lorvexf" / name);
    if (!help.empty()) Seed("help_text_fuzz", std::string("sample-") + name, help);
  }

  const Bytes config = Read(sample / "plughost.ini");
  for (const fs::path& script : Sorted(source / "tests/plughost/scripts", ".txt")) {
    Seed("host_config_fuzz", "script-" + script.stem().string(), Join({config, Read(script)}));
  }
}

void HelpSeeds() {
  Seed("help_text_fuzz", "missing", {});
  Seed("help_text_fuzz", "crlf", Text("First line\r\nSecond line\r\n\r\nAfter a gap\r\n"));
  Seed("help_text_fuzz", "lf-only", Text("One\nlong\nline\n"));
  Seed("help_text_fuzz", "five-empty", Text("Top\r\r\r\r\r\rNever listed\r"));
  Seed("help_text_fuzz", "nul-inside", Raw("Shown\r\0Hidden\r"));
  Seed("help_text_fuzz", "fills-buffer", Bytes(2100, 'x'));
  std::string almost(2040, 'y');
  almost += "\r\r\r";
  Seed("help_text_fuzz", "few-nuls-left", Text(almost));
}

// The network front: recorded client negotiations, key sequences and probe answers.
void NetSeeds(const fs::path& source) {
  for (const fs::path& rec : Sorted(source / "tests/net/recordings", ".bin"))
    Seed("telnet_fuzz", rec.stem().string(), Read(rec));
  Seed("telnet_fuzz", "corners",
       Raw("x\xff\xffy\r\0\xff\xfb\x22\xff\xfb\x22\xff\xfa\x1f\0P\xff\xfb\0a\r\n"));
  Seed("net_keys_fuzz", "keys",
       Raw("\0\x1b[A\x1bOP\x1b[11~\x1b[[A\x1b[5~\x1b[3~\x1b\x1b[Z\xc3\xa9\xe2\x94\x80\x7f\r\n"));
  Seed("net_keys_fuzz", "cp437", Raw("\x01\x82\xc9\x1b[K\x1b[V\x1b[U\x08"));
  Seed("net_message_fuzz", "login", Raw("L\x07\0\0\0Ann Baker\0/srv/bbs/WORK/GUEST/N2"));
  Seed("net_message_fuzz", "departure", Raw("B\0\0\0\0\x03\x02\0\0\0"));
  Seed("net_message_fuzz", "empty-list", Raw("\x01\0\0"));
  Seed("terminal_probe_fuzz", "reports", Raw("\0\0\0\0ansi#LVX#\x1b[25;80R\x1b[1;1R"));
  Seed("call_menu_fuzz", "welcome",
       Raw("\x50\x19 \x0b\x0b\x03wd\x0cg\x0c#LVX#\xc9\xcd\xbb\x1b[1;33mHi\tthere\r\n\x1a"));
  Seed("call_menu_fuzz", "utf8-tiny", Raw("\x05\x03 ww\x03\x03#LVX#\xef\xbb\xbf\xe2\x95\x94\n\n"));
  Seed("terminal_probe_fuzz", "naws", Raw("\x84\0\x2b\0xterm#LVX#\x1b[999;999R\x1b[1;4R"));
}

// Drop files of other BBSs: a DOOR32.SYS and the two DOOR.SYS layouts.
void DropFileSeeds() {
  Seed("drop_file_fuzz", "door32",
       Raw("\x01"
           "2\r\n5\r\n38400\r\nSome BBS\r\n7\r\nAnn Baker\r\nann\r\n50\r\n30\r\n1\r\n3\r\n"));
  Seed("drop_file_fuzz", "door32-cp437-lf",
       Raw("\x00"
           "0\n-1\n0\nX\n1\nJ\x81rgen\n\n5\n1\n0\n1\n"));
  std::string sys;
  for (int i = 1; i <= 52; ++i) {
    static const std::map<int, const char*> fields = {
        {1, "COM0:"}, {4, "4"},   {10, "Carol Fisher"}, {15, "95"}, {18, "1800"},
        {19, "30"},   {20, "GR"}, {21, "24"},           {26, "31"}, {36, "carol"}};
    const auto f = fields.find(i);
    sys += std::string(f == fields.end() ? "x" : f->second) + "\r\n";
  }
  Seed("drop_file_fuzz", "doorsys-52", Text("\x02" + sys));
  std::size_t at = 0;
  for (int line = 0; line < 31; ++line) at = sys.find('\n', at) + 1;
  Seed("drop_file_fuzz", "doorsys-31", Text(std::string(1, '\0') + sys.substr(0, at)));
}

}  // namespace

int main(int argc, char** argv) {
  gReplay = argc == 5 && std::string(argv[4]) == "--replay";
  if (argc != 4 && !gReplay) {
    std::fprintf(stderr, "usage: fuzz_seed_writer OUT_DIR SOURCE_DIR RES_FILE [--replay]\n");
    return 2;
  }
  gOut = argv[1];
  ProfileSeeds(argv[2]);
  ModuleSeeds(argv[3]);
  BroadcastSeeds();
  const Samples samples = BuildSamples();
  DatabaseSeeds(samples);
  ToolSeeds(samples);
  SampleSeeds(argv[2]);
  HelpSeeds();
  NetSeeds(argv[2]);
  DropFileSeeds();
  std::printf("%d seeds written to %s\n", gWritten, argv[1]);
  return 0;
}
