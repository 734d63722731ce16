// Test helpers for the priority and mask dictionaries: file images built
// from entries through the shared layout, file contents and identity, and
// a fixture with a private lock folder and short lock waits.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "dic/prd.h"
#include "dic/prd_layout.h"
#include "env/derr.h"
#include "env/dsw.h"
#include "env/lk_testing.h"
#include "env/rwlk.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "support/testenv.h"

namespace ejt {

using entries = std::vector<std::vector<std::string>>;

// One record of `nkeys` keys.
inline std::string rcrec(int nkeys, const std::vector<std::string> &k)
{
    std::string a = k.size() > 0 ? k[0] : "", b = k.size() > 1 ? k[1] : "", c = k.size() > 2 ? k[2] : "";
    std::string text = a + b + c;
    std::string out(rc_recsize(nkeys, text.size()), '\0');
    rc_putrec(reinterpret_cast<uint8_t *>(out.data()), nkeys, text.data(), text.size(), a.size(),
              a.size() + b.size());
    return out;
}

inline std::string le32(uint32_t v)
{
    std::string t(4, '\0');
    rc_puttrailer(reinterpret_cast<uint8_t *>(t.data()), v);
    return t;
}

// A whole file: the records in order, then the trailer (their count, or
// `count` when given).
inline std::string rcfile(int nkeys, const entries &e, int count = -1)
{
    std::string out;
    for (const auto &k : e)
        out += rcrec(nkeys, k);
    return out + le32(static_cast<uint32_t>(count < 0 ? e.size() : count));
}

inline std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline ino_t inode(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A private lock folder, short waits, a user folder for the mask file,
// and both tables closed before and after.
struct RcFixture : ::testing::Test {
    tmpdir dir;
    lkwait saved = lkwaits;
    std::string pri, mask;

    void SetUp() override
    {
        lkwaits = {20, 300, 2};
        rwlk_term();
        rwlk_setdir((dir / "locks").c_str());
        ASSERT_EQ(rwlk_init(), 0);
        pri = dir / "ejuser.pri";
        mask = dir / "ejmask.dic";
        setenv("EJPATH_USER", dir.str().c_str(), 1);
        prd_close();
        maskdic_close();
        derr_clear();
    }
    void TearDown() override
    {
        plat_inject_reset();
        plat_vfs_cur = plat_vfs_default;
        prd_close();
        maskdic_close();
        unsetenv("EJPATH_USER");
        dtracesw = 0;
        rwlk_enable(1);
        rwlk_term();
        rwlk_setdir(nullptr);
        lkwaits = saved;
    }
};

// A child forgets the lock records it inherited without touching their
// locks, which belong to the parent's descriptors.
inline void fresh_locks()
{
    rwlk_term();
    rwlk_init();
}

} // namespace ejt
