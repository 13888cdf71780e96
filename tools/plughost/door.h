// plughost door: the file search inside another BBS. The BBS logs the caller in, writes a
// drop file (DOOR32.SYS or DOOR.SYS) and starts the door with the caller's channel; the door
// runs one use of the module on the caller's screen, sends the downloads where the channel
// carries bytes unchanged, and exits, and the caller is back in the BBS. See docs/door.md.
#pragma once

namespace plughost {

// `plughost door` from the command line (argv[0] is the subcommand); the exit status: 0 for
// a use that ended normally, 1 otherwise (a line on standard error says why), 2 for wrong
// usage.
int DoorCommand(int argc, char** argv);

}  // namespace plughost
