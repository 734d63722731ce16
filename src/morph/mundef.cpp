// Second chances at the end of a sentence: words that no dictionary held
// are read as an all-capitals name or as a two-word noun, and contractions
// in 's are split into the word and "be"/"have".  New parts meet at
// connection points numbered beyond the sentence's positions (mvpos); the
// series driver renumbers them into the sentence afterwards.  The
// division table records the parts of a divided word for the linking.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "env/byteorder.h"
#include "env/dsw.h"
#include "env/wcmatch.h"
#include "mcon/sntw.h"
#include "morph/mdic.h"
#include "morph/morph.h"
#include "morph/mstage.h"
#include "morph/mswlist.h"
#include "morph/mword.h"
#include "prop/pclist.h"

// Gives words without a usable reading another try and appends the results to the lattice. For
// each candidate word the retry pass tries capitals names, then prefix, suffix and two-noun
// divisions, and stops at the first that succeeds; the contraction pass splits words in 's. Every
// attempt remembers the node count it started from and cuts the lattice back to it on failure.
// Both passes share the coverage table, the connection point counter and this count of successes.
// The retry pass sets the counter for the sentence, so the contraction pass has to come after it.
uint32_t mretry_cnt = 0;

namespace {

// Limit on successful words, shared by both passes: each stops once mretry_cnt has reached 99.
constexpr uint32_t RETRY_MAX = 99;

// One byte per sentence position: 1 where a reading of two or more positions lies or a division
// has succeeded. It is valid only while mcovered_ok is set.
uint8_t mcovered[MPOS_MAX];
bool mcovered_ok = false;
// Next free connection point. It moves on only when a number is really used.
uint32_t mvpos = 1;
int mearly = 0;  // nodes present when the retries began

// A divided word: the node of the whole and its part nodes. Only the first count entries of part
// are meaningful; the others are 0.
struct mdivrec {
    int whole, count, part[3];
};
mdivrec mdivtbl[256];
int mdivcnt = 0;

// Look-up result for the first k letters of a word, stored at index k. A count of -1 means not
// looked up yet, 0 means looked up without a hit.
struct lwcache {
    char text[40];
    int16_t count;
};
lwcache mlwcache[40];

// Either end may be a connection point, so span cannot be worked out as to minus from: a part
// running from position 3 to point 12 still has span 1. The span is kept twice, in the node and in
// its side record, and both must agree.
void set_range(int n, int from, int to, int span)
{
    swrange[n][0] = from;
    swrange[n][1] = to;
    swlist[n].position = static_cast<uint8_t>(from);
    swlist[n].span = static_cast<uint8_t>(span);
    swside[n].count = static_cast<uint16_t>(span);
}

// Gives back the nodes from `from` on: their properties emptied, the node
// count restored.
void undo_nodes(int from)
{
    // Property lists are cleared before the count falls, since afterwards no node in use refers to
    // their handles. Division rows are not taken back here; callers create whole-word nodes only
    // after the last point where a candidate can still be undone.
    for (int n = from; n < swnum; ++n) {
        pclist h = swlist[n].pclist;
        if (h != PC_EMPTY)
            pcclear(&h);
        swlist[n].pclist = PC_EMPTY;
    }
    swnum = static_cast<uint8_t>(from);
}

// Enters every record of the last look-up (count records) whose part of
// speech matches pos (nullptr: all): the number of nodes added; *full set
// when the lattice refused one.
int enter_recs(int count, const char *pos, int32_t entry, const char *code, int w, const char *source,
               bool *full)
{
    int added = 0;
    for (int i = 0; i < count && i < DREC_MAX; ++i) {
        if (pos && std::strcmp(mdic_recs[i].pos, pos))
            continue;
        int a = mswadd_word(&mdic_recs[i], entry, code, w, 1, source);
        // Nodes added before the refusal stay in the lattice and are counted, so a caller can see
        // a positive result together with *full.
        if (a < 0) {
            *full = true;
            break;
        }
        added += a;
    }
    return added;
}

// Needs at least one capital and no small letter: "A-1" passes, "123" does not.
bool all_caps(const char *s)
{
    bool letter = false;
    for (; *s; ++s) {
        if (std::islower(static_cast<unsigned char>(*s)))
            return false;
        if (std::isupper(static_cast<unsigned char>(*s)))
            letter = true;
    }
    return letter;
}

// The name test of the capitals readings: "namp", or "nam" of a ts or oh
// ts name.
int pick_name(int count)
{
    for (int i = 0; i < count && i < DREC_MAX; ++i) {
        const drec &r = mdic_recs[i];
        // The brackets belong to the search text, so a longer value that merely begins with ts
        // does not match.
        if (!std::strcmp(r.pos, "namp") ||
            (!std::strcmp(r.pos, "nam") && (std::strstr(r.prop, "(sem ts)") || std::strstr(r.prop, "(sem oh ts)"))))
            return i;
    }
    return -1;
}

// strnlen keeps the count inside the field even if the text fills it without a terminator.
int word_len(int w) { return static_cast<int>(strnlen(sntwtbl[w].text, sizeof sntwtbl[w].text)); }

int strcasecmp_ascii(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return 1;
    // Catches a difference in length: "ness" against "nes" gives 1. The result says only equal (0)
    // or different (1), not an order.
    return *a || *b;
}

} // namespace

// Turns "TANAKA" into "Tanaka" for the dictionary look-up. The first character is copied
// unchanged, and anything past 39 characters is cut off.
int mcap_form(const char *word, char out[40])
{
    if (!all_caps(word))
        return 0;
    size_t i = 0;
    for (; i < 39 && word[i]; ++i)
        out[i] = i ? static_cast<char>(std::tolower(static_cast<unsigned char>(word[i]))) : word[i];
    out[i] = '\0';
    return 1;
}

int mretry_clr()
{
    // Only marks the table stale; the next mpos_free rebuilds it from the nodes present then.
    // Without this call the positions of an earlier state would go on being used.
    mcovered_ok = false;
    return 0;
}

// Builds the coverage table on first use and afterwards answers from that snapshot. Nodes added
// later do not show up in it unless mark_covered enters their position.
int mpos_free(int g)
{
    if (!mcovered_ok) {
        std::memset(mcovered, 0, sizeof mcovered);
        for (int n = 1; n < swnum; ++n) {
            if (swlist[n].span < 2 || swlist[n].word[0] == '0')
                continue;
            // A node at position 4 with span 3 marks 4, 5 and 6.
            for (int p = swlist[n].position; p < swlist[n].position + swlist[n].span && p < MPOS_MAX; ++p)
                mcovered[p] = 1;
        }
        mcovered_ok = true;
    }
    // A position beyond the table counts as covered.
    return g >= 0 && g < MPOS_MAX && !mcovered[g] ? 1 : 0;
}

// Writes into the table as it stands, so mpos_free must have built it first; otherwise the next
// build would wipe the mark. mundef_retry keeps this order by testing each position before
// dividing its word.
static void mark_covered(int g)
{
    if (g >= 0 && g < MPOS_MAX)
        mcovered[g] = 1;
}

// Returns 0 for a match, like wcmatch. Alternatives are split off from the right: for "n|pf" it
// tries "pf", cuts the copy at the bar and then tries "n".
int mpos_match(const char *pos, const char *patterns)
{
    if (!std::strchr(patterns, '|'))
        return wcmatch(pos, patterns);
    char buf[128];
    std::strncpy(buf, patterns, sizeof buf - 1);
    buf[sizeof buf - 1] = '\0';
    for (;;) {
        char *bar = std::strrchr(buf, '|');
        const char *alt = bar ? bar + 1 : buf;
        if (wcmatch(pos, alt) == 0)
            return 0;
        if (!bar)
            return 1;
        *bar = '\0';
    }
}

// Drops the older readings of a word that a new whole-word node replaces. Only nodes from before
// the retries, below mearly, are looked at, so the parts and wholes made by the divisions are left
// alone. Dropping means span 0; removing the node would shift the node numbers held in the
// division table.
void mdrop_superseded(const char *word, const char *pos, int g)
{
    for (int n = 1; n < mearly && n < swnum; ++n) {
        swrec &s = swlist[n];
        if (s.position != g || std::strcmp(s.word, word))
            continue;
        const char *p = s.pos;
        // Besides an equal code, a new "n" replaces "nud", and codes beginning with v, pp or ps
        // replace others of the same beginning.
        bool same = !std::strcmp(p, pos) || (!std::strcmp(pos, "n") && !std::strcmp(p, "nud")) ||
                    (p[0] == 'v' && pos[0] == 'v') || (!std::strncmp(p, "pp", 2) && !std::strncmp(pos, "pp", 2)) ||
                    (!std::strncmp(p, "ps", 2) && !std::strncmp(pos, "ps", 2));
        // A "nud" reading that the new node does not replace ends the scan, and the nodes after it
        // keep their spans.
        if (same)
            s.span = 0;
        else if (!std::strcmp(p, "nud"))
            break;
    }
}

int mdiv_add(int whole, int count, int p1, int p2, int p3)
{
    // The caller goes on without the record when the table is full; whole_node then only traces
    // it.
    if (mdivcnt >= 256)
        return -1;
    mdivtbl[mdivcnt++] = {whole, count, {p1, p2, p3}};
    return 0;
}

int mdiv_iswhole(int node)
{
    for (int i = 0; i < mdivcnt; ++i)
        if (mdivtbl[i].whole == node)
            return 1;
    return 0;
}

int mdiv_ispart(int node)
{
    for (int i = 0; i < mdivcnt; ++i)
        for (int k = 0; k < mdivtbl[i].count && k < 3; ++k)
            if (mdivtbl[i].part[k] == node)
                return 1;
    return 0;
}

int mdiv_get(int node, uint8_t parts[3])
{
    // All three part slots are copied, but only the returned number of them counts. For a node
    // that is no whole the result is 0 and parts stays unwritten.
    for (int i = 0; i < mdivcnt; ++i)
        if (mdivtbl[i].whole == node) {
            for (int k = 0; k < 3; ++k)
                parts[k] = static_cast<uint8_t>(mdivtbl[i].part[k]);
            return mdivtbl[i].count;
        }
    return 0;
}

// Reads the word alone as a name, looked up in its capitalised form. Words with SNTW_CAPFOLD are
// left out.
int mname_caps1(int w, int g)
{
    char cap[40];
    if ((sntwtbl[w].flags & SNTW_CAPFOLD) || !mcap_form(sntwtbl[w].text, cap))
        return 0;
    int cnt = mdic_look1(cap);
    int i = pick_name(cnt);
    if (i < 0)
        return 0;
    int first = swnum;
    // No irregular row (-1) and no inflection code go with a name. The call may add more than one
    // node, hence the loop from first.
    int a = mswadd_word(&mdic_recs[i], -1, "", w, 1, cap);
    if (a <= 0)
        return 0;
    for (int n = first; n < swnum; ++n) {
        set_range(n, g, g + 1, 1);
        mspan_set(n, w, 0, w, -1);
    }
    // The name replaces the "namu" reading of the same spelling that has no dictionary entry
    // behind it. One such node is dropped at most.
    for (int n = 1; n < mearly; ++n)
        if (swlist[n].position == g && swlist[n].span == 1 && !swlist[n].dref &&
            !std::strcmp(swlist[n].word, sntwtbl[w].text) && !std::strcmp(swlist[n].pos, "namu")) {
            swlist[n].span = 0;
            break;
        }
    return 1;
}

// Reads this word and the one before it as a single name of two words, each looked up in its
// capitalised form. The node covers g-1 and g; the readings of the single words stay beside it.
int mname_caps2(int w, int g)
{
    char c1[40], c2[40];
    if (w <= 0 || (sntwtbl[w].flags & SNTW_CAPFOLD) || (sntwtbl[w - 1].flags & SNTW_CAPFOLD))
        return 0;
    if (!mcap_form(sntwtbl[w - 1].text, c1) || !mcap_form(sntwtbl[w].text, c2))
        return 0;
    int cnt = mdic_look2(c1, c2);
    int i = pick_name(cnt);
    if (i < 0)
        return 0;
    int first = swnum;
    if (mswadd_word(&mdic_recs[i], -1, "", w, 1, c1) <= 0)
        return 0;
    for (int n = first; n < swnum; ++n) {
        set_range(n, g - 1, g + 1, 2);
        mspan_set(n, w - 1, 0, w, -1);
    }
    return 1;
}

namespace {

// Candidates of the sentence's divisions: those of divided words stay, the
// next word's follow them.
mdvcand mdvtbl[MDV_MAX];
// Rows in use in mdvtbl. mundef_retry sets it back to mdvkeep before each word it tries.
int16_t mdvcnt = 0;
int16_t mdvkeep = 0;  // candidates kept from the words divided so far

// The distinct prefixes or suffixes met while dividing one word, with the
// connection point and the affix nodes made for each.
struct maffix {
    char text[40];
    uint32_t vpos;   // connection point, 0 none yet
    uint32_t made;   // affix nodes made
    uint32_t first;  // first affix node
    uint32_t end;    // one after the last
};
constexpr int MAFFIX_MAX = 10;
maffix mpfxlist[MAFFIX_MAX], msfxlist[MAFFIX_MAX];
int mpfxcnt = 0, msfxcnt = 0;

// First row of the prefix table per initial letter 'a'..'z', -1 none.
int32_t mletidx[26];

int affix_find(const maffix *list, int cnt, const char *text)
{
    for (int i = 0; i < cnt; ++i)
        if (!std::strcmp(list[i].text, text))
            return i;
    return -1;
}

// Registers an affix: its index, or -1 when the list is full.
int affix_note(maffix *list, int *cnt, const char *text)
{
    int i = affix_find(list, *cnt, text);
    // When the list is full, i is still -1 here, so one return serves both the affix already known
    // and the one refused.
    if (i >= 0 || *cnt >= MAFFIX_MAX)
        return i;
    maffix &a = list[*cnt];
    std::snprintf(a.text, sizeof a.text, "%s", text);
    a.vpos = a.made = a.first = a.end = 0;
    return (*cnt)++;
}

void mletidx_build()
{
    for (int32_t &x : mletidx)
        x = -1;
    if (!mdic.sec[MS_PFX])
        return;
    for (int i = 0; i < mdic.pfxcnt; ++i) {
        int16_t off = rd_les16(mrow(MS_PFX, i, MF_ROW4));
        // A negative text offset ends the table before its nominal row count.
        if (off < 0)
            break;
        char c = mtxt(MS_PFXTXT, static_cast<uint32_t>(off))[0];
        if (c >= 'a' && c <= 'z' && mletidx[c - 'a'] < 0)
            mletidx[c - 'a'] = i;
    }
}

// The prefix row to start a piece's scan from, -1 when no row can match.
int32_t mletidx_start(char c)
{
    // Pieces starting below 'a', such as capitals or digits, scan from row 0. Anything after 'z'
    // uses the row of 'z'.
    if (c < 'a')
        return 0;
    return mletidx[c > 'z' ? 25 : c - 'a'];
}

// Copies the text whole, with its terminator, or not at all; a cut affix or pattern would match
// the wrong words.
bool fits(char *dst, size_t size, const char *src)
{
    size_t n = std::strlen(src);
    if (n >= size)
        return false;
    std::memcpy(dst, src, n + 1);
    return true;
}

// Copies a property's values from one node to another.
void copy_prop(int to, int from, const char *name)
{
    char out[PC_TEXTMAX];
    pclist h = swlist[from].pclist;
    if (h != PC_EMPTY && pcstring(&h, name, out) == 0)
        mnode_setprop(to, name, out, PC_MODIFY);
}

// The whole-word node of a division: the sentence word with the part of
// speech pos, spanning the word, recorded with its two parts.  The node,
// or -1 when the lattice is full.
int whole_node(int w, int g, const char *pos, int from, int p1, int p2)
{
    if (mswadd(sntwtbl[w].text, pos, g, sntwtbl[w].flags) < 0)
        return -1;
    // mswadd appends, so the new node is the last one. Its inflection class comes from the part
    // node `from`: the stem in a prefix division, the suffix in a suffix division.
    int N = swnum - 1;
    std::memcpy(swlist[N].second, swlist[from].second, sizeof swlist[N].second);
    // Verbs and the ps and pp forms also take over tense, person and special properties from that
    // part.
    if (pos[0] == 'v' || !std::strncmp(pos, "ps", 2) || !std::strncmp(pos, "pp", 2))
        for (const char *name : {"tns", "psn", "spcl"})
            copy_prop(N, from, name);
    set_range(N, g, g + 1, 1);
    mspan_set(N, w, 0, w, -1);
    if (mdiv_add(N, 2, p1, p2, 0) < 0)
        dtrace("*** division table full\n");
    mdrop_superseded(sntwtbl[w].text, pos, g);
    mnode_setprop(N, "ichcats", "divide", PC_APPEND);
    return N;
}

// Appends the suffix candidates of one piece: 0, or -1 when the table is
// full.  Rows whose texts do not fit a candidate are skipped.
int msuffix_cands(const mpiece &p, int16_t first, int caps)
{
    size_t tl = std::strlen(p.text);
    // Without caps msuffix_gen accepts only small letters in an ending, so a piece ending in a
    // capital is passed over at once.
    if (!caps && tl && std::isupper(static_cast<unsigned char>(p.text[tl - 1])))
        return 0;
    char low[40];
    for (size_t i = 0; i <= tl; ++i)
        low[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(p.text[i])));
    for (int i = 0; i < mdic.sfxcnt; ++i) {
        const uint8_t *row = mrow(MS_SFX, i, MF_SFXROW);
        int16_t off = rd_les16(row);
        if (off < 0)
            break;
        auto o = static_cast<uint32_t>(off);
        // The ending has to end the lowered piece: a longer ending or a
        // different last byte fails msuffix_gen before it writes anything.
        const char *ending = mtxt(MS_SFXTXT, o);
        if (*ending) {
            size_t el = std::strlen(ending);
            // The length test comes first: for an empty piece it already skips the row, and low[tl
            // - 1] is not read.
            if (el > tl || ending[el - 1] != low[tl - 1])
                continue;
        }
        // The other texts of the rule lie at byte distances from its first text; row holds those
        // distances.
        msfxrule rule = {ending, mtxt(MS_SFXTXT, o + row[2]), mtxt(MS_SFXTXT, o + row[3]),
                         mtxt(MS_SFXTXT, o + row[5]), mtxt(MS_SFXTXT, o + row[6])};
        msfxcand out;
        if (!msuffix_gen(p.text, &rule, &out, caps))
            continue;
        // Different pieces or rules can lead to the same base and suffix. Only the first is kept,
        // and only this word's candidates, from first on, are compared.
        bool dup = false;
        for (int k = first; k < mdvcnt && !dup; ++k)
            dup = !std::strcmp(mdvtbl[k].text, out.text) && !std::strcmp(mdvtbl[k].suffix, out.suffix);
        if (dup)
            continue;
        if (mdvcnt >= MDV_MAX)
            return -1;
        mdvcand &c = mdvtbl[mdvcnt];
        // The row is filled in place but counted only on success, so a refused candidate is simply
        // overwritten by the next.
        if (!mdvcand_set(&c, out.text, "", p.entry, "", "", out.suffix, out.basepat, out.dpos, p.code))
            continue;
        // The suffix part starts where the piece ends in the morpheme, else
        // where the rule's ending starts (happi + ness, lov + able).
        size_t ml = std::strlen(out.suffix), el = std::strlen(rule.ending);
        size_t cut = tl - el;
        // For "happiness" with suffix "ness", tl is 9 and ml is 4; the tail from offset 5 matches
        // and cut becomes 5. The base then covers offsets 0 to 4 and the suffix starts at 5. The
        // comparison ignores case because a capitals word gives a capitals suffix.
        if (ml <= tl && !strcasecmp_ascii(low + tl - ml, out.suffix))
            cut = tl - ml;
        c.cut = static_cast<int16_t>(cut);
        ++mdvcnt;
    }
    return 0;
}

} // namespace

// Fills a candidate row and returns 1, or 0 when one text is too long. The copying stops at the
// first text that does not fit, which leaves the row half filled, so a caller must not count it.
int mdvcand_set(mdvcand *c, const char *text, const char *code, int32_t entry, const char *prefix,
                const char *pfxpat, const char *suffix, const char *basepat, const char *dpos, const char *pcode)
{
    c->entry = entry;
    c->cut = 0;
    if (fits(c->text, sizeof c->text, text) && fits(c->code, sizeof c->code, code) &&
        fits(c->prefix, sizeof c->prefix, prefix) && fits(c->pfxpat, sizeof c->pfxpat, pfxpat) &&
        fits(c->suffix, sizeof c->suffix, suffix) && fits(c->basepat, sizeof c->basepat, basepat) &&
        fits(c->dpos, sizeof c->dpos, dpos) && fits(c->pcode, sizeof c->pcode, pcode))
        return 1;
    dtrace("*** division candidate too long, skipped [%s%s%s]\n", prefix, text, suffix);
    return 0;
}

// Reads an unknown word as two known parts written together, the second a noun. The result is one
// node over the whole word, without a connection point or division record. Six letters are the
// minimum because each half needs three.
int mlong_split(int w, int g)
{
    if (word_len(w) < 6)
        return 0;
    // Prefix look-ups are shared among the pieces of one word only, so every call starts with an
    // empty cache.
    for (lwcache &c : mlwcache) {
        c.text[0] = '\0';
        c.count = -1;
    }
    int first = swnum;
    bool full = false;
    const mgroup_t &gr = mgroup[g];
    // The first piece that yields a node ends the search, as does a full lattice.
    for (int i = gr.bound[0]; i < gr.bound[1] && swnum == first && !full; ++i) {
        const mpiece &p = pwl[i];
        int len = static_cast<int>(std::strlen(p.text));
        bool lower = len > 0;
        for (const char *s = p.text; *s && lower; ++s)
            lower = *s >= 'a' && *s <= 'z';
        if (!lower)
            continue;
        // For a piece of 8 letters k runs through 3, 4 and 5. The bound of 40 keeps k inside the
        // cache.
        for (int k = 3; k <= len - 3 && k < 40; ++k) {
            // Pieces of one word share their first letters, but a base form
            // may not: a cached entry holds the text it was looked up for.
            lwcache &c = mlwcache[k];
            if (c.count < 0 || std::strncmp(c.text, p.text, static_cast<size_t>(k))) {
                std::memcpy(c.text, p.text, static_cast<size_t>(k));
                c.text[k] = '\0';
                c.count = static_cast<int16_t>(mdic_look1(c.text));
            }
            // An unknown first half rules the split out without the two-word look-up.
            if (!c.count)
                continue;
            int cnt = mdic_look2(c.text, p.text + k);
            if (enter_recs(cnt, "n", -1, p.code, w, p.text + k, &full) > 0 || full)
                break;
        }
    }
    if (swnum == first)
        return 0;
    for (int n = first; n < swnum; ++n) {
        set_range(n, g, g + 1, 1);
        mspan_set(n, w, 0, w, -1);
    }
    // The new reading takes the place of all earlier one-position readings here, whatever their
    // part of speech.
    for (int n = 1; n < first; ++n)
        if (swlist[n].position == g && swlist[n].span == 1)
            swlist[n].span = 0;
    mark_covered(g);
    return 1;
}

// Ends a prefix or suffix division of the word at position g: when no
// candidate made a node, the nodes from `first_all` and the candidate rows
// from `cand0` are taken back (0); otherwise the position is covered (1).
static int division_done(bool any, int first_all, int cand0, int g)
{
    if (!any) {
        undo_nodes(first_all);
        mdvcnt = cand0;
        return 0;
    }
    mark_covered(g);
    return 1;
}

// Divides the word into a known prefix and a known stem in two phases: first the candidates are
// collected from the prefix table, then each is looked up and turned into nodes. Example: for a
// word at position 3 with connection point 12, the prefix runs from 3 to 12, the stem from 12 to
// 4, and a whole-word node from 3 to 4.
int mdiv_prefix(int w, int g, int *npfx)
{
    *npfx = 0;
    mpfxcnt = 0;
    if (!mdic.sec[MS_PFX])
        return 0;
    const char *word = sntwtbl[w].text;
    const int first_all = swnum;
    const int16_t cand0 = mdvcnt;
    const mgroup_t &gr = mgroup[g];
    // Candidates: every prefix row that begins a piece of the word.
    for (int i = gr.bound[0]; i < gr.bound[1]; ++i) {
        const mpiece &p = pwl[i];
        size_t tl = std::strlen(p.text);
        for (int32_t r = mletidx_start(p.text[0]); r >= 0 && r < mdic.pfxcnt; ++r) {
            const uint8_t *row = mrow(MS_PFX, r, MF_ROW4);
            int16_t off = rd_les16(row);
            if (off < 0)
                break;
            const char *pfx = mtxt(MS_PFXTXT, static_cast<uint32_t>(off));
            const char *pat = mtxt(MS_PFXTXT, static_cast<uint32_t>(off) + row[2]);
            size_t pl = std::strlen(pfx);
            // The prefix has to be shorter than the piece, so that some stem is left to look up.
            if (pl && pl < tl && !std::strncmp(p.text, pfx, pl)) {
                if (mdvcnt >= MDV_MAX)
                    break;
                // A new prefix that the list cannot take is skipped before it becomes a candidate.
                // Each candidate's prefix is therefore registered, and the second phase can use
                // the result of affix_find as an index without testing it.
                if (affix_find(mpfxlist, mpfxcnt, pfx) < 0 && mpfxcnt >= MAFFIX_MAX)
                    continue;
                if (!mdvcand_set(&mdvtbl[mdvcnt], p.text + pl, p.code, p.entry, pfx, pat, "", "", "", ""))
                    continue;
                ++mdvcnt;
                affix_note(mpfxlist, &mpfxcnt, pfx);
                if (mpfxcnt >= 9)
                    break;
            } else if (std::strcmp(pfx, p.text) > 0) {
                // The scan relies on ascending rows. A prefix of the piece sorts before the piece,
                // so once a row sorts after it no later row can match: for "undo", "up" ends the
                // scan.
                break;
            }
        }
    }
    *npfx = mpfxcnt;
    bool any = false, full = false;
    for (int ci = cand0; ci < mdvcnt && !full; ++ci) {
        const mdvcand &c = mdvtbl[ci];
        const int k0 = swnum;
        int cnt = mdic_look1(c.text);
        if (enter_recs(cnt, nullptr, c.entry, c.code, w, c.text, &full) <= 0) {
            undo_nodes(k0);
            continue;
        }
        maffix &a = mpfxlist[affix_find(mpfxlist, mpfxcnt, c.prefix)];
        // Stems with the same prefix share one connection point and one set of prefix nodes. For a
        // new prefix mvpos is only borrowed here and advanced once the prefix nodes exist, so a
        // failed candidate uses up no number.
        uint32_t v = a.made ? a.vpos : mvpos;
        auto pl = static_cast<int32_t>(std::strlen(c.prefix));
        bool kept = false;
        for (int k = k0; k < swnum; ++k) {
            set_range(k, static_cast<int>(v), g + 1, 1);
            mspan_set(k, w, pl, w, -1);
            swlist[k].flags = static_cast<uint16_t>(swlist[k].flags | SNTW_ATTACHED);
            // A noun stem under a two-letter prefix of a capitalised word
            // is more likely a name.
            bool capchk = !(pl == 2 && !std::strcmp(swlist[k].pos, "n") && word[0] >= 'A' && word[0] <= 'Z');
            if (mpos_match(swlist[k].pos, c.pfxpat) == 0 && capchk)
                kept = true;
            else
                swlist[k].span = 0;
        }
        if (!kept) {
            undo_nodes(k0);
            continue;
        }
        const int stem_end = swnum;
        if (!a.made) {
            int cntp = mdic_look1(c.prefix);
            // Without a "pf" record for the prefix there is nothing to link the stems to, so they
            // are taken back too.
            if (enter_recs(cntp, "pf", -1, "", w, c.text, &full) <= 0) {
                undo_nodes(k0);
                continue;
            }
            for (int k = stem_end; k < swnum; ++k) {
                set_range(k, g, static_cast<int>(v), 1);
                mspan_set(k, w, 0, w, pl - 1);
            }
            a.made = 1;
            a.vpos = v;
            a.first = static_cast<uint32_t>(stem_end);
            a.end = static_cast<uint32_t>(swnum);
            ++mvpos;
        }
        // Every surviving stem gets its own whole-word node, paired with the first prefix node.
        // When the lattice fills up here, the nodes made so far stay, because any is still set
        // below.
        for (int s = k0; s < stem_end; ++s)
            if (swlist[s].span && whole_node(w, g, swlist[s].pos, s, static_cast<int>(a.first), s) < 0) {
                full = true;
                break;
            }
        any = true;
    }
    return division_done(any, first_all, cand0, g);
}

// Undoes a suffixation: takes the rule's ending off the text and puts the replacement in its
// place. With ending "iness", replacement "y" and suffix "ness", "happiness" has tl 9, el 5 and L
// 4, which gives "happ" + "y". In a capitals word "HAPPINESS" becomes "HAPPY" and the suffix
// "NESS". Returns 1 with out filled, else 0.
int msuffix_gen(const char *text, const msfxrule *rule, msfxcand *out, int caps)
{
    size_t tl = std::strlen(text), el = std::strlen(rule->ending), rl = std::strlen(rule->repl);
    if (tl < el)
        return 0;
    size_t L = tl - el;
    // An ending that takes up the whole text with no replacement would leave an empty base.
    if (L == 0 && rl == 0)
        return 0;
    const char *tail = text + L;
    bool upper = el && std::isupper(static_cast<unsigned char>(tail[0]));
    if (!caps)
        upper = false;
    for (size_t i = 0; i < el; ++i) {
        unsigned char c = static_cast<unsigned char>(tail[i]);
        // The letters of the ending must all have one case, set by its first letter; mixed case
        // fails. Other characters only have to equal the rule's.
        if (std::isalpha(c) && (upper ? !std::isupper(c) : !std::islower(c)))
            return 0;
        if (static_cast<char>(std::tolower(c)) != rule->ending[i])
            return 0;
    }
    // A capitals ending counts only if the part before it also holds a capital.
    if (upper) {
        bool cap = false;
        for (size_t i = 0; i < L; ++i)
            if (std::isupper(static_cast<unsigned char>(text[i])))
                cap = true;
        if (!cap)
            return 0;
    }
    // L + rl may be 39 at most, which leaves room for the terminator.
    if (L + rl >= 40) {
        dtrace("*** word suffixation causes too long string\n");
        dtrace("*** %s, %s\n", text, rule->repl);
        return 0;
    }
    if (std::strlen(rule->suffix) >= sizeof out->suffix || std::strlen(rule->basepat) >= sizeof out->basepat ||
        std::strlen(rule->dpos) >= sizeof out->dpos) {
        dtrace("*** suffixation rule too long, skipped [%s %s]\n", rule->ending, rule->suffix);
        return 0;
    }
    std::memcpy(out->text, text, L);
    for (size_t i = 0; i < rl; ++i)
        out->text[L + i] = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(rule->repl[i]))) : rule->repl[i];
    out->text[L + rl] = '\0';
    size_t i = 0;
    for (; rule->suffix[i]; ++i)
        out->suffix[i] = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(rule->suffix[i]))) : rule->suffix[i];
    out->suffix[i] = '\0';
    std::snprintf(out->basepat, sizeof out->basepat, "%s", rule->basepat);
    std::snprintf(out->dpos, sizeof out->dpos, "%s", rule->dpos);
    return 1;
}

// Divides the word into a base and a known suffix, the mirror of mdiv_prefix. The base runs from g
// to the connection point, the suffix from there to g + 1. Here the suffix decides the part of
// speech of the whole, so every base is paired with every suffix node.
int mdiv_suffix(int w, int g, int *nsfx)
{
    *nsfx = 0;
    msfxcnt = 0;
    if (!mdic.sec[MS_SFX])
        return 0;
    const char *text = sntwtbl[w].text;
    // Capitals endings are allowed only when the word has SNTW_CAPFOLD and no small letter.
    bool caps = (sntwtbl[w].flags & SNTW_CAPFOLD) != 0;
    for (const char *p = text; caps && *p; ++p)
        if (std::islower(static_cast<unsigned char>(*p)))
            caps = false;
    const int first_all = swnum;
    const int16_t cand0 = mdvcnt;
    const mgroup_t &gr = mgroup[g];
    for (int i = gr.bound[0]; i < gr.bound[1]; ++i)
        if (msuffix_cands(pwl[i], cand0, caps ? 1 : 0) < 0)
            break;
    // At most nine distinct suffixes are registered; candidates with a suffix beyond those are
    // passed over in the loop below.
    for (int ci = cand0; ci < mdvcnt && msfxcnt < 9; ++ci)
        affix_note(msfxlist, &msfxcnt, mdvtbl[ci].suffix);
    *nsfx = msfxcnt;
    bool any = false, full = false;
    for (int ci = cand0; ci < mdvcnt && !full; ++ci) {
        const mdvcand &c = mdvtbl[ci];
        int ai = affix_find(msfxlist, msfxcnt, c.suffix);
        if (ai < 0)
            continue;
        maffix &a = msfxlist[ai];
        const int k0 = swnum;
        int cnt = mdic_look1(c.text);
        // The base is entered with an empty inflection code. The piece's own code, pcode, goes to
        // the suffix nodes instead.
        if (enter_recs(cnt, nullptr, c.entry, "", w, c.suffix, &full) <= 0) {
            undo_nodes(k0);
            continue;
        }
        uint32_t v = a.made ? a.vpos : mvpos;
        bool kept = false;
        for (int k = k0; k < swnum; ++k) {
            set_range(k, g, static_cast<int>(v), 1);
            mspan_set(k, w, 0, w, c.cut - 1);
            if (mpos_match(swlist[k].pos, c.basepat) == 0)
                kept = true;
            else
                swlist[k].span = 0;
        }
        if (!kept) {
            undo_nodes(k0);
            continue;
        }
        const int base_end = swnum;
        // The suffix nodes are made once, for the first candidate that gets this far. Later bases
        // with the same suffix link to the same connection point.
        if (!a.made) {
            int cnts = mdic_look1(c.suffix);
            if (enter_recs(cnts, "sf", -1, c.pcode, w, c.suffix, &full) <= 0) {
                undo_nodes(k0);
                continue;
            }
            for (int k = base_end; k < swnum; ++k) {
                set_range(k, static_cast<int>(v), g + 1, 1);
                mspan_set(k, w, c.cut, w, -1);
                swlist[k].flags = static_cast<uint16_t>(swlist[k].flags | SNTW_ATTACHED);
            }
            a.made = 1;
            a.vpos = v;
            a.first = static_cast<uint32_t>(base_end);
            a.end = static_cast<uint32_t>(swnum);
            ++mvpos;
        }
        // Two bases and three suffix nodes give six whole-word nodes. Blanked bases are left out.
        for (int b = k0; b < base_end && !full; ++b) {
            if (!swlist[b].span)
                continue;
            for (auto s = static_cast<int>(a.first); s < static_cast<int>(a.end); ++s) {
                char d[PC_TEXTMAX];
                pclist h = swlist[s].pclist;
                // The part of speech of the whole comes from the suffix node's drvpos, else its
                // phpos, else the rule's dpos. It is cut to the four characters a node's code can
                // hold.
                if (h == PC_EMPTY || (pcstring(&h, "drvpos", d) != 0 && pcstring(&h, "phpos", d) != 0))
                    std::snprintf(d, sizeof d, "%s", c.dpos);
                d[4] = '\0';
                if (whole_node(w, g, d, s, b, s) < 0) {
                    full = true;
                    break;
                }
            }
        }
        any = true;
    }
    return division_done(any, first_all, cand0, g);
}

// Tries each word that has one position, one alternative, group flag 1 and no longer reading over
// it. Returns 1 if at least one word gained a reading, else 0.
int mundef_retry(int n)
{
    mdvcnt = mdvkeep = 0;
    // Connection points start beyond the position after the last word: with that word at 9 and one
    // position wide, 10 is the end and the first point is 11.
    mvpos = n > 0 ? static_cast<uint32_t>(mwordpos[n - 1].first + mwordpos[n - 1].npos + 1) : 1;
    mletidx_build();
    // Has to be taken before the first new node, as it separates the old readings, which may be
    // dropped, from the new ones.
    mearly = swnum;
    mdivcnt = 0;
    int result = 0;
    for (int w = 0; w < n && w < SNTW_MAX; ++w) {
        int g = mwordpos[w].first;
        if (mwordpos[w].npos != 1 || g < 0 || g >= MPOS_MAX || mgroup[g].nalt != 1 || mgrpflag[g] != 1 ||
            !mpos_free(g))
            continue;
        if (mretry_cnt >= RETRY_MAX) {
            dtrace("** mundef_retry not completed (swnum reached max)\n");
            continue;
        }
        // Rows left by a word that ended undivided are given up and overwritten.
        mdvcnt = mdvkeep;
        int before = swnum;
        int ok = 0;
        // Only the first two words are tried as capitals names: word 0 alone, word 1 together with
        // word 0.
        if (w == 0)
            ok = mname_caps1(w, g);
        else if (w == 1)
            ok = mname_caps2(w, g);
        bool divided = false;
        int npfx = 0, nsfx = 0;
        if (!ok) {
            ok = mdiv_prefix(w, g, &npfx);
            if (!ok)
                ok = mdiv_suffix(w, g, &nsfx);
            divided = ok != 0;
        }
        if (!ok)
            ok = mlong_split(w, g);
        if (ok) {
            // Candidates are kept only for prefix and suffix divisions; names and two-noun
            // readings have none.
            if (divided)
                mdvkeep = mdvcnt;
            ++mretry_cnt;
            result = 1;
        }
        // Every node made for this word, parts included, records the whole word as written. After
        // a failure the node count is back at before and the loop does nothing.
        for (int k = before; k < swnum; ++k)
            mnode_setprop(k, "suw", sntwtbl[w].text, PC_MODIFY);
    }
    return result;
}

// Splits word w at position g into its copies and "be"/"have": 0 split, 1
// lattice full (nothing kept), 2 nothing to split.
int mcontract_split(int w, int g)
{
    int len = word_len(w);
    int first = swnum;
    int early = swnum;
    for (int n = 1; n < early; ++n) {
        const swrec &s = swlist[n];
        size_t l = std::strlen(s.word);
        // Readings whose own text already ends in 's are not copied; what remains are the readings
        // of the part before it.
        if (s.position != g || s.span != 1 || (l >= 3 && !std::strcmp(s.word + l - 2, "'s")))
            continue;
        // The last slot has to stay free for the end node.
        if (swnum >= SWMAX - 1) {
            undo_nodes(first);
            return 1;
        }
        int k = swnum++;
        swlist[k] = swlist[n];
        std::memcpy(swrange[k], swrange[n], sizeof swrange[k]);
        swside[k] = swside[n];
        mnode_copymarks(k, n);
        swdpos[k] = swdpos[n];
        // The copied record still holds the original's property handle. The copy gets a list of
        // its own, built from the text without "frm"; with a shared handle, undoing the copy would
        // clear the original's properties as well.
        pclist h = PC_EMPTY;
        char text[PC_TEXTMAX];
        pclist src = swlist[n].pclist;
        if (src != PC_EMPTY && pcstring(&src, "", text) == 0 && text[0]) {
            pcupdate(&h, "", text, PC_PARSE);
            pcdelete(&h, "frm", "");
        }
        swlist[k].pclist = h;
    }
    if (swnum == first)
        return 2;
    uint32_t v = mvpos++;
    // Each part carries its own surface: "It" before, "'s" after.
    char head[40];
    std::snprintf(head, sizeof head, "%.*s", len - 2, sntwtbl[w].text);
    for (int k = first; k < swnum; ++k) {
        // For "It's" len is 4: the copies cover offsets 0 to 1 and end at the new point, while the
        // verb nodes start at offset 2.
        set_range(k, g, static_cast<int>(v), 1);
        mspan_set(k, w, 0, w, len - 3);
        mnode_setprop(k, "suw", head, PC_MODIFY);
    }
    int parts = swnum;
    static const char *const forms[2][2] = {{"be", "is"}, {"have", "has"}};
    bool full = false;
    for (const auto &f : forms) {
        int cnt = mdic_look1(f[0]);
        // The records of "be" and "have" are entered with the irregular rows of "is" and "has",
        // the forms that 's stands for.
        enter_recs(cnt, nullptr, mirg_find(f[1]), "", w, f[0], &full);
        if (full)
            break;
    }
    if (full) {
        undo_nodes(first);
        return 1;
    }
    for (int k = parts; k < swnum; ++k) {
        set_range(k, static_cast<int>(v), g + 1, 1);
        mspan_set(k, w, len - 2, w, -1);
        swlist[k].flags = static_cast<uint16_t>(swlist[k].flags | SNTW_ATTACHED);
        mnode_setprop(k, "ichcats", "contract", PC_APPEND);
        mnode_setprop(k, "suw", sntwtbl[w].text + len - 2, PC_MODIFY);
    }
    // The earlier readings at this position, copied or not, now cover both parts, so their span
    // and count become 2. The bound early keeps the copies and the verb nodes at 1.
    for (int n = 1; n < early; ++n)
        if (swlist[n].position == g && swlist[n].span == 1) {
            swlist[n].span = 2;
            swside[n].count = 2;
        }
    ++mretry_cnt;
    return 0;
}

// Looks for words ending in 's with something before it and splits them. Returns 1 if at least one
// was split.
int mpatch_contract_be(int n)
{
    int result = 0;
    for (int w = 0; w < n && w < SNTW_MAX; ++w) {
        if (mretry_cnt > RETRY_MAX - 1) {
            dtrace("** mpatch_contract_be not completed. (swnum reached max)\n");
            break;
        }
        const char *t = sntwtbl[w].text;
        int len = word_len(w);
        int g = mwordpos[w].first;
        if (mwordpos[w].npos >= 2 || len <= 2 || std::strcmp(t + len - 2, "'s"))
            continue;
        bool digits = true;
        for (int i = 0; i < len - 2; ++i)
            if (!std::isdigit(static_cast<unsigned char>(t[i])))
                digits = false;
        // A number such as "1980's" is no contraction. Positions already covered by a longer
        // reading or a division are left as they are.
        if (digits || !mpos_free(g))
            continue;
        int r = mcontract_split(w, g);
        // A full lattice would stop the following words too, so the pass ends; a word with nothing
        // to split (2) is just passed over.
        if (r == 1)
            break;
        if (r == 0)
            result = 1;
    }
    return result;
}
