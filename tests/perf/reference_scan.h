// The straightforward search scan, kept as the reference that the fast one must equal: each
// length word and each record read from the file with a seek and a read of its own, lower-
// cased copies of the descriptions, and one walk of library.hgd and conf.hgd (the object's
// FindLibrary and FindConference) for every record that passes the banned and text tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/lorvex_file.h"

namespace reference {

// SearchStep, step by step as the scan is defined.
std::int32_t SearchStep(LorvexFile& self, std::int32_t block);

// MatchesCriteria over the object's four string references.
bool MatchesCriteria(const LorvexFile& self);

// A plug-in object set up for a search without the state machine: every path in `dir`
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
  std::vector<std::string> keys;
  std::vector<std::int32_t> banned;
  std::int32_t maxResults = 100;
};
void Prepare(LorvexFile& object, const Setup& setup);

}  // namespace reference
