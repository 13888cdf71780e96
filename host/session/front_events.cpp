#include "host/session/front_events.h"

#include "platform/text_codec.h"

namespace host {

std::vector<std::string> TellCallEvents(HostSession& s, StatusLine& status, CallEventsTold& told,
                                        const std::function<void()>& bell,
                                        const std::function<void(std::uint32_t)>& preview) {
  for (const auto& sound : s.pendingSounds) {
    bell();
    status.Event("The host played the sound " + platform::Utf8FromCp1252(sound) + ".");
  }
  s.pendingSounds.clear();
  for (std::uint32_t id : s.pendingPreviews) preview(id);
  s.pendingPreviews.clear();
  if (s.downloads.size() > told.downloads) {
    status.Event("Downloads handed over to the host: " + std::to_string(s.downloads.size()) +
                 " (last: " + DownloadLine(s.downloads.back()) + ").");
    told.downloads = s.downloads.size();
  }
  std::vector<std::string> refused;
  if (s.refusedDownloads.size() > told.refusals) {
    for (std::size_t i = told.refusals; i < s.refusedDownloads.size(); ++i)
      refused.push_back(s.refusedDownloads[i].second);
    status.Event("The host refused the download of " + s.refusedDownloads.back().second + ".");
    told.refusals = s.refusedDownloads.size();
  }
  return refused;
}

Preview PreviewWindow(const HostFiles& files, std::uint32_t id, StatusLine& status) {
  Preview p;
  p.title = "Preview of file " + std::to_string(id);
  for (const auto& l : files.Preview(id)) p.lines.push_back(platform::Cp1252FromUtf8(l));
  status.Event("The plug-in asked for a preview of file " + std::to_string(id) + ".");
  return p;
}

}  // namespace host
