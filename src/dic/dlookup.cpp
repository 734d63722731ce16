// dlookup1: the look-up of one key in one open dictionary, and the key
// builder dwords_split.
//
// Order of a look-up:
//
//   phrase table (didiom_srch) --answered--> result / records
//        | last word not a root
//   word filter (dexist2) --absent--> 0
//        |
//   dpage_get(last word) -> scan slots for the first full match
//        |                   (binary search to the first slot whose last word
//        |                   does not sort before the key's, then slot by slot;
//        |                   stops at the first entry sorting after the key)
//   collect the item: same headword, following slots and pages, through
//   continuation pages, at most DREC_MAX records
//        |
//   each record: patch (common dictionaries), source tagging, labels
//
// `matched` tells the caller how many key words the entry at which the
// search stopped matched (n - 1 after a full match of n words).
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dic/dicfile.h"
#include "dic/dcache.h"
#include "dic/dlookup.h"
#include "dic/drecdec.h"
#include "dic/dresident.h"
#include "dic/dtwtag.h"
#include "dic/dpatch.h"
#include "env/derr.h"
#include "env/dsw.h"


namespace {

const uint8_t *dirrec(const dicfile &d, int r) { return d.dir + static_cast<size_t>(r) * DDIR_REC; }

int slot_text(const uint8_t *pg, int s) { return rd_les16(pg + s * DIC_SLOT + DSLOT_TEXT); }

// True when slot 0 of the page holds an entry that continues in the next.
bool continues(const uint8_t *pg)
{
    return slot_text(pg, 0) >= 0 && slot_text(pg, 1) < 0 && pg[DIC_SLOT + DSLOT_POS] == 0;
}

// Headword of slot s of the page in cache slot cs (s below the page's
// slots in use); false when damaged.
bool slot_head(int cs, int s, std::string_view *hw)
{
    const dcache_heads &h = dcache_head[cs];
    if (s >= h.bad)
        return false;
    *hw = std::string_view(reinterpret_cast<const char *>(dcache_page[cs]) + DIC_TEXT_OFF + h.off[s],
                           h.len[s]);
    return true;
}

// The first slot from s on whose last word does not sort before the key's
// last word, by binary search: the slots passed over all sort before the
// key, as the scan would have found one by one.  The search stops at the
// page's first damaged slot, so that the scan still reports it.
int skip_before(int cs, int s, std::string_view key0)
{
    const dcache_heads &h = dcache_head[cs];
    const char *text = reinterpret_cast<const char *>(dcache_page[cs]) + DIC_TEXT_OFF;
    int lo = s, hi = h.bad;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        std::string_view last(text + h.off[mid] + h.last[mid],
                              static_cast<size_t>(h.len[mid] - h.last[mid]));
        if (dic_wordcmp(key0, last) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo > s ? lo : s;
}

int damaged()
{
    derr_set(DERR_READTRANSDIC);
    return -2;
}

// The last touches of one record found: patch entry, source tagging and
// labels.
void finish(int index, int kind, int number, drec *rec, dsrc *lab, const char *label,
            const char *tag)
{
    if (kind == DKIND_COMMON) {
        const uint8_t *p;
        size_t len;
        char pos[sizeof rec->pos];
        std::memcpy(pos, rec->pos, sizeof pos);
        if (dpatch_find(rec->head, pos, &p, &len)) {
            static drec tmp;
            std::memcpy(tmp.head, rec->head, sizeof tmp.head);
            if (drec_fill(index, p, len, &tmp, kind + 1, number) == 0) {
                tmp.ref = rec->ref;
                std::memcpy(rec, &tmp, sizeof tmp);
            }
        }
    }
    if (tag) {
        dtw_addsrc(rec->target, tag, DREC_TARGET);
        dtw_addsrc_rec(rec->bin, tag);
    }
    if (lab) {
        size_t n = strnlen(label, sizeof lab->mn - 1);
        std::memcpy(lab->fr, label, n);
        std::memcpy(lab->orl, label, n);
        std::memcpy(lab->mn, label, n);
        lab->fr[n] = lab->orl[n] = lab->mn[n] = 0;
    }
}

// Result of comparing a key with a headword.
enum { CMP_NEXT, CMP_STOP, CMP_FULL };

// Key against headword: CMP_NEXT (the entry sorts before the key),
// CMP_STOP (it sorts after; *matched set), CMP_FULL (all *n words of the
// headword equal).  The headword's words are taken from its end as the
// comparison reaches them.
//
// The property the fast paths rest on: key word i + 1 is read (through
// dkey_word, which records the deepest slot read in dkey_reach) only after
// words 0 .. i equalled the headword's last i + 1 words, and the answer
// depends on nothing of the key but the slots read.  The look-up memo keeps
// an answer for the slots read alone (dmemo.h), and the phrase index's
// shortcuts (dphx.h, the key walk of morph/mword.cpp) stop a key where no
// headword ends with its slots: both go wrong the day this reads a word
// before the earlier ones matched, or answers from anything else.  The
// tests that catch such a break: PhraseIndex.StopAfterOneWordIsWhatTheLookUpAnswers
// and PhraseIndex.PastTheSecondWordsIsWhatTheStandInAnswers (tests/dic),
// MemoLookup.AnswersAreThoseWithoutTheMemo (tests/dic),
// PhraseIndex.AnalysisIsTheSameWithAndWithoutTheIndexes (tests/e2e), and
// `make compare` against EMORPH_MEMO=N or EJMORPH_PHRASEIDX=0.
int keycmp(const dwords *key, std::string_view hw, uint8_t *matched, int *n)
{
    size_t end = hw.size();
    size_t b = end ? hw.rfind(' ', end - 1) : std::string_view::npos;
    std::string_view word = hw.substr(b == std::string_view::npos ? 0 : b + 1,
                                      end - (b == std::string_view::npos ? 0 : b + 1));
    int c = dic_wordcmp(dkey_word(key, 0), word);
    if (c > 0)
        return CMP_NEXT;
    if (c < 0) {
        *matched = 0;
        return CMP_STOP;
    }
    for (int i = 1;; ++i) {
        if (b == std::string_view::npos) {
            *n = i;
            return CMP_FULL;
        }
        end = b;
        b = end ? hw.rfind(' ', end - 1) : std::string_view::npos;
        size_t start = b == std::string_view::npos ? 0 : b + 1;
        word = hw.substr(start, end - start);
        std::string_view kw = dkey_word(key, i);
        if (kw.empty() || i > DWORDS_MAX)
            return CMP_NEXT;
        c = dic_wordcmp(kw, word);
        if (c > 0)
            return CMP_NEXT;
        if (c < 0) {
            *matched = static_cast<uint8_t>(i);
            return CMP_STOP;
        }
    }
}

} // namespace

int dlookup1(const dwords *key, drec *recs, dsrc *labels, uint8_t *matched, int min, int index,
             int kind, int number, const char *label, const char *tag)
{
    // The source label and tag ("name" or "name<number>") are formatted
    // once a record is found: most look-ups find nothing.
    char lab[16], tg[16];
    const char *tagp = nullptr;
    auto labels_ready = [&] {
        if (number != 0) {
            std::snprintf(lab, sizeof lab, "%s%d", label, number);
            if (tag)
                std::snprintf(tg, sizeof tg, "%s%d", tag, number);
        } else {
            // The names alone, cut as snprintf cuts them.
            auto put = [](char *d, size_t cap, const char *s) {
                size_t n = strnlen(s, cap - 1);
                std::memcpy(d, s, n);
                d[n] = '\0';
            };
            put(lab, sizeof lab, label);
            if (tag)
                put(tg, sizeof tg, tag);
        }
        if (tag)
            tagp = tg;
    };
    if (index < 0 || index >= DIC_MAXFILES || dicfiles[index].fd < 0)
        return -1;
    const dicfile &d = dicfiles[index];
    int kindcode = kind + 1;
    std::string_view key0 = dkey_word(key, 0);
    if (key0.empty()) {
        *matched = 0;
        return 0;
    }

    // Phrase table.
    int result = 0;
    size_t node = 0;
    int a = didiom_srch(key, matched, min, index, &result, recs[0].head, &node);
    if (a == 1)
        return result;
    if (a == 2) {
        size_t p;
        int cnt = dnode_entries(index, node, &p);
        if (cnt < 0)
            return damaged();
        labels_ready();
        int n = 0;
        for (int i = 0; i < cnt; ++i) {
            if (n == DREC_MAX) {
                dtrace("*** same item overflow\n");
                break;
            }
            if (p + DREC_FIELDS > d.ressize)
                return damaged();
            int len = rd_les16(d.res + p);
            if (n > 0)
                std::memcpy(recs[n].head, recs[0].head, DREC_HEAD);
            if (drec_fill(index, d.res + p, d.ressize - p, &recs[n], kindcode, number) != 0)
                return damaged();
            finish(index, kind, number, &recs[n], labels ? &labels[n] : nullptr, lab, tagp);
            ++n;
            p += static_cast<size_t>(len);
        }
        return n;
    }

    // Word filter, then the pages.
    if (dexist2(index, key[0].word) == 0) {
        *matched = 0;
        return 0;
    }
    int rec = 0;
    int cs = dpage_get(index, key[0].word, &rec);
    if (cs < 0)
        return cs;
    int s = skip_before(cs, 0, key0), nwords = 0;
    std::string_view hw;
    for (;;) {
        const uint8_t *pg = dcache_page[cs];
        if (s >= DIC_NSLOT || slot_text(pg, s) < 0) {
            if (dic_prefixcmp(key0, dirrec(d, rec + 1)) < 0) {
                *matched = 0;
                return 0;
            }
            cs = dpage_get(index, "", &rec);
            if (cs == -2)
                return -2;
            if (cs < 0) {
                *matched = 0;
                return 0;
            }
            s = skip_before(cs, 0, key0);
            continue;
        }
        if (!slot_head(cs, s, &hw))
            return damaged();
        int c = keycmp(key, hw, matched, &nwords);
        if (c == CMP_STOP)
            return 0;
        if (c == CMP_FULL)
            break;
        ++s;
    }

    // Full match of nwords words.
    *matched = static_cast<uint8_t>(nwords - 1);
    if (min > 0 && nwords < min)
        return 0;
    if (min <= 0 && !dkey_word(key, nwords).empty())
        return -1;

    char head0[DREC_HEAD];
    size_t h0 = hw.size() < DREC_HEAD - 1 ? hw.size() : DREC_HEAD - 1;
    std::memcpy(head0, hw.data(), h0);
    head0[h0] = 0;
    std::string_view head0v(head0, h0);
    labels_ready();
    int count = 0;
    for (;;) {
        const uint8_t *pg = dcache_page[cs];
        const uint8_t *next = nullptr;
        int pageno = rd_les16(dirrec(d, rec) + DDIR_PAGE);
        if (s == 0 && continues(pg)) {
            int r2 = rec;
            int cn = dpage_get(index, "", &r2);
            if (cn == -2)
                return -2;
            if (cn < 0)
                break;
            next = dcache_page[cn];
            rec = r2;
            cs = cn;
        }
        if (drec_fillpg(index, pg, next, s, &recs[count], pageno, kindcode, number) != 0)
            return damaged();
        finish(index, kind, number, &recs[count], labels ? &labels[count] : nullptr, lab, tagp);
        ++count;
        if (next)
            s = DIC_NSLOT;  // the continuation page holds nothing more
        else
            ++s;
        bool same = false;
        pg = dcache_page[cs];
        if (s < DIC_NSLOT && slot_text(pg, s) >= 0) {
            if (!slot_head(cs, s, &hw))
                return damaged();
            same = (hw == head0v);
        } else {
            for (;;) {
                if (dic_prefixcmp(key0, dirrec(d, rec + 1)) < 0)
                    break;
                int cn = dpage_get(index, "", &rec);
                if (cn == -2)
                    return -2;
                if (cn < 0)
                    break;
                cs = cn;
                if (slot_text(dcache_page[cs], 0) < 0)
                    continue;
                if (!slot_head(cs, 0, &hw))
                    return damaged();
                same = (hw == head0v);
                s = 0;
                break;
            }
        }
        if (!same)
            break;
        if (count == DREC_MAX) {
            dtrace("*** same item overflow\n");
            break;
        }
    }
    return count;
}

int dwords_split(const char *phrase, dwords *key)
{
    int n = 1;
    for (const char *p = phrase; *p; ++p)
        if (*p == ' ')
            ++n;
    if (n > DWORDS_MAX) {
        key[0].word[0] = 0;
        key[0].src = 0;
        return -1;
    }
    key[n].word[0] = 0;
    key[n].src = 0;
    const char *p = phrase;
    for (int i = n - 1; i >= 0; --i) {
        const char *e = std::strchr(p, ' ');
        size_t len = e ? static_cast<size_t>(e - p) : std::strlen(p);
        size_t cut = len < DWORDS_WORD - 1 ? len : DWORDS_WORD - 1;
        std::memcpy(key[i].word, p, cut);
        key[i].word[cut] = 0;
        key[i].src = 0;
        p += len + (e ? 1 : 0);
    }
    return n;
}
