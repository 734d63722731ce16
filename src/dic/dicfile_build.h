// The dictionary builder: compiles a readable lexicon source and the shared
// definition-table schema into a translation dictionary (common, technical
// or user) or into the patch dictionary.  The formats are those of
// dicfile_layout.h and dpatch.h; the source languages are described in
// docs/lexicon.md.
//
// The builder converts Japanese text through a converter the caller gives
// (the data tool passes its UTF-8 to EUC-JP converter); without one, text
// must be ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Converts UTF-8 text to EUC-JP; false when some character has no EUC-JP form.
using ejd_conv_fn = bool (*)(std::string_view utf8, std::string *euc);

// Which entries go into the phrase table of a common or technical dictionary.
enum {
    EJD_PHR_AUTO = 0,  // the last words that end a phrase of two words or more, those
                       // ending the most phrases first, as many as the table holds
    EJD_PHR_NONE = 1,  // none: every entry in the pages
    EJD_PHR_ALL = 2,   // every entry
};

// What a build made, for the data tool's summary line.
struct ejd_dicstats {
    size_t entries = 0;   // entries of the lexicon
    size_t resident = 0;  // of them, held in the phrase table (or the patch index)
    size_t pages = 0;     // data pages written
};

struct ejd_dicopts {
    int kind = 0;             // 0 common, 1 technical, 2 user
    int phrases = EJD_PHR_AUTO;
    int lexver = -1;          // lexical-rule version, negative none
    int room = 0;             // user: directory room for this many pages (1-8,190), 0 the default
    uint32_t seed = 0;        // scramble-table seed; 0 derives it from the sources
    bool phrase_index = true; // write the phrase index (dicfile_layout.h)
    ejd_conv_fn conv = nullptr;
    // Compiles the lexical rule NAME for `sec3=rule:NAME` into its program
    // bytes; false with *err.  Unset: such an option is refused.
    bool (*sec3rule)(void *ctx, std::string_view name, std::string *prog, std::string *err) = nullptr;
    void *sec3ctx = nullptr;
    std::string srcname = "lexicon";  // name used in messages
    ejd_dicstats *stats = nullptr;          // filled on success when set
    std::vector<std::string> *warnings = nullptr;  // "file:line: what" of a source that
                                                   // builds but likely not as meant
};

// Builds a dictionary file image.  0 on success; 1 with *err naming the
// source line and entry that the format cannot hold.  Warned: an entry
// identical to an earlier one, and the entries of a headword beyond the
// 12 that one look-up returns.
int ejd_build_dic(std::string_view lex, std::string_view schema, const ejd_dicopts &o,
                  std::vector<uint8_t> *out, std::string *err);
// The section that `sec0=tw` stores for an entry's target text (EUC-JP,
// items joined by line feeds): the text, NUL, and the rule naming every item.
std::string ejd_tw_section(const std::string &target);
// Builds a patch dictionary image from a lexicon (kind and phrases unused).
int ejd_build_patch(std::string_view lex, std::string_view schema, const ejd_dicopts &o,
                    std::vector<uint8_t> *out, std::string *err);

// Reads a whole regular file of at most EJD_SOURCE_MAX bytes; false with
// *err when it cannot (a pipe or other non-regular file is refused).
constexpr size_t EJD_SOURCE_MAX = size_t{256} << 20;
bool ejd_read_file(const char *path, std::string *text, std::string *err);
// Writes a file through a fresh, uniquely named temporary (never one that
// already exists) and a rename; false with *err.
bool ejd_write_file(const char *path, const std::vector<uint8_t> &data, std::string *err);
