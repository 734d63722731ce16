// Word registration, word deletion and the deletion candidates of the main
// user dictionary (see dedit.h).
//
// Registration, step by step:
//   translation Japanese only -> POS row of regpos_ej -> conjugation code
//   from the class (verbs and adjectives) -> inflection fields (particle of
//   a verb, counter and number class of a noun) -> verb field from the
//   headword's existing verb readings -> normalised headword -> locked edit.
// Every refusal before the edit records 400; the editor's refusals record
// 410.  The edit is dfile_user_insert (with the registration's field mask:
// a new entry takes the flag word and the verb field, an entry extended
// keeps its own) or dfile_user_delete: it holds the dictionaries' write
// lock and the edit lock, starts from the current file and commits the new
// image in one atomic replacement, so a refused or failed edit leaves the
// file as it was.
#include "maint/dedit.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dic/dhooks.h"
#include "maint/dfile.h"
#include "maint/dgenkei.h"
#include "maint/dsearch.h"
#include "maint/dshow.h"
#include "env/derr.h"
#include "env/dlk.h"
#include "env/dtext.h"
#include "japgen/japgen.h"
#include "mcon/mcon.h"
#include "morph/morph.h"
#include "morph/mswlist.h"
#include "plat/plat_guard.h"
#include "prop/pclist.h"
#include "env/jcode.h"

// Turns a word typed by the user into a coded user-dictionary edit, and lists or deletes entries.
// dadd_check builds the coded translation, calling djconj_class for the conjugation code, then
// returns the text or passes it to dadd_locked, for verbs after dadd_vmark has chosen the part of
// speech and verb field. On the deletion side, dkouho_get has dkouho_list build the candidate
// records, and ddel_word removes one entry. Both sides keep working data in globals and statics,
// so overlapping calls would overwrite each other's.
const djclass jclass_tbl[DJCLASS_ROWS] = {
    {5, "\xb7\xc1\xcd\xc6\xbb\xec"},          // 形容詞
    {6, "\xb7\xc1\xcd\xc6\xc6\xb0\xbb\xec"},  // 形容動詞
    {8, "\xcc\xbe\xbb\xec"},                  // 名詞
    // 名詞＋の・のある、動詞＋た・ている
    {7, "\xcc\xbe\xbb\xec\xa1\xdc\xa4\xce\xa1\xa6\xa4\xce\xa4\xa2\xa4\xeb\xa1\xa2\xc6\xb0\xbb\xec"
        "\xa1\xdc\xa4\xbf\xa1\xa6\xa4\xc6\xa4\xa4\xa4\xeb"},
    {1, "\xb8\xde\xc3\xca\xb3\xe8\xcd\xd1\xc6\xb0\xbb\xec"},          // 五段活用動詞
    {2, "\xb0\xec\xc3\xca\xb3\xe8\xcd\xd1\xc6\xb0\xbb\xec"},          // 一段活用動詞
    {4, "\xa4\xb5\xb9\xd4\xca\xd1\xb3\xca\xb3\xe8\xcd\xd1\xc6\xb0\xbb\xec"},  // さ行変格活用動詞
    {3, "\xa4\xab\xb9\xd4\xca\xd1\xb3\xca\xb3\xe8\xcd\xd1\xc6\xb0\xbb\xec"},  // か行変格活用動詞
    {5, "\xb7\xc1\xcd\xc6\xbb\xec"},
    {6, "\xb7\xc1\xcd\xc6\xc6\xb0\xbb\xec"},
    {8, "\xcc\xbe\xbb\xec"},
    {7, "\xcc\xbe\xbb\xec\xa1\xdc\xa4\xce\xa1\xa6\xa4\xce\xa4\xa2\xa4\xeb\xa1\xa2\xc6\xb0\xbb\xec"
        "\xa1\xdc\xa4\xbf\xa1\xa6\xa4\xc6\xa4\xa4\xa4\xeb"},
};

// Names are compared byte for byte with the number-class field. dadd_check shifts the value left
// by 8 into dadd_flagword, so 0x60 becomes 0x6000.
const dnumclass dnum_tbl[DNUMCLASS_ROWS] = {
    {"\xb5\xac\xc2\xa7\xca\xd1\xb2\xbd", 0x00},          // 規則変化
    {"\xca\xa3\xbf\xf4\xb7\xc1\xa4\xca\xa4\xb7", 0x20},  // 複数形なし
    {"\xc3\xb1\xbf\xf4\xb7\xc1\xa4\xca\xa4\xb7", 0x40},  // 単数形なし
    {"\xc3\xb1\xca\xa3\xc6\xb1\xb7\xc1", 0x60},          // 単複同形
    {"\xbd\xb8\xb9\xe7\xcc\xbe\xbb\xec", 0x80},          // 集合名詞
};

// Lives on between calls: dadd_check clears only the DADD_NUMBITS part, and dadd_locked passes on
// the low 16 bits.
uint32_t dadd_flagword = DADD_FLAGSTART;
// Set by dadd_vmark for a verb and by dadd_check for other words. dadd_vmark also reads it back
// during its scan to decide whether a later reading may replace it.
char dadd_regpos[5];
char dadd_verb[5];
int dadd_posrow = -1;
uint32_t ddel_flag;

namespace {

constexpr const char *NOUN = "\xcc\xbe\xbb\xec";                // 名詞
constexpr std::string_view F_COUNT = "\xbf\xf4\xa4\xa8\xca\xfd";  // 数え方
constexpr std::string_view F_NUMBER = "\xca\xd1\xb2\xbd\xb7\xc1"; // 変化形
constexpr std::string_view F_CASE = "\xb3\xca\xbd\xf5\xbb\xec";   // 格助詞
constexpr std::string_view P_WO = "\xa4\xf2";                      // を
constexpr const char VERB_I[] = "\x40\x40\x40\x60";  // default verb field, intransitive
constexpr const char VERB_T[] = "\x40\x4d\x40\x60";  // default verb field, other verbs

// An ending in 7-bit JIS (EUC-JP with bit 7 clear), from its EUC-JP text.
std::string jis(std::string_view euc)
{
    std::string s(euc);
    for (char &c : s)
        c = static_cast<char>(c & 0x7F);
    return s;
}

bool ends(std::string_view s, std::string_view e) { return s.size() >= e.size() && s.substr(s.size() - e.size()) == e; }

void setcpy(char *dst, size_t n, std::string_view s)
{
    size_t k = s.size() < n - 1 ? s.size() : n - 1;
    std::memcpy(dst, s.data(), k);
    dst[k] = '\0';
}

// The inflection text split into fields: a field ends at 0x11, 0x12, 0x13
// or the end; an empty text has no field.  false when a field is longer than DADD_FIELDMAX bytes.
bool split_fields(const char *text, std::vector<std::string> *out)
{
    out->clear();
    std::string_view t = text ? text : "";
    if (t.empty())
        return true;
    size_t at = 0;
    for (;;) {
        size_t e = t.find_first_of("\x11\x12\x13", at);
        // A separator at the very end yields one more, empty field, so a name followed by 0x11
        // alone still makes a name and value pair.
        std::string_view f = t.substr(at, e == std::string_view::npos ? std::string_view::npos : e - at);
        if (f.size() > static_cast<size_t>(DADD_FIELDMAX))
            return false;
        out->emplace_back(f);
        if (e == std::string_view::npos)
            return true;
        at = e + 1;
    }
}

int refuse() { return derr_set(DERR_BADDATUM), -1; }

} // namespace

int djconj_class(int cls, const char *tr7, char *out)
{
    out[0] = '\0';
    std::string_view t = tr7 ? tr7 : "";
    // Every code is four bytes, so code, text and NUL need the text's size plus 5. An odd size
    // cannot be whole two-byte characters, and the suffix tests rely on even sizes to match on
    // character boundaries.
    if (t.empty() || t.size() % 2 || t.size() + 5 > static_cast<size_t>(DADD_TRMAX))
        return -1;
    size_t chars = t.size() / 2;
    // Writes the code followed by the text without its last cut bytes. 書く in class 1 matches く, so
    // cut is 2 and out becomes "/vk1" and the two bytes of 書.
    auto put = [&](const char *code, size_t cut) {
        std::string s = std::string(code) + std::string(t.substr(0, t.size() - cut));
        std::memcpy(out, s.c_str(), s.size() + 1);
        return 0;
    };
    switch (cls) {
    case 1: {
        if (chars < 2)
            return -1;
        // Must come before the table, whose る row would also match and give "/vrt".
        if (ends(t, jis("\xa4\xa2\xa4\xeb")))  // ある
            return put("/vA.", 4);
        static const struct {
            const char *end, *code;
        } godan[] = {{"\xa4\xa6", "/vwt"}, {"\xa4\xaf", "/vk1"}, {"\xa4\xb0", "/vg2"},  // う く ぐ
                     {"\xa4\xb9", "/vs."}, {"\xa4\xc4", "/vtt"}, {"\xa4\xcc", "/vn."},  // す つ ぬ
                     {"\xa4\xd6", "/vbn"}, {"\xa4\xe0", "/vmn"}, {"\xa4\xeb", "/vrt"}}; // ぶ む る
        for (const auto &g : godan)
            if (ends(t, jis(g.end)))
                return put(g.code, 2);
        return -1;
    }
    case 2:
        if (chars >= 2 && ends(t, jis("\xa4\xeb")))  // る
            return put("/v1.", 2);
        return -1;
    case 3:
        if (chars < 2)
            return -1;
        if (ends(t, jis("\xa4\xaf\xa4\xeb")))  // くる
            return put("/vK.", 4);
        if (ends(t, jis("\xcd\xe8\xa4\xeb")))  // 来る: 来 stays
            return put("/vG.", 2);
        return -1;
    case 4:
        if (chars < 2)
            return -1;
        if (ends(t, jis("\xa4\xb9\xa4\xeb")))  // する
            return put("/vS.", 4);
        if (chars >= 3 && ends(t, jis("\xa4\xba\xa4\xeb")))  // ずる
            return put("/vZ.", 4);
        return -1;
    case 5:
        if (chars >= 2 && ends(t, jis("\xa4\xa4")))  // い
            return put("/a1.", 2);
        return -1;
    case 6:
        // 静かだ loses its だ, while 静か alone is kept whole by the return below.
        if (chars >= 2 && (ends(t, jis("\xa4\xc0")) || ends(t, jis("\xa4\xca"))))  // だ な
            return put("/a2.", 2);
        return put("/a2.", 0);
    case 7: {
        static const struct {
            const char *end, *code;
        } rows[] = {{"\xa4\xce", "/a3."},                  // の
                    {"\xa4\xbf", "/a4."},                  // た
                    {"\xa4\xc0", "/a5."},                  // だ
                    {"\xa4\xc6\xa4\xa4\xa4\xeb", "/a6."},  // ている
                    {"\xa4\xc7\xa4\xa4\xa4\xeb", "/a7."},  // でいる
                    {"\xa4\xce\xa4\xa2\xa4\xeb", "/aa."}}; // のある
        for (const auto &r : rows) {
            std::string e = jis(r.end);
            // The ending must be shorter than the text, so at least one character of stem remains.
            // No ending in the table is the tail of another, so the order of the rows does not
            // affect the result.
            if (e.size() < t.size() && ends(t, e))
                return put(r.code, e.size());
        }
        return -1;
    }
    case 8:
        return put("/a3x", 0);
    default:
        return -1;
    }
}

// Chooses the part of speech and verb field from the verb readings the headword already has, and
// leaves them in dadd_regpos and dadd_verb. With no such reading it falls back on pos and a
// default field. The result is 0 in every case.
int dadd_vmark(const char *headword, const char *pos)
{
    msw_clearcodes(100);
    dadd_regpos[0] = '\0';
    char icode[5] = "", tcode[5] = "";
    bool gotI = false, gotT = false;
    // A headword the analysis cannot take, or a failed analysis, finds nothing.
    if (headword && std::strlen(headword) <= 39 && mana_word(headword) == 0) {
        for (const swrec &r : msw_nodes(1)) {
            if (!r.span || !r.word[0] || !r.dref || r.pos[0] != 'v')
                continue;
            // Readings fall into two groups. In the first the last reading wins; in the second the
            // stored one is replaced only while its part of speech is "v" or "vt", so "vt"
            // followed by "vpi" ends as "vpi" and stays so.
            std::string_view p(r.pos);
            if (p == "vi" || p == "vib" || p == "vbi" || p == "vb") {
                setcpy(icode, sizeof icode, r.second);
                gotI = true;
            } else if (!dadd_regpos[0] || !std::strcmp(dadd_regpos, "v") ||
                       !std::strcmp(dadd_regpos, "vt")) {
                setcpy(dadd_regpos, sizeof dadd_regpos, r.pos);
                setcpy(tcode, sizeof tcode, r.second);
                gotT = true;
            }
        }
    }
    std::string_view np = pos ? pos : "";
    if (np == "vi") {
        // Must be worked out before dadd_regpos is overwritten below. The field then comes from
        // the first that exists of: a second-group reading whose part of speech starts with "vi",
        // a first-group reading, another second-group reading, the default.
        bool tvi = gotT && std::string_view(dadd_regpos).substr(0, 2) == "vi";
        setcpy(dadd_regpos, sizeof dadd_regpos, "vi");
        const char *v = tvi ? tcode : gotI ? icode : gotT ? tcode : VERB_I;
        setcpy(dadd_verb, sizeof dadd_verb, v);
        return 0;
    }
    if (gotT) {
        setcpy(dadd_verb, sizeof dadd_verb, tcode);
        return 0;
    }
    setcpy(dadd_regpos, sizeof dadd_regpos, np);
    if (!gotI) {
        setcpy(dadd_verb, sizeof dadd_verb, VERB_T);
    } else {
        char v[5] = {};
        // Only first-group readings were found, so their field is widened by OR. A field of 40 40
        // 40 60 becomes 40 4D 40 60, the same as VERB_T.
        static const uint8_t bits[4] = {0x40, 0x4D, 0x40, 0x40};
        for (int i = 0; i < 4; ++i)
            v[i] = static_cast<char>(static_cast<uint8_t>(icode[i]) | bits[i]);
        // A short code ends at its NUL: OR-ing gives the missing characters.
        setcpy(dadd_verb, sizeof dadd_verb, std::string_view(v, 4));
    }
    return 0;
}

// Normalises the headword, makes the edit and folds the editor's codes: 0 for done or DFE_SAME, -7
// for locked, 4 for DFE_TOTAL, 3 for the other codes from 3 to 10, -1 for read-only or a
// broken-off edit.
int dadd_locked(const char *headword, const char *target, const char *pos, const char *verb,
                uint32_t flags)
{
    char norm[MCONSTR_OUT];
    int rc = dlk_rd_normword(headword, norm);
    if (rc == -7)
        return -7;
    if (rc != 0)
        return -1;
    int r = -1;
    std::string h(norm), t(target), p(pos), v(verb ? verb : "");
    bool ok = plat_guarded([&] {
        dfile_fields f;
        f.flag = static_cast<uint16_t>(flags & 0xFFFF);
        f.verb = v;
        f.mask = DFM_REGIST;
        r = dfile_user_insert(h, t, p, f);
    });
    // Locks taken inside the guarded call may still be held when it breaks off, so they are
    // released before the error is returned.
    if (!ok) {
        dlk_release_all();
        derr_set(DERR_SYSTEM);
        return -1;
    }
    if (r == DFE_LOCKED)
        return -7;
    if (r == DFE_READONLY)
        r = -1;
    if (r == DFE_SAME)
        r = 0;
    else if (r >= 3 && r <= 10)
        r = r == DFE_TOTAL ? 4 : 3;
    if (r != 0)
        derr_set(DERR_USERADD);
    return r;
}

// Checks one registration and builds its coded translation. Mode 0 stops there and copies the text
// to work, which needs DADD_TRMAX bytes; any other mode goes on to the edit. Even in mode 0,
// dadd_posrow and the number bits of dadd_flagword have changed by then.
int dadd_check(int mode, const char *headword, const char *pos, const char *target,
               const char *tclass, const char *fields, char *work, int flag)
{
    std::string tr = target ? target : "";
    if (tr.empty() || tr.size() >= static_cast<size_t>(DADD_TRMAX))
        return refuse();
    // Refuses each byte below 0x80, so the typed text cannot hold a blank, '/', '+' or '*' that
    // the list syntax would take for a separator or marker.
    for (unsigned char c : tr)
        if (!(c & 0x80))
            return refuse();
    const char *pname = pos && pos[0] ? pos : NOUN;
    int row = dregpos_find(pname);
    if (row < 0)
        return refuse();
    dadd_posrow = row;
    std::string code = regpos_ej[row].code;
    std::string_view cls = tclass ? tclass : "";
    if (!cls.empty()) {
        // With flag 2, tclass is used as a ready code and the class table is not consulted.
        if (flag == 2) {
            tr = "/" + std::string(cls) + tr;
        } else {
            // Row 2 has class 8, so an unknown class name leaves the translation unconjugated.
            // Some names occur twice in the table; the first hit is used.
            int crow = 2;
            for (int i = 0; i < DJCLASS_ROWS; ++i)
                if (cls == jclass_tbl[i].name) {
                    crow = i;
                    break;
                }
            int cnum = jclass_tbl[crow].cls;
            if (regpos_ej[row].kind != 0 && cnum != 8) {
                std::string t7 = jis(tr);
                char out[DADD_TRMAX];
                if (djconj_class(cnum, t7.c_str(), out) != 0)
                    return refuse();
                tr = out;
                // djconj_class works in 7-bit JIS. Bit 7 is set again from index 4 on, past the
                // four ASCII bytes of the code: "/vk1" 3D 71 becomes "/vk1" BD F1.
                for (size_t i = 4; i < tr.size(); ++i)
                    tr[i] = static_cast<char>(tr[i] | 0x80);
            }
        }
    }
    // Without this, the number class of one noun would carry over to the next word.
    dadd_flagword &= ~DADD_NUMBITS;
    bool verb = code[0] == 'v' && code != "vi";
    if (code == "n" || verb) {
        std::vector<std::string> f;
        if (!split_fields(fields, &f) || f.size() % 2)
            return refuse();
        if (!f.empty() && verb) {
            if (f[0] != F_CASE)
                return refuse();
            const std::string &part = f[1];
            if (!part.empty() && !(static_cast<unsigned char>(part[0]) & 0x80))
                return refuse();
            // を is left unwritten; dkouho_list shows を for such a verb when the item has no
            // particle. The marker goes before the class code because tgettwbody looks for '+'
            // before '/'.
            if (!part.empty() && part != P_WO)
                tr = "+" + part + "+" + tr;
        } else if (!f.empty()) {
            for (size_t i = 0; i + 1 < f.size(); i += 2)
                if (f[i] == F_COUNT) {
                    const std::string &c = f[i + 1];
                    // The two-byte limit matches tgettwbody, which skips two bytes after '*'.
                    if (c.size() > 2 || (!c.empty() && !(static_cast<unsigned char>(c[0]) & 0x80)))
                        return refuse();
                    if (!c.empty())
                        tr = "*" + c + tr;
                    break;
                }
            for (size_t i = 0; i + 1 < f.size(); i += 2)
                if (f[i] == F_NUMBER) {
                    int k = 0;
                    while (k < DNUMCLASS_ROWS && f[i + 1] != dnum_tbl[k].name)
                        ++k;
                    if (k == DNUMCLASS_ROWS)
                        return refuse();
                    dadd_flagword |= static_cast<uint32_t>(dnum_tbl[k].value) << 8;
                    break;
                }
        }
    }
    // Measured again because code, counter and particle have lengthened the text: "+に+" alone adds
    // 4 bytes. The copy into work relies on this limit.
    if (tr.size() >= static_cast<size_t>(DADD_TRMAX))
        return refuse();
    if (mode == 0) {
        if (work)
            std::memcpy(work, tr.c_str(), tr.size() + 1);
        return 0;
    }
    if (code[0] != 'v') {
        setcpy(dadd_regpos, sizeof dadd_regpos, code);
        dadd_verb[0] = '\0';
        return dadd_locked(headword, tr.c_str(), code.c_str(), "", dadd_flagword);
    }
    // Has to run first, since it fills dadd_regpos and dadd_verb; the part of speech registered
    // may differ from code.
    dadd_vmark(headword, code.c_str());
    return dadd_locked(headword, tr.c_str(), dadd_regpos, dadd_verb, dadd_flagword);
}

// --- Deletion and its candidates -------------------------------------------

namespace {

constexpr int DKOUHO_ROWS = 40;
constexpr int DKOUHO_ITEMS = 40;
constexpr size_t DKOUHO_BUF = 2048;

struct dkrow {
    char head[DSEARCH_WORD];
    char pos[5];
    uint8_t link;
    const char *text;  // translation text in the look-up buffer
};

// One row more than the limit, for the closing row with an empty head. The text pointers lead into
// dkbuf, so they hold only until the next look-up overwrites it.
dkrow dkrows[DKOUHO_ROWS + 1];
char dkbuf[DKOUHO_BUF];

constexpr const char *OPEN = "\xa1\xca";       // （
constexpr const char *CLOSE = "\xa1\xcb";      // ）
constexpr const char *OPENW = "\xa1\xca\xa1\xc1";  // （〜
constexpr const char *WO = "\xa1\xca\xa1\xc1\xa4\xf2\xa1\xcb";  // （〜を）

} // namespace

int dkouho_form(const char *item, char *out)
{
    out[0] = '\0';
    static jm_cand cand;
    std::memset(&cand, 0, sizeof cand);
    setcpy(cand.target, sizeof cand.target, item ? item : "");
    pcempty(&cand.pc);
    static jm_form form;
    static jm_choice choice;
    std::memset(&form, 0, sizeof form);
    int16_t index = 0;
    if (jm_gen(&cand, &index, 0, &form, &choice) < 1)
        return -1;
    size_t n = 0;
    // Bit 7 is set on each byte, turning a 7-bit JIS pair such as 24 6B into EUC-JP A4 EB.
    for (; form.form[n] && n + 1 < static_cast<size_t>(JM_FORMSZ); ++n)
        out[n] = static_cast<char>(form.form[n] | 0x80);
    out[n] = '\0';
    return 0;
}

// Writes one record per row: headword, part of speech, headword again and display name, each
// followed by 0x11, then for each item its raw text, 0x12, its readable form and 0x13. 0x14 parts
// the records. Returns 0, a negative look-up result, -3 when no row has a translation, or -8 when
// an append fails.
int dkouho_list(const char *word, char **buf, int *size, int mode)
{
    int got = dlk_rd_lookup(word, mode, dkbuf, sizeof dkbuf);
    if (got < 0)
        return got;
    if (got == 0)
        return -3;
    // Rows: every hit with a translation text.
    const char *p = dkbuf + std::strlen(dkbuf) + 1;
    // After the first string, which is passed over, come triples of headword, part of speech and
    // text, each NUL-terminated. p moves on before the empty-text test, so a skipped hit does not
    // disturb the next one.
    int nrow = 0;
    for (int i = 0; i < got && nrow < DKOUHO_ROWS; ++i) {
        const char *h = p;
        const char *ps = h + std::strlen(h) + 1;
        const char *t = ps + std::strlen(ps) + 1;
        p = t + std::strlen(t) + 1;
        if (!t[0])
            continue;
        dkrow &r = dkrows[nrow++];
        setcpy(r.head, sizeof r.head, h);
        setcpy(r.pos, sizeof r.pos, ps);
        r.link = 0;
        r.text = t;
    }
    dkrows[nrow].head[0] = '\0';
    if (nrow == 0)
        return -3;
    int used = 0;
    if (dapi_bufcat(buf, size, "", &used) != 0)
        return derr_set(DERR_NOMEM), -8;
    for (int i = 0; i < nrow; ++i) {
        const dkrow &r = dkrows[i];
        char pname[64];
        dpos_dispname(0, r.pos, pname);
        std::string rec = std::string(r.head) + '\x11' + r.pos + '\x11' + r.head + '\x11' + pname + '\x11';
        std::string_view text = r.text;
        bool wo = r.pos[0] == 'v' && std::strcmp(r.pos, "vi") != 0 && std::strcmp(r.pos, "vpi") != 0;
        int items = 0;
        size_t at = 0;
        while (at < text.size() && items < DKOUHO_ITEMS) {
            size_t e = text.find_first_of(" \n", at);
            if (e == std::string_view::npos)
                e = text.size();
            std::string item(text.substr(at, e - at));
            at = e + 1;
            if (item.empty())
                continue;
            ++items;
            // Leading marks: a counter ('*' and one character), then a particle.
            std::string counter, particle;
            size_t k = 0;
            if (k < item.size() && item[k] == '*') {
                // For a '*' that ends the item, substr starts exactly at the size and yields an
                // empty counter.
                size_t w = k + 1 < item.size() ? jc_euclen(item, k + 1) : 1;
                counter = item.substr(k + 1, w);
                k += 1 + counter.size();
            }
            if (k < item.size() && item[k] == '+') {
                size_t close = item.find('+', k + 1);
                if (close != std::string::npos)
                    particle = item.substr(k + 1, close - k - 1);
            }
            char form[JM_FORMSZ];
            // The result can be ignored: on failure form is empty, and the item is still listed
            // with its raw text.
            dkouho_form(item.c_str(), form);
            // A counter 本 and a particle に give （〜に）, the generated form, then （本）.
            std::string readable;
            if (!particle.empty())
                readable = std::string(OPENW) + particle + CLOSE;
            else if (wo)
                readable = WO;
            readable += form;
            if (!counter.empty())
                readable += std::string(OPEN) + counter + CLOSE;
            rec += item + '\x12' + readable + '\x13';
        }
        // Replaces the last 0x13, or the last 0x11 if the row had no items, so the record ends in
        // 0x14 alone.
        rec.back() = '\x14';
        if (dapi_bufcat(buf, size, rec.c_str(), &used) != 0)
            return derr_set(DERR_NOMEM), -8;
    }
    if (used > 0)
        (*buf)[used - 1] = '\0';
    return 0;
}

int dkouho_get(const char *word, char **buf, int *size, int mode)
{
    int used = 0;
    // Without this, a return from dkouho_list before its own first append would leave the caller's
    // buffer as it was.
    if (dapi_bufcat(buf, size, "", &used) != 0)
        return derr_set(DERR_NOMEM), -8;
    ddel_flag = 1;
    int rc = dkouho_list(word, buf, size, mode);
    ddel_flag = 0;
    return rc;
}

// Null arguments become empty strings. Codes 3 to 5 are folded to 3, and a locked or read-only
// dictionary or a broken-off edit gives -1; unlike dadd_locked, a held lock has no result of its
// own.
int ddel_locked(const char *headword, const char *target, const char *pos)
{
    std::string h(headword ? headword : ""), t(target ? target : ""), p(pos ? pos : "");
    int r = -1;
    bool ok = plat_guarded([&] { r = dfile_user_delete(h, t, p); });
    if (!ok) {
        dlk_release_all();
        derr_set(DERR_SYSTEM);
        return -1;
    }
    if (r == DFE_LOCKED || r == DFE_READONLY)
        return -1;
    if (r >= 3 && r <= 5)
        r = 3;
    return r;
}

int ddel_word(const char *headword, const char *pos, const char *target)
{
    ddel_flag = 1;
    int r = ddel_locked(headword, target, pos);
    ddel_flag = 0;
    delstub(headword, pos);
    // An entry that is not found counts as deleted, so repeating a deletion is no error.
    if (r == 0 || r == DFE_NOTFOUND)
        return 0;
    derr_set(r == 3 ? DERR_USERDELCHECK : DERR_USERDEL);
    return r == 3 ? 3 : -1;
}
