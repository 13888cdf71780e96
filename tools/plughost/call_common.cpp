#include "tools/plughost/call_common.h"

#include <algorithm>

#include "host/dialog/dialog_model.h"
#include "host/files/download_queue.h"
#include "host/files/downloads.h"
#include "host/files/file_access.h"
#include "host/session/delivery.h"
#include "platform/text_codec.h"

namespace plughost {

void CallTexts::Goodbye(const std::string& why) {
  conn_.Write("\x1b[?7h\x1b[?25h\x1b[0m\r\n");
  if (!why.empty()) Say(why + "\r\n");
  Say("Goodbye.\r\n");
}

void CallTexts::SayWrapped(const std::string& utf8) {
  const std::string cp1252 = platform::Cp1252FromUtf8(utf8);
  for (const std::string& line : host::WrapLine(cp1252, std::max(20, shape_.cols - 1)))
    Say(platform::Utf8FromCp1252(line) + "\r\n");
  if (cp1252.empty()) Say("\r\n");
}

// What the use handed over, in the caller's words (names, sizes); the ids go to the log.
// Whether there was anything to say.
bool CallTexts::TellDownloads(const host::UseResult& r) {
  if (r.downloads.empty() && r.refused.empty()) return false;
  for (const host::Refusal& refused : r.refused) SayWrapped(host::RefusalText(refused));
  std::uint64_t bytes = 0;
  for (const host::HandOver& h : r.downloads) {
    bytes += h.size;
    log("download: " + host::DownloadLine(h));
  }
  if (r.downloads.empty()) {
    Say("Your downloads: none\r\n");
    return true;
  }
  Say("Your downloads: " + std::to_string(r.downloads.size()) +
      (r.downloads.size() == 1 ? " file, " : " files, ") + host::SizeText(bytes) + "\r\n");
  for (const host::HandOver& h : r.downloads)
    Say("  " + platform::Utf8FromCp1252(h.record.name) + " (" + host::SizeText(h.size) + ")\r\n");
  return true;
}

// Sends the downloads handed over with ZMODEM, unless the call is ending anyway, and says
// what became of each; those that did not arrive go back into the caller's queue (the use
// lock, which the result holds, keeps the module's own uses out meanwhile). The files that
// arrived.
std::vector<host::CallFile> CallTexts::Deliver(const host::UseResult& r, const host::HostUser& u,
                                               const std::string& ending) {
  std::optional<host::TransferReport> t;
  std::vector<host::CallFile> arrived;
  if (!ending.empty()) {
    log("downloads not sent: " + ending);
    Say("The downloads are not sent: " + ending + ".\r\n");
  } else {
    host::TransferOptions o;
    o.user = u.section;
    o.node = node;
    o.log = log;
    o.say = [&](const std::string& cp1252) { SayWrapped(platform::Utf8FromCp1252(cp1252)); };
    o.deadline = deadline;
    const host::FileAccess access(config_);
    t = host::DeliverDownloads(conn_, access, r.downloads, o, &u);
    if (!t->dropped) {
      if (!t->error.empty()) Say("The download could not start just now.\r\n");
      // SendFiles has said what became of each file; the sum follows.
      for (const host::FileReport& f : t->files)
        if (f.outcome == host::TransferOutcome::kArrived)
          arrived.push_back({f.file.name, f.file.size});
      Say(std::to_string(arrived.size()) + " of " + std::to_string(t->files.size()) +
          (t->files.size() == 1 ? " file" : " files") + " arrived" +
          (t->cancelled ? " (the transfer was cancelled)" : "") +
          (t->timeUp ? " (your time ran out)" : "") + ".\r\n");
    }
  }
  const std::vector<std::uint32_t> back = host::NotDelivered(r.downloads, t ? &*t : nullptr);
  if (back.empty()) return arrived;
  const platform::Result<std::size_t> added =
      host::ReturnToQueue(host::QueueFilePath(config_, u), back);
  std::string ids;
  for (std::uint32_t id : back) ids += " " + std::to_string(id);
  log(added ? "downloads back in the queue:" + ids + " (" + std::to_string(*added) + " added)"
            : "downloads not put back in the queue:" + ids + ": " + added.reason());
  if (!added || (t && t->dropped)) return arrived;
  const std::string until = callGoesOn ? ".\r\n" : " for your next call.\r\n";
  Say(back.size() == 1 ? "The file not sent stays in your download queue" + until
                       : "The " + std::to_string(back.size()) +
                             " files not sent stay in your download queue" + until);
  return arrived;
}

}  // namespace plughost
