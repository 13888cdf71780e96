/*
 * Opens the handed-over files again, sends them in one transfer, then walks the report to count
 * each file that arrived. Report entries and downloads are matched by index alone, so both lists
 * must stay in the same order. What did not arrive is picked out from the same pair of lists.
 */
#include "host/session/delivery.h"

#include "host/files/download_count.h"
#include "host/files/downloads.h"

namespace host {

TransferReport DeliverDownloads(TransferLink& link, const FileAccess& access,
                                std::span<const HandOver> downloads, const TransferOptions& options,
                                const HostUser* user) {
  const std::vector<TransferFile> files = OpenDownloads(downloads, &access, user);
  TransferReport report = SendFiles(link, files, options);
  const std::optional<std::string> fileHgd = FileHgdPath(access.lookup());
  for (std::size_t i = 0; i < report.files.size() && i < downloads.size(); ++i) {
    if (report.files[i].outcome != TransferOutcome::kArrived) continue;
    const HandOver& h = downloads[i];
    const std::optional<std::int32_t> now = NowHostStamp();
    // Starts as a failure, so a missing path or time stamp is logged as not counted; the report is
    // returned unchanged either way.
    platform::Status counted = platform::Failure{"file.hgd cannot be opened for writing"};
    if (fileHgd && now)
      counted = CountDownload(*fileHgd, {h.fileId, h.recordOffset, h.database}, *now);
    if (options.log)
      options.log("transfer: download count of file " + std::to_string(h.fileId) + ": " +
                  (counted ? std::string("counted") : counted.reason()));
  }
  return report;
}

std::vector<std::uint32_t> NotDelivered(std::span<const HandOver> downloads,
                                        const TransferReport* report) {
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    // A null report, or one shorter than the downloads, reads as not sent, so those ids are
    // returned.
    const TransferOutcome outcome =
        report && i < report->files.size() ? report->files[i].outcome : TransferOutcome::kNotSent;
    if (outcome != TransferOutcome::kArrived && outcome != TransferOutcome::kNotAvailable)
      ids.push_back(downloads[i].fileId);
  }
  return ids;
}

}  // namespace host
