// Debug output and the standard beep.
#pragma once

namespace platform {

// Writes text to standard error when LORVEXF_DEBUG is set and not empty; otherwise discards it.
void OutputDebugString(const char* text);
// MessageBeep: the standard beep (-1) writes one BEL byte to standard error.
void MessageBeep(int type);

}  // namespace platform
