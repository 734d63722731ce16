// The maintenance look-up over the user dictionaries.  Two analyses are
// made of a headword: pass 0 normalised and tokenised, so hyphens become
// word breaks, and pass 1 as written; each lattice node with a word is
// looked up in the user dictionaries and every entry is put once.  The
// texts put are the stored ones: the look-up is made without source tags,
// so that the editor can hand them back to be deleted.
#include "maint/dsearch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dic/dicfile.h"
#include "dic/dlookup.h"
#include "env/derr.h"
#include "env/dlk.h"
#include "mcon/mcon.h"
#include "morph/morph.h"
#include "morph/mswlist.h"
#include "plat/plat.h"
#include "prop/pclist.h"

// Finds the user dictionary entries that a headword leads to and packs them behind the headword in
// the caller's buffer. Each analysis replaces the node list read through msw_count and msw_node,
// so dsearch reads all nodes of one pass before it starts the next. The dlk_rd_ functions run the
// same steps through dlk_rd_call, which takes a function and a single pointer, hence the small
// argument structs.
void dsearch_norm(const char *text, char *out, size_t size)
{
    if (size == 0)
        return;
    size_t n = 0;
    bool blank = false;
    for (const char *p = text ? text : ""; *p; ++p) {
        char c = *p == '-' ? ' ' : *p;
        if (c == ' ') {
            blank = n > 0;
            continue;
        }
        // A blank is held back until another character follows, so runs shrink to one and trailing
        // blanks vanish: " well--known " becomes "well known".
        if (blank && n + 1 < size)
            out[n++] = ' ';
        blank = false;
        if (n + 1 < size)
            out[n++] = c;
    }
    out[n] = '\0';
}

int dsearch_base(const char *text)
{
    pcreset();
    char tok[MCONSTR_OUT];
    const char *use = text;
    // When mconstr fails, the text is analysed as it was given instead of being refused.
    if (mconstr(text, tok) == 0)
        use = tok;
    size_t n = std::strlen(use);
    if (n > 0 && n < DSEARCH_WORD)
        mana_text(use, 1);
    else
        msw_setcount(1);
    return 0;
}

int dsearch_word(const char *text)
{
    size_t n = std::strlen(text);
    // dsearch reads nodes from 1 up, so a count of 1 means no words and keeps it from reading the
    // nodes of an earlier analysis.
    if (n > 0 && n < DSEARCH_WORD) {
        pcreset();
        mana_text(text, 0);
    } else {
        msw_setcount(1);
    }
    return 0;
}

int dsearch_put(size_t *used, char *buf, size_t size, const char *head, const char *pos,
                const char *text)
{
    size_t lh = std::strlen(head), lp = std::strlen(pos), lt = std::strlen(text);
    // The 3 is for the NULs: "go", "vi" and "iku" take 10 bytes. The test comes before any
    // copying, so an entry that does not fit leaves the buffer and *used unchanged.
    if (*used + lh + lp + lt + 3 > size) {
        plat_printf(stderr, "dsearch buf overflow\n");
        return 1;
    }
    char *at = buf + *used;
    std::memcpy(at, head, lh + 1);
    at += lh + 1;
    std::memcpy(at, pos, lp + 1);
    at += lp + 1;
    std::memcpy(at, text, lt + 1);
    *used += lh + lp + lt + 3;
    return 0;
}

namespace {

// Each dsearch_user call writes its results here, so a caller must copy what it needs before the
// next call.
drec dsrecs[DREC_MAX];
dsrc dslabs[DREC_MAX];

// Looks a phrase up in user dictionary `number` without source tags.
int dsearch_user(const char *phrase, int number)
{
    if (number < 0 || number >= dkindcnt[DKIND_USER])
        return 0;
    dwords key[DWORDS_MAX + 1];
    if (dwords_split(phrase, key) < 0)
        return 0;
    uint8_t matched = 0;
    return dlookup1(key, dsrecs, dslabs, &matched, -1, dkindidx[DKIND_USER][number],
                    DKIND_USER, number, "u", nullptr);
}

} // namespace

int dsearch(const char *head, int mode, char *buf, size_t size)
{
    if (!head || !buf || size == 0)
        return 0;
    size_t hl = std::strlen(head);
    // The headword must fit with its NUL, because it is the first text in the buffer; otherwise
    // the result is an empty string and no entries.
    if (hl == 0 || hl >= DSEARCH_WORD || hl + 1 > size) {
        buf[0] = '\0';
        return 0;
    }
    std::memcpy(buf, head, hl + 1);
    size_t used = hl + 1;
    uint32_t hits[DSEARCH_HITS];
    int nhit = 0;
    // Mode 1 searches every user dictionary, any other mode only number 0.
    int ndic = mode == 1 ? dusrcount() : 1;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            char norm[DSEARCH_WORD];
            dsearch_norm(head, norm, sizeof norm);
            dsearch_base(norm);
        } else {
            dsearch_word(head);
        }
        for (int node = 1; node < msw_count(); ++node) {
            const swrec &sw = msw_node(node);
            if (sw.span == 0 || sw.word[0] == '\0')
                continue;
            std::string text = morgsw_get(node);
            for (int d = 0; d < ndic; ++d) {
                int got = dsearch_user(text.c_str(), d);
                for (int i = 0; i < got; ++i) {
                    bool seen = false;
                    // The same entry can turn up under several nodes and in both passes; its ref
                    // decides whether it was put before.
                    for (int h = 0; h < nhit && !seen; ++h)
                        seen = hits[h] == dsrecs[i].ref;
                    if (seen)
                        continue;
                    // With the hit list or the buffer full, the search stops and returns the count
                    // of entries already put whole.
                    if (nhit == DSEARCH_HITS ||
                        dsearch_put(&used, buf, size, dsrecs[i].head, dsrecs[i].pos,
                                    dsrecs[i].target) != 0)
                        return nhit;
                    hits[nhit++] = dsrecs[i].ref;
                }
            }
        }
    }
    return nhit;
}

namespace {

struct lookup_args {
    const char *head;
    int mode;
    char *buf;
    size_t size;
};

int run_lookup(void *a)
{
    auto *l = static_cast<lookup_args *>(a);
    return dsearch(l->head, l->mode, l->buf, l->size);
}

int run_base(void *a) { return dsearch_base(static_cast<const char *>(a)); }
int run_word(void *a) { return dsearch_word(static_cast<const char *>(a)); }

struct norm_args {
    const char *word;
    char *out;
};

// Prepares the word as pass 0 of dsearch does, but reports a failure of mconstr as an error where
// dsearch_base falls back to the text. Input past DSEARCH_WORD - 1 bytes is cut by dsearch_norm
// first.
int run_norm(void *a)
{
    auto *n = static_cast<norm_args *>(a);
    char norm[DSEARCH_WORD];
    dsearch_norm(n->word, norm, sizeof norm);
    pcreset();
    if (mconstr(norm, n->out) != 0) {
        derr_set(DERR_SOURCELONG);
        return -1;
    }
    return 0;
}

} // namespace

int dlk_rd_lookup(const char *head, int mode, char *buf, size_t size)
{
    lookup_args a{head, mode, buf, size};
    return dlk_rd_call(run_lookup, &a);
}

int dlk_rd_wordana(const char *text)
{
    // The const is cast away only to fit the void pointer; run_base restores it before use.
    return dlk_rd_call(run_base, const_cast<char *>(text ? text : ""));
}

int dlk_rd_wordraw(const char *text)
{
    return dlk_rd_call(run_word, const_cast<char *>(text ? text : ""));
}

int dlk_rd_normword(const char *word, char *out)
{
    norm_args a{word ? word : "", out};
    return dlk_rd_call(run_norm, &a);
}
