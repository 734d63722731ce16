// ejdata dicdump [--check] FILE: lists every entry of a user dictionary as
// a lexicon line; with --check the file's structure is verified first and
// the first fault named (exit 1).
//
// A line carries everything the lexicon source can say of the entry (level,
// marks, attributes by their schema names, property block, sections of the
// binary part), so that compiling the listing with the same schema gives
// the same entries again.  What the source has no form for (a mark value
// no option sets, a text that holds a field or option separator) is
// written as near as it goes and warned about on standard error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dic/dicfile_build.h"
#include "dic/dicfile_layout.h"
#include "maint/dfile.h"
#include "env/byteorder.h"
#include "tools/ejdata/ejdata.h"

namespace {

const char *const cmd = "dicdump";

// The schema's attributes as the file's definition table holds them.
struct dattr {
    std::string name;
    uint32_t mask;
    int shift;
    std::vector<std::string> values;  // value 1, 2, ...
};

// The table's NUL-terminated name at string offset off ("" when out of range).
std::string tbl_name(const uint8_t *t, int off)
{
    if (off <= 0 || off >= DTBL_STRLEN)
        return {};
    const char *s = reinterpret_cast<const char *>(t + DTBL_STRINGS + off);
    return std::string(s, strnlen(s, static_cast<size_t>(DTBL_STRLEN - off)));
}

std::vector<dattr> table_attrs(const dimg &m)
{
    std::vector<dattr> v;
    size_t tbl = static_cast<size_t>(rd_le16(m.b.data() + DINF_TBL_BLOCK)) * DIC_BLOCK;
    if (tbl + DTBL_SIZE > m.b.size())
        return v;
    const uint8_t *t = m.b.data() + tbl;
    for (int r = 0; r < DTBL_NROWS; ++r) {
        const uint8_t *row = t + DTBL_ROWS + r * DTBL_ROW;
        int off = rd_les16(row);
        if (off <= 0)
            break;
        dattr a{tbl_name(t, off), rd_le32(row + 4), row[8], {}};
        int base = rd_le16(row + 2);
        for (int k = base + 1; k < DTBL_NVALUES; ++k) {
            int vo = rd_les16(t + DTBL_VALUES + 2 * k);
            if (vo < 1)
                break;
            a.values.push_back(tbl_name(t, vo));
        }
        if (!a.name.empty() && a.shift < 31)
            v.push_back(std::move(a));
    }
    return v;
}

std::string hex_of(std::string_view b)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (char ch : b) {
        auto c = static_cast<unsigned char>(ch);
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// One entry as its lexicon line; *lost names what the source cannot say.
struct dumper {
    const dimg &m;
    const std::vector<dattr> &attrs;
    std::vector<std::string> lost;

    std::string utf8(std::string_view euc, const char *what)
    {
        std::string u;
        if (ejmt_euc_to_utf8(euc, &u))
            return u;
        lost.push_back(std::string(what) + " is not EUC-JP");
        return "?";
    }

    // A text that goes into one option: no ";" (the option separator), no
    // "|" and no blank at either end.
    std::string option_text(std::string_view euc, const char *what)
    {
        std::string u = utf8(euc, what);
        if (u.find_first_of(";|") != std::string::npos || (!u.empty() && (u.front() == ' ' || u.back() == ' ')))
            lost.push_back(std::string(what) + " holds a separator");
        return u;
    }

    std::string line(const dimg_entry &e)
    {
        const std::string &t = e.text;
        const uint8_t *slot = e.slot;
        std::string out = e.head + " | " + dimg_posname(m, e.pos) + " |";
        std::vector<std::string> opts;

        // target words: items on line feeds, TAB written as \t
        std::string target;
        if (slot[DSLOT_TARGET] && slot[DSLOT_TARGET] < t.size())
            target = t.c_str() + slot[DSLOT_TARGET];
        for (const std::string &item : e.targets) {
            std::string u = utf8(item, "a target word");
            std::string w;
            for (char ch : u)
                w += ch == '\t' ? std::string("\\t") : std::string(1, ch);
            if (w.empty() || w.find_first_of(" |") != std::string::npos)
                lost.push_back("a target word is empty or holds a blank or '|'");
            out += " " + w;
        }

        if (!e.second.empty()) {
            bool plain = e.second.size() <= 4;
            for (char ch : e.second)
                plain = plain && ch > ' ' && ch < 0x7F && ch != ';' && ch != '|';
            if (!plain)
                lost.push_back("the second field is not 1-4 printing ASCII characters without ';' or '|'");
            opts.push_back("code=" + e.second);
        }

        // flag word: level, digit mark, star, gender, number
        uint16_t w6 = e.flag;
        if (int lv = (w6 >> 2) & 15)
            opts.push_back("lv=" + std::to_string(lv));
        static const char *const nums = "spbc", *const gens = "fmnd";
        if (int num = (w6 >> 13) & 7)
            num <= 4 ? opts.push_back(std::string("num=") + nums[num - 1])
                     : lost.push_back("number class " + std::to_string(num));
        if (int gen = (w6 >> 10) & 7)
            gen <= 4 ? opts.push_back(std::string("gen=") + gens[gen - 1])
                     : lost.push_back("gender " + std::to_string(gen));
        if (int star = (w6 >> 8) & 3)
            star == 1 ? opts.push_back("star") : lost.push_back("star mark " + std::to_string(star));
        if (int mark = (w6 >> 6) & 3)
            mark <= 2 ? opts.push_back(mark == 1 ? "mark=0" : "mark=1")
                      : lost.push_back("digit mark " + std::to_string(mark));

        // attribute word: the schema's attributes by name, the rest as bits
        uint32_t rest = e.attr & ~DSLOT_ATTR_PROP;
        for (const dattr &a : attrs) {
            uint32_t v = (e.attr & a.mask) >> a.shift;
            if (v >= 1 && v <= a.values.size() && (rest & a.mask) == (e.attr & a.mask)) {
                opts.push_back(a.name + "=" + option_text(a.values[v - 1], "an attribute value"));
                rest &= ~a.mask;
            }
        }
        if (rest)
            opts.push_back("bits=" + std::to_string(rest));

        // where the fields end: the property block lies between them and the
        // target text (propgap) or after the target text and binary part
        size_t fields = t.size() > 0 ? std::strlen(t.c_str()) + 1 : 0;
        if (slot[DSLOT_SECOND] && slot[DSLOT_SECOND] < t.size())
            fields = slot[DSLOT_SECOND] + std::strlen(t.c_str() + slot[DSLOT_SECOND]) + 1;
        size_t binoff = slot[DSLOT_BINLO] | ((w6 & 3u) << 8);
        size_t after = target.empty() ? fields : slot[DSLOT_TARGET] + target.size() + 1;
        if (binoff) {
            if (!section_opts(t, binoff, target, &opts, &after))
                lost.push_back("the binary part is broken");
        }
        if (slot[DSLOT_TARGET] && slot[DSLOT_TARGET] > fields) {
            prop_opts(t, fields, &opts);
            opts.push_back("propgap");
        } else if (e.attr & DSLOT_ATTR_PROP) {
            prop_opts(t, after, &opts);
        }

        if (!opts.empty()) {
            out += " | ";
            for (size_t i = 0; i < opts.size(); ++i)
                out += (i ? ";" : "") + opts[i];
        }
        return out;
    }

    // The sections of the binary part at `off`: sec0=tw where section 0 is
    // what that option makes of the target text, else the bytes.  *end gets
    // where the part ends; false when it runs past the entry.
    bool section_opts(const std::string &t, size_t off, const std::string &target, std::vector<std::string> *opts,
                      size_t *end)
    {
        auto u = [&](size_t at) { return reinterpret_cast<const uint8_t *>(t.data()) + at; };
        size_t last = off;
        for (int i = 0; i < DBIN_MAXSEC; ++i) {
            if (off + 2 * i + 2 > t.size())
                return false;
            uint16_t w = rd_be16(u(off + 2 * i));
            last = std::max(last, off + 2 * i + 2);
            if (size_t so = w & 0x7FFF) {
                if (off + so + 2 > t.size())
                    return false;
                size_t len = rd_be16(u(off + so));
                if (len < 2 || off + so + len > t.size())
                    return false;
                std::string data = t.substr(off + so + 2, len - 2);
                std::string name = "sec" + std::to_string(i) + "=";
                opts->push_back(name + (data == ejd_tw_section(target) ? "tw" : "hex:" + hex_of(data)));
                last = std::max(last, off + so + len);
            }
            if (w & DBIN_LAST)
                break;
        }
        *end = last;
        return true;
    }

    // The property block at `at`: its items and its text.
    void prop_opts(const std::string &t, size_t at, std::vector<std::string> *opts)
    {
        size_t p = at;
        while (p < t.size() && (static_cast<unsigned char>(t[p]) & 0x7F) != 0)
            p += 3;
        if (p + 3 > t.size()) {
            lost.push_back("the property block is broken");
            return;
        }
        std::string items = t.substr(at, p - at);
        if (t[p] != 0)
            lost.push_back("the property block ends in a byte other than 0");
        size_t k = rd_be16(reinterpret_cast<const uint8_t *>(t.data()) + p + 1);
        size_t text = at + k + 2;
        std::string prop = text < t.size() ? std::string(t.c_str() + text) : std::string();
        if (text != p + 3)
            lost.push_back("the property text is not where the items end");
        if (!items.empty())
            opts->push_back("propitems=" + hex_of(items));
        if (!prop.empty() || items.empty())
            opts->push_back("prop=" + option_text(prop, "the property text"));
    }
};

} // namespace

int ejd_cmd_dicdump(int argc, char **argv)
{
    ejd_args a;
    if (int rc = ejd_getopt(cmd, argc, argv, EJD_OPT_CHECK | EJD_OPT_OUT, &a))
        return ejd_getopt_exit(rc);
    if (a.operands.size() != 1)
        return ejd_usage_error(cmd, a.operands.empty() ? "no FILE given" : "one file only");
    const char *path = a.operands[0];
    std::string text, err;
    if (!ejd_read_input(path, &text, &err))
        return ejd_fail(cmd, err);
    // An old-format file is read as its first opening converts it.
    dimg m;
    std::string fault;
    if (dimg_load_old(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &m, nullptr, &fault))
        return ejd_fail(cmd, ejd_name(path) + ": " + fault);
    if (a.check && dimg_check(m, &fault))
        return ejd_fail(cmd, ejd_name(path) + ": " + fault);
    std::vector<dimg_entry> es;
    if (dimg_list(m, &es))
        return ejd_fail(cmd, ejd_name(path) + ": a page cannot be decoded");
    std::vector<dattr> attrs = table_attrs(m);
    std::string all;
    size_t n = 0;
    for (const dimg_entry &e : es) {
        dumper d{m, attrs, {}};
        std::string line = d.line(e);
        ++n;
        for (const std::string &l : d.lost)
            ejd_warn(cmd, ejd_name(path) + ": entry " + std::to_string(n) + " (" + e.head + "): " + l +
                              ": the line does not compile to the same entry");
        all += line + "\n";
    }
    if (!ejd_write_output(a.out ? a.out : EJD_STDIO, all.data(), all.size(), &err))
        return ejd_fail(cmd, err);
    return 0;
}
