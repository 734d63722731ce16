// Helpers of the dictionary tests: compile lexicon text with ejdata into a
// private folder, open the result, read a file's plain image and write it
// back scrambled (for corrupt-file cases), and run look-ups as tables.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iconv.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/scratch.h"
#include "dic/dicfile.h"
#include "dic/dcache.h"
#include "dic/dlookup.h"
#include "dic/drecdec.h"
#include "dic/dpatch.h"
#include "env/derr.h"

namespace dictest {

// A private folder per test process, removed at exit.
inline std::string tmpdir()
{
    static ejt::tmpdir dir;
    return dir.str();
}

inline std::string schema_path() { return std::string(EJ_SOURCE_DIR) + "/data/dictbl.sch"; }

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

// Runs ejdata with the arguments; its exit status, stderr in *msg.
inline int ejdata(const std::string &args, std::string *msg = nullptr)
{
    std::string errf = tmpdir() + "/ejdata.err";
    std::string cmd = std::string(EJDATA_EXE) + " " + args + " 2>" + errf;
    int st = std::system(cmd.c_str());
    if (msg)
        *msg = read_text(errf);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Compiles lexicon text into `name` in the test folder; the file's path.
inline std::string build(const std::string &name, const std::string &lex, const std::string &opts)
{
    std::string src = tmpdir() + "/" + name + ".lex", out = tmpdir() + "/" + name;
    write_text(src, lex);
    std::string msg;
    int rc = ejdata("dic " + opts + " --schema " + schema_path() + " -o " + out + " " + src, &msg);
    EXPECT_EQ(rc, 0) << msg;
    return out;
}

inline std::string build_patch(const std::string &name, const std::string &lex)
{
    std::string src = tmpdir() + "/" + name + ".lex", out = tmpdir() + "/" + name;
    write_text(src, lex);
    std::string msg;
    EXPECT_EQ(ejdata("dicpatch --schema " + schema_path() + " -o " + out + " " + src, &msg), 0) << msg;
    return out;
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

// The bytes [*off, *off + *len) of the phrase index area the plain info
// block of image v declares, cut to the image: false when it declares none.
inline bool phx_area(const std::vector<uint8_t> &v, size_t *off, size_t *len)
{
    if (v.size() < static_cast<size_t>(DIC_BLOCK))
        return false;
    *off = static_cast<size_t>(rd_le16(v.data() + DINF_PHX_BLOCK)) * DIC_BLOCK;
    *len = static_cast<size_t>(rd_le16(v.data() + DINF_PHX_NBLOCKS)) * DIC_BLOCK;
    if (*off == 0 || *off >= v.size())
        return false;
    *len = std::min(*len, v.size() - *off);
    return true;
}

// The plain (unscrambled) image of a dictionary file and its inverse; the
// phrase index area is stored plain and stays as stored.
inline std::vector<uint8_t> plain_load(const std::string &path)
{
    std::string s = read_text(path);
    std::vector<uint8_t> v(s.begin(), s.end());
    dic_key_apply(v.data(), DINF_TABLE_LEN, +1);
    dic_tbl_apply(v.data() + DINF_TABLE_LEN, v.size() - DINF_TABLE_LEN, v.data(), +1);
    size_t off, len;
    if (phx_area(v, &off, &len))
        std::memcpy(v.data() + off, s.data() + off, len);
    return v;
}

inline void plain_store(const std::string &path, std::vector<uint8_t> v)
{
    std::vector<uint8_t> p = v;
    uint8_t t[DINF_TABLE_LEN];
    std::memcpy(t, v.data(), DINF_TABLE_LEN);
    dic_tbl_apply(v.data() + DINF_TABLE_LEN, v.size() - DINF_TABLE_LEN, t, -1);
    dic_key_apply(v.data(), DINF_TABLE_LEN, -1);
    size_t off, len;
    if (phx_area(p, &off, &len))
        std::memcpy(v.data() + off, p.data() + off, len);
    write_text(path, std::string(v.begin(), v.end()));
}

inline size_t blockoff(const std::vector<uint8_t> &v, int field)
{
    return static_cast<size_t>(rd_le16(v.data() + field)) * DIC_BLOCK;
}

// The stored file `file` with its info block replaced by that of the plain
// image v (scrambled with v's table), every other byte as it was.
inline std::string inf_stored(std::string file, std::vector<uint8_t> v)
{
    uint8_t t[DINF_TABLE_LEN];
    std::memcpy(t, v.data(), DINF_TABLE_LEN);
    dic_tbl_apply(v.data() + DINF_TABLE_LEN, DIC_BLOCK - DINF_TABLE_LEN, t, -1);
    dic_key_apply(v.data(), DINF_TABLE_LEN, -1);
    file.replace(0, DIC_BLOCK, reinterpret_cast<const char *>(v.data()), DIC_BLOCK);
    return file;
}

// Damage at each field of the info block that the opening of a user
// dictionary reads, each of a kind the open refuses or, where `opens`, one
// it reads as a file without its phrase index (logged as damage), the
// values computed from the plain image's own size and areas (inf_stored
// writes the damaged block into the file).  The image must declare a
// phrase index.
struct infdamage {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> hurt;  // on the plain image
    bool opens = false;
};
inline std::vector<infdamage> info_damage()
{
    using img = std::vector<uint8_t>;
    auto blocks = [](const img &v) { return static_cast<uint16_t>(v.size() / DIC_BLOCK); };
    auto put = [](img &v, int field, int x) { wr_le16(v.data() + field, static_cast<uint16_t>(x)); };
    return {
        {"not English to Japanese", [](img &v) { v[DINF_DIRECTION] = 1; }},
        {"a format flag of no meaning", [](img &v) { v[DINF_FLAGS] |= 1; }},
        {"directory in the info block", [=](img &v) { put(v, DINF_DIR_BLOCK, 0); }},
        {"directory past the end", [=](img &v) { put(v, DINF_DIR_BLOCK, blocks(v)); }},
        {"directory of no blocks", [=](img &v) { put(v, DINF_DIR_NBLOCKS, 0); }},
        {"directory records leaving no room for the sentinel",
         [=](img &v) { put(v, DINF_NRECS, rd_le16(v.data() + DINF_DIR_NBLOCKS) * DIC_BLOCK / DDIR_REC); }},
        {"data area in the info block", [=](img &v) { put(v, DINF_DATA_BLOCK, 0); }},
        {"definition table running past the end", [=](img &v) { put(v, DINF_TBL_BLOCK, blocks(v) - DTBL_BLOCKS + 1); }},
        {"definition table of fewer blocks", [=](img &v) { put(v, DINF_TBL_NBLOCKS, DTBL_BLOCKS - 1); }},
        {"phrase index past the end", [=](img &v) { put(v, DINF_PHX_BLOCK, blocks(v)); }},
        {"phrase index running past the end",
         [=](img &v) { put(v, DINF_PHX_NBLOCKS, blocks(v) - rd_le16(v.data() + DINF_PHX_BLOCK) + 1); }},
        {"phrase index of no blocks", [=](img &v) { put(v, DINF_PHX_NBLOCKS, 0); }},
        {"phrase index a block early", [=](img &v) { put(v, DINF_PHX_BLOCK, rd_le16(v.data() + DINF_PHX_BLOCK) - 1); },
         true},
        {"marked common, its free list read as a resident area past the end",
         [=](img &v) {
             v[DINF_USER] = 0;
             put(v, DINF_RES_BLOCK, blocks(v));
         }},
    };
}

// One look-up result.
struct answer {
    int rc;
    int matched;
    std::vector<std::string> heads;  // "headword/pos" per record
};

inline answer lookup(int index, const std::string &phrase, int min, int kind = 0,
                     drec *recs = nullptr)
{
    static drec buf[DREC_MAX];
    static dsrc labs[DREC_MAX];
    if (!recs)
        recs = buf;
    dwords key[DWORDS_MAX + 1];
    dwords_split(phrase.c_str(), key);
    uint8_t matched = 0xEE;
    answer a;
    a.rc = dlookup1(key, recs, labs, &matched, min, index, kind, 0, kind == 0 ? "c" : kind == 1 ? "t" : "u",
                    nullptr);
    a.matched = matched;
    for (int i = 0; i < a.rc; ++i)
        a.heads.push_back(std::string(recs[i].head) + "/" + recs[i].pos);
    return a;
}

// Opens a file into list slot `index` with a fresh cache.
inline void open_at(int index, const std::string &path, int kind = DKIND_COMMON)
{
    dicfile_close(index);
    dcache_reset();
    derr_clear();
    ASSERT_EQ(dicfile_open(path.c_str(), index, kind, false), 0) << path << " err " << derr_get();
}

} // namespace dictest
