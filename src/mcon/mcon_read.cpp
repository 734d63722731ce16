// The sentence reader: one sentence of the loaded text per call.
//
// Characters come from dapi_getc and go through the character machine
// (mcon_char.cpp), which stores finished words with mcon_addword: each word
// is entered in sntwtbl and analysed at once (mcon_wordupd, through the
// morphology table).  When the machine decides that the sentence ends, the
// reader cuts the table at the right word, keeps the words that belong to
// the next sentence for the next call, finishes the sentence (msent_out:
// marks, end word, mconcode) and returns.
//
//   call ──► carried words back in front (by the state that left them)
//     │            └─ a carried line that is a sentence of its own: return
//     └─► read: byte ─► machine ─► limits ─► decision?
//                                        ├ no: next byte (end of unit, no word: 1)
//                                        └ yes: cut, carry the rest, finish, return 0
//
// A refused end word leaves that sentence out: the call returns -1 for it
// (913), and the words carried over start the next call as after any
// other sentence.
#include <algorithm>
#include <cstring>

#include "env/custom.h"
#include "env/derr.h"
#include "env/dsw.h"
#include "env/dtext.h"
#include "env/epoch.h"
#include "mcon/mcon.h"
#include "mcon/mcon_int.h"
#include "mcon/mcon_morph.h"
#include "prop/pclist.h"

mcon_rstate mcr = [] {
    mcon_rstate s{};
    s.sentmode = 1;
    s.carryfrom = -1;
    return s;
}();
uint32_t mcon_wpos[SNTW_MAX];
uint8_t mcon_windent[SNTW_MAX];
uint8_t mcon_wblank[SNTW_MAX];
uint8_t msentattr = 0;
char mconcode[MCON_CODESZ];
int mcon_rfirst = 0, mcon_rcount = 0;

namespace {

using uc = unsigned char;

struct mcon_memo_t {
    bool valid;
    int index, cont;
    uint16_t flags;
    char text[40];
    int result;
    int nodes;
    int first, count;
} mcon_memo;

uint8_t mlastcr = 0;   // the previous byte was a CR (a following LF is the same line end)

void mnewtable()
{
    for (sntword &w : sntwtbl) {
        w.text[0] = 0;
        w.flags = 0;
    }
    mcon_count = 0;
    msentattr = 0;
    mcr.extra = 0;
    mcr.brdepth = 0;
    mcr.qdepth = 0;
    mcr.pend = 0;
}

void mreset(int single)
{
    uint16_t sentmode = mcr.sentmode;
    mcr = mcon_rstate{};
    mcr.sentmode = sentmode;
    mcr.single = static_cast<uint8_t>(single);
    mcr.inlead = 1;
    mcr.carryfrom = -1;
    mlastcr = 0;
    mnewtable();
    std::memset(mcon_wpos, 0, sizeof mcon_wpos);
    std::memset(mcon_windent, 0, sizeof mcon_windent);
    std::memset(mcon_wblank, 0, sizeof mcon_wblank);
}

// The capitalisation modes from the settings, found by name again only
// when the settings have changed since the last look-up (the modes are
// still set every time: others may have set them).
void mcaps()
{
    static ep_memo memo{"capitalisation settings", ep_bit(EP_SETTINGS)};
    static int captext = 1, captitle = 2;
    if (ep_memo_use(memo) != EP_USE) {
        captext = cenv_cmp("MCON_CAP_TEXT", "No") == 0     ? 0
                  : cenv_cmp("MCON_CAP_TEXT", "word") == 0 ? 2
                  : cenv_cmp("MCON_CAP_TEXT", "all") == 0  ? 3
                                                           : 1;
        captitle = cenv_cmp("MCON_CAP_TYTLE", "No") == 0     ? 0
                   : cenv_cmp("MCON_CAP_TYTLE", "head") == 0 ? 1
                                                             : 2;
    }
    mcon_captext = captext;
    mcon_captitle = captitle;
}

// Moves n words from index `from` to the front of the table with their
// per-word arrays; the table is cleared after them.
void mmovefront(int from, int n)
{
    if (from > 0)
        for (int i = 0; i < n; ++i) {
            sntwtbl[i] = sntwtbl[from + i];
            mcon_wpos[i] = mcon_wpos[from + i];
            mcon_windent[i] = mcon_windent[from + i];
            mcon_wblank[i] = mcon_wblank[from + i];
        }
    for (int i = n; i < SNTW_MAX; ++i) {
        sntwtbl[i].text[0] = 0;
        sntwtbl[i].flags = 0;
    }
    mcon_count = n;
}

bool allflag(int n, uint16_t bit)
{
    for (int i = 0; i < n; ++i)
        if (!(sntwtbl[i].flags & bit))
            return false;
    return true;
}

// Sentence-level marks on the finished sentence of n words.
void msent_marks(int n)
{
    for (int i = 1; i < n; ++i)
        if (sntwtbl[i].flags & SNTW_LISTMARK) {
            for (int j = i; j < n; ++j)
                sntwtbl[j].flags &= static_cast<uint16_t>(~(SNTW_LISTMARK | SNTW_WHOLE));
            mcon_restore(i);
            break;
        }
    const char *last = n > 0 ? sntwtbl[n - 1].text : "";
    bool semi = last[0] == ';' || last[0] == ':';
    bool mark = ((sntwtbl[0].flags & SNTW_LISTMARK) && n > 1 && !(sntwtbl[1].flags & SNTW_LISTMARK)) || semi ||
                mcr.prevsemi || mcr.carrystate == MST_LINE || mcr.carrystate == MST_BEFORE;
    if (mark) {
        for (int i = 0; i < n; ++i)
            sntwtbl[i].flags |= SNTW_SENTMARK;
        for (int k = 0, nn = mcon_mtab->nodes(); k < nn; ++k)
            mcon_mtab->nodeflags(k, SNTW_SENTMARK, 0);
    }
    mcr.prevsemi = semi;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && !std::strcmp(sntwtbl[i - 1].text, "\x05"))
            sntwtbl[i].flags |= SNTW_ATTACHED;
        if (!std::strcmp(sntwtbl[i].text, "\x06"))
            sntwtbl[i].flags |= SNTW_ATTACHED;
    }
}

void mattr_complete(int n)
{
    (void)n;
    if (mcr.newblock || mcon_wblank[0] > 0 || (sntwtbl[0].flags & SNTW_LISTMARK))
        msentattr |= 1;
    int b = mcon_windent[0];
    if (b > 0) {
        int k = (b + 1) / 2;
        int code = b > 30 || k >= 15 ? 15 : k <= 7 ? k : k + 1;
        if (code > 15)
            code = 15;
        msentattr = static_cast<uint8_t>((msentattr & ~0x1E) | (code << 1));
    }
    int e = mcon_wblank[0] > 7 ? 7 : mcon_wblank[0];
    msentattr = static_cast<uint8_t>((msentattr & 0x1F) | (e << 5));
}

} // namespace

void mcon_endmark()
{
    const mcon_morph *m = mcon_mtab;
    int nodes = m->nodes();
    if (nodes == 0)
        return;
    // The first links from the start node, bounded by the node count (a
    // path visits each node once; a damaged lattice may loop).
    int node = 0;
    mcon_node v;
    for (int steps = 0; steps < nodes; ++steps) {
        int nx = m->link(node, 0, 0);
        if (nx <= 0)
            break;
        node = nx;
        if (m->node(node, &v) != 0 || !v.word[0])
            break;
    }
    for (int k = 0;; ++k) {
        int p = m->link(node, k, 1);
        if (p <= 0)
            break;
        m->nodeprop(p, "mcend", "y", PC_APPEND);
    }
}

namespace {

void mfirstnum_fix()
{
    const mcon_morph *mt = mcon_mtab;
    int nodes = mt->nodes();
    if (!(sntwtbl[0].flags & SNTW_LISTMARK) || !sntwtbl[1].text[0] || nodes < 2)
        return;
    if (!misdigits(sntwtbl[0].text) && !misdecimal(sntwtbl[0].text))
        return;
    mcon_node v;
    for (int k = 0;; ++k) {
        int m = mt->link(1, k, 0);
        if (m < 0 || m >= nodes)
            break;
        mt->node(m, &v);
        if (!std::strcmp(v.pos, "nu")) {
            sntwtbl[0].flags &= static_cast<uint16_t>(~SNTW_LISTMARK);
            mt->nodeflags(1, 0, SNTW_LISTMARK);
            mt->node(1, &v);
            if (!std::strcmp(v.pos, "x"))
                mt->nodepos(1, "dig");
            break;
        }
    }
}

// Clears the table, the raw word and the state after an abandoned sentence.
void mabandon()
{
    mnewtable();
    mcr.rawlen = 0;
    mcr.raw[0] = 0;
    mcr.state = MST_READ;
    mcr.carryn = 0;
    mcr.carryfrom = -1;
    mcr.leftn = 0;
}

// Finishes the sentence of the first n words: 0 done, -1 refused (a
// sentence of marks only, or one the end-of-sentence stages refuse, 913).
int msent_out(int n)
{
    if (n > SNTW_MAX - 1)
        n = SNTW_MAX - 1;
    if (n == mcon_count && n >= 1) {
        const char *w = sntwtbl[n - 1].text;
        if (misupper(uc(w[0])) && w[1] == '.' && !w[2]) {
            minitial_split();
            n = mcon_count;
        }
    }
    if (n > SNTW_MAX - 1)
        n = SNTW_MAX - 1;
    sntwtbl[n].text[0] = 0;
    sntwtbl[n].flags = 0;
    mcon_count = n;
    if (n > 0 && mcon_captext != 2 && mcon_captext != 3 && !(sntwtbl[0].flags & SNTW_TITLE) &&
        std::strchr(".?!:", sntwtbl[n - 1].text[0]) && sntwtbl[n - 1].text[0]) {
        bool lower = false;
        for (int i = 0; i < n && !lower; ++i)
            for (const char *p = sntwtbl[i].text; *p; ++p)
                if (mislower(uc(*p)))
                    lower = true;
        if (!lower) {
            for (int i = 0; i < n; ++i)
                sntwtbl[i].flags |= SNTW_CAPFOLD;
            mcon_restore(0);
        }
    }
    msent_marks(n);
    mattr_complete(n);
    if (mcon_wordupd(n, 1) != 0) {
        // The end-of-sentence stages refused this sentence (its lattice
        // full): it alone is left out.  The words after it stay where they
        // are for the next call, as after a sentence that was returned, so
        // no later text is lost with it.
        derr_set(DERR_ENSENTLONG);
        mconcode[0] = static_cast<char>(255);
        mconcode[1] = 0;
        mcr.dq = 0;
        mcr.sq = 0;
        mcr.endpos = n > 0 ? mcon_wpos[n - 1] : 0;
        return -1;
    }
    if (mcr.sentmode)
        mcon_endmark();
    bool marks = n > 0;
    for (int i = 0; i < n && marks; ++i)
        marks = misopenmark(sntwtbl[i].text) || misclosemark(sntwtbl[i].text);
    for (int i = 0; i < n && marks; ++i)
        marks = sntwtbl[i].text[1] == 0;
    if (marks) {
        // Nothing but mark bytes (control codes): the sentence is refused.
        derr_set(DERR_SEARCHCTRL);
        mabandon();
        return -1;
    }
    mconcode_build();
    mcr.dq = 0;
    mcr.sq = 0;
    mcr.endpos = n > 0 ? mcon_wpos[n - 1] : 0;
    return 0;
}

// Keeps words [n, count) for the next call (the entry at n is overwritten
// by the end marker) and finishes the sentence of the first n words.
int mcut_carry(int n, uint8_t st)
{
    int cnt = mcon_count;
    if (n < cnt) {
        std::memcpy(mcr.carry, sntwtbl[n].text, sizeof mcr.carry);
        mcr.carryflags = sntwtbl[n].flags;
        mcr.carryfrom = static_cast<int16_t>(n);
        mcr.carryn = static_cast<int16_t>(cnt - n);
    } else {
        mcr.carryfrom = -1;
        mcr.carryn = 0;
    }
    mcr.carrystate = st;
    return msent_out(n);
}

// The first word that is a single end-punctuation byte, or -1.
int mfirst_punct(int n)
{
    for (int i = 0; i < n; ++i)
        if (mispunct1(sntwtbl[i].text))
            return i;
    return -1;
}

// Ends a sentence for the decision in mcr.state: 1 a sentence is ready,
// -1 refused (left out; the words after it are carried as after any other).
int mdecide(bool eou)
{
    uint8_t st = mcr.state;
    bool atline = mcr.lineenddec;
    mcr.state = MST_READ;
    mcr.lineenddec = 0;
    int cnt = mcon_count;
    if (st == MST_BEFORE && mcr.pend < cnt) {
        const char *w = sntwtbl[mcr.pend].text;
        if (mislower(uc(w[0])) && w[1])
            st = MST_END;
    }
    int r;
    switch (st) {
    case MST_HEAD:
    case MST_ITEM:
    case MST_SAMELIST:
    case MST_NUMITEM:
    case MST_LABEL:
    case MST_BEFORE:
    case MST_PARA:
    case MST_LISTEND: {
        int p = mcr.pend;
        if (p <= 0 || p > cnt)
            p = cnt;
        if (st == MST_SAMELIST || st == MST_LABEL || st == MST_LISTEND) {
            mcr.newblock = 1;
            mcr.nextblock = 1;
        }
        if (st == MST_PARA)
            mcr.nextblock = 1;
        mcr.carryline = atline;
        r = mcut_carry(p, st);
        break;
    }
    case MST_LIMIT: {
        int k = mfirst_punct(cnt);
        if (k >= 0) {
            for (int i = 0; i <= k; ++i)
                sntwtbl[i].flags &= static_cast<uint16_t>(~SNTW_QUOTE);
            mcon_restore(0);
            r = mcut_carry(k + 1, st);
        } else {
            std::memcpy(mcr.raw, mcr.saved, sizeof mcr.saved);
            mcr.raw[39] = 0;
            mcr.rawlen = static_cast<uint8_t>(std::strlen(mcr.raw));
            r = mcut_carry(cnt, st);
        }
        break;
    }
    case MST_ABBR: {
        int k = 1;
        if (cnt >= 2 && !std::strcmp(sntwtbl[cnt - 1].text, "\"")) {
            const char *b = sntwtbl[cnt - 2].text;
            if (std::strlen(b) >= 2 && mallpunct(b))
                k = 0;
        }
        if (k && cnt > 0)
            sntwtbl[cnt - 1].flags |= SNTW_LOWFIRST;
        r = mcut_carry(cnt - k, st);
        break;
    }
    case MST_QUOTE:
        if (cnt >= 3) {
            sntwtbl[cnt - 2].flags |= SNTW_LOWFIRST;
            r = mcut_carry(cnt - 2, st);
        } else {
            r = mcut_carry(cnt, st);
        }
        break;
    case MST_REFUSED:
        r = mcut_carry(cnt, st);
        break;
    default:
        if (st == MST_LINE) {
            mcr.newblock = 1;
            mcr.nextblock = 1;
        }
        if (st == MST_NOTRANS && allflag(cnt, SNTW_WHOLE))
            mcr.newblock = 1;
        (void)eou;
        r = mcut_carry(cnt, st == MST_READ ? uint8_t(MST_END) : st);
        break;
    }
    return r < 0 ? -1 : 1;
}

// After a sentence was returned: the pending block marks move on.
void mnext_block()
{
    mcr.newblock = mcr.nextblock;
    mcr.nextblock = 0;
}

// Stores the pieces left over after a refusal as the first words.
void mstore_left()
{
    int n = mcr.leftn;
    mcr.leftn = 0;
    for (int i = 0; i < n; ++i) {
        char w[40];
        std::memcpy(w, mcr.lefttext[i], 40);
        uint16_t f = mcr.leftflags[i];
        if (mcon_addword(w, f) != 0) {
            mcr.state = MST_READ;
            if (mcon_count == 0 && mcon_addword(w, f | SNTW_WHOLE) == 0)
                continue;
            mcr.state = MST_READ;
            // refused again with words before it: it starts the next call
            for (int j = i; j < n; ++j) {
                std::memcpy(mcr.lefttext[j - i], mcr.lefttext[j], 40);
                mcr.leftflags[j - i] = mcr.leftflags[j];
            }
            mcr.leftn = static_cast<uint8_t>(n - i);
            mcr.state = mcon_count > 0 ? MST_REFUSED : MST_READ;
            if (mcon_count == 0)
                mcr.leftn = 0;
            return;
        }
    }
}

// The raw word that a limit set aside is read on (once reading goes on
// after the carried words); nothing is set aside afterwards.
void mraw_resume()
{
    if (mcr.saved[0] && mcr.rawlen == 0) {
        std::memcpy(mcr.raw, mcr.saved, sizeof mcr.saved);
        mcr.raw[sizeof mcr.saved - 1] = 0;
        mcr.rawlen = static_cast<uint8_t>(std::strlen(mcr.raw));
    }
    mcr.saved[0] = 0;
}

// The carried words back in front; 2 when they form a sentence of their
// own at once (already finished), 3 when that sentence was refused, 0 when
// reading goes on.
int mcarry_in()
{
    uint8_t st = mcr.carrystate;
    mcr.carrystate = 0;
    int from = mcr.carryfrom, n = mcr.carryn;
    mcr.carryfrom = -1;
    mcr.carryn = 0;
    mnext_block();
    if (from >= 0 && n > 0) {
        std::memcpy(sntwtbl[from].text, mcr.carry, sizeof mcr.carry);
        sntwtbl[from].flags = mcr.carryflags;
        int keepext = 0;
        mcr.brdepth = 0;
        mcr.qdepth = 0;
        switch (st) {
        case MST_ABBR:
        case MST_QUOTE: {
            char words[2][40];
            uint16_t fl[2];
            for (int i = 0; i < n && i < 2; ++i) {
                std::memcpy(words[i], sntwtbl[from + i].text, 40);
                fl[i] = sntwtbl[from + i].flags;
            }
            uint32_t pos[2] = {mcon_wpos[from], mcon_wpos[from + (n > 1)]};
            mnewtable();
            for (int i = 0; i < n && i < 2; ++i) {
                mcon_wpos[i] = pos[i];
                mcon_windent[i] = 0;
                mcon_wblank[i] = 0;
                mcon_depth(words[i]);
                if (mcon_addword(words[i], fl[i]) != 0)
                    break;
            }
            mcr.pend = 0;
            return 0;
        }
        default:
            break;
        }
        mmovefront(from, n);
        msentattr = 0;
        mcr.extra = static_cast<uint16_t>(keepext);
        mcr.pend = 0;
        for (int i = 0; i < n; ++i)
            mcon_depth(sntwtbl[i].text);
        mcon_restore(0);
        if (st == MST_LIMIT) {
            int k = mfirst_punct(mcon_count);
            if (k >= 0) {
                int r = mcut_carry(k + 1, st);
                if (r == 0)
                    return 2;
                if (r < 0)
                    return 3;
            }
            mraw_resume();
            return 0;
        }
        if (st == MST_LINE || st == MST_HEAD || st == MST_SAMELIST || st == MST_LABEL || st == MST_BEFORE)
            mcr.newblock = 1;
        bool ends = mcon_count > 0 && msentend();
        if (ends || st == MST_HEAD || st == MST_SAMELIST || st == MST_LABEL || st == MST_BEFORE ||
            st == MST_LISTEND) {
            int r = mcut_carry(mcon_count, ends ? uint8_t(MST_END) : st);
            if (r == 0)
                return 2;
            if (r < 0)
                return 3;
            return 0;
        }
        if (st == MST_PARA && mcr.carryline) {
            mcr.state = MST_AGAIN;
            mconchar(0);
        }
        // A list or numbered item is decided at its own line end, so the
        // carried words are a whole line: the line read next is a segment
        // of its own after them, as after a line end that decided nothing.
        if ((st == MST_ITEM || st == MST_NUMITEM) && mcr.carryline)
            mcr.pend = static_cast<int16_t>(mcon_count);
        return 0;
    }
    mnewtable();
    if (st == MST_REFUSED || mcr.leftn)
        mstore_left();
    if (st == MST_LIMIT)
        mraw_resume();
    mcr.saved[0] = 0;
    return 0;
}

// A sentence is ready: the pending block marks move on; 0.
int mresult()
{
    mnext_block();
    return 0;
}

} // namespace

void mcon_memo_clear() { mcon_memo.valid = false; }

void mcon_depth(const char *w)
{
    if (!w[1] && (w[0] == '[' || w[0] == '(' || w[0] == '{'))
        ++mcr.brdepth;
    else if (!w[1] && (w[0] == ']' || w[0] == '}' || w[0] == ')')) {
        if (mcr.brdepth > 0)
            --mcr.brdepth;
    }
    if (misopenmark(w))
        ++mcr.qdepth;
    else if (misclosemark(w) && mcr.qdepth > 0)
        --mcr.qdepth;
}

int mcon_lookup(int index, int cont)
{
    const sntword &e = sntwtbl[index];
    if (mcon_memo.valid && mcon_memo.index == index && mcon_memo.cont == cont && mcon_memo.flags == e.flags &&
        !std::strcmp(mcon_memo.text, e.text)) {
        if (mcon_memo.result == 0) {
            mcon_mtab->setnodes(mcon_memo.nodes);
            mcon_rfirst = mcon_memo.first;
            mcon_rcount = mcon_memo.count;
        }
        return mcon_memo.result;
    }
    int r = mcon_mtab->series(index, cont);
    mcon_memo.valid = true;
    mcon_memo.index = index;
    mcon_memo.cont = cont;
    mcon_memo.flags = e.flags;
    std::memcpy(mcon_memo.text, e.text, sizeof mcon_memo.text);
    mcon_memo.result = r;
    if (r == 0) {
        mcon_rfirst = mcon_mtab->first();
        mcon_rcount = mcon_mtab->count();
    }
    mcon_memo.nodes = mcon_mtab->nodes();
    mcon_memo.first = mcon_rfirst;
    mcon_memo.count = mcon_rcount;
    return r;
}

void mcon_suw(int i)
{
    const mcon_morph *mt = mcon_mtab;
    mcon_node s;
    // The text of words f..i, built once for each first word f: the nodes
    // of one analysis mostly share it, and the words do not change here.
    char joined[PC_TEXTMAX];
    const char *suw = nullptr;
    bool hyph = false;
    int built = -1;
    for (int k = mcon_rfirst; k < mcon_rfirst + mcon_rcount && mt->node(k, &s) == 0; ++k) {
        if (s.span == 0 || !s.word[0])
            continue;
        int f = s.span == 1 ? i : mt->pwlpos(s.position, i);
        if (f < 0 || f > i)
            f = i;
        if (f != built) {
            built = f;
            size_t len = 0;
            bool over = false;
            hyph = false;
            for (int j = f; j <= i; ++j) {
                size_t wl = std::strlen(sntwtbl[j].text);
                if (len + wl + 1 >= sizeof joined) {
                    over = true;
                    break;
                }
                if (j > f)
                    joined[len++] = ' ';
                std::memcpy(joined + len, sntwtbl[j].text, wl);
                len += wl;
                if (j < i && (sntwtbl[j].flags & SNTW_HYPHEN))
                    hyph = true;
            }
            joined[over ? 0 : len] = 0;
            suw = joined[0] && !std::strchr(joined, '.') ? joined : nullptr;
        }
        if (mcr.sentmode) {
            mt->nodeprop(k, "suw", suw, PC_SET);
            if (hyph)
                mt->nodeflags(k, 0x0020, 0);
        }
        if (sntwtbl[f].flags & SNTW_ATTACHED)
            mt->nodeflags(k, SNTW_ATTACHED, 0);
    }
}

bool mcon_casebits(uint16_t *flags, bool foldtitle)
{
    uint16_t f = *flags;
    bool put_back = false;
    if (f & SNTW_TITLE) {
        if (mcon_captitle == 2 && foldtitle)
            f |= SNTW_CAPFOLD;
        else if (mcon_captitle == 1 || mcon_captitle == 2)
            f = static_cast<uint16_t>((f & ~SNTW_CAPFOLD) | SNTW_LOWFIRST);
        else
            f &= static_cast<uint16_t>(~(SNTW_CAPFOLD | SNTW_LOWFIRST));
    } else if (mcon_captext == 1) {
        f |= SNTW_LOWFIRST;
        put_back = true;
    } else if (mcon_captext == 2 || mcon_captext == 3) {
        f |= SNTW_CAPFOLD;
    }
    *flags = f;
    return put_back;
}

int mcon_wordupd(int i, int cont)
{
    if (i < 0 || i >= SNTW_MAX)
        return -1;
    mcon_testbase = i == 0 ? 1 : mcon_mtab->nodes();
    sntword &e = sntwtbl[i];
    char keep[40];
    bool hy = std::strchr(e.text, '-') && std::strlen(e.text) > 2;
    if (hy)
        std::memcpy(keep, e.text, sizeof keep);
    uint16_t saved = e.flags;
    bool put_back = mcon_casebits(&e.flags, true);
    int r = mcon_lookup(i, cont);
    if (put_back)
        e.flags = saved;
    if (hy)
        std::memcpy(e.text, keep, sizeof keep);
    if (r != 0)
        return r;
    if (!e.text[0])
        return 0;
    mcon_suw(i);
    return 0;
}

void mcon_restore(int from)
{
    for (int i = from; i < mcon_count; ++i)
        if (mcon_wordupd(i, 1) != 0) {
            sntwtbl[i].flags |= SNTW_WHOLE;
            if (mcon_wordupd(i, 1) != 0) {
                mcon_count = i;
                break;
            }
        }
}

int mcon_addword(const char *word, uint16_t flags)
{
    int n = mcon_count;
    if (n >= SNTW_MAX - 1) {
        mcr.state = MST_REFUSED;
        return 1;
    }
    sntword &e = sntwtbl[n];
    std::strncpy(e.text, word, sizeof e.text - 1);
    e.text[sizeof e.text - 1] = 0;
    e.flags = flags;
    if (n == 0 && !mcon_memo.valid && mcr.sentmode == 1)
        pcreset();
    if (mcr.notrans)
        e.flags |= SNTW_WHOLE;
    int r = mcon_wordupd(n, 1);
    if (r != 0) {
        mcr.state = MST_REFUSED;
        return r;
    }
    if (mcon_mtab->cut(n) != 0)
        ++mcr.extra;
    mcon_count = n + 1;
    return 0;
}

void mconcode_build()
{
    mfirstnum_fix();
    size_t o = 0;
    int run = 1;
    auto put = [&](int b) {
        if (o < MCON_CODESZ - 2)
            mconcode[o++] = static_cast<char>(b);
    };
    // Each word's position is the first position at or after the running
    // one that a kept node starts at: the nodes' starts, read once and
    // sorted, are walked with the running position, which only grows.
    int starts[256];
    int nstart = 0, next = 0;
    mcon_node v;
    for (int k = 1, nn = mcon_mtab->nodes(); k < nn && nstart < 256 && mcon_mtab->node(k, &v) == 0; ++k)
        if (v.span)
            starts[nstart++] = v.position;
    std::sort(starts, starts + nstart);
    for (int i = 0; i < mcon_count && sntwtbl[i].text[0]; ++i) {
        sntword &w = sntwtbl[i];
        while (next < nstart && starts[next] < run)
            ++next;
        int p = next < nstart ? starts[next] : run;
        run = p + 1;
        char text[48];
        std::strcpy(text, w.text);
        if (w.flags & SNTW_HYPHEN) {
            size_t l = std::strlen(w.text);
            if (l + 1 < sizeof w.text && (l == 0 || w.text[l - 1] != '-')) {
                w.text[l] = '-';
                w.text[l + 1] = 0;
            }
            l = std::strlen(text);
            if (l == 0 || text[l - 1] != '-')
                std::strcat(text, "-");
        }
        if (dqmode == 0 && text[0] >= 1 && text[0] <= 6 && !text[1]) {
            static const uc back[] = {0, 0xA2, 0xA3, 0xF4, 0xF6, 0xEF, 0xEE};
            text[0] = static_cast<char>(back[uc(text[0])]);
        }
        put((p & 0x7F) | ((w.flags & SNTW_ATTACHED) ? 0x80 : 0));
        if (w.flags & SNTW_HASH)
            put('#');
        int c = mcon_mtab->cut(i);
        size_t tl = std::strlen(text);
        if (c > 0 && static_cast<size_t>(c) < tl) {
            for (int k = 0; k < c; ++k)
                put(uc(text[k]));
            put(0);
            put((run & 0x7F) | 0x80);
            ++run;
            for (size_t k = static_cast<size_t>(c); k < tl; ++k)
                put(uc(text[k]));
            put(0);
        } else {
            for (size_t k = 0; k < tl; ++k)
                put(uc(text[k]));
            put(0);
        }
    }
    mconcode[o++] = static_cast<char>(255);
    mconcode[o] = 0;
}

int mconsent(int first, int single)
{
    mcon_memo_clear();
    if (first) {
        mreset(single);
    } else {
        int r = mcarry_in();
        if (r == 2)
            return mresult();
        if (r == 3)
            return -1;
    }
    for (;;) {
        int c = dapi_getc();
        if (c == -1) {
            c = 255;
        } else if (c == 255) {
            continue;
        } else if (c == 13) {
            c = 0;
            mlastcr = 1;
        } else if (c == 0 && mlastcr) {
            mlastcr = 0;
            continue;
        } else {
            mlastcr = 0;
        }
        if (mcr.newtbl && mcon_count == 0) {
            mnewtable();
            mcr.newtbl = 0;
        }
        mconchar(c);
        if (mcr.state == MST_READ) {
            int n = mcon_count + mcr.extra;
            if (n > 96 || (mcon_count > 50 && mcon_mtab->nodes() > 190) ||
                (n > 80 && mcon_count > 0 && !std::strcmp(sntwtbl[mcon_count - 1].text, ","))) {
                mcr.state = MST_LIMIT;
                std::memcpy(mcr.saved, mcr.raw, sizeof mcr.saved);
                mcr.saved[39] = 0;
                mcr.rawlen = 0;
                mcr.raw[0] = 0;
            }
        }
        if (mcr.state == MST_READ && c != 255)
            continue;
        if (mcon_count == 0) {
            if (mcr.state == MST_REFUSED && mcr.leftn) {
                mcr.state = MST_READ;
                mstore_left();
                if (mcon_count > 0 || c != 255)
                    continue;
            }
            mcr.state = MST_READ;
            mcon_linereset();
            if (c == 255)
                return 1;
            continue;
        }
        if (mdecide(c == 255) < 0) {
            mnext_block();
            return -1;
        }
        return mresult();
    }
}

int mconread(int first, int single)
{
    mcaps();
    if (dtagreadsw && mcon_captext != 3)
        return mconread_alt(first, single);
    return mconsent(first, single);
}

int mconstr(const char *text, char *out)
{
    out[0] = 0;
    if ((text[0] && misdigits(text)) || malnum_us(text)) {
        if (std::strlen(text) >= MCONSTR_OUT)
            return -1;
        std::strcpy(out, text);
        return 0;
    }
    mcon_savestate();
    mcr.sentmode = 0;
    mreset(1);
    mcon_memo_clear();
    int rc = 0;
    for (const char *p = text;; ++p) {
        int c = uc(*p);
        bool stop = c == 0 || c == '\r';
        if (c == 255 || c == '\r' || c == '\n')
            c = 0;
        mconchar(c);
        if (stop || mcr.state == MST_END)
            break;
    }
    if (mcon_count + mcr.extra > 97)
        rc = -1;
    size_t len = 0;
    for (int i = 0; i < mcon_count && rc == 0; ++i) {
        size_t wl = std::strlen(sntwtbl[i].text);
        if (len + (i ? 1 : 0) + wl > MCONSTR_OUT - 1) {
            rc = -1;
            break;
        }
        if (i)
            out[len++] = ' ';
        std::memcpy(out + len, sntwtbl[i].text, wl);
        len += wl;
    }
    out[rc == 0 ? len : 0] = 0;
    mcon_loadstate();
    return rc;
}

namespace {
struct mcon_saved_t {
    mcon_rstate st;
    sntword tbl[SNTW_MAX];
    uint32_t wpos[SNTW_MAX];
    uint8_t windent[SNTW_MAX], wblank[SNTW_MAX];
    int count, captext, captitle;
    uint8_t attr;
    uint8_t lastcr;
    char code[MCON_CODESZ];
};
mcon_saved_t msaved;
} // namespace

void mcon_savestate()
{
    msaved.st = mcr;
    std::memcpy(msaved.tbl, sntwtbl, sizeof sntwtbl);
    std::memcpy(msaved.wpos, mcon_wpos, sizeof mcon_wpos);
    std::memcpy(msaved.windent, mcon_windent, sizeof mcon_windent);
    std::memcpy(msaved.wblank, mcon_wblank, sizeof mcon_wblank);
    std::memcpy(msaved.code, mconcode, sizeof mconcode);
    msaved.count = mcon_count;
    msaved.attr = msentattr;
    msaved.lastcr = mlastcr;
    for (int i = 0; i < SNTW_MAX; ++i)
        sntwtbl[i].flags = 0;
}

void mcon_loadstate()
{
    mcr = msaved.st;
    std::memcpy(sntwtbl, msaved.tbl, sizeof sntwtbl);
    std::memcpy(mcon_wpos, msaved.wpos, sizeof mcon_wpos);
    std::memcpy(mcon_windent, msaved.windent, sizeof mcon_windent);
    std::memcpy(mcon_wblank, msaved.wblank, sizeof mcon_wblank);
    std::memcpy(mconcode, msaved.code, sizeof mconcode);
    mcon_count = msaved.count;
    msentattr = msaved.attr;
    mlastcr = msaved.lastcr;
    mcr.sentmode = 1;
    mcon_memo_clear();
}

int mcon_state() { return mcr.carrystate; }
