/*
 * Checks how a manifest and its listings become a database, and which error text comes out when
 * they cannot. Most tests hand the parser strings through a lookup that stands in for the disk;
 * the last one writes real files, because its errors depend on size and file type. Dates are
 * tested first, since the later tests use the same stamp function to work out the values they
 * expect.
 */
#include "tools/hgd/hgd_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "support/temp_dir.h"

namespace {

// Maps each listing path to its text. A path that is not in the map yields nullopt, which the
// parser reports as a listing it cannot read; the manifest name has no folder, so the paths arrive
// just as the manifest writes them.
hgd::SourceResult Parse(const std::string& manifest,
                        const std::map<std::string, std::string>& listings = {}) {
  return hgd::ParseSource("bbs.ini", manifest,
                          [&](const std::string& path) -> std::optional<std::string> {
                            const auto it = listings.find(path);
                            if (it == listings.end()) return std::nullopt;
                            return it->second;
                          });
}

// A stamp counts minutes: the day number times 1440 plus the minute of the day, with 0001-01-01 as
// day 1. For 1996-09-05 14:07 that is 728907 * 1440 + 847 = 1049626927.
TEST(HgdSourceTest, HostStamps) {
  EXPECT_EQ(HostStamp(1996, 9, 5, 14, 7), 728907 * 1440 + 847);
  EXPECT_EQ(HostStamp(1, 1, 1, 0, 0), 1440);
  EXPECT_EQ(HostStamp(1970, 1, 1, 0, 0), 719163 * 1440);
  EXPECT_EQ(HostStamp(2000, 2, 29, 23, 59), 730179 * 1440 + 1439);
  EXPECT_EQ(HostStamp(1900, 2, 29, 0, 0), std::nullopt);  // not a leap year
  EXPECT_EQ(HostStamp(1996, 13, 1, 0, 0), std::nullopt);
  EXPECT_EQ(HostStamp(1996, 9, 5, 24, 0), std::nullopt);
  // INT32_MAX is 1491308 * 1440 + 127, and minute 127 is 02:07, so this is the last minute that
  // fits.
  EXPECT_EQ(HostStamp(4084, 1, 23, 2, 7), INT32_MAX);
  EXPECT_EQ(HostStamp(4084, 1, 23, 2, 8), std::nullopt);  // past 32 bits

  // A stamp of nullopt means the text must be refused, which differs from kNoDate, the valid
  // result for "-".
  struct Case {
    const char* date;
    const char* time;
    std::optional<std::int32_t> stamp;
  };
  // Dates are either year first with four digits or month first with two: 01-02-03 is 2 January
  // 2003. Two-digit years from 80 on fall in the 1900s and those up to 79 in the 2000s. An empty
  // time means midnight. The hour may have one digit but the minute needs two, and "-" takes no
  // time.
  const Case cases[] = {
      {"1996-09-05", "14:07", 1049626927},
      {"09-05-96", "14:07", 1049626927},
      {"09-05-96", "", 728907 * 1440},
      {"01-02-03", "9:05", *HostStamp(2003, 1, 2, 9, 5)},
      {"12-31-79", "", *HostStamp(2079, 12, 31, 0, 0)},
      {"01-01-80", "", *HostStamp(1980, 1, 1, 0, 0)},
      {"-", "", kNoDate},
      {"-", "10:00", std::nullopt},
      {"1996-9-5", "", std::nullopt},
      {"1996-09-05", "14:7", std::nullopt},
      {"1996-09-05", "14:60", std::nullopt},
      {"96-09-05", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hgd::ParseDate(c.date, c.time), c.stamp) << c.date << " " << c.time;
  }
  EXPECT_EQ(FormatHostStamp(1049626927), "1996-09-05 14:07");
  EXPECT_EQ(FormatHostStamp(kNoDate), "no date");
}

TEST(HgdSourceTest, ReadsAWholeDatabase) {
  // Section and key names are written in mixed case here to show that case does not matter. The
  // quotes around " UP " keep its outer spaces, which an unquoted value would not show.
  const std::string manifest = R"(; comment
# another
[System]
Name = Sample BBS
download = USER, VIP
upload = " UP "
list = USER;GUEST
listnew = NEWS
downloadnew = VIP

[conference 2]
name = Main
list = USER

[library 10]
conference = 2
cdrom = yes
flags = 7
name = Utilities
path = C:\BBS\FILES\UTIL
download = D
upload = U
list = L
listnew = LN
downloadnew = DN
listing = util.bbs

[library 11]
conference = 2
)";
  // Covers the forms a listing line can take. A bar starts description text, so a bar alone gives
  // an empty line and "| @not an attribute" stays text instead of being read as an attribute.
  // Indented text without a bar also continues the description. In the last line the empty [] uses
  // up the flags field, so [Shareware] is left as part of the description.
  const std::string listing =
      "; the utilities\r\n"
      "PKZ204G.EXE  202574  02-01-93 [F] PKZIP 2.04g compression utilities\r\n"
      " | The classic compression tools.\r\n"
      "   |\r\n"
      " | @not an attribute  \r\n"
      "\tPlain continuation  \r\n"
      " @id = 100\r\n"
      " @downloads=17\r\n"
      " @uploaded=1996-09-06 10:00\r\n"
      " @image=640 x 480\r\n"
      " @extra=42\r\n"
      " @uploader=3\r\n"
      " @lastdownload=1996-09-07\r\n"
      "NEXT.ZIP 1 1996-09-05 14:07 [nf]   Caf\xC3\xA9 tools  \r\n"
      "BARE.TXT 0 -\r\n"
      "BRACKET.TXT 5 - [] [Shareware] text\r\n";
  const auto r = Parse(manifest, {{"util.bbs", listing}});
  // Asserted before anything else, so that a failed parse shows its errors instead of a run of
  // wrong fields.
  ASSERT_EQ(r.errors, std::vector<std::string>{});
  const hgd::Database& db = r.db;
  EXPECT_EQ(db.system.name, "Sample BBS");
  EXPECT_EQ(db.system.access.download, "USER, VIP");
  EXPECT_EQ(db.system.access.upload, " UP ");
  EXPECT_EQ(db.system.access.list, "USER;GUEST");
  EXPECT_EQ(db.system.access.listNew, "NEWS");
  EXPECT_EQ(db.system.access.downloadNew, "VIP");
  ASSERT_EQ(db.conferences.size(), 1u);
  EXPECT_EQ(db.conferences[0].conferenceId, 2u);
  EXPECT_EQ(db.conferences[0].access.list, "USER");
  ASSERT_EQ(db.libraries.size(), 2u);
  const hgd::LibraryEntry& l = db.libraries[0];
  EXPECT_EQ(l.libraryId, 10u);
  EXPECT_EQ(l.conferenceId, 2u);
  EXPECT_TRUE(l.isCdrom);
  EXPECT_EQ(l.flags, 7);
  EXPECT_EQ(l.name, "Utilities");
  EXPECT_EQ(l.path, "C:\\BBS\\FILES\\UTIL");
  EXPECT_EQ(l.access.download, "D");
  EXPECT_EQ(l.access.upload, "U");
  EXPECT_EQ(l.access.list, "L");
  EXPECT_EQ(l.access.listNew, "LN");
  EXPECT_EQ(l.access.downloadNew, "DN");
  EXPECT_FALSE(db.libraries[1].isCdrom);

  ASSERT_EQ(db.files.size(), 4u);
  const hgd::FileEntry& a = db.files[0];
  EXPECT_EQ(a.fileId, 100u);
  EXPECT_EQ(a.libraryId, 10u);
  EXPECT_EQ(a.name, "PKZ204G.EXE");
  EXPECT_EQ(a.fileSize, 202574u);
  EXPECT_EQ(a.fileDate, *HostStamp(1993, 2, 1, 0, 0));
  EXPECT_TRUE(a.isFree);
  EXPECT_FALSE(a.isNewUpload);
  EXPECT_EQ(a.shortDesc, "PKZIP 2.04g compression utilities");
  // Lines are joined with CR LF, with none after the last, and trailing blanks are cut.
  EXPECT_EQ(a.longDesc,
            "The classic compression tools.\r\n\r\n@not an attribute\r\nPlain continuation");
  EXPECT_EQ(a.downloadCount, 17);
  EXPECT_EQ(a.uploadDate, *HostStamp(1996, 9, 6, 10, 0));
  EXPECT_EQ(a.imageSize, "640 x 480");
  EXPECT_EQ(a.extraValue, 42u);
  EXPECT_EQ(a.uploaderNumber, 3u);
  EXPECT_EQ(a.lastDownloadDate, *HostStamp(1996, 9, 7, 0, 0));

  const hgd::FileEntry& b = db.files[1];
  EXPECT_EQ(b.fileId, 101u);  // counts on from the last id
  EXPECT_EQ(b.fileDate, 1049626927);
  EXPECT_EQ(b.uploadDate, 1049626927);  // the file's date by default
  // The flags are accepted in lower case: [nf] sets both, while [F] above sets only the free one.
  EXPECT_TRUE(b.isNewUpload);
  EXPECT_TRUE(b.isFree);
  EXPECT_EQ(b.shortDesc, "Caf\xE9 tools");  // code page 1252
  EXPECT_EQ(b.longDesc, "");
  EXPECT_EQ(b.lastDownloadDate, kNoDate);

  EXPECT_EQ(db.files[2].fileDate, kNoDate);
  EXPECT_EQ(db.files[2].shortDesc, "");
  EXPECT_EQ(db.files[3].shortDesc, "[Shareware] text");
}

// Every error names the file and line.
TEST(HgdSourceTest, Errors) {
  const std::string head = "[system]\n[conference 1]\n";
  // An empty manifest stands for a sound one that lists l.bbs, so the case tests the listing. The
  // error may be just the start of the message expected.
  struct Case {
    std::string manifest;
    std::string listing;
    std::string error;
  };
  // Numeric cases sit just past a limit, such as 65536 downloads or a size of 4294967296. Columns
  // count bytes from 1, within the value for the manifest and within the line for a listing: the
  // euro sign takes bytes 1 to 3 and a space byte 4, so the character refused is at column 5. A
  // repeated file id is reported at the file's own line, 3, and not at its @id line, 4.
  const Case cases[] = {
      {"[conference 1]\n", "", "bbs.ini:1: no [system] section"},
      {"name = x\n[system]\n", "", "bbs.ini:1: key 'name' outside a section"},
      {"[system]\n[bogus]\nname = x\n", "", "bbs.ini:2: unknown section [bogus]"},
      {"[system]\n[library x]\n", "", "bbs.ini:2: the id of [library x] must be a number"},
      {"[system]\n[system]\n", "", "bbs.ini:2: section [system] is given twice"},
      {"[system\n", "", "bbs.ini:1: section header without a closing ']'"},
      {"[system]\nname\n", "", "bbs.ini:2: expected [section] or key = value"},
      {"[system]\ncolour = red\n", "", "bbs.ini:2: unknown key 'colour' in [system]"},
      {"[system]\nlist = A\nlist = B\n", "", "bbs.ini:3: key 'list' is given twice"},
      {"[system]\nlist = " + std::string(256, 'A') + "\n", "",
       "bbs.ini:2: 'list' is 256 characters long; at most 255"},
      {"[system]\nname = " + std::string(80, 'N') + "\n", "", "bbs.ini:2: 'name' is 80"},
      {"[system]\nname = \xFF\n", "", "bbs.ini:2: character at column 1 is not UTF-8"},
      {"[system]\nname = \xE2\x82\xAC \xE4\xB8\xAD\n", "", "bbs.ini:2: character at column 5"},
      {head + "[library 5]\n", "", "bbs.ini:3: [library 5] has no 'conference'"},
      {head + "[library 5]\nconference = 2\n", "", "bbs.ini:4: conference 2 has no"},
      {head + "[library 5]\nconference = 1\ncdrom = maybe\n", "", "bbs.ini:5: 'cdrom' must be"},
      {head + "[library 5]\nconference = 1\nflags = 256\n", "", "bbs.ini:5: 'flags' must be"},
      {head + "[library 5]\nconference = 1\nlisting = nowhere.bbs\n", "",
       "bbs.ini:5: cannot read the listing 'nowhere.bbs'"},
      {"", " | text\n", "l.bbs:1: continuation line without a file line"},
      {"", "A.ZIP\n", "l.bbs:1: expected NAME SIZE DATE"},
      {"", "A.ZIP 12k 1996-09-05\n", "l.bbs:1: size '12k' must be a number"},
      {"", "A.ZIP 4294967296 1996-09-05\n", "l.bbs:1: size '4294967296'"},
      {"", "A.ZIP 1 1996-02-30\n", "l.bbs:1: date '1996-02-30' must be"},
      {"", "A.ZIP 1 - 10:00\n", "l.bbs:1: date '- 10:00' must be"},
      {"", "A.ZIP 1 1996-09-05 [X] d\n", "l.bbs:1: unknown flag 'X'"},
      {"", "A.ZIP 1 1996-09-05 [N d\n", "l.bbs:1: flags '[N' must be written like [NF]"},
      {"", "A.ZIP 1 1996-09-05\n @colour=red\n", "l.bbs:2: unknown attribute @colour"},
      {"", "A.ZIP 1 1996-09-05\n @id\n", "l.bbs:2: attribute '@id' must be written @key=value"},
      {"", "A.ZIP 1 1996-09-05\n @id=1\n @id=2\n", "l.bbs:3: attribute @id is given twice"},
      {"", "A.ZIP 1 1996-09-05\n @downloads=65536\n", "l.bbs:2: @downloads must be"},
      {"", "A.ZIP 1 1996-09-05\n @uploaded=yesterday\n", "l.bbs:2: @uploaded must be a date"},
      {"", "A.ZIP 1 1996-09-05\n @id=7\nB.ZIP 1 1996-09-05\n @id=7\n",
       "l.bbs:3: file id 7 is already used"},
      {"", "A.ZIP 1 1996-09-05\n @id=4294967295\nB.ZIP 1 1996-09-05\n", "l.bbs:3: no file id left"},
      {"", "A.ZIP 1 1996-09-05 " + std::string(4000, 'x') + "\n",
       "l.bbs:1: the record is 4056 bytes long; file.hgd allows at most 4044"},
      {"", "A.ZIP 1 1996-09-05 \x80\n", "l.bbs:1: character at column 20 is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string manifest =
        c.manifest.empty() ? head + "[library 5]\nconference = 1\nlisting = l.bbs\n" : c.manifest;
    const auto r = Parse(manifest, {{"l.bbs", c.listing}});
    // Guards errors[0] below; a failure here ends the test, leaving the remaining cases unrun.
    ASSERT_FALSE(r.errors.empty());
    // Compares only as much of the message as the case gives, and only the first error; later ones
    // are not checked.
    EXPECT_EQ(r.errors[0].substr(0, c.error.size()), c.error) << r.errors[0];
  }
}

// A listing read from disk that cannot be taken says why: the bound of 64 MiB by its number,
// and what else kept it out.
TEST(HgdSourceTest, AListingThatCannotBeReadSaysWhy) {
  testutil::TempDir dir("hgd-source");
  dir.Write("bbs.ini",
            "[system]\n[conference 1]\n"
            "[library 1]\nconference = 1\nlisting = big.bbs\n"
            "[library 2]\nconference = 1\nlisting = pipe.bbs\n"
            "[library 3]\nconference = 1\nlisting = gone.bbs\n");
  dir.Write("big.bbs", "");
  // Extends the empty file to 67108865 bytes, one over the bound, without writing that much data.
  // The file has to exist first, as truncate does not create it.
  ASSERT_EQ(truncate(dir.File("big.bbs").c_str(), (std::int64_t{64} << 20) + 1), 0);
  // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang the test; the
  // reader has to notice the file type.
  ASSERT_EQ(mkfifo(dir.File("pipe.bbs").c_str(), 0600), 0);
  const hgd::SourceResult r = hgd::ReadSource(dir.File("bbs.ini"));
  const std::string at = dir.File("bbs.ini") + ":";
  // All three errors come from one run, so a listing that fails does not stop the ones after it.
  // Each names the line of its listing key, 5, 8 and 11, and the path as resolved against the
  // manifest's folder.
  EXPECT_EQ(r.errors, (std::vector<std::string>{
                          at + "5: cannot read the listing 'big.bbs' (" + dir.File("big.bbs") +
                              ": is larger than 67108864 bytes)",
                          at + "8: cannot read the listing 'pipe.bbs' (" + dir.File("pipe.bbs") +
                              ": is a FIFO, not a regular file)",
                          at + "11: cannot read the listing 'gone.bbs' (" + dir.File("gone.bbs") +
                              ": cannot be read (No such file or directory))",
                      }));
}

}  // namespace
