// The user-dictionary image editor: a table of placements and removals,
// each step followed by the structure check, the entry list compared with
// a model, and a look-up of every entry through the engine's reader; and a
// seeded random run of inserts and deletes against a std::map.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "dic/dic_fixture.h"
#include "maint/dfile.h"
#include "plat/plat_testing.h"

#include <cerrno>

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

// A commit that fails at any platform call of the replacement leaves the
// file byte-identical; the next commit succeeds and the checker and reader
// accept the result.
TEST(DfileCommit, AFailedWriteLeavesTheFileAsItWas)
{
    std::string path = build("commit.eud", "spoon | n | スプーン\n", "--kind user");
    const std::string orig = read_text(path);
    dimg m;
    ASSERT_EQ(dimg_load(reinterpret_cast<const uint8_t *>(orig.data()), orig.size(), &m), 0);
    ASSERT_EQ(dfile_insert(m, "fork", euc("フォーク"), "n", ""), DFE_OK);
    const plat_call kinds[] = {PLAT_OPEN, PLAT_WRITE, PLAT_FSYNC, PLAT_CLOSE, PLAT_RENAME,
                               PLAT_MALLOC, PLAT_LSTAT, PLAT_FCHMOD};
    std::map<int, int> failed;
    for (plat_call k : kinds)
        for (int n = 1; n <= 3; ++n) {
            plat_inject_reset();
            plat_inject_fail(k, n, EIO);
            int rc = dfile_commit(path.c_str(), m);
            plat_inject_reset();
            if (rc == 0) {
                // This call was not reached: the edit went through.
                EXPECT_NE(read_text(path), orig);
                ejt::write_file(path, orig);
                continue;
            }
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(read_text(path), orig) << "call " << k << " n " << n;
            ++failed[k];
        }
    for (plat_call k : {PLAT_OPEN, PLAT_WRITE, PLAT_FSYNC, PLAT_RENAME})
        EXPECT_GE(failed[k], 1) << "call " << k << " never reached";
    ASSERT_EQ(dfile_commit(path.c_str(), m), 0);
    std::string msg;
    EXPECT_EQ(ejdata("dicdump --check " + path + " >/dev/null", &msg), 0) << msg;
    std::string out = tmpdir() + "/dump.txt";
    ASSERT_EQ(ejdata("dicdump --check " + path + " >" + out), 0);
    EXPECT_EQ(read_text(out), "fork | n | フォーク\nspoon | n | スプーン\n");
    open_at(2, path, DKIND_USER);
    EXPECT_EQ(lookup(2, "fork", 0, 2).heads, std::vector<std::string>{"fork/n"});
    dicfile_close(2);
}

// The checker names the first fault of a damaged file and exits 1.
TEST(DfileCommit, TheCheckerNamesAFault)
{
    std::string path = build("bad.eud", "apple | n | 林檎\npear | n | 梨\n", "--kind user");
    std::string msg;
    ASSERT_EQ(ejdata("dicdump --check " + path + " >/dev/null", &msg), 0) << msg;
    std::vector<uint8_t> v = plain_load(path);
    size_t dir = blockoff(v, DINF_DIR_BLOCK);
    struct damage {
        const char *what;
        void (*hurt)(std::vector<uint8_t> &, size_t);
    };
    const damage cases[] = {
        {"sentinel", [](std::vector<uint8_t> &b, size_t d) { b[d + rd_le16(b.data() + DINF_NRECS) * DDIR_REC] = 'a'; }},
        {"prefix", [](std::vector<uint8_t> &b, size_t d) { b[d] = 'z'; }},
        {"free list", [](std::vector<uint8_t> &b, size_t) { wr_le16(b.data() + DINF_RES_BLOCK, 0); }},
        {"page", [](std::vector<uint8_t> &b, size_t d) { wr_le16(b.data() + DINF_RES_NBLOCKS, 0); (void)d; }},
    };
    for (const damage &c : cases) {
        std::vector<uint8_t> w = v;
        c.hurt(w, dir);
        std::string p = tmpdir() + "/hurt.eud";
        plain_store(p, w);
        EXPECT_EQ(ejdata("dicdump --check " + p + " >/dev/null", &msg), 1) << c.what;
        EXPECT_FALSE(msg.empty()) << c.what;
    }
}

// An edit of the open main user dictionary is seen by the next look-up of
// the same process, and a refused one leaves the file byte-identical.
TEST(DfileCommit, AnEditOfTheOpenUserDictionaryIsSeenAtOnce)
{
    std::string path = build("open.eud", "spoon | n | スプーン\n", "--kind user");
    dicfile_close(2);
    dcache_reset();
    ASSERT_EQ(dicfile_open(path.c_str(), 2, DKIND_USER, true), 0);
    EXPECT_EQ(lookup(2, "fork", 0, 2).heads, std::vector<std::string>{});
    ASSERT_EQ(dfile_user_edit(false, "fork", euc("フォーク"), "n", ""), DFE_OK);
    EXPECT_EQ(lookup(2, "fork", 0, 2).heads, std::vector<std::string>{"fork/n"});
    const std::string after = read_text(path);
    EXPECT_EQ(dfile_user_edit(false, "fork", euc("フォーク"), "n", ""), DFE_SAME);
    EXPECT_EQ(dfile_user_edit(true, "fork", euc("肉叉"), "n", ""), DFE_NOTFOUND);
    EXPECT_EQ(read_text(path), after);
    ASSERT_EQ(dfile_user_edit(true, "fork", euc("フォーク"), "n", ""), DFE_OK);
    EXPECT_EQ(lookup(2, "fork", 0, 2).heads, std::vector<std::string>{});
    EXPECT_EQ(lookup(2, "spoon", 0, 2).heads, std::vector<std::string>{"spoon/n"});
    dicfile_close(2);
    EXPECT_EQ(dfile_user_edit(false, "fork", euc("フォーク"), "n", ""), -1) << "no open user dictionary";
}
