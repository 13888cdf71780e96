// The fixed table of the plug-in's messages: every message box it shows and three texts
// shown inside its dialogs. Entries are numbered from 1 to message::kCount; the number is
// what goes into LorvexFile::messageIndex (message:: in lorvexfile/ids.h).
#pragma once

#include <cstdint>

#include "lorvexfile/ids.h"  // the entries' numbers and the styles: message::

struct MessageEntry {
  const char* text;
  const char* caption;
};

// Entry `index` (1 to message::kCount). Any other index, and a number no entry uses, gives
// an entry with empty text and caption, so a damaged messageIndex never reads outside the
// table.
const MessageEntry& Message(int index);
