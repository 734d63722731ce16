// The host's user-dictionary editing: "add", "del", "kouho" and "batch"
// drive the engine's registration, deletion and deletion-candidate exports.
#pragma once

// When the first argument that is not an option names an editing command,
// runs it and stores the exit status in *status (0 done, 1 a refused edit
// or failure, 2 bad arguments): true.  Any other command line: false.
bool ejmt_edit(int argc, char **argv, int *status);

// The codes the registration takes for a part of speech beside the names
// that `mpos` lists (its code for each name, "v", a verb of either kind,
// and "v*"), as the engine's registration table has them, row by row (a
// test holds the two together).  Only the message of a refused registration
// and the list of `mpos` read them: the registration itself judges every
// part of speech.
struct ejmt_pos_code {
    const char *code, *name;   // the name in UTF-8
};
inline constexpr ejmt_pos_code ejmt_pos_codes[] = {
    {"n", "名詞"},        {"nam", "固有名詞"}, {"nu", "単位名詞"},   {"vt", "他動詞"},
    {"vi", "自動詞"},     {"adj", "形容詞"},   {"adv", "副詞"},       {"pre", "前置詞"},
    {"cjsp", "従属副詞節"}, {"vpti", "目的語を必要とする動詞句"}, {"vpi", "目的語を必要としない動詞句"},
    {"prep", "前置詞句"}, {"advp", "副詞句"},  {"s", "文"},          {"v", "動詞"},
    {"v*", "他動詞"},
};
