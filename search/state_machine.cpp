// TEMPORARY placeholder so the module links while the state machine is built.
#include "search/lorvex_file.h"

std::uint16_t LorvexFile::Process() { return 2; }
std::uint16_t LorvexFile::OnDialog(std::uint16_t) { return 1; }
