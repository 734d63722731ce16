// The host's one command line.
//
//   ejmt [OPTIONS] [COMMAND] [OPTIONS] [ARGUMENTS]
//
// The options may stand before or after the command word, up to a "--"
// after which everything is an argument.  Without a command word the
// arguments are the files to analyse.  A first argument that is no command,
// no "-" and names no file, and looks like a word (no '/' or '.'), is
// refused as an unknown command, with the list of commands.  Each command
// takes the options of every command (--dic, --tmpdir, --log, --set,
// --help) and its own; any other option is refused before anything runs.
// After a command that takes words (show ... batch), an argument starting
// with a single '-' that is not one of these options is a word ("-ing").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct ejmt_cmdline {
    std::string cmd;                 // "" for the analysis
    std::vector<std::string> argv;   // the command line the command's own parser reads
    bool help = false;               // -h or --help with a command
};

// Sorts the command line into *cl: 0, or 2 after a usage error (one line and
// a hint on standard error).
int ejmt_cli_parse(int argc, char **argv, ejmt_cmdline *cl);

// Prints the usage of a command word (show ... batch) on standard output: 0,
// or 1 when standard output cannot be written.
int ejmt_cli_usage(const std::string &cmd);

// Flushes standard output: 0, or 1 with "WHO: cannot write to standard
// output: REASON" on standard error (a full disk, /dev/full, a closed pipe).
int ejmt_cli_flushed(const char *who);

// Lists the command words, one line each: the word, its arguments and what
// it does.
void ejmt_cli_list(FILE *to);
