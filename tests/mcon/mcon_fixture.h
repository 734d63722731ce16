// Helpers of the sentence reader's tests: the reader run over a text with
// the fake morphology, its sentences collected word by word.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/dapi.h"
#include "env/dsw.h"
#include "env/dtext.h"
#include "mcon/mcon.h"
#include "support/fakemorph.h"

namespace mct {

struct word {
    std::string text;
    uint16_t flags;
};

struct sentence {
    std::vector<word> words;
    int result;
    uint8_t attr;
    int state;
    std::string joined() const
    {
        std::string s;
        for (const word &w : words)
            s += (s.empty() ? "" : " ") + w.text;
        return s;
    }
};

// Reads the whole text sentence by sentence through the driver's loop.
inline std::vector<sentence> read_text(const std::string &text, int limit = 100000)
{
    std::vector<sentence> out;
    EXPECT_EQ(dapi_settext(text.c_str()), 0);
    dapi_setfirst(1);
    for (int n = 0; n < limit; ++n) {
        int r = dapi_readsent();
        if (r == 1)
            return out;
        EXPECT_NE(r, -2);
        if (r == -2)
            return out;
        sentence s;
        s.result = r;
        s.attr = msentattr;
        s.state = mcon_state();
        for (int i = 0; i < SNTW_MAX && sntwtbl[i].text[0]; ++i)
            s.words.push_back({sntwtbl[i].text, sntwtbl[i].flags});
        out.push_back(s);
    }
    ADD_FAILURE() << "the reader did not reach the end of the text";
    return out;
}

inline std::vector<std::string> joined(const std::vector<sentence> &ss)
{
    std::vector<std::string> v;
    for (const sentence &s : ss)
        v.push_back(s.joined());
    return v;
}

// The fake with its sample vocabulary, quote mode 1 and default settings.
class reader : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakemorph::install();
        fakemorph::sample();
        dqmode = 1;
        dtracesw = 0;
    }
    void TearDown() override { fakemorph::uninstall(); }
};

// The reader with tagged text on, tags not written back, the text's
// capitals lowered and title words folded as the tagged tests expect; the
// switches are off again after each test.
class tagreader : public reader {
protected:
    void SetUp() override
    {
        reader::SetUp();
        dtagreadsw = 1;
        dtagbacksw = 0;
        mcon_captext = 1;
        mcon_captitle = 2;
    }
    void TearDown() override
    {
        dtagreadsw = 0;
        dtagbacksw = 0;
        reader::TearDown();
    }
};

} // namespace mct
