// The per-call analysis driver: reads the next sentence of the loaded text
// under the dictionaries' read lock, has the path search choose the best
// part-of-speech sequence, and turns the lattice into one result record per
// node, the chosen sequence and the marked sentence text.
//
//   pcreset ─► lock R ─► [guarded] mconread ─► unlock R
//      │ no sentence: text exhausted? return count 0 : new paragraph, again
//      └ sentence ─► posseq_extract (pumps one message) ─► records ─► marked text
#include <cstring>

#include "api/dapi.h"
#include "mcon/mcon.h"
#include "morph/mswlist.h"
#include "morph/mtext.h"
#include "morph/ordrule.h"
#include "ejmtdic.h"
#include "env/derr.h"
#include "env/dlk.h"
#include "env/kcode.h"
#include "env/wcmatch.h"
#include "plat/plat.h"
#include "prop/pclist.h"
#include "plat/plat_guard.h"
#include "env/jcode.h"

namespace {

marec *dresbuf = nullptr;     // result records, grown never shrunk
int dressize = 0;             // records allocated
char *dmtxbuf = nullptr;      // marked text
size_t dmtxsize = 0;

struct tagrow {
    const char *pattern;
    const char *tag;
};

// First matching row wins; "*" catches every code.  The marks of the
// schema's punctuation codes beyond the full stop and the comma (brackets,
// semicolon, colon, quotes, dashes, ellipsis, slash) are punctuation too.
constexpr tagrow dclasstags[] = {
    {"v*", "VB"},     {"pp*", "VB"},    {"ps*", "VB"},    {"adj*", "ADJ"}, {"adb", "ADJ"},
    {"adv*", "ADV"},  {"ti*", "ADV"},   {"*dig*", "DIG"}, {"nam*", "NAM"}, {"np*", "PRN"},
    {"detp", "PRN"},  {"n*", "N"},      {"g", "N"},       {"aux", "AUX"},  {"deny", "DENY"},
    {"det", "DET"},   {"pd", "DET"},    {"w", "WH"},      {"cj*", "CJ"},   {"ie", "CJ"},
    {"pre*", "PREP"}, {"iont", "PREP"}, {"iot", "PREP"},  {"prcd", "PREP"}, {"cmm", "CMM"},
    {"pnc", "PNC"},   {"par*", "PNC"},  {"sb*", "PNC"},   {"wq", "PNC"},   {"sq", "PNC"},
    {"slsh", "PNC"},  {"*", "OTHR"},
};

// Copies an EUC-JP text into a field of n bytes, cut on a character
// boundary so that no half character remains.
void copy_cut(char *dst, size_t n, const char *src)
{
    size_t i = 0;
    const auto *s = reinterpret_cast<const unsigned char *>(src);
    while (s[i]) {
        size_t w = static_cast<size_t>(jc_euclead(s[i]));
        if (static_cast<size_t>(jc_euclen(src + i)) < w || i + w >= n)
            break;
        i += w;
    }
    std::memcpy(dst, src, i);
    dst[i] = '\0';
}

bool starts(const char *s, const char *p) { return std::strncmp(s, p, std::strlen(p)) == 0; }

// The class tag of a part-of-speech code: the first matching row of
// dclasstags.  The answer depends on the code alone, so it is kept per code
// (up to four bytes packed in a word) in a small table that never needs
// emptying; a code of five bytes or more is matched row by row.
const char *class_tag(const char *pos)
{
    struct slot {
        uint32_t key;
        int8_t row;   // -1 empty
    };
    static slot memo[256] = {};
    static bool ready = false;
    if (!ready) {
        for (slot &m : memo)
            m.row = -1;
        ready = true;
    }
    size_t n = strnlen(pos, 5);
    uint32_t key = 0;
    if (n <= 4)
        for (size_t i = 0; i < n; ++i)
            key |= static_cast<uint32_t>(static_cast<unsigned char>(pos[i])) << (8 * i);
    slot *m = n <= 4 ? &memo[(key ^ (key >> 11) ^ (key >> 19)) & 255] : nullptr;
    if (m && m->row >= 0 && m->key == key)
        return dclasstags[m->row].tag;
    int row = -1;
    for (size_t r = 0; r < sizeof dclasstags / sizeof dclasstags[0]; ++r)
        if (wcmatch(pos, dclasstags[r].pattern) == 0) {
            row = static_cast<int>(r);
            break;
        }
    if (row < 0)
        return "OTHR";
    if (m) {
        m->key = key;
        m->row = static_cast<int8_t>(row);
    }
    return dclasstags[row].tag;
}

} // namespace

int dapi_resgrow(int n)
{
    if (n <= dressize)
        return 0;
    auto *p = static_cast<marec *>(plat_realloc(dresbuf, sizeof(marec) * static_cast<size_t>(n)));
    if (!p)
        return 1;
    dresbuf = p;
    dressize = n;
    return 0;
}

int dapi_mtxgrow(size_t n)
{
    if (n <= dmtxsize)
        return 0;
    auto *p = static_cast<char *>(plat_realloc(dmtxbuf, n));
    if (!p)
        return 1;
    dmtxbuf = p;
    dmtxsize = n;
    return 0;
}

void dapi_resfree()
{
    plat_free(dresbuf);
    dresbuf = nullptr;
    dressize = 0;
    plat_free(dmtxbuf);
    dmtxbuf = nullptr;
    dmtxsize = 0;
}

void dapi_fmttag(char *classtag, int node, char *infltag)
{
    const swrec &sw = msw_node(node);
    const char *tag = class_tag(sw.pos);
    std::strcpy(classtag, tag);
    infltag[0] = '\0';
    if (!std::strcmp(tag, "VB")) {
        if (starts(sw.pos, "ps"))
            std::strcpy(infltag, "PS");
        else if (starts(sw.pos, "pp"))
            std::strcpy(infltag, "PP");
        else if (pcmatch(&sw.pclist, "tns", "pst") == 0)
            std::strcpy(infltag, "PAST");
        else if (pcmatch(&sw.pclist, "spcl", "3sp") == 0)
            std::strcpy(infltag, "3SP");
    } else if (!std::strcmp(tag, "ADJ") || !std::strcmp(tag, "ADV")) {
        if (pcmatch(&sw.pclist, "frm", "cmp") == 0)
            std::strcpy(infltag, "CMP");
        else if (pcmatch(&sw.pclist, "frm", "sup") == 0)
            std::strcpy(infltag, "SUP");
    } else if (tag[0] == 'N') {
        if (sw.number == 'p')
            std::strcat(infltag, "P");
        if (pcmatch(&sw.pclist, "frm", "pos") == 0)
            std::strcat(infltag, "G");
    }
}

int dapi_readsent()
{
    int r;
    for (;;) {
        pcreset();
        if (dlk_lock('R') < 0)
            return -2;
        dapi_setpump(0);
        bool ok = plat_guarded([&] { r = mconread(dapi_getfirst(), 0); });
        if (!ok) {
            // The reader was abandoned: give back every lock it held so
            // other processes are not shut out; the pump stays off until
            // the next text is loaded.
            derr_set(DERR_SYSTEM);
            dlk_release_all();
            return -2;
        }
        dapi_setpump(1);
        if (dlk_unlock('R') < 0)
            return -2;
        dapi_setfirst(0);
        if (r <= 0)
            return r;
        if (dapi_textended())
            return 1;
        dapi_setfirst(1);
        dapi_clrpara();
    }
}

int dapi_morphana(int *count, marec **recs, uint8_t **path, char **marked)
{
    *count = 0;
    // Every failure returned has a reason recorded: the reader's or
    // the path's own, else the general one.
    int r = dapi_readsent();
    if (r == 1)
        return 0;
    if (r < 0) {
        derr_set(DERR_SYSTEM);
        return -2;
    }
    if (posseq_extract(0, 0) < 0) {
        derr_set(DERR_SYSTEM);
        return -2;
    }
    int nodes = msw_count();
    if (dapi_resgrow(nodes)) {
        derr_set(DERR_NOMEM);
        return -2;
    }
    for (int i = 0; i < nodes; ++i) {
        marec &m = dresbuf[i];
        const swrec &sw = msw_node(i);
        std::memset(&m, 0, sizeof m);
        m.dref = sw.dref;
        copy_cut(m.word, sizeof m.word, sw.word);
        kc_toout(m.word);
        copy_cut(m.text, sizeof m.text, morgsw_get(i));
        kc_toout(m.text);
        m.position = sw.position;
        m.span = sw.span;
        copy_cut(m.pos, sizeof m.pos, sw.pos);
        dapi_fmttag(m.classtag, i, m.infltag);
        m.next = sw.next;
        m.prev = sw.prev;
        m.pclist = sw.pclist;
    }
    *count = nodes;
    *recs = dresbuf;
    *path = posseq;

    int code = 0;
    int n = mtext_build(&code);
    const char *chars = mtext_chars();
    const uint8_t *flags = mtext_flags();
    size_t len = std::strlen(chars);
    if (dapi_mtxgrow(len + 4)) {
        derr_set(DERR_NOMEM);
        return -2;
    }
    size_t cut = n < 0 ? 0 : (static_cast<size_t>(n) < len ? static_cast<size_t>(n) : len);
    std::memcpy(dmtxbuf, chars, cut);
    dmtxbuf[cut] = '\0';
    for (size_t i = 0; i < cut; ++i)
        if (flags[i] & 1)
            dmtxbuf[i] = static_cast<char>(static_cast<unsigned char>(dmtxbuf[i]) | 0x80);
    kc_toout(dmtxbuf);
    *marked = dmtxbuf;
    return 0;
}
