/*
 * Runs the database inspector over images of the shared sample and checks its two outputs, the
 * text dump and the list of problems. Each test builds its images anew, passes them through one
 * helper with or without the text of hgd.ids, and compares what comes back.
 */
#include "tools/hgd/hgd_inspect.h"

#include <gtest/gtest.h>

#include "support/check_sample.h"

namespace {

using check_sample::FromSample;
using check_sample::Images;

hgd::Inspection InspectImages(const Images& im, std::optional<std::string> ids = std::nullopt) {
  return hgd::Inspect({im.Files(), std::move(ids)});
}

TEST(HgdInspectTest, WellFormedDatabaseHasNoProblems) {
  const auto result = InspectImages(FromSample());
  EXPECT_EQ(result.problems, std::vector<std::string>{});
  // Each piece is searched for on its own, so their order in the dump is not checked. An offset is
  // the position in the block plus the block's own offset: position 200 in block 0 is 4096 + 200 =
  // 4296.
  for (const char* expected :
       {"file.hgd: 8192 bytes, 1 data block\n", "  block 0 (offset 4096)\n",
        "    position 2 (offset 4098), length 64\n",
        "      fileId 1, libraryId 10, downloadCount 0\n",
        "      fileDate 1049626927 (1996-09-05 14:07), uploadDate -2147483648 (no date)\n",
        "      name \"FILE1.ZIP\"\n", "      shortDesc \"Caf\xC3\xA9\"\n",
        "      libraryId 20, conferenceId 1, flags 0, isCdrom 1\n", "      list \"CDUSER\"\n",
        "position 200 (offset 4296): length word 0: end of the block's records\n",
        "  end of file at offset 8192\n", "  list (offset 3469) \"USER\"\n"}) {
    EXPECT_NE(result.dump.find(expected), std::string::npos) << expected << "\n" << result.dump;
  }
}

// hgd.ids beside the sample's file ids 1 to 3: missing (a database hgd did not build) and a
// sound mark are fine; a mark below an id in use and a damaged file are problems.
TEST(HgdInspectTest, HighestIdGiven) {
  struct Case {
    std::optional<std::string> ids;
    std::vector<std::string> problems;
  };
  // The mark may equal the highest id in use: 3 and 900 pass, 2 does not.
  const Case cases[] = {
      {std::nullopt, {}},
      {"highest = 3\n", {}},
      {"highest = 900\n", {}},
      {"highest = 2\n",
       {"hgd.ids: the highest file id given, 2, is below file id 3 in use (file.hgd offset "
        "4230); ids between them may have named other files before"}},
      {"highest = x\n",
       {"hgd.ids line 1: 'highest' must be a file id from 0 to 4294967295; a build "
        "takes the highest id in file.hgd instead"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.value_or("(none)"));
    const Images im = FromSample();
    const auto result = InspectImages(im, c.ids);
    EXPECT_EQ(result.problems, c.problems);
  }
}

}  // namespace
