// The reader inside the engine: sentence counts of whole texts through the
// analysis export, on the compiled sample data.
#include <gtest/gtest.h>

#include <string>

#include "ejmtdic.h"
#include "mcon/mcon_morph.h"
#include "support/testenv.h"

namespace {

int sentences(const std::string &text, std::vector<int> *nodes = nullptr)
{
    int n = 0;
    const char *next = text.c_str();
    for (;;) {
        int count = 0;
        marec *recs;
        uint8_t *path;
        char *marked;
        if (ejmtdic_exec_morphana(next, &count, &recs, &path, &marked) != 0)
            return -1;
        next = nullptr;
        if (count == 0)
            return n;
        if (nodes)
            nodes->push_back(count);
        ++n;
    }
}

TEST(EngineReader, SentenceCountsThroughTheExport)
{
    mcon_setmorph(nullptr);
    ejt::tmpdir d;
    std::string key = ejt::sample_key(d.str());
    ASSERT_EQ(ejt::start_engine(key), 0) << ejmtdic_get_last_error();
    std::string zork;
    for (int i = 0; i < 100; ++i)
        zork += "zork ";
    zork += "\n";
    struct {
        std::string text;
        int want;
    } cases[] = {
        {"The engine reads English text\r\none sentence at a time.\r\n", 1},
        {"Results of the first test run\n\nThe second run followed.\n", 2},
        {"The first part ends here and goes on\n----------\nThe second part begins here.\n", 3},
        {"Thank you for your help.\nYours truly,\nJohn Smith\n", 3},
        {"The program reads text from a file or from standard input\nInstallation Notes\n"
         "The installer copies the files.\n",
         3},
        {zork, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sentences(c.text), c.want) << c.text;
    EXPECT_EQ(ejmtdic_terminate(), 0);
}

} // namespace
