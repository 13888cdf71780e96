// hgd dump and hgd check.
#include "tools/hgd/hgd_inspect.h"

#include "tools/hgd/hgd_ids.h"
#include "util/host_stamp.h"

namespace hgd {
namespace {

// hgd.ids, when it is there: a mark below an id in use would let a build give that id to
// another file, were it not for the build's own check of file.hgd.
void CheckIds(const std::optional<std::string>& text, Inspection& out) {
  if (!text) return;
  const auto line = [&](int indent, const std::string& s) {
    out.dump += std::string(static_cast<std::size_t>(indent) * 2, ' ') + s + "\n";
  };
  const IdsFile ids = ParseIdsFile(*text);
  if (!ids.highest) {
    line(0, std::string(kIdsFileName) + ":");
    const std::string problem = ids.error + "; a build takes the highest id in file.hgd instead";
    out.problems.push_back(problem);  // the error names the file and line itself
    line(1, "PROBLEM: " + problem);
    return;
  }
  line(0, std::string(kIdsFileName) + ": highest file id given " + std::to_string(*ids.highest));
  const auto& highest = out.highestFile;
  if (highest && highest->fileId > *ids.highest) {
    const std::string problem = "the highest file id given, " + std::to_string(*ids.highest) +
                                ", is below file id " + std::to_string(highest->fileId) +
                                " in use (file.hgd offset " + std::to_string(highest->offset) +
                                "); ids between them may have named other files before";
    out.problems.push_back(std::string(kIdsFileName) + ": " + problem);
    line(1, "PROBLEM: " + problem);
  }
}

}  // namespace

DatabaseFiles ReadDatabaseFiles(const std::string& dir) {
  return {filedb::ReadDatabaseFiles(dir), filedb::ReadDatabaseFile(dir, kIdsFileName)};
}

Inspection Inspect(const DatabaseFiles& files) {
  Inspection out = filedb::CheckDatabase(files, {.dump = true, .stampText = FormatHostStamp});
  CheckIds(files.ids, out);
  if (!out.problems.empty()) {
    out.dump += std::to_string(out.problems.size()) + " problem" +
                (out.problems.size() == 1 ? "" : "s") + "\n";
  }
  return out;
}

}  // namespace hgd
