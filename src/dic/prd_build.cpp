// Builder and dumper of the priority and mask files.
#include "dic/prd_build.h"

#include <set>

#include "dic/prd_layout.h"
#include "dic/rctbl.h"
#include "env/srcline_build.h"

namespace {

// An empty string passes, so an empty field never reaches the converter. The bytes are taken
// unsigned because a signed char would never compare as 0x80 or more.
bool ascii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// State handed through the scan's void pointer to dumpone. `ok` starts true and is only ever
// lowered, so one failed key marks the whole dump.
struct dumparg {
    int nkeys;
    ejd_conv_fn conv;
    std::string *out;
    bool ok;
};

bool dumpone(void *arg, const rckey *k)
{
    auto *a = static_cast<dumparg *>(arg);
    for (int i = 0; i < a->nkeys; ++i) {
        std::string_view key(k->k[i], k->l[i]);
        // An empty third key is dropped together with its separator: the dump reads "cat | n", not
        // "cat | n | ".
        if (i == 2 && key.empty())
            break;
        std::string text(key);
        // A failed conversion does not end the scan. The raw bytes replace whatever the converter
        // left in `text`, and ejd_dump_rc reports the failure afterwards.
        if (a->conv && !ascii(key) && !a->conv(key, &text)) {
            a->ok = false;
            text.assign(key);
        }
        if (i)
            *a->out += " | ";
        *a->out += text;
    }
    *a->out += '\n';
    return true;
}

} // namespace

int ejd_build_rc(int nkeys, std::string_view src, const std::string &srcname, ejd_conv_fn conv,
                 std::vector<uint8_t> *out, std::string *err)
{
    const rcdesc *sp = nkeys == RC_PRI ? &rc_prddesc : &rc_maskdesc;
    out->clear();
    std::set<std::string> seen;
    int count = 0, line = 0;
    // `line` is captured by reference, so the message names the line being read. Clearing the
    // output keeps a partial image from the caller.
    auto fail = [&](const std::string &why) {
        *err = srcname + ":" + std::to_string(line) + ": " + why;
        out->clear();
        return 1;
    };
    std::string_view l;
    while (ejd_srcline(&src, &line, &l)) {
        std::string f[3];
        int nf = 0;
        for (;;) {
            size_t bar = l.find('|');
            // Tested before f[nf] is written, since the array holds three fields. A third priority
            // field gets past this and is refused after the loop.
            if (nf == 3)
                return fail("too many fields (at most " + std::to_string(nkeys) + ")");
            std::string_view v = ejd_trim(l.substr(0, bar));
            if (!ascii(v) && (!conv || !conv(v, &f[nf])))
                return fail("field " + std::to_string(nf + 1) + " has no EUC-JP form");
            if (ascii(v))
                f[nf] = std::string(v);
            ++nf;
            if (bar == std::string_view::npos)
                break;
            l.remove_prefix(bar + 1);
        }
        if (nf > nkeys)
            return fail("too many fields (at most " + std::to_string(nkeys) + ")");
        // Key 3 may be empty, so "cat | n |" and "cat | n" give the same entry.
        if (nf < 2 || f[0].empty() || f[1].empty())
            return fail(nkeys == RC_PRI ? "expected 'word | pos'" : "expected 'headword | pos [| key3]'");
        char buf[RC_SHORTMAX];
        std::string pos = f[1];
        // The rewrite precedes the length and duplicate tests, so both see the stored form: "ppx"
        // repeats "vx", and an eight-byte code beginning with "pp" shrinks to seven and fits. On
        // overflow buf is left unwritten, so n is checked before it is used.
        if (sp->normpos) {
            size_t n = prd_normpos(pos.data(), pos.size(), buf, sizeof buf);
            if (n > sizeof buf)
                return fail("key too long: part of speech '" + f[1] + "' longer than " + std::to_string(RC_SHORTMAX) + " bytes");
            pos.assign(buf, n);
        }
        if (!rc_keysfit(nkeys, f[0].size(), pos.size(), f[2].size()))
            return fail(nkeys == RC_PRI ? "key too long (word at most 255 bytes, pos at most 7)"
                                        : "key too long (pos and key 3 at most 7 bytes, headword and pos 255)");
        // The NUL separators keep "ab" with "c" apart from "a" with "bc".
        std::string key = f[0] + '\0' + pos + '\0' + f[2];
        if (!seen.insert(key).second)
            return fail("repeated entry '" + f[0] + " | " + f[1] + "'");
        if (++count > RC_MAXENT)
            return fail("more than " + std::to_string(RC_MAXENT) + " entries");
        std::string text = f[0] + pos + f[2];
        // An offset is kept rather than a pointer because resize may move the buffer. For "cat |
        // n" the text is "catn" with ends 3 and 4, making 12 bytes as a priority record and 8 as a
        // mask record.
        size_t at = out->size();
        out->resize(at + rc_recsize(nkeys, text.size()));
        rc_putrec(out->data() + at, nkeys, text.data(), text.size(), f[0].size(), f[0].size() + pos.size());
    }
    // A source without entries still gets its trailer, a four-byte file counting 0.
    size_t at = out->size();
    out->resize(at + RC_TRAILER);
    rc_puttrailer(out->data() + at, static_cast<uint32_t>(count));
    return 0;
}

int ejd_dump_rc(int nkeys, const uint8_t *img, size_t size, ejd_conv_fn conv, std::string *out, std::string *err)
{
    const rcdesc *sp = nkeys == RC_PRI ? &rc_prddesc : &rc_maskdesc;
    out->clear();
    dumparg a{nkeys, conv, out, true};
    int expect = -1;
    size_t used = 0;
    rc_keyfault fault;
    int n = rct_scan(sp, img, size, dumpone, &a, &expect, &used, &fault);
    // The reader takes whole records of text keys only: they must cover
    // every byte before the trailer, as many as it counts.
    if (std::string bad = rct_damage(img, size, n, used, fault); !bad.empty()) {
        *err = bad;
        return 1;
    }
    // Damage is reported ahead of a failed conversion, and either way *out keeps the text gathered
    // so far.
    if (!a.ok) {
        *err = "a key has no UTF-8 form";
        return 1;
    }
    return 0;
}
