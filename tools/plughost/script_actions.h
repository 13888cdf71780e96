// The user actions of a script on the dialog on the screen: what a user does with the
// keyboard, done in one step, with an error text for an action the dialog cannot take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/dialog/dialog_model.h"

namespace host {

// Each returns an error text, or empty when done.
std::string TypeInto(Dialog& d, std::int32_t id, std::string_view cp1252);
std::string SetChecked(Dialog& d, std::int32_t id, bool checked);
std::string SelectLine(Dialog& d, std::int32_t id, int index);
// The answer code of pressing the button, or an error.
std::optional<std::uint16_t> PressButton(Dialog& d, std::int32_t id, std::string& error);

}  // namespace host
