// The sections of a found entry stored in trbuf for a lattice node, shared
// between the nodes of one sentence that come from the same entry; when
// trbuf cannot grow, the node's target words are read from section 0
// itself.  Also the packed-length readers and the property compaction.
#include <cstring>
#include <string>
#include <string_view>

#include "dic/dicset.h"
#include "dic/dmerge.h"
#include "dic/dpack.h"
#include "env/dsw.h"
#include "env/jcode.h"
#include "env/trbuf.h"

namespace {

using sv = std::string_view;

// State carried through a rule walk that writes no output. The words are views into the section's
// bytes, so they hold only while that section stays in place; target is a private copy, which lets
// a failed walk be dropped without touching the caller's buffer.
struct fallback {
    sv words[DMERGE_MAXWORDS];
    int n = 0;
    std::string target;
    const char *source;
};

// A mode 1 action replaces whatever target is there, while a mode 0 action only fills an empty
// one, so the order of the rules matters.
bool wants(const fallback &f, int code, int mode)
{
    return code == 1 && (mode == 1 || (mode == 0 && f.target.empty()));
}

int fb_words(void *ctx, const drw_words &w, uint8_t *)
{
    fallback &f = *static_cast<fallback *>(ctx);
    if ((w.a0 & 0x7F) != 0 || !wants(f, w.code, w.mode))
        return -1;
    std::string t;
    for (int i = 0; i < w.count; ++i) {
        if (w.nums[i] >= f.n)
            continue;
        sv word = f.words[w.nums[i]];
        if (t.size() + (t.empty() ? 0 : 1) + word.size() > DIC_TARGETMAX)
            break;
        if (!t.empty())
            t.push_back('\n');
        t.append(word);
    }
    f.target = t;
    return -1;
}

void fb_struct(void *ctx, const drw_struct &s)
{
    fallback &f = *static_cast<fallback *>(ctx);
    if (s.a1 != 0x81 || (s.x & 0x7F) != 1 || !wants(f, s.code, s.mode))
        return;
    const char *src = f.source ? f.source : "";
    // A source of one byte valued 1 to 6 empties the target, which lets a later mode 0 action fill
    // it.
    if (src[0] >= 1 && src[0] <= 6 && src[1] == 0) {
        f.target.clear();
        return;
    }
    char z[DREC_TARGET];
    jcstr2zenm(src, z, sizeof z);
    f.target = z;
}

// Target words of a section (the length word at sec, len bytes) into
// target; nothing when the section's area is malformed.
void sect0_words(const uint8_t *sec, int len, char *target, const char *source)
{
    const char *data = reinterpret_cast<const char *>(sec + 2);
    size_t dlen = static_cast<size_t>(len - 2);
    const void *z = std::memchr(data, 0, dlen);
    if (!z)
        return;
    size_t nl = static_cast<size_t>(static_cast<const char *>(z) - data);
    // The object outlives the call, so it must be reset to drop the previous section's words, and
    // two calls must not overlap.
    static fallback f;
    f = fallback{};
    f.source = source;
    f.target.assign(target, strnlen(target, DREC_TARGET - 1));
    // Rules refer to words by position, so empty ones keep their number: "a\n\nb" gives a as 0, an
    // empty word as 1 and b as 2.
    for (size_t s = 0; nl > 0 && f.n < DMERGE_MAXWORDS;) {
        const char *e = static_cast<const char *>(std::memchr(data + s, '\n', nl - s));
        size_t end = e ? static_cast<size_t>(e - data) : nl;
        f.words[f.n++] = sv(data + s, end - s);
        if (!e)
            break;
        s = end + 1;
    }
    drw_ops ops{fb_words, fb_struct, &f};
    // The rule area starts after the list's NUL. With no output buffer the walk only runs the
    // callbacks.
    if (drw_walk(sec + 2 + nl + 1, dlen - nl - 1, ops, nullptr, 0, nullptr) != 0)
        return;
    size_t n = f.target.size() < DREC_TARGET - 1 ? f.target.size() : DREC_TARGET - 1;
    std::memcpy(target, f.target.data(), n);
    target[n] = 0;
}

// The index is the stored token number, so reordering would change the meaning of packed data. The
// first match wins: "][][][" packs as token 2 followed by two plain bytes.
const char *const pktok[] = {"][*.sem>\"", "*.sem>\"", "][][", "][][][", "]/[", "rui"};
constexpr int PK_NTOK = 6;

} // namespace

// Returns a bit mask of the sections trbuf refused: 5 means sections 0 and 2. In sect, a positive
// value is a trbuf offset and 0 an absent or refused section; a part starting with 0xFF gives -1
// throughout.
int dtrbuf_regist(const uint8_t *part, uint32_t ref, char *target, const char *source, int,
                  const int32_t *shared, int32_t sect[8])
{
    sect[6] = sect[7] = -1;
    if (part[0] == 0xFF) {
        for (int i = 0; i < DBIN_MAXSEC; ++i)
            sect[i] = -1;
        return 0;
    }
    for (int i = 0; i < DBIN_MAXSEC; ++i)
        sect[i] = 0;
    dbsect s[DBIN_MAXSEC];
    dbin_sections(part, s);
    // A trbuf that cannot even be started refuses every section.
    bool started = trbuf_getlen() >= 2 || trbuf_init() == 0;
    int failed = 0;
    for (int i = 0; i < DBIN_MAXSEC; ++i) {
        if (!s[i].p)
            continue;
        // Only positive offsets are reused, so a section refused for an earlier node is tried
        // again here.
        if (ref != 0 && shared && shared[i] > 0) {
            sect[i] = shared[i];
            continue;
        }
        int off = started ? trbuf_append(s[i].p, s[i].len) : -1;
        if (off >= 2) {
            sect[i] = off;
            continue;
        }
        failed |= 1 << i;
        dtrace("*** trbuf overflow\n");
        if (i == 0 && target)
            sect0_words(s[i].p, s[i].len, target, source);
    }
    return failed;
}

// The top bit is a flag apart from the value: bytes 80 05 give 5 with *last set to 1.
int pkget15(const uint8_t *p, int *last)
{
    int v = (p[0] << 8) | p[1];
    if (last)
        *last = (v >> 15) & 1;
    return v & 0x7FFF;
}

int pkget16(const uint8_t *p) { return (p[0] << 8) | p[1]; }

// The leading big-endian length counts its own two bytes, except that empty text stores 0. "ruiA"
// becomes 00 05 80 05 41. On overflow it returns 1 with the length bytes unwritten.
int pkcompact(const char *text, uint8_t *packed)
{
    size_t o = 2;
    for (const char *p = text; *p;) {
        int t = 0;
        size_t tl = 0;
        for (; t < PK_NTOK; ++t) {
            tl = std::strlen(pktok[t]);
            if (std::strncmp(p, pktok[t], tl) == 0)
                break;
        }
        size_t need = t < PK_NTOK ? 2 : 1;
        if (o + need > PK_MAX)
            return 1;
        if (t < PK_NTOK) {
            packed[o++] = 0x80;
            packed[o++] = static_cast<uint8_t>(t);
            p += tl;
        } else {
            packed[o++] = static_cast<uint8_t>(*p++);
        }
    }
    size_t total = o == 2 ? 0 : o;
    packed[0] = static_cast<uint8_t>(total >> 8);
    packed[1] = static_cast<uint8_t>(total);
    return 0;
}

// The limit includes the closing NUL; at 0 or below, text must have room for PK_MAX * 4 bytes. A
// bad token leaves text empty, whereas running out of room keeps the pieces that fitted; both
// return -1.
int pkexpand(char *text, const uint8_t *packed, int limit)
{
    int len = pkget16(packed);
    text[0] = 0;
    if (len < 3)
        return 0;
    if (len > PK_MAX)
        return -1;
    size_t cap = limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(PK_MAX) * 4;
    size_t o = 0;
    for (int i = 2; i < len; ++i) {
        const char *add;
        size_t n;
        char one[2] = {0, 0};
        if (packed[i] == 0x80) {
            if (i + 1 >= len || packed[i + 1] >= PK_NTOK) {
                text[0] = 0;
                return -1;
            }
            add = pktok[packed[++i]];
            n = std::strlen(add);
        } else {
            one[0] = static_cast<char>(packed[i]);
            add = one;
            n = 1;
        }
        if (o + n + 1 > cap) {
            text[o] = 0;
            return -1;
        }
        std::memcpy(text + o, add, n);
        o += n;
    }
    text[o] = 0;
    return 0;
}
