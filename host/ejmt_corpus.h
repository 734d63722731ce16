// The corpus subcommands of the host program.
#pragma once

// `ejmt learn [options] [FILE|-]`: learns a text into a corpus database.
int ejmt_learn(int argc, char **argv);
// `ejmt cdbdump FILE`: prints a corpus database (its own reader).
int ejmt_cdbdump(int argc, char **argv);
