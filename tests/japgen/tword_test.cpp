// Target-word syntax: item reading and selection, the character-kind label,
// the checker of typed target words, and the English-katakana matcher.
#include "japgen/jg_fixture.h"
#include "japgen/katamatch.h"
#include "japgen/tword.h"

namespace {

using jgt::euc;

TEST(TwBody, ItemsOfAList)
{
    struct tcase {
        const char *list;
        int16_t pos;
        const char *body, *code;
        int16_t next;   // -1: the end of the text
    };
    // In the first list the meaning between hyphens is passed over, the marked parts *本 and +に+
    // are dropped, vk1 becomes the code and 書 the body. A start past the end gives empty strings,
    // and a negative one counts as 0.
    const tcase cases[] = {
        {"-意味-*本+に+/vk1書 次", 0, "書", "vk1", 0},
        {"-意味のない", 0, "", "", -1},
        {"+に書く", 0, "", "", -1},
        {"書く\t\x02" "c1 読む", 0, "書く", "", 0},
        {"/vk", 0, "", "vk", -1},
        {"/v", 0, "", "v", -1},
        {"*本", 0, "", "", -1},
        {"*", 0, "", "", -1},
        {"書く", 100, "", "", -1},
        {"書く", -3, "書く", "", -1},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.list);
        std::string l = euc(c.list);
        int16_t pos = c.pos;
        char body[TW_ITEMSZ], code[TW_CODESZ];
        tgettwbody(l.c_str(), &pos, body, code);
        EXPECT_EQ(jgt::utf8(body), c.body);
        EXPECT_STREQ(code, c.code);
        // An item that is last leaves pos at the length of the text. Otherwise pos stands just
        // after the space that ended the item, ready for the next call.
        if (c.next < 0) {
            EXPECT_EQ(pos, static_cast<int16_t>(l.size()));
        } else {
            EXPECT_LT(pos, static_cast<int16_t>(l.size()));
            EXPECT_EQ(l[pos - 1], ' ');
        }
    }
}

TEST(TwBody, NthFindAndIndex)
{
    char item[TW_ITEMSZ];
    // The number asked for comes back when there is such an item, and -1 when it is past the last
    // or negative. The copied item keeps its closing space or newline; the last one has none.
    EXPECT_EQ(twnth(euc("書く\n").c_str(), 0, item), 0);
    EXPECT_EQ(jgt::utf8(item), "書く\n");
    std::string l = euc("書く 読む\n見る");
    EXPECT_EQ(twnth(l.c_str(), 1, item), 1);
    EXPECT_EQ(jgt::utf8(item), "読む\n");
    EXPECT_EQ(twnth(l.c_str(), 2, item), 2);
    EXPECT_EQ(jgt::utf8(item), "見る");
    EXPECT_EQ(twnth(l.c_str(), 3, item), -1);
    EXPECT_EQ(twnth(l.c_str(), -1, item), -1);

    // user-dictionary items only: the first; a technical item wins
    std::string u = euc("甲\t\x02u1 乙\t\x02u2");
    EXPECT_EQ(twfind_ct(u.c_str(), item), 0);
    EXPECT_EQ(jgt::utf8(item), "甲\t\x02u1");
    // The literal before c1 is split because \x takes every hex digit that follows: unsplit,
    // \x02c1 would be read as one number. t1 and u1 begin with no hex digit and need no split.
    std::string t = euc("甲\t\x02u1 乙\t\x02t1 丙\t\x02" "c1");
    EXPECT_EQ(twfind_ct(t.c_str(), item), 1);
    EXPECT_EQ(jgt::utf8(item), "乙\t\x02t1");
    EXPECT_EQ(twfind_ct("", item), -1);
    // Items without any property count as ordinary ones, so the first is taken.
    EXPECT_EQ(twfind_ct(euc("甲 乙").c_str(), item), 0);

    // The search compares code and body but skips the marks, so /vmn読 finds the second item, which
    // comes back with its +に+ and closing space. The body 読 without its code does not match.
    std::string x = euc("/vk1書 +に+/vmn読 本");
    EXPECT_EQ(twindex(x.c_str(), euc("/vmn読").c_str(), item), 1);
    EXPECT_EQ(jgt::utf8(item), "+に+/vmn読 ");
    EXPECT_EQ(twindex(x.c_str(), euc("本").c_str(), item), 2);
    EXPECT_EQ(twindex(x.c_str(), euc("読").c_str(), item), -1);
    EXPECT_EQ(twindex("", euc("読").c_str(), item), -1);

    char prop[TW_ITEMSZ];
    EXPECT_EQ(twprop(euc("甲\t\x02t12").c_str(), prop), 1);
    EXPECT_STREQ(prop, "t12");
    // Without a property the result is 0, yet the buffer is still filled, with "c".
    EXPECT_EQ(twprop(euc("甲").c_str(), prop), 0);
    EXPECT_STREQ(prop, "c");
}

TEST(TwKind, EveryLabel)
{
    // The first two letters give the kind of the first character. After them come the one other
    // kind in the word, or a hyphen when there are two or more others. Kanji alone give KN1 for
    // one character and KNJ for several. The long-vowel mark fits inside コーヒー but gives no label
    // at the start of a word.
    const std::pair<const char *, const char *> cases[] = {
        {"本", "KN1"}, {"漢字", "KNJ"}, {"本ペン", "KN_k"}, {"書く", "KN_h"}, {"第１", "KN_n"},
        {"第Ａ", "KN_a"}, {"書きペン", "KN-"}, {"コーヒー", "kat"}, {"ペン本", "ka_K"}, {"ペンの", "ka_h"},
        {"ペン１", "ka_n"}, {"ペンＡ", "ka_a"}, {"ペン本の", "ka-"}, {"ひらがな", "hir"}, {"の本", "hi_K"},
        {"のペン", "hi_k"}, {"の１", "hi_n"}, {"のＡ", "hi_a"}, {"の本ペン", "hi-"}, {"１２", "num"},
        {"１本", "nu_K"}, {"１ペン", "nu_k"}, {"１の", "nu_h"}, {"１Ａ", "nu_a"}, {"１本の", "nu-"},
        {"ＡＢ", "alp"}, {"Ａ本", "al_K"}, {"Ａペン", "al_k"}, {"Ａの", "al_h"}, {"Ａ１", "al_n"},
        {"Ａ本の", "al-"}, {"", ""}, {"ー本", ""}, {"「本", ""}, {"a本", ""},
    };
    for (auto [word, label] : cases) {
        char out[8];
        twkindpair(euc(word).c_str(), out);
        EXPECT_STREQ(out, label) << word;
    }
    // ASCII bytes and a cut-off lead byte are one-byte characters of kind 0
    char out[8];
    // 本 alone would be KN1. The two stray bytes add no kind of their own but count as characters,
    // which makes it KNJ.
    std::string odd = euc("本") + "a" + euc("ペ").substr(0, 1);
    twkindpair(odd.c_str(), out);
    EXPECT_STREQ(out, "KNJ");
    EXPECT_EQ(twcharkind("a"), TWK_OTHER);
    EXPECT_EQ(twcharkind("\xb0"), TWK_OTHER);
}

TEST(TwCheck, TypedTargetWords)
{
    // 0 accepts the text. 1 goes with a character or an alternation mark that does not belong in
    // the word, -1 with an item whose codes, marks or properties are out of shape.
    const std::pair<const char *, int> cases[] = {
        {"書く", 0}, {"/vk1書", 0}, {"+に+/vk1書", 0}, {"*本ペン", 0}, {"読'み込'む", 0}, {"気<の>短い", 0},
        {"書く 読む", 0}, {"書く\ttfld=comp", 0},
        {"コンピュータ'ー", 1}, {"書くa", 1}, {"書''く", 1}, {"気<>短", 1}, {"気<の短", 1}, {"気>の", 1},
        {"気<'の>", 1}, {"気<<の>>", 1},
        {"-意味-書く", -1}, {"/1k1書", -1}, {"/v k書", -1}, {"書く\tx\ty", -1}, {"*本", 0}, {"+に", -1},
        {"*", -1}, {"/vk", -1}, {"+に+*本書", -1}, {"/vk1/vk1書", -1},
    };
    for (auto [text, want] : cases) {
        std::string t = euc(text);
        EXPECT_EQ(tchktwx(t.c_str(), static_cast<int>(t.size())), want) << text;
    }
    std::string big(500, 'a');
    // A Latin letter alone would give 1, as 書くa does above, so the -1 shows that the length of 500
    // is what decides.
    EXPECT_EQ(tchktwx(big.c_str(), 500), -1);
    std::string l499;
    // Each 本 takes two bytes, so the loop stops at 498, the greatest even length under 500.
    while (l499.size() < 498)
        l499 += euc("本");
    EXPECT_EQ(tchktwx(l499.c_str(), static_cast<int>(l499.size())), 0);
    // the length bounds the check, not the NUL
    std::string w = euc("書く") + "a";
    // Four bytes cover just 書く. Reading on to the NUL would meet the a and give 1.
    EXPECT_EQ(tchktwx(w.c_str(), 4), 0);
    // without marks: '*' and '+' are refused
    std::string m = euc("*本ペン");
    EXPECT_EQ(tchktw(m.c_str(), static_cast<int>(m.size())), -1);
}

TEST(Kata, Matches)
{
    // 0 is a match. A single letter matches its sound (ア) but not its spoken name (エー), case does
    // not count, and an empty word matches only another empty one.
    const std::tuple<const char *, const char *, int> cases[] = {
        {"ボックス", "box", 0}, {"コーヒー", "coffee", 0}, {"コンピュータ", "computer", 0}, {"テスト", "test", 0},
        {"ゲーム", "game", 0}, {"アイビーエム", "IBM", 1}, {"ア", "A", 0}, {"エー", "A", 1}, {"ノート", "note", 0},
        {"パン", "bread", 1}, {"あいう", "aiu", 1}, {"テスト", "test1", 1}, {"テスト", "Test", 0},
        {"ペン", "pen", 0}, {"ペン", "", 1}, {"", "", 0},
    };
    for (auto [kana, eng, want] : cases)
        EXPECT_EQ(katamatch(euc(kana).c_str(), eng), want) << kana << " " << eng;
}

TEST(Kata, Units)
{
    katunit u[KAT_MAXUNITS];
    // the long-vowel mark and small tsu take no part
    ASSERT_EQ(kat_kanaunits(euc("コーヒー").c_str(), u, KAT_MAXUNITS), 2);
    EXPECT_EQ(jgt::utf8(u[0].text), "コ");
    EXPECT_EQ(jgt::utf8(u[1].text), "ヒ");
    // The small ィ joins the ウ before it in one unit. あ is hiragana and gets the vowel "*".
    ASSERT_EQ(kat_kanaunits(euc("ウィあ").c_str(), u, KAT_MAXUNITS), 2);
    EXPECT_EQ(jgt::utf8(u[0].text), "ウィ");
    EXPECT_STREQ(u[1].vow[0], "*");
    // a digit is a unit of its own that only a digit matches
    int n = kat_engunits("ba1c", u, KAT_MAXUNITS);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(u[1].text, "1");
    EXPECT_STREQ(u[1].vow[0], "1");
    // more than 20 units are cut at 20; a long katakana word at 40 bytes
    std::string ba;
    for (int i = 0; i < 25; ++i)
        ba += "ba";
    EXPECT_EQ(kat_engunits(ba.c_str(), u, KAT_MAXUNITS), 20);
    std::string long_kana;
    // Thirty characters are 60 bytes; the cut at 40 bytes leaves 20 units.
    for (int i = 0; i < 30; ++i)
        long_kana += euc("カ");
    EXPECT_EQ(kat_kanaunits(long_kana.c_str(), u, KAT_MAXUNITS), 20);
    // x read as KS takes two katakana units
    katunit e[KAT_MAXUNITS], k[KAT_MAXUNITS];
    int ne = kat_engunits("ax", e, KAT_MAXUNITS);
    int nk = kat_kanaunits(euc("アクス").c_str(), k, KAT_MAXUNITS);
    // ア takes the a, and ク and ス together take the x: two English units against three katakana
    // units.
    EXPECT_EQ(kat_align(e, ne, k, nk), 0);
    // the three-unit try reads no unit past the last one
    nk = kat_kanaunits(euc("アク").c_str(), k, KAT_MAXUNITS);
    // After ア only ク is left for the x. The array may still hold ス in k[2] from the call before,
    // so a read past nk could wrongly give a match.
    EXPECT_EQ(kat_align(e, ne, k, nk), 1);
}

// Copying a text stops before a character that does not fit whole,
// whatever its class.
TEST(TwCopy, WholeCharactersOnly)
{
    struct ccase {
        const char *name;
        std::string text;
        size_t max;
        std::string want;
    } const cases[] = {
        {"a pair that fits", "a\xB0\xA1", 3, "a\xB0\xA1"},
        {"a pair that does not", "a\xB0\xA1", 2, "a"},
        {"a half-width katakana that does not", "a\x8E\xB1", 2, "a"},
        {"a JIS X 0212 character that fits", "a\x8F\xB0\xA1", 4, "a\x8F\xB0\xA1"},
        {"a JIS X 0212 character that does not", "a\x8F\xB0\xA1", 3, "a"},
        {"a JIS X 0212 character after a pair", "\xB0\xA1\x8F\xB0\xA1z", 4, "\xB0\xA1"},
    };
    for (const ccase &c : cases) {
        SCOPED_TRACE(c.name);
        char dst[16];
        // The size includes the closing NUL, hence max + 1. In the last case the pair takes 2 of
        // the 4 bytes and the next character needs 3, so copying stops there and the z, which
        // would fit, is not taken either.
        twcopy(dst, c.max + 1, c.text.c_str(), c.text.size());
        EXPECT_EQ(std::string(dst), c.want);
    }
}

} // namespace
