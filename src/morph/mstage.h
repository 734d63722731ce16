// The end-of-sentence stages that the series driver runs on the empty end
// word: default parts of speech and pruning, numbers and amounts, proper
// nouns, quotes, titles and parentheses, words in no dictionary and
// contractions; and the queries of their tables that the per-word analysis
// and the linking make.  n is the number of words of the sentence.
#pragma once

#include <cstdint>

int mdef_pos();
int mquote_stage(int n);
// 0, or -1 when the lattice is full.
int mpropn_stage(int n);
int mtitle_stage(int n);
int minfhd_stage();
int mhyph_stage();
int mconn_stage();
int mabbr_stage();
int mprune_stage();
int mnum_stage();
int mnamsem_stage();
int mparen_stage(int n);
int ddefexpand();
// Drops the node when another span-1 node shares its position, else makes
// it "nud" (a lowered first letter raised again); its reading is emptied.
void mnode_demote(int node);

// The retry counter: the sentence's end position, raised per retry; the
// retries stop at 99.
extern uint32_t mretry_cnt;

// Retries of words without a reading: the cache cleared, then 1 when a
// word got new readings / a contraction was split, else 0.
int mretry_clr();
int mundef_retry(int n);
int mpatch_contract_be(int n);

// The name memory: at most 40 names by recency, most recent last.
constexpr int MNAME_MAX = 40;
// Remembers a capitalised name without '.', cut at its first blank and
// without a final "'s"; "The", "A", "An" refused.  A name held moves to
// the most recent end with the new value; the most recent one stays as it
// is.  1 noted, 0 refused.
int mname_note(const char *word, int value);
// 1 and the value when the word is in the name memory, else 0.
int mname_find(const char *word, int *value);
// The same on the snapshot taken at the start of the proper-noun stage.
int mname_find0(const char *word, int *value);
void mname_snapshot();
int mname_count();
const char *mname_at(int i);  // i-th name, oldest first
// Forgets every name and context record (tests).
void mname_clear();
// The context table: 200 entry references by recency in 101 buckets.
constexpr int MCTX_MAX = 200;
constexpr int MCTX_BUCKETS = 101;
int mpn_ctx_find(uint32_t dref);
void mpn_ctx_add(uint32_t dref);
uint32_t mpn_ctx_oldest();
// Name marks at position p (kind 0 none, 1 person, 2 company; marks bit
// 0 "nampart", bit 1 "contextPN"): its span-1 name nodes get "nampart"
// and the kind's property (none when a longer reading covers p); its
// span-1 "nud" nodes become "namu" with the marks and the kind's property.
void mpn_mark_nam(int p, int kind);
void mpn_mark_nud(int p, int kind, int marks);
// Notes the names a lattice name node brings: the words of its headword,
// a company, a person name from a technical dictionary.
void mpn_company(int node);
// The proper-noun target text of a node from morph_rd.dic into out (size
// bytes): 1 found, 0 none (out "").
int mpn_target(int node, char *out, int size);
// Adds a "namu" node for sentence word w at position p: 0, 1 nothing
// added ("The", or no position), -1 lattice full.
int mpn_addnode(int w, int p, int kind, int marks, const char *target);
// 1 when the words around the run first..last allow a person's name.
int mpn_personctx(int first, int last, int n);
// Amount rewriters of number pieces: 1 when the text was rewritten in place.
int mhalf_amount(const char *code, char *text);
int mmoney_amount(int w, const char *code, char *text);
int mmult_word(int w, const char *code, char *text, int position);
// 1 when sentence word w is digits, '-' and "second".
int mis_secondnum(int w);
// The digit-shape class of a number text: "int", "dec", "fxfgs",
// "decps" or "other".
const char *mdigit_class(const char *text);

// 1 when a node is a part node or the whole-word node of a division.
int mdiv_ispart(int node);
int mdiv_iswhole(int node);
// The part nodes of a whole-word node: the part count, 0 when it is none.
int mdiv_get(int node, uint8_t parts[3]);
// Appends a division record: 0, or -1 when the table is full.
int mdiv_add(int whole, int count, int p1, int p2, int p3);

// 1 when no node of two positions or more covers position g.
int mpos_free(int g);
// 0 when the part of speech matches one of the '|'-separated patterns.
int mpos_match(const char *pos, const char *patterns);
// 1 with the capitalised form (first letter kept, the rest lowered) of an
// all-capitals word, else 0.
int mcap_form(const char *word, char out[40]);
int mname_caps1(int w, int g);
int mname_caps2(int w, int g);
int mlong_split(int w, int g);
// Prefix division of word w at position g: 1 divided, else 0; *npfx the
// distinct prefixes met.
int mdiv_prefix(int w, int g, int *npfx);
int mdiv_suffix(int w, int g, int *nsfx);
// A suffixation rule and the candidate it gives.
struct msfxrule {
    const char *ending, *repl, *suffix, *basepat, *dpos;
};
struct msfxcand {
    char text[40];
    char suffix[10];
    char basepat[20];
    char dpos[5];
};
// 1 with the base form and the rule's texts when the rule applies to the
// text (caps: a capitals word), else 0 (also, traced, when a text of the
// rule does not fit its field).
int msuffix_gen(const char *text, const msfxrule *rule, msfxcand *out, int caps);
// A derivation candidate: a stem under a prefix or a base form under a
// suffix morpheme, found for one piece of a word in no dictionary.
struct mdvcand {
    char text[40];     // the stem or base form to look up
    char code[8];      // piece code of the stem readings (empty for suffixes)
    int32_t entry;     // irregular-table row of the piece, -1 none
    char prefix[10];
    char pfxpat[20];   // part-of-speech patterns a stem reading must match
    char suffix[10];   // the suffix morpheme
    char basepat[20];  // patterns a base reading must match
    char dpos[5];      // part of speech of the derived word
    char pcode[7];     // piece code of the suffix readings
    int16_t cut;       // where the second part starts in the word
};
constexpr int MDV_MAX = 100;
// Fills a candidate: 1, or 0 (traced) when a text does not fit its field,
// so that a morphology row with an over-long text is skipped, never cut.
int mdvcand_set(mdvcand *c, const char *text, const char *code, int32_t entry, const char *prefix,
                const char *pfxpat, const char *suffix, const char *basepat, const char *dpos,
                const char *pcode);
int mcontract_split(int w, int g);
void mdrop_superseded(const char *word, const char *pos, int g);
