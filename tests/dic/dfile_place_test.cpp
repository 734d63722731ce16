// The user-dictionary image editor beyond plain splits: entries moved to the
// previous or next page once the directory is full, long entries with their
// continuation pages, the field mask with the flag and attribute words, the
// property text, and translations that carry a counter or particle mark.
// Every step is followed by the structure check, the entry list compared
// with a model and a look-up of every entry through the engine's reader.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "dic/dic_fixture.h"
#include "maint/dfile.h"

using namespace dictest;

namespace {

using model = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

dimg load_file(const std::string &path)
{
    std::string s = read_text(path);
    dimg m;
    EXPECT_EQ(dimg_load(reinterpret_cast<const uint8_t *>(s.data()), s.size(), &m), 0);
    return m;
}

model listed(const dimg &m)
{
    std::vector<dimg_entry> es;
    EXPECT_EQ(dimg_list(m, &es), 0);
    model got;
    for (const dimg_entry &e : es)
        got[{e.head, dimg_posname(m, e.pos)}] = e.targets;
    return got;
}

// The checker passes, the entries are the model's, and the engine's reader
// finds every one of them in the stored file.
void expect_whole(const dimg &m, const model &want, const std::string &step)
{
    std::string fault;
    ASSERT_EQ(dimg_check(m, &fault), 0) << step << ": " << fault;
    EXPECT_EQ(listed(m), want) << step;
    std::vector<uint8_t> file;
    dimg_store(m, &file);
    std::string path = tmpdir() + "/whole.eud";
    write_text(path, std::string(file.begin(), file.end()));
    std::string msg;
    EXPECT_EQ(ejdata("dicdump --check " + path + " >/dev/null", &msg), 0) << step << ": " << msg;
    open_at(2, path, DKIND_USER);
    for (const auto &[k, ts] : want) {
        answer a = lookup(2, k.first, 0, 2);
        EXPECT_NE(std::find(a.heads.begin(), a.heads.end(), k.first + "/" + k.second), a.heads.end())
            << step << ": " << k.first;
    }
    dicfile_close(2);
}

// Entries per directory record.
std::vector<int> page_counts(const dimg &m)
{
    const uint8_t *b = m.b.data();
    size_t dir = static_cast<size_t>(rd_le16(b + DINF_DIR_BLOCK)) * DIC_BLOCK;
    size_t data = static_cast<size_t>(rd_le16(b + DINF_DATA_BLOCK)) * DIC_BLOCK;
    std::vector<int> out;
    for (int i = 0; i < rd_le16(b + DINF_NRECS); ++i) {
        int p = rd_les16(b + dir + i * DDIR_REC + DDIR_PAGE);
        const uint8_t *pg = b + data + static_cast<size_t>(p) * DIC_PAGE;
        int n = 0;
        while (n < DIC_NSLOT && rd_les16(pg + n * DIC_SLOT) >= 0)
            ++n;
        out.push_back(n);
    }
    return out;
}

std::string big_target()
{
    std::string t;
    for (int i = 0; i < 150; ++i)
        t += "ア";
    return t;  // 300 bytes in EUC-JP: five such entries fill a page, six do not
}

} // namespace

// Twenty pages of three entries fill a directory of one block (21 records
// with the sentinel): a page that overflows then gives entries to the page
// before it, else to the page after it, else the insertion is refused.
TEST(DfilePlace, AFullDirectoryMovesEntriesToANeighbour)
{
    std::string lex;
    model want;
    const std::string t = big_target(), te = euc(t);
    for (int i = 0; i < 60; ++i) {
        char h[8];
        std::snprintf(h, sizeof h, "w%02d", i);
        lex += std::string(h) + " | n | " + t + "\n";
        want[{h, "n"}] = {te};
    }
    std::string path = build("full.eud", lex, "--kind user --room 20");
    dimg m = load_file(path);
    ASSERT_EQ(page_counts(m), std::vector<int>(20, 3));
    expect_whole(m, want, "built");
    struct step {
        const char *head;
        int rc;
        std::vector<int> first4;  // entries of records 0-3 afterwards
    };
    const step steps[] = {
        {"w05b", DFE_OK, {3, 4, 3, 3}},      // end of the page before the next page's first entry
        {"w05c", DFE_OK, {3, 5, 3, 3}},
        {"w04a", DFE_OK, {4, 5, 3, 3}},      // overflow: w03 moves to the previous page
        {"w02a", DFE_OK, {5, 5, 3, 3}},
        {"w04b", DFE_OK, {5, 5, 4, 3}},      // previous page full: w05c moves to the next page
        {"w08a", DFE_OK, {5, 5, 5, 3}},
        {"w04c", DFE_ROOM, {5, 5, 5, 3}},    // both neighbours full: refused, nothing changed
    };
    for (const step &s : steps) {
        dimg before = m;
        int rc = dfile_insert(m, s.head, te, "n", "");
        ASSERT_EQ(rc, s.rc) << s.head;
        if (rc == DFE_OK)
            want[{s.head, "n"}] = {te};
        else
            EXPECT_EQ(m.b, before.b) << s.head;
        std::vector<int> c = page_counts(m);
        ASSERT_EQ(c.size(), 20u) << s.head << ": the directory stays full";
        EXPECT_EQ(std::vector<int>(c.begin(), c.begin() + 4), s.first4) << s.head;
        expect_whole(m, want, s.head);
    }
    // Emptying the first page frees it and its record; an overflow then
    // splits into the freed page.
    for (const char *h : {"w00", "w01", "w02", "w02a", "w03"})
        ASSERT_EQ(dfile_delete(m, h, te, "n"), DFE_OK) << h;
    for (const char *h : {"w00", "w01", "w02", "w02a", "w03"})
        want.erase({h, "n"});
    EXPECT_EQ(page_counts(m).size(), 19u);
    ASSERT_EQ(dfile_insert(m, "w04c", te, "n", ""), DFE_OK);
    want[{"w04c", "n"}] = {te};
    EXPECT_EQ(page_counts(m).size(), 20u);
    EXPECT_EQ(rd_le16(m.b.data() + DINF_RES_NBLOCKS), 20) << "the freed page was taken back";
    expect_whole(m, want, "after the free page");
}

// A long entry (beyond one page's text area) stands on a page and its
// continuation; it is listed, checked, extended, cut back to one page,
// passed by insertions on both sides, and removed with both its pages.
TEST(DfilePlace, ALongEntryAndItsContinuationPage)
{
    std::string hex(3400, '0');
    for (size_t i = 0; i < hex.size(); i += 2)
        hex[i + 1] = "123456789abcdef"[(i / 2) % 15];
    const std::string lex = "apple | n | 林檎\nhuge | n | 巨大 | sec1=hex:" + hex + "\nzebra | n | 縞馬\n";
    std::string path = build("long.eud", lex, "--kind user");
    std::string msg;
    ASSERT_EQ(ejdata("dicdump --check " + path + " >/dev/null", &msg), 0) << msg;
    dimg m = load_file(path);
    model want = {{{"apple", "n"}, {euc("林檎")}}, {{"huge", "n"}, {euc("巨大")}}, {{"zebra", "n"}, {euc("縞馬")}}};
    expect_whole(m, want, "built");
    ASSERT_EQ(page_counts(m), (std::vector<int>{1, 1, 0, 1}));

    struct step {
        const char *op;
        const char *head;
        std::string target;
        int rc;
    };
    const std::vector<step> steps = {
        {"+", "huge", euc("特大"), DFE_OK},       // the long entry grows: the binary part moves
        {"+", "hugd", euc("前"), DFE_OK},          // sorts just before it
        {"+", "hugf", euc("後"), DFE_OK},          // just after it
        {"+", "huge", euc("特大"), DFE_SAME},
        {"-", "huge", euc("巨大"), DFE_OK},        // its last item: the separator before goes
        {"-", "hugd", euc("前"), DFE_OK},
        {"-", "huge", euc("特大"), DFE_OK},        // the whole entry: both pages freed
        {"+", "huge", euc("巨大"), DFE_OK},        // a plain entry now
    };
    for (const step &s : steps) {
        std::string what = std::string(s.op) + s.head;
        dimg before = m;
        int rc = s.op[0] == '+' ? dfile_insert(m, s.head, s.target, "n", "") : dfile_delete(m, s.head, s.target, "n");
        ASSERT_EQ(rc, s.rc) << what;
        if (rc != DFE_OK) {
            EXPECT_EQ(m.b, before.b) << what;
            continue;
        }
        auto &ts = want[{s.head, "n"}];
        if (s.op[0] == '+') {
            ts.insert(ts.begin(), s.target);
        } else {
            ts.erase(std::find(ts.begin(), ts.end(), s.target));
            if (ts.empty())
                want.erase({s.head, "n"});
        }
        expect_whole(m, want, what);
    }
    int cont = 0;
    for (int c : page_counts(m))
        cont += c == 0;
    EXPECT_EQ(cont, 0) << "no continuation page is left";
}

// The field mask decides what a new entry takes and what an extension
// changes; property texts are checked against the table's attribute names.
TEST(DfilePlace, FieldMaskFlagWordsAndPropertyText)
{
    std::string path = build("mask.eud", "pen | n | ペン\\t*本\n", "--kind user");
    dimg m = load_file(path);
    const std::string fork = euc("フォーク");
    struct fields {
        uint16_t flag;
        uint8_t mask;
        std::string verb, prop;
        uint32_t attr;
    };
    struct ins {
        const char *name;
        std::string head, target, pos;
        fields f;
        int rc;
        uint16_t flag;    // flag word of the entry afterwards
        uint32_t attr;    // attribute word afterwards
        std::string verb;
    };
    auto F = [](uint16_t flag, uint8_t mask, std::string verb = "", std::string prop = "", uint32_t attr = 0) {
        return fields{flag, mask, verb, prop, attr};
    };
    auto fl = [](const fields &x) {
        dfile_fields f;
        f.flag = x.flag, f.mask = x.mask, f.verb = x.verb, f.prop = x.prop, f.attr = x.attr;
        return f;
    };
    const std::string longhead = std::string(39, 'a') + " " + std::string(39, 'a') + " " + std::string(39, 'a') +
                                 " " + std::string(11, 'b');
    std::string bowl498;
    for (int i = 0; i < 249; ++i)
        bowl498 += euc("ア");
    std::vector<ins> cases = {
        {"registration", "fork", fork, "n", F(0x603C, DFM_REGIST), DFE_OK, 0x603C, 0, ""},
        {"no level without 0x20", "spoon", euc("匙"), "n", F(0x603C, DFM_FLAG), DFE_OK, 0x6000, 0, ""},
        {"no marks without 0x80", "knife", euc("小刀"), "n", F(0x603C, DFM_LVL), DFE_OK, 0x003C, 0, ""},
        {"verb field", "eat", euc("食べる"), "vt", F(0, DFM_VERB, "@M@`"), DFE_OK, 0, 0, "@M@`"},
        {"verb field ignored", "drink", euc("飲む"), "vt", F(0, 0, "@M@`"), DFE_OK, 0, 0, ""},
        {"attribute and property", "plate", euc("皿"), "n", F(0, DFM_ATTR, "", "(sem \"hs la\")(reg formal)", 0x80000012u),
         DFE_OK, 0, 0x12, ""},
        {"extension keeps the words", "fork", euc("肉叉"), "n", F(0x003C, DFM_REGIST), DFE_OK, 0x603C, 0, ""},
        {"extension replaces level", "fork", euc("分岐"), "n", F(0x0010, DFM_LVLOLD), DFE_OK, 0x6010, 0, ""},
        {"extension replaces marks", "fork", euc("三叉"), "n", F(0x2000, DFM_FLAGOLD), DFE_OK, 0x2010, 0, ""},
        {"extension clears attributes", "plate", euc("板"), "n", F(0, DFM_ATTRCLR), DFE_OK, 0, 0, ""},
        {"counter mark equals the stored layout", "pen", euc("*本ペン"), "n", F(0, DFM_REGIST), DFE_SAME, 0, 0, ""},
        {"verb too long", "cut", euc("切る"), "vt", F(0, DFM_VERB, "abcde"), DFE_VERB, 0, 0, ""},
        {"unknown attribute", "cup", euc("茶碗"), "n", F(0, DFM_ATTR, "", "(colour red)"), DFE_PROP, 0, 0, ""},
        {"no closing parenthesis", "cup", euc("茶碗"), "n", F(0, DFM_ATTR, "", "(sem hm"), DFE_PROP, 0, 0, ""},
        {"text outside items", "cup", euc("茶碗"), "n", F(0, DFM_ATTR, "", "sem hm"), DFE_PROP, 0, 0, ""},
        {"property of 200 bytes", "cup", euc("茶碗"), "n", F(0, DFM_ATTR, "", "(sem " + std::string(194, 'x') + ")"),
         DFE_PROP, 0, 0, ""},
        {"property of 199 bytes", "mug", euc("湯呑"), "n", F(0, DFM_ATTR, "", "(sem " + std::string(193, 'x') + ")"),
         DFE_OK, 0, 0, ""},
        {"record beyond 255 bytes", longhead, euc("茶碗"), "n",
         F(0, DFM_ATTR | DFM_VERB, "abcd", "(sem " + std::string(110, 'x') + ")"), DFE_RECLEN, 0, 0, ""},
        {"translation of 498 bytes and its NUL", "bowl", bowl498, "n", F(0, 0), DFE_OK, 0, 0, ""},
        {"translation of 500 bytes and its NUL", "dish", bowl498 + euc("ア"), "n", F(0, 0), DFE_TARGET, 0, 0, ""},
    };
    for (const ins &c : cases) {
        dimg before = m;
        int rc = dfile_insert(m, c.head, c.target, c.pos, fl(c.f));
        ASSERT_EQ(rc, c.rc) << c.name;
        if (rc != DFE_OK) {
            EXPECT_EQ(m.b, before.b) << c.name;
            continue;
        }
        std::string fault;
        ASSERT_EQ(dimg_check(m, &fault), 0) << c.name << ": " << fault;
        std::vector<dimg_entry> es;
        ASSERT_EQ(dimg_list(m, &es), 0);
        auto it = std::find_if(es.begin(), es.end(), [&](const dimg_entry &e) {
            return e.head == c.head && dimg_posname(m, e.pos) == c.pos;
        });
        ASSERT_NE(it, es.end()) << c.name;
        EXPECT_EQ(it->flag, c.flag) << c.name;
        EXPECT_EQ(it->attr, c.attr) << c.name;
        EXPECT_EQ(it->second, c.verb) << c.name;
        EXPECT_EQ(it->targets.front(), c.target) << c.name;
    }
    // The reader decodes what was stored: the flag word's level and number
    // class, the attributes and the property text in the gap.
    std::vector<uint8_t> file;
    dimg_store(m, &file);
    std::string out = tmpdir() + "/mask2.eud";
    write_text(out, std::string(file.begin(), file.end()));
    open_at(2, out, DKIND_USER);
    static drec recs[DREC_MAX];
    answer a = lookup(2, "fork", 0, 2, recs);
    ASSERT_EQ(a.rc, 1);
    EXPECT_EQ(recs[0].level, 4);
    EXPECT_EQ(recs[0].numl, 's');
    a = lookup(2, "spoon", 0, 2, recs);
    ASSERT_EQ(a.rc, 1);
    EXPECT_EQ(recs[0].numl, 'b') << "0x6000 gives 'b'";
    dicfile_close(2);
    dimg fresh = load_file(path);
    ASSERT_EQ(dfile_insert(fresh, "plate", euc("皿"), "n", fl(F(0, DFM_ATTR, "", "(sem \"hs la\")", 0x12))), DFE_OK);
    dimg_store(fresh, &file);
    write_text(out, std::string(file.begin(), file.end()));
    open_at(2, out, DKIND_USER);
    a = lookup(2, "plate", 0, 2, recs);
    ASSERT_EQ(a.rc, 1);
    EXPECT_NE(std::string(recs[0].prop).find("(sem \"hs la\")"), std::string::npos) << recs[0].prop;
    EXPECT_NE(std::string(recs[0].prop).find("(reg formal)"), std::string::npos) << recs[0].prop;
    dicfile_close(2);
}

// The block count is 16 bits: a new page that would make the file longer
// than 65,535 blocks is refused with no room, the one before it is taken.
TEST(DfilePlace, NewPagesStopAtTheLastBlock)
{
    std::string path = build("blocks.eud", "", "--kind user");
    dimg m = load_file(path);
    int data = rd_le16(m.b.data() + DINF_DATA_BLOCK);
    int most = (65535 - data) / DIC_PAGE_BLOCKS;  // pages within 65,535 blocks
    for (int have : {most - 1, most}) {
        dimg t = m;
        // Pages allocated but named by nobody (as a crash of an old writer
        // might leave them): only the next page number matters here.
        t.b.resize(static_cast<size_t>(data + have * DIC_PAGE_BLOCKS) * DIC_BLOCK, 0);
        wr_le16(t.b.data() + DINF_RES_NBLOCKS, static_cast<uint16_t>(have));
        wr_le16(t.b.data() + DINF_NBLOCKS, static_cast<uint16_t>(data + have * DIC_PAGE_BLOCKS));
        std::vector<uint8_t> file;
        dimg_store(t, &file);
        dimg u;
        ASSERT_EQ(dimg_load(file.data(), file.size(), &u), 0) << have;
        int rc = dfile_insert(u, "fork", euc("フォーク"), "n", "");
        EXPECT_EQ(rc, have < most ? DFE_OK : DFE_ROOM) << have;
        std::string fault;
        EXPECT_EQ(dimg_check(u, &fault), 0) << have << ": " << fault;
    }
}

// Damaged files: a seeded run of byte changes over a file with a long
// entry, a free page and full pages.  Whatever loads is checked and listed
// without a fault; an image that passes the checker passes it again after
// every edit that succeeds.
TEST(DfilePlace, DamagedImagesNeverBreakTheEditor)
{
    std::string hex(3400, 'a');
    std::string lex = "huge | n | 巨大 | sec1=hex:" + hex + "\n";
    for (int i = 0; i < 40; ++i)
        lex += "w" + std::to_string(i) + " | n | " + big_target() + "\n";
    dimg base = load_file(build("damage.eud", lex, "--kind user"));
    ASSERT_EQ(dfile_delete(base, "w1", euc(big_target()), "n"), DFE_OK);
    std::mt19937 rng(126);
    int loaded = 0, whole = 0;
    for (int round = 0; round < 400; ++round) {
        dimg plain = base;
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) {
            // Header, directory or page bytes, mostly.
            size_t at = rng() % 3 == 0 ? DINF_TABLE_LEN + rng() % (DIC_BLOCK - DINF_TABLE_LEN)
                                       : rng() % plain.b.size();
            plain.b[at] = static_cast<uint8_t>(rng());
        }
        std::vector<uint8_t> file;
        dimg_store(plain, &file);
        dimg m;
        if (dimg_load(file.data(), file.size(), &m))
            continue;
        ++loaded;
        std::string fault;
        std::vector<dimg_entry> es;
        dimg_list(m, &es);
        if (dimg_check(m, &fault))
            continue;
        ++whole;
        for (const char *h : {"fork", "w25a", "huge", "w3"}) {
            for (bool del : {false, true}) {
                int rc = del ? dfile_delete(m, h, euc(big_target()), "n") : dfile_insert(m, h, euc(big_target()), "n", "");
                if (rc == DFE_OK) {
                    ASSERT_EQ(dimg_check(m, &fault), 0) << "round " << round << " " << h << " del " << del << ": " << fault;
                }
            }
        }
    }
    EXPECT_GT(loaded, 100);
    EXPECT_GT(whole, 20);
}
