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
    // The grammar of word order, one sentence per rule (docs/rules.md).
    {"The local port is bound.",
     "The | det | 1 | 1\nlocal | n | 2 | 1\nlocal | adj | 2 | 1\nport | n | 3 | 1\nis | vb | 4 | 1\n",
     "The/det local/adj port/n is/vb EOS", "The/det local/n port/n is/vb EOS"},
    {"Read all 3 lines.",
     "Read | vt | 1 | 1\nall | det | 2 | 1\n3 | n | 3 | 1\n3 | dig | 3 | 1\nlines | n | 4 | 1\n",
     "Read/vt all/det 3/dig lines/n EOS", "Read/vt all/det 3/n lines/n EOS"},
    {"This is free.", "this | det | 1 | 1\nthis | np | 1 | 1\nbe | vb | 2 | 1\nfree | adj | 3 | 1\n",
     "this/np be/vb free/adj EOS", "this/det be/vb free/adj EOS"},
    {"These programs are free.",
     "These | det | 1 | 1\nprogram | n | 2 | 1\nare | n | 3 | 1 | | | (suw are)\nbe | vb | 3 | 1 | | | (suw are)\n"
     "free | adj | 4 | 1\n",
     "These/det program/n be/vb free/adj EOS", "These/det program/n are/n free/adj EOS"},
    {"It's free.",
     "it | np | 1 | 2 | | | (frm pos)\nit | np | 1 | 1\nbe | vb | 2 | 1\nfree | adj | 3 | 1\n",
     "it/np be/vb free/adj EOS", "it/np free/adj EOS"},
    {"They modified it.",
     "they | np | 1 | 1\nmodified | adj | 2 | 1\nmodify | vt | 2 | 1 | | | (tns pst)\nit | np | 3 | 1\n",
     "they/np modify/vt it/np EOS", "they/np modified/adj it/np EOS"},
    {"It may be used to bind the port.",
     "It | np | 1 | 1\nmay | aux | 2 | 1\nbe | vb | 3 | 1\nused to | adj | 4 | 2\nuse | ppt | 4 | 1\n"
     "to | pre | 5 | 1\nbind | n | 6 | 1\nbind | vt | 6 | 1\nthe | det | 7 | 1\nport | n | 8 | 1\n",
     "It/np may/aux be/vb use/ppt to/pre bind/vt the/det port/n EOS",
     "It/np may/aux be/vb used to/adj bind/n the/det port/n EOS"},
    {"They are planning it.",
     "they | np | 1 | 1\nbe | vb | 2 | 1\nplanning | n | 3 | 1\nplan | pst | 3 | 1\nit | np | 4 | 1\n",
     "they/np be/vb plan/pst it/np EOS", "they/np be/vb planning/n it/np EOS"},
    {"Using it is easy.", "using | n | 1 | 1\nuse | pst | 1 | 1\nit | np | 2 | 1\nbe | vb | 3 | 1\n",
     "use/pst it/np be/vb EOS", "using/n it/np be/vb EOS"},
    {"We don't support it.",
     "we | np | 1 | 1\ndo | aux | 2 | 1\nnot | deny | 3 | 1\nsupport | n | 4 | 1\nsupport | vt | 4 | 1\n"
     "it | np | 5 | 1\n",
     "we/np do/aux not/deny support/vt it/np EOS", "we/np do/aux not/deny support/n it/np EOS"},
    {"grep prints each line.",
     "grep | nud | 1 | 1\nprint | n | 2 | 1\nprint | vt | 2 | 1 | | | (tns prs)\neach | det | 3 | 1\n"
     "line | n | 4 | 1\n",
     "grep/nud print/vt each/det line/n EOS", "grep/nud print/n each/det line/n EOS"},
    {"Expressions that match them.",
     "expression | n | 1 | 1\nthat | cjs | 2 | 1\nthat | np | 2 | 1\nmatch | n | 3 | 1\nmatch | vt | 3 | 1\n"
     "them | np | 4 | 1\n",
     "expression/n that/np match/vt them/np EOS", "expression/n that/cjs match/n them/np EOS"},
    {"We want to use it.",
     "we | np | 1 | 1\nwant | vt | 2 | 1\nto | pre | 3 | 1\nto | iot | 3 | 1\nuse | n | 4 | 1\nuse | vt | 4 | 1\n"
     "it | np | 5 | 1\n",
     "we/np want/vt to/iot use/vt it/np EOS", "we/np want/vt to/pre use/n it/np EOS"},
    {"Attach the following notices.",
     "attach | vt | 1 | 1\nthe | det | 2 | 1\nfollowing | pre | 3 | 1\nfollowing | adj | 3 | 1\n"
     "notice | n | 4 | 1\nnotice | vt | 4 | 1 | | | (tns prs)\n",
     "attach/vt the/det following/adj notice/n EOS", "attach/vt the/det following/pre notice/n EOS"},
    {"Copies of notices.", "copy | n | 1 | 1\nof | pre | 2 | 1\nnotice | vt | 3 | 1 | | | (tns prs)\nnotice | n | 3 | 1\n",
     "copy/n of/pre notice/n EOS", "copy/n of/pre notice/vt EOS"},
    {"You may run covered works.",
     "you | np | 1 | 1\nmay | aux | 2 | 1\nrun | vt | 3 | 1\ncover | vt | 4 | 1 | | | (tns pst)\n"
     "cover | ppt | 4 | 1\nwork | n | 5 | 1\n",
     "you/np may/aux run/vt cover/ppt work/n EOS", "you/np may/aux run/vt cover/vt work/n EOS"},
    {"We want other kinds.",
     "we | np | 1 | 1\nwant | vt | 2 | 1\nother | det | 3 | 1\nother | adj | 3 | 1\nkind | n | 4 | 1\n",
     "we/np want/vt other/adj kind/n EOS", "we/np want/vt other/det kind/n EOS"},
    {"Note that it works.",
     "note | vt | 1 | 1\nthat | det | 2 | 1\nthat | np | 2 | 1\nthat | cjs | 2 | 1\nit | np | 3 | 1\n"
     "work | vi | 4 | 1 | | | (tns prs)\n",
     "note/vt that/cjs it/np work/vi EOS", "note/vt that/det it/np work/vi EOS"},
    {"Works that you convey.",
     "work | n | 1 | 1\nthat | cjs | 2 | 1\nthat | np | 2 | 1\nyou | np | 3 | 1\nconvey | vt | 4 | 1\n",
     "work/n that/np you/np convey/vt EOS", "work/n that/cjs you/np convey/vt EOS"},
    {"As it is.", "as | pre | 1 | 1\nas | cjs | 1 | 1\nit | np | 2 | 1\nbe | vb | 3 | 1 | | | (tns prs)\n",
     "as/cjs it/np be/vb EOS", "as/pre it/np be/vb EOS"},
    {"When we speak.", "when | w | 1 | 1\nwhen | cjs | 1 | 1\nwe | np | 2 | 1\nspeak | vi | 3 | 1\n",
     "when/cjs we/np speak/vi EOS", "when/w we/np speak/vi EOS"},
    {"Changes in files.",
     "change | vt | 1 | 1 | | | (tns prs)\nchange | n | 1 | 1\nin | pre | 2 | 1\nfile | n | 3 | 1\n",
     "change/n in/pre file/n EOS", "change/vt in/pre file/n EOS"},
    {"Each source file.",
     "each | det | 1 | 1\nsource | n | 2 | 1\nfile | vt | 3 | 1\nfile | n | 3 | 1\n",
     "each/det source/n file/n EOS", "each/det source/n file/vt EOS"},
    {"To do so.", "to | iot | 1 | 1\ndo | vt | 2 | 1\nso | cj | 3 | 1\nso | adv | 3 | 1\n",
     "to/iot do/vt so/adv EOS", "to/iot do/vt so/cj EOS"},
    {"It may still be.", "it | np | 1 | 1\nmay | aux | 2 | 1\nstill | adj | 3 | 1\nstill | adv | 3 | 1\nbe | vb | 4 | 1\n",
     "it/np may/aux still/adv be/vb EOS", "it/np may/aux still/adj be/vb EOS"},
    {"To successfully perform it.",
     "to | pre | 1 | 1\nto | iot | 1 | 1\nsuccessfully | adv | 2 | 1 | | | (suw successfully)\nperform | vt | 3 | 1\n"
     "it | np | 4 | 1\n",
     "to/iot successfully/adv perform/vt it/np EOS", "to/pre successfully/adv perform/vt it/np EOS"},
    {"The following notices.",
     "the | det | 1 | 1\nfollowing | n | 2 | 1\nfollowing | adj | 2 | 1 | 1\nfollow | pst | 2 | 1\nnotice | n | 3 | 1\n",
     "the/det following/adj notice/n EOS", "the/det following/n notice/n EOS"},
    {"Such abuse occurs.",
     "such | det | 1 | 1\nsuch | adj | 1 | 1\nabuse | vt | 2 | 1\nabuse | n | 2 | 1\noccur | vi | 3 | 1 | | | (tns prs)\n",
     "such/adj abuse/n occur/vi EOS", "such/det abuse/vt occur/vi EOS"},
    {"It always returns.", "it | np | 1 | 1\nalways | adv | 2 | 1\nreturn | n | 3 | 1\nreturn | vt | 3 | 1\n",
     "it/np always/adv return/vt EOS", "it/np always/adv return/n EOS"},
    // A participle after be or have past adverbs and "not"; "yet" as the
    // adverb and as the conjunction after a comma; "no longer" before a
    // verb (the adverbs' readings rank below the default, level 7, as in
    // the English data set).
    {"Permission is hereby granted.",
     "permission | n | 1 | 1\nbe | vb | 2 | 1 | | | (tns prs)\nhereby | adv | 3 | 1\n"
     "grant | vt | 4 | 1 | | | (tns pst)\ngrant | ppt | 4 | 1\n",
     "permission/n be/vb hereby/adv grant/ppt EOS", "permission/n be/vb hereby/adv grant/vt EOS"},
    {"We have not yet decided.",
     "we | np | 1 | 1\nhave | vh | 2 | 1 | | | (tns prs)\nnot | deny | 3 | 1\nyet | cj | 4 | 1\nyet | adv | 4 | 1 | 7\n"
     "decide | vt | 5 | 1 | | | (tns pst)\ndecide | ppt | 5 | 1\n",
     "we/np have/vh not/deny yet/adv decide/ppt EOS", "we/np have/vh not/deny yet/cj decide/vt EOS"},
    {"She has yet to reply.",
     "she | np | 1 | 1\nhave | vh | 2 | 1 | | | (tns prs)\nyet | cj | 3 | 1\nyet | adv | 3 | 1 | 7\nto | pre | 4 | 1\n"
     "to | iot | 4 | 1\nreply | n | 5 | 1\nreply | vi | 5 | 1\n",
     "she/np have/vh yet/adv to/iot reply/vi EOS", "she/np have/vh yet/cj to/pre reply/n EOS"},
    {"Yet another tool.", "yet | cj | 1 | 1\nyet | adv | 1 | 1 | 7\nanother | det | 2 | 1\ntool | n | 3 | 1\n",
     "yet/adv another/det tool/n EOS", "yet/cj another/det tool/n EOS"},
    {"It failed, yet the rest ran.",
     "it | np | 1 | 1\nfail | vi | 2 | 1 | | | (tns pst)\n, | cmm | 3 | 1\nyet | cj | 4 | 1\nyet | adv | 4 | 1 | 7\n"
     "the | det | 5 | 1\nrest | n | 6 | 1\nrun | vi | 7 | 1 | | | (tns pst)\n",
     "it/np fail/vi ,/cmm yet/cj the/det rest/n run/vi EOS", "it/np fail/vi ,/cmm yet/cj the/det rest/n run/vi EOS"},
    {"He no longer works here.",
     "he | np | 1 | 1\nno | det | 2 | 1\nno longer | adv | 2 | 2 | 7\nlong | adj | 3 | 1 | | | (frm cmp)\n"
     "work | n | 4 | 1\nwork | vi | 4 | 1 | | | (tns prs)\nhere | adv | 5 | 1\n",
     "he/np no longer/adv work/vi here/adv EOS", "he/np no/det long/adj work/n here/adv EOS"},
    // A possessive that owns nothing: the noun and "is".
    {"The program's free.",
     "the | det | 1 | 1\nprogram | n | 2 | 2 | | | (frm pos)\nprogram | n | 2 | 1\nbe | vb | 3 | 1 | | | (tns prs)\n"
     "free | adj | 4 | 1\nfree | n | 4 | 1\n. | pnc | 5 | 1\n",
     "the/det program/n be/vb free/adj ./pnc EOS", "the/det program/n free/adj ./pnc EOS"},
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

// "Options control tar": the first noun of a compound is singular, so after
// a plural noun the base form is its verb.  The number is the node's own,
// not a property, so the table above cannot give it.
TEST(Ordering, APluralNounIsFollowedByItsVerb)
{
    ejt::tmpdir d;
    load_rules(d, ejt::src("ichie.rul"));
    for (char number : {'p', 's'}) {
        SCOPED_TRACE(number);
        ejt::build_lattice("option | n | 1 | 1\ncontrol | n | 2 | 1\ncontrol | vt | 2 | 1\ntar | n | 3 | 1\n");
        swlist[ejt::lat_find("option/n")].number = number;
        EXPECT_EQ(posseq_extract(0, 0), 0);
        EXPECT_EQ(ejt::lat_path(), number == 'p' ? "option/n control/vt tar/n EOS" : "option/n control/n tar/n EOS");
    }
    filrule_free();
}

TEST(Ordering, ARuleFileLoadedAgainIsReadAgain)
{
    // What the pass reads from the rule file lasts while the file stays
    // loaded; a file put in its place, of the same size but with another
    // pattern (a whole word, a prefix), is read anew.  Reloaded alone, it
    // is mapped where the old one was.
    ejt::tmpdir d;
    load_rules(d, ejt::src("ichie.rul"));
    struct {
        const char *pattern;
        int xy, xz;   // the priority of the link into each
    } cases[] = {{"xy", 2, 0}, {"x*", 2, 2}, {"xz", 0, 2}, {"xy", 2, 0}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        ejt::write_file(d / "order.rul",
                        std::string("common c (and (test \"*%sw=") + c.pattern + "\") (do \"set(*%,2)\"))\n");
        ASSERT_EQ(ejt::ejdata("ichie --lextbl " + ejt::src("ejlextbl.txt") + " -o " + (d / "ichie.dic") + " " +
                              (d / "order.rul")),
                  0);
        ASSERT_EQ(iichiji(0), 0);
        for (int sentence = 0; sentence < 2; ++sentence) {
            ejt::build_lattice("w | n | 1 | 1\nxy | n | 2 | 1\nxz | n | 2 | 1\n");
            ichiji_exec();
            EXPECT_EQ(ejt::lat_prio("w/n", "xy/n"), c.xy);
            EXPECT_EQ(ejt::lat_prio("w/n", "xz/n"), c.xz);
        }
    }
    filrule_free();
}

TEST(Ordering, KeptAnswersHoldAcrossSentences)
{
    // The rule file's tests keep their answers by part of speech from one
    // sentence to the next, only where the part of speech decided them.
    ejt::tmpdir d;
    ejt::write_file(d / "order.rul", "common c (and (test \"*%(pos=n)&&(sw=a)\") (do \"set(*%,2)\"))\n"
                                     "common d (and (test \"*%pos=v*\") (do \"set(*%,3)\"))\n");
    load_rules(d, d / "order.rul");
    struct {
        const char *lattice, *node;
        int prio;
    } cases[] = {
        {"a | n | 1 | 1\n", "a/n", 2}, {"b | n | 1 | 1\n", "b/n", 0}, {"a | n | 1 | 1\n", "a/n", 2},
        {"a | vt | 1 | 1\n", "a/vt", 3}, {"a | adj | 1 | 1\n", "a/adj", 0}, {"b | vi | 1 | 1\n", "b/vi", 3},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.lattice);
        ejt::build_lattice(c.lattice);
        ichiji_exec();
        EXPECT_EQ(ejt::lat_prio("^", c.node), c.prio);
    }
    filrule_free();
}

TEST(Ordering, LaterRulesSeeWhatAnActionChanged)
{
    // A rule opening with a test of the node sees the part of speech and
    // the properties an earlier action gave the node, though the node was
    // tested before the action (by its part of speech, or for a property
    // it did not have then), also where the action is the same rule's on
    // an earlier node and its test kept failing that part of speech (from
    // the first sentence on).
    const char *const nnn = "a | n | 1 | 1 | | | (frm x)\nb | n | 2 | 1\nc | n | 3 | 1 | | | (frm x)\n";
    struct {
        const char *why, *lattice, *rules, *b_after, *c_after;   // b's and c's names after the pass
        int a, b, c;                                             // the priority of the link into each node
    } cases[] = {
        {"a part of speech set by an action", nnn,
         "common p (and (test \"*%sw=b\") (do \"*.pos=\\\"v\\\"\"))\n"
         "common r (and (test \"*%pos=n\") (do \"set(*%,2)\"))\n",
         "b/v", "c/n", 2, 0, 2},
        {"a part of speech set by the same rule on an earlier node",
         "a | n | 1 | 1\nb | v | 2 | 1\nc | v | 3 | 1\n",
         "common q (and (test \"*%pos=x\") (do \"NUL\"))\n"
         "common r (and (test \"*%pos=n\") (both (if (test \"*%sw=a\") (do \"*+1.pos=\\\"n\\\"\")) "
         "(do \"set(*%,2)\")))\n",
         "b/n", "c/v", 2, 2, 0},
        {"a property added by an action", nnn,
         "common q (and (test \"*%frm=x\") (do \"set(*%,5)\"))\n"
         "common p (and (test \"*%sw=b\") (do \"*.frm=\\\"x\\\"\"))\n"
         "common r (and (test \"*%(frm=x)&&(pos=n)\") (do \"set(*%,2)\"))\n",
         "b/n", "c/n", 2, 2, 2},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.why);
        ejt::tmpdir d;
        ejt::write_file(d / "order.rul", c.rules);
        load_rules(d, d / "order.rul");
        for (int sentence = 0; sentence < 2; ++sentence) {
            ejt::build_lattice(c.lattice);
            ichiji_exec();
            EXPECT_EQ(ejt::lat_prio("^", "a/n"), c.a);
            EXPECT_EQ(ejt::lat_prio("a/n", c.b_after), c.b);
            EXPECT_EQ(ejt::lat_prio(c.b_after, c.c_after), c.c);
        }
        filrule_free();
    }
}

TEST(Ordering, AnActionIsReadAnewFromANewRuleFile)
{
    // The actions of the rule file are kept as read while it stays loaded;
    // a file of the same size with another value in its place is read anew.
    ejt::tmpdir d;
    load_rules(d, ejt::src("ichie.rul"));
    for (int value : {2, 3, 2}) {
        SCOPED_TRACE(value);
        ejt::write_file(d / "order.rul",
                        "common c (and (test \"*%sw=x\") (do \"set(*%," + std::to_string(value) + ")\"))\n");
        ASSERT_EQ(ejt::ejdata("ichie --lextbl " + ejt::src("ejlextbl.txt") + " -o " + (d / "ichie.dic") + " " +
                              (d / "order.rul")),
                  0);
        ASSERT_EQ(iichiji(0), 0);
        for (int sentence = 0; sentence < 2; ++sentence) {
            ejt::build_lattice("w | n | 1 | 1\nx | n | 2 | 1\n");
            ichiji_exec();
            EXPECT_EQ(ejt::lat_prio("w/n", "x/n"), value);
        }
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
