#include "host/session/delivery.h"

#include "host/files/download_count.h"

namespace host {

TransferReport DeliverDownloads(TransferLink& link, const FileLookup& lookup,
                                std::span<const std::uint32_t> fileIds,
                                const TransferOptions& options, const HostUser* user) {
  const std::vector<TransferFile> files = ResolveDownloads(lookup, fileIds, user);
  TransferReport report = SendFiles(link, files, options);
  const std::optional<std::string> fileHgd = FileHgdPath(lookup);
  for (const FileReport& r : report.files) {
    if (r.outcome != TransferOutcome::kArrived) continue;
    CountResult counted = CountResult::kNoDatabase;
    const std::optional<std::int32_t> now = NowHostStamp();
    if (fileHgd && now) counted = CountDownload(*fileHgd, r.file.fileId, *now);
    if (options.log)
      options.log("transfer: download count of file " + std::to_string(r.file.fileId) + ": " +
                  CountResultText(counted));
  }
  return report;
}

}  // namespace host
