// Registration, deletion and deletion candidates of the main user
// dictionary: the entry building of a registration as one table, the
// conjugation codes, and the three exports on a user dictionary compiled
// for the test (every result code, the candidate texts, a register, look
// up and delete round trip), each edit followed by the structure checker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iconv.h>
#include <string>
#include <vector>

#include "maint/dedit.h"
#include "maint/dgenkei.h"
#include "ejmtdic.h"
#include "env/derr.h"
#include "morph/morph.h"
#include "support/testenv.h"
#include "support/userdic.h"

namespace {

namespace fs = std::filesystem;

// UTF-8 to EUC-JP and back, through iconv.
std::string conv(const std::string &in, const char *to, const char *from)
{
    // The output buffer allows three bytes for each input byte, enough for a two-byte EUC-JP
    // character that becomes three bytes of UTF-8. iconv lowers ol by the bytes it writes, so the
    // resize keeps just the written part.
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 3 + 8, '\0');
    char *ip = const_cast<char *>(in.data()), *op = out.data();
    size_t il = in.size(), ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}
std::string E(const std::string &u) { return conv(u, "EUC-JP", "UTF-8"); }
std::string U(const std::string &e) { return conv(e, "UTF-8", "EUC-JP"); }

// Inflection text as the export hands it on: '=' 0x11, ',' 0x13.
std::string F(const std::string &u)
{
    // The text is converted before the separators are replaced. In EUC-JP the bytes of a Japanese
    // character all have the high bit set, so a plain '=' or ',' byte can only be a real
    // separator.
    std::string s = E(u);
    for (char &c : s)
        c = c == '=' ? '\x11' : c == ',' ? '\x13' : c;
    return s;
}

TEST(Registration, EntryBuiltFromTheCallersWords)
{
    // A row with rc -1 is checked only for the result and error 400, so its want and numbits play
    // no part. Fields uses '=' and ',' for readability and goes through F before the call.
    struct acase {
        const char *what;
        std::string pos, target, cls, fields;
        int flag;
        int rc;
        std::string want;    // final translation (UTF-8) when rc is 0
        uint32_t numbits;    // noun-number bits of the flag word
    };
    // A conjugated translation is stored as a four-byte code followed by the stem: 話す in the
    // five-step class loses its す and becomes "/vs.話". Marks go in front of that, so the particle
    // に with 頼る gives "+に+/vrt頼", and the counter 本 with 鉛筆 gives "*本鉛筆". The class name matters
    // only for verb and adjective rows, which is why 走る as a noun stays whole.
    const acase cases[] = {
        {"five-step verb", "vt", "話す", "五段活用動詞", "", 1, 0, "/vs.話", 0},
        {"POS by its Japanese name", "他動詞", "話す", "五段活用動詞", "", 1, 0, "/vs.話", 0},
        {"empty POS is the noun", "", "机", "名詞", "", 1, 0, "机", 0},
        {"noun class with a verb POS", "vt", "話す", "名詞", "", 1, 0, "話す", 0},
        {"class for a noun changes nothing", "n", "走る", "五段活用動詞", "", 1, 0, "走る", 0},
        {"unknown class name is the noun", "vt", "話す", "何か", "", 1, 0, "話す", 0},
        {"plain prefix with flag 2", "n", "机", "abc", "", 2, 0, "/abc机", 0},
        {"counter joined by '='", "n", "鉛筆", "名詞", "数え方=本", 1, 0, "*本鉛筆", 0},
        {"counter joined by ','", "n", "鉛筆", "名詞", "数え方,本", 1, 0, "*本鉛筆", 0},
        {"empty counter: no mark", "n", "鉛筆", "名詞", "数え方=", 1, 0, "鉛筆", 0},
        {"ASCII counter", "n", "鉛筆", "名詞", "数え方=ab", 1, -1, "", 0},
        {"counter of two characters", "n", "鉛筆", "名詞", "数え方=本本", 1, -1, "", 0},
        {"number class", "n", "羊", "名詞", "変化形=単複同形", 1, 0, "羊", 0x6000},
        {"number class and counter", "n", "羊", "名詞", "数え方=匹,変化形=複数形なし", 1, 0, "*匹羊",
         0x2000},
        {"collective noun", "n", "家族", "名詞", "変化形=集合名詞", 1, 0, "家族", 0x8000},
        {"unknown number class", "n", "羊", "名詞", "変化形=多い", 1, -1, "", 0},
        {"odd field count", "n", "羊", "名詞", "数え方", 1, -1, "", 0},
        {"verb particle", "vt", "頼る", "五段活用動詞", "格助詞=に", 1, 0, "+に+/vrt頼", 0},
        {"particle を adds nothing", "vt", "話す", "五段活用動詞", "格助詞=を", 1, 0, "/vs.話", 0},
        {"empty particle adds nothing", "vt", "話す", "五段活用動詞", "格助詞=", 1, 0, "/vs.話", 0},
        {"ASCII particle", "vt", "話す", "五段活用動詞", "格助詞=ni", 1, -1, "", 0},
        {"verb fields must name the particle", "vt", "話す", "五段活用動詞", "数え方=本", 1, -1, "", 0},
        {"vi reads no fields", "vi", "走る", "五段活用動詞", "格助詞", 1, 0, "/vrt走", 0},
        {"adjective", "adj", "高い", "形容詞", "", 1, 0, "/a1.高", 0},
        {"ending does not fit", "vt", "話し", "五段活用動詞", "", 1, -1, "", 0},
        {"ASCII in the translation", "n", "机a", "名詞", "", 1, -1, "", 0},
        {"empty translation", "n", "", "名詞", "", 1, -1, "", 0},
        {"POS not registrable", "vc", "机", "名詞", "", 1, -1, "", 0},
        {"field over 64 bytes", "n", "机", "名詞", "数え方=" + std::string(70, 'x'), 1, -1, "", 0},
    };
    for (const acase &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first ensures that a 400 seen below was recorded by this row and not left over
        // from an earlier refusal.
        derr_clear();
        char work[DADD_TRMAX] = "";
        int rc = dadd_check(0, "word", E(c.pos).c_str(), E(c.target).c_str(), E(c.cls).c_str(),
                            F(c.fields).c_str(), work, c.flag);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(U(work), c.want);
            // dadd_flagword is a global that dadd_check leaves behind, so it has to be read before
            // the next call. The level sits in bits 2 to 5: 15 shifted left by two is 0x3C, and
            // setting the noun-number bits must not disturb it.
            EXPECT_EQ(dadd_flagword & DADD_NUMBITS, c.numbits);
            EXPECT_EQ(dadd_flagword & 0x3C, 0x3Cu) << "level 15 kept";
        } else {
            EXPECT_EQ(derr_get(), 400);
        }
    }
    // The POS row is remembered: 他動詞 is the vt row.
    char work[DADD_TRMAX];
    // The POS is passed by its Japanese name here, so the row index left in dadd_posrow must lead
    // back to the code "vt" and not to the name.
    ASSERT_EQ(dadd_check(0, "w", E("他動詞").c_str(), E("話す").c_str(), "", "", work, 1), 0);
    EXPECT_STREQ(regpos_ej[dadd_posrow].code, "vt");
}

TEST(Registration, ConjugationCodes)
{
    struct ccase {
        int cls;
        const char *tr;
        const char *want;  // "" refused
    };
    // Longer endings win over the last kana: ある in class 1 gives "/vA." although it also ends in
    // る, which for 走る gives "/vrt". A bare ending such as う, い, ずる or の is refused because no stem
    // would remain, while ある alone is accepted with an empty stem. Classes 0 and 9 lie outside the
    // range of 1 to 8 that has codes.
    const ccase cases[] = {
        {1, "してある", "/vA.して"},   {1, "ある", "/vA."},     {1, "買う", "/vwt買"},  {1, "書く", "/vk1書"},
        {1, "泳ぐ", "/vg2泳"},   {1, "話す", "/vs.話"},   {1, "待つ", "/vtt待"},  {1, "死ぬ", "/vn.死"},
        {1, "遊ぶ", "/vbn遊"},   {1, "読む", "/vmn読"},   {1, "走る", "/vrt走"},  {1, "走れ", ""},
        {1, "う", ""},           {2, "食べる", "/v1.食べ"}, {2, "食べ", ""},      {3, "やってくる", "/vK.やって"},
        {3, "来る", "/vG.来"},   {3, "持って来る", "/vG.持って来"}, {3, "来た", ""},
        {4, "勉強する", "/vS.勉強"}, {4, "信ずる", "/vZ.信"}, {4, "ずる", ""},    {4, "勉強", ""},
        {5, "高い", "/a1.高"},   {5, "い", ""},           {5, "高く", ""},
        {6, "静かだ", "/a2.静か"}, {6, "静かな", "/a2.静か"}, {6, "静か", "/a2.静か"}, {6, "妙", "/a2.妙"},
        {7, "木製の", "/a3.木製"}, {7, "疲れた", "/a4.疲れ"}, {7, "死んだ", "/a5.死ん"},
        {7, "持っている", "/a6.持っ"}, {7, "住んでいる", "/a7.住ん"}, {7, "の", ""}, {7, "木製", ""},
        {8, "机", "/a3x机"},     {0, "机", ""},           {9, "机", ""},
    };
    for (const ccase &c : cases) {
        SCOPED_TRACE(c.tr);
        // djconj_class works on seven-bit JIS codes, which are the EUC-JP bytes without their high
        // bit. For example す, 0xA4 0xB9 in EUC-JP, is passed as 0x24 0x39.
        std::string t7 = E(c.tr);
        for (char &ch : t7)
            ch = static_cast<char>(ch & 0x7F);
        char out[DADD_TRMAX];
        int rc = djconj_class(c.cls, t7.c_str(), out);
        if (!*c.want) {
            EXPECT_EQ(rc, -1);
            continue;
        }
        ASSERT_EQ(rc, 0);
        std::string got = out;
        // The first four bytes are the ASCII code and must stay as they are. Only the stem behind
        // them gets its high bits back, so that U can read it as EUC-JP. For "/vA." the loop has
        // nothing to do.
        for (size_t i = 4; i < got.size(); ++i)
            got[i] = static_cast<char>(got[i] | 0x80);
        EXPECT_EQ(U(got), c.want);
    }
    char out[DADD_TRMAX];
    // Each character takes two bytes in the seven-bit form, so three bytes cannot be a whole
    // number of characters and the call must refuse them.
    EXPECT_EQ(djconj_class(1, "abc", out), -1) << "odd byte length";
}

using ejt::userdic;

std::string kouho(const std::string &head, int *rc = nullptr)
{
    // An empty string is a valid answer meaning no candidates, so a failed call returns the marker
    // "<failed>" instead and the two cannot be confused in a comparison. The caller may also ask
    // for the raw result code through rc.
    char *out = nullptr;
    int r = ejmtdic_dic_del_kouho(E(head).c_str(), &out);
    if (rc)
        *rc = r;
    return r == 0 && out ? U(out) : std::string("<failed>");
}

std::string show(const std::string &head)
{
    char *out = nullptr;
    return ejmtdic_dic_show(E(head).c_str(), &out) == 0 && out ? U(out) : std::string("<failed>");
}

int add(const std::string &h, const std::string &pos, const std::string &t, const std::string &cls,
        const std::string &fields = "")
{
    // The fields keep their plain '=' and ',' here, unlike in the direct dadd_check calls, because
    // this goes through the export and so covers its own replacement of the separators as well.
    return ejmtdic_dic_add(h.c_str(), E(pos).c_str(), E(t).c_str(), E(cls).c_str(), E(fields).c_str());
}

int del(const std::string &h, const std::string &pos, const std::string &stored)
{
    // The stored argument is the form kept in the dictionary, code and marks included, such as
    // "/v1.食べ", and not the readable 食べる. The POS is the ASCII code and needs no conversion.
    return ejmtdic_dic_del(h.c_str(), pos.c_str(), E(stored).c_str());
}

// Each line is headword, POS and translations, with a blank between translations. The lines cover
// a conjugation code, a plain translation, a particle mark, a counter mark and two entries with
// two translations, so that deletion also has to work on part of an entry.
const char *KOUHO_FIXTURE = "eat | vt | /v1.食べ\n"
                            "go | vi | /vk1行\n"
                            "get up | vpi | 起きる\n"
                            "depend | vt | +に+/vrt頼 /vS.依存\n"
                            "pencil | n | *本鉛筆\n"
                            "sample | n | 見本 サンプル\n";

TEST(Deletion, CandidateTexts)
{
    userdic u(KOUHO_FIXTURE);
    ASSERT_EQ(u.rc, 0);
    struct kcase {
        const char *head;
        std::string want;
    };
    // A candidate text has four fields, each ended by 0x11: headword, POS code, headword again and
    // the Japanese POS name. The items follow, separated by 0x13, each with its stored form, 0x12
    // and the readable form. Some literals are split after "\x11" because a following e, d or f
    // would be read as another hex digit. "samples" shows that an inflected word is answered under
    // its base form.
    const kcase cases[] = {
        {"eat", "eat\x11vt\x11" "eat\x11他動詞\x11/v1.食べ\x12（〜を）食べる"},
        {"go", "go\x11vi\x11go\x11自動詞\x11/vk1行\x12行く"},
        {"get up", "get up\x11vpi\x11get up\x11他動詞\x11起きる\x12起きる"},
        {"depend", "depend\x11vt\x11" "depend\x11他動詞\x11+に+/vrt頼\x12（〜に）頼る\x13/vS.依存\x12（〜を）依存する"},
        {"pencil", "pencil\x11n\x11pencil\x11名詞\x11*本鉛筆\x12鉛筆（本）"},
        {"samples", "sample\x11n\x11sample\x11名詞\x11見本\x12見本\x13サンプル\x12サンプル"},
        {"nothing", ""},
    };
    for (const kcase &c : cases) {
        SCOPED_TRACE(c.head);
        // The start value -9 is none of the results expected here, so the check below sees what
        // the export returned. A word without candidates, the last row, is still a success with 0.
        int rc = -9;
        EXPECT_EQ(kouho(c.head, &rc), c.want);
        EXPECT_EQ(rc, 0);
    }
    // Every listed stored form deletes its item.
    for (const kcase &c : cases) {
        if (c.want.empty())
            continue;
        // The expected text itself drives the deletions. Cutting at each 0x11 puts the headword in
        // f[0] and the POS code in f[1], and what remains after the last 0x11 is the item list.
        // For "samples" f[0] is "sample", the headword the entry really has.
        std::string text = c.want;
        std::vector<std::string> f;
        size_t at = 0;
        for (size_t e; (e = text.find('\x11', at)) != std::string::npos; at = e + 1)
            f.push_back(text.substr(at, e - at));
        std::string items = text.substr(at);
        // The last item has no 0x13 behind it, so e is set to the end of the text. The step to e +
        // 1 then passes items.size() and ends the loop.
        for (size_t i = 0, e; i <= items.size(); i = e + 1) {
            e = items.find('\x13', i);
            if (e == std::string::npos)
                e = items.size();
            std::string stored = items.substr(i, items.find('\x12', i) - i);
            SCOPED_TRACE(stored);
            EXPECT_EQ(del(f[0], f[1], stored), 0);
            EXPECT_TRUE(u.check());
        }
        // Deleting the last translation must remove the headword too, so the answer is the empty
        // text and not an entry without items.
        EXPECT_EQ(kouho(c.head), "");
    }
    std::string dump;
    EXPECT_TRUE(u.check(&dump));
    EXPECT_EQ(dump.find("eat |"), std::string::npos) << dump;
}

TEST(Registration, RoundTripThroughTheExports)
{
    userdic u("sample | n | 見本\n");
    ASSERT_EQ(u.rc, 0);
    EXPECT_EQ(kouho("fork"), "");
    ASSERT_EQ(add("fork", "n", "フォーク", "名詞"), 0);
    EXPECT_TRUE(u.check());
    EXPECT_EQ(kouho("fork"), "fork\x11n\x11" "fork\x11名詞\x11フォーク\x12フォーク");
    EXPECT_NE(show("forks").find("フォーク"), std::string::npos) << show("forks");
    // The same entry again: success, nothing written.
    std::string before = u.bytes();
    // The POS is given by its Japanese name this time and must still be recognised as the same
    // entry as the one registered under "n".
    EXPECT_EQ(add("fork", "名詞", "フォーク", "名詞"), 0);
    EXPECT_EQ(u.bytes(), before);
    // A second translation goes in front.
    ASSERT_EQ(add("fork", "n", "分岐", "名詞"), 0);
    EXPECT_EQ(kouho("fork"), "fork\x11n\x11" "fork\x11名詞\x11分岐\x12分岐\x13フォーク\x12フォーク");
    EXPECT_EQ(del("fork", "n", "フォーク"), 0);
    EXPECT_EQ(del("fork", "n", "分岐"), 0);
    EXPECT_TRUE(u.check());
    EXPECT_EQ(kouho("fork"), "");
    // Deleting what is not there: success, the file byte-identical.
    before = u.bytes();
    EXPECT_EQ(del("fork", "n", "フォーク"), 0);
    // Deleting an absent entry counts as success and must not leave an error code behind.
    EXPECT_EQ(ejmtdic_get_last_error(), 0);
    EXPECT_EQ(u.bytes(), before);
    EXPECT_EQ(show("fork").find("フォーク"), std::string::npos);
}

TEST(Registration, NumberClassReachesTheLookUp)
{
    userdic u("sample | n | 見本\n");
    ASSERT_EQ(u.rc, 0);
    ASSERT_EQ(add("sheep", "n", "羊", "名詞", "変化形=単複同形"), 0);
    ASSERT_EQ(add("pencil", "n", "鉛筆", "名詞", "数え方=本"), 0);
    std::string dump;
    ASSERT_TRUE(u.check(&dump));
    // This finds only the headword, POS and translation in the dump. That the number class was
    // stored is shown by the look-up further down.
    EXPECT_NE(dump.find("sheep | n | 羊"), std::string::npos) << dump;
    EXPECT_NE(dump.find("pencil | n | *本鉛筆"), std::string::npos) << dump;
    // The class bits 0x6000 read back as 'b' in a look-up.
    int n = mdic_look1("sheep");
    // The expectations on numl and level stand inside a condition and would pass unnoticed if no
    // record matched. Counting the matches and requiring exactly one rules that out, and a doubled
    // record as well.
    int found = 0;
    for (int i = 0; i < n; ++i)
        if (U(mdic_recs[i].target).find("羊") != std::string::npos) {
            EXPECT_EQ(mdic_recs[i].numl, 'b');
            EXPECT_EQ(mdic_recs[i].level, 15);
            ++found;
        }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(kouho("pencil"), "pencil\x11n\x11pencil\x11名詞\x11*本鉛筆\x12鉛筆（本）");
}

TEST(Registration, VerbFieldFromExistingReadings)
{
    // zgo has separate intransitive and transitive entries with different codes, while zsit has
    // only an intransitive one. This lets the rows below tell a code that was found from one that
    // was derived.
    userdic u("zgo | vi | /vk1行 | code=ABCD\n"
              "zgo | vt | /vk1行 | code=EFGH\n"
              "zsit | vi | /vrt座 | code=ABCD\n");
    ASSERT_EQ(u.rc, 0);
    struct vcase {
        const char *head, *pos, *regpos, *verb;
    };
    // For the derived code the four bytes are combined by OR: 'B' is 0x42, and with 0x4D it gives
    // 0x4F, 'O', while the other three stay the same, so ABCD becomes AOCD. The plain POS "v" is
    // settled as "vt" and takes the transitive code. A word without any reading gets the default
    // for its POS.
    const vcase cases[] = {
        {"zgo", "vi", "vi", "ABCD"},
        {"zgo", "vt", "vt", "EFGH"},
        {"zgo", "v", "vt", "EFGH"},
        {"zsit", "vt", "vt", "AOCD"},    // the intransitive code with 0x40 0x4D 0x40 0x40
        {"zsit", "vi", "vi", "ABCD"},
        {"zqxq", "vt", "vt", "@M@`"},
        {"zqxq", "vi", "vi", "@@@`"},
        // After a registration that found codes, a headword the analysis
        // cannot take gets the defaults, not the codes found last time.
        {"zgo", "vt", "vt", "EFGH"},
        {"zgoooooooooooooooooooooooooooooooooooooooo", "vt", "vt", "@M@`"},
        {"zgo", "vi", "vi", "ABCD"},
        {"zgoooooooooooooooooooooooooooooooooooooooo", "vi", "vi", "@@@`"},
    };
    // The order of the rows matters, since dadd_regpos and dadd_verb are globals that each call
    // sets anew. The rows with the overlong word only prove something directly after a row that
    // found codes.
    for (const vcase &c : cases) {
        SCOPED_TRACE(std::string(c.head) + " " + c.pos);
        EXPECT_EQ(dadd_vmark(c.head, c.pos), 0);
        EXPECT_STREQ(dadd_regpos, c.regpos);
        EXPECT_STREQ(dadd_verb, c.verb);
    }
    // Registered, a new entry carries the field; a verb of the same family
    // joins the standing entry.
    ASSERT_EQ(add("zqxq", "vt", "座らせる", "一段活用動詞"), 0);
    // zsit has no transitive entry, so the new translation goes in front of 座 in the intransitive
    // one. That entry keeps its POS vi and its code ABCD, and the derived AOCD is not written.
    ASSERT_EQ(add("zsit", "vt", "座らせる", "一段活用動詞"), 0);
    std::string dump;
    ASSERT_TRUE(u.check(&dump));
    EXPECT_NE(dump.find("zqxq | vt | /v1.座らせ | code=@M@`"), std::string::npos) << dump;
    EXPECT_NE(dump.find("zsit | vi | /v1.座らせ /vrt座 | code=ABCD"), std::string::npos) << dump;
}

TEST(Registration, EveryResultCode)
{
    userdic u("sample | n | 見本\n");
    ASSERT_EQ(u.rc, 0);
    // Translations of 76 bytes: six stand in 461 bytes, a seventh passes 500.
    std::string kanji;
    // 37 kanji are 74 bytes in EUC-JP, and the numeral put in front adds two. Six such
    // translations with five separators make 456 + 5 = 461 bytes, and a seventh with its separator
    // would make 538. The differing numerals keep a row from counting as an identical entry.
    for (int i = 0; i < 37; ++i)
        kanji += "漢";
    const char *firsts[] = {"一", "二", "三", "四", "五", "六", "七"};
    struct rcase {
        const char *what;
        std::string head, pos, target, cls, fields;
        int rc, err;
    };
    // The rows build on one another: "identical" needs the row before it, and the last row needs
    // the six translations already stored. Result -1 goes with error 400, and 3 and 4 go with 410.
    // The first kanji row follows a refusal, so it also shows that a success sets the error back
    // to 0.
    const rcase cases[] = {
        {"registered", "table", "n", "机", "名詞", "", 0, 0},
        {"identical", "table", "n", "机", "名詞", "", 0, 0},
        {"bad ending", "talk", "vt", "話し", "五段活用動詞", "", -1, 400},
        {"malformed fields", "pen", "n", "ペン", "名詞", "数え方", -1, 400},
        {"POS not in the table", "pen", "vc", "ペン", "名詞", "", -1, 400},
        {"POS the dictionary lacks", "zqxv", "v*", "ペン", "名詞", "", 3, 410},
        {"word over 39 bytes", std::string(40, 'a'), "n", "ペン", "名詞", "", 3, 410},
        {"translation of 76 bytes", "kanji", "n", firsts[0] + kanji, "名詞", "", 0, 0},
        {"second", "kanji", "n", firsts[1] + kanji, "名詞", "", 0, 0},
        {"third", "kanji", "n", firsts[2] + kanji, "名詞", "", 0, 0},
        {"fourth", "kanji", "n", firsts[3] + kanji, "名詞", "", 0, 0},
        {"fifth", "kanji", "n", firsts[4] + kanji, "名詞", "", 0, 0},
        {"sixth", "kanji", "n", firsts[5] + kanji, "名詞", "", 0, 0},
        {"translations over 500 bytes", "kanji", "n", firsts[6] + kanji, "名詞", "", 4, 410},
    };
    for (const rcase &c : cases) {
        SCOPED_TRACE(c.what);
        // The copy is taken before each row so that a refusal can be compared with the exact bytes
        // it found: a refused registration must not change the file at all.
        std::string before = u.bytes();
        EXPECT_EQ(add(c.head, c.pos, c.target, c.cls, c.fields), c.rc);
        EXPECT_EQ(ejmtdic_get_last_error(), c.err);
        if (c.rc != 0) {
            EXPECT_EQ(u.bytes(), before);
        }
        EXPECT_TRUE(u.check());
    }
    // Deletion: a refused entry records 411.
    EXPECT_EQ(del("table", "zz", "机"), 3);
    EXPECT_EQ(ejmtdic_get_last_error(), 411);
    EXPECT_EQ(del("table", "n", "机"), 0);
    EXPECT_EQ(ejmtdic_get_last_error(), 0);
}

TEST(Registration, EachConjugationClassShowsItsDictionaryForm)
{
    userdic u("sample | n | 見本\n");
    ASSERT_EQ(u.rc, 0);
    struct ccase {
        const char *head, *pos, *target, *cls, *stored;
    };
    // The target must be the form the dictionary produces, because it is compared with the
    // readable candidate. 静かだ and 静か would also be stored as "/a2.静か" but come back as 静かな, so
    // only 静かな fits here.
    const ccase cases[] = {
        {"zwrite", "vt", "書く", "五段活用動詞", "/vk1書"},
        {"zeat", "vt", "食べる", "一段活用動詞", "/v1.食べ"},
        {"zcome", "vi", "来る", "か行変格活用動詞", "/vG.来"},
        {"zstudy", "vt", "勉強する", "さ行変格活用動詞", "/vS.勉強"},
        {"zhigh", "adj", "高い", "形容詞", "/a1.高"},
        {"zquiet", "adj", "静かな", "形容動詞", "/a2.静か"},
        {"zwooden", "adj", "木製の", "名詞＋の・のある、動詞＋た・ている", "/a3.木製"},
    };
    for (const ccase &c : cases) {
        SCOPED_TRACE(c.head);
        ASSERT_EQ(add(c.head, c.pos, c.target, c.cls), 0) << ejmtdic_get_last_error();
        std::string k = kouho(c.head);
        EXPECT_NE(k.find(std::string(c.stored) + "\x12"), std::string::npos) << k;
        // Each headword has a single translation, so everything after the first 0x12 is its
        // readable form.
        std::string form = k.substr(k.find('\x12') + 1);
        // Transitive verbs are shown with the particle in front, as in （〜を）食べる. It is not part of
        // the registered translation and is removed before the comparison.
        if (form.rfind("（〜を）", 0) == 0)
            form = form.substr(std::strlen("（〜を）"));
        EXPECT_EQ(form, c.target) << k;
        EXPECT_NE(show(c.head).find(c.target), std::string::npos) << show(c.head);
    }
    EXPECT_TRUE(u.check());
}

} // namespace
