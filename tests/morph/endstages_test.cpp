// The end-of-sentence stages seen from outside: sentences analysed through
// the export on the sample data, and the nodes they must (or must not)
// hold, one table for numbers and amounts, possessives, divisions and
// contractions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ejmtdic.h"
#include "support/scratch.h"
#include "support/testenv.h"

namespace {

using node = ejt::export_node;

class EndStages : public ejt::SampleEngineSuite {
protected:
    // The nodes of the first sentence of the text, with the properties
    // the stages set; the rest of the text is read and dropped.
    static std::vector<node> analyse(const std::string &text)
    {
        int rc = 0;
        std::vector<node> out = ejt::first_sentence(text, {"frm", "dig", "digstr", "ichcats", "suw", "def_pos"}, &rc);
        EXPECT_EQ(rc, 0);
        return out;
    }
};

std::string dump(const std::vector<node> &v)
{
    std::string s;
    for (const node &n : v)
        s += n.word + "/" + n.pos + "@" + std::to_string(n.position) + ":" + std::to_string(n.span) + " " + n.props +
             "\n";
    return s;
}

struct want {
    const char *word, *pos;
    int position, span;  // span -1: any span
    const char *prop;    // a property text the node holds ("" none asked)
    bool absent;         // no node of this word, POS and position may exist
};

bool holds(const std::vector<node> &v, const want &w)
{
    for (const node &n : v)
        if (n.word == w.word && n.pos == w.pos && n.position == w.position && (w.span < 0 || n.span == w.span) &&
            n.props.find(w.prop) != std::string::npos)
            return true;
    return false;
}

TEST_F(EndStages, SentencesAsOneTable)
{
    const struct {
        const char *text;
        std::vector<want> rows;
    } cases[] = {
        // A decimal number before its unit.
        {"The box weighs 3.5 kg.",
         {{"3.5", "dig", 4, 1, "(dig num)(digstr dec)", false}, {"kg", "nu", 5, 1, "", false},
          {"3.5", "nud", 4, -1, "", true}}},
        // Money amounts with a multiplier, attached or a word of its own.
        {"They paid $2.25M for it.", {{"2250000", "dig", 4, 1, "(dig num)(digstr int)", false}}},
        {"They paid $3bn for it.", {{"3000000000", "dig", 4, 1, "(digstr int)", false}}},
        {"They paid 3 bn yen.",
         {{"3", "dig", 3, 1, "(dig num)(digstr int)", false}, {"1000000000", "dig", 4, 1, "(digstr int)", false}}},
        // Digit shapes; a word that only holds digits is no number.
        {"It costs 1,234,567 yen or 007.",
         {{"1,234,567", "dig", 3, 1, "(digstr int)", false}, {"007", "dig", 6, 1, "(digstr fxfgs)", false}}},
        {"In the 1990s it rained.", {{"1990", "dig", 3, 1, "(digstr int)", false}}},
        {"We saw 3kg.", {{"3kg", "dig", 3, -1, "", true}}},
        // A name in s takes in the apostrophe after it; no plural guess of
        // the name wins it.
        {"She read 'Beowulf' to James' class.",
         {{"Beowulf", "namu", 4, 1, "", false},
          {"James", "namu", 7, 2, "(frm pos)", false},
          {"Jam", "namu", 7, -1, "", true},
          {"Jame", "namu", 7, -1, "", true},
          {"'", "nud", 8, 0, "", false},
          {"'", "nud", 3, 1, "", false},
          {"'", "nud", 5, 1, "", false}}},
        // Divisions of words in no dictionary: the whole word's readings
        // reach over the positions of both parts.
        {"They will reopen the school.",
         {{"re", "pf", 3, 1, "", false},
          {"open", "vt", 4, 1, "", false},
          {"open", "adj", 4, 0, "", false},
          {"reopen", "vt", 3, 2, "(ichcats divide)(suw reopen)", false},
          {"reopen", "nud", 3, 2, "", false},
          {"the", "det", 5, 1, "", false}}},
        {"We need a minibus.",
         {{"mini", "pf", 4, 1, "", false},
          {"bus", "n", 5, 1, "", false},
          {"minibus", "n", 4, 2, "(ichcats divide)", false},
          {"minibus", "nud", 4, 0, "", false}}},
        // Divisions of inflected forms: the stem or the suffix part takes
        // the inflection, the whole word its reading.
        {"They reopened the school.",
         {{"re", "pf", 2, 1, "", false},
          {"open", "vt", 3, 1, "", false},
          {"reopened", "vt", 2, 2, "(ichcats divide)", false},
          {"reopened", "ppt", 2, 2, "(ichcats divide)", false}}},
        {"We sell microchips.",
         {{"micro", "pf", 3, 1, "", false}, {"chip", "n", 4, 1, "", false},
          {"microchips", "n", 3, 2, "(ichcats divide)", false}}},
        {"The rival underpays them.", {{"underpays", "vt", 3, 2, "(ichcats divide)", false}}},
        {"They modernized the subway.",
         {{"modern", "adj", 2, 1, "", false},
          {"modernized", "vt", 2, 2, "(ichcats divide)", false},
          {"modernized", "ppt", 2, 2, "(ichcats divide)", false},
          {"subway", "n", 5, 2, "(ichcats divide)", false}}},
        {"Their kindnesses matter.", {{"kindnesses", "n", 2, 2, "(ichcats divide)", false}}},
        // Contractions in 's; a cut word is no contraction.
        {"It's late.",
         {{"it", "np", 1, 2, "(frm pos)", false},
          {"be", "vb", 2, 1, "(ichcats contract)", false},
          {"have", "vh", 2, 1, "(ichcats contract)", false},
          {"late", "adj", 3, 1, "", false}}},
        {"I  don't know.",
         {{"do", "vt", 2, 1, "", false}, {"not", "deny", 3, 1, "", false}, {"know", "vt", 4, 1, "", false}}},
    };
    for (const auto &c : cases) {
        std::vector<node> v = analyse(c.text);
        for (const want &w : c.rows)
            EXPECT_EQ(holds(v, w), !w.absent) << c.text << ": " << w.word << "/" << w.pos << "@" << w.position
                                              << (w.absent ? " should be absent" : "") << "\n"
                                              << dump(v);
    }
}

// The unprefixed "it" of a contraction keeps no possessive mark.
TEST_F(EndStages, ContractionCopyDropsThePossessiveMark)
{
    std::vector<node> v = analyse("It's late.");
    bool plain = false;
    for (const node &n : v)
        if (n.word == "it" && n.pos == "np" && n.position == 1 && n.span == 1)
            plain = n.props.find("frm") == std::string::npos;
    EXPECT_TRUE(plain) << dump(v);
}

} // namespace
