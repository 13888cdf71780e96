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
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/support/object_setup.h"
#include "lorvexfile/ids.h"
#include "plugin/module_instance.h"
#include "support/fake_host.h"

namespace {

constexpr std::uint16_t kIds[] = {control::kOk,      control::kCancel,    control::kYes,
                                  control::kNo,      control::kNewSearch, control::kQueue,
                                  control::kPreview, control::kFullDesc,  control::kHelp};

bool IsMachineState(std::uint16_t value) {
  static const std::set<std::uint16_t> kStates = {
      state::kStart,   state::kSearchDialog,    state::kSearching,
      state::kResults, state::kFullDescription, state::kHelp,
      state::kMessage, state::kQueuePrompt,     state::kFinished};
  return kStates.count(value) == 1;
}

void WriteText(fuzz::Scratch& scratch, std::string_view name, const std::string& text) {
  scratch.Write(name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The profiles (found through LORVEXF_WINDIR, pointing ProgDir and DATA at the scratch
// folder) and the search help; whether the environment took the folder.
bool WriteProfiles(fuzz::Scratch& scratch) {
  const std::string folder = scratch.Path("");
  WriteText(scratch, "VINTREL.INI",
            "[Lorvex for File]\r\nProgDir=" + folder + "\r\nMaxResults=40\r\n");
  WriteText(scratch, "ZOVUD.INI", "[ZOVUD]\r\nDATA=" + folder + "\r\n");
  WriteText(scratch, "lffhelp1.txt", "Help\r\nfor the user\r\n");
  return setenv("LORVEXF_WINDIR", folder.c_str(), 1) == 0;
}

// The database files of the input; the result and queue files only when their parts hold
// bytes.
void WriteUseFiles(fuzz::Scratch& scratch, const std::vector<fuzz::Bytes>& parts) {
  scratch.Write("file.hgd", parts[1]);
  scratch.Write("library.hgd", parts[2]);
  scratch.Write("conf.hgd", parts[3]);
  scratch.Write("system.hgd", parts[4]);
  scratch.Remove("lfresult.tmp");
  scratch.Remove("lfqueue.tmp");
  if (!parts[5].empty()) scratch.Write("lfresult.tmp", parts[5]);
  if (!parts[6].empty()) scratch.Write("lfqueue.tmp", parts[6]);
}

// What became of the queue during the use: every id the queue file ever held, the ids handed
// to the host, and whether the user discarded the queue.
struct QueueWatch {
  explicit QueueWatch(std::string queuePath) : path(std::move(queuePath)) {}

  std::string path;
  // Appended to, and sorted with its repeats dropped only now and then: a std::set node per
  // entry of a large queue cost more than the use itself.
  std::vector<std::uint32_t> everQueued;
  std::size_t compacted = 0;  // its size after the last compaction
  std::vector<std::uint32_t> handed;
  bool discarded = false;
  std::vector<std::uint8_t> lastSeen;  // the queue file's bytes at the last note
  std::vector<std::uint8_t> current;   // the buffer of the next look

  // Called after every step: the ids are taken only when the file changed, and only those
  // past the last look when the file grew behind whole entries it kept.
  void Note() {
    fuzz::Scratch::Get().Memory().Read(path, &current);
    if (current == lastSeen) return;
    const bool grew = lastSeen.size() % 4 == 0 && current.size() >= lastSeen.size() &&
                      std::equal(lastSeen.begin(), lastSeen.end(), current.begin());
    const std::size_t from = grew ? lastSeen.size() : 0;
    std::swap(lastSeen, current);
    for (std::size_t at = from; at + 4 <= lastSeen.size(); at += 4) {
      everQueued.push_back(static_cast<std::uint32_t>(lastSeen[at] | lastSeen[at + 1] << 8 |
                                                      lastSeen[at + 2] << 16) |
                           static_cast<std::uint32_t>(lastSeen[at + 3]) << 24);
    }
    if (everQueued.size() > 2 * compacted + 65536) Compact();
  }
  void Compact() {
    std::sort(everQueued.begin(), everQueued.end());
    everQueued.erase(std::unique(everQueued.begin(), everQueued.end()), everQueued.end());
    compacted = everQueued.size();
  }
  void NoteHanded(const FakeHost& host) {
    for (const fakehost::Call& call : host.calls()) {
      if (call.name == "HostQueueDownload")
        handed.push_back(static_cast<std::uint32_t>(call.Number(1)));
    }
  }
  // Each id ever queued is still in the file or was handed over, unless the queue was
  // discarded.
  void CheckKept() {
    if (discarded) return;
    std::vector<std::uint32_t> left = fuzz::QueueEntries(fuzz::ReadWholeFile(path));
    std::sort(left.begin(), left.end());
    std::sort(handed.begin(), handed.end());
    Compact();
    for (std::uint32_t id : everQueued) {
      fuzz::Check(std::binary_search(left.begin(), left.end(), id) ||
                      std::binary_search(handed.begin(), handed.end(), id),
                  "a queued file is kept or handed to the host");
    }
  }
};

// The user's answers to the dialogs, at most 48; past them the user leaves.
class User {
 public:
  explicit User(fuzz::Bytes answers) : answers_(answers) {}

  // The id the user answers the dialog of `current` with; the boxes, typed text and list
  // selection of the answer go to the host.
  std::uint16_t Answer(std::uint16_t current, FakeHost& host) {
    if (answers_.AtEnd() || given_ >= 48) {
      return current == state::kSearchDialog  ? control::kCancel
             : current == state::kQueuePrompt ? control::kNo
                                              : control::kOk;
    }
    ++given_;
    const std::uint8_t op = answers_.U8();
    const std::uint16_t id = (op & 0x0F) < std::size(kIds) ? kIds[op & 0x0F] : answers_.U16();
    if (op & 0x10) {
      const std::uint8_t boxes = answers_.U8();
      for (int i = 0; i < 6; ++i)
        host.checkedItems[static_cast<std::int16_t>(control::kSearchFileName + i)] = boxes >> i & 1;
    }
    if (op & 0x20) host.itemTexts[control::kCriteria] = answers_.Text(80);
    host.listSelections[control::kResultsList] = static_cast<std::int8_t>(answers_.U8());
    return id;
  }

 private:
  fuzz::OptionReader answers_;
  int given_ = 0;
};

// Runs the state machine until the use ends (at most 3000 steps); whether it ended.
bool RunUse(FakeHost& host, User& user, QueueWatch& queue) {
  LorvexFile object(7);
  for (int step = 0; step < 3000; ++step) {
    host.Clear();
    const std::uint16_t result = object.Process();
    fuzz::Check(result <= 2, "Process gives 0, 1 or 2");
    fuzz::Check(IsMachineState(object.state), "a state of the machine");
    if (result == 2) return true;
    if (result == 1) continue;

    const std::uint16_t id = user.Answer(object.state, host);
    if (object.state == state::kQueuePrompt && id == control::kCancel) queue.discarded = true;
    host.Clear();
    fuzz::Check(object.OnDialog(id) == 1, "OnDialog gives 1");
    queue.NoteHanded(host);
    queue.Note();
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 7);
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  static const bool setUp = WriteProfiles(scratch);
  fuzz::Check(setUp, "the profile folder is set");
  WriteUseFiles(scratch, parts);

  FakeHost host;
  host.workDirectory = scratch.Path("");
  host.userKeys = {"USER", "SYSOP"};
  host.userKeyCount = 2;
  static int marker = 0;
  SetModuleInstance(&marker);
  const int descriptors = fuzz::OpenDescriptors();

  QueueWatch queue(scratch.Path("lfqueue.tmp"));
  queue.Note();
  User user(parts[0]);
  const bool ended = RunUse(host, user, queue);
  SetModuleInstance(nullptr);
  fuzz::Check(ended, "the use ends once the user leaves");
  fuzz::Check(fuzz::OpenDescriptors() == descriptors, "every file is closed");
  queue.CheckKept();
  return 0;
}
