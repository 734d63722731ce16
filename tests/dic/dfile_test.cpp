// The user-dictionary image editor: a table of placements and removals,
// each step followed by the structure check, the entry list compared with
// a model, and a look-up of every entry through the engine's reader; and a
// seeded random run of inserts and deletes against a std::map.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "dic/dic_fixture.h"
#include "dic/maint/dfile.h"

using namespace dictest;

namespace {

// (headword, pos name) -> translations, newest first.
using model = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

dimg load_built(const std::string &name, const std::string &lex)
{
    std::string path = build(name, lex, "--kind user");
    std::string s = read_text(path);
    dimg m;
    EXPECT_EQ(dimg_load(reinterpret_cast<const uint8_t *>(s.data()), s.size(), &m), 0);
    return m;
}

// The image holds exactly the model, in headword order, and passes the check.
void expect_model(const dimg &m, const model &want, const char *step)
{
    std::string fault;
    ASSERT_EQ(dimg_check(m, &fault), 0) << step << ": " << fault;
    std::vector<dimg_entry> es;
    ASSERT_EQ(dimg_list(m, &es), 0) << step;
    model got;
    for (const dimg_entry &e : es)
        got[{e.head, dimg_posname(m, e.pos)}] = e.targets;
    EXPECT_EQ(got, want) << step;
}

// Every model entry is found by the engine's look-up of the stored file.
void expect_lookup(const dimg &m, const model &want)
{
    std::vector<uint8_t> file;
    dimg_store(m, &file);
    std::string path = tmpdir() + "/look.eud";
    write_text(path, std::string(file.begin(), file.end()));
    open_at(2, path, DKIND_USER);
    for (const auto &[k, ts] : want) {
        answer a = lookup(2, k.first, 0, 2);
        bool found = false;
        for (const std::string &h : a.heads)
            found |= h == k.first + "/" + k.second;
        EXPECT_TRUE(found) << k.first << "/" << k.second;
    }
    dicfile_close(2);
}

std::string kata(int i)
{
    static const char *const syl[] = {"ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ"};
    std::string u;
    do {
        u += syl[i % 10];
        i /= 10;
    } while (i);
    return euc(u);
}

} // namespace

TEST(DfileImage, PlacementsAndRemovalsKeepTheFileWhole)
{
    dimg m = load_built("place.eud", "");
    model want;
    expect_model(m, want, "empty");
    struct step {
        const char *op;  // "+" insert, "-" delete
        std::string head, pos, target;
        int rc;
    };
    const std::string fork = euc("フォーク"), fork2 = euc("肉叉"), fork3 = euc("分岐");
    std::vector<step> steps = {
        {"+", "fork", "n", fork, DFE_OK},         // first entry of an empty file
        {"+", "fork", "n", fork2, DFE_OK},        // extension in front
        {"+", "fork", "n", fork3, DFE_OK},
        {"+", "fork", "n", fork2, DFE_SAME},      // identical: nothing written
        {"+", "fork", "vt", fork3, DFE_OK},       // same headword, other family
        {"+", "table fork", "n", fork, DFE_OK},   // phrase sorts before the word
        {"-", "fork", "n", fork2, DFE_OK},        // middle item
        {"-", "fork", "n", fork3, DFE_OK},        // first item
        {"-", "fork", "n", fork2, DFE_NOTFOUND},  // already gone
        {"-", "fork", "n", fork, DFE_OK},         // last item: the entry goes
        {"-", "table fork", "n", fork, DFE_OK},   // page's first entry
        {"-", "fork", "vt", fork3, DFE_OK},       // page emptied: onto the free list
        {"+", "spoon", "n", euc("スプーン"), DFE_OK},  // the freed page is taken back
        {"+", "fork", "n", "", DFE_TARGET},
        {"+", "fo rk!x", "n", fork, DFE_OK},
        {"+", "fo  rk", "n", fork, DFE_HEAD},
        {"+", "fork", "nosuch", fork, DFE_POS},
        {"+", std::string(40, 'a'), "n", fork, DFE_HEAD},
    };
    for (const step &s : steps) {
        std::string what = std::string(s.op) + s.head + "/" + s.pos;
        dimg before = m;
        int rc = s.op[0] == '+' ? dfile_insert(m, s.head, s.target, s.pos, "")
                                : dfile_delete(m, s.head, s.target, s.pos);
        ASSERT_EQ(rc, s.rc) << what;
        if (rc != DFE_OK) {
            EXPECT_EQ(m.b, before.b) << what << ": a refused edit changed the image";
            continue;
        }
        auto &ts = want[{s.head, s.pos}];
        if (s.op[0] == '+')
            ts.insert(ts.begin(), s.target);
        else {
            ts.erase(std::find(ts.begin(), ts.end(), s.target));
            if (ts.empty())
                want.erase({s.head, s.pos});
        }
        expect_model(m, want, what.c_str());
    }
    // The emptied page was reused: still one page allocated.
    EXPECT_EQ(rd_le16(m.b.data() + DINF_RES_NBLOCKS), 1);
    expect_lookup(m, want);
}

TEST(DfileImage, FullPagesSplitAndAFullDirectoryRefuses)
{
    dimg m = load_built("split.eud", "");
    model want;
    std::string longt;
    for (int i = 0; i < 150; ++i)
        longt += euc("ア");  // 300 bytes: five entries fill a page
    int i = 0, rc = DFE_OK;
    for (; i < 2000 && rc == DFE_OK; ++i) {
        std::string head = "w" + std::to_string(100000 + (i * 7919) % 100000);
        dimg before = m;
        rc = dfile_insert(m, head, longt + kata(i), "n", "");
        if (rc == DFE_OK)
            want[{head, "n"}] = {longt + kata(i)};
        else
            EXPECT_EQ(m.b, before.b);
    }
    EXPECT_EQ(rc, DFE_ROOM) << "a full directory refuses with no room";
    EXPECT_GT(i, 100);
    expect_model(m, want, "full");
    expect_lookup(m, want);
    // Removing everything frees every page; inserting again reuses them.
    int pages = rd_le16(m.b.data() + DINF_RES_NBLOCKS);
    for (const auto &[k, ts] : model(want))
        ASSERT_EQ(dfile_delete(m, k.first, ts[0], k.second), DFE_OK) << k.first;
    expect_model(m, {}, "emptied");
    ASSERT_EQ(dfile_insert(m, "again", longt, "n", ""), DFE_OK);
    EXPECT_EQ(rd_le16(m.b.data() + DINF_RES_NBLOCKS), pages);
}

TEST(DfileImage, RandomEditsMatchAMap)
{
    dimg m = load_built("model.eud", "seed | n | 種\n");
    model want = {{{"seed", "n"}, {euc("種")}}};
    std::mt19937 rng(18);
    const char *const pre[] = {"abcdefghij", "abcdefghik", "zz"};
    const char *const pos[] = {"n", "vt", "adj"};
    auto word = [&] { return std::string(pre[rng() % 3]) + static_cast<char>('a' + rng() % 6); };
    for (int step = 0; step < 5000; ++step) {
        std::string head = word();
        for (int w = rng() % 3; w > 0; --w)
            head = word() + " " + head;
        std::string p = pos[rng() % 3], t = kata(static_cast<int>(rng() % 40));
        auto key = std::make_pair(head, p);
        auto it = want.find(key);
        bool has = it != want.end() && std::find(it->second.begin(), it->second.end(), t) != it->second.end();
        if (rng() % 2) {
            int rc = dfile_insert(m, head, t, p, "");
            ASSERT_EQ(rc, has ? DFE_SAME : DFE_OK) << step << " +" << head;
            if (!has)
                want[key].insert(want[key].begin(), t);
        } else {
            int rc = dfile_delete(m, head, t, p);
            ASSERT_EQ(rc, has ? DFE_OK : DFE_NOTFOUND) << step << " -" << head;
            if (has) {
                it->second.erase(std::find(it->second.begin(), it->second.end(), t));
                if (it->second.empty())
                    want.erase(it);
            }
        }
        std::string what = "step " + std::to_string(step);
        expect_model(m, want, what.c_str());
        if (HasFatalFailure())
            return;
    }
    expect_lookup(m, want);
}
