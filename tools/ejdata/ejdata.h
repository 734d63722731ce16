// Entry points of ejdata's subcommands.  Each returns the process exit
// status (0 success, 1 input refused, 2 usage) and prints its own messages
// to standard error.  The builders themselves live in the engine's modules
// beside the readers of the same formats.
#pragma once

// custom SOURCE OUTPUT: the settings dictionary (ejcustom.dic).
int ejd_custom(int argc, char **argv);
// Translation dictionaries (ejcom.dic, .etd, .eud) and the patch dictionary.
#define EJD_DIC_USAGE \
    "dic [--kind common|technical|user] [--phrases auto|none|all] [--lexver N] --schema SCHEMA -o OUT LEXICON"
#define EJD_DICPATCH_USAGE "dicpatch --schema SCHEMA -o OUT LEXICON"
int ejd_cmd_dic(int argc, char **argv);
int ejd_cmd_dicpatch(int argc, char **argv);
