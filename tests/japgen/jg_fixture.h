// Helpers of the generation tests: readable UTF-8 in and out of EUC-JP,
// rule sources compiled by ejdata into a private folder, the sample
// settings, and a candidate built from a target text, a part of speech and
// a property list.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "env/custom.h"
#include "env/dsw.h"
#include "env/iconv_oracle.h"
#include "japgen/japgen.h"
#include "prop/pclist.h"
#include "support/testenv.h"

namespace jgt {

inline std::string euc(const std::string &utf8)
{
    std::string out;
    EXPECT_TRUE(ic_conv("UTF-8", "EUC-JP", utf8, &out)) << utf8;
    return out;
}

inline std::string utf8(const std::string &e)
{
    std::string out;
    EXPECT_TRUE(ic_conv("EUC-JP", "UTF-8", e, &out));
    return out;
}

// A form with bit 7 set again on every byte, as UTF-8.
inline std::string shown(const char *form)
{
    std::string s(form);
    for (char &c : s)
        c = static_cast<char>(c | 0x80);
    return utf8(s);
}

inline std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline ejt::tmpdir &folder()
{
    static ejt::tmpdir d;
    return d;
}

// Runs ejdata; its exit status, standard error in *msg.
inline int ejdata(const std::string &args, std::string *msg = nullptr)
{
    std::string errf = folder() / "ejdata.err";
    std::string cmd = std::string(EJDATA_EXE) + " " + args + " 2>" + errf;
    int st = std::system(cmd.c_str());
    if (msg)
        *msg = read_file(errf);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Compiles rule source text (UTF-8): exit status; the image in *img.
inline int compile(const std::string &src, std::vector<uint8_t> *img, std::string *msg = nullptr,
                   const std::string &name = "rules.txt")
{
    std::string in = folder() / name, out = folder() / "out.dic";
    ejt::write_file(in, src);
    std::remove(out.c_str());
    int rc = ejdata("japmrl -o " + out + " " + in, msg);
    std::string bytes = read_file(out);
    if (img)
        img->assign(bytes.begin(), bytes.end());
    return rc;
}

inline std::vector<uint8_t> sample_image()
{
    std::string b = read_file(std::string(EJ_BINARY_DIR) + "/sample/japmrl.dic");
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Loads the sample settings (defaults) and the property store; djstylesw 1.
inline void sample_settings()
{
    ASSERT_EQ(cload_env((std::string(EJ_BINARY_DIR) + "/sample/ejcustom.dic").c_str()), 0);
    pcreset();
    djstylesw = 1;
}

// The bundled rules loaded over the sample settings, for each test.
class SampleRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        sample_settings();
        std::vector<uint8_t> img = sample_image();
        ASSERT_EQ(jm_loadmem(img.data(), img.size()), 0);
    }
    void TearDown() override { jm_free(); }
};

inline jm_cand cand(const std::string &target_utf8, const char *pos, const std::string &props = "",
                    const char *word = "")
{
    jm_cand c{};
    std::string t = euc(target_utf8);
    std::snprintf(c.target, sizeof c.target, "%s", t.c_str());
    std::snprintf(c.pos, sizeof c.pos, "%s", pos);
    std::snprintf(c.word, sizeof c.word, "%s", word);
    c.pc = PC_EMPTY;
    if (!props.empty()) {
        EXPECT_EQ(pcupdate(&c.pc, "", props.c_str(), PC_PARSE), 0) << props;
    }
    return c;
}

struct genres {
    int result;
    int16_t index;
    std::string form;   // as shown (UTF-8)
    jm_form raw;
    jm_choice choice;
};

inline genres gen(jm_cand c, int mode, int16_t index = -1)
{
    genres r{};
    r.index = index;
    r.result = jm_gen(&c, &r.index, mode, &r.raw, &r.choice);
    if (r.result > 0) {
        std::string e(r.raw.form);
        for (char &ch : e)
            ch = static_cast<char>(ch | 0x80);
        if (!ic_conv("EUC-JP", "UTF-8", e, &r.form))
            r.form = "?";
    }
    return r;
}

} // namespace jgt
