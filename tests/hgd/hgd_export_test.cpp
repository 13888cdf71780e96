// hgd dump --source: the sources of a database build it again byte for byte, and what they
// cannot say is named.
#include "tools/hgd/hgd_export.h"

#include <gtest/gtest.h>

#include <map>

#include "tools/hgd/hgd_source.h"

namespace {

// Turns the images a build makes in memory into the form the export takes, as if the files had
// been read from a disk. The last member stays empty.
hgd::DatabaseFiles FilesOf(const hgd::DatabaseImages& images) {
  const auto text = [](const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
  };
  return {text(images.file.bytes()), text(images.library.bytes()), text(images.conference.bytes()),
          text(images.system), std::nullopt};
}

// Runs the exported manifest and listings through the same parser a sysop's files go through,
// without writing them to disk. A listing that the manifest names but the export did not give
// comes back as nullopt.
hgd::SourceResult Parse(const hgd::ExportedSource& source) {
  std::map<std::string, std::string> texts(source.listings.begin(), source.listings.end());
  return hgd::ParseSource("bbs.ini", source.manifest,
                          [&](const std::string& path) -> std::optional<std::string> {
                            const auto it = texts.find(path);
                            if (it == texts.end()) return std::nullopt;
                            return it->second;
                          });
}

// A database with every field used, texts with blanks, quotes, code page 1252 letters and
// the bytes the code page leaves undefined, and records packed across blocks.
hgd::Database EveryField() {
  hgd::Database db;
  db.system.name = " Quoted \"BBS\" \xE4 ";
  db.system.access = {"SYSOP; VIP", "UP", "LIST", "NEW", "DLNEW"};
  db.conferences.push_back({7, "Main \x81", {"D", "U", "L", "LN", "DN"}});
  db.conferences.push_back({8, "", {}});
  hgd::LibraryEntry lib;
  lib.libraryId = 3;
  lib.conferenceId = 7;
  lib.flags = 200;
  lib.isCdrom = true;
  lib.name = "Utilities";
  lib.path = "C:\\BBS\\FILES\\UTIL";
  lib.access = {"a", "b", "c", "d", "e"};
  db.libraries.push_back(lib);
  // The same entry is changed and pushed again, so libraries 4 and 5 keep the name, path and
  // access of library 3 and differ from it in id, flags and isCdrom.
  lib.libraryId = 4;
  lib.isCdrom = false;
  lib.flags = 0;
  db.libraries.push_back(lib);
  lib.libraryId = 5;  // no files
  db.libraries.push_back(lib);
  for (std::uint32_t i = 0; i < 60; ++i) {
    hgd::FileEntry f;
    // The ids fall from 1000 to 587 in steps of 7, so they are unique but run against the order of
    // the files. The sources must name them, as counting up could not give them back.
    f.fileId = 1000 - i * 7;
    f.libraryId = i < 40 ? 3 : 4;
    // The highest value is 59000, which still fits the 16 bits of the field.
    f.downloadCount = static_cast<std::uint16_t>(i * 1000);
    f.uploaderNumber = i;
    f.lastDownloadDate = i % 2 ? kNoDate : 1049626927 + static_cast<std::int32_t>(i);
    // The different divisors mix dates present and absent: file 0 has no date of any kind but a
    // last download, file 1 has an upload one minute after its file date, and file 3 has an upload
    // date without a file date.
    f.fileDate = i % 3 ? 1049626927 : kNoDate;
    f.uploadDate = i % 4 ? 1049626927 + 60 : f.fileDate;
    f.fileSize = 4294967295u - i;
    f.isNewUpload = i % 2;
    f.isFree = i % 5 == 0;
    f.extraValue = i * 99;
    f.name = "FILE" + std::to_string(i) + (i == 3 ? ".\xC4\xD6" : ".ZIP");
    // A bracket at the start could be taken for flags such as [N] of a listing line, so the export
    // has to keep the two apart.
    f.shortDesc = i == 4 ? "[ASP] a bracket first" : (i == 5 ? "" : "short  desc @ \x9C");
    f.imageSize = i % 2 ? "640x480" : "";
    // Lines that are empty, indented or begin with @ or | resemble the listing's own syntax and
    // must come back as plain text.
    f.longDesc = i == 6 ? "" : "line one\r\n\r\n  indented\r\n@not an attribute\r\n|bar";
    if (i == 7) f.longDesc = std::string(3000, 'L');
    if (i == 8) f.longDesc += "\r\n";
    db.files.push_back(f);
  }
  return db;
}

TEST(HgdExportTest, TheSourcesBuildTheSameBytes) {
  const hgd::DatabaseImages images = hgd::BuildImages(EveryField());
  ASSERT_TRUE(images.errors.empty());
  const hgd::DatabaseFiles files = FilesOf(images);
  const hgd::ExportedSource source = hgd::ExportSource(files);
  EXPECT_TRUE(source.problems.empty()) << source.problems.front();
  EXPECT_EQ(source.listings.size(), 2u);  // library 5 has no files
  const hgd::SourceResult again = Parse(source);
  ASSERT_TRUE(again.errors.empty()) << again.errors.front();
  // The comparison is of whole files built from the parsed sources, so a difference in any field,
  // or in how records are packed, shows up as different bytes.
  const hgd::DatabaseFiles rebuilt = FilesOf(hgd::BuildImages(again.db));
  EXPECT_EQ(rebuilt.file, files.file);
  EXPECT_EQ(rebuilt.library, files.library);
  EXPECT_EQ(rebuilt.conference, files.conference);
  EXPECT_EQ(rebuilt.system, files.system);
}

TEST(HgdExportTest, WhatTheSourcesCannotSayIsAProblem) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, because none of the lambdas captures anything.
    void (*change)(hgd::Database&);
    const char* problem;
  };
  // The ids in the messages follow from EveryField: files 0, 1 and 2 have ids 1000, 993 and 986.
  // The swap puts a file of library 4 before those of library 3; as there is one listing for each
  // library, a build groups them again and the bytes differ.
  const Case cases[] = {
      {"a blank in a name", [](hgd::Database& db) { db.files[0].name = "A B.ZIP"; },
       "file 1000: its name"},
      {"a trailing blank", [](hgd::Database& db) { db.files[1].shortDesc = "x "; },
       "file 993: its short description has blanks"},
      {"a lone LF", [](hgd::Database& db) { db.files[2].longDesc = "a\nb"; },
       "file 986: a line of its long description has a lone CR or LF"},
      {"a stamp of no day", [](hgd::Database& db) { db.files[2].fileDate = 5; },
       "file 986: the time stamp 5 names no day"},
      {"files out of library order",
       [](hgd::Database& db) { std::swap(db.files[0], db.files[59]); },
       "file.hgd: a build of the sources gives other bytes"},
      {"a line break in a name", [](hgd::Database& db) { db.conferences[0].name = "a\r\nb"; },
       "[conference 7]: 'name' holds a line break"},
  };
  for (const Case& c : cases) {
    // Each row starts from a new database, so one change cannot hide or cause the problem of the
    // next.
    hgd::Database db = EveryField();
    c.change(db);
    const auto source = hgd::ExportSource(FilesOf(hgd::BuildImages(db)));
    ASSERT_FALSE(source.problems.empty()) << c.what;
    EXPECT_EQ(source.problems[0].substr(0, std::string(c.problem).size()), c.problem)
        << c.what << ": " << source.problems[0];
  }
  // Bytes that only a host writes: the sources cannot carry them.
  hgd::DatabaseImages images = hgd::BuildImages(EveryField());
  images.file.FillFirstBlock(0xAA);
  const auto source = hgd::ExportSource(FilesOf(images));
  // Just one problem, and it names the file that was altered: the other files still come out the
  // same.
  ASSERT_EQ(source.problems.size(), 1u);
  EXPECT_EQ(source.problems[0].substr(0, 9), "file.hgd:");
}

}  // namespace
