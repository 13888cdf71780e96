// Reading what the user entered in the search and results dialogs back into the object.
#include "lorvexf/host_services.h"
#include "lorvexfile/ids.h"
#include "lorvexfile/lorvex_file.h"

void LorvexFile::ReadSearchDialog() {
  HostGetItemText(hostHandle, control::kCriteria, criteria, sizeof criteria);
  // The host promises a NUL within the buffer; the text is used as a string, so hold it to
  // that whatever the host wrote.
  criteria[sizeof criteria - 1] = '\0';

  // 0 = not ticked, any other value = ticked; stored as the host gives it.
  optIncludeCdrom =
      static_cast<std::int16_t>(HostIsItemChecked(hostHandle, control::kIncludeCdrom));
  optFileName = static_cast<std::int16_t>(HostIsItemChecked(hostHandle, control::kSearchFileName));
  optShortDesc =
      static_cast<std::int16_t>(HostIsItemChecked(hostHandle, control::kSearchShortDesc));
  optLongDesc = static_cast<std::int16_t>(HostIsItemChecked(hostHandle, control::kSearchLongDesc));
  optNotifySound = static_cast<std::int16_t>(HostIsItemChecked(hostHandle, control::kNotifySound));
  optCaseSensitive =
      static_cast<std::int16_t>(HostIsItemChecked(hostHandle, control::kCaseSensitive));

  scanBlock = 0;
}

void LorvexFile::ReadSelection() {
  selectedIndex = HostGetListSelection(hostHandle, control::kResultsList);
}
