// Tokens of access expressions, their evaluation against a user's keys, the string equality.
#include "filedb/access.h"

#include <cstring>

#include "platform/ansi.h"

namespace filedb {

// Decides whether a user's keys satisfy an expression: ForEachToken cuts words where IsTokenChar
// fails, and the first word TextEquals matches to a key ends the scan.
bool IsTokenChar(unsigned char c) { return c == '_' || platform::IsCharAlphaNumeric(c); }

bool TextEquals(const char* a, const char* b) { return platform::CompareTextNoCase(a, b) == 0; }

std::int16_t EvaluateAccessExpression(const char* expression, std::span<const char* const> keys) {
  // An expression of separators alone, such as ", ,", is not unset: it yields no words and ends as
  // denied.
  if (expression == nullptr || expression[0] == '\0') return kAccessUnset;
  const bool granted = ForEachToken(expression, [&](std::string_view token) {
    // A token points into the expression with no NUL of its own, which TextEquals needs;
    // ForEachToken's 255-character cap makes the copy fit.
    char word[kMaxExpressionLength + 1];
    std::memcpy(word, token.data(), token.size());
    word[token.size()] = '\0';
    for (const char* key : keys) {
      if (key != nullptr && key[0] != '\0' && TextEquals(word, key)) return true;
    }
    return false;
  });
  return granted ? kAccessGranted : kAccessDenied;
}

}  // namespace filedb
