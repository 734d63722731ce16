// Japanese generation for display: the rule file japmrl.dic and the rule
// machine that turns a stored target word into its readable form.
//
// jm_gen takes one reading (a small candidate record copied from a lattice
// node or built by the caller), parses its target-word list into the row
// table, chooses a word (by the caller's index, or by field and settings),
// runs the program of the word's inflection class, and renders the word and
// the auxiliary morphemes the program pushed.  The form comes back with bit 7
// of every byte clear; callers set it again.
//
// Working state is process-wide and rebuilt by every call; generation is not
// re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "japgen/tword.h"
#include "prop/pclist.h"

// The reading to render.
struct jm_cand {
    uint32_t dref;        // entry reference (its low 27 bits are kept)
    uint16_t flags;       // the reading's flag word (0x0800, 0x2000, 0x4000 are read)
    char word[40];        // English word
    char pos[5];          // part-of-speech code
    char target[600];     // target-word list
    pclist pc;            // property list; only the property jtw is ever set
};

constexpr int JM_FORMSZ = 200;

struct jm_form {
    char form[JM_FORMSZ];  // the form, bit 7 clear on every byte ("" when nothing was rendered)
    char casemk[21];       // the chosen word's case marker
    uint32_t ref;          // (rows - row) << 27 | entry reference
};

struct jm_choice {
    char code[4];          // the chosen word's inflection code
    char label[9];         // its source label
    int16_t how;           // the index when chosen by field or setting, -1 other
                           // automatic choices, -3 an index given by the caller
};

// Option bits of the mode byte (jm_opts).
enum { JMO_CHUTEN = 0x10, JMO_CHOUON = 0x20, JMO_OKURI = 0x40 };

// Loads japmrl.dic along the dictionary search path: 0; -1 missing (after
// "File Open Error on japmrl.dic" on standard output); 1 refused or not
// readable to its end.  The old
// tables are freed first; a failed load leaves nothing loaded.
int jm_load();
// Loads an image: 0, or 1 when it is short, exceeds a room, is inconsistent
// or memory runs out (nothing loaded then).
int jm_loadmem(const uint8_t *bytes, size_t size);
void jm_free();

// Renders a reading.  *index: -1 lets the engine choose, else the row to use;
// on return the row used.  mode: low four bits 0 dictionary form, other run
// the program; bit 0x01 plain style when djstylesw is 0.  Returns the number
// of target words; 0 for an empty list and -1 for a given index beyond it
// (outputs untouched in both cases).
int jm_gen(jm_cand *cand, int16_t *index, int mode, jm_form *form, jm_choice *choice);
// The option bits from JAPM_CHUTEN, JAPM_CHOUON and JAPM_OKURI.
int jm_opts();

// Empty operations of the display and the deletion list.
void tnop_a();
void tnop_b();
