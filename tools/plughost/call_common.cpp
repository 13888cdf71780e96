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
void CallTexts::TellDownloads(const host::UseResult& r) {
  for (const host::Refusal& refused : r.refused) SayWrapped(host::RefusalText(refused));
  std::uint64_t bytes = 0;
  for (const host::HandOver& h : r.downloads) {
    bytes += h.size;
    c_.log("download: " + host::DownloadLine(h));
  }
  if (r.downloads.empty()) {
    Say("Your downloads: none\r\n");
    return;
  }
  Say("Your downloads: " + std::to_string(r.downloads.size()) +
      (r.downloads.size() == 1 ? " file, " : " files, ") + host::SizeText(bytes) + "\r\n");
  for (const host::HandOver& h : r.downloads)
    Say("  " + platform::Utf8FromCp1252(h.record.name) + " (" + host::SizeText(h.size) + ")\r\n");
}

// Sends the downloads handed over with ZMODEM, unless the call is ending anyway, and says
// what became of each; those that did not arrive go back into the caller's queue (the use
// lock, which the result holds, keeps the module's own uses out meanwhile).
void CallTexts::Deliver(const host::UseResult& r, const host::HostUser& u,
                        const std::string& ending) {
  std::optional<host::TransferReport> t;
  if (!ending.empty()) {
    c_.log("downloads not sent: " + ending);
    Say("The downloads are not sent: " + ending + ".\r\n");
  } else {
    host::TransferOptions o;
    o.user = u.section;
    o.node = c_.node;
    o.log = c_.log;
    o.say = [&](const std::string& cp1252) { SayWrapped(platform::Utf8FromCp1252(cp1252)); };
    o.deadline = deadline;
    const host::FileAccess access(*c_.config);
    t = host::DeliverDownloads(conn_, access, r.downloads, o, &u);
    if (!t->dropped) {
      if (!t->error.empty()) Say("The download could not start just now.\r\n");
      // SendFiles has said what became of each file; the sum follows.
      std::size_t arrived = 0;
      for (const host::FileReport& f : t->files)
        arrived += f.outcome == host::TransferOutcome::kArrived;
      Say(std::to_string(arrived) + " of " + std::to_string(t->files.size()) +
          (t->files.size() == 1 ? " file" : " files") + " arrived" +
          (t->cancelled ? " (the transfer was cancelled)" : "") +
          (t->timeUp ? " (your time ran out)" : "") + ".\r\n");
    }
  }
  const std::vector<std::uint32_t> back = host::NotDelivered(r.downloads, t ? &*t : nullptr);
  if (back.empty()) return;
  const platform::Result<std::size_t> added =
      host::ReturnToQueue(host::QueueFilePath(*c_.config, u), back);
  std::string ids;
  for (std::uint32_t id : back) ids += " " + std::to_string(id);
  c_.log(added ? "downloads back in the queue:" + ids + " (" + std::to_string(*added) + " added)"
               : "downloads not put back in the queue:" + ids + ": " + added.reason());
  if (!added || (t && t->dropped)) return;
  Say(back.size() == 1
          ? std::string("The file not sent stays in your download queue for your next call.\r\n")
          : "The " + std::to_string(back.size()) +
                " files not sent stay in your download queue for your next call.\r\n");
}

}  // namespace plughost
