/*
 * Damages images of a sample database and compares what filedb::CheckDatabase reports with the
 * expected messages. Each case starts from FromSample, changes one or more of the four images and
 * passes them through Problems, which runs the check twice, once with the dump, and hands back the
 * problem list. A second test builds a file.hgd image that must give no problem at all, and a last
 * one runs the check with no files given.
 */
#include "filedb/db_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/check_sample.h"

namespace {

using check_sample::FromSample;
using check_sample::Images;

// The problems of the check, which must be the same with and without the dump.
std::vector<std::string> Problems(const filedb::DatabaseFiles& files) {
  // Both runs read the same files, so a difference between the lists means that dumping changed
  // the walk or the rules. The expectations are non-fatal: the caller still gets the plain list
  // and can compare it with its own.
  const filedb::DatabaseCheck plain = filedb::CheckDatabase(files);
  const filedb::DatabaseCheck dumped = filedb::CheckDatabase(files, {.dump = true});
  EXPECT_EQ(plain.problems, dumped.problems);
  EXPECT_TRUE(plain.dump.empty());
  return plain.problems;
}

std::vector<std::string> Problems(const Images& im) { return Problems(im.Files()); }

// Each single damage is named with its file, offset, block, position and rule.
TEST(DbCheckTest, NamesEachStructuralProblem) {
  struct Case {
    const char* name;
    std::function<void(Images&)> damage;
    std::vector<std::string> problems;  // each must start one of the problems, in order
  };
  // A record of 4040 bytes at position 2, then one of 3051 bytes at the bound, 4044.
  auto spill = [](hgd::DbImage& im) {
    hgd::FileEntry f;
    f.fileId = 8;
    f.libraryId = 10;
    // 47 fixed bytes, 3989 letters and the NULs of four strings make 4040. From position 2 the
    // record ends at 4042, where the next length word goes, so the next record starts at 4044.
    f.longDesc = std::string(3989, 'y');
    im.At(0, 2).Put(hgd::EncodeFile(f));
    f.fileId = 9;
    // 47 + 3000 + 4 NULs = 3051 bytes, so the record ends at position 7095, which is 2999 past the
    // 4096-byte block.
    f.longDesc = std::string(3000, 'x');
    im.Put(hgd::EncodeFile(f));
  };
  // An offset in a message is 4096 for the first block, plus 4096 for each block before the
  // record's, plus the position: block 1, position 2 is 4096 + 4096 + 2 = 8194. Damage to a record
  // that others refer to also brings a problem for each reference to it, so some cases expect
  // several.
  const Case cases[] = {
      {"junk first block", [](Images& im) { im.file.FillFirstBlock(0x5A); }, {}},
      {"length above the largest",
       [](Images& im) { im.file.LengthWord(4045).EndBlock(); },
       {"file.hgd offset 8194 (block 1, position 2): length word 4045 is above the largest "
        "accepted length 4044; the rest of the block is skipped"}},
      {"length below the smallest",
       [](Images& im) { im.library.LengthWord(18).EndBlock(); },
       {"library.hgd offset 8194 (block 1, position 2): length word 18 is below the smallest "
        "accepted length 19"}},
      {"records hidden behind a zero length word",
       [](Images& im) { im.conference.At(0, 2).LengthWord(0); },
       {"conf.hgd offset 4098 (block 0, position 2): 5 of the 4096 bytes after the block's last "
        "record are not zero",
        "library.hgd offset 4098: conference 1 of library 10 is not in conf.hgd",
        "library.hgd offset 4133: conference 1 of library 20 is not in conf.hgd"}},
      {"strings not ended",
       [](Images& im) {
         // The record is encoded whole and then loses the end of its last string, so its length
         // stays in range and only the search for the strings can fail.
         auto r = hgd::EncodeConference({1, "Main", {}});
         hgd::UnterminateLastString(r, filedb::kConferenceLayout);
         im.conference.At(0, 2).Put(r);
       },
       {"conf.hgd offset 4098 (block 0, position 2): the record's 6 strings do not all end "
        "within its 14 bytes; the record and the rest of the block are skipped",
        "library.hgd offset 4098: conference 1 of library 10 is not in conf.hgd",
        "library.hgd offset 4133: conference 1 of library 20 is not in conf.hgd"}},
      {"file ends inside a record",
       [](Images& im) { im.file.Truncate(4096 + 30); },
       {"file.hgd offset 4098 (block 0, position 2): the file ends inside this record: 28 of "
        "its 64 bytes are there; the walk ends"}},
      {"file ends inside a length word",
       [](Images& im) { im.file.Truncate(4096 + 2 + 64 + 1); },
       {"file.hgd offset 4162 (block 0, position 66): the file ends inside a length word"}},
      {"no first block",
       [](Images& im) { im.library.Truncate(100); },
       {"library.hgd: 100 bytes, shorter than the 4096-byte first block",
        "file.hgd offset 4098: library 10 of file 1 is not in library.hgd",
        "file.hgd offset 4164: library 10 of file 2 is not in library.hgd",
        "file.hgd offset 4230: library 20 of file 3 is not in library.hgd"}},
      {"a record that runs into the next block",
       [&](Images& im) {
         // The long description starts at position 4044 + 47 + 3 = 4094, so block 1 opens inside
         // its letters. The two bytes "xx" read as a length word give 0x7878, which is 30840.
         spill(im.file);
         im.file.EndBlock();
       },
       {"file.hgd offset 8140 (block 0, position 4044): the record runs 2999 bytes past the end "
        "of block 0",
        "file.hgd offset 8194 (block 1, position 2): length word 30840 is above the largest"}},
      {"the walk ends before the last block",
       [&](Images& im) {
         spill(im.file);
         // The file is 11191 bytes long, so block 1, at offset 8192, does exist, but the walk goes
         // on from position 7095, where no bytes are left.
         im.file.Truncate(4096 + 4044 + 3051);  // the file ends right after the record
       },
       {"file.hgd offset 8140 (block 0, position 4044): the record runs",
        "file.hgd offset 11191 (block 0, position 7095): the walk ends here, past the end of "
        "the file, so block 1 and later ones are never read"}},
      {"duplicate ids",
       [](Images& im) {
         im.library.Add(hgd::EncodeLibrary({10, 1, 0, false, "Again", "", {}}));
         hgd::FileEntry f;
         // The id repeats but library 10 exists, so the duplicate is the only problem this record
         // adds.
         f.fileId = 2;
         f.libraryId = 10;
         im.file.Add(hgd::EncodeFile(f));
       },
       {"file.hgd offset 8194: fileId 2 again (first at offset 4164)",
        "library.hgd offset 8194: library 10 again (first at offset 4098); only the first "
        "one counts"}},
      {"missing library",
       [](Images& im) {
         hgd::FileEntry f;
         f.fileId = 4;
         f.libraryId = 77;
         im.file.Add(hgd::EncodeFile(f));
       },
       {"file.hgd offset 8194: library 77 of file 4 is not in library.hgd; the file is never "
        "found"}},
      {"system.hgd short",
       [](Images& im) { im.system.resize(4236); },
       {"system.hgd: 4236 bytes, shorter than 4237"}},
      {"system field without a NUL",
       [](Images& im) { std::fill(im.system.begin() + 3725, im.system.begin() + 3981, 'A'); },
       {"system.hgd offset 3725: listnew field has no NUL within its 256 bytes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh sample for each case keeps one damage from showing up in the next.
    Images im = FromSample();
    c.damage(im);
    const std::vector<std::string> problems = Problems(im);
    // This must be fatal, because the loop below indexes both lists by the same i. The equal
    // counts also catch surplus problems, which comparing beginnings alone would miss.
    ASSERT_EQ(problems.size(), c.problems.size()) << testing::PrintToString(problems);
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_EQ(problems[i].substr(0, c.problems[i].size()), c.problems[i]) << problems[i];
    }
  }
}

// A block filled to within one byte of its end has its next length word run past the
// largest record position (into the next block, or past the end of the file): the normal end
// of its records, which the check used to report as damage of a database hgd build wrote.
TEST(DbCheckTest, BlockFilledToWithinOneByteIsSound) {
  const auto record = [](std::uint32_t id, std::size_t length) {
    hgd::FileEntry f;
    f.fileId = id;
    f.libraryId = 10;
    f.name = "F" + std::to_string(id);
    // Takes off the fixed 47 bytes, the name with its NUL, the NULs of the two empty strings and
    // that of the long description. For id 1 and length 2000 this leaves 2000 - 47 - 3 - 2 - 1 =
    // 1947 letters.
    f.longDesc.assign(length - 47 - (f.name.size() + 1) - 2 - 1, 'x');  // 3 more NULs
    auto bytes = hgd::EncodeFile(f);
    EXPECT_EQ(bytes.size(), length);
    return bytes;
  };
  for (bool nextBlock : {true, false}) {
    SCOPED_TRACE(nextBlock ? "a record in the next block" : "the file ends with the block");
    Images im = FromSample();
    // Only file.hgd starts anew. The sample's library.hgd stays, so library 10 of these records is
    // still found.
    im.file = hgd::DbImage(filedb::kFileLayout);
    im.file.Put(record(1, 2000));
    // The next length word would take positions 4095 and 4096, the second of which is already
    // outside the block.
    im.file.Put(record(2, 2091));  // data at positions 2004 to 4094
    im.file.EndBlock();
    if (nextBlock) im.file.Add(record(3, 100));
    EXPECT_EQ(Problems(im), std::vector<std::string>{});
  }
}

TEST(DbCheckTest, MissingFiles) {
  // Files that are not given are reported as unreadable, unlike a file that is there but too
  // short, which is reported with its size.
  EXPECT_EQ(Problems(filedb::DatabaseFiles{}),
            (std::vector<std::string>{"file.hgd: cannot be read", "library.hgd: cannot be read",
                                      "conf.hgd: cannot be read",
                                      "system.hgd: cannot be read; every default access value "
                                      "is 0"}));
}

}  // namespace
