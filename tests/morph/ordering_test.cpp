// The whole ordering pass and path search with the sample rules on
// hand-built lattices of the sample sentences: the rules pick the right
// reading, and without them the first-listed (wrong) one wins.
#include <gtest/gtest.h>

#include <string>

#include "morph/ordrule.h"
#include "morph/rules_eval.h"

namespace {

// Builds the sample rule files into d, or with `rules` as the ordering
// source, and loads them.
void load_rules(const ejt::tmpdir &d, const std::string &rules_path)
{
    ASSERT_EQ(ejt::ejdata("lextbl " + ejt::src("ejlextbl.txt") + " -o " + (d / "ejlextbl.dic")), 0);
    ASSERT_EQ(ejt::ejdata("filrule " + ejt::src("efilrule.txt") + " -o " + (d / "efilrule.dic")), 0);
    ASSERT_EQ(ejt::ejdata("ichie --lextbl " + ejt::src("ejlextbl.txt") + " -o " + (d / "ichie.dic") + " " + rules_path),
              0);
    ejt::make_key({{"EJPATH", d.str()}});
    ASSERT_EQ(filrule_load(1), 0);
}

// The sample lexicon's readings, in its order (the wrong one first).
struct sentence {
    const char *text;
    const char *lattice;
    const char *with_rules, *without_rules;
};

const sentence sentences[] = {
    {"The can is red.", "The | det | 1 | 1\ncan | aux | 2 | 1\ncan | n | 2 | 1\nis | vb | 3 | 1\nred | adj | 4 | 1\n",
     "The/det can/n is/vb red/adj EOS", "The/det can/aux is/vb red/adj EOS"},
    {"I can walk.", "I | np | 1 | 1\ncan | aux | 2 | 1\ncan | n | 2 | 1\nwalk | n | 3 | 1\nwalk | vi | 3 | 1\n",
     "I/np can/aux walk/vi EOS", "I/np can/aux walk/n EOS"},
    {"They want to walk.", "They | np | 1 | 1\nwant | vt | 2 | 1\nto | pre | 3 | 1\nwalk | n | 4 | 1\nwalk | vi | 4 | 1\n",
     "They/np want/vt to/pre walk/vi EOS", "They/np want/vt to/pre walk/n EOS"},
    {"We book a room.", "We | np | 1 | 1\nbook | n | 2 | 1\nbook | vt | 2 | 1\na | det | 3 | 1\nroom | n | 4 | 1\n",
     "We/np book/vt a/det room/n EOS", "We/np book/n a/det room/n EOS"},
    {"Open the door.", "Open | adj | 1 | 1\nOpen | vt | 1 | 1\nthe | det | 2 | 1\ndoor | n | 3 | 1\n",
     "Open/vt the/det door/n EOS", "Open/adj the/det door/n EOS"},
};

TEST(Ordering, SampleRulesChooseTheReading)
{
    ejt::tmpdir d;
    load_rules(d, ejt::src("ichie.rul"));
    for (const sentence &s : sentences) {
        SCOPED_TRACE(s.text);
        ejt::build_lattice(s.lattice);
        EXPECT_EQ(posseq_extract(0, 0), 0);
        EXPECT_EQ(ejt::lat_path(), s.with_rules);
    }
    filrule_free();
}

TEST(Ordering, WithoutRulesTheFirstReadingWins)
{
    ejt::tmpdir d;
    ejt::write_file(d / "empty.rul", "");
    load_rules(d, d / "empty.rul");
    for (const sentence &s : sentences) {
        SCOPED_TRACE(s.text);
        ejt::build_lattice(s.lattice);
        EXPECT_EQ(posseq_extract(0, 0), 0);
        EXPECT_EQ(ejt::lat_path(), s.without_rules);
    }
    filrule_free();
}

TEST(Ordering, CommonThenLexicalThenFinal)
{
    // Each list leaves its mark on the link into "x": common sets 2, the
    // lexical rule of x adds 3, the final rule adds 1 only when it sees 5.
    ejt::tmpdir d;
    ejt::write_file(d / "order.rul",
                    "common c (and (test \"*%sw=x\") (do \"set(*%,2)\"))\n"
                    "final f (and (test \"*%sw=x\") (if (test \"*%tns=lex\") (do \"inc(*%,1)\")))\n"
                    "lexical l (and (do \"inc(*%,3)\") (do \"*.tns=\\\"lex\\\"\"))\n");
    load_rules(d, d / "order.rul");
    ichc_rules r;
    std::string err, text = ejt::read_text(d / "order.rul");
    std::vector<uint8_t> lx;
    ichc_names names;
    ASSERT_EQ(lxt_build(ejt::read_text(ejt::src("ejlextbl.txt")), "lx", [](std::string_view u, std::string *e) {
                  *e = std::string(u);
                  return true;
              }, &lx, &err), 0);
    ASSERT_EQ(ichc_names_of(lx, &names, &err), 0);
    ASSERT_EQ(ichc_compile(text, "order", names, nullptr, &r, &err), 0) << err;
    ejt::build_lattice("w | n | 1 | 1\nx | n | 2 | 1 | 0 | | | l\n", r.lexical);
    ichiji_exec();
    EXPECT_EQ(ejt::lat_prio("w/n", "x/n"), 6);
    // A damaged lexical program is skipped, the rest of the pass goes on.
    ejt::build_lattice("w | n | 1 | 1\nx | n | 2 | 1 | 0 | | | bad\n", {{"bad", std::string("\x03\x00\x00\x00\x00", 5)}});
    ichiji_exec();
    EXPECT_EQ(ejt::lat_prio("w/n", "x/n"), 2);
    filrule_free();
}

} // namespace
