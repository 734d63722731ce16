// Entry points of ejdata's subcommands.  Each returns the process exit
// status (0 success, 1 input refused, 2 usage) and prints its own messages
// to standard error.  The builders themselves live in the engine's modules
// beside the readers of the same formats.
#pragma once

// custom SOURCE OUTPUT: the settings dictionary (ejcustom.dic).
int ejd_custom(int argc, char **argv);
