// The library and conference walks: FindLibrary and FindConference over arbitrary
// library.hgd and conf.hgd bytes, for a sought id taken from the file or from the input,
// with arbitrary keys, CD-ROM option and starting access values.
//   input: options #LVX# library.hgd #LVX# conf.hgd
//   options: pick (1 byte: below 128 the id of that record of the file, else the next 4
//   bytes), CD-ROM option (1 byte), starting access values (1 byte, two bits each), then the
//   keys as in SearchOptions (count byte, texts)
// Checked against a walk of the same bytes in memory: the first record with the id decides;
// a found record sets the id; an access value of 1 is never lowered; files are closed.
#include "filedb/block_walk.h"
#include "filedb/find_record.h"
#include "fuzz/support/object_setup.h"
#include "support/fake_host.h"

namespace {

using filedb::WalkEvent;

// The fixed part of the first record with the id, found by the tools' find-by-id over the
// bytes in memory.
template <class Header>
std::optional<Header> FirstWithId(const filedb::DbLayout& layout, fuzz::Bytes bytes,
                                  std::uint32_t id) {
  filedb::SpanSource source(bytes);
  const std::optional<filedb::FoundRecord> found = filedb::FindRecordById(layout, source, id);
  if (!found) return std::nullopt;
  return Header::Decode(std::span(found->bytes).template first<Header::kSize>());
}

std::uint32_t PickId(fuzz::OptionReader& r, const filedb::DbLayout& layout, fuzz::Bytes bytes) {
  const std::uint8_t pick = r.U8();
  if (pick >= 128) return r.U32();
  filedb::SpanSource source(bytes);
  filedb::BlockWalk walk(layout, source);
  walk.StartBlock(0);
  std::uint32_t id = pick;
  int index = 0;
  for (auto ev = walk.NextInFile(); ev.kind == WalkEvent::Kind::kRecord; ev = walk.NextInFile()) {
    id = static_cast<std::uint32_t>(ev.bytes[0] | ev.bytes[1] << 8 | ev.bytes[2] << 16) |
         static_cast<std::uint32_t>(ev.bytes[3]) << 24;
    if (index++ == pick) break;
  }
  return id;
}

void CheckNotLowered(const ResultRecord& before, const ResultRecord& after) {
  fuzz::Check((before.accessDownload != 1 || after.accessDownload == 1) &&
                  (before.accessList != 1 || after.accessList == 1) &&
                  (before.accessListNew != 1 || after.accessListNew == 1) &&
                  (before.accessDownloadNew != 1 || after.accessDownloadNew == 1),
              "a granted value stays granted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 3);
  fuzz::OptionReader r(parts[0]);
  const std::uint32_t libraryId = PickId(r, filedb::kLibraryLayout, parts[1]);
  const bool includeCdrom = r.U8() & 1;
  const std::uint8_t access = r.U8();
  std::vector<std::string> keys;
  const unsigned keyCount = r.U8() % 9;
  for (unsigned i = 0; i < keyCount; ++i) keys.push_back(r.Text(40));

  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Write("library.hgd", parts[1]);
  scratch.Write("conf.hgd", parts[2]);
  FakeHost host;
  LorvexFile object(7);
  fuzz::PointAtScratch(object);
  fuzz::SetKeys(object, keys);
  object.optIncludeCdrom = includeCdrom ? 1 : 0;
  object.fileHeader.libraryId = libraryId;
  object.currentResult.accessDownload = fuzz::AccessFromBits(access);
  object.currentResult.accessList = fuzz::AccessFromBits(access >> 2);
  object.currentResult.accessListNew = fuzz::AccessFromBits(access >> 4);
  object.currentResult.accessDownloadNew = fuzz::AccessFromBits(access >> 6);
  const int descriptors = fuzz::OpenDescriptors();

  const auto library =
      FirstWithId<LibraryRecordHeader>(filedb::kLibraryLayout, parts[1], libraryId);
  const bool libraryExpected = library && (library->isCdrom == 0 || includeCdrom);
  ResultRecord before = object.currentResult;
  const std::uint16_t foundLibrary = object.FindLibrary();
  fuzz::Check(foundLibrary == (libraryExpected ? 1 : 0), "the first library record decides");
  CheckNotLowered(before, object.currentResult);
  if (foundLibrary == 1) {
    fuzz::Check(object.currentResult.libraryId == libraryId, "the library id is recorded");
    const std::uint32_t conferenceId = object.libraryHeader.conferenceId;
    fuzz::Check(conferenceId == library->conferenceId, "the library record is kept");
    const auto conference =
        FirstWithId<ConferenceRecordHeader>(filedb::kConferenceLayout, parts[2], conferenceId);
    before = object.currentResult;
    const std::uint16_t foundConference = object.FindConference();
    fuzz::Check(foundConference == (conference ? 1 : 0), "the first conference record decides");
    CheckNotLowered(before, object.currentResult);
    if (foundConference == 1) {
      fuzz::Check(object.currentResult.conferenceId == conferenceId,
                  "the conference id is recorded");
    }
  }
  fuzz::Check(fuzz::OpenDescriptors() == descriptors, "the walks close their files");
  return 0;
}
