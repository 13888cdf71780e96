// The readers of the result file: the status lines, the records that the results list and
// the file actions read, and LoadResultFile's re-read of a result's file.hgd record, over
// arbitrary result and database files.
//   input: options #LVX# lfresult.tmp #LVX# file.hgd
//   options: maxResults (4 bytes), then result numbers to look at (2 bytes each, at most 16);
//   every whole record of the file up to 16 is looked at besides
// Checked: the count is the file's whole records; a record reads only when it lies wholly
// in the file; the results dialog lists each whole record and the full description of
// each fits its controls; a re-read record's four strings lie inside the kept record; preview hands
// the host the record's file id; files are closed again.
#include <cstring>
#include <set>

#include "fuzz/support/object_setup.h"
#include "lorvexfile/ids.h"
#include "lorvexfile/message_table.h"
#include "results/result_file.h"
#include "support/fake_host.h"

namespace {

bool Inside(const std::vector<std::uint8_t>& buffer, const char* text) {
  const auto* begin = reinterpret_cast<const char*>(buffer.data());
  if (text < begin || text >= begin + buffer.size()) return false;
  for (const char* p = text; p < begin + buffer.size(); ++p) {
    if (*p == '\0') return true;
  }
  return false;
}

// The result numbers to look at: a few at and past the edges, those the options name, every
// whole record's up to 16 and the count itself.
std::set<std::int32_t> NumbersToLookAt(fuzz::OptionReader& r, std::int64_t whole) {
  std::set<std::int32_t> numbers = {-1, 0, 1, 32767};
  for (int i = 0; i < 16 && !r.AtEnd(); ++i) numbers.insert(static_cast<std::int16_t>(r.U16()));
  for (std::int32_t n = 0; n < std::min<std::int64_t>(whole, 16); ++n) numbers.insert(n);
  numbers.insert(static_cast<std::int32_t>(std::min<std::int64_t>(whole, 32767)));
  return numbers;
}

void CheckStatusLines(LorvexFile& object, std::int64_t whole) {
  object.UpdateStatusLines();
  fuzz::Check(object.resultCount == whole && object.selectedIndex == -1,
              "the count is the file's whole records");
  fuzz::Check(std::memchr(object.searchStatus, 0, sizeof object.searchStatus) != nullptr &&
                  std::memchr(object.queueStatus, 0, sizeof object.queueStatus) != nullptr,
              "the status lines fit their fields");
}

// Result n read alone, previewed and re-read with its file.hgd record.
void CheckRecord(LorvexFile& object, FakeHost& host, std::int32_t n, std::int64_t whole) {
  const auto record = ReadResultRecord(object.resultPath, n);
  fuzz::Check(record.has_value() == (n >= 0 && n < whole), "a record reads only when whole");

  host.Clear();
  object.PreviewResult(static_cast<std::int16_t>(n));
  std::size_t previews = 0;
  for (const fakehost::Call& call : host.calls()) {
    if (call.name != "HostPreviewFile") continue;
    ++previews;
    fuzz::Check(record && call.Number(1) == record->fileId,
                "preview hands over the record's file id");
  }
  fuzz::Check(previews == (record ? 1u : 0u), "preview hands over the record's file id");

  if (object.LoadResultFile(static_cast<std::int16_t>(n)) == 1) {
    fuzz::Check(record && object.currentResult.fileId == record->fileId &&
                    object.fileHeader.fileId == record->fileId,
                "a re-read record belongs to its result");
    fuzz::Check(Inside(object.fileRecord, object.fileName) &&
                    Inside(object.fileRecord, object.fileShortDesc) &&
                    Inside(object.fileRecord, object.fileImageSize) &&
                    Inside(object.fileRecord, object.fileLongDesc),
                "the four strings lie inside the kept record");
  }
}

// The results dialog lists every whole record.
void CheckResultsDialog(LorvexFile& object, FakeHost& host, std::int64_t whole) {
  host.Clear();
  object.state = state::kResults;
  fuzz::Check(object.Process() == 0, "the results dialog waits for the user");
  // The calls are looked at where they are recorded: a copy of every list line cost as much
  // as the dialog.
  std::int64_t lines = 0;
  for (const fakehost::Call& line : host.calls()) {
    if (line.name != "HostAddListItem") continue;
    ++lines;
    fuzz::Check(line.Text(2).size() < 256, "a line fits its 256 bytes");
  }
  fuzz::Check(lines == whole, "one line per whole record");
}

// The full description of number n fits its controls.
void CheckFullDescription(LorvexFile& object, FakeHost& host, std::int32_t n) {
  host.Clear();
  object.state = state::kFullDescription;
  object.selectedIndex = static_cast<std::int16_t>(n);
  fuzz::Check(object.Process() == 0, "the full description waits for the user");
  for (const fakehost::Call& set : host.calls()) {
    if (set.name != "HostSetItemText") continue;
    fuzz::Check(set.Text(2).size() < 256, "a text fits its buffer");
    if (set.Number(1) == control::kLongDesc) {
      fuzz::Check(
          set.Text(2).size() <= 248 || set.Text(2) == Message(message::kRecordUnreadable).text,
          "the long description is cut after 248 characters");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 3);
  fuzz::OptionReader r(parts[0]);
  const auto maxResults = static_cast<std::int32_t>(r.U32());
  const std::int64_t whole = static_cast<std::int64_t>(parts[1].size() / ResultRecord::kSize);
  const std::set<std::int32_t> numbers = NumbersToLookAt(r, whole);

  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Write("lfresult.tmp", parts[1]);
  scratch.Write("file.hgd", parts[2]);
  scratch.Remove("lfqueue.tmp");

  FakeHost host;
  LorvexFile object(7);
  fuzz::PointAtScratch(object);
  object.maxResults = maxResults;
  const int descriptors = fuzz::OpenDescriptors();

  CheckStatusLines(object, whole);
  for (std::int32_t n : numbers) CheckRecord(object, host, n, whole);
  CheckResultsDialog(object, host, whole);
  for (std::int32_t n : numbers) CheckFullDescription(object, host, n);
  fuzz::Check(fuzz::OpenDescriptors() == descriptors, "every file is closed again");
  return 0;
}
