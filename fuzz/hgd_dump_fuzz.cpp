// hgd dump and check, and the database check under them (filedb/db_check.h) that plughost
// check runs: the inspection of a whole database over arbitrary file.hgd, library.hgd,
// conf.hgd, system.hgd and hgd.ids bytes, read from a folder as the tool reads it.
//   input: present (1 byte: bit i set when file i is there) #LVX# file.hgd #LVX#
//          library.hgd #LVX# conf.hgd #LVX# system.hgd #LVX# hgd.ids
// Checked: every problem is a text that names its file; the dump of bytes and the dump of
// the folder agree; the check without its dump finds the database's problems the dump shows
// (hgd.ids' come after them).
#include <algorithm>

#include "filedb/db_check.h"
#include "fuzz/support/fuzz_support.h"
#include "tools/hgd/hgd_inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 6);
  const std::uint8_t present = parts[0].empty() ? 0x0F : parts[0][0];
  static const char* const kNames[] = {"file.hgd", "library.hgd", "conf.hgd", "system.hgd",
                                       "hgd.ids"};
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  hgd::DatabaseFiles files;
  std::optional<std::string>* slots[] = {&files.file, &files.library, &files.conference,
                                         &files.system, &files.ids};
  for (int i = 0; i < 5; ++i) {
    scratch.Remove(kNames[i]);
    if ((present >> i & 1) == 0) continue;
    const fuzz::Bytes part = parts[i + 1];
    *slots[i] = std::string(part.begin(), part.end());
    scratch.Write(kNames[i], part);
  }

  const hgd::Inspection inspection = hgd::Inspect(files);
  const filedb::DatabaseCheck plain = filedb::CheckDatabase(files);
  fuzz::Check(
      plain.dump.empty() && plain.problems.size() <= inspection.problems.size() &&
          std::equal(plain.problems.begin(), plain.problems.end(), inspection.problems.begin()),
      "the check without its dump finds the same problems");
  for (const std::string& problem : inspection.problems) {
    fuzz::Check(
        problem.find(".hgd") != std::string::npos || problem.find("hgd.ids") != std::string::npos,
        "a problem names its file");
  }
  // The second inspection is half of this target's own time (the two inspections and their
  // text dumps are nearly all of it); it stays, since it is what shows that reading the
  // folder gives the inspection the bytes give.
  const hgd::Inspection fromFolder = hgd::Inspect(hgd::ReadDatabaseFiles(scratch.Path("")));
  fuzz::Check(fromFolder.dump == inspection.dump && fromFolder.problems == inspection.problems,
              "the folder's dump is the bytes' dump");
  return 0;
}
