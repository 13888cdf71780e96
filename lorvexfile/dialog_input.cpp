// Reading what the user entered in the search and results dialogs back into the object.
#include "lorvexf/host_services.h"
#include "lorvexfile/lorvex_file.h"

namespace {
constexpr std::int16_t kSearchTextControl = 110;
constexpr std::int16_t kResultsList = 210;
}  // namespace

void LorvexFile::ReadSearchDialog() {
  HostGetItemText(hostHandle, kSearchTextControl, criteria, sizeof criteria);
  // The host promises a NUL within the buffer; the text is used as a string, so hold it to
  // that whatever the host wrote.
  criteria[sizeof criteria - 1] = '\0';

  // 0 = not ticked, any other value = ticked; stored as the host gives it.
  optIncludeCdrom = static_cast<std::int16_t>(HostIsItemChecked(hostHandle, 117));
  optFileName = static_cast<std::int16_t>(HostIsItemChecked(hostHandle, 113));
  optShortDesc = static_cast<std::int16_t>(HostIsItemChecked(hostHandle, 114));
  optLongDesc = static_cast<std::int16_t>(HostIsItemChecked(hostHandle, 115));
  optNotifySound = static_cast<std::int16_t>(HostIsItemChecked(hostHandle, 116));
  optCaseSensitive = static_cast<std::int16_t>(HostIsItemChecked(hostHandle, 118));

  scanBlock = 0;
}

void LorvexFile::ReadSelection() { selectedIndex = HostGetListSelection(hostHandle, kResultsList); }
