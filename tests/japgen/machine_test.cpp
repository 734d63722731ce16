// The rule machine at its limits, on small fixtures: the output stack, the
// call stack, the label tables, a program without a return, a replace on an
// empty stack, odd values of cnj, and a program that would call itself
// without end.
#include "japgen/jg_fixture.h"

namespace {

// An expected form as jm_gen writes it: EUC-JP with bit 7 clear.
std::string plain(const std::string &utf8)
{
    std::string e = jgt::euc(utf8);
    // ASCII in an expected text has bit 7 clear already and stays as it is, while an EUC-JP byte
    // such as 0xB0 becomes 0x30, so both sides compare byte for byte.
    for (char &c : e)
        c = static_cast<char>(c & 0x7F);
    return e;
}

class Machine : public ::testing::Test {
protected:
    void SetUp() override { jgt::sample_settings(); }
    void TearDown() override { jm_free(); }
    // A failed ASSERT leaves only this helper, not the test that called it, so the expectations
    // after a bad load still run and fail too.
    void load(const std::string &src)
    {
        std::vector<uint8_t> img;
        std::string msg;
        ASSERT_EQ(jgt::compile(src, &img, &msg), 0) << msg;
        ASSERT_EQ(jm_loadmem(img.data(), img.size()), 0);
    }
    // The form as generated (bit 7 clear), against which expected texts
    // are compared through plain().
    std::string run(const std::string &target, const std::string &props = "")
    {
        jgt::genres r = jgt::gen(jgt::cand(target, "vt", props), 1);
        EXPECT_EQ(r.result, 1);
        return r.raw.form;
    }
};

TEST_F(Machine, SixtyFourEntries)
{
    std::string src = "morph m 10 Q 10:\nrules ...\n  tw\n";
    // tw puts the first entry on the stack, so the 64 pushes would make 65. The last is dropped,
    // which leaves w and 63 times Q, and generation still succeeds.
    for (int i = 0; i < 64; ++i)
        src += "  push m\n";
    load(src);
    EXPECT_EQ(run("w"), plain("w" + std::string(63, 'Q')));
}

TEST_F(Machine, FiveReturnPoints)
{
    // The main set and s1 to s4 each make one call, which takes five return points. The sixth,
    // from s5 to s6, is passed over: F is missing, but s5 goes on with G and every return still
    // finds its caller.
    std::string src = "morph a 10 A 10:\nmorph b 10 B 10:\nmorph c 10 C 10:\nmorph d 10 D 10:\n"
                      "morph e 10 E 10:\nmorph f 10 F 10:\nmorph g 10 G 10:\n"
                      "rules ...\n  tw\n  call s1\n"
                      "sub s1\n  push a\n  call s2\n  return\n"
                      "sub s2\n  push b\n  call s3\n  return\n"
                      "sub s3\n  push c\n  call s4\n  return\n"
                      "sub s4\n  push d\n  call s5\n  return\n"
                      "sub s5\n  test if #here := (TW)\n  push e if #here\n  call s6\n  push g\n  return\n"
                      "sub s6\n  push f\n  return\n";
    load(src);
    EXPECT_EQ(run("w"), plain("wABCDEG"));
}

TEST_F(Machine, TwentyLabelsATable)
{
    std::string src = "morph m 10 M 10:\nmorph n 10 N 10:\nmorph g 10 G 10:\nmorph h 10 H 10:\n"
                      "rules ...\n  tw\n  test if ";
    // Both loops define 21 labels in one statement. The 20th of each kind is still set, giving M
    // and G, and the 21st is not, so N and H stay out. Both kinds reaching 20 shows that #l and #G
    // names do not share one table.
    for (int i = 1; i <= 21; ++i)
        src += std::string(i > 1 ? " and " : "") + "#l" + std::to_string(i) + " := (TW)";
    src += "\n  test if ";
    for (int i = 1; i <= 21; ++i)
        src += std::string(i > 1 ? " and " : "") + "#G" + std::to_string(i) + " := (TW)";
    src += "\n  push m if #l20\n  push n if #l21\n  push g if #G20\n  push h if #G21\n";
    load(src);
    EXPECT_EQ(run("w"), plain("wMG"));
}

TEST_F(Machine, EndOfTableReturns)
{
    // Sub s ends the rule table without a return. Running off the end counts as one, so the caller
    // goes on and pushes K.
    load("morph m 10 M 10:\nmorph k 10 K 10:\nrules ...\n  tw\n  call s\n  push k\nsub s\n  push m\n");
    EXPECT_EQ(run("w"), plain("wMK"));
}

TEST_F(Machine, ReplaceOnAnEmptyStackPushes)
{
    // The first swap finds nothing to replace and pushes M, then tw adds w. The altswap replaces
    // that w, giving MM; without it, below, the form stays Mw.
    load("morph m 10 M 10:\nrules ...\n  swap m\n  tw\n  feature TW\n    altswap m\n");
    EXPECT_EQ(run("w"), plain("MM"));
    load("morph m 10 M 10:\nrules ...\n  swap m\n  tw\n");
    EXPECT_EQ(run("w"), plain("Mw"));
}

TEST_F(Machine, OddConjugationClasses)
{
    load("infl vk1 1:か 5:く 10:く\nmorph m 1 Q 5:x 10:\nrules vk1\n  tw\n  push m if p\n");
    // Class 99 or 0 has no ending, so the bare body comes out. A value that is no number gives く,
    // as the final form does.
    EXPECT_EQ(run("/vk1書", "(cnj 99)"), plain("書"));
    EXPECT_EQ(run("/vk1書", "(cnj abc)"), plain("書く"));
    EXPECT_EQ(run("/vk1書", "(cnj 5)"), plain("書く"));
    EXPECT_EQ(run("/vk1書", "(cnj 0)"), plain("書"));
    // The morpheme m attaches to class 1, so the verb gives 書か whatever cnj says. The class asked
    // for then picks the ending of m: none for 99, x for 5.
    EXPECT_EQ(run("/vk1書", "(cnj 99)(p y)"), plain("書かQ"));
    EXPECT_EQ(run("/vk1書", "(cnj 5)(p y)"), plain("書かQx"));
}

TEST_F(Machine, FeatureAlternatives)
{
    load("morph pst 10 P 10:\nmorph ta 10 T 10:\nmorph x 10 X 10:\nrules ...\n  tw\n"
         "  feature tns in pst,fut\n    alt ta if q\n    alt none if r\n  push x\n");
    // With no alt that applies, the value itself names the morpheme, so pst pushes P. An alt whose
    // condition holds takes its place, and alt none pushes nothing. No morpheme is called fut, so
    // that value adds nothing, and prs is not in the list, so even q has no effect.
    EXPECT_EQ(run("w", "(tns pst)"), plain("wPX"));
    EXPECT_EQ(run("w", "(tns pst)(q y)"), plain("wTX"));
    EXPECT_EQ(run("w", "(tns pst)(r y)"), plain("wX"));
    EXPECT_EQ(run("w", "(tns fut)"), plain("wX"));
    EXPECT_EQ(run("w", "(tns prs)(q y)"), plain("wX"));
    load("morph pst 10 P 10:\nrules ...\n  tw\n  feature tns in !pst\n    alt pst\n");
    EXPECT_EQ(run("w", "(tns pst)"), plain("w"));
    EXPECT_EQ(run("w", "(tns prs)"), plain("wP"));
}

TEST_F(Machine, EndlessCallsStop)
{
    std::string src = "morph m 10 M 10:\nrules ...\n  tw\n  call s\nsub s\n";
    // A limit on depth alone would not end this soon: five levels of 60 calls each come to 60^5,
    // or 777,600,000 tries. The run must still succeed and keep the w pushed before the call.
    for (int i = 0; i < 60; ++i)
        src += "  call s\n";
    src += "  return\n";
    load(src);
    EXPECT_EQ(run("w"), plain("w"));
}

TEST_F(Machine, AlternationCharacters)
{
    load("rules ...\n  tw\n");
    // A bracketed の stays by default and turns into が with cnj 5. Brackets around other text go
    // together with that text, while an unclosed bracket or a quote loses only the mark.
    EXPECT_EQ(run("気<の>短"), plain("気の短"));
    EXPECT_EQ(run("気<の>短", "(cnj 5)"), plain("気が短"));
    EXPECT_EQ(run("気<が>短"), plain("気短"));
    EXPECT_EQ(run("気<ののの>短"), plain("気短"));
    EXPECT_EQ(run("気<の"), plain("気の"));
    EXPECT_EQ(run("受'"), plain("受"));
}

} // namespace
