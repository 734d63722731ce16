// The headword display.  The headword is analysed twice (normalised and
// tokenised, then as written) under the read lock; every lattice node
// that carries an entry not shown yet becomes one block: its header, then
// one row per distinct display form of its translations, with the marks of
// every dictionary that gave it.  Translations come from the node's own
// target text and from the target-word sections 0, 2 and 4 of its record.
#include "maint/dshow.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "maint/dlink.h"
#include "maint/dsearch.h"
#include "maint/dtfld.h"
#include "dic/prd.h"
#include "env/dtext.h"
#include "env/wcmatch.h"
#include "japgen/japgen.h"
#include "morph/mswlist.h"
#include "prop/pclist.h"

// Scratch table for the one entry being displayed: dshow_node empties it by setting dshownrow to
// 0, dshow_merge fills it, and dshow_cmp in dtfld.cpp reads it by index while sorting. Rows must
// stay in place until the block's text is built, and two displays cannot run at once.
dshowrow dshowrows[DSHOW_ROWS];
int dshownrow;

namespace {

struct posdisp {
    const char *pattern;
    const char *name;  // EUC-JP
};

// The first matching row wins, so exact codes and longer patterns must stand before the shorter
// patterns that also cover them: "ppi" before "ppi*" before "pp*", and "nam*", "np*" and "nu"
// before "n*". The "*" row has to stay last, since nothing after it could be reached.
const posdisp dposdisp_ej[] = {
    {"adj*", "\xb7\xc1\xcd\xc6\xbb\xec"},
    {"adb*", "\xb7\xc1\xcd\xc6\xbb\xec"},
    {"adv*", "\xc9\xfb\xbb\xec"},
    {"all", "\xc2\xe5\xcc\xbe\xbb\xec\xa1\xa6\xb7\xc1\xcd\xc6\xbb\xec\xa1\xa6\xc9\xfb\xbb\xec"},
    {"as*", "\xc1\xb0\xc3\xd6\xbb\xec\xa1\xa6\xc0\xdc\xc2\xb3\xbb\xec"},
    {"aux*", "\xbd\xf5\xc6\xb0\xbb\xec"},
    {"cj*", "\xc0\xdc\xc2\xb3\xbb\xec"},
    {"cmm", "\xb5\xad\xb9\xe6"},
    {"deny", "\xc8\xdd\xc4\xea\xbb\xec"},
    {"det*", "\xb8\xc2\xc4\xea\xbb\xec"},
    {"dig*", "\xbf\xf4\xbb\xec"},
    {"fix*", "\xbd\xf5\xbf\xf4\xbb\xec"},
    {"g", "\xbf\xf4\xbb\xfa\xc7\xc9\xc0\xb8\xcc\xbe\xbb\xec"},
    {"ie*", "\xc9\xfb\xbb\xec"},
    {"io*", "\xc1\xb0\xc3\xd6\xbb\xec"},
    {"itf*", "\xb6\xaf\xb0\xd5\xbb\xec"},
    {"i*", "\xb4\xd6\xc5\xea\xbb\xec"},
    {"nam*", "\xb8\xc7\xcd\xad\xcc\xbe\xbb\xec"},
    {"np*", "\xc2\xe5\xcc\xbe\xbb\xec"},
    {"nu", "\xc3\xb1\xb0\xcc\xcc\xbe\xbb\xec"},
    {"n*", "\xcc\xbe\xbb\xec"},
    {"par*", "\xb5\xad\xb9\xe6"},
    {"pa*", "\xc2\xe5\xcc\xbe\xbb\xec\xa1\xa6\xb7\xc1\xcd\xc6\xbb\xec"},
    {"pd*", "\xbb\xd8\xbc\xa8\xc2\xe5\xcc\xbe\xbb\xec"},
    {"pf", "\xc0\xdc\xc6\xac\xbc\xad"},
    {"pnc", "\xb5\xad\xb9\xe6"},
    {"ppi", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"ppb", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"ppbi", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"ppib", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"ppi*", "\xbc\xab\xa1\xa6\xc2\xbe\xc6\xb0\xbb\xec"},
    {"pp*", "\xc2\xbe\xc6\xb0\xbb\xec"},
    {"psi", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"psb", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"psbi", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"psib", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"psi*", "\xbc\xab\xa1\xa6\xc2\xbe\xc6\xb0\xbb\xec"},
    {"ps*", "\xc2\xbe\xc6\xb0\xbb\xec"},
    {"prc*", "\xc1\xb0\xc3\xd6\xbb\xec\xa1\xa6\xc0\xdc\xc2\xb3\xbb\xec"},
    {"prec", "\xc0\xdc\xc2\xb3\xbb\xec\xa1\xa6\xc1\xb0\xc3\xd6\xbb\xec"},
    {"pre*", "\xc1\xb0\xc3\xd6\xbb\xec"},
    {"s", "\xca\xb8"},
    {"sb*", "\xb5\xad\xb9\xe6"},
    {"sf", "\xc0\xdc\xc8\xf8\xbc\xad"},
    {"slsh*", "\xb5\xad\xb9\xe6"},
    {"so*", "\xc9\xfb\xbb\xec"},
    {"sq", "\xb5\xad\xb9\xe6"},
    {"tb*", "\xb5\xad\xb9\xe6"},
    {"ti*", "\xc9\xfb\xbb\xec"},
    {"th*", "\xb8\xc2\xc4\xea\xbb\xec"},
    {"vb", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"vbi", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"vi", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"vib", "\xbc\xab\xc6\xb0\xbb\xec"},
    {"vi*", "\xbc\xab\xa1\xa6\xc2\xbe\xc6\xb0\xbb\xec"},
    {"v", "\xc6\xb0\xbb\xec"},
    {"vt", "\xc2\xbe\xc6\xb0\xbb\xec"},
    {"v*", "\xc2\xbe\xc6\xb0\xbb\xec"},
    {"wq", "\xb5\xad\xb9\xe6"},
    {"w*", "\xb5\xbf\xcc\xe4\xbb\xec\xa1\xa6\xb4\xd8\xb7\xb8\xc2\xe5\xcc\xbe\xbb\xec"},
    {"zkk", "\xb5\xad\xb9\xe6"},
    {"*", "\xa4\xbd\xa4\xce\xc2\xbe"},
};
// dpos_dispname returns the row's position, so a row added in the middle shifts the index of those
// after it; this number has to be changed along with the table.
static_assert(sizeof dposdisp_ej / sizeof dposdisp_ej[0] == 62, "every display row");

// The dref values already listed by the running dshow_list call. Both passes share the list, so
// the second adds only entries that the first did not reach.
uint32_t shown[DSHOW_SHOWN];
int nshown;

// The tag of an item: the bytes after its first 0x02 up to a blank, LF or
// the end; an item without one counts as from a common dictionary.
std::string_view item_tag(std::string_view item)
{
    size_t t = item.find('\x02');
    if (t == std::string_view::npos)
        return "c";
    std::string_view tag = item.substr(t + 1);
    size_t e = tag.find_first_of(" \n");
    // With no blank or LF after the tag, e is npos and substr returns all the rest.
    return tag.substr(0, e);
}

// Packs the kept items one after another into a buffer the caller owns, each with its own NUL, and
// notes where each starts. Offsets fit 16 bits because DSHOW_GATHER is 4096; a larger buffer
// beyond 65536 bytes would need a wider type.
struct gather {
    char *text;
    uint16_t *offs;
    size_t used = 0;
    int n = 0;
    bool full = false;

    // Splits a text at blanks and LFs and keeps every item of kind u, t or c.
    void scan(std::string_view s)
    {
        while (!s.empty() && !full) {
            size_t e = s.find_first_of(" \n");
            std::string_view item = s.substr(0, e);
            s = e == std::string_view::npos ? std::string_view() : s.substr(e + 1);
            // Neighbouring separators give empty items, which are not translations.
            if (item.empty())
                continue;
            if (item_tag(item).find_first_of("utc") == std::string_view::npos)
                continue;
            // The two limits act differently. At 100 items full is set and all gathering stops;
            // when only the bytes run out, the rest of this text is dropped but full stays false,
            // so a later text may still add an item short enough to fit.
            if (n >= DSHOW_ITEMS || used + item.size() + 1 > DSHOW_GATHER) {
                full = n >= DSHOW_ITEMS;
                return;
            }
            std::memcpy(text + used, item.data(), item.size());
            text[used + item.size()] = '\0';
            offs[n++] = static_cast<uint16_t>(used);
            // The extra byte is the NUL: after a first item of 4 bytes the next one starts at
            // offset 5.
            used += item.size() + 1;
        }
    }
};

} // namespace

int dpos_dispname(int, const char *pos, char *out)
{
    out[0] = '\0';
    int n = static_cast<int>(sizeof dposdisp_ej / sizeof dposdisp_ej[0]);
    for (int i = 0; i < n; ++i)
        if (wcmatch(pos, dposdisp_ej[i].pattern) == 0) {
            // Copies at most 63 bytes, and the next line ends the name even when strncpy has cut
            // it, so out must hold 64 bytes.
            std::strncpy(out, dposdisp_ej[i].name, 63);
            out[63] = '\0';
            return i;
        }
    return -1;
}

// Turns the letters and numbers after the first 0x02 into bracketed marks: a tag "u2c" becomes
// "(u2)(c)". An item without a tag gives an empty string.
void dshow_marks(const char *item, char *out)
{
    out[0] = '\0';
    const char *p = std::strchr(item, '\x02');
    if (!p)
        return;
    size_t len = 0;
    for (++p; *p && *p != '\n'; ++p) {
        if (!std::strchr("utcgyk", *p))
            continue;
        size_t digits = 0;
        while (p[1 + digits] >= '0' && p[1 + digits] <= '9')
            ++digits;
        // Checked before anything is written, so a mark goes in whole or not at all. A plain mark
        // needs three bytes and the NUL; at len 95 the sum reaches 100 and the list ends with the
        // marks it has.
        if (len + digits + 5 >= DSHOW_MARKS)
            return;
        out[len++] = '(';
        out[len++] = *p;
        std::memcpy(out + len, p + 1, digits);
        len += digits;
        out[len++] = ')';
        out[len] = '\0';
        // Steps over the number just copied, and the loop's own step then reaches the next letter.
        p += digits;
    }
}

// Answers only same or different; the 1 carries no order, so this cannot serve as a sort
// comparison.
int dshow_keycmp(const char *a, const char *b)
{
    if (std::strcmp(a, b) == 0)
        return 0;
    auto base = [](const char *k) {
        size_t n = std::strlen(k);
        if (n >= 3 && k[n - 3] == '(' && (k[n - 2] == 't' || k[n - 2] == 'c') && k[n - 1] == ')')
            n -= 3;
        return n;
    };
    size_t la = base(a), lb = base(b);
    if (la != lb)
        return 1;
    return std::memcmp(a, b, la) == 0 ? 0 : 1;
}

// Finds the row by a linear search and either creates it or widens it. The key is first brought
// into its stored form, with bit 7 set and cut to 599 bytes, because the rows hold that form and
// would not match otherwise.
int dshow_merge(const char *key, const char *marks, const uint16_t *codes, int ncode, int score)
{
    char k[DSHOW_KEY];
    size_t n = 0;
    for (; n < DSHOW_KEY - 1 && key[n]; ++n)
        k[n] = static_cast<char>(key[n] | 0x80);
    k[n] = '\0';
    dshowrow *row = nullptr;
    for (int i = 0; i < dshownrow && !row; ++i)
        if (dshow_keycmp(dshowrows[i].key, k) == 0)
            row = &dshowrows[i];
    // Keeps each code once, in order of arrival, and silently drops new ones when the row has
    // five.
    auto addcodes = [&](dshowrow *r) {
        for (int i = 0; i < ncode; ++i) {
            bool have = false;
            for (int j = 0; j < r->ncode && !have; ++j)
                have = r->codes[j] == codes[i];
            if (!have && r->ncode < 5)
                r->codes[r->ncode++] = codes[i];
        }
    };
    if (!row) {
        // The refusal comes before any write, so a full table is left unchanged.
        if (dshownrow >= DSHOW_ROWS)
            return 1;
        row = &dshowrows[dshownrow];
        // The row may hold data of an earlier entry. Clearing it also sets ncode to 0 for addcodes
        // and supplies the final NUL that strncpy omits for long marks.
        std::memset(row, 0, sizeof *row);
        std::memcpy(row->key, k, n + 1);
        std::strncpy(row->marks, marks, DSHOW_MARKS - 1);
        addcodes(row);
        row->score = score;
        // Takes the index before the increment, so the first row gets 0; dshow_cmp uses it to
        // settle equal scores.
        row->order = dshownrow++;
        return 0;
    }
    // Each mark once: an item whose tag names several dictionaries (a
    // translation merged from a user and a common record reads "cu") adds
    // only the marks the row lacks, in its order.
    size_t have = std::strlen(row->marks);
    // Walks the new marks one bracket pair at a time: a row with "(c)" that is given "(c)(u)"
    // skips the first and ends as "(c)(u)".
    for (const char *m = marks; *m == '(';) {
        const char *e = std::strchr(m, ')');
        if (!e)
            break;
        size_t len = static_cast<size_t>(e - m) + 1;
        std::string_view mark(m, len);
        // The brackets are part of the search, so "(u)" is not mistaken for a piece of "(u2)". A
        // mark that does not fit is passed over, and a shorter one after it may still be added.
        if (std::string_view(row->marks, have).find(mark) == std::string_view::npos &&
            have + len < DSHOW_MARKS) {
            std::memcpy(row->marks + have, m, len);
            have += len;
            row->marks[have] = '\0';
        }
        m = e + 1;
    }
    addcodes(row);
    if (score > row->score)
        row->score = score;
    return 0;
}

// Works in two stages: everything is scanned into raw in source order, then copied to the caller's
// buffer by kind. The static buffers mean that a second call overwrites the first one's working
// data.
int dtrans_gather(int node, char *text, uint16_t *offs)
{
    static char raw[DSHOW_GATHER];
    static uint16_t rawoffs[DSHOW_ITEMS];
    gather g{raw, rawoffs};
    const swrec &sw = msw_node(node);
    // The length is bounded by the field because the stored target need not end with a NUL.
    g.scan(std::string_view(sw.target, strnlen(sw.target, sizeof sw.target)));
    static char lines[DSHOW_ITEMS][DLINK_LINE];
    for (int s : {0, 2, 4}) {
        if (g.full || sw.sect[s] <= 0)
            continue;
        int nl = dlink_lines(sw.sect[s], lines, DSHOW_ITEMS);
        for (int i = 0; i < nl && !g.full; ++i)
            g.scan(lines[i]);
    }
    // Regrouped by kind: each item once, in the first group its tag names.
    int n = 0;
    size_t used = 0;
    // An item's group is the first of u, t and c in its tag, so "cu" goes to the c group and "gu"
    // to the u group. Each item matches exactly one turn, so the copy takes the same number of
    // bytes as raw and needs no limit check. Order within a group is kept.
    for (char kind : {'u', 't', 'c'}) {
        for (int i = 0; i < g.n; ++i) {
            std::string_view item(raw + rawoffs[i]);
            std::string_view tag = item_tag(item);
            size_t first = tag.find_first_of("utc");
            if (first == std::string_view::npos || tag[first] != kind)
                continue;
            std::memcpy(text + used, item.data(), item.size() + 1);
            offs[n++] = static_cast<uint16_t>(used);
            used += item.size() + 1;
        }
    }
    return n;
}

int dshow_node(int node, char **buf, int *size, int *used)
{
    const swrec &sw = msw_node(node);
    std::string word = morgsw_get(node);
    // One byte longer than the five that are copied, so that a code filling the whole field still
    // ends.
    char pos[6];
    std::memcpy(pos, sw.pos, 5);
    pos[5] = '\0';
    char posname[64];
    dpos_dispname(0, pos, posname);
    bool prio = prd_op(3, word.c_str(), pos) == 1;
    bool masked = maskdic_op(word.c_str(), pos, "", 5) == 1 &&
                  pcmatch(&sw.pclist, "IDW", "y") == 0;
    std::string text;
    // Written before every block but the first, so the text never ends with a separator.
    if (*used > 0)
        text += '\x14';
    // Empty fields are written too, since a reader finds a field by counting the 0x11 bytes.
    for (const std::string &f : {word, std::string(pos), std::string(),
                                 std::string(prio ? "*" : " "), std::string(masked ? "#" : " "),
                                 word, std::string(posname), std::string()}) {
        text += f;
        text += '\x11';
    }
    // Drops the previous entry's rows, which are already in the output text.
    dshownrow = 0;
    static char items[DSHOW_GATHER];
    static uint16_t offs[DSHOW_ITEMS];
    int n = dtrans_gather(node, items, offs);
    for (int i = 0; i < n; ++i) {
        const char *item = items + offs[i];
        char marks[DSHOW_MARKS];
        dshow_marks(item, marks);
        uint16_t codes[DTFLD_CODES];
        int ncode = 0, xflag = 0;
        dtfld_parse(item, codes, DTFLD_CODES, &ncode, &xflag);
        const char *tab = std::strchr(item, '\t');
        if (tab && std::strstr(tab, "mrg=n1"))
            continue;
        static jm_cand cand;
        // These structures are static and keep the last item's values, so they are cleared for
        // each item; the zeros also end the target when strncpy cuts it.
        std::memset(&cand, 0, sizeof cand);
        std::memcpy(cand.pos, pos, 5);
        std::strncpy(cand.target, item, sizeof cand.target - 1);
        pcempty(&cand.pc);
        int16_t index = -1;
        static jm_form form;
        static jm_choice choice;
        std::memset(&form, 0, sizeof form);
        jm_gen(&cand, &index, 0, &form, &choice);
        // Has to run before the merge: it may reorder codes best first, and the merge stores them
        // in the order it finds.
        int score = dtfld_score(codes, ncode, marks, xflag);
        // The result can be ignored here, because at most 100 items arrive and the table holds 256
        // rows.
        dshow_merge(form.form, marks, codes, ncode, score);
    }
    // Sorts indexes instead of the large rows, which stay where dshow_cmp looks them up.
    int order[DSHOW_ROWS];
    for (int i = 0; i < dshownrow; ++i)
        order[i] = i;
    // Without a field filter the rows keep their creation order, which follows the u, t, c
    // grouping of the items.
    if (dtfld_filter && dshownrow >= 2)
        std::stable_sort(order, order + dshownrow, dshow_cmp);
    for (int i = 0; i < dshownrow; ++i) {
        const dshowrow &row = dshowrows[order[i]];
        if (i)
            text += '\x13';
        text += row.key;
        text += '\x12';
        text += row.marks;
        if (row.ncode > 0) {
            char names[DTFLD_NAMES];
            dtfld_names(row.codes, row.ncode, names);
            text += '|';
            text += names;
        }
    }
    // The block is built completely in text and appended by a single call.
    return dapi_bufcat(buf, size, text.c_str(), used) != 0 ? 1 : 0;
}

int dshow_list(const char *word, char **buf, int *size)
{
    if (*buf && *size > 0)
        (*buf)[0] = '\0';
    int used = 0;
    // Stands before the length check, so a buffer that cannot grow is reported even for a headword
    // that is too long.
    if (dapi_bufcat(buf, size, "", &used) != 0)
        return 1;
    if (std::strlen(word) >= DSEARCH_WORD)
        return 0;
    nshown = 0;
    // The settings are read again on each call, and before any node is scored.
    dtfld_setup();
    for (int pass = 0; pass < 2; ++pass) {
        int r = pass == 0 ? dlk_rd_wordana(word) : dlk_rd_wordraw(word);
        // When the second pass fails here, the blocks of the first pass are still in *buf.
        if (r == -7)
            return -7;
        for (int node = 1; node < msw_count(); ++node) {
            const swrec &sw = msw_node(node);
            if (sw.word[0] == '\0' || sw.span == 0 || sw.dref == 0)
                continue;
            bool seen = false;
            for (int i = 0; i < nshown && !seen; ++i)
                seen = shown[i] == sw.dref;
            // After 398 entries the remaining nodes are passed over without an error.
            if (seen || nshown >= DSHOW_SHOWN)
                continue;
            shown[nshown++] = sw.dref;
            if (dshow_node(node, buf, size, &used) != 0)
                return 1;
        }
    }
    return 0;
}
