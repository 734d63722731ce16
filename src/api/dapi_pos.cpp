// The part-of-speech queries of the dictionary exports: the base forms of a
// headword, the parts of speech a headword may be registered with, and the
// Japanese target classes a translation may take.  Texts are built in
// EUC-JP in doutbuf with the separators 0x11 (items), 0x12 (choices) and
// 0x14 (before the default choice), then converted to the caller's code.
#include <cstring>
#include <string>
#include <string_view>

#include "api/dapi.h"
#include "dic/dpostbl.h"
#include "maint/dgenkei.h"
#include "env/derr.h"
#include "env/dsw.h"
#include "env/dtext.h"
#include "env/kcode.h"
#include "env/jcode.h"

namespace {

constexpr int GK_WORD = 257;     // a checked headword, NUL included
constexpr int GK_FORMS = 20;     // base forms collected at most
constexpr size_t YP_POSMAX = 100;
constexpr int YP_TARGET = 256;

// Replaces doutbuf's text by `text` converted to the caller's code: 0, or
// 1 when the buffer cannot grow.
int output(const std::string &text, char **out)
{
    int used = 0;
    if (doutbuf && doutsize > 0)
        doutbuf[0] = '\0';
    if (dapi_bufcat(&doutbuf, &doutsize, text.c_str(), &used) != 0) {
        derr_set(DERR_NOMEM);
        return 1;
    }
    kc_toout(doutbuf);
    *out = doutbuf;
    return 0;
}

// True when `text` ends with `end` on a whole EUC-JP character.
bool endswith(std::string_view text, std::string_view end)
{
    if (end.empty() || end.size() > text.size() ||
        text.substr(text.size() - end.size()) != end)
        return false;
    size_t at = text.size() - end.size();
    size_t i = 0;
    while (i < at)
        i += jc_euclen(text, i);
    return i == at;
}

} // namespace

int dapi_genkei(const char *word, char **out)
{
    char buf[GK_WORD];
    if (kc_chkword(0, sysmode, word ? word : "", buf, sizeof buf)) {
        derr_set(DERR_BADDATUM);
        return -1;
    }
    std::string forms[GK_FORMS];
    int n = 0;
    static char got[8192];
    for (const dposrow *r = postbl_ej; r->jname[0]; ++r) {
        if (dgenkei_pos(buf, r->jname, got, sizeof got) != 0)
            return -1;
        std::string_view g(got);
        while (!g.empty() && n < GK_FORMS) {
            size_t e = g.find('\x11');
            std::string_view f = g.substr(0, e);
            g = e == std::string_view::npos ? std::string_view() : g.substr(e + 1);
            bool seen = f.empty();
            for (int i = 0; i < n && !seen; ++i)
                seen = forms[i] == f;
            if (!seen)
                forms[n++] = std::string(f);
        }
    }
    std::string text;
    if (n == 0)
        text = buf;
    for (int i = 0; i < n; ++i) {
        if (i)
            text.push_back('\x11');
        text += forms[i];
    }
    return output(text, out);
}

int dapi_mpos(const char *word, char **out)
{
    if (word && word[0]) {
        char buf[GK_WORD];
        if (kc_chkword(0, sysmode, word, buf, sizeof buf)) {
            derr_set(DERR_BADDATUM);
            return -1;
        }
    }
    std::string text;
    for (const dposrow *r = postbl_ej; r->jname[0]; ++r) {
        if (r != postbl_ej)
            text.push_back('\x11');
        text += r->jname;
    }
    return output(text, out);
}

int dapi_ypos(const char *pos, const char *target, char **out)
{
    pos = pos ? pos : "";
    target = target ? target : "";
    if (std::strlen(pos) >= YP_POSMAX) {
        derr_set(DERR_BADDATUM);
        return 1;
    }
    char ipos[2 * YP_POSMAX + 1];
    kc_toint(pos, ipos, sizeof ipos);
    char tw[YP_TARGET] = "";
    if (target[0] && kc_chkword(1, 1 - sysmode, target, tw, sizeof tw)) {
        derr_set(DERR_BADDATUM);
        return -1;
    }
    std::string_view p(ipos);
    std::string text, dflt;
    const dposrow *found = nullptr;
    int nrows = 0;
    while (postbl_ej[nrows].jname[0])
        ++nrows;
    for (int i = nrows - 1; i >= 0 && !found; --i) {
        const dposrow &r = postbl_ej[i];
        if (p == r.jname || p.substr(0, std::strlen(r.code)) == r.code)
            found = &r;
    }
    if (found && found->flag == 0) {
        text = found->tclass;
        dflt = found->tclass;
    } else if (!tw[0]) {
        for (const dtposrow *r = tposend_ej; r->tclass[0]; ++r) {
            if (r != tposend_ej)
                text.push_back('\x12');
            text += r->tclass;
        }
    } else {
        std::string_view t(tw);
        size_t best = 0;
        for (const dtposrow *r = tposend_ej; r->tclass[0]; ++r) {
            for (int k = 0; k < DPOS_ENDINGS && r->endings[k]; ++k) {
                std::string_view e(r->endings[k]);
                if (!endswith(t, e))
                    continue;
                if (!text.empty())
                    text.push_back('\x12');
                text += r->tclass;
                if (e.size() > best) {
                    best = e.size();
                    dflt = r->tclass;
                }
                break;
            }
        }
    }
    if (!dflt.empty()) {
        text.push_back('\x14');
        text += dflt;
    }
    return output(text, out);
}
