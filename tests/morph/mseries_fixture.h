// Helpers of the morphology tests: compile morphology and lexicon sources
// with ejdata, load them, fill the sentence word table, drive the series
// driver word by word as the sentence reader would, and dump the lattice
// one line per node for golden comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <string>
#include <vector>

#include "dic/dcache.h"
#include "api/dapi.h"
#include "dic/dcache.h"
#include "dic/dicfile.h"
#include "dic/dlookup.h"
#include "env/derr.h"
#include "mcon/sntw.h"
#include "morph/mdic.h"
#include "morph/morph.h"
#include "morph/mswlist.h"
#include "morph/mword.h"
#include "prop/pclist.h"

namespace mtest {

inline std::string tmpdir()
{
    struct folder {
        std::string path;
        folder()
        {
            std::string t = (std::filesystem::temp_directory_path() / "ejmorphtestXXXXXX").string();
            const char *d = mkdtemp(t.data());
            path = d ? d : "";
        }
        ~folder()
        {
            if (!path.empty())
                std::filesystem::remove_all(path);
        }
    };
    static folder dir;
    return dir.path;
}

inline std::string sample(const std::string &name) { return std::string(EJ_BINARY_DIR) + "/sample/" + name; }

inline void write_text(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}
inline std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// UTF-8 to EUC-JP for expected values.
inline std::string euc(const std::string &u)
{
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    std::string in = u, out(u.size() * 2 + 4, '\0');
    char *ip = in.data(), *op = out.data();
    size_t il = in.size(), ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// Runs ejdata; its exit status, standard error in *msg.
inline int ejdata(const std::string &args, std::string *msg = nullptr)
{
    std::string errf = tmpdir() + "/ejdata.err";
    int st = std::system((std::string(EJDATA_EXE) + " " + args + " 2>" + errf).c_str());
    if (msg)
        *msg = read_text(errf);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Compiles a morph source (cmd "morph" or "morphrd"); the output path.
inline std::string build_morph(const std::string &name, const std::string &src,
                               const char *cmd = "morph")
{
    std::string in = tmpdir() + "/" + name + ".txt", out = tmpdir() + "/" + name;
    write_text(in, src);
    std::string msg;
    EXPECT_EQ(ejdata(std::string(cmd) + " " + in + " " + out, &msg), 0) << msg;
    return out;
}

// Compiles a lexicon into a common dictionary; the output path.
inline std::string build_lex(const std::string &name, const std::string &lex)
{
    std::string in = tmpdir() + "/" + name + ".lex", out = tmpdir() + "/" + name;
    write_text(in, lex);
    std::string msg;
    EXPECT_EQ(ejdata("dic --schema " + std::string(EJ_SOURCE_DIR) + "/data/dictbl.sch -o " + out + " " + in, &msg), 0)
        << msg;
    return out;
}

// The look-up of the tests: one common dictionary at list slot 0.
inline int look1(const dwords *key, drec *recs, uint8_t *matched, int min)
{
    static dsrc labs[DREC_MAX];
    int r = dlookup1(key, recs, labs, matched, min, 0, 0, 0, "c", nullptr);
    return r;
}

// Loads a morph.dic and (optionally) a dictionary for the look-ups.
inline void use(const std::string &morph, const std::string &dic = "")
{
    ASSERT_EQ(mload_morph_path(morph.c_str()), 0) << morph;
    mset_lookup(look1);
    if (!dic.empty()) {
        dicfile_close(0);
        dcache_reset();
        derr_clear();
        ASSERT_EQ(dicfile_open(dic.c_str(), 0, DKIND_COMMON, false), 0) << dic;
    }
}

struct word {
    std::string text;
    uint16_t flags = 0;
};

// Splits "The children walked" into words; a word "Cap" gets 0x2000 when
// it is the first and starts with a capital, as the reader sets it.
inline std::vector<word> words(const std::string &s, uint16_t flags = 0)
{
    std::vector<word> v;
    std::istringstream in(s);
    std::string t;
    while (in >> t)
        v.push_back({t, flags});
    if (!v.empty() && v[0].text[0] >= 'A' && v[0].text[0] <= 'Z')
        v[0].flags |= SNTW_LOWFIRST;
    return v;
}

inline void fill(const std::vector<word> &ws)
{
    for (size_t i = 0; i < ws.size(); ++i) {
        std::snprintf(sntwtbl[i].text, sizeof sntwtbl[i].text, "%s", ws[i].text.c_str());
        sntwtbl[i].flags = ws[i].flags;
    }
    if (ws.size() < SNTW_MAX) {
        sntwtbl[ws.size()].text[0] = '\0';
        sntwtbl[ws.size()].flags = 0;
    }
    mcon_count = static_cast<int>(ws.size());
}

// One line per node: number, position, span, word, POS, letters, flags,
// class and inflection tags, properties.
inline std::string dump(bool tags = true)
{
    std::string out;
    for (int i = 0; i < swnum; ++i) {
        const swrec &n = swlist[i];
        char props[PC_TEXTMAX] = "";
        if (n.pclist != PC_EMPTY)
            pcstring(&n.pclist, "", props);
        char cls[16] = "", infl[16] = "";
        if (tags && i && n.word[0])
            dapi_fmttag(cls, i, infl);
        char line[1024];
        std::snprintf(line, sizeof line, "%d %d %d %s %s %c%c %04x %s %s %s", i, n.position, n.span, n.word,
                      n.pos, n.number ? n.number : '-', n.gender ? n.gender : '-', n.flags, cls, infl, props);
        std::string l = line;
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
        out += l + "\n";
    }
    return out;
}

// Runs a whole sentence through mana_series(i, 1) and the end word; the
// dump, or "FAIL i" when word i failed.
inline std::string run(const std::vector<word> &ws, bool tags = true)
{
    pcreset();
    fill(ws);
    for (size_t i = 0; i <= ws.size(); ++i)
        if (mana_series(static_cast<int>(i), 1) != 0)
            return "FAIL " + std::to_string(i);
    return dump(tags);
}
inline std::string run(const std::string &s, bool tags = true) { return run(words(s), tags); }

// The readings (nodes other than start and end) as "word/pos" joined by blanks.
inline std::string readings()
{
    std::string out;
    for (int i = 1; i + 1 < swnum; ++i) {
        if (!swlist[i].span)
            continue;
        if (!out.empty())
            out += ' ';
        out += std::string(swlist[i].word) + "/" + swlist[i].pos;
    }
    return out;
}

} // namespace mtest
