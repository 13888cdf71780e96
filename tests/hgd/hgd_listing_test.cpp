/*
 * Checks how listings in several text formats become file entries, how the format is chosen, and
 * how foreign code pages are brought to code page 1252. Text first passes through DecodeListing,
 * which yields numbered lines; those go to ReadListingAs for one given format or to DetectFormat,
 * which picks one. ReadListingAs returns files together with errors, warnings and notes, so a line
 * that cannot be read costs a warning and the rest is still read. Line numbers are those of the
 * source text, with blank and comment lines counted. ParseArchiveDescription is tested on its own.
 */
#include "tools/hgd/hgd_listing.h"

#include <gtest/gtest.h>

#include "tools/hgd/hgd_archive.h"
#include "util/host_stamp.h"

namespace {

using hgd::Codepage;
using hgd::ListingFormat;

// Decodes text that must decode without errors. The message calls front() on the error list, which
// is sound because gtest evaluates the streamed part only when the check fails, and then the list
// is not empty.
std::vector<hgd::ListingLine> Lines(std::string_view text, Codepage cp = Codepage::kUtf8) {
  auto decoded = hgd::DecodeListing(text, cp);
  EXPECT_TRUE(decoded.errors.empty()) << decoded.errors.front().text;
  return decoded.lines;
}

// Skips detection, so a test sees how one format treats lines that another format might read
// better.
hgd::ListingRead Read(ListingFormat f, std::string_view text) {
  return hgd::ReadListingAs(f, Lines(text));
}

TEST(HgdListingTest, FilesBbsTakesTheFirstWordAsTheName) {
  const auto r = Read(ListingFormat::kFilesBbs,
                      "386.doc 80386 processor manual\n"
                      "PKZ204G.EXE [ASP] PKZIP 2.04g\n"
                      "                              | the classic tools\n"
                      "+ second line\n"
                      "   third line  \n"
                      "\"odd name\" a name in quotes is no files.bbs name\n"
                      "; a comment\n"
                      "  | a line before any file has none to add to\n");
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files[0].entry.name, "386.doc");
  // 80386 looks like a size but stays in the description, since this format has nothing but a name
  // and text. That is also why sizeGiven is false.
  EXPECT_EQ(r.files[0].entry.shortDesc, "80386 processor manual");
  EXPECT_FALSE(r.files[0].sizeGiven);
  EXPECT_EQ(r.files[1].entry.name, "PKZ204G.EXE");
  EXPECT_EQ(r.files[1].entry.shortDesc, "[ASP] PKZIP 2.04g");
  // Three ways to continue a description, a bar, a plus sign and plain indentation, give the same
  // result: the marker and outer blanks go, and the lines are joined with CR LF.
  EXPECT_EQ(r.files[1].entry.longDesc, "the classic tools\r\nsecond line\r\nthird line");
  // The line that is no file line, and the continuation line after it, which adds to no
  // file before it.
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].line, 6);
  EXPECT_NE(r.warnings[0].text.find("expected NAME description"), std::string::npos);
  EXPECT_EQ(r.warnings[1].line, 8);
  EXPECT_TRUE(r.errors.empty());
}

TEST(HgdListingTest, PcboardSkipsItsBannerAndKeepsBracketsAsText) {
  const auto r = Read(ListingFormat::kPcboard,
                      "==============================\n"
                      "  Files in the utility area\n"
                      "NAME.EXT      SIZE   DATE    DESCRIPTION\n"
                      "PKZ204G.EXE  202574  02-01-93  [ASP] PKZIP 2.04g\n"
                      "                               | compression tools\n"
                      "   |  indented further\n"
                      "LIST92.ZIP    94010  09-05-96  Text viewer\n"
                      "a stray line\n");
  ASSERT_EQ(r.files.size(), 2u);
  const auto& pkz = r.files[0];
  EXPECT_EQ(pkz.entry.name, "PKZ204G.EXE");
  EXPECT_EQ(pkz.entry.fileSize, 202574u);
  // The two-digit year 93 is read as 1993, month first, and a date without a time means midnight.
  EXPECT_EQ(pkz.entry.fileDate, *HostStamp(1993, 2, 1, 0, 0));
  EXPECT_EQ(pkz.entry.shortDesc, "[ASP] PKZIP 2.04g");
  // In the hgd format a bracket after the date holds flags. Here [ASP] must set none and must stay
  // in the text.
  EXPECT_FALSE(pkz.entry.isNewUpload);
  // One blank after the bar belongs to the marker; a further one is kept as indentation, hence the
  // blank before "indented".
  EXPECT_EQ(pkz.entry.longDesc, "compression tools\r\n indented further");
  EXPECT_EQ(r.files[1].entry.fileDate, *HostStamp(1996, 9, 5, 0, 0));
  // Unreadable lines before the first file line are taken as a banner and summed up in one note.
  // The stray line after the files gets a warning of its own.
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].text, "3 header lines before the first file line skipped");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].line, 8);
}

TEST(HgdListingTest, DescriptIonReadsQuotedNamesAndMultiLineDescriptions) {
  // The \\n in the third line is a backslash and an n in the listing, not a line end. The bytes 04
  // C2 after it are no valid UTF-8, yet Lines expects no decoding error and the long description
  // must end before them.
  const auto r = Read(ListingFormat::kDescriptIon,
                      "\"my file.txt\" a name with blanks\n"
                      "readme.txt Read me first\n"
                      "notes.txt first line\\nsecond line\\nthird\x04\xC2\n"
                      "\"unclosed name\n"
                      "bare.txt\n");
  ASSERT_EQ(r.files.size(), 4u);
  EXPECT_EQ(r.files[0].entry.name, "my file.txt");
  EXPECT_EQ(r.files[0].entry.shortDesc, "a name with blanks");
  EXPECT_EQ(r.files[1].entry.name, "readme.txt");
  EXPECT_EQ(r.files[2].entry.shortDesc, "first line");
  EXPECT_EQ(r.files[2].entry.longDesc, "second line\r\nthird");
  EXPECT_EQ(r.files[3].entry.name, "bare.txt");
  EXPECT_EQ(r.files[3].entry.shortDesc, "");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].line, 4);
  // Four of the five lines count as read; the one with the unclosed quote does not. A bare name is
  // a valid line with an empty description.
  EXPECT_EQ(r.linesRead, 4u);
}

TEST(HgdListingTest, DirlistReadsTwelveHourTimesAndIndentedDescriptions) {
  const auto r = Read(ListingFormat::kDirlist,
                      "2all.zip  12/15/2010 06:34 PM  11258 Bytes\n"
                      "    All in one\n"
                      "    the long part\n"
                      "    and more\n"
                      "midnight.txt  01/02/2011 12:05 AM  1,234,567 Bytes\n"
                      "noon file.txt  01/02/2011 12:59 pm  0 bytes\n"
                      "bad.zip  13/45/2010 06:34 PM  1 Bytes\n");
  ASSERT_EQ(r.files.size(), 3u);
  // Twelve is the special hour: 06:34 PM is 18:34, but 12:05 AM is 0:05 and 12:59 pm stays 12:59.
  // The case of the AM or PM mark does not matter.
  EXPECT_EQ(r.files[0].entry.fileDate, *HostStamp(2010, 12, 15, 18, 34));
  EXPECT_EQ(r.files[0].entry.fileSize, 11258u);
  // The first indented line becomes the short description and the later ones the long description.
  EXPECT_EQ(r.files[0].entry.shortDesc, "All in one");
  EXPECT_EQ(r.files[0].entry.longDesc, "the long part\r\nand more");
  EXPECT_EQ(r.files[1].entry.fileDate, *HostStamp(2011, 1, 2, 0, 5));
  // The commas are grouping marks and must not end the number.
  EXPECT_EQ(r.files[1].entry.fileSize, 1234567u);
  EXPECT_EQ(r.files[2].entry.name, "noon file.txt");
  EXPECT_EQ(r.files[2].entry.fileDate, *HostStamp(2011, 1, 2, 12, 59));
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].line, 7);
}

TEST(HgdListingTest, TheChoiceOfFormat) {
  struct Case {
    const char* what;
    std::string listing;
    bool folder;
    ListingFormat expected;
  };
  // The continuation and the @id line belong to the hgd format, so all three lines count for it.
  const std::string hgdListing = "PKZ204G.EXE 202574 02-01-93 [F] PKZIP\n | long\n @id=100\n";
  const std::string filesBbs = "386.doc 80386 processor manual\nreadme.txt Read me\n";
  // Folder tells whether a folder of files is at hand. The same files.bbs text is chosen with one
  // and refused without one, as that format gives no sizes. The pcboard line would also pass as
  // files.bbs, with size and date as text, but the format that reads more of the line has to win.
  // A quoted name tips the choice to descript.ion, because files.bbs cannot read it.
  const Case cases[] = {
      {"today's format", hgdListing, true, ListingFormat::kHgd},
      {"today's format, no folder", hgdListing, false, ListingFormat::kHgd},
      {"a listing hgd reads no line of, with nothing better", "A.ZIP 12k 1996-09-05\n", false,
       ListingFormat::kHgd},
      {"files.bbs with a folder", filesBbs, true, ListingFormat::kFilesBbs},
      {"files.bbs without a folder cannot give sizes", filesBbs, false, ListingFormat::kHgd},
      {"pcboard with a banner and a flag-like description",
       "PCBoard listing\nPKZ204G.EXE 202574 02-01-93 [ASP] PKZIP\n", false,
       ListingFormat::kPcboard},
      {"pcboard against files.bbs",
       "PCBoard listing\nPKZ204G.EXE 202574 02-01-93 [ASP] PKZIP\n          | more\n", true,
       ListingFormat::kPcboard},
      {"dirlist", "2all.zip  12/15/2010 06:34 PM  11258 Bytes\n    All in one\n", true,
       ListingFormat::kDirlist},
      {"descript.ion with a quoted name", "\"my file.txt\" text\nreadme.txt Read me\n", true,
       ListingFormat::kDescriptIon},
  };
  for (const Case& c : cases) {
    const auto d = hgd::DetectFormat(Lines(c.listing), c.folder);
    // The std::string on one side makes this a comparison of text, and a failure prints the format
    // names instead of enum numbers.
    EXPECT_EQ(hgd::FormatName(d.format), std::string(hgd::FormatName(c.expected)))
        << c.what << ": " << d.reason;
  }
  EXPECT_EQ(hgd::DetectFormat(Lines(hgdListing), true).reason,
            "every line reads as the hgd format");
  // files.bbs and descript.ion tie at 2 of 2, and files.bbs must win the tie.
  EXPECT_EQ(hgd::DetectFormat(Lines(filesBbs), true).reason,
            "it reads the most lines, 2 of 2 (hgd 0, pcboard 0, dirlist 0, files.bbs 2, "
            "descript.ion 2)");
}

TEST(HgdListingTest, CodePages) {
  // Code page 437: 0x8E is Ä, 0x84 ä, 0xC4 a box line that code page 1252 lacks.
  const auto cp437 = hgd::DecodeListing("\x8ERGER.ZIP \x84rger \xC4\xC4\n", Codepage::kCp437);
  ASSERT_EQ(cp437.lines.size(), 1u);
  EXPECT_EQ(cp437.lines[0].text, "\xC4RGER.ZIP \xE4rger ??");
  // Counts replaced characters, one for each question mark, so that a wrong code page can be
  // noticed.
  EXPECT_EQ(cp437.replaced, 2u);
  // Code page 866: Cyrillic, none of it in code page 1252.
  const auto cp866 = hgd::DecodeListing("FILE.ZIP \x8F\xE0\xA8\xA2\xA5\xE2\n", Codepage::kCp866);
  EXPECT_EQ(cp866.lines[0].text, "FILE.ZIP ??????");
  EXPECT_EQ(cp866.replaced, 6u);
  // Code page 850 has ß at 0xE1; code page 1252 keeps every byte.
  EXPECT_EQ(hgd::DecodeListing("x \xE1\n", Codepage::kCp850).lines[0].text, "x \xDF");
  EXPECT_EQ(hgd::DecodeListing("x \x81\x80\n", Codepage::kCp1252).lines[0].text, "x \x81\x80");
  // UTF-8: a DOS line is an error that names the column and the cure; blank lines go.
  const auto utf8 = hgd::DecodeListing("A.ZIP ok\n\n  \nB.ZIP \x8E\n", Codepage::kUtf8);
  ASSERT_EQ(utf8.lines.size(), 1u);
  ASSERT_EQ(utf8.errors.size(), 1u);
  EXPECT_EQ(utf8.errors[0].line, 4);
  EXPECT_NE(utf8.errors[0].text.find("column 7"), std::string::npos);
  EXPECT_NE(utf8.errors[0].text.find("codepage = cp437"), std::string::npos);
}

TEST(HgdListingTest, ArchiveDescriptionText) {
  bool cut = false;
  // A DOS FILE_ID.DIZ: code page 437, blanks folded in the short description, control
  // characters gone, the text ending at Ctrl-Z.
  const auto d = hgd::ParseArchiveDescription(
      "\r\n  PKZIP   2.04g \x84\x1B  \r\nThe   classic tools\r\n\r\n\x1A junk", Codepage::kUtf8,
      4000, &cut);
  // The caller names UTF-8, but 0x84 alone is not valid UTF-8, so the text is read as code page
  // 437, where it is ä. The long description keeps leading and inner blanks and loses trailing
  // blanks and the blank lines at both ends.
  EXPECT_EQ(d.shortDesc, "PKZIP 2.04g \xE4");
  EXPECT_EQ(d.longDesc, "  PKZIP   2.04g \xE4\r\nThe   classic tools");
  EXPECT_FALSE(cut);
  // UTF-8 is read as UTF-8; the short description keeps at most 60 characters.
  const auto u = hgd::ParseArchiveDescription(std::string(70, 'x') + " \xC3\xA9\n", Codepage::kUtf8,
                                              4000, &cut);
  EXPECT_EQ(u.shortDesc, std::string(60, 'x'));
  EXPECT_EQ(u.longDesc, std::string(70, 'x') + " \xE9");
  // Cut on a line boundary.
  const auto c = hgd::ParseArchiveDescription("one\ntwo\nthree\n", Codepage::kCp437, 9, &cut);
  // The limit is 9: "one", CR LF and "two" take 8, and a further CR LF with "three" would make 15,
  // so the whole last line goes.
  EXPECT_EQ(c.longDesc, "one\r\ntwo");
  EXPECT_TRUE(cut);
}

}  // namespace
