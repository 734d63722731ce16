// Proper nouns: the name memory and the context table with their limits,
// recency and snapshot; and the proper-noun stage through the analysis
// export on the sample data, switched on and off by EMORPH_PROPN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ejmtdic.h"
#include "morph/mstage.h"
#include "morph/mword.h"
#include "support/scratch.h"
#include "support/testenv.h"

namespace {

TEST(NameMemory, NotingRules)
{
    mname_clear();
    const struct {
        const char *word;
        int noted;
        const char *kept;
    } cases[] = {
        {"Tanaka", 1, "Tanaka"}, {"John's", 1, "John"}, {"The", 0, ""},   {"A", 0, ""},
        {"An", 0, ""},           {"Dr.", 0, ""},        {"tanaka", 0, ""}, {"Mary Ann", 1, "Mary"},
        {"O's", 1, "O"},
    };
    for (const auto &c : cases) {
        int before = mname_count();
        EXPECT_EQ(mname_note(c.word, 1), c.noted) << c.word;
        if (c.noted) {
            EXPECT_STREQ(mname_at(mname_count() - 1), c.kept);
        } else {
            EXPECT_EQ(mname_count(), before) << c.word;
        }
    }
    int v = -1;
    EXPECT_EQ(mname_find("John", &v), 1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(mname_find("John's", &v), 0);
    // A long word is cut to the field.
    std::string longname = "A" + std::string(60, 'b');
    EXPECT_EQ(mname_note(longname.c_str(), 0), 1);
    EXPECT_EQ(std::string(mname_at(mname_count() - 1)), longname.substr(0, 39));
}

TEST(NameMemory, FortyFirstNameDropsTheOldestAndRecencyMoves)
{
    mname_clear();
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(mname_note(("Name" + std::to_string(i)).c_str(), i % 2), 1);
    EXPECT_EQ(mname_count(), 40);
    // Seen again: moves to the most recent end with the new value.
    mname_note("Name0", 0);
    EXPECT_STREQ(mname_at(39), "Name0");
    EXPECT_STREQ(mname_at(0), "Name1");
    mname_note("Name40", 1);  // the 41st distinct name
    EXPECT_EQ(mname_count(), 40);
    int v;
    EXPECT_EQ(mname_find("Name1", &v), 0);
    EXPECT_EQ(mname_find("Name0", &v), 1);
    EXPECT_EQ(mname_find("Name40", &v), 1);
}

TEST(NameMemory, SnapshotIgnoresLaterNotes)
{
    mname_clear();
    mname_note("Kenji", 1);
    mname_snapshot();
    mname_note("Tanaka", 1);
    int v;
    EXPECT_EQ(mname_find0("Kenji", &v), 1);
    EXPECT_EQ(mname_find0("Tanaka", &v), 0);
    EXPECT_EQ(mname_find("Tanaka", &v), 1);
}

TEST(ContextTable, LimitBucketsAndRecency)
{
    mname_clear();
    // References that share buckets (a multiple of 101 apart).
    for (uint32_t i = 0; i < 200; ++i)
        mpn_ctx_add(7 + 101 * i);
    for (uint32_t i = 0; i < 200; ++i)
        ASSERT_EQ(mpn_ctx_find(7 + 101 * i), 1) << i;
    EXPECT_EQ(mpn_ctx_oldest(), 7u);
    mpn_ctx_add(7);  // present: becomes the most recent
    EXPECT_EQ(mpn_ctx_oldest(), 7u + 101);
    mpn_ctx_add(99999);  // the 201st: the oldest record is reused
    EXPECT_EQ(mpn_ctx_find(7 + 101), 0);
    EXPECT_EQ(mpn_ctx_find(7), 1);
    EXPECT_EQ(mpn_ctx_find(99999), 1);
    EXPECT_EQ(mpn_ctx_oldest(), 7u + 202);
    EXPECT_EQ(mpn_ctx_find(12345), 0);
}

struct nd {
    std::string word, pos, props;
    int position, span;
};

// Every sentence of the text: its nodes.
std::vector<std::vector<nd>> analyse(const std::string &text)
{
    std::vector<std::vector<nd>> out;
    const char *next = text.c_str();
    for (;;) {
        int count = 0;
        marec *recs;
        uint8_t *path;
        char *marked;
        if (ejmtdic_exec_morphana(next, &count, &recs, &path, &marked) != 0 || count == 0)
            break;
        next = nullptr;
        std::vector<nd> s;
        for (int i = 1; i < count; ++i) {
            std::string props;
            for (const char *name : {"sem", "ssem", "frm", "ichcats"}) {
                char val[512];
                if (ejmtdic_pcstring(&recs[i].pclist, name, val) == 0)
                    props += std::string("(") + name + " " + val + ")";
            }
            s.push_back({recs[i].word, recs[i].pos, props, recs[i].position, recs[i].span});
        }
        out.push_back(s);
    }
    return out;
}

std::string find(const std::vector<nd> &s, const std::string &word)
{
    std::string r;
    for (const nd &n : s)
        if (n.word == word && n.span)
            r += n.pos + n.props + ";";
    return r;
}

TEST(PropnStage, NamesAcrossSentencesAndTheSwitch)
{
    struct {
        const char *propn;
        const char *text;
        int sentence;
        const char *word;
        const char *want;
    } cases[] = {
        {"Y", "Kenji Tanaka, who wrote the book, is here. Tanaka arrived.\n", 0, "Kenji",
         "namu(sem oh)(ichcats nampart);"},
        {"Y", "Kenji Tanaka, who wrote the book, is here. Tanaka arrived.\n", 0, "Tanaka",
         "namu(sem oh)(ichcats nampart);"},
        {"Y", "Kenji Tanaka, who wrote the book, is here. Tanaka arrived.\n", 1, "Tanaka",
         "namu(ichcats contextPN);"},
        {"Y", "Tanaka arrived.\n", 0, "Tanaka", "nud;"},
        {"N", "Kenji Tanaka, who wrote the book, is here. Tanaka arrived.\n", 0, "Kenji", "nud;"},
        {"N", "Kenji Tanaka, who wrote the book, is here. Tanaka arrived.\n", 1, "Tanaka", "nud;"},
        // a title noun after the comma allows a person; a plain clause not
        {"Y", "He met Kenji Tanaka, president of the bank.\n", 0, "Kenji", "namu(sem oh)(ichcats nampart);"},
        {"Y", "He met Kenji Tanaka, and he left.\n", 0, "Kenji", "namu;"},  // the title stage: no person marks
        // a company: the title noun's position gets a name node, the word in
        // no dictionary becomes one, the company word keeps its entry
        {"Y", "General Electric Co. makes cars.\n", 0, "General",
         "namu(sem of)(ssem company)(ichcats nampart);"},
        {"Y", "General Electric Co. makes cars.\n", 0, "Electric", "namu(ssem company)(ichcats nampart);"},
        {"Y", "General Electric Co. makes cars.\n", 0, "Co.", "n;"},
        // joined over "&": the joiner is no name part; the last word's node
        {"Y", "Johnson & Company sells cars.\n", 0, "Johnson", "namu(ssem company)(ichcats nampart);"},
        {"Y", "Johnson & Company sells cars.\n", 0, "&", "nud;"},
        {"Y", "Johnson & Company sells cars.\n", 0, "Company", "namu(sem of)(ssem company)(ichcats nampart);"},
        // every word capitalised and an abbreviation at the end: a heading
        {"Y", "Copyright 1989 Free Software Foundation, Inc.\n", 0, "Software", "nud;"},
        {"Y", "The code is by Free Software Foundation, Inc.\n", 0, "Software",
         "namu(ssem company)(ichcats nampart);"},
        // a title before the name; "et al."
        {"Y", "We met President Kennedy.\n", 0, "Kennedy", "namu(sem oh)(ichcats nampart);"},
        {"Y", "We met President Kennedy.\n", 0, "President", ""},
        {"Y", "Smith et al. wrote the book.\n", 0, "Smith", "namu(sem oh);"},
        {"Y", "Smith wrote the book.\n", 0, "Smith", "nud;"},
    };
    for (const auto &c : cases) {
        mname_clear();
        ejt::tmpdir d;
        std::string key = ejt::make_key({{"EJPATH", std::string(EJ_BINARY_DIR) + "/sample"},
                                         {"EJTMPDIR", d.str()}, {"EJLOCKDIR", d.str()},
                                         {"EMORPH_PROPN", c.propn}});
        ejmtdic_enable_morphana();
        ASSERT_EQ(ejmtdic_initialize(key.c_str(), 0), 0) << ejmtdic_get_last_error();
        mpropn_forget();  // the switch is read once per process
        auto all = analyse(c.text);
        ASSERT_GT(all.size(), size_t(c.sentence));
        std::string dumpall;
        for (const nd &n : all[size_t(c.sentence)])
            dumpall += n.word + "/" + n.pos + n.props + " ";
        EXPECT_EQ(find(all[size_t(c.sentence)], c.word), c.want) << c.propn << " " << c.text << c.word << "\n" << dumpall;
        ejmtdic_terminate();
    }
}

} // namespace
