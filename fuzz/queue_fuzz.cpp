// The queue file: QueueResult over arbitrary queue and result files, then the hand-over
// of the queue to the host.
//   input: ops #LVX# lfqueue.tmp #LVX# lfresult.tmp
//   ops: one byte each, at most 32: below 0xF0 queue result (byte % 16); 0xF0 and above
//   start the downloads (and end the ops)
// Checked: queuing keeps every whole entry the queue had, adds the file only when it was
// not queued and may be downloaded, and leaves only whole entries; the hand-over gives the
// host every whole entry in order and removes the file; files are closed again.
#include <algorithm>
#include <utility>

#include "fuzz/support/object_setup.h"
#include "lorvexfile/ids.h"
#include "results/result_file.h"
#include "support/fake_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 3);
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Remove("lfqueue.tmp");
  if (!parts[1].empty()) scratch.Write("lfqueue.tmp", parts[1]);
  scratch.Write("lfresult.tmp", parts[2]);

  FakeHost host;
  LorvexFile object(7);
  fuzz::PointAtScratch(object);
  object.state = state::kResults;
  const int descriptors = fuzz::OpenDescriptors();
  const std::string queuePath = scratch.Path("lfqueue.tmp");

  // The queue's entries before each op: only QueueResult writes the queue, so those after an
  // op are those before the next.
  std::vector<std::uint32_t> before = fuzz::QueueEntries(fuzz::ReadWholeFile(queuePath));
  for (std::size_t i = 0; i < parts[0].size() && i < 32; ++i) {
    const std::uint8_t op = parts[0][i];
    if (op >= 0xF0) {
      host.Clear();
      object.StartQueuedDownloads();
      std::size_t k = 0;
      for (const fakehost::Call& call : host.calls()) {
        if (call.name != "HostQueueDownload") continue;
        fuzz::Check(k < before.size() && call.Number(1) == before[k],
                    "entries are handed over in order");
        ++k;
      }
      fuzz::Check(k == before.size(), "every whole entry is handed over");
      fuzz::Check(fuzz::ReadWholeFile(queuePath).empty(), "the queue file is removed");
      break;
    }
    const std::int16_t n = op % 16;
    const auto record = ReadResultRecord(object.resultPath, n);
    object.state = state::kResults;
    const std::int16_t queued = object.QueueResult(n);
    const std::vector<std::uint8_t> afterBytes = fuzz::ReadWholeFile(queuePath);
    std::vector<std::uint32_t> after = fuzz::QueueEntries(afterBytes);
    fuzz::Check(afterBytes.size() % 4 == 0 || afterBytes.size() == parts[1].size(),
                "queuing leaves whole entries (or the file as it was)");
    fuzz::Check(
        after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin()),
        "queuing keeps every entry the queue had");
    if (queued == 1) {
      const bool mayDownload = record && (record->isNewUpload != 0 ? record->accessDownloadNew
                                                                   : record->accessDownload) != 0;
      fuzz::Check(mayDownload && after.size() == before.size() + 1 &&
                      after.back() == record->fileId &&
                      std::find(before.begin(), before.end(), record->fileId) == before.end(),
                  "a file is added once, and only with the right to download it");
    } else {
      fuzz::Check(after.size() == before.size(), "a refused file is not added");
    }
    before = std::move(after);
  }
  fuzz::Check(fuzz::OpenDescriptors() == descriptors, "every file is closed again");
  return 0;
}
