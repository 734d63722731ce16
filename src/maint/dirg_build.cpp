// Builder and dumper of the user irregular-inflection file.
#include "maint/dirg_build.h"

#include <algorithm>
#include <cstdlib>

#include "dic/irg_layout.h"
#include "maint/dirg.h"
#include "env/srcline_build.h"

namespace {

// Turns the line-based source of irregular forms into a file image, and an image back into source
// form. The builder checks each line into a record, sorts the records, then lays out a header,
// fixed-size records and a pool of NUL-ended texts that the records name by offset. The dumper
// reads the image through irg_parse, the same check the engine's loader makes. Both directions
// share one table of kind names.
struct irgsrc {
    std::string key, form, second;
    int kind = 0, index = 0;
    bool deleted = false;
    int line = 0;
};

const struct {
    const char *name;
    int kind;
} kindnames[] = {{"pres3", IRG_PRES3}, {"past", IRG_PAST},  {"pastx", IRG_PASTX},
                 {"pastpart", IRG_PASTPART}, {"comp", IRG_COMP}, {"sup", IRG_SUP}};

bool ascii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A number 0..max, or -1.
int number(std::string_view s, int max)
{
    // Three digits at most keep atoi from overflowing; a value such as 256 still parses and is
    // then refused by the test against max.
    if (s.empty() || s.size() > 3 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    int v = std::atoi(std::string(s).c_str());
    return v <= max ? v : -1;
}

// The second text up to its first ',' or blank (the duplicate rule).
std::string_view head(std::string_view s) { return s.substr(0, s.find_first_of(", ")); }

} // namespace

int ejd_build_irg(std::string_view src, const std::string &srcname, ejd_conv_fn conv, std::vector<uint8_t> *out,
                  std::string *err)
{
    out->clear();
    std::vector<irgsrc> recs;
    int line = 0;
    auto fail = [&](int at, const std::string &why) {
        *err = srcname + ":" + std::to_string(at) + ": " + why;
        out->clear();
        return 1;
    };
    std::string_view l;
    while (ejd_srcline(&src, &line, &l)) {
        std::vector<std::string> f;
        for (;;) {
            size_t bar = l.find('|');
            std::string_view v = ejd_trim(l.substr(0, bar));
            std::string t(v);
            // ASCII text passes as it is, even without a conv; other text ends the build when
            // there is no conv or conv refuses it.
            if (!ascii(v) && (!conv || !conv(v, &t)))
                return fail(line, "field " + std::to_string(f.size() + 1) + " has no EUC-JP form");
            f.push_back(t);
            if (bar == std::string_view::npos)
                break;
            l.remove_prefix(bar + 1);
        }
        if (f.size() < 4 || f[0].empty() || f[1].empty())
            return fail(line, "expected 'irregular form | base form(s) | POS pattern | kind [| index=N] [| deleted]'");
        irgsrc r;
        r.key = f[0];
        r.form = f[1];
        r.second = f[2];
        r.line = line;
        for (const auto &k : kindnames)
            if (f[3] == k.name)
                r.kind = k.kind;
        // A number is tried only when no name matched, and "below 1" catches both 0 and the -1 of
        // a bad number.
        if (!r.kind && (r.kind = number(f[3], 255)) < 1)
            return fail(line, "bad kind '" + f[3] + "' (pres3, past, pastx, pastpart, comp, sup or 1-255)");
        for (size_t i = 4; i < f.size(); ++i) {
            if (f[i] == "deleted")
                r.deleted = true;
            else if (f[i].rfind("index=", 0) == 0 && (r.index = number(std::string_view(f[i]).substr(6), 255)) >= 0)
                continue;
            else
                return fail(line, "bad option '" + f[i] + "' (index=N or deleted)");
        }
        // A merged record stores each text's offset from its key in one byte, and conv_usrirgrec
        // skips a record that needs more without a message, so the limit is reported here with its
        // line. For "went | go | vi" the base form lies at 5 and the pattern at 8. Deleted records
        // are not merged and skip both tests.
        if (!r.deleted) {
            size_t rel = irg_convrel(r.key.size(), irg_pickword(r.form, r.index).size(), r.second.size(), r.kind);
            if (rel > 255)
                return fail(line, "texts reach " + std::to_string(rel) + " bytes past the form; at most 255");
            // The index is not compared, nor is the pattern past its first comma or blank: "vt,
            // vi" repeats "vt" when form, base and kind agree.
            for (const irgsrc &o : recs)
                if (!o.deleted && o.key == r.key && o.form == r.form && o.kind == r.kind &&
                    head(o.second) == head(r.second))
                    return fail(line, "repeats line " + std::to_string(o.line));
        }
        recs.push_back(std::move(r));
    }
    std::stable_sort(recs.begin(), recs.end(), [](const irgsrc &a, const irgsrc &b) {
        if (a.deleted != b.deleted)
            return b.deleted;
        return !a.deleted && a.key < b.key;  // byte order: std::string compares as unsigned char
    });
    std::string pool;
    // Even an empty text gets its own NUL, so every offset passes the loader's check. A lone "went
    // | go | vi" puts the base form at 0, the pattern at 3 and the key at 6, in a pool of 11
    // bytes.
    auto text = [&pool](const std::string &s) {
        uint32_t at = static_cast<uint32_t>(pool.size());
        pool += s;
        pool += '\0';
        return at;
    };
    std::vector<uint8_t> rb(recs.size() * IRG_RECSIZE, 0);
    for (size_t i = 0; i < recs.size(); ++i) {
        uint8_t *p = rb.data() + i * IRG_RECSIZE;
        const irgsrc &r = recs[i];
        wr_le32(p + IRG_FORM, text(r.form));
        wr_le32(p + IRG_SECOND, text(r.second));
        p[IRG_KIND] = static_cast<uint8_t>(r.kind);
        // The marker takes the place of the key's offset, so a deleted record's irregular form is
        // not kept in the image.
        wr_le32(p + IRG_KEY, r.deleted ? IRG_DELETED : text(r.key));
        p[IRG_INDEX] = static_cast<uint8_t>(r.index);
    }
    out->assign(IRG_HDR, 0);
    wr_le32(out->data(), static_cast<uint32_t>(recs.size()));
    wr_le32(out->data() + 4, static_cast<uint32_t>(pool.size()));
    out->insert(out->end(), rb.begin(), rb.end());
    out->insert(out->end(), pool.begin(), pool.end());
    // rdpad4 counts the padding as part of the pool and fails without it; a pool of 11 bytes gets
    // one zero byte.
    out->resize(out->size() + irg_pad4(pool.size()) - pool.size(), 0);
    return 0;
}

int ejd_dump_irg(const uint8_t *img, size_t size, ejd_conv_fn conv, std::string *out, std::string *err)
{
    out->clear();
    irgdata d;
    int rc = irg_parse(img, size, &d);
    if (rc) {
        *err = rc == 602 ? "out of memory" : "damaged file: counts or offsets do not fit";
        return 1;
    }
    bool ok = true;
    // A failed conversion is only noted, so the loop runs on and the loaded data is released in
    // one place before the error is returned.
    auto field = [&](const char *t) {
        std::string u(t);
        if (conv && !ascii(t) && !conv(t, &u))
            ok = false;
        return u;
    };
    for (uint32_t i = 0; i < d.num; ++i) {
        const uint8_t *r = d.rec + size_t{i} * IRG_RECSIZE;
        uint32_t key = rd_le32(r + IRG_KEY);
        bool del = key == IRG_DELETED;
        // irg_parse does not check the offsets of deleted records, so they are tested again here
        // and one outside the pool reads as empty.
        auto txt = [&](uint32_t off) -> const char * { return off < d.poolsize && std::memchr(d.pool + off, 0, d.poolsize - off) ? d.pool + off : ""; };
        *out += del ? std::string("(deleted)") : field(txt(key));
        *out += " | " + field(txt(rd_le32(r + IRG_FORM))) + " | " + field(txt(rd_le32(r + IRG_SECOND))) + " | ";
        int kind = r[IRG_KIND];
        std::string kn = std::to_string(kind);
        for (const auto &k : kindnames)
            if (k.kind == kind)
                kn = k.name;
        *out += kn;
        if (r[IRG_INDEX])
            *out += " | index=" + std::to_string(r[IRG_INDEX]);
        if (del)
            *out += " | deleted";
        *out += '\n';
    }
    irg_release(&d);
    if (!ok) {
        *err = "a text has no UTF-8 form";
        return 1;
    }
    return 0;
}
