// Generation with the bundled rules and the sample settings: dictionary
// forms, optional characters, digits and times, and conjugated forms in
// plain and polite style.
#include "japgen/jg_fixture.h"

namespace {

// Renders coded target words with the bundled rules and compares the result, turned back into
// UTF-8, with the expected Japanese. In the tables, mode 0 asks for the dictionary form and mode 1
// for the form that the property list calls for. Tests that look at return codes, untouched
// buffers or changes to the candidate call jm_gen directly instead of going through jgt::gen. Some
// tests load an empty rule image over the bundled one, which the fixture loads again before the
// next test.
struct gen_case {
    // A leading slash brings a three-character code, so /vk1書 is 書 with code vk1. An apostrophe
    // precedes a character that a setting can keep or drop, as ー in コンピュータ'ー.
    const char *target;
    const char *pos;
    const char *props;
    int mode;
    const char *setting;   // "NAME=value" or ""
    const char *form;
};

class Gen : public jgt::SampleRules {};

TEST_F(Gen, FormsOfTheBundledRules)
{
    // Digits are grouped in fours from the right: １２３４５ gives １万２３４５, and groups of zeros vanish,
    // so １ with eight zeros is １億. Times lose a leading zero and zero minutes. With (style dm) the
    // politeness comes from JAPM_STYLE, so the same properties appear with both polite and plain
    // results.
    const gen_case cases[] = {
        {"/vk1書", "vt", "", 0, "", "書く"},
        {"/a2.重要", "adj", "", 0, "", "重要な"},
        {"/a2.重要", "adv", "", 0, "", "重要に"},
        {"/vS.勉強", "vt", "", 0, "", "勉強する"},
        {"/vG.来", "vi", "", 0, "", "来る"},
        {"/a6.知っ", "vt", "", 0, "", "知っている"},
        {"コンピュータ'ー", "n", "", 0, "", "コンピュータ"},
        {"コンピュータ'ー", "n", "", 0, "JAPM_CHOUON=Yes", "コンピューター"},
        {"ニュー'・ヨーク", "nam", "", 0, "", "ニューヨーク"},
        {"ニュー'・ヨーク", "nam", "", 0, "JAPM_CHUTEN=Yes", "ニュー・ヨーク"},
        {"/vrt受'け取", "vt", "", 0, "", "受取る"},
        {"/vrt受'け取", "vt", "", 0, "JAPM_OKURI=Yes", "受け取る"},
        {"/a1.気<の>短", "adj", "", 0, "", "気の短い"},
        {"/a1.気<の>短", "adj", "(cnj 5)", 1, "", "気が短い"},
        {"１２３４５", "n", "(dig alp)", 0, "", "１万２３４５"},
        {"１００００００００", "n", "(dig alp)", 0, "", "１億"},
        {"０９３０", "n", "(time y)", 0, "", "９時３０分"},
        {"２１００", "n", "(time y)", 0, "", "２１時"},
        {"/vk1書", "vt", "(tns pst)", 1, "", "書いた"},
        {"/vk1書", "vt", "(neg y)(tns pst)", 1, "", "書かなかった"},
        {"/vk1書", "vt", "(cnj 4)", 1, "", "書いて"},
        {"/vk1書", "vt", "(style dm)(neg y)(tns pst)", 1, "JAPM_STYLE=polite", "書きませんでした"},
        {"/vk1書", "vt", "(style dm)(neg y)(tns pst)", 1, "JAPM_STYLE=plain", "書かなかった"},
        {"/vk1書", "vt", "(style dm)(tns pst)", 1, "JAPM_STYLE=polite", "書きました"},
        {"/vk1書", "vt", "(style dm)(neg y)", 1, "JAPM_STYLE=polite", "書きません"},
        {"/vmn読", "vt", "(tns pst)", 1, "", "読んだ"},
        {"/v1.食べ", "vt", "(neg y)", 1, "", "食べない"},
        {"/vIk行", "vi", "(tns pst)", 1, "", "行った"},
        {"/vIk行", "vi", "(cnj 4)", 1, "", "行って"},
        {"/a1.美し", "adj", "(neg y)(tns pst)", 1, "", "美しくなかった"},
        {"/a1.美し", "adj", "(style dm)", 1, "JAPM_STYLE=polite", "美しいです"},
        {"/a2.静か", "adj", "(style dm)(tns pst)", 1, "JAPM_STYLE=polite", "静かでした"},
        {"/a2.静か", "adj", "(tns pst)", 1, "", "静かだった"},
        {"/a6.知っ", "vt", "(neg y)", 1, "", "知っていない"},
        {"本", "n", "(tns pst)", 1, "", "本だった"},
        {"本", "n", "(style dm)", 1, "JAPM_STYLE=polite", "本です"},
        {"本", "n", "(neg y)", 1, "", "本ではない"},
        {"本", "n", "", 1, "", "本"},
    };
    for (const gen_case &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.props + " " + c.setting);
        std::string name, value;
        if (*c.setting) {
            std::string s = c.setting;
            name = s.substr(0, s.find('='));
            value = s.substr(s.find('=') + 1);
            std::string old;
            ASSERT_EQ(cset_env(name.c_str(), value.c_str()), 1);
        }
        jgt::genres r = jgt::gen(jgt::cand(c.target, c.pos, c.props), c.mode);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.form, c.form);
        // Back to the default, so that JAPM_OKURI=Yes, for one, does not reach the rows after it.
        if (*c.setting) {
            char def[CENV_VALSZ];
            cget_envdef(name.c_str(), def);
            cset_env(name.c_str(), def);
        }
    }
}

TEST_F(Gen, FormBytesHaveBit7Clear)
{
    jgt::genres r = jgt::gen(jgt::cand("/vk1書", "vt"), 0);
    ASSERT_EQ(r.result, 1);
    // Setting bit 7 again gives BD F1 A4 AF, the EUC-JP bytes of 書く.
    EXPECT_EQ(std::string(r.raw.form), "\x3D\x71\x24\x2F");
    EXPECT_STREQ(r.choice.code, "vk1");
    // A count of one at bit 27, with all the lower bits zero.
    EXPECT_EQ(r.raw.ref, 1u << 27);
}

TEST_F(Gen, ResultCountsWords)
{
    EXPECT_EQ(jgt::gen(jgt::cand("/vk1書 /vmn読", "vt"), 0).result, 2);
    EXPECT_EQ(jgt::gen(jgt::cand("", "vt"), 0).result, 0);
    jm_form f{};
    // The marker text shows that a refused index leaves the caller's form as it was.
    std::strcpy(f.form, "keep");
    jm_choice ch{};
    jm_cand c = jgt::cand("/vk1書 /vmn読", "vt");
    // Two items have rows 0 and 1, so 2 is just past the end.
    int16_t idx = 2;
    EXPECT_EQ(jm_gen(&c, &idx, 0, &f, &ch), -1);
    EXPECT_STREQ(f.form, "keep");
    // Only -1 asks for a choice; this negative index is refused like one that is too large.
    idx = -5;
    EXPECT_EQ(jm_gen(&c, &idx, 0, &f, &ch), -1);
    jgt::genres r = jgt::gen(jgt::cand("/vk1書 /vmn読", "vt"), 0, 1);
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(r.form, "読む");
    EXPECT_EQ(r.index, 1);
    // -3 marks a row given by the caller, as opposed to -1 for the default word. The result still
    // counts both words.
    EXPECT_EQ(r.choice.how, -3);
    EXPECT_EQ(r.raw.ref, 1u << 27);
}

TEST_F(Gen, EmptyRuleFile)
{
    // With this image mode 0 falls back to the bare word without its code, and mode 1 renders
    // nothing but still returns 1.
    const uint8_t empty[14] = {};
    ASSERT_EQ(jm_loadmem(empty, sizeof empty), 0);
    jgt::genres r = jgt::gen(jgt::cand("/vk1書", "vt"), 0);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.form, "書");
    r = jgt::gen(jgt::cand("/vk1書", "vt"), 1);
    EXPECT_EQ(r.result, 1);
    EXPECT_STREQ(r.raw.form, "");
}

TEST_F(Gen, NothingRenderedEmptiesTheForm)
{
    jm_form f{};
    jm_choice ch{};
    jm_cand c = jgt::cand("/vk1書", "vt");
    int16_t idx = -1;
    ASSERT_EQ(jm_gen(&c, &idx, 0, &f, &ch), 1);
    // The buffer must hold text at this point, or the empty form expected at the end would prove
    // nothing.
    ASSERT_STRNE(f.form, "");
    const uint8_t empty[14] = {};
    ASSERT_EQ(jm_loadmem(empty, sizeof empty), 0);
    // jm_gen wrote the chosen row into idx; left alone, it would count as the caller's index in
    // the second call.
    idx = -1;
    ASSERT_EQ(jm_gen(&c, &idx, 1, &f, &ch), 1);
    EXPECT_STREQ(f.form, "");
}

TEST_F(Gen, DigitsBeyondTwentyStayAsTheyAre)
{
    std::string digits;
    for (int i = 0; i < 21; ++i)
        digits += "１";
    EXPECT_EQ(jgt::gen(jgt::cand(digits, "n", "(dig alp)"), 0).form, digits);
    // A number made only of zeros keeps a single zero.
    EXPECT_EQ(jgt::gen(jgt::cand("０００００", "n", "(dig alp)"), 0).form, "０");
    EXPECT_EQ(jgt::gen(jgt::cand("第１２３４５号", "n", "(dig alp)"), 0).form, "第１万２３４５号");
}

TEST_F(Gen, SpcAttributeSetsJtw)
{
    // jm_gen adds the attribute to the candidate's own property list, so it is called directly:
    // jgt::gen takes the candidate by value and the change would be lost with the copy.
    jm_cand c = jgt::cand("箱\tspc=x", "n");
    int16_t idx = -1;
    jm_form f{};
    jm_choice ch{};
    ASSERT_EQ(jm_gen(&c, &idx, 0, &f, &ch), 1);
    char out[PC_TEXTMAX];
    ASSERT_EQ(pcstring(&c.pc, "jtw.spc", out), 0);
    EXPECT_STREQ(out, "x");
}

} // namespace

namespace {

// Every code registration writes: its dictionary form gives back what
// registration removed, and its past form exists.
TEST_F(Gen, EveryRegistrationCode)
{
    // Each row holds the target, its dictionary form and its past. Codes a4 and a5 already end in
    // the past, so their two forms are equal; a3x differs from a3. in having no の in the
    // dictionary form.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"/vA.で", "である", "であった"},     {"/vwt買", "買う", "買った"},       {"/vk1書", "書く", "書いた"},
        {"/vg2泳", "泳ぐ", "泳いだ"},         {"/vs.話", "話す", "話した"},       {"/vtt待", "待つ", "待った"},
        {"/vn.死", "死ぬ", "死んだ"},         {"/vbn遊", "遊ぶ", "遊んだ"},       {"/vmn読", "読む", "読んだ"},
        {"/vrt走", "走る", "走った"},         {"/v1.食べ", "食べる", "食べた"},   {"/vK.やって", "やってくる", "やってきた"},
        {"/vG.来", "来る", "来た"},           {"/vS.勉強", "勉強する", "勉強した"}, {"/vZ.信", "信ずる", "信じた"},
        {"/a1.美し", "美しい", "美しかった"}, {"/a2.静か", "静かな", "静かだった"}, {"/a3.英語", "英語の", "英語だった"},
        {"/a4.間違っ", "間違った", "間違った"}, {"/a5.死ん", "死んだ", "死んだ"}, {"/a6.知っ", "知っている", "知っていた"},
        {"/a7.死ん", "死んでいる", "死んでいた"}, {"/aa.意味", "意味のある", "意味のあった"},
        {"/a3x英語", "英語", "英語だった"},   {"/vIk行", "行く", "行った"},
    };
    for (auto [target, dict, past] : cases) {
        SCOPED_TRACE(target);
        // Every row goes in as vt, the adjective codes too, so the expected endings follow the
        // code.
        EXPECT_EQ(jgt::gen(jgt::cand(target, "vt"), 0).form, dict);
        EXPECT_EQ(jgt::gen(jgt::cand(target, "vt", "(tns pst)"), 1).form, past);
    }
}

} // namespace
