// The user-dictionary image editor: a table of placements and removals,
// each step followed by the structure check, the entry list compared with
// a model, and a look-up of every entry through the engine's reader; and a
// seeded random run of inserts and deletes against a std::map, each edit
// checked where it changed the image and the whole image checked now and
// then.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string_view>

#include "dic/dic_fixture.h"
#include "maint/dfile.h"
#include "plat/plat_testing.h"

#include <cerrno>
#include <fcntl.h>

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

// The directory records of an image: (prefix and page) as stored.
std::vector<std::string> dir_records(const dimg &m)
{
    const uint8_t *b = m.b.data();
    size_t at = static_cast<size_t>(rd_le16(b + DINF_DIR_BLOCK)) * DIC_BLOCK;
    std::vector<std::string> d(rd_le16(b + DINF_NRECS));
    for (size_t i = 0; i < d.size(); ++i)
        d[i].assign(reinterpret_cast<const char *>(b + at + i * DDIR_REC), DDIR_REC);
    return d;
}

// The bytes of the page a directory record names.
std::string_view page_of(const dimg &m, const std::string &rec)
{
    const uint8_t *b = m.b.data();
    size_t at = (rd_le16(b + DINF_DATA_BLOCK) +
                 static_cast<size_t>(rd_le16(reinterpret_cast<const uint8_t *>(rec.data()) + DDIR_PAGE)) *
                     DIC_PAGE_BLOCKS) *
                DIC_BLOCK;
    return at + DIC_PAGE <= m.b.size() ? std::string_view(reinterpret_cast<const char *>(b + at), DIC_PAGE)
                                       : std::string_view();
}

// Leaves only directory records [from, to) in the image's directory, so
// that the checker and the lister read those pages alone; the bytes it
// replaced, which put_back gives back.
struct dircut {
    size_t at;
    std::vector<uint8_t> saved;
    uint16_t nrecs;
};
dircut cut_records(dimg &m, const std::vector<std::string> &d, size_t from, size_t to)
{
    uint8_t *b = m.b.data();
    dircut c;
    c.at = static_cast<size_t>(rd_le16(b + DINF_DIR_BLOCK)) * DIC_BLOCK;
    c.saved.assign(b + c.at, b + c.at + (to - from + 1) * DDIR_REC);
    c.nrecs = rd_le16(b + DINF_NRECS);
    for (size_t i = from; i < to; ++i)
        std::memcpy(b + c.at + (i - from) * DDIR_REC, d[i].data(), DDIR_REC);
    b[c.at + (to - from) * DDIR_REC] = DDIR_SENTINEL;
    wr_le16(b + DINF_NRECS, static_cast<uint16_t>(to - from));
    return c;
}
void put_back(dimg &m, const dircut &c)
{
    std::memcpy(m.b.data() + c.at, c.saved.data(), c.saved.size());
    wr_le16(m.b.data() + DINF_NRECS, c.nrecs);
}

// The entries of an image part as a model; false when it lists an entry
// twice.
bool model_of(const dimg &m, model *out, std::string *fault)
{
    std::vector<dimg_entry> es;
    if (dimg_list(m, &es)) {
        *fault = "a page cannot be decoded";
        return false;
    }
    out->clear();
    for (const dimg_entry &e : es)
        if (!out->emplace(std::make_pair(e.head, dimg_posname(m, e.pos)), e.targets).second) {
            *fault = "entry " + e.head + " listed twice";
            return false;
        }
    return true;
}

// One edit's effect, checked where it changed the image: the directory
// records whose record or page differ from the image before, with one
// record on either side, pass the structure check (and the free list the
// check walks), and hold what they held before with the edit of `key`
// applied, which is the model's entry of `key`.  An edit that changed
// nothing (`changed` false) left the image byte-identical.
void expect_edit(dimg &before, dimg &m, bool changed, const std::pair<std::string, std::string> &key,
                 const model &want, const char *step)
{
    if (!changed) {
        ASSERT_TRUE(m.b == before.b) << step << ": a refused edit changed the image";
        return;
    }
    ASSERT_FALSE(m.b == before.b) << step << ": the edit changed nothing";
    std::vector<std::string> db = dir_records(before), da = dir_records(m);
    auto same = [&](size_t i, size_t j) { return db[i] == da[j] && page_of(before, db[i]) == page_of(m, da[j]); };
    size_t n = std::min(db.size(), da.size()), lo = 0, k = 0;
    while (lo < n && same(lo, lo))
        ++lo;
    while (k < n - lo && same(db.size() - 1 - k, da.size() - 1 - k))
        ++k;
    size_t from = lo ? lo - 1 : 0;
    size_t tob = std::min(db.size(), db.size() - k + 1), toa = std::min(da.size(), da.size() - k + 1);
    model got, was;
    std::string fault;
    cut_records(before, db, from, tob);  // a copy of its own: not put back
    ASSERT_TRUE(model_of(before, &was, &fault)) << step << " before: " << fault;
    dircut c = cut_records(m, da, from, toa);
    int bad = dimg_check(m, &fault);
    bool listed = bad == 0 && model_of(m, &got, &fault);
    put_back(m, c);
    ASSERT_EQ(bad, 0) << step << ": " << fault;
    ASSERT_TRUE(listed) << step << ": " << fault;
    auto it = want.find(key);
    if (it != want.end())
        was[key] = it->second;
    else
        was.erase(key);
    EXPECT_EQ(got, was) << step << ": records " << from << " to " << toa;
    for (const auto &[k2, ts] : got) {
        auto w = want.find(k2);
        ASSERT_TRUE(w != want.end() && w->second == ts) << step << ": " << k2.first << "/" << k2.second;
    }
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
        dimg before = m;
        bool changed;
        if (rng() % 2) {
            int rc = dfile_insert(m, head, t, p, "");
            ASSERT_EQ(rc, has ? DFE_SAME : DFE_OK) << step << " +" << head;
            if ((changed = !has))
                want[key].insert(want[key].begin(), t);
        } else {
            int rc = dfile_delete(m, head, t, p);
            ASSERT_EQ(rc, has ? DFE_OK : DFE_NOTFOUND) << step << " -" << head;
            if ((changed = has)) {
                it->second.erase(std::find(it->second.begin(), it->second.end(), t));
                if (it->second.empty())
                    want.erase(it);
            }
        }
        std::string what = "step " + std::to_string(step);
        expect_edit(before, m, changed, key, want, what.c_str());
        if ((step + 1) % 100 == 0)
            expect_model(m, want, what.c_str());
        if (HasFailure())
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

// The check reads the definition table as the editor and the look-up rely
// on it: each damage below is named, and the file as built passes.
TEST(DfileImage, TheCheckCoversTheDefinitionTable)
{
    std::string path = build("tbl.eud", "apple | n | 林檎\npear | vt | 梨\n", "--kind user");
    std::vector<uint8_t> v = plain_load(path);
    const size_t t = blockoff(v, DINF_TBL_BLOCK);
    auto load = [](const std::vector<uint8_t> &b, dimg *m) {
        std::string p = tmpdir() + "/tblhurt.eud";
        plain_store(p, b);
        std::string s = read_text(p);
        return dimg_load(reinterpret_cast<const uint8_t *>(s.data()), s.size(), m);
    };
    dimg m;
    std::string fault;
    ASSERT_EQ(load(v, &m), 0);
    ASSERT_EQ(dimg_check(m, &fault), 0) << fault;
    auto posname = [&](const std::vector<uint8_t> &b, int c) { return t + DTBL_STRINGS + rd_le16(b.data() + t + 2 * c); };
    const int n = dimg_posindex(m, "n"), vt = dimg_posindex(m, "vt");
    ASSERT_GT(n, 0);
    ASSERT_GT(vt, 0);
    const struct {
        const char *what;
        std::string fault;
        std::function<void(std::vector<uint8_t> &)> hurt;
    } cases[] = {
        {"a name offset past the string area", "part-of-speech code " + std::to_string(n) + " has no sound name",
         [&](std::vector<uint8_t> &b) { wr_le16(b.data() + t + 2 * n, DTBL_STRLEN); }},
        {"a name of control bytes", "part-of-speech code " + std::to_string(n) + " has no sound name",
         [&](std::vector<uint8_t> &b) { b[posname(b, n)] = 0x01; }},
        {"a name running to the end of the area", "has no sound name",
         [&](std::vector<uint8_t> &b) {
             wr_le16(b.data() + t + 2 * n, DTBL_STRLEN - 2);
             b[t + DTBL_SIZE - 2] = 'x';
             b[t + DTBL_SIZE - 1] = 'y';
         }},
        {"two codes of one name", "part of speech n named twice",
         [&](std::vector<uint8_t> &b) { wr_le16(b.data() + t + 2 * vt, rd_le16(b.data() + t + 2 * n)); }},
        {"no part of speech", "names no part of speech",
         [&](std::vector<uint8_t> &b) { std::memset(b.data() + t, 0, 512); }},
        {"an attribute name out of range", "attribute row 0 has no sound name",
         [&](std::vector<uint8_t> &b) { wr_le16(b.data() + t + DTBL_ROWS, DTBL_STRLEN + 7); }},
        {"attribute bits beyond the word", "its bits are not those of its shift and width",
         [&](std::vector<uint8_t> &b) { b[t + DTBL_ROWS + 8] = 31; }},
        {"a value list without its end", "its values run past the value table",
         [&](std::vector<uint8_t> &b) {
             for (int k = 0; k < DTBL_NVALUES; ++k)
                 wr_le16(b.data() + t + DTBL_VALUES + 2 * k, 1);
         }},
        {"a value name out of range", "value 1 has no sound name",
         [&](std::vector<uint8_t> &b) {
             int base = rd_le16(b.data() + t + DTBL_ROWS + 2);
             wr_le16(b.data() + t + DTBL_VALUES + 2 * (base + 1), 0x7FFF);
         }},
        {"a table cut off by the file's end", "definition table beyond the end of the file",
         [&](std::vector<uint8_t> &b) { wr_le16(b.data() + DINF_TBL_BLOCK, static_cast<uint16_t>(b.size() / DIC_BLOCK)); }},
        {"a table of fewer blocks", "definition table shorter than 48 blocks",
         [&](std::vector<uint8_t> &b) { wr_le16(b.data() + DINF_TBL_NBLOCKS, DTBL_BLOCKS - 1); }},
        {"an entry of a code the table does not name", "which the definition table does not name",
         [&](std::vector<uint8_t> &b) { wr_le16(b.data() + t + 2 * vt, 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> w = v;
        c.hurt(w);
        dimg h;
        if (load(w, &h) != 0) {
            ADD_FAILURE() << "not loaded";
            continue;
        }
        EXPECT_EQ(dimg_check(h, &fault), 1);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

// Damage at each field of the info block that the open reads, which the
// open refuses or reads without its phrase index, is refused by the check
// as well (its load or the check itself, as a master is checked before it
// is copied): a file the check passes opens as it was built.  So is damage
// inside the phrase index, which the open leaves out.
TEST(DfileImage, TheCheckRefusesWhatTheOpenRefusesOrLeavesOut)
{
    std::string path = build("inf.eud", "apple | n | 林檎\nbig apple | n | 大都会\n", "--kind user");
    std::vector<uint8_t> v = plain_load(path);
    ASSERT_NE(rd_le16(v.data() + DINF_PHX_BLOCK), 0) << "built without a phrase index";
    auto check = [](const std::string &p, std::string *fault) {
        std::string s = read_text(p);
        dimg m;
        if (dimg_load_old(reinterpret_cast<const uint8_t *>(s.data()), s.size(), &m, nullptr, fault))
            return 1;
        return dimg_check(m, fault);
    };
    std::string fault;
    ASSERT_EQ(check(path, &fault), 0) << fault;
    dicfile_close_all();
    ASSERT_EQ(dicfile_open(path.c_str(), 2, DKIND_USER, false), 0);
    dicfile_close_all();
    const std::string good = read_text(path);
    std::vector<std::pair<infdamage, std::string>> cases;
    for (const infdamage &c : info_damage()) {
        std::vector<uint8_t> w = v;
        c.hurt(w);
        cases.push_back({c, inf_stored(good, w)});
    }
    std::string area = good;  // the area is stored plain
    area[blockoff(v, DINF_PHX_BLOCK) + DPHX_TABLE] ^= 1;
    cases.push_back({{"a byte of the phrase index's table changed", nullptr, true}, area});
    for (const auto &[c, bytes] : cases) {
        SCOPED_TRACE(c.what);
        std::string p = tmpdir() + "/infhurt.eud";
        write_text(p, bytes);
        EXPECT_EQ(check(p, &fault), 1);
        EXPECT_EQ(dicfile_open(p.c_str(), 2, DKIND_USER, false), c.opens ? 0 : -1);
        if (c.opens) {
            EXPECT_EQ(dicfiles[2].phx, nullptr) << "the damaged index was used";
        }
        dicfile_close_all();
    }
    ASSERT_EQ(dicfile_open(path.c_str(), 2, DKIND_USER, false), 0);
    EXPECT_NE(dicfiles[2].phx, nullptr);
    dicfile_close_all();
}

// An entry whose property block's k points its text back into its items
// keeps the items' end byte and k as its own: an edit that puts another
// entry after it leaves a page that the check reads whole.
TEST(DfileImage, APropertyTextInsideItsItemsKeepsTheBlockWhole)
{
    std::string path = build("propback.eud", "apple | n | 林檎 | propitems=010203;prop=(a 1)\n", "--kind user");
    std::vector<uint8_t> v = plain_load(path);
    const size_t pg = blockoff(v, DINF_DATA_BLOCK);
    ASSERT_NE(rd_le32(v.data() + pg + DSLOT_ATTR) & DSLOT_ATTR_PROP, 0u);
    ASSERT_EQ(v[pg + DSLOT_BINLO] | (v[pg + DSLOT_WORD] & 3), 0);
    const size_t e = pg + DIC_TEXT_OFF + rd_les16(v.data() + pg + DSLOT_TEXT), tgt = e + v[pg + DSLOT_TARGET];
    const size_t blk = tgt + std::strlen(reinterpret_cast<const char *>(v.data() + tgt)) + 1;
    ASSERT_EQ(v[blk + 3], 0);  // one item, then its end byte and k
    wr_be16(v.data() + blk + 4, 0);  // the text from the item's third byte
    std::string p = tmpdir() + "/propback-k0.eud";
    plain_store(p, v);
    std::string s = read_text(p), fault;
    dimg m;
    ASSERT_EQ(dimg_load(reinterpret_cast<const uint8_t *>(s.data()), s.size(), &m), 0);
    ASSERT_EQ(dimg_check(m, &fault), 0) << fault;
    ASSERT_EQ(dfile_insert(m, "zz", euc("札"), "n", ""), DFE_OK);
    EXPECT_EQ(dimg_check(m, &fault), 0) << fault;
}

// An old-format file is taken only by dimg_load_old, its pages converted as
// the opening converts them on disk: the image is the current one's.
TEST(DfileImage, AnOldFormatFileLoadsConverted)
{
    std::string path = build("aged.eud", "apple | n | 林檎\npear | n | 梨\n", "--kind user");
    std::vector<uint8_t> v = plain_load(path), aged = v;
    aged[DINF_FLAGS] = 0;
    const int page = rd_les16(v.data() + blockoff(v, DINF_DIR_BLOCK) + DDIR_PAGE);
    const size_t p0 = blockoff(v, DINF_DATA_BLOCK) + static_cast<size_t>(page) * DIC_PAGE;
    aged[p0 + DSLOT_WORD] |= 3;
    aged[p0 + DIC_SLOT + DSLOT_WORD] |= 1;
    std::string p = tmpdir() + "/aged-copy.eud";
    plain_store(p, aged);
    std::string s = read_text(p), fault;
    const auto *bytes = reinterpret_cast<const uint8_t *>(s.data());
    dimg m;
    EXPECT_EQ(dimg_load(bytes, s.size(), &m, &fault), 1);
    EXPECT_EQ(fault, "not a user dictionary of the current format");
    dimg want;
    std::string built = read_text(path);
    ASSERT_EQ(dimg_load(reinterpret_cast<const uint8_t *>(built.data()), built.size(), &want), 0);
    bool old = false;
    ASSERT_EQ(dimg_load_old(bytes, s.size(), &m, &old, &fault), 0) << fault;
    EXPECT_TRUE(old);
    EXPECT_TRUE(m.b == want.b);
    EXPECT_EQ(dimg_check(m, &fault), 0) << fault;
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

// A writable user dictionary in a folder that refuses new files (no
// permission, a read-only file system): the commit's replacement cannot be
// made there, and the edit is answered as read-only, the file as it was and
// still served.  Every open that would create a file in that folder fails
// with the system's answer.
namespace {
const char *refusing_folder = nullptr;
int refusing_errno = 0;
} // namespace

TEST(DfileCommit, AFolderThatRefusesTheNewFileAnswersReadOnly)
{
    const std::string dir = tmpdir() + "/refusing";
    std::filesystem::create_directories(dir);
    std::string built = build("refusing.eud", "spoon | n | スプーン\n", "--kind user");
    const std::string path = dir + "/ejuser.eud";
    std::filesystem::copy_file(built, path, std::filesystem::copy_options::overwrite_existing);
    const std::string orig = read_text(path);
    dicfile_close(2);
    dcache_reset();
    ASSERT_EQ(dicfile_open(path.c_str(), 2, DKIND_USER, true), 0);
    refusing_folder = dir.c_str();
    plat_vfs_cur.open = [](const char *p, int flags, mode_t mode) {
        if ((flags & O_CREAT) && std::strncmp(p, refusing_folder, std::strlen(refusing_folder)) == 0 &&
            p[std::strlen(refusing_folder)] == '/') {
            errno = refusing_errno;
            return -1;
        }
        return plat_vfs_default.open(p, flags, mode);
    };
    for (int err : {EACCES, EROFS, EPERM}) {
        SCOPED_TRACE(err);
        refusing_errno = err;
        EXPECT_EQ(dfile_user_edit(false, "fork", euc("フォーク"), "n", ""), DFE_READONLY);
        EXPECT_EQ(dfile_user_edit(true, "spoon", euc("スプーン"), "n", ""), DFE_READONLY);
        EXPECT_EQ(read_text(path), orig);
        EXPECT_EQ(lookup(2, "spoon", 0, 2).heads, std::vector<std::string>{"spoon/n"});
    }
    // Another failure is no read-only answer.
    refusing_errno = EIO;
    EXPECT_EQ(dfile_user_edit(false, "fork", euc("フォーク"), "n", ""), DFE_IO);
    plat_vfs_cur.open = plat_vfs_default.open;
    EXPECT_EQ(read_text(path), orig);
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"ejuser.eud"}) << "no temporary left behind";
    EXPECT_EQ(dfile_user_edit(false, "fork", euc("フォーク"), "n", ""), DFE_OK);
    EXPECT_EQ(lookup(2, "fork", 0, 2).heads, std::vector<std::string>{"fork/n"});
    dicfile_close(2);
}
