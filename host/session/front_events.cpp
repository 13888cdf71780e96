/*
 * Drains what a module call left in the session: sounds and previews are acted on and cleared,
 * while downloads and refusals stay in their lists and are tracked by the counts in told. The same
 * told must therefore come back with the same session on each call. The preview window is built
 * apart from this, with its UTF-8 text converted to code page 1252.
 */
#include "host/session/front_events.h"

#include "host/files/downloads.h"
#include "platform/text_codec.h"

namespace host {

std::vector<std::string> TellCallEvents(HostSession& s, StatusLine& status, CallEventsTold& told,
                                        const std::function<void()>& bell,
                                        const std::function<void(std::uint32_t)>& preview) {
  std::vector<std::string> log;
  // A sound is the bell; its file is the host's business.
  for (const auto& sound : s.pendingSounds) {
    bell();
    log.push_back("sound: " + platform::Utf8FromCp1252(sound));
  }
  s.pendingSounds.clear();
  for (std::uint32_t id : s.pendingPreviews) preview(id);
  s.pendingPreviews.clear();
  // With 2 told and 5 in the list, the log gets the third to fifth, but the status line names only
  // the fifth.
  if (s.downloads.size() > told.downloads) {
    for (std::size_t i = told.downloads; i < s.downloads.size(); ++i)
      log.push_back("download taken: " + DownloadLine(s.downloads[i]));
    const HandOver& last = s.downloads.back();
    // Name and size are shown only if the record carries the id that was handed over.
    if (last.record.fileId == last.fileId)
      status.Event("Ready for download: " + platform::Utf8FromCp1252(last.record.name) + " (" +
                   SizeText(last.record.fileSize) + ").");
    told.downloads = s.downloads.size();
  }
  if (s.refusedDownloads.size() > told.refusals) {
    for (std::size_t i = told.refusals; i < s.refusedDownloads.size(); ++i)
      log.push_back("download refused: " + s.refusedDownloads[i].reason);
    status.Event(RefusalText(s.refusedDownloads.back()));
    told.refusals = s.refusedDownloads.size();
  }
  return log;
}

Preview PreviewWindow(const HostFiles& files, std::uint32_t id, std::string& log) {
  const PreviewText text = files.PreviewOf(id, PreviewWords::kUser);
  Preview p;
  p.title = text.name.empty() ? std::string("Preview")
                              : "Preview of " + platform::Cp1252FromUtf8(text.name);
  for (const auto& l : text.lines) p.lines.push_back(platform::Cp1252FromUtf8(l));
  log = "preview of file " + std::to_string(id) +
        (text.unavailable.empty() ? "" : " (content not shown: " + text.unavailable + ")");
  return p;
}

}  // namespace host
