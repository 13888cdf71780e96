// The result file: 132-byte result records one after another, no header. A tail shorter than
// a record is not a result: every reader counts and reads whole records only.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/files.h"
#include "results/result_record.h"

// The length of a file as a seek to its end reports it; -1 when it cannot be opened.
std::int64_t FileLength(const char* path);

// Removes a work file (the result or the queue file); one that cannot be removed is emptied
// instead, which every reader takes as a missing file. False when it is neither removed nor
// emptied; true for a missing file.
bool RemoveWorkFile(const char* path);

// Makes the result file empty for a new search and shows that it can be written: an existing
// file is emptied, a missing one is created and removed again. False when the file cannot be
// opened for writing (a work folder that does not exist or cannot be written) or emptied:
// the search must then not run, since it could not store its matches.
bool PrepareResultFile(const char* resultPath);

// The number of whole result records in a result file of this length (0 for a failed,
// negative length), kept within the range of the object's signed 32-bit count.
std::int32_t WholeResultRecords(std::int64_t length);

// Record n (from 0) of the result file at resultPath, or nothing when it cannot be read
// whole: the file is missing, n is negative, or n is at or past the number of records.
std::optional<ResultRecord> ReadResultRecord(const char* resultPath, std::int32_t n);

// The records of a result file from its start, one at a time (a result file may be large,
// so none is held but the one read): Next gives each until a read gives less than a whole
// record. A file that cannot be opened gives none, and IsOpen tells it apart from an empty one.
class ResultFileReader {
 public:
  explicit ResultFileReader(const char* resultPath);
  bool IsOpen() const { return file_.IsOpen(); }
  std::optional<ResultRecord> Next();

 private:
  platform::File file_;
};
