// Message boxes as dialogs: the buttons and icon a style names, laid out in cells at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/dialog/dialog_model.h"

namespace host {

// A message box of at most maxWidth cells. Buttons carry the answer codes as ids (1 OK,
// 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
Dialog MessageBoxDialog(std::string_view text, std::string_view caption, std::uint16_t style,
                        int maxWidth);
// The width a front gives a message box on a screen of screenW columns.
int MessageBoxWidth(int screenW);
// "OK", "Yes", ... for an answer code; empty for others.
std::string AnswerName(std::uint16_t code);
std::optional<std::uint16_t> AnswerCode(std::string_view name);

}  // namespace host
