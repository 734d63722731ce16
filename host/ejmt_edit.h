// The host's user-dictionary editing: "add", "del", "kouho" and "batch"
// drive the engine's registration, deletion and deletion-candidate exports.
#pragma once

// When the first argument that is not an option names an editing command,
// runs it and stores the exit status in *status (0 done, 1 a refused edit
// or failure, 2 bad arguments): true.  Any other command line: false.
bool ejmt_edit(int argc, char **argv, int *status);
