// dlookup_all: the look-up of the morphological analysis across every open
// dictionary, and dlookup_user, the look-up of one user dictionary.
//
//   user dictionaries ------ matched = their best match
//        | min raised past matched (later kinds must match more words)
//   common dictionaries ---- longer: user records dropped; shorter: none
//        |
//   technical dictionaries - (unless the default one is in use) merged into
//        |                   or replacing the other records
//   user records merged into the others (min < 0: listed before them)
//        |
//   mask filter, placeholders, the frd property of every record
//
// Several dictionaries of one kind are asked in list order into their own
// search buffers; those with the longest match are combined (dmerge_same).
//
// Steps 1-6 are answered from the look-up memo when it holds the key
// (dmemo.h), with step 8 done already on the records it keeps; step 7 runs
// on every look-up.
#include <cstring>
#include <string>

#include "dic/dicfile.h"
#include "dic/dicset.h"
#include "dic/dmemo.h"
#include "dic/dmerge.h"
#include "dic/drecdec.h"
#include "dic/prd.h"
#include "env/derr.h"
#include "env/dsw.h"
#include "env/memocheck.h"

namespace {

drec dusr_recs[DREC_MAX];
dsrc dusr_lab[DREC_MAX];
drec dtec_recs[DREC_MAX];
dsrc dtec_lab[DREC_MAX];
dsrc dcom_lab[DREC_MAX];

// Looks the key up in every dictionary of `kind` (several: the scheme of
// the longest match over the search buffers).  The count, or -1 when no
// dictionary answered; *matched the best matched value.
int lookup_kind(int kind, const dwords *key, drec *recs, dsrc *labs, uint8_t *matched, int min,
                const char *label, const char *tag)
{
    int cnt = dkindcnt[kind];
    *matched = 0;
    if (cnt < 1)
        return -1;
    if (cnt == 1 || !dsrchbuf || dmerge_sw.bufs < cnt) {
        int r = dlookup1(key, recs, labs, matched, min, dkindidx[kind][0], kind, 0, label, tag);
        if (r < 0)
            *matched = 0;
        return r < 0 ? -1 : r;
    }
    int res[DIC_MAXPERKIND];
    uint8_t mt[DIC_MAXPERKIND];
    int m = min;
    bool any = false;
    uint8_t best = 0;
    for (int i = 0; i < cnt; ++i) {
        mt[i] = 0;
        res[i] = dlookup1(key, dsrchbuf + i * DREC_MAX, dsrchlab + i * DREC_MAX, &mt[i], m,
                          dkindidx[kind][i], kind, i, label, tag);
        if (res[i] >= 0) {
            any = true;
            if (m > 0 && m <= mt[i])
                m = mt[i] + 1;
            if (mt[i] > best)
                best = mt[i];
        }
    }
    if (!any)
        return -1;
    *matched = best;
    int n = 0;
    bool first = true;
    for (int i = 0; i < cnt; ++i) {
        if (res[i] <= 0 || mt[i] != best)
            continue;
        const drec *b = dsrchbuf + i * DREC_MAX;
        const dsrc *bl = dsrchlab + i * DREC_MAX;
        if (first) {
            for (int k = 0; k < res[i]; ++k) {
                drec_copy(&recs[k], &b[k]);
                labs[k] = bl[k];
            }
            n = res[i];
            first = false;
        } else {
            n = dmerge_same(recs, b, n, res[i], kind, labs, &bl[0]);
        }
    }
    return n;
}

void raise_min(int *min, uint8_t matched)
{
    if (*min > 0 && *min <= matched)
        *min = matched + 1;
}

void copy_all(drec *to, dsrc *tolab, const drec *from, const dsrc *fromlab, int n)
{
    for (int i = 0; i < n; ++i) {
        drec_copy(&to[i], &from[i]);
        tolab[i] = fromlab[i];
    }
}

// Steps 1-6 of the look-up: the user, common and technical answers merged
// into recs / dcom_lab; *ucount and *other the user and other counts.
int merged(const dwords *key, drec *recs, uint8_t *matched, int min, int *ucountp, int *otherp)
{
    const char *utag = min < 0 ? nullptr : "u";
    int ucount;
    uint8_t um = 0;
    // 1. User dictionaries.
    if (dkindcnt[DKIND_USER] <= 1 || min < 0) {
        if (dkindcnt[DKIND_USER] < 1) {
            ucount = -1;
        } else {
            ucount = dlookup1(key, dusr_recs, dusr_lab, &um, min, dkindidx[DKIND_USER][0],
                              DKIND_USER, 0, "u", utag);
            if (ucount < 0 && ucount != -1)
                um = 0;
        }
    } else {
        ucount = lookup_kind(DKIND_USER, key, dusr_recs, dusr_lab, &um, min, "u", utag);
    }
    *matched = um;
    // 2.
    raise_min(&min, *matched);
    // 3. Common dictionaries.
    uint8_t cm = 0;
    int ccount = lookup_kind(DKIND_COMMON, key, recs, dcom_lab, &cm, min, "c", "c");
    int other = 0;
    if (ccount >= 0) {
        if (cm >= *matched)
            other = ccount;
        if (cm > *matched) {
            *matched = cm;
            ucount = 0;
        }
    } else {
        other = ccount;
    }
    // 4. Technical dictionaries.
    if (!(dmerge_sw.dicflags & 1) || min < 0) {
        raise_min(&min, *matched);
        uint8_t tm = 0;
        int tcount = lookup_kind(DKIND_TECH, key, dtec_recs, dtec_lab, &tm, min, "t", "t");
        if (tcount >= 0) {
            if (tm <= *matched && other > 0) {
                if (tcount > 0 && tm == *matched)
                    other = dmerge_kinds(tcount, recs, dtec_recs, dcom_lab, dtec_lab, other,
                                         DKIND_TECH);
            } else {
                copy_all(recs, dcom_lab, dtec_recs, dtec_lab, tcount);
                other = tcount;
                if (tm > *matched) {
                    *matched = tm;
                    ucount = 0;
                }
            }
        }
    }
    // 5, 6. User records with the others.
    int result;
    if (ucount > 0) {
        if (other <= 0) {
            copy_all(recs, dcom_lab, dusr_recs, dusr_lab, ucount);
            other = min < 0 ? 0 : ucount;
            result = min < 0 ? (ucount << 8) : ucount;
        } else if (min < 0) {
            int keep = other;
            if (ucount + keep > DREC_MAX) {
                dtrace("*** same item overflow (%d)\n", ucount + keep - DREC_MAX);
                keep = DREC_MAX - ucount;
            }
            for (int i = keep - 1; i >= 0; --i) {
                drec_copy(&recs[i + ucount], &recs[i]);
                dcom_lab[i + ucount] = dcom_lab[i];
            }
            copy_all(recs, dcom_lab, dusr_recs, dusr_lab, ucount);
            other = keep;
            result = (ucount << 8) | other;
        } else {
            other = dmerge_kinds(ucount, recs, dusr_recs, dcom_lab, dusr_lab, other, DKIND_USER);
            result = other;
        }
    } else {
        if (ucount == 0 && other < 0)
            other = 0;
        result = other;
        if (min < 0)
            result = other < 0 ? 0 : other;
    }
    *ucountp = ucount;
    *otherp = other;
    return result;
}

// The mask filter's question: true when the record's headword and part of
// speech are masked (the look-up moves a masked pair to the front of the
// mask's recency order).
bool mask_drops(const drec &r)
{
    char empty[1] = {0};
    return maskdic_op(r.head, r.pos, empty, 4) == 1;
}

} // namespace

namespace {

// One look-up, answered by the memo when `memo` and it holds the key.
int lookup_all(const dwords *key, drec *recs, uint8_t *matched, int min, bool memo, bool *hit)
{
    bool masked = min >= 0 && maskdic_ready();
    dmemo_ans ans;
    int kept;
    *hit = memo && dmemo_get(key, min, &ans, recs, masked ? mask_drops : nullptr, &kept);
    if (*hit) {
        // 7 on the kept answer, whose records are finished (8).
        *matched = ans.matched;
        mgkr_enable = ans.mgkr;
        if (min < 0) {
            int u = ans.ucount > 0 ? ans.ucount : 0, o = ans.other > 0 ? ans.other : 0;
            return (u << 8) | o;
        }
        int result = ans.result;
        if (masked && ans.nrec > 0)
            result = kept;
        if (kept > 0)
            drec_subst(*matched + 1, key, recs, kept);
        return result;
    }
    int result, ucount, other;
    bool clean = derr_get() == 0;
    dkey_reach = -1;
    result = merged(key, recs, matched, min, &ucount, &other);
    if (clean && derr_get() == 0) {
        ans.result = result;
        ans.ucount = ucount;
        ans.other = other;
        ans.matched = *matched;
        ans.mgkr = mgkr_enable;
        int u = ucount > 0 ? ucount : 0, o = other > 0 ? other : 0;
        ans.nrec = min < 0 ? u + o : (result > 0 ? result : 0);
        if (memo)
            dmemo_put(key, min, dkey_reach < 0 ? 0 : dkey_reach, ans, recs, dcom_lab);
    }
    // 7. Counts, mask and placeholders.
    int nrec;
    if (min < 0) {
        int u = ucount > 0 ? ucount : 0, o = other > 0 ? other : 0;
        result = (u << 8) | o;
        nrec = u + o;
    } else {
        nrec = result > 0 ? result : 0;
        if (nrec > 0 && masked) {
            int k = 0;
            for (int i = 0; i < nrec; ++i) {
                if (!drec_isidw(&recs[i]) && mask_drops(recs[i]))
                    continue;
                if (k != i) {
                    drec_copy(&recs[k], &recs[i]);
                    dcom_lab[k] = dcom_lab[i];
                }
                ++k;
            }
            nrec = result = k;
        }
        if (nrec > 0)
            drec_subst(*matched + 1, key, recs, nrec);
    }
    // 8. Where each record came from: (frd (fr ...)(or ...)(mn ...)).
    for (int i = 0; i < nrec; ++i)
        drec_addsrc(recs[i].prop, dcom_lab[i]);
    return result;
}

// An answer as text for the check build's report: the result, the words
// matched, the kr= switch and each record's fields and binary part.
[[maybe_unused]] std::string answer_text(int result, uint8_t matched, int mgkr, const drec *recs, int n)
{
    std::string s = std::to_string(result) + " matched " + std::to_string(matched) + " kr " +
                    std::to_string(mgkr);
    for (int i = 0; i < n; ++i) {
        const drec &r = recs[i];
        s += " {" + std::to_string(r.ref) + " " + std::string(r.head, strnlen(r.head, sizeof r.head)) + "/" +
             std::string(r.pos, strnlen(r.pos, sizeof r.pos)) + "/" +
             std::string(r.second, strnlen(r.second, sizeof r.second)) + " " + std::to_string(r.numl) + " " +
             std::to_string(r.genl) + " " + std::to_string(r.star) + " " + std::to_string(r.digit) + " " +
             std::to_string(r.level) + " [" + std::string(r.target, strnlen(r.target, sizeof r.target)) +
             "] [" + std::string(r.prop, strnlen(r.prop, sizeof r.prop)) + "] bin";
        int b = dbin_len(r.bin, sizeof r.bin);
        static const char hex[] = "0123456789abcdef";
        for (int k = 0; k < b; ++k)
            s += {' ', hex[r.bin[k] >> 4], hex[r.bin[k] & 15]};
        s += "}";
    }
    return s;
}

// The records an answer hands back: the user and other counts with a
// negative minimum, else the result.
[[maybe_unused]] int answer_recs(int result, int min)
{
    if (min < 0)
        return (result >> 8) + (result & 0xFF);
    return result > 0 ? result : 0;
}

} // namespace

int dlookup_all(const dwords *key, drec *recs, uint8_t *matched, int min)
{
    bool hit;
    int result = lookup_all(key, recs, matched, min, true, &hit);
    if constexpr (memo_check) {
        if (hit) {
            // The same look-up without the memo, into buffers of its own.
            static drec slow[DREC_MAX];
            int fastkr = mgkr_enable;
            uint8_t sm = 0;
            bool again;
            int sr = lookup_all(key, slow, &sm, min, false, &again);
            int n = answer_recs(result, min), sn = answer_recs(sr, min);
            std::string a = answer_text(result, *matched, fastkr, recs, n < DREC_MAX ? n : DREC_MAX),
                        b = answer_text(sr, sm, mgkr_enable, slow, sn < DREC_MAX ? sn : DREC_MAX);
            if (a != b)
                memocheck_fail(dmemo_name(), a, b);
        }
    }
    return result;
}

int dlookup_all_slow(const dwords *key, drec *recs, uint8_t *matched, int min)
{
    bool hit;
    return lookup_all(key, recs, matched, min, false, &hit);
}

int dlookup_user(const char *phrase, drec *recs, dsrc *labels, int number)
{
    if (!phrase || number < 0 || number >= dkindcnt[DKIND_USER])
        return 0;
    dwords key[DWORDS_MAX + 1];
    if (dwords_split(phrase, key) < 0)
        return 0;
    uint8_t matched = 0;
    return dlookup1(key, recs, labels, &matched, -1, dkindidx[DKIND_USER][number], DKIND_USER,
                    number, "u", "u");
}
