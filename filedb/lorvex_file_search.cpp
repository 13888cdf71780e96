// The block-by-block search of file.hgd on the plug-in object, its record tests, and the
// append of a match to the result file.
#include <array>
#include <cstring>

#include "filedb/block_source.h"
#include "filedb/block_walk.h"
#include "filedb/lorvex_file_lookups.h"
#include "filedb/records.h"
#include "filedb/scan/text_match.h"
#include "lorvexfile/lorvex_file.h"
#include "platform/ansi.h"

namespace {

// The record tests in their order: the text (MatchesCriteria, with the text prepared once per
// call), then the rights, whose library and conference files are read only for a record that
// passes the tests that need the record alone.
void ExamineRecord(LorvexFile& self, std::uint32_t recordOffset, const filedb::TextQuery& query,
                   const filedb::LookupQuery& lookupQuery, const filedb::WalkEvent& ev) {
  auto text = [&](std::size_t i) { return std::string_view(ev.String(i), ev.strings.length[i]); };
  const char* end = reinterpret_cast<const char*>(ev.bytes.data() + ev.bytes.size());
  if (!query.Matches(text(0), text(1), text(3), end)) return;
  if (!self.EvaluateRights(recordOffset, lookupQuery).list) return;
  self.AppendResult();
}

// The records of the block the walk has started, each examined, from the bytes held (of
// which `nuls` maps the NULs) while they last; returns the block the next step searches.
std::int32_t WalkRecords(LorvexFile& self, filedb::BlockWalk& walk,
                         std::span<const std::uint8_t> held, const filedb::NulMap& nuls,
                         const filedb::TextQuery& query, const filedb::LookupQuery& lookupQuery) {
  const std::int32_t block = walk.block();
  bool fromHeld = true;  // until the walk reads: a read may replace the bytes held
  filedb::WalkEvent ev;
  while (self.resultCount < self.maxResults && !self.resultsCutShort) {
    if (!fromHeld || !walk.NextHeld(held, nuls, ev)) {
      fromHeld = false;
      ev = walk.Next();
    }
    if (ev.kind == filedb::WalkEvent::Kind::kBlockEnd) return block + 1;
    // The file ends within the block (a length word or a record cut short): nothing more
    // can be read, so the search ends here.
    if (ev.kind == filedb::WalkEvent::Kind::kFileEnd) break;
    self.fileHeader = FileRecordHeader::Decode(ev.bytes.first<FileRecordHeader::kSize>());
    self.lookups.Prefetch(self.fileHeader.libraryId);
    self.fileName = ev.String(0);
    self.fileShortDesc = ev.String(1);
    self.fileImageSize = ev.String(2);
    self.fileLongDesc = ev.String(3);
    // kLastBlock keeps every record offset within 32 bits.
    ExamineRecord(self, static_cast<std::uint32_t>(ev.offset()), query, lookupQuery, ev);
    // The buffer goes.
    self.fileName = self.fileShortDesc = self.fileImageSize = self.fileLongDesc = nullptr;
  }
  return block;
}

filedb::MatchRules Rules(const LorvexFile& self) {
  return self.smartSearch ? filedb::MatchRules::kSmart : filedb::MatchRules::kStandard;
}

filedb::MatchAreas Areas(const LorvexFile& self) {
  filedb::MatchAreas areas;
  areas.fileName = self.optFileName != 0;
  areas.shortDesc = self.optShortDesc != 0;
  areas.longDesc = self.optLongDesc != 0;
  areas.caseSensitive = self.optCaseSensitive != 0;
  return areas;
}

// Copies at most width - 1 characters of text into the field and zeros the rest: a longer
// text is cut at the field's end.
template <std::size_t N>
void FitText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  if (text != nullptr) platform::CopyText(field, text);
}

}  // namespace

std::int32_t LorvexFile::SearchStep(std::int32_t block) {
  fileHeader = FileRecordHeader{};
  fileName = fileShortDesc = fileImageSize = fileLongDesc = nullptr;

  // The lookups of this call share one look at library.hgd and conf.hgd.
  const filedb::LookupQuery lookupQuery = LookupQueryOf(*this);
  lookups.BeginCall(lookupQuery);
  struct EndCall {
    filedb::SearchLookups& lookups;
    ~EndCall() { lookups.EndCall(); }
  } endCall{lookups};

  // Only a plain file is a database: a device or FIFO in its place opens as no file (a device
  // would read as a file of kLastBlock blocks), so the search ends as with no file.hgd.
  platform::File file = platform::File::Open(fileDbPath, platform::OpenMode::kRead);
  filedb::BlockSource source(file);
  filedb::BlockWalk walk(filedb::kFileLayout, source);
  if (!walk.StartBlock(block)) return block;  // end of file.hgd: the search is over

  char criteriaText[sizeof criteria + 1];  // criteria as a text of its own
  std::memcpy(criteriaText, criteria, sizeof criteria);
  criteriaText[sizeof criteria] = '\0';
  const filedb::TextQuery query(criteriaText, Areas(*this), Rules(*this));

  // A block in which the search text (by the smart rules, one of the texts that every match
  // holds) occurs nowhere holds no match: unless its records run past the bytes read, its
  // walk can only end the block, which its length words and NULs tell. The object is left as
  // the walk leaves it: the last record's header decoded. Otherwise the walk finds the
  // strings of the records read with the block from a map of its NULs, made in the same pass
  // as the search for the text.
  const auto held = source.HeldFrom(filedb::BlockOffset(block));
  filedb::NulMap nuls;
  if (resultCount < maxResults && !query.MayOccurIn(held, &nuls)) {
    if (std::span<const std::uint8_t> last; walk.SkipBlock(held, nuls, last)) {
      if (!last.empty())
        fileHeader = FileRecordHeader::Decode(last.first<FileRecordHeader::kSize>());
      return block + 1;
    }
  }

  return WalkRecords(*this, walk, held, nuls, query, lookupQuery);
}

LorvexFile::FileRights LorvexFile::EvaluateRights(std::uint32_t recordOffset,
                                                  const filedb::LookupQuery& query) {
  if (IsBannedLibrary() != 0) return {};
  ResultRecord& r = currentResult;
  r = ResultRecord{};
  r.recordOffset = recordOffset;
  r.accessDownload = defaultAccessDownload;
  r.accessList = defaultAccessList;
  r.accessDownloadNew = defaultAccessDownloadNew;
  r.accessListNew = defaultAccessListNew;
  if (!FindBoth(*this, query)) return {};
  const bool newUpload = fileHeader.isNewUpload != 0;
  const filedb::AccessValues values{r.accessDownload, r.accessList, r.accessListNew,
                                    r.accessDownloadNew};
  return {.list = filedb::ListAllowed(values, newUpload),
          .download = filedb::DownloadAllowed(values, newUpload)};
}

std::uint16_t LorvexFile::MatchesCriteria() const {
  // criteria as a text of its own: never read past its field.
  char text[sizeof criteria + 1];
  std::memcpy(text, criteria, sizeof criteria);
  text[sizeof criteria] = '\0';
  const bool match =
      filedb::MatchesText(text, fileName, fileShortDesc, fileLongDesc, Areas(*this), Rules(*this));
  return match ? 1 : 0;
}

std::uint16_t LorvexFile::IsBannedLibrary() const {
  for (std::int32_t banned : bannedLibraries) {
    if (banned == kNoLibrary) break;
    if (static_cast<std::uint32_t>(banned) == fileHeader.libraryId) return 1;
  }
  return 0;
}

std::int16_t LorvexFile::AppendResult() {
  ResultRecord& r = currentResult;
  r.isFree = fileHeader.isFree;
  r.isNewUpload = fileHeader.isNewUpload;
  r.fileId = fileHeader.fileId;
  r.fileDate = fileHeader.fileDate;
  r.fileSize = fileHeader.fileSize;
  r.extraValue = fileHeader.extraValue;
  FitText(r.name, fileName);
  FitText(r.shortDesc, fileShortDesc);

  std::array<std::uint8_t, ResultRecord::kSize> bytes{};
  r.Encode(bytes);
  // The record goes after the last whole record, in one write. A write cut short by an
  // earlier failure leaves a partial record at the end, which readers drop (they count
  // whole records); writing over it, instead of after it, keeps every later record at
  // its place.
  // A match that cannot be stored ends the search (resultsCutShort): the matches after it
  // could not be listed either, and the status line must not present the rest as all.
  platform::File file = platform::File::Open(resultPath, platform::OpenMode::kReadWriteCreate);
  bool stored = false;
  if (file.IsOpen()) {
    const std::int64_t end = file.SeekToEnd();
    const std::int64_t at = end - end % static_cast<std::int64_t>(ResultRecord::kSize);
    stored = end >= 0 && file.Seek(at, platform::SeekOrigin::kBegin) == at &&
             file.Write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
  }
  if (!stored) {
    resultsCutShort = true;
    return 0;
  }
  ++resultCount;
  return 1;
}
