// The look-up across all dictionaries: longest match, merging of the same
// item (levels, labels, frd property, sections), several user dictionaries,
// the technical dictionary's switch, placeholders; the rule merge's limits;
// sections stored in trbuf with their fallback; packed lengths.
#include <cerrno>
#include <string>
#include <vector>

#include "dic/dicset.h"
#include "dic/dmerge.h"
#include "dic/dpack.h"
#include "dic_fixture.h"
#include "env/dsw.h"
#include "env/trbuf.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"

using namespace dictest;

namespace {

// The parts of speech are counted for the twelve-place test: "many" and "much" have eight records
// each here, against five and four in the user dictionary, so the sums are 13 and 12. Adding or
// removing a line for either word changes those results. The placeholder heads differ only in the
// character before 《１》.
const char *const com_lex = R"(%defaults sec0=tw
word | n | 言葉
translation | n | 翻訳
light | n | 光
light | vt | 照らす
light | adj | 明るい
mister | n | 《１》さん
madam | n | ｱ《１》
sir | n | ア《１》
lord | n | 丂《１》
run | vi | 走る | lv=3
go | vi | 行く | lv=8
stay | vi | 滞在する
many | n | 多数
many | vt | 多くする
many | vi | 多くなる
many | adj | 多くの
many | adv | 多く
many | pre | 多くに
many | det | 多い
many | aux | 多かる
much | n | 多量
much | vt | 多くする
much | vi | 多くなる
much | adj | 多量の
much | adv | 大いに
much | pre | 多量に
much | det | 多い
much | aux | 多かる
)";
// The levels are set against those of the common lexicon: "run" meets 3 with 0, "go" 8 with 0 and
// "stay" 0 with 2. "word" has two target words here, so a merged section must renumber the common
// one.
const char *const user_lex = R"(%defaults sec0=tw
word | n | 語 単語
machine translation | n | 機械翻訳
light | n | 明かり
light | adj | 軽い
run | vi | 駆ける
go | vi | 進む
stay | vi | 泊まる | lv=2
shared | n | 共有
many | n | 大勢
many | vt | 増やす
many | vi | 増える
many | adj | 数多い
many | adv | 数多く
much | n | 大量
much | vt | 増やす
much | vi | 増える
much | adj | 大量の
)";
// The noun is in both user dictionaries and the adjective only in this one, which separates
// merging an item from adding a new one.
const char *const user1_lex = "shared | n | 共用\nshared | adj | 共通の\n";
// "word" is also in the other two dictionaries, but the IDW property keeps this record from being
// merged with them.
const char *const tech_lex = "kernel | n | カーネル\nword | n | ワード | prop=(IDW x)\n";

// Builds the four dictionary files once and holds their paths. The lists made in open() point into
// these strings, so the object has to stay alive while a list is in use.
struct dset {
    std::string com, tech, user, user1;
    dset()
    {
        com = build("la.dic", com_lex, "--kind common");
        tech = build("la.etd", tech_lex, "--kind technical");
        user = build("la.eud", user_lex, "--kind user");
        user1 = build("la1.eud", user1_lex, "--kind user");
    }
    // Sets up the dictionaries in the given merge mode. The assertion in here ends only this
    // function when it fails; the calling test goes on.
    void open(int mode, bool second_user = true)
    {
        // Without the second user dictionary its entry gets kind -1, the same value as the closing
        // entry, so the list ends one place earlier.
        dicent list[] = {{DKIND_COMMON, 0, com.c_str()},
                         {DKIND_TECH, 0, tech.c_str()},
                         {DKIND_USER, 1, user.c_str()},
                         {second_user ? DKIND_USER : -1, 0, user1.c_str()},
                         {-1, 0, nullptr}};
        int16_t ver;
        ASSERT_EQ(dicsetup(list, mode, &ver), 0);
    }
};

dset &fixture()
{
    // A function-local static is built at the first call, so the tests share one set of files and
    // only the opening and closing is repeated.
    static dset d;
    return d;
}

// Shared by the tests and overwritten by each look-up. What a test wants from one answer it must
// read before asking again, and entries past the returned count may be left from an earlier
// answer.
drec recs[DREC_MAX];

// Returns the text from "(frd " to the end of the property string, so a comparison with it also
// checks that nothing follows the label item. Without such an item the result is empty.
std::string label_of(const drec &r)
{
    std::string p = r.prop;
    size_t at = p.find("(frd ");
    return at == std::string::npos ? "" : p.substr(at);
}

// The answer of one look-up, flattened to text so that the order, part of speech and level of the
// records are checked in one comparison.
struct look {
    int rc;
    int matched;
    std::string heads;  // head/pos/level per record
};

// Runs one look-up and leaves its records in recs. With `given`, the phrase is ignored and the key
// words are copied whole, so `given` must point to a full array of DWORDS_MAX + 1 entries; that is
// how a test passes a source offset along.
look all(const std::string &phrase, int min, const dwords *given = nullptr)
{
    dwords key[DWORDS_MAX + 1];
    if (given)
        std::memcpy(key, given, sizeof key);
    else
        dwords_split(phrase.c_str(), key);
    // A start value that no case expects, so a look-up that fails to write the match position
    // shows up as 238.
    uint8_t m = 0xEE;
    look l;
    l.rc = dlookup_all(key, recs, &m, min);
    l.matched = m;
    // With min < 0 the result holds two counts, user records in the high byte and the others in
    // the low byte: 0x0203 means 2 + 3 = 5 records. Otherwise it is the plain count.
    int n = min < 0 ? (l.rc >> 8) + (l.rc & 0xFF) : l.rc;
    for (int i = 0; i < n; ++i)
        l.heads += std::string(recs[i].head) + "/" + recs[i].pos + "/" + std::to_string(recs[i].level) + " ";
    return l;
}

// One look-up with its expected result; frd0 is null where no record is expected.
struct lcase {
    const char *name;
    const char *key;
    int min;
    int rc, matched;
    const char *heads;
    const char *frd0;  // frd item of record 0
};

TEST(LookupAll, OneUserDictionary)
{
    fixture().open(0, false);
    dmerge_sw.dicflags = 0;
    // The match position is 1 for the two-word phrase and 0 for a single word, but also 0 when
    // nothing is found, so only rc tells these apart. The level cases show that the user record
    // does not win by its origin alone: against user level 0 the common level 3 loses ("mn u") but
    // 8 wins ("mn c"), and common 0 wins over user 2. The label still names both sources.
    const lcase cases[] = {
        {"longest match: the user phrase", "machine translation", 1, 1, 1, "machine translation/n/0 ",
         "(frd (fr u)(or u)(mn u))"},
        {"same item, both level 0: one record, the user one wins", "word", 1, 2, 0,
         "word/n/0 word/n/0 ", "(frd (fr c u)(or cu)(mn u))"},
        {"level 3 against level 0", "run", 1, 1, 0, "run/vi/0 ", "(frd (fr c u)(or cu)(mn u))"},
        {"level 8 against level 0", "go", 1, 1, 0, "go/vi/8 ", "(frd (fr c u)(or cu)(mn c))"},
        {"level 0 against a user level 2", "stay", 1, 1, 0, "stay/vi/0 ", "(frd (fr c u)(or cu)(mn c))"},
        {"min < 0: user records first", "light", -1, 0x0203, 0,
         "light/n/0 light/adj/0 light/n/0 light/vt/0 light/adj/0 ", "(frd (fr u)(or u)(mn u))"},
        {"merged by part of speech", "light", 1, 3, 0, "light/n/0 light/vt/0 light/adj/0 ",
         "(frd (fr c u)(or cu)(mn u))"},
        {"only in the technical dictionary", "kernel", 1, 1, 0, "kernel/n/0 ", "(frd (fr t)(or t)(mn t))"},
        {"found nowhere", "zzz", 1, 0, 0, "", nullptr},
    };
    for (const lcase &c : cases) {
        SCOPED_TRACE(c.name);
        look l = all(c.key, c.min);
        EXPECT_EQ(l.rc, c.rc);
        EXPECT_EQ(l.matched, c.matched);
        EXPECT_EQ(l.heads, c.heads);
        // With no record found, recs[0] would still hold the answer of an earlier case.
        if (c.frd0) {
            EXPECT_EQ(label_of(recs[0]), c.frd0);
        }
    }
    // The technical IDW record is kept apart, the user record merged.
    look l = all("word", 1);
    // Stops the test here if the second record is missing, since the checks below read recs[1].
    ASSERT_EQ(l.rc, 2);
    EXPECT_EQ(std::string(recs[1].prop).substr(0, 7), "(IDW x)");
    EXPECT_EQ(label_of(recs[1]), "(frd (fr t)(or t)(mn t))");
    EXPECT_EQ(drec_isidw(&recs[1]), 1);
    EXPECT_EQ(drec_isidw(&recs[0]), 0);
    dicclose_all();
}

// Words of section 0 of a record and the numbers of its first word action.
struct twsec {
    std::vector<std::string> words;
    std::vector<int> action;
};

// Takes section 0 apart: two length bytes, the words separated by newlines and closed by a zero
// byte, then the action area. It reads the first action only and expects the simple form that
// part() builds. An absent section gives empty lists.
twsec sect0(const uint8_t *bin)
{
    twsec t;
    dbsect s[DBIN_MAXSEC];
    dbin_sections(bin, s);
    if (!s[0].p)
        return t;
    const char *list = reinterpret_cast<const char *>(s[0].p + 2);
    std::string l(list);
    size_t st = 0;
    // An empty list must give no words at all, not one empty word. The loop otherwise ends at the
    // last word, which has no newline after it.
    while (!l.empty()) {
        size_t e = l.find('\n', st);
        t.words.push_back(l.substr(st, e == std::string::npos ? std::string::npos : e - st));
        if (e == std::string::npos)
            break;
        st = e + 1;
    }
    // Skips the length, the words and their closing zero. For the single word "a" that is 2 + 1 +
    // 1 = 4 bytes from the start of the section. From there four header bytes, the group byte and
    // a0 come first, so the count is at index 6, of which the low six bits are used, and the
    // numbers begin at 7.
    const uint8_t *a = s[0].p + 2 + l.size() + 1;
    // 00 00 00 n, group 0x11, a0 0x80, a1 = count, numbers.
    int cnt = a[6] & 0x3F;
    for (int i = 0; i < cnt; ++i)
        t.action.push_back(a[7 + i]);
    return t;
}

// Cuts off the properties and source tag after the tab. An item without a tab comes back whole,
// because substr then gets npos as its length.
std::string word_of(const std::string &item) { return item.substr(0, item.find('\t')); }

// Checks that the merge renumbers: the user record's two words come first as 0 and 1, and the
// common word follows as 2, both in the list and in the action that names the words.
TEST(LookupAll, MergedSectionListsBothRecordsWords)
{
    fixture().open(0, false);
    dmerge_sw.dicflags = 1;  // leave the technical dictionary out
    look l = all("word", 1);
    ASSERT_EQ(l.rc, 1);
    twsec t = sect0(recs[0].bin);
    std::vector<std::string> words;
    for (const std::string &w : t.words)
        words.push_back(word_of(w));
    EXPECT_EQ(words, (std::vector<std::string>{euc("語"), euc("単語"), euc("言葉")}));
    EXPECT_EQ(t.action, (std::vector<int>{0, 1, 2}));
    // The record's own target words hold all three, each with its source.
    std::string tw = recs[0].target;
    // The literal is split because a hex escape takes in every hex digit that follows: "\x02c"
    // would be the single character 0x2C.
    EXPECT_NE(tw.find(euc("言葉") + "\t\x02" "c"), std::string::npos);
    EXPECT_NE(tw.find(euc("単語") + "\t\x02" "u"), std::string::npos);
    // The switches are global and outlive the test, so they are put back for the tests that
    // follow.
    dmerge_sw.dicflags = 0;
    dicclose_all();
}

// In mode 0 the noun of both dictionaries becomes one record with both labels. In mode 1 the first
// dictionary's noun stands alone, yet the adjective, which only the second one has, is still
// found: the choice is made per item, not per dictionary.
TEST(LookupAll, SeveralUserDictionaries)
{
    struct mcase {
        const char *name;
        int mode;
        const char *heads, *frd0, *frd1;
    } const cases[] = {
        {"Merge_All", 0, "shared/n/0 shared/adj/0 ", "(frd (fr u u1)(or uu1)(mn u))", "(frd (fr u1)(or u1)(mn u1))"},
        {"First_Found", 1, "shared/n/0 shared/adj/0 ", "(frd (fr u)(or u)(mn u))", "(frd (fr u1)(or u1)(mn u1))"},
    };
    for (const mcase &c : cases) {
        SCOPED_TRACE(c.name);
        fixture().open(c.mode);
        look l = all("shared", 1);
        EXPECT_EQ(l.rc, 2);
        EXPECT_EQ(l.heads, c.heads);
        EXPECT_EQ(label_of(recs[0]), c.frd0);
        EXPECT_EQ(label_of(recs[1]), c.frd1);
        std::string tw = recs[0].target;
        // The second dictionary's noun translation may appear in the merged target text only in
        // mode 0.
        EXPECT_EQ(tw.find(euc("共用")) != std::string::npos, c.mode == 0);
        // A look-up by number asks that dictionary alone.
        dsrc labs[DREC_MAX];
        // User dictionaries are counted from 0 here, so 1 is the second one, labelled u1, and 2 is
        // past the end and gives no records.
        EXPECT_EQ(dlookup_user("shared", recs, labs, 1), 2);
        EXPECT_STREQ(labs[0].mn, "u1");
        EXPECT_EQ(dlookup_user("shared", recs, labs, 2), 0);
        dicclose_all();
    }
}

// The flag hides the technical dictionary from an ordinary look-up only. With min < 0 its record
// still comes, counted in the low byte: 0x0001 is no user record and one other.
TEST(LookupAll, TechnicalDictionaryOnlyWhenAskedFor)
{
    fixture().open(0, false);
    dmerge_sw.dicflags = 1;
    EXPECT_EQ(all("kernel", 1).rc, 0);
    EXPECT_EQ(all("kernel", -1).rc, 0x0001);
    dmerge_sw.dicflags = 0;
    EXPECT_EQ(all("kernel", 1).rc, 1);
    dicclose_all();
}

// Answers for offset 7 alone, so the placeholder can be filled only if the look-up passes on the
// offset stored in the key.
const char *source_text(int off) { return off == 7 ? "Smith" : nullptr; }

TEST(LookupAll, PlaceholderTakesTheSourceWordInFullWidth)
{
    fixture().open(0, false);
    dwords key[DWORDS_MAX + 1];
    dwords_split("mister", key);
    // dwords_split is given only the bare word, so the offset source_text knows is set by hand,
    // and the key is passed to all() ready made.
    key[0].src = 7;
    look before = all("", 1, key);
    ASSERT_EQ(before.rc, 1);
    EXPECT_EQ(word_of(recs[0].target), euc("《１》さん"));  // no source function yet
    // The function stays installed until it is replaced, so it is set just around the look-up and
    // taken out before any assertion can leave the test.
    dlookup_setsrc(source_text);
    look l = all("", 1, key);
    dlookup_setsrc(nullptr);
    ASSERT_EQ(l.rc, 1);
    EXPECT_EQ(word_of(recs[0].target), euc("Ｓｍｉｔｈさん"));
    // With min < 0 placeholders stay.
    dlookup_setsrc(source_text);
    // The source function is in place and the offset is known, so only min < 0 can be what keeps
    // the placeholder.
    all("", -1, key);
    dlookup_setsrc(nullptr);
    EXPECT_EQ(word_of(recs[0].target), euc("《１》さん"));
    dicclose_all();
}

// With min < 0 the user records come first and the others fill what is left
// of the twelve places: all of them when they fit exactly, the first ones
// when they do not.
TEST(LookupAll, UserRecordsFirstWithinTheTwelvePlaces)
{
    fixture().open(0, false);
    dmerge_sw.dicflags = 0;
    // For "much" 4 + 8 = 12 records fit exactly and rc is 0x0408. For "many" 5 + 8 = 13 is one too
    // many: the last common record is dropped and the low byte counts the 7 returned, not the 8
    // that exist.
    const struct {
        const char *key;
        int rc;
        const char *heads;
    } cases[] = {
        {"much", 0x0408,
         "much/n/0 much/vt/0 much/vi/0 much/adj/0 "                        // user
         "much/n/0 much/vt/0 much/vi/0 much/adj/0 much/adv/0 much/pre/0 "  // common
         "much/det/0 much/aux/0 "},
        {"many", 0x0507,
         "many/n/0 many/vt/0 many/vi/0 many/adj/0 many/adv/0 "             // user
         "many/n/0 many/vt/0 many/vi/0 many/adj/0 many/adv/0 many/pre/0 "  // common
         "many/det/0 "},                                                   // aux dropped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        look l = all(c.key, -1);
        EXPECT_EQ(l.rc, c.rc);
        EXPECT_EQ(l.heads, c.heads);
    }
    dicclose_all();
}

// A placeholder after a character of any width is filled.
TEST(LookupAll, PlaceholderAfterAnyCharacter)
{
    fixture().open(0, false);
    // The leading characters differ in EUC-JP: the half-width ｱ is two bytes starting with 0x8E, ア
    // is an ordinary two-byte character, and 丂 takes three bytes starting with 0x8F. A scan that
    // steps by a fixed width would miss the placeholder after some of them.
    const struct {
        const char *head, *want;
    } cases[] = {
        {"madam", "ｱＳｍｉｔｈ"},
        {"sir", "アＳｍｉｔｈ"},
        {"lord", "丂Ｓｍｉｔｈ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head);
        dwords key[DWORDS_MAX + 1];
        dwords_split(c.head, key);
        key[0].src = 7;
        dlookup_setsrc(source_text);
        look l = all("", 1, key);
        dlookup_setsrc(nullptr);
        ASSERT_EQ(l.rc, 1);
        EXPECT_EQ(word_of(recs[0].target), euc(c.want));
    }
    dicclose_all();
}

TEST(Records, IdwAndKrTests)
{
    // The property counts only at the top level, with its exact name and a closing bracket: an IDW
    // inside another item, the longer name IDWX and the unclosed "(IDW" are all refused.
    struct pcase {
        const char *prop;
        int idw;
    } const props[] = {
        {"(IDW x)", 1}, {"(a 1)(IDW 2)", 1}, {"(a (IDW 2))", 0}, {"(IDWX 1)", 0}, {"", 0}, {"(IDW", 0},
    };
    static drec r;
    for (const pcase &c : props) {
        SCOPED_TRACE(c.prop);
        std::strcpy(r.prop, c.prop);
        EXPECT_EQ(drec_isidw(&r), c.idw);
    }
    // "kr=" counts only as a property, that is after the tab; the same letters after a blank
    // belong to the word.
    EXPECT_EQ(dtw_haskr("a\tkr=v\nb"), 1);
    EXPECT_EQ(dtw_haskr("a kr=v\nb"), 0);
    EXPECT_EQ(dtw_haskr("a\n"), 0);
}

TEST(Labels, CutAtWholeLabels)
{
    // Both fields end up with "c" and 23 labels. With blanks that is 1 + 23 * 3 = 70 characters,
    // and another three plus the closing zero would need 74 of 72 bytes. Without blanks it is 1 +
    // 23 * 2 = 47, which with the zero fills the 48 bytes exactly.
    char fr[72], orl[48];
    std::strcpy(fr, "c");
    std::strcpy(orl, "c");
    // Offers 80 labels, far more than fit, so it also shows that joins to a full field change
    // nothing, and that repeated labels are not removed here.
    for (int i = 0; i < 40; ++i) {
        dsrc_join(fr, sizeof fr, "u1 t2", true);
        dsrc_join(orl, sizeof orl, "u1t2", false);
    }
    // Whole labels only: 23 fit in each field.
    std::string f = "c", o = "c";
    // Eleven pairs are 22 labels; the 23rd, "u1", is added in the checks, as the cut falls inside
    // a pair.
    for (int i = 0; i < 11; ++i) {
        f += " u1 t2";
        o += "u1t2";
    }
    EXPECT_EQ(std::string(fr), f + " u1");
    EXPECT_EQ(std::string(orl), o + "u1");
}

// A target word is a body, a tab, properties separated by \x01, then \x02 and the source letters.
// Equal bodies are joined rather than repeated. Of the properties only tfld passes over, and only
// from a technical word: y=2 is left behind in the case with x=1.
TEST(Records, TargetTextMerge)
{
    struct tcase {
        const char *name;
        std::string d, s;
        int join;
        std::string want;
    } const cases[] = {
        {"a new word is appended", "a\t\x02" "c", "b\t\x02" "u", 1, "a\t\x02" "c\nb\t\x02" "u"},
        {"labels join", "a\t\x02" "c", "a\t\x02" "u", 1, "a\t\x02" "cu"},
        {"an untagged word gets the tag", "a", "a\t\x02" "u", 1, "a\t\x02" "u"},
        {"the technical field goes to a common word", "a\t\x02" "c", "a\ttfld=comp\x02" "t", 1,
         "a\ttfld=comp\x02" "ct"},
        {"after the word's own properties", "a\tx=1\x02" "c", "a\ttfld=comp\x01y=2\x02" "t", 1,
         "a\tx=1\x01tfld=comp\x02" "ct"},
        {"not from a user word", "a\t\x02" "c", "a\ttfld=comp\x02" "u", 1, "a\t\x02" "cu"},
        {"an untagged word changes nothing", "a\t\x02" "c", "a\tp", 1, "a\t\x02" "c"},
        {"joining off", "a\t\x02" "c", "a\t\x02" "u", 0, "a\t\x02" "c"},
        {"no room for another word", std::string(595, 'x'), "yyyy", 1, std::string(595, 'x')},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        char d[DREC_TARGET];
        std::strcpy(d, c.d.c_str());
        // Switches the joining of tags per case; it is global, so it is set back to 1 after the
        // loop.
        dmerge_sw.jointag = c.join;
        dtw_merge(d, c.s.c_str());
        EXPECT_EQ(std::string(d), c.want);
    }
    dmerge_sw.jointag = 1;
}

// ---- rule merge ------------------------------------------------------------------

// A binary part with target-word section 0 of `words` (one action naming
// them all) and optional raw sections.
std::vector<uint8_t> part(const std::vector<std::string> &words, const std::vector<std::vector<uint8_t>> &more = {})
{
    std::vector<uint8_t> s0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i)
            s0.push_back('\n');
        s0.insert(s0.end(), words[i].begin(), words[i].end());
    }
    s0.push_back(0);
    // Caps the numbers at 62, which keeps the count within the six bits that sect0() reads,
    // however long the word list is.
    int n = static_cast<int>(words.size() < 62 ? words.size() : 62);
    std::vector<uint8_t> act = {0x11, 0x80, static_cast<uint8_t>(n)};
    for (int i = 0; i < n; ++i)
        act.push_back(static_cast<uint8_t>(i));
    // The header's last byte is the size of the action area that follows, for one word 3 + 1 = 4.
    s0.insert(s0.end(), {0, 0, 0, static_cast<uint8_t>(act.size())});
    s0.insert(s0.end(), act.begin(), act.end());
    std::vector<std::vector<uint8_t>> secs = {s0};
    secs.insert(secs.end(), more.begin(), more.end());
    std::vector<uint8_t> b(DREC_BIN, 0);
    // The directory has one two-byte big-endian word per section and the sections follow it, so
    // with two sections the first begins at offset 4. The last word also carries DBIN_LAST, which
    // ends the directory.
    size_t o = 2 * secs.size();
    for (size_t i = 0; i < secs.size(); ++i) {
        uint16_t w = static_cast<uint16_t>(o | (i + 1 == secs.size() ? DBIN_LAST : 0));
        wr_be16(b.data() + 2 * i, w);
        // The stored length includes its own two bytes, so an empty section has length 2 and no
        // data to copy.
        wr_be16(b.data() + o, static_cast<uint16_t>(secs[i].size() + 2));
        if (!secs[i].empty())
            std::memcpy(b.data() + o + 2, secs[i].data(), secs[i].size());
        o += secs[i].size() + 2;
    }
    return b;
}

TEST(RuleMerge, WordCountAndByteLimits)
{
    std::vector<std::string> many;
    for (int i = 0; i < 255; ++i)
        many.push_back("w" + std::to_string(i));
    static char ta[DREC_TARGET], tb[DREC_TARGET];

    // 255 words numbered: a new word is not added, the action stays.
    std::vector<uint8_t> a = part(many), b = part({"new"});
    std::strcpy(ta, "w0");
    std::strcpy(tb, "new");
    dmerge_rules(a.data(), b.data(), ta, tb, 1);
    twsec t = sect0(a.data());
    EXPECT_EQ(t.words.size(), 255u);
    EXPECT_EQ(t.action.size(), 62u);

    // A section that would pass 16,384 bytes is dropped with all after it.
    std::vector<uint8_t> big(15000, 'x'), mid(2000, 'y');
    // The second section exists in both records but is empty in b, so a's 15000 + 2 = 15002 bytes
    // stay. The third, 2002 bytes, would bring the total past 17,000. Section 0 must still come
    // out merged although a later section is dropped.
    a = part({"a"}, {big});
    b = part({"b"}, {{}, mid});
    std::strcpy(ta, "a");
    std::strcpy(tb, "b");
    dmerge_rules(a.data(), b.data(), ta, tb, 1);
    dbsect s[DBIN_MAXSEC];
    dbin_sections(a.data(), s);
    ASSERT_NE(s[0].p, nullptr);
    EXPECT_EQ(s[1].len, 15002);
    EXPECT_EQ(s[2].p, nullptr);
    t = sect0(a.data());
    EXPECT_EQ(t.words, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(t.action, (std::vector<int>{0, 1}));
    EXPECT_STREQ(ta, "a\nb");

    // An empty part without words takes the other record's whole.
    a.assign(DREC_BIN, 0);
    // A directory of a single word, with the last mark and offset 0: a part that has no sections.
    a[0] = 0x80;
    ta[0] = 0;
    b = part({"b"});
    dmerge_rules(a.data(), b.data(), ta, tb, 1);
    // The part built for "b" has 2 directory bytes and a 12-byte section, 14 in all, so comparing
    // 20 bytes covers everything in it.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 20, b.begin()));
    EXPECT_STREQ(ta, "b");
}

TEST(RuleMerge, MalformedAreaLeavesTheSection)
{
    static char ta[DREC_TARGET], tb[DREC_TARGET];
    // A rule whose action area claims more bytes than the section holds.
    std::vector<uint8_t> a = part({"a"});
    dbsect s[DBIN_MAXSEC];
    dbin_sections(a.data(), s);
    // Steps over the length bytes and over "a" with its zero, to the rule header. The cast only
    // lifts the const of the section pointer; the bytes belong to the vector a, which may be
    // written.
    uint8_t *area = const_cast<uint8_t *>(s[0].p) + 2 + 2;
    // The area really holds 4 bytes, so a claim of 200 runs far past the section.
    area[3] = 200;
    // Copied after the damage and before the merge, because the expected result is the damaged
    // section unchanged, byte for byte.
    std::vector<uint8_t> before = a;
    std::vector<uint8_t> b = part({"b"});
    std::strcpy(ta, "a");
    std::strcpy(tb, "b");
    dmerge_rules(a.data(), b.data(), ta, tb, 1);
    dbin_sections(a.data(), s);
    dbsect s2[DBIN_MAXSEC];
    dbin_sections(before.data(), s2);
    // The lengths must agree before the bytes are compared, or memcmp could read past the shorter
    // section.
    ASSERT_EQ(s[0].len, s2[0].len);
    EXPECT_EQ(std::memcmp(s[0].p, s2[0].p, static_cast<size_t>(s[0].len)), 0);
}

// ---- sections in trbuf -------------------------------------------------------------

TEST(TrbufRegist, SlotsAndSharing)
{
    ASSERT_EQ(trbuf_init(), 0);
    int32_t sect[8], sect2[8];
    char target[DREC_TARGET] = "";
    // With 0xFF as its first byte the record counts as having no binary part, and all eight slots
    // become -1. The empty directory below is a different case: its first six slots are 0, meaning
    // an absent section.
    uint8_t none[DREC_BIN] = {0xFF};
    EXPECT_EQ(dtrbuf_regist(none, 5, target, "", 0, nullptr, sect), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sect[i], -1);
    static uint8_t empty[DREC_BIN] = {0x80, 0x00};
    EXPECT_EQ(dtrbuf_regist(empty, 5, target, "", 0, nullptr, sect), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sect[i], 0);
    EXPECT_EQ(sect[6], -1);

    // Section 0's directory word 0: absent though section 1 exists.
    std::vector<uint8_t> p = part({"a"}, {{'z', 0}});
    wr_be16(p.data(), 0);
    EXPECT_EQ(dtrbuf_regist(p.data(), 9, target, "", 0, nullptr, sect), 0);
    EXPECT_EQ(sect[0], 0);
    ASSERT_GT(sect[1], 0);
    uint32_t len;
    const uint8_t *item = trbuf_item(sect[1], &len);
    ASSERT_NE(item, nullptr);
    // The stored item keeps its two length bytes: 2 + 'z' + 0 makes 4, and the data starts at
    // index 2.
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(item[2], 'z');

    // A section under two bytes, or one leaving the part, is absent.
    p = part({"a"}, {{'z', 0}});
    // Two directory words take four bytes, so offset 4 is the length field of section 0. A length
    // of 1 cannot even cover the field itself.
    wr_be16(p.data() + 2 * 2 + 0, 1);
    EXPECT_EQ(dtrbuf_regist(p.data(), 9, target, "", 0, nullptr, sect), 0);
    EXPECT_EQ(sect[0], 0);
    EXPECT_GT(sect[1], 0);
    // Points section 1 at the last three bytes of the part and gives it length 16, so its length
    // field can still be read but its end lies 13 bytes outside.
    wr_be16(p.data() + 2, static_cast<uint16_t>((DREC_BIN - 3) | DBIN_LAST));
    wr_be16(p.data() + DREC_BIN - 3, 0x10);
    EXPECT_EQ(dtrbuf_regist(p.data(), 9, target, "", 0, nullptr, sect), 0);
    EXPECT_EQ(sect[1], 0);

    // A second node of the same entry shares; reference 0 never does.
    p = part({"a", "b"}, {{'z', 0}});
    ASSERT_EQ(dtrbuf_regist(p.data(), 9, target, "", 0, nullptr, sect), 0);
    uint32_t used = trbuf_getlen();
    // The slots of the first registration are handed in with the same reference 9. The same
    // numbers come back and the used length does not grow, so nothing was stored twice.
    ASSERT_EQ(dtrbuf_regist(p.data(), 9, target, "", 0, sect, sect2), 0);
    EXPECT_EQ(std::memcmp(sect, sect2, sizeof sect), 0);
    EXPECT_EQ(trbuf_getlen(), used);
    ASSERT_EQ(dtrbuf_regist(p.data(), 0, target, "", 0, sect, sect2), 0);
    EXPECT_NE(sect2[0], sect[0]);
    EXPECT_GT(trbuf_getlen(), used);
}

// A trbuf with a few bytes of room left, so the next section must grow it.
void fill_trbuf()
{
    // Starts from a fresh buffer so that the room left does not depend on what earlier tests
    // stored.
    trbuf_free();
    ASSERT_EQ(trbuf_init(), 0);
    std::vector<uint8_t> filler(trbuf_capacity() - trbuf_getlen() - 4, 0);
    ASSERT_GT(trbuf_append(filler.data(), static_cast<int>(filler.size())), 0);
}

// Section 0 with two words and the given action area after the rule header.
std::vector<uint8_t> fallback_part(const std::vector<uint8_t> &act)
{
    // The words are numbered by position, "run" 0 and "go" 1. After the closing zero come three
    // zero header bytes and the size of the action area, as in part().
    std::vector<uint8_t> s0 = {'r', 'u', 'n', '\n', 'g', 'o', 0, 0, 0, 0, static_cast<uint8_t>(act.size())};
    s0.insert(s0.end(), act.begin(), act.end());
    std::vector<uint8_t> b(DREC_BIN, 0);
    wr_be16(b.data(), static_cast<uint16_t>(2 | DBIN_LAST));
    wr_be16(b.data() + 2, static_cast<uint16_t>(s0.size() + 2));
    std::memcpy(b.data() + 4, s0.data(), s0.size());
    return b;
}

TEST(TrbufRegist, RefusedTrbufFillsTheTargetFromSectionZero)
{
    struct fcase {
        const char *name;
        std::vector<uint8_t> act;
        const char *before, *after;
    } const cases[] = {
        {"mode 1 words", {0x11, 0x80, 0x02, 0x01, 0x00}, "old", "go\nrun"},
        {"mode 0 while the text is empty", {0x01, 0x80, 0x01, 0x01}, "", "go"},
        {"mode 0 keeps a text", {0x01, 0x80, 0x01, 0x01}, "old", "old"},
        {"another code", {0x12, 0x80, 0x01, 0x01}, "old", "old"},
        {"the source word in full width", {0x11, 0x80, 0x81, 0x01}, "old", "\xa3\xe1\xa3\xe2"},
        {"a nested group", {0x11, 0x00, 0xC0, 0x11, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x01}, "", "go"},
        {"malformed: a count past the area", {0x11, 0x80, 0x05, 0x00}, "old", "old"},
        {"malformed: nested too deep",
         {0x11, 0x80, 0xC0, 0x11, 0x80, 0xC0, 0x11, 0x80, 0xC0, 0x11, 0x80, 0xC0, 0x11, 0x80, 0xC0, 0x11,
          0x80, 0xC0, 0x11, 0x80, 0xC0, 0x11, 0x80, 0xC0, 0x11, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00},
         "old", "old"},
    };
    for (const fcase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> p = fallback_part(c.act);
        char target[DREC_TARGET];
        std::strcpy(target, c.before);
        int32_t sect[8];
        // The buffer is filled before the failure is armed, because its own start needs memory.
        // The next allocation is then the growth that dtrbuf_regist asks for, and that one fails.
        fill_trbuf();
        plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
        int rc = dtrbuf_regist(p.data(), 3, target, "ab", 0, nullptr, sect);
        // Disarmed before the checks, so that a failure not used up cannot hit a later allocation.
        plat_inject_reset();
        EXPECT_EQ(rc, 1);
        // The refused section is marked absent with slot 0, and the return value 1 is the caller's
        // sign that the target text was used instead.
        EXPECT_EQ(sect[0], 0);
        EXPECT_STREQ(target, c.after);
    }
    // A one-byte code as the source word gives an empty text; a trbuf that
    // cannot be started refuses every section.
    std::vector<uint8_t> p = fallback_part({0x11, 0x80, 0x81, 0x01});
    char target[DREC_TARGET] = "old";
    int32_t sect[8];
    trbuf_free();
    plat_inject_fail(PLAT_MALLOC, 1, ENOMEM);
    EXPECT_EQ(dtrbuf_regist(p.data(), 3, target, "\x03", 0, nullptr, sect), 1);
    plat_inject_reset();
    EXPECT_STREQ(target, "");
    trbuf_free();
}

// ---- packed lengths ------------------------------------------------------------------

TEST(Packed, CompactAndExpand)
{
    uint8_t pk[PK_MAX];
    // The second byte is the total length, 8, including the two length bytes. The pair 0x80 0x02
    // stands for "][][", so the remaining "][" is stored as it is: 1 + 4 + 2 + 1 characters are
    // the eight of the input.
    ASSERT_EQ(pkcompact("a][][][b", pk), 0);
    const uint8_t want[] = {0x00, 0x08, 'a', 0x80, 0x02, ']', '[', 'b'};
    EXPECT_EQ(std::memcmp(pk, want, sizeof want), 0);
    ASSERT_EQ(pkcompact("", pk), 0);
    // The empty text is packed as length 0, not as the 2 that its length bytes alone would give.
    EXPECT_EQ(pk[0], 0);
    EXPECT_EQ(pk[1], 0);
    // The longest plain text is 254 characters, which with the two length bytes makes 256; one
    // more is refused.
    EXPECT_EQ(pkcompact(std::string(255, 'x').c_str(), pk), 1);
    EXPECT_EQ(pkcompact(std::string(254, 'x').c_str(), pk), 0);

    char text[PK_MAX * 4];
    const char *roundtrip[] = {"a][][][b", "(x *.sem>\")rui]/[", "", "][*.sem>\"z"};
    for (const char *r : roundtrip) {
        SCOPED_TRACE(r);
        ASSERT_EQ(pkcompact(r, pk), 0);
        EXPECT_EQ(pkexpand(text, pk, -1), 0);
        EXPECT_STREQ(text, r);
    }
    struct bad {
        const char *name;
        std::vector<uint8_t> pk;
        int limit;
    } const bads[] = {
        {"token index 6", {0, 5, 'a', 0x80, 6}, 0},
        {"0x80 last", {0, 4, 'a', 0x80}, 0},
        {"length past the form", {0x10, 0x00, 'a'}, 0},
        {"limit reached", {0, 6, 'a', 'b', 'c', 'd'}, 4},
    };
    for (const bad &b : bads) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(pkexpand(text, b.pk.data(), b.limit), -1);
    }
    const uint8_t fits[] = {0, 6, 'a', 'b', 'c', 'd'};
    EXPECT_EQ(pkexpand(text, fits, 5), 0);
    // The top bit is the last mark and the lower 15 bits are the value, so 0x800C gives 12 with
    // the mark set. pkget16 returns all 16 bits together.
    const uint8_t w[] = {0x80, 0x0C};
    int last = 0;
    EXPECT_EQ(pkget15(w, &last), 12);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(pkget16(w), 0x800C);
}

} // namespace
