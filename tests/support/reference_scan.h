// The straightforward search scan, kept as the reference that the fast one must equal: each
// length word and each record read from the file with a seek and a read of its own, lower-
// cased copies of the descriptions, and one walk of library.hgd and conf.hgd (the object's
// FindLibrary and FindConference) for every record that passes the banned and text tests.
// The smart search's text test likewise: the words split off one character at a time,
// lower-cased copies of every text, and the wildcards matched by a table of every prefix.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filedb/access.h"
#include "filedb/block_walk.h"
#include "filedb/records.h"
#include "lorvexfile/lorvex_file.h"
#include "platform/ansi.h"
#include "platform/files.h"
#include "support/object_setup.h"

namespace reference {

// A plug-in object set up for a search without the state machine (Prepare): every path in `dir`
// (file.hgd, library.hgd, conf.hgd, system.hgd; the result file named `resultName`), the
// system defaults read, the keys, options, banned libraries and cap given.
struct Setup {
  std::string dir;
  std::string resultName = "lfresult.tmp";
  std::string criteria;
  bool fileName = true;
  bool shortDesc = false;
  bool longDesc = false;
  bool caseSensitive = false;
  bool includeCdrom = false;
  bool smartSearch = false;
  std::vector<std::string> keys;
  std::vector<std::int32_t> banned;
  std::int32_t maxResults = 100;
};

// SearchStep, step by step as the scan is defined; MatchesCriteria over the object's four
// string references; Prepare sets up an object as Setup says.

namespace detail {

inline constexpr std::int64_t kBlock = 4096;

// Reads up to n bytes at offset with a seek and a read; the count read (0 on failure).
inline std::size_t ReadAt(platform::File& file, std::int64_t offset, void* out, std::size_t n) {
  if (file.Seek(offset, platform::SeekOrigin::kBegin) != offset) return 0;
  const std::int64_t got = file.Read(out, n);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

inline std::string Lowered(const char* text, std::size_t limit) {
  std::string copy(text, strnlen(text, limit));
  for (char& c : copy) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return copy;
}

// Every character by the code page's lower-case mapping.
inline std::string LoweredAnsi(std::string text) {
  for (char& c : text) c = static_cast<char>(platform::ToLowerAnsi(static_cast<unsigned char>(c)));
  return text;
}

// The words and phrases of a smart search text, each with whether it is a word with a
// wildcard.
struct Term {
  std::string text;
  bool wild = false;
};
inline std::vector<Term> Terms(const std::string& text) {
  std::vector<Term> terms;
  std::string current;
  bool quoted = false;
  const auto end = [&] {
    if (!current.empty())
      terms.push_back({current, !quoted && current.find_first_of("*?") != std::string::npos});
    current.clear();
  };
  for (const char c : text) {
    if (c == '"') {
      end();
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      end();
    } else {
      current += c;
    }
  }
  end();
  return terms;
}

// Whether the whole text fits the pattern (* any run, ? one character): fit[j] says whether
// the pattern's characters so far fit the text's first j.
inline bool Wild(const std::string& pattern, const std::string& text) {
  std::vector<bool> fit(text.size() + 1, false);
  fit[0] = true;
  for (const char p : pattern) {
    std::vector<bool> next(text.size() + 1, false);
    bool any = false;
    for (std::size_t j = 0; j <= text.size(); ++j) {
      if (p == '*') {
        any = any || fit[j];
        next[j] = any;
      } else if (j > 0) {
        next[j] = fit[j - 1] && (p == '?' || p == text[j - 1]);
      }
    }
    fit = std::move(next);
  }
  return fit[text.size()];
}

// The smart search's test: every term in a chosen area; a word with a wildcard, when the name
// is chosen, fits the whole name (or, ending in ".*", a name without a dot by the rest).
inline bool MatchesSmart(const LorvexFile& self, const std::string& criteria) {
  const bool fold = self.optCaseSensitive == 0;
  const auto prepare = [fold](const char* t) {
    const std::string copy = t != nullptr ? t : "";
    return fold ? LoweredAnsi(copy) : copy;
  };
  const std::string name = prepare(self.fileName);
  const std::string shortDesc = prepare(self.fileShortDesc);
  const std::string longDesc = prepare(self.fileLongDesc);
  const std::vector<Term> terms = Terms(criteria);
  if (terms.empty()) return false;
  for (const Term& t : terms) {
    const std::string term = fold ? LoweredAnsi(t.text) : t.text;
    bool found = false;
    if (t.wild && self.optFileName != 0) {
      found = Wild(term, name) ||
              (term.size() >= 2 && term.compare(term.size() - 2, 2, ".*") == 0 &&
               name.find('.') == std::string::npos && Wild(term.substr(0, term.size() - 2), name));
    } else {
      found = (self.optFileName != 0 && name.find(term) != std::string::npos) ||
              (self.optShortDesc != 0 && shortDesc.find(term) != std::string::npos) ||
              (self.optLongDesc != 0 && longDesc.find(term) != std::string::npos);
    }
    if (!found) return false;
  }
  return true;
}

template <std::size_t N>
void SetText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace detail

inline bool MatchesCriteria(const LorvexFile& self) {
  const std::string criteria(self.criteria, strnlen(self.criteria, sizeof self.criteria));
  if (self.smartSearch) return detail::MatchesSmart(self, criteria);
  auto text = [](const char* t) { return t != nullptr ? t : ""; };
  if (self.optFileName != 0) {
    const std::string name = text(self.fileName);
    if (name.find(criteria) != std::string::npos ||
        filedb::TextEquals(name.c_str(), criteria.c_str())) {
      return true;
    }
  }
  if (self.optShortDesc != 0) {
    const std::string desc = self.optCaseSensitive != 0
                                 ? std::string(text(self.fileShortDesc))
                                 : detail::Lowered(text(self.fileShortDesc), 61);
    if (desc.find(criteria) != std::string::npos) return true;
  }
  if (self.optLongDesc != 0) {
    const std::string desc =
        self.optCaseSensitive != 0
            ? std::string(text(self.fileLongDesc))
            : detail::Lowered(text(self.fileLongDesc), static_cast<std::size_t>(-1));
    if (desc.find(criteria) != std::string::npos) return true;
  }
  return false;
}

inline std::int32_t SearchStep(LorvexFile& self, std::int32_t block) {
  self.fileHeader = FileRecordHeader{};
  self.fileName = self.fileShortDesc = self.fileImageSize = self.fileLongDesc = nullptr;
  if (block < 0 || block > filedb::kLastBlock) return block;  // past the end of the file

  platform::File file = platform::File::Open(self.fileDbPath, platform::OpenMode::kRead);
  const std::int64_t start = detail::kBlock * (block + 1);
  std::uint8_t word[2] = {};
  std::uint32_t position = static_cast<std::uint32_t>(detail::ReadAt(file, start, word, 2));
  if (position < 2) return block;  // the end of file.hgd: the search is over

  while (self.resultCount < self.maxResults) {
    const std::uint16_t length = static_cast<std::uint16_t>(word[0] | (word[1] << 8));
    if (length > 4044 || length < 52 || position > 4044) return block + 1;

    std::vector<std::uint8_t> record(length);
    if (detail::ReadAt(file, start + position, record.data(), length) < length) {
      return block;  // the file ends inside the record: nothing more can be read
    }
    // The four strings, each ended within the record; a record without them ends its block.
    std::size_t at = FileRecordHeader::kSize;
    const char* strings[4] = {};
    for (const char*& s : strings) {
      const auto* nul =
          at < length
              ? static_cast<const std::uint8_t*>(std::memchr(record.data() + at, 0, length - at))
              : nullptr;
      if (nul == nullptr) return block + 1;
      s = reinterpret_cast<const char*>(record.data() + at);
      at = static_cast<std::size_t>(nul - record.data()) + 1;
    }
    self.fileHeader = FileRecordHeader::Decode(std::span(record).first<FileRecordHeader::kSize>());
    self.fileName = strings[0];
    self.fileShortDesc = strings[1];
    self.fileImageSize = strings[2];
    self.fileLongDesc = strings[3];

    if (self.IsBannedLibrary() == 0 && MatchesCriteria(self)) {
      ResultRecord& r = self.currentResult;
      r = ResultRecord{};
      r.recordOffset = static_cast<std::uint32_t>(start + position);
      r.accessDownload = self.defaultAccessDownload;
      r.accessList = self.defaultAccessList;
      r.accessDownloadNew = self.defaultAccessDownloadNew;
      r.accessListNew = self.defaultAccessListNew;
      if (self.FindLibrary() == 1 && self.FindConference() == 1) {
        const std::int16_t listed =
            self.fileHeader.isNewUpload != 0 ? r.accessListNew : r.accessList;
        if (listed != 0) self.AppendResult();
      }
    }
    self.fileName = self.fileShortDesc = self.fileImageSize = self.fileLongDesc = nullptr;

    position += length;
    const std::size_t got = detail::ReadAt(file, start + position, word, 2);
    position += static_cast<std::uint32_t>(got);
    if (got < 2) return block;  // the file ends inside the length word
  }
  return block;
}

inline void Prepare(LorvexFile& o, const Setup& s) {
  auto path = [&](char(&field)[kPathSize], const char* name) {
    detail::SetText(field, s.dir + "/" + name);
  };
  path(o.fileDbPath, "file.hgd");
  path(o.libraryDbPath, "library.hgd");
  path(o.confDbPath, "conf.hgd");
  path(o.systemDbPath, "system.hgd");
  path(o.resultPath, s.resultName.c_str());

  testutil::SetKeys(o, s.keys);

  for (std::int32_t& b : o.bannedLibraries) b = kNoLibrary;
  std::copy(s.banned.begin(), s.banned.end(), o.bannedLibraries);
  detail::SetText(o.criteria, s.criteria);
  o.optFileName = s.fileName ? 1 : 0;
  o.optShortDesc = s.shortDesc ? 1 : 0;
  o.optLongDesc = s.longDesc ? 1 : 0;
  o.optCaseSensitive = s.caseSensitive ? 1 : 0;
  o.optIncludeCdrom = s.includeCdrom ? 1 : 0;
  o.smartSearch = s.smartSearch;
  o.maxResults = s.maxResults;
  o.resultCount = 0;
  o.scanBlock = 0;
  o.LoadSystemDefaults();
}

}  // namespace reference
