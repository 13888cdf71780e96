// A whole use driven by arbitrary answers: the state machine with every dialog answer,
// typed search text, ticked box and list selection a host could hand it, over arbitrary
// database, result and queue files.
//   input: answers #LVX# file.hgd #LVX# library.hgd #LVX# conf.hgd #LVX# system.hgd
//          #LVX# lfresult.tmp #LVX# lfqueue.tmp
//   answers: per answer one byte (low four bits pick the id: 1, 2, 6, 7, 220, 223, 224, 226,
//   998, or the next two bytes; bit 4: the boxes byte follows; bit 5: a text follows, NUL-
//   ended, typed into the search text), then the list selection (1 byte, signed); at most 48
// When the answers run out the user leaves: Cancel in the search dialog, OK elsewhere, No to
// the download prompt.
// Checked: Process gives 0, 1 or 2 and OnDialog 1; the state is one of the machine's; the
// use ends; the queue only loses entries that the host received or the user discarded;
// every file opened is closed.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "fuzz/support/object_setup.h"
#include "lorvexfile/ids.h"
#include "plugin/module_instance.h"
#include "support/fake_host.h"

namespace {

std::vector<std::uint32_t> QueueEntries(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> out;
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    out.push_back(static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
                  static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  }
  return out;
}

constexpr std::uint16_t kIds[] = {control::kOk,      control::kCancel,    control::kYes,
                                  control::kNo,      control::kNewSearch, control::kQueue,
                                  control::kPreview, control::kFullDesc,  control::kHelp};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 7);
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  static const bool setUp = [&] {
    const std::string folder = scratch.Path("");
    const std::string vintrel = "[Lorvex for File]\r\nProgDir=" + folder + "\r\nMaxResults=40\r\n";
    const std::string zovud = "[ZOVUD]\r\nDATA=" + folder + "\r\n";
    scratch.Write("VINTREL.INI",
                  {reinterpret_cast<const std::uint8_t*>(vintrel.data()), vintrel.size()});
    scratch.Write("ZOVUD.INI", {reinterpret_cast<const std::uint8_t*>(zovud.data()), zovud.size()});
    const std::string help = "Help\r\nfor the user\r\n";
    scratch.Write("lffhelp1.txt",
                  {reinterpret_cast<const std::uint8_t*>(help.data()), help.size()});
    return setenv("LORVEXF_WINDIR", folder.c_str(), 1) == 0;
  }();
  fuzz::Check(setUp, "the profile folder is set");
  scratch.Write("file.hgd", parts[1]);
  scratch.Write("library.hgd", parts[2]);
  scratch.Write("conf.hgd", parts[3]);
  scratch.Write("system.hgd", parts[4]);
  scratch.Remove("lfresult.tmp");
  scratch.Remove("lfqueue.tmp");
  if (!parts[5].empty()) scratch.Write("lfresult.tmp", parts[5]);
  if (!parts[6].empty()) scratch.Write("lfqueue.tmp", parts[6]);
  const std::string queuePath = scratch.Path("lfqueue.tmp");

  FakeHost host;
  host.workDirectory = scratch.Path("");
  host.userKeys = {"USER", "SYSOP"};
  host.userKeyCount = 2;
  static int marker = 0;
  SetModuleInstance(&marker);
  const int descriptors = fuzz::OpenDescriptors();

  std::set<std::uint32_t> everQueued;
  const auto noteQueue = [&] {
    for (std::uint32_t id : QueueEntries(fuzz::ReadWholeFile(queuePath))) everQueued.insert(id);
  };
  noteQueue();
  std::vector<std::uint32_t> handed;
  bool discarded = false;

  fuzz::OptionReader answers(parts[0]);
  int given = 0;
  bool ended = false;
  {
    LorvexFile object(7);
    for (int step = 0; step < 3000 && !ended; ++step) {
      host.Clear();
      const std::uint16_t result = object.Process();
      fuzz::Check(result <= 2, "Process gives 0, 1 or 2");
      static const std::set<std::uint16_t> kStates = {
          state::kStart,   state::kSearchDialog,    state::kSearching,
          state::kResults, state::kFullDescription, state::kHelp,
          state::kMessage, state::kQueuePrompt,     state::kFinished};
      fuzz::Check(kStates.count(object.state) == 1, "a state of the machine");
      if (result == 2) {
        ended = true;
        break;
      }
      if (result == 1) continue;

      std::uint16_t id;
      if (!answers.AtEnd() && given < 48) {
        ++given;
        const std::uint8_t op = answers.U8();
        id = (op & 0x0F) < std::size(kIds) ? kIds[op & 0x0F] : answers.U16();
        if (op & 0x10) {
          const std::uint8_t boxes = answers.U8();
          for (int i = 0; i < 6; ++i)
            host.checkedItems[static_cast<std::int16_t>(control::kSearchFileName + i)] =
                boxes >> i & 1;
        }
        if (op & 0x20) host.itemTexts[control::kCriteria] = answers.Text(80);
        host.listSelections[control::kResultsList] = static_cast<std::int8_t>(answers.U8());
      } else {
        id = object.state == state::kSearchDialog  ? control::kCancel
             : object.state == state::kQueuePrompt ? control::kNo
                                                   : control::kOk;
      }
      if (object.state == state::kQueuePrompt && id == control::kCancel) discarded = true;
      host.Clear();
      fuzz::Check(object.OnDialog(id) == 1, "OnDialog gives 1");
      for (const fakehost::Call& call : host.CallsNamed("HostQueueDownload")) {
        handed.push_back(static_cast<std::uint32_t>(call.Number(1)));
      }
      noteQueue();
    }
  }
  SetModuleInstance(nullptr);
  fuzz::Check(ended, "the use ends once the user leaves");
  fuzz::Check(fuzz::OpenDescriptors() == descriptors, "every file is closed");
  if (!discarded) {
    const std::vector<std::uint32_t> left = QueueEntries(fuzz::ReadWholeFile(queuePath));
    for (std::uint32_t id : everQueued) {
      fuzz::Check(std::find(left.begin(), left.end(), id) != left.end() ||
                      std::find(handed.begin(), handed.end(), id) != handed.end(),
                  "a queued file is kept or handed to the host");
    }
  }
  return 0;
}
