// Fault injection for tests.
#include "platform/file_faults.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<FileFaults*> gFaults{nullptr};

}  // namespace

void SetFileFaults(FileFaults* faults) { gFaults.store(faults); }

FileFaults* InstalledFileFaults() { return gFaults.load(); }

}  // namespace platform
