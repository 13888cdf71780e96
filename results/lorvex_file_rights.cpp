// The check of a result's file when a button acts on it: the result file may be older than
// the user's keys, copied from another user, or written by hand, so neither its access values
// nor its file id are taken on trust.
#include "filedb/lorvex_file_lookups.h"
#include "lorvexfile/ids.h"
#include "lorvexfile/lorvex_file.h"
#include "results/result_file.h"

bool LorvexFile::MayActOnResult(std::int16_t n, ResultAction action) {
  // A record that cannot be read whole names no file: the action finds none either.
  const std::optional<ResultRecord> result = ReadResultRecord(resultPath, n);
  if (!result) return true;

  // The record the result names must still hold the same file, read as the full
  // description reads it.
  currentResult = *result;
  if (LoadFileRecord() == 0) {
    // The full description says itself that the record cannot be read.
    if (action == ResultAction::kFullDescription) return true;
    RequestMessage(message::kFileGone, message::kStyleStop);
    return false;
  }

  // The rights as a search with the user's keys, the system's defaults and the options
  // would give them now.
  const filedb::LookupQuery query = LookupQueryOf(*this);
  lookups.BeginCall(query);
  struct EndCall {
    filedb::SearchLookups& lookups;
    ~EndCall() { lookups.EndCall(); }
  } endCall{lookups};
  const FileRights rights = EvaluateRights(result->recordOffset, query);
  currentResult = *result;  // as the full description leaves it

  if (action == ResultAction::kQueue) {
    if (rights.download) return true;
    RequestMessage(fileHeader.isNewUpload != 0 ? message::kNoNewDownload : message::kNoDownload,
                   message::kStyleStop);
    return false;
  }
  if (rights.list) return true;
  RequestMessage(message::kNoPermission, message::kStyleStop);
  return false;
}
