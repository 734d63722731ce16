// The sentence-level stages the series driver runs once the lattice of a
// sentence is complete: default parts of speech from annotations, checks
// of inflection heads, hyphen and connection marks of entries, marks of
// abbreviations before numbers, pruning of readings covered by a longer
// reading, the head word after a news dateline and the newline the
// definition expander wants on preposition targets.  Every stage works on
// nodes 1 to swnum - 1 whose span is not 0; dropping a node sets its span
// to 0.  Failures are traced and the stage goes on.
#include <cstdlib>
#include <cstring>

#include "dic/dicfile_layout.h"
#include "env/dstub.h"
#include "env/dsw.h"
#include "env/trbuf.h"
#include "env/wcmatch.h"
#include "mcon/sntw.h"
#include "morph/mstage.h"
#include "morph/mswlist.h"
#include "morph/mword.h"
#include "prop/pclist.h"

namespace {

// Refines the completed swlist lattice in place: nodes are retagged, marked, given properties or
// dropped by zeroing their span, so node indexes stay valid. The stages reach the text behind a
// node in sntwtbl through swspan, or through mwordpos and word_at. They also share side arrays:
// mdef_pos sets swdpos and mabbr_stage sets swmark, and mprune_stage reads both to decide which
// readings may remove others, so it has to run after them.
struct defpos_row {
    const char *value;
    int next;  // also try the next row
    const char *pattern;
    const char *prop;  // "name=value" or nullptr
};

// Rows are looked up by value, taking the first that matches, and next leads on to the row below,
// so the rows of one value must stay together. "v" tries "v*" and then "ps*". DEFPOS_VERB also
// depends on the row order.
const defpos_row mdefpos_tbl[] = {
    {"n", 0, "n*", nullptr},          {"v", 1, "v*", nullptr},  {"v", 0, "ps*", nullptr},
    {"v_past", 0, "v*", "tns=pst"},   {"v_pp", 0, "pp*", nullptr}, {"adj", 1, "adj*", nullptr},
    {"adj", 0, "adb", nullptr},       {"adv", 0, "adv*", nullptr},
};
constexpr int DEFPOS_ROWS = sizeof mdefpos_tbl / sizeof mdefpos_tbl[0];
constexpr int DEFPOS_VERB = 1;  // the row whose match also marks the next match

struct defpos_alt {
    const char *value;
    const char *pos[6];
};
const defpos_alt mdefpos_alt[] = {
    {"n", {"pa", "paa", nullptr}},
    {"adj", {"pa", "paa", nullptr}},
    {"adv", {"paa", "pred", "preg", "prcg", "prcd", nullptr}},
};

bool live(int n) { return swlist[n].span != 0; }

void clear_props(int n)
{
    pclist h = swlist[n].pclist;
    if (h != 65535) {
        int r = pcclear(&h);
        if (r < 0)
            dtrace("*** property remove error %d\n", r);
    }
    swlist[n].pclist = h;
}

// Empties a node's reading: properties, reference and target text.
void clear_reading(int n)
{
    clear_props(n);
    swlist[n].dref = 0;
    swlist[n].target[0] = '\0';
}

void drop(int n) { swlist[n].span = 0; }

// 0 when the value at the path matches the pattern.
int prop_match(int n, const char *name, const char *pattern)
{
    pclist h = swlist[n].pclist;
    if (h == 65535)
        return 1;
    return pcmatch(&h, name, pattern);
}

// The value at a path into out (PC_TEXTMAX bytes): 0, or 1 missing.
int prop_text(int n, const char *name, char *out)
{
    out[0] = '\0';
    pclist h = swlist[n].pclist;
    if (h == 65535)
        return 1;
    int r = pcstring(&h, name, out);
    return r == 0 || r == 3 ? 0 : 1;
}

bool row_matches(int n, const defpos_row &row)
{
    if (wcmatch(swlist[n].pos, row.pattern) != 0)
        return false;
    if (!row.prop)
        return true;
    char name[32];
    // Splits the condition at '=': "tns=pst" gives the name "tns" and the pattern "pst".
    const char *eq = std::strchr(row.prop, '=');
    size_t l = static_cast<size_t>(eq - row.prop);
    std::memcpy(name, row.prop, l);
    name[l] = '\0';
    return prop_match(n, name, eq + 1) == 0;
}

// The sentence word that holds position q, -1 none.
int word_at(int q)
{
    for (int w = 0; w < SNTW_MAX && sntwtbl[w].text[0]; ++w) {
        int f = mwordpos[w].first;
        if (f >= 0 && q >= f && q < f + (mwordpos[w].npos ? mwordpos[w].npos : 1))
            return w;
    }
    return -1;
}

// First node after node k at its next position whose word is "<-" and a
// value: the value, or nullptr.
const char *annotation_value(int k)
{
    int p = swlist[k].position + 1;
    for (int m = k + 1; m < swnum; ++m)
        if (live(m) && swlist[m].position == p && !std::strncmp(swlist[m].word, "<-", 2) &&
            swlist[m].word[2])
            return swlist[m].word + 2;
    return nullptr;
}

void mark_defpos(int m, const char *value)
{
    mnode_setprop(m, "def_pos", value, PC_MODIFY);
    swdpos[m] = 1;
}

// One annotation at node k: 0, or -1 when the lattice is full.
int defpos_one(int k)
{
    const char *value = annotation_value(k);
    if (!value)
        return 0;
    // The annotated word stands right before the "(": with "(" at position 5 it is at 4.
    int q = swlist[k].position - 1;
    int row = -1;
    for (int r = 0; r < DEFPOS_ROWS; ++r)
        if (!std::strcmp(mdefpos_tbl[r].value, value)) {
            row = r;
            break;
        }
    if (row < 0 || q < 1)
        return 0;
    int last = -1, found = -1, used = row;
    // Scans the nodes once per row, so an earlier row wins over an earlier node. last remembers a
    // one-position node at q even when nothing matches, as the model for an added node.
    for (int r = row; found < 0 && r < DEFPOS_ROWS; ++r) {
        for (int m = 1; m < swnum; ++m) {
            if (swlist[m].span != 1 || swlist[m].position != q)
                continue;
            last = m;
            if (row_matches(m, mdefpos_tbl[r])) {
                found = m;
                used = r;
                break;
            }
        }
        if (!mdefpos_tbl[r].next)
            break;
    }
    if (found < 0)
        for (const defpos_alt &a : mdefpos_alt) {
            if (std::strcmp(a.value, value))
                continue;
            for (int m = 1; m < swnum && found < 0; ++m) {
                if (swlist[m].span != 1 || swlist[m].position != q)
                    continue;
                for (int i = 0; a.pos[i]; ++i)
                    if (!std::strcmp(swlist[m].pos, a.pos[i])) {
                        found = m;
                        // No table row was used, so the marking of a second verb below stays off.
                        used = -1;
                        break;
                    }
            }
        }
    if (found >= 0) {
        mark_defpos(found, value);
        // A match on "v*" also marks the next such node at the same position, and just that one. A
        // match through "ps*" marks a single node.
        if (used == DEFPOS_VERB)
            for (int m = found + 1; m < swnum; ++m)
                if (swlist[m].span == 1 && swlist[m].position == q &&
                    row_matches(m, mdefpos_tbl[used])) {
                    mark_defpos(m, value);
                    break;
                }
        return 0;
    }
    if (last < 0)
        return 0;
    int w = word_at(q);
    char word[40];
    std::strncpy(word, w >= 0 ? sntwtbl[w].text : swlist[last].word, sizeof word - 1);
    word[sizeof word - 1] = '\0';
    // No reading fits the annotation, so one is added with the flags of the last node seen there.
    // The code below relies on the new node being at swnum - 1. A failure makes mdef_pos stop.
    if (mswadd(word, "nud", q, swlist[last].flags) < 0)
        return -1;
    int m = swnum - 1;
    if (value[0] == 'v') {
        bool past = !std::strcmp(value, "v_past");
        std::strcpy(swlist[m].pos, !std::strcmp(value, "v_pp") ? "ppti" : "vti");
        mnode_setprop(m, "tns", past ? "pst" : "prs", PC_MODIFY);
        if (!past) {
            // The last letter decides spcl: for the value "v", "walks" gets "3sp" and "walk" gets
            // "x3". "v_past" gets no spcl.
            size_t l = std::strlen(word);
            mnode_setprop(m, "spcl", l && word[l - 1] == 's' ? "3sp" : "x3", PC_MODIFY);
        }
    } else {
        std::strncpy(swlist[m].pos, value, sizeof swlist[m].pos - 1);
        swlist[m].pos[sizeof swlist[m].pos - 1] = '\0';
        if (!std::strcmp(value, "adj"))
            mnode_setprop(m, "frm", "root", PC_MODIFY);
    }
    mark_defpos(m, value);
    return 0;
}

// Same class: equal first characters 'n' or 'v', or first two equal with
// 'p' or 's' second, or the first three equal.
bool same_class(const char *a, const char *b)
{
    // Puts "nam" and "nud" in one class, while "adj" and "adb" differ in the third character.
    // Names shorter than three characters can match only by the first two rules.
    if (a[0] && a[0] == b[0] && (a[0] == 'n' || a[0] == 'v'))
        return true;
    if (a[0] && a[0] == b[0] && a[1] && a[1] == b[1] && (a[1] == 'p' || a[1] == 's'))
        return true;
    return a[0] && a[1] && a[2] && !std::strncmp(a, b, 3);
}

// The node's positions (first, end) within the sentence.
int node_end(int n) { return swlist[n].position + swlist[n].span; }

} // namespace

void mnode_demote(int node)
{
    bool other = false;
    // The node is dropped only if another one-position node stands at its position. Otherwise it
    // stays as an unknown word, so that the position keeps a reading.
    for (int m = 1; m < swnum; ++m)
        if (m != node && swlist[m].span == 1 && swlist[m].position == swlist[node].position)
            other = true;
    if (other) {
        drop(node);
    } else {
        std::strcpy(swlist[node].pos, "nud");
        // Letter and flag change together: "apple" becomes "Apple" and loses SNTW_LOWFIRST. A
        // first character outside a to z stays as it is, but the flag is still cleared.
        if (swlist[node].flags & SNTW_LOWFIRST) {
            char &c = swlist[node].word[0];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            swlist[node].flags = static_cast<uint16_t>(swlist[node].flags & ~SNTW_LOWFIRST);
        }
    }
    clear_reading(node);
}

int mdef_pos()
{
    // Taken before the loop because defpos_one can append nodes, which are not to be visited here.
    int n0 = swnum;
    for (int k = 1; k < n0; ++k)
        if (live(k) && (swlist[k].flags & SNTW_DEFPOS) && !std::strcmp(swlist[k].word, "("))
            if (defpos_one(k) < 0)
                return 0;
    return 0;
}

// Checks a multi-word entry against the positions its infhd property lists: each needs a
// one-position reading of the entry's class, or the entry is dropped. Entries whose part of speech
// starts with "ad" are exempt, as are those with fewer than two usable items.
int minfhd_stage()
{
    for (int n = 0; n < swnum; ++n) {
        swrec &s = swlist[n];
        if (!live(n) || s.span < 2 || !std::strncmp(s.pos, "ad", 2))
            continue;
        char list[PC_TEXTMAX];
        if (prop_text(n, "infhd", list) != 0)
            continue;
        int items[16], ni = 0;
        for (char *t = std::strtok(list, " ()"); t && ni < 16; t = std::strtok(nullptr, " ()")) {
            // Items count from 1 within the entry and "e" means its last position: "(1 e)" with
            // span 3 gives 1 and 3. Text that is not a number becomes 0 through atoi and is traced
            // as out of range.
            int k = !std::strcmp(t, "e") ? s.span : std::atoi(t);
            if (k < 1 || k > s.span) {
                dtrace("*** infhd item out of range (%s)\n", t);
                continue;
            }
            items[ni++] = k;
        }
        if (ni < 2)
            continue;
        char tns[PC_TEXTMAX];
        bool has_tns = prop_text(n, "tns", tns) == 0;
        bool noun = s.pos[0] == 'n';
        bool ok = true;
        char number = 0;
        bool first = true;
        for (int i = 0; i < ni && ok; ++i) {
            int at = s.position + items[i] - 1;
            bool hit = false;
            for (int m = 1; m < swnum && !hit; ++m) {
                if (m == n || swlist[m].span != 1 || swlist[m].position != at ||
                    !same_class(s.pos, swlist[m].pos))
                    continue;
                // Nouns need the class alone. For other entries the reading must also agree with
                // the entry in tns, or both must lack it, and later items must repeat the number
                // of the first.
                if (!noun) {
                    if (!first && swlist[m].number != number)
                        continue;
                    char t2[PC_TEXTMAX];
                    bool h2 = prop_text(m, "tns", t2) == 0;
                    if (h2 != has_tns || (h2 && std::strcmp(t2, tns)))
                        continue;
                }
                if (first)
                    number = swlist[m].number;
                first = false;
                hit = true;
            }
            ok = hit;
        }
        if (!ok)
            drop(n);
    }
    return 0;
}

int mhyph_stage()
{
    for (int n = 1; n < swnum; ++n) {
        if (!live(n) || swlist[n].span < 2 || prop_match(n, "occon", "midhyp") != 0)
            continue;
        char fr[PC_TEXTMAX];
        if (prop_text(n, "frd.fr", fr) == 0 && std::strchr(fr, 'u'))
            continue;
        int w0 = swspan[n][0], w1 = swspan[n][2];
        bool joined = w0 >= 0 && w1 >= w0 && w1 < SNTW_MAX;
        // Starts at the second word, because the attached flag of the first concerns the text
        // before the entry. For words 3 to 5 it tests 4 and 5.
        for (int w = w0 + 1; joined && w <= w1; ++w)
            if (!(sntwtbl[w].flags & SNTW_ATTACHED))
                joined = false;
        if (!joined) {
            drop(n);
            clear_reading(n);
        }
    }
    return 0;
}

// Tests one-position nodes by their occon value. "pconnb" and "sconnb" are demoted regardless of
// the text; "pconnbhy" and "pconhy" need the hyphen flag on the node's own word, "sconhy" and
// "sconnbhy" on the word before it. An invalid word index counts as no hyphen.
int mconn_stage()
{
    for (int n = 1; n < swnum; ++n) {
        if (swlist[n].span != 1)
            continue;
        char v[PC_TEXTMAX];
        if (prop_text(n, "occon", v) != 0)
            continue;
        int w = swspan[n][0];
        bool valid = w >= 0 && w < SNTW_MAX;
        if (prop_match(n, "occon", "pconnb") == 0 || prop_match(n, "occon", "sconnb") == 0) {
            mnode_demote(n);
        } else if (prop_match(n, "occon", "pconnbhy") == 0 || prop_match(n, "occon", "pconhy") == 0) {
            if (!(valid && (sntwtbl[w].flags & SNTW_HYPHEN)))
                mnode_demote(n);
        } else if (prop_match(n, "occon", "sconhy") == 0 || prop_match(n, "occon", "sconnbhy") == 0) {
            if (!(valid && w > 0 && (sntwtbl[w - 1].flags & SNTW_HYPHEN)))
                mnode_demote(n);
        }
    }
    return 0;
}

int mabbr_stage()
{
    std::memset(swabbr, 0, sizeof swabbr);
    // Runs before the marking pass so that it sees only marks set before this stage. A node it
    // clears can still get '1' below, since that pass looks at unmarked nodes.
    for (int n = 1; n < swnum; ++n) {
        int w = swspan[n][0];
        if (!live(n) || !swmark[n] || w <= 0 || w >= SNTW_MAX)
            continue;
        if ((sntwtbl[w].flags & SNTW_ATTACHED) && (sntwtbl[w - 1].flags & SNTW_HYPHEN)) {
            swmark[n] = 0;
            swlevel[n] = 0;
            swabbr[n] = 1;
        }
    }
    static const char *const plain[] = {"No .", "Fig .", "FIG .", "FIGS ."};
    for (int n = 1; n < swnum; ++n) {
        if (!live(n) || swlist[n].span < 2 || swmark[n])
            continue;
        const char *word = morgsw_get(n);
        size_t l = std::strlen(word);
        if (!l || word[l - 1] != '.')
            continue;
        bool skip = false;
        for (const char *p : plain)
            if (!std::strcmp(word, p))
                skip = true;
        if (skip)
            continue;
        int end = node_end(n);
        for (int m = 1; m < swnum; ++m)
            if (live(m) && swlist[m].position == end) {
                if (swlist[m].word[0] >= '0' && swlist[m].word[0] <= '9')
                    swmark[n] = '1';
                // The first live node at the end position decides alone. A node at position 3 with
                // span 2 ends at 5, and a node "12" there sets the mark.
                break;
            }
    }
    return 0;
}

int mprune_stage()
{
    // An annotated reading inside the node, edges included, takes away its '1' and with it the
    // priority that mark gives in the next pass.
    for (int n = 1; n < swnum; ++n) {
        if (!live(n) || swmark[n] != '1')
            continue;
        for (int m = 1; m < swnum; ++m)
            if (m != n && live(m) && swdpos[m] && swlist[m].position >= swlist[n].position &&
                node_end(m) <= node_end(n)) {
                swmark[n] = 0;
                break;
            }
    }
    // Drops count at once: a node removed by an earlier one gets no turn of its own and no longer
    // blocks a later one, so node order matters.
    for (int n = 1; n < swnum; ++n) {
        if (!live(n) || swlist[n].span < 2)
            continue;
        int s = swlist[n].position, e = node_end(n);
        bool cut = false;
        for (int q = s; q < e && !cut; ++q) {
            int w = word_at(q);
            if (w >= 0 && mwordpos[w].npos == 2)
                cut = true;
        }
        if (cut)
            continue;
        bool crossed = false, inner = false;
        for (int m = 1; m < swnum; ++m) {
            if (m == n || !live(m))
                continue;
            int ms = swlist[m].position, me = node_end(m);
            // Overlap across one edge blocks pruning: for a node from 3 up to 6, both 2 to 4 and 5
            // to 7 cross it.
            if ((ms < s && me > s && me < e) || (ms > s && ms < e && me > e))
                crossed = true;
            if (ms >= s && me <= e && (swlist[m].dref || swdpos[m]))
                inner = true;
        }
        if (crossed)
            continue;
        // A node with a reference but no '1' leaves the nodes it covers alone as soon as one of
        // them has a reference or an annotation. Without a reference, or with '1', it prunes them
        // all the same.
        if (swlist[n].dref && swmark[n] != '1' && inner)
            continue;
        for (int m = 1; m < swnum; ++m) {
            if (m == n || !live(m))
                continue;
            int ms = swlist[m].position, me = node_end(m);
            if (ms < s || me > e)
                continue;
            if (ms == s && swlist[m].span == swlist[n].span && swmark[m] == '1')
                continue;
            drop(m);
            clear_props(m);
        }
    }
    return 0;
}

int mparen_stage(int n)
{
    // The shortest match has five words: "(", agency, ")", dash and a capitalised word.
    if (n < 5)
        return 0;
    static const char *const agencies[] = {"CNN", "CNNfn", "AP", "IDG", "Reuters", "Bloomberg"};
    int i = 0;
    for (; i < n; ++i) {
        const char *t = sntwtbl[i].text;
        if ((t[0] >= 'A' && t[0] <= 'Z') || !std::strcmp(t, ",") || (t[0] >= '0' && t[0] <= '9'))
            continue;
        break;
    }
    // At most five words may come before the "(". In "ATLANTA ( CNN ) -- Officials" i is 1, the
    // dash is word 4 and the head word is 5.
    if (i >= n || i >= 6 || std::strcmp(sntwtbl[i].text, "(") || i + 4 >= n)
        return 0;
    const char *dash = sntwtbl[i + 3].text;
    char c = sntwtbl[i + 4].text[0];
    if (std::strcmp(sntwtbl[i + 2].text, ")") || (std::strcmp(dash, "-") && std::strcmp(dash, "--")) ||
        !(c >= 'A' && c <= 'Z'))
        return 0;
    bool agency = false;
    for (const char *a : agencies)
        if (!std::strcmp(sntwtbl[i + 1].text, a))
            agency = true;
    if (!agency)
        return 0;
    int p = mwordpos[i + 4].first;
    for (int m = 1; m < swnum; ++m)
        if (live(m) && swlist[m].position == p && swlist[m].word[0])
            mnode_setprop(m, "istpos", "head", PC_SET);
    return 0;
}

int ddefexpand()
{
    for (int n = 1; n < swnum; ++n) {
        swrec &s = swlist[n];
        if (!live(n) || std::strncmp(s.pos, "pre", 3) || ((s.dref >> DREF_KINDSHIFT) & 3) != 3 ||
            s.sect[0] >= 0)
            continue;
        size_t l = std::strlen(s.target);
        // A target that already ends in a newline gets no second one. The limit keeps the
        // terminator at index 599 at the highest; a longer target without a newline is passed
        // over.
        if (l && l < 599 && s.target[l - 1] != '\n') {
            s.target[l] = '\n';
            s.target[l + 1] = '\0';
            ++l;
        }
        if (!l || s.target[l - 1] != '\n')
            continue;
        int r = dstub_neg1();
        if (r != -1)
            dtrace("*** ddefexpand error %d [%s]\n", r, s.target);
    }
    return 0;
}
