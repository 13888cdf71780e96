// What the host's services did during the module's last call, told on the status line the
// same way by every front that shows a screen (terminal, network), in the user's words; the
// ids and reasons go to the front's log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/dialog/dialog_preview.h"
#include "host/dialog/dialog_status.h"
#include "host/files/file_preview.h"
#include "host/session/session.h"

namespace host {

// How many of a session's downloads and refusals the status line has told of.
struct CallEventsTold {
  std::size_t downloads = 0;
  std::size_t refusals = 0;
};

// Tells s's pending events, in this order: each sound (with `bell`), each preview asked for
// (`preview` shows it), then the newest download handed over and the newest refusal since
// `told`. Clears the pending lists, updates `told`, and returns the lines for a front's log
// ("sound: filedone.wav", "download refused: file 20: ...").
std::vector<std::string> TellCallEvents(HostSession& s, StatusLine& status, CallEventsTold& told,
                                        const std::function<void()>& bell,
                                        const std::function<void(std::uint32_t)>& preview);

// The preview window of file `id` as the plug-in asked for it (its lines from `files` in the
// user's words, in the screen's code page, the file's name as its title); `log` receives the
// line for the front's log.
Preview PreviewWindow(const HostFiles& files, std::uint32_t id, std::string& log);

}  // namespace host
