// The host's output formats for the analysis: the lattice (one line per
// node, the default), JSON (one object per sentence), tokens (one line per
// word of the chosen path, placed in the input) and CoNLL-U.  Also the
// structured JSON of the dictionary queries.  docs/output.md describes
// every format; this file only prints them.
//
// The engine's records carry no place in the input: the token formats find
// each word of the chosen path in the text that was handed to the engine,
// in order, from the written form the analysis noted (the property `suw`)
// or the node's own text (see ejmt_format_place.cpp for the rules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ejmtdic.h"

enum ejmt_format {
    EJMT_FORMAT_LATTICE,
    EJMT_FORMAT_JSON,
    EJMT_FORMAT_TOKENS,
    EJMT_FORMAT_CONLLU,
};

// The format of a name ("lattice", "json", "tokens", "conllu"); false for
// any other name.
bool ejmt_format_named(std::string_view name, ejmt_format *f);

// The text of the input that the engine is analysing, as read (UTF-8 or
// not), and where it stands in the input: the number of its first line
// (from 1) and the byte offset of its first byte in that line.  `cursor` is
// where the next sentence's words are looked for.
struct ejmt_source {
    std::string_view text;
    uint64_t line = 1;
    uint64_t column = 0;
    size_t cursor = 0;
    uint64_t end = 0;        // input offset just past the last piece
    uint64_t end_column = 0; // bytes of the last piece's unfinished last line
    size_t scan_at = 0, scan_start = 0;   // line count kept up to scan_at; its line's start
    uint64_t scan_line = 1;
    std::string newdoc;      // CoNLL-U: the document starting here, named before its first sentence
    bool skipped = false;    // a sentence at the cursor was left out: the next one is looked for further on
    size_t skip_to = 0;      // after sentences left out: where the text shows the last of them ends
};

// Starts the next piece of the input: its text, the input offset of its
// first byte and the number of its first line.  A piece that starts where
// the one before ended without a line break (a line cut into pieces)
// continues that line's byte count.
void ejmt_source_piece(ejmt_source *s, std::string_view text, uint64_t offset, uint64_t line);

// Appends one sentence's records in format `f` to *out: `nsent` its number
// from 1, then what ejmtdic_exec_morphana returned.  The token formats
// place the words in `src` (and advance its cursor); the others ignore it.
void ejmt_format_sentence(ejmt_format f, int nsent, int count, const marec *recs, const uint8_t *path,
                          const char *marked, ejmt_source *src, std::string *out);

// Places one sentence's words in `src` and advances its cursor past it, as
// the token formats do, for a format that prints no places (so that a
// sentence left out later can still be named where it stands).
void ejmt_source_pass(int count, const marec *recs, const uint8_t *path, const char *marked, ejmt_source *src);

// The byte of the piece where the sentence the engine is about to leave
// out starts: the first byte that is no blank after the cursor, or, after
// another one left out, after where the text shows that one ends.
size_t ejmt_source_next(const ejmt_source *src);

// A sentence was left out: the byte where it starts (ejmt_source_next).
// Its place is passed over, as far as the text shows where it ends (see
// ejmt_format_place.cpp), and the next sentence is looked for where its
// text stands.
size_t ejmt_source_skip(ejmt_source *src);

// A property-list text "(name items)(name items)" (UTF-8) as a JSON value:
// an object by name; a group of words only is an array of its words, a
// group of groups with different names an object, any other group an array
// of its words and one-name objects.  "null" for a text that is no list.
std::string ejmt_prop_json(std::string_view text);
// The same appended to *out.
void ejmt_prop_json_append(std::string *out, std::string_view text);

// The text of a dictionary query (`show`, `genkei`, `mpos`, `ypos`),
// converted to UTF-8 with its separator bytes, as one JSON value.
std::string ejmt_query_json(std::string_view cmd, const std::string &text);
