// The user-dictionary listing as a source: `ejdata dicdump` writes every
// field of an entry in the lexicon's own options, and compiling the listing
// again gives the same dictionary, byte for byte below the scramble table.
#include "maint/dfile.h"
#include "dic_fixture.h"

using namespace dictest;

namespace {

// Dumps `path`; the listing, with ejdata's standard error in *msg.
std::string dump(const std::string &path, std::string *msg = nullptr)
{
    std::string out = path + ".dump";
    EXPECT_EQ(ejdata("dicdump --check " + path + " >" + out, msg), 0);
    return read_text(out);
}

// Compiles the listing of `path` again; the new file's path.
std::string rebuild(const std::string &path)
{
    std::string lex = dump(path);
    return build(std::filesystem::path(path).filename().string() + ".again", lex, "--kind user");
}

// The plain image without its scramble table.
std::vector<uint8_t> body(const std::string &path)
{
    std::vector<uint8_t> v = plain_load(path);
    v.erase(v.begin(), v.begin() + DINF_TABLE_LEN);
    return v;
}

// Every entry's stored bytes in dictionary order: its slot but for the
// offset within its page, and its text.
std::vector<std::string> entries(const std::string &path)
{
    std::string f = read_text(path);
    dimg m;
    std::vector<dimg_entry> es;
    EXPECT_EQ(dimg_load(reinterpret_cast<const uint8_t *>(f.data()), f.size(), &m), 0);
    EXPECT_EQ(dimg_list(m, &es), 0);
    std::vector<std::string> v;
    for (const dimg_entry &e : es)
        v.push_back(std::string(reinterpret_cast<const char *>(e.slot) + 2, DIC_SLOT - 2) + e.text);
    return v;
}

// The listing compiles to the same entries; a dictionary as the builder
// writes it (fresh = true) comes back byte for byte below its scramble
// table, an edited one in another page layout.
void expect_round_trip(const std::string &path, bool fresh = true)
{
    std::string again = rebuild(path);
    EXPECT_EQ(dump(again), dump(path));
    EXPECT_TRUE(entries(again) == entries(path)) << "an entry of the compiled listing differs";
    if (fresh) {
        EXPECT_TRUE(body(again) == body(path)) << "the compiled listing differs from the dictionary";
    }
}

// One entry per kind of field; each line below is the listing of one.
const char *const every_field =
    "apple | n | 林檎 りんご | lv=3;num=c;sem=hm\n"
    "run | vi | 走る\\ttfld=comp 駆ける | code=vi1;star;mark=1;gen=m\n"
    "run | vt | 経営する | lv=15;mark=0;sec0=tw\n"
    "bank | n | -金融-銀行 -川-土手 | sem=hs la;reg=formal;bits=1024\n"
    "London | nam | ロンドン | prop=(sem pl)(ichcats city);sec2=hex:00FF10;sec4=text:首都\n"
    "look after | vt | の世話をする | infhd=1;propitems=010203;prop=(frm pos);propgap;sec1=hex:\n"
    "page | n | 頁 | propitems=0A0B0C\n"
    "empty | n |\n"
    "tag | n | 札 | prop=\n";

TEST(Dicdump, EveryFieldIsListed)
{
    std::string path = build("every-field.eud", every_field, "--kind user");
    std::string msg;
    EXPECT_EQ(dump(path, &msg),
              "London | nam | ロンドン | sec2=hex:00FF10;sec4=hex:BCF3C5D400;prop=(sem pl)(ichcats city)\n"
              "look after | vt | の世話をする | infhd=1;sec1=hex:;propitems=010203;prop=(frm pos);propgap\n"
              "apple | n | 林檎 りんご | lv=3;num=c;sem=hm\n"
              "bank | n | -金融-銀行 -川-土手 | sem=hs la;reg=formal;bits=1024\n"
              "empty | n |\n"
              "page | n | 頁 | propitems=0A0B0C\n"
              "run | vi | 走る\\ttfld=comp 駆ける | code=vi1;gen=m;star;mark=1\n"
              "run | vt | 経営する | lv=15;mark=0;sec0=tw\n"
              "tag | n | 札 | prop=\n");
    EXPECT_EQ(msg, "");
}

TEST(Dicdump, TheListingCompilesToTheSameDictionary)
{
    const std::string data = std::string(EJ_SOURCE_DIR) + "/data";
    struct {
        const char *name;
        std::string path;
    } cases[] = {
        {"every field", build("every-field-trip.eud", every_field, "--kind user")},
        {"the sample user dictionary",
         build("sample-user.eud", read_text(data + "/ejuser.lex"), "--kind user")},
        {"the sample common lexicon as a user dictionary",
         build("sample-common.eud", read_text(data + "/ejcom.lex"),
               "--kind user --rules " + data + "/ichie.rul --lextbl " + data + "/ejlextbl.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expect_round_trip(c.path);
    }
}

// Entries that registration wrote (its flag word, a binary verb code) list
// and compile again like the compiled ones.
TEST(Dicdump, RegisteredEntriesCompileToTheSameDictionary)
{
    std::string dir = tmpdir() + "/edited";
    std::filesystem::copy(std::string(EJ_BINARY_DIR) + "/sample", dir, std::filesystem::copy_options::recursive);
    const char *const adds[] = {"pencil n 鉛筆 名詞 数え方=本", "rely vt 頼る 五段活用動詞 格助詞=に",
                                "sheep n 羊 名詞 変化形=単複同形"};
    for (const char *a : adds) {
        std::string cmd = std::string(EJMT_EXE) + " --user-dir none --dic " + dir + " add " + a;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << a;
    }
    std::string msg;
    std::string listing = dump(dir + "/ejuser.eud", &msg);
    EXPECT_EQ(msg, "");
    EXPECT_NE(listing.find("sheep | n | 羊 | lv=15;num=b\n"), std::string::npos) << listing;
    expect_round_trip(dir + "/ejuser.eud", false);
}

// A flag value that no option sets is listed as near as it goes and named
// on standard error.
TEST(Dicdump, AFieldWithoutASourceFormIsWarned)
{
    std::string path = build("star-two.eud", "fork | n | フォーク | star\n", "--kind user");
    std::vector<uint8_t> v = plain_load(path);
    // slot 0 of page 0, the only entry: star bits 8-9 from 1 to 2
    size_t slot = blockoff(v, DINF_DATA_BLOCK);
    uint16_t w = rd_le16(&v[slot + DSLOT_WORD]);
    ASSERT_EQ((w >> 8) & 3, 1);
    wr_le16(&v[slot + DSLOT_WORD], static_cast<uint16_t>((w & ~0x300) | 0x200));
    plain_store(path, v);
    std::string msg;
    EXPECT_EQ(dump(path, &msg), "fork | n | フォーク\n");
    EXPECT_NE(msg.find("fork"), std::string::npos) << msg;
    EXPECT_NE(msg.find("star mark 2"), std::string::npos) << msg;
}

} // namespace
