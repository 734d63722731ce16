// Helpers of the corpus tests: hand-built analysis results, database
// files read back from disk, and a fresh corpus folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corpus/cdb.h"
#include "corpus/cdb_layout.h"
#include "corpus/crl.h"
#include "ejmtdic.h"
#include "support/testenv.h"

namespace ejt {

// One analysed sentence: records 1..n are the words, record n+1 the end
// node (empty word), the chosen sequence 1, 2, .., n+1.
struct sentence {
    std::vector<marec> recs;
    std::vector<uint8_t> path;
    ejmtdic_dbrec rec{};
    std::string text;

    explicit sentence(const std::vector<std::pair<std::string, std::string>> &words, bool pos2 = false)
    {
        recs.resize(words.size() + 2);
        for (marec &m : recs)
            std::memset(&m, 0, sizeof m);
        std::strcpy(recs[0].word, "*start*");
        for (size_t i = 0; i < words.size(); ++i) {
            marec &m = recs[i + 1];
            std::snprintf(m.word, sizeof m.word, "%s", words[i].first.c_str());
            std::snprintf(m.text, sizeof m.text, "%s", words[i].first.c_str());
            std::snprintf(pos2 ? m.pos2 : m.pos, sizeof m.pos, "%s", words[i].second.c_str());
            text += (i ? " " : "") + words[i].first;
        }
        for (size_t i = 1; i < recs.size(); ++i)
            path.push_back(static_cast<uint8_t>(i));
        path.push_back(255);
        rec.text = text.c_str();
        rec.recs = recs.data();
        rec.path = path.data();
    }
    sentence(const sentence &) = delete;
};

inline std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline uint32_t le32(const std::string &b, size_t off)
{
    return rd_le32(reinterpret_cast<const uint8_t *>(b.data()) + off);
}

inline void put32(std::string &b, size_t off, uint32_t v) { wr_le32(reinterpret_cast<uint8_t *>(b.data()) + off, v); }

// The entries of a database file, read through its chains: key -> (cnt, wcnt).
// Fails the test on a damaged chain.
inline std::map<std::string, std::pair<int32_t, float>> entries_of(const std::string &file)
{
    std::map<std::string, std::pair<int32_t, float>> out;
    const auto *v = reinterpret_cast<const uint8_t *>(file.data());
    uint32_t used = rd_le32(v);
    EXPECT_GE(file.size(), used);
    for (uint32_t b = 0; b < CDB_NBUCKET; ++b)
        for (uint32_t off = cdb_rdhead(v, b); off;) {
            size_t len;
            if (!cdb_entok(v, used, off, &len)) {
                ADD_FAILURE() << "damaged entry at " << off;
                return out;
            }
            std::string key(reinterpret_cast<const char *>(v + off + CDB_ENT_KEY), len);
            EXPECT_EQ(out.count(key), 0u) << "key twice: " << key;
            out[key] = {rd_les32(v + off + CDB_ENT_CNT), cdb_rdf32(v + off + CDB_ENT_WCNT)};
            off = rd_le32(v + off + CDB_ENT_NEXT);
        }
    return out;
}

// A corpus folder of its own, with the database name t.
struct corpusdir {
    tmpdir d;
    std::string dir = d.str() + "/";
    std::string cdb = dir + "t.cdb", sav = dir + "t.sav", jnl = dir + "t.jnl", lck = dir + "t.lck";
    // As the export opens one: the learner's counts start empty.
    int open(const char *name = "t")
    {
        int r = cdb_init_create(0, name, dir.c_str(), 1);
        if (r == 0)
            crl_clear();
        return r;
    }
};

} // namespace ejt
