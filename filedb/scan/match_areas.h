// Where the search's text test looks, and how it compares letters.
#pragma once

namespace filedb {

struct MatchAreas {
  bool fileName = false;
  bool shortDesc = false;
  bool longDesc = false;
  bool caseSensitive = false;
};

}  // namespace filedb
