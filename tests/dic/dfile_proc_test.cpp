// Edits of the open main user dictionary between real processes and under
// failures: a platform call failing at every point of an edit, a child
// stopped dead at every write-side call of one, children killed at random
// instants, several writers at once in every lock mode, readers that see an
// edit at their next lock, the edit lock itself, and stale temporaries.
// Every case ends with the structure check and an entry set equal to the
// one before or after the edit.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <unistd.h>

#include "dic/dic_fixture.h"
#include "maint/dfile.h"
#include "env/custom.h"
#include "env/derr.h"
#include "env/dlk.h"
#include "env/dsw.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"
#include "support/lockenv.h"

using namespace dictest;
namespace fs = std::filesystem;

namespace {

// (headword, translation) pairs of a file, all with part of speech n.
using entset = std::set<std::pair<std::string, std::string>>;

bool entries_of(const std::string &bytes, entset *out, std::string *fault)
{
    dimg m;
    out->clear();
    if (dimg_load(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &m)) {
        *fault = "not loadable";
        return false;
    }
    if (dimg_check(m, fault))
        return false;
    std::vector<dimg_entry> es;
    if (dimg_list(m, &es)) {
        *fault = "not listable";
        return false;
    }
    for (const dimg_entry &e : es)
        for (const std::string &t : e.targets)
            out->insert({e.head, t});
    return true;
}

// The bytes an edit of `before` gives, computed on an image.
std::string edited(const std::string &before, bool del, const std::string &head, const std::string &t)
{
    dimg m;
    EXPECT_EQ(dimg_load(reinterpret_cast<const uint8_t *>(before.data()), before.size(), &m), 0);
    int rc = del ? dfile_delete(m, head, t, "n") : dfile_insert(m, head, t, "n", "");
    EXPECT_EQ(rc, DFE_OK) << head;
    std::vector<uint8_t> out;
    dimg_store(m, &out);
    return std::string(out.begin(), out.end());
}

int reload_slot() { return dfile_reopen(2); }

int reloads = 0;
int count_reload()
{
    ++reloads;
    return dfile_reopen(2);
}

std::vector<std::string> temporaries(const std::string &dir)
{
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

struct DfileProc : ::testing::Test {
    ejt::tmpdir dir;
    ejt::lockenv locks{dir / "locks"};
    std::string path;

    void SetUp() override
    {
        ASSERT_EQ(cload_env(EJ_BINARY_DIR "/sample/ejcustom.dic"), 0);
        ASSERT_EQ(cset_env("DICT_USER_OPTIONAL", "_Null_"), 1);
        path = dir / "user.eud";
        put(read_text(build("proc.eud", "spoon | n | スプーン\n", "--kind user")));
        reloads = 0;
    }
    void TearDown() override
    {
        dlk_clear();
        dlk_set_reload(nullptr);
        dicfile_close(2);
        cfree_env();
    }
    // Makes `bytes` the file (a fresh one, as a commit would) and opens it
    // into list slot 2 for update.
    void put(const std::string &bytes)
    {
        std::string tmp = path + ".new";
        write_text(tmp, bytes);
        fs::rename(tmp, path);
        dicfile_close(2);
        dcache_reset();
        ASSERT_EQ(dicfile_open(path.c_str(), 2, DKIND_USER, true), 0);
    }
    void regist(int mode, int (*reload)() = reload_slot)
    {
        dset_lockmode(mode);
        ASSERT_EQ(dlk_regist(path.c_str()), 0);
        dlk_set_reload(reload);
    }
    // In a child: the parent's holds dropped, registered afresh.
    void child_regist(int mode)
    {
        dlk_forget();
        rwlk_term();
        rwlk_init();
        dset_lockmode(mode);
        dlk_regist(path.c_str());
        dlk_set_reload(reload_slot);
    }
    bool finds(const std::string &head) { return lookup(2, head, 0, 2).rc > 0; }
    // Whether the look-up of `head` gives translation `t`.
    bool has_target(const std::string &head, const std::string &t)
    {
        static drec recs[DREC_MAX];
        answer a = lookup(2, head, 0, 2, recs);
        for (int i = 0; i < a.rc; ++i) {
            std::string all = std::string("\n") + recs[i].target + "\n";
            if (all.find("\n" + t + "\n") != std::string::npos)
                return true;
        }
        return false;
    }
};

// A platform call that fails at any point of an edit: the edit fails with
// -1 (or -7 when it is the edit lock's), the file stays byte-identical and
// the process still finds the old entries; once the failure comes after
// the edit's last call, the edit goes through.  No temporary is left.
TEST_F(DfileProc, AFailingCallAtAnyPointLeavesTheFile)
{
    regist(0);
    struct op {
        const char *name;
        bool del;
        std::string head, target;
    };
    const op ops[] = {
        {"insertion", false, "fork", euc("フォーク")},
        {"extension", false, "spoon", euc("匙")},
        {"item removal", true, "spoon", euc("匙")},
        {"entry removal", true, "fork", euc("フォーク")},
    };
    for (const op &o : ops) {
        const std::string before = read_text(path);
        const std::string after = edited(before, o.del, o.head, o.target);
        int n = 1, failed = 0;
        for (;; ++n) {
            ASSERT_LT(n, 2000) << o.name << ": the edit never went through";
            derr_clear();
            plat_inject_reset();
            plat_inject_fail(PLAT_ANY, n, EIO);
            int rc = o.del ? dfile_user_delete(o.head, o.target, "n") : dfile_user_insert(o.head, o.target, "n", {});
            bool fired = plat_inject_calls() >= static_cast<uint64_t>(n);
            plat_inject_reset();
            if (rc == DFE_OK) {
                ASSERT_EQ(read_text(path), after) << o.name << " n " << n;
                if (!fired)
                    break;
                put(before);  // failed after the commit point: the edit stands
                continue;
            }
            ++failed;
            EXPECT_TRUE(rc == DFE_IO || rc == DFE_LOCKED) << o.name << " n " << n << " rc " << rc;
            // A lock not had is 104, or 102 when the system refused its
            // lock file.
            if (rc == DFE_LOCKED) {
                EXPECT_TRUE(derr_get() == 104 || derr_get() == 102) << derr_get();
            }
            ASSERT_EQ(read_text(path), before) << o.name << " n " << n;
            EXPECT_TRUE(finds("spoon")) << o.name << " n " << n;
            EXPECT_EQ(has_target(o.head, o.target), o.del) << o.name << " n " << n;
        }
        EXPECT_GT(failed, 10) << o.name;
        EXPECT_TRUE(temporaries(dir.str()).empty()) << o.name;
        EXPECT_EQ(has_target(o.head, o.target), !o.del) << o.name;
    }
}

// Write-side calls of a child, counted; the n-th ends the child, before the
// call or after half of a write's bytes.
int cut_at = 0, cut_count = 0;
bool cut_half = false;

void cut_here() { _exit(3); }
bool cut_now()
{
    return ++cut_count == cut_at;
}
int hk_open(const char *p, int flags, mode_t mode)
{
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT)) && cut_now())
        cut_here();
    return plat_vfs_default.open(p, flags, mode);
}
ssize_t hk_write(int fd, const void *b, size_t n)
{
    if (cut_now()) {
        if (cut_half && n > 1)
            plat_vfs_default.write(fd, b, n / 2);
        cut_here();
    }
    return plat_vfs_default.write(fd, b, n);
}
ssize_t hk_pwrite(int fd, const void *b, size_t n, off_t off)
{
    if (cut_now()) {
        if (cut_half && n > 1)
            plat_vfs_default.pwrite(fd, b, n / 2, off);
        cut_here();
    }
    return plat_vfs_default.pwrite(fd, b, n, off);
}
int hk_fsync(int fd)
{
    if (cut_now())
        cut_here();
    return plat_vfs_default.fsync(fd);
}
int hk_fsyncdir(const char *d)
{
    if (cut_now())
        cut_here();
    return plat_vfs_default.fsyncdir(d);
}
int hk_rename(const char *a, const char *b)
{
    if (cut_now())
        cut_here();
    return plat_vfs_default.rename(a, b);
}
int hk_unlink(const char *p)
{
    if (cut_now())
        cut_here();
    return plat_vfs_default.unlink(p);
}
int hk_fchmod(int fd, mode_t m)
{
    if (cut_now())
        cut_here();
    return plat_vfs_default.fchmod(fd, m);
}

// A child that ends at every write-side call of an edit in turn leaves the
// file as before or after it, never anything else; the next edit sweeps
// the temporaries it left.
TEST_F(DfileProc, AChildEndedAtAnyWriteLeavesBeforeOrAfter)
{
    std::string longu, longt;
    for (int i = 0; i < 150; ++i)
        longu += "ア";
    longt = euc(longu);
    auto store = [](const dimg &m) {
        std::vector<uint8_t> b;
        dimg_store(m, &b);
        return std::string(b.begin(), b.end());
    };
    auto load = [](const std::string &b) {
        dimg m;
        EXPECT_EQ(dimg_load(reinterpret_cast<const uint8_t *>(b.data()), b.size(), &m), 0);
        return m;
    };
    // Six entries on one page, five of them long: one more splits it.
    dimg m = load(read_text(path));
    for (const char *h : {"a1", "a2", "a3", "a4", "a5"})
        ASSERT_EQ(dfile_insert(m, h, longt, "n", ""), DFE_OK);
    const std::string six = store(m);
    // The builder puts three long entries on a page: a4 stands alone.
    std::string lex;
    for (const char *h : {"a1", "a2", "a3", "a4"})
        lex += std::string(h) + " | n | " + longu + "\n";
    const std::string four = read_text(build("four.eud", lex, "--kind user"));
    // Its page freed, then a full first page: one more takes the free page.
    m = load(four);
    ASSERT_EQ(dfile_delete(m, "a4", longt, "n"), DFE_OK);
    ASSERT_NE(rd_le16(m.b.data() + DINF_RES_BLOCK), DINF_NONE);
    for (const char *h : {"a4", "a5"})
        ASSERT_EQ(dfile_insert(m, h, longt, "n", ""), DFE_OK);
    ASSERT_NE(rd_le16(m.b.data() + DINF_RES_BLOCK), DINF_NONE);
    const std::string withfree = store(m);
    struct kase {
        const char *name;
        std::string start;
        bool del;
        std::string head, target;
    };
    const kase cases[] = {
        {"splitting insertion", six, false, "a0", longt},
        {"insertion taking a free page", withfree, false, "a6", longt},
        {"extension", six, false, "spoon", euc("匙")},
        {"item removal", edited(six, false, "spoon", euc("匙")), true, "spoon", euc("匙")},
        {"page-freeing removal", four, true, "a4", longt},
    };
    for (const kase &c : cases) {
        const std::string after = edited(c.start, c.del, c.head, c.target);
        for (bool half : {false, true}) {
            int n = 1;
            for (;; ++n) {
                ASSERT_LT(n, 500) << c.name;
                put(c.start);
                pid_t p = ejt::spawn([&] {
                    cut_at = n, cut_count = 0, cut_half = half;
                    plat_vfs_cur.open = hk_open;
                    plat_vfs_cur.write = hk_write;
                    plat_vfs_cur.pwrite = hk_pwrite;
                    plat_vfs_cur.fsync = hk_fsync;
                    plat_vfs_cur.fsyncdir = hk_fsyncdir;
                    plat_vfs_cur.rename = hk_rename;
                    plat_vfs_cur.unlink = hk_unlink;
                    plat_vfs_cur.fchmod = hk_fchmod;
                    int rc = c.del ? dfile_user_delete(c.head, c.target, "n") : dfile_user_insert(c.head, c.target, "n", {});
                    return rc == DFE_OK ? 0 : 1;
                });
                int st = ejt::reap(p);
                std::string now = read_text(path);
                entset got;
                std::string fault;
                ASSERT_TRUE(entries_of(now, &got, &fault)) << c.name << " n " << n << ": " << fault;
                ASSERT_TRUE(now == c.start || now == after) << c.name << " n " << n << " half " << half;
                if (st == 0) {
                    EXPECT_EQ(now, after) << c.name;
                    break;
                }
                ASSERT_EQ(st, 3) << c.name << " n " << n;
            }
            EXPECT_GT(n, 4) << c.name;
            // What the ended children left is swept by the next edit.
            put(c.start);
            ASSERT_EQ(c.del ? dfile_user_delete(c.head, c.target, "n") : dfile_user_insert(c.head, c.target, "n", {}),
                      DFE_OK);
            EXPECT_TRUE(temporaries(dir.str()).empty()) << c.name;
        }
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int KILL_ROUNDS = 40;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int KILL_ROUNDS = 40;
#else
constexpr int KILL_ROUNDS = 200;
#endif
#else
constexpr int KILL_ROUNDS = 200;
#endif

// One edit of the seeded sequence of a round.
struct kop {
    bool del;
    std::string head, target;
};
kop kill_op(std::mt19937 &rng)
{
    static const char *const heads[] = {"ant", "bee", "cat", "dog", "eel", "fox", "gnu", "hen"};
    static const char *const ts[] = {"一", "二", "三"};
    kop o;
    o.del = rng() % 3 == 0;
    o.head = heads[rng() % 8];
    o.target = euc(ts[rng() % 3]);
    return o;
}

// A child adds and deletes seeded random words, reporting every answer on
// a pipe, and is killed after a random delay: the file holds the answered
// edits, the one in flight applied or not, and passes the check.
TEST_F(DfileProc, KilledWritersLeaveTheAnsweredEdits)
{
    for (int mode : {0, 2}) {
        std::string start = read_text(path);
        entset model;
        std::string fault;
        ASSERT_TRUE(entries_of(start, &model, &fault)) << fault;
        std::mt19937 delays(7 + mode);
        for (int round = 0; round < KILL_ROUNDS; ++round) {
            ejt::gate ready;
            int pfd[2];
            ASSERT_EQ(pipe(pfd), 0);
            uint32_t seed = static_cast<uint32_t>(1000 * mode + round);
            pid_t p = ejt::spawn([&] {
                close(pfd[0]);
                child_regist(mode);
                ready.raise();
                std::mt19937 rng(seed);
                for (;;) {
                    kop o = kill_op(rng);
                    int rc = o.del ? dfile_user_delete(o.head, o.target, "n") : dfile_user_insert(o.head, o.target, "n", {});
                    unsigned char a = static_cast<unsigned char>(rc & 0xFF);
                    if (write(pfd[1], &a, 1) != 1)
                        return 1;
                }
            });
            close(pfd[1]);
            ASSERT_TRUE(ready.wait());
            usleep(static_cast<useconds_t>(delays() % 12000));
            kill(p, SIGKILL);
            ejt::reap(p);
            std::vector<unsigned char> answers;
            unsigned char a;
            while (read(pfd[0], &a, 1) == 1)
                answers.push_back(a);
            close(pfd[0]);
            std::mt19937 rng(seed);
            for (size_t i = 0; i < answers.size(); ++i) {
                kop o = kill_op(rng);
                bool has = model.count({o.head, o.target}) > 0;
                int want = o.del ? (has ? DFE_OK : DFE_NOTFOUND) : (has ? DFE_SAME : DFE_OK);
                ASSERT_EQ(answers[i], want) << "mode " << mode << " round " << round << " edit " << i;
                if (o.del)
                    model.erase({o.head, o.target});
                else
                    model.insert({o.head, o.target});
            }
            kop inflight = kill_op(rng);
            entset applied = model;
            if (inflight.del)
                applied.erase({inflight.head, inflight.target});
            else
                applied.insert({inflight.head, inflight.target});
            entset got;
            ASSERT_TRUE(entries_of(read_text(path), &got, &fault)) << "mode " << mode << " round " << round << ": " << fault;
            ASSERT_TRUE(got == model || got == applied) << "mode " << mode << " round " << round;
            model = got;
        }
    }
}

// Four processes register words at once, retrying while the locks are
// busy; a fifth reads meanwhile.  No edit is lost in any lock mode, and the
// reader never meets a broken dictionary.
TEST_F(DfileProc, WritersAtOnceLoseNoEdit)
{
    constexpr int WRITERS = 4, WORDS = 100;
    for (int mode : {0, 1, 2}) {
        put(read_text(build("many.eud", "spoon | n | スプーン\n", "--kind user")));
        ejt::gate go;
        std::vector<pid_t> kids;
        for (int w = 0; w < WRITERS; ++w)
            kids.push_back(ejt::spawn([&, w] {
                child_regist(mode);
                if (!go.wait())
                    return 2;
                for (int i = 0; i < WORDS; ++i) {
                    std::string head = "w" + std::to_string(w) + "x" + std::to_string(i);
                    int rc;
                    while ((rc = dfile_user_insert(head, euc("語"), "n", {})) == DFE_LOCKED)
                        usleep(1000);
                    if (rc != DFE_OK)
                        return 1;
                }
                return 0;
            }));
        int stop[2];
        ASSERT_EQ(pipe(stop), 0);
        pid_t reader = ejt::spawn([&] {
            close(stop[1]);
            child_regist(mode);
            fcntl(stop[0], F_SETFL, O_NONBLOCK);
            for (int k = 0;; ++k) {
                char c;
                if (read(stop[0], &c, 1) == 0)
                    return 0;
                derr_clear();
                if (dlk_lock('R') < 0)
                    continue;
                answer a = lookup(2, "spoon", 0, 2);
                dlk_unlock('R');
                if (a.rc != 1 || derr_get() == 213)
                    return 1;
            }
        });
        close(stop[0]);
        for (int w = 0; w < WRITERS; ++w)
            go.raise();
        for (pid_t k : kids)
            EXPECT_EQ(ejt::reap(k), 0) << "mode " << mode;
        close(stop[1]);
        EXPECT_EQ(ejt::reap(reader), 0) << "mode " << mode;
        entset got;
        std::string fault;
        ASSERT_TRUE(entries_of(read_text(path), &got, &fault)) << fault;
        EXPECT_EQ(got.size(), static_cast<size_t>(WRITERS * WORDS + 1)) << "mode " << mode;
    }
}

// In lock modes 1 and 2 a registration and a deletion by another process
// are seen at this process's next lock; its own edits reload nothing in
// mode 1 and once in mode 2.
TEST_F(DfileProc, AnotherProcessesEditIsSeenAtTheNextLock)
{
    for (int mode : {1, 2}) {
        put(read_text(build("seen.eud", "spoon | n | スプーン\n", "--kind user")));
        dlk_clear();
        regist(mode, count_reload);
        reloads = 0;
        for (bool del : {false, true}) {
            pid_t p = ejt::spawn([&] {
                child_regist(mode);
                return del ? dfile_user_delete("fork", euc("フォーク"), "n")
                           : dfile_user_insert("fork", euc("フォーク"), "n", {});
            });
            ASSERT_EQ(ejt::reap(p), 0) << "mode " << mode;
            EXPECT_EQ(finds("fork"), del) << "the old view until the next lock";
            ASSERT_EQ(dlk_lock('R'), 0);
            EXPECT_EQ(finds("fork"), !del) << "mode " << mode;
            ASSERT_EQ(dlk_unlock('R'), 0);
        }
        EXPECT_EQ(reloads, 2) << "mode " << mode;
        reloads = 0;
        ASSERT_EQ(dfile_user_insert("knife", euc("ナイフ"), "n", {}), DFE_OK);
        EXPECT_TRUE(finds("knife"));
        ASSERT_EQ(dlk_lock('R'), 0);
        ASSERT_EQ(dlk_unlock('R'), 0);
        EXPECT_EQ(reloads, mode == 1 ? 0 : 1) << "mode " << mode;
    }
}

// The edit lock: held by another process an edit gives up with -7 and
// error 104, the file untouched; it nests in one process and is given
// back by dlk_release_all.  An opening's repair waits for it too.
TEST_F(DfileProc, TheEditLockExcludesOtherEditsAndOpeningRepairs)
{
    regist(0);
    ejt::gate held, done;
    pid_t p = ejt::spawn([&] {
        child_regist(0);
        if (dlk_edit_lock(path.c_str()) != 0 || dlk_edit_lock(path.c_str()) != 0)
            return 1;
        dlk_edit_unlock(path.c_str());  // still held once
        held.raise();
        done.wait();
        dlk_release_all();
        held.raise();
        done.wait();
        return 0;
    });
    ASSERT_TRUE(held.wait());
    const std::string before = read_text(path);
    derr_clear();
    EXPECT_EQ(dfile_user_insert("fork", euc("フォーク"), "n", {}), DFE_LOCKED);
    EXPECT_EQ(derr_get(), 104);
    EXPECT_EQ(read_text(path), before);
    // An old-format copy cannot be converted at its opening meanwhile.
    std::string old = dir / "old.eud";
    std::vector<uint8_t> v = plain_load(path);
    v[DINF_FLAGS] = 0;
    plain_store(old, v);
    done.raise();
    ASSERT_TRUE(held.wait());
    EXPECT_EQ(dfile_user_insert("fork", euc("フォーク"), "n", {}), DFE_OK);
    // Now the child's dictionary is the old copy, held again by this process.
    ASSERT_EQ(dlk_edit_lock(old.c_str()), 0);
    pid_t q = ejt::spawn([&] {
        child_regist(0);
        dicfile_close(1);
        return dicfile_open(old.c_str(), 1, DKIND_USER, true) == 0 ? 0 : 1;
    });
    EXPECT_EQ(ejt::reap(q), 1) << "the conversion waits for the edit lock";
    EXPECT_EQ(plain_load(old)[DINF_FLAGS], 0);
    dlk_edit_unlock(old.c_str());
    dicfile_close(1);
    ASSERT_EQ(dicfile_open(old.c_str(), 1, DKIND_USER, true), 0);
    EXPECT_EQ(plain_load(old)[DINF_FLAGS], DINF_FLAG_CURRENT);
    dicfile_close(1);
    done.raise();
    EXPECT_EQ(ejt::reap(p), 0);
}

// Temporaries of commits whose processes are gone (and this process's
// own) are removed before an edit; others stay.
TEST_F(DfileProc, StaleTemporariesAreRemovedBeforeAnEdit)
{
    pid_t gone = ejt::spawn([] { return 0; });
    ejt::reap(gone);
    const std::string name = "user.eud";
    const std::vector<std::string> stale = {name + ".tmp" + std::to_string(gone) + ".0",
                                            name + ".tmp" + std::to_string(getpid()) + ".12"};
    const std::vector<std::string> kept = {name + ".tmp1.3", name + ".tmpx.1", name + ".tmp5", "other.eud.tmp" +
                                           std::to_string(gone) + ".0"};
    for (const std::string &f : stale)
        write_text(dir / f, "x");
    for (const std::string &f : kept)
        write_text(dir / f, "x");
    ASSERT_EQ(dfile_user_insert("fork", euc("フォーク"), "n", {}), DFE_OK);
    for (const std::string &f : stale)
        EXPECT_FALSE(fs::exists(dir / f)) << f;
    for (const std::string &f : kept)
        EXPECT_TRUE(fs::exists(dir / f)) << f;
}

} // namespace

namespace {

// An insertion with the attribute bit in its mask takes the attribute word
// of the first record the open dictionaries hold for the headword: a user
// record of the family, else one of another dictionary whose part of
// speech begins with the new one.
TEST_F(DfileProc, ANewEntryTakesTheAttributesOfAMatchingRecord)
{
    std::string com = build("find.dic", "fork | n | フォーク | sem=pl;reg=formal\nfork | vt | 突く | sem=ev\n", "");
    ASSERT_EQ(dicfile_open(com.c_str(), 0, DKIND_COMMON, false), 0);
    struct kase {
        const char *head, *pos;
        std::string target;
        int found;
        bool user, same, other;
        uint32_t attr;
    };
    const kase cases[] = {
        {"fork", "n", euc("肉叉"), 1, false, false, true, 0x13},   // sem pl (3), reg formal (1 << 4)
        {"fork", "vt", euc("刺す"), 1, false, false, true, 0x07},  // sem ev
        {"fork", "adj", euc("叉状の"), 0, false, false, false, 0},
        {"spoon", "n", euc("スプーン"), 1, true, true, false, 0},
        {"spoon", "n", euc("匙"), 1, true, false, false, 0},
    };
    for (const kase &c : cases) {
        dfile_state st;
        EXPECT_EQ(dfile_find(c.head, c.target, c.pos, 1, &st), c.found) << c.head << "/" << c.pos;
        EXPECT_EQ(st.user, c.user) << c.head << "/" << c.pos;
        EXPECT_EQ(st.same, c.same) << c.head << "/" << c.pos;
        EXPECT_EQ(st.other, c.other) << c.head << "/" << c.pos;
        EXPECT_EQ(st.attr, c.attr) << c.head << "/" << c.pos;
    }
    dfile_state st;
    EXPECT_EQ(dfile_find("fork", euc("フォーク"), "n", 0, &st), 0) << "a deletion looks at user records only";
    dfile_fields f;
    f.mask = DFM_REGIST;
    ASSERT_EQ(dfile_user_insert("fork", euc("肉叉"), "n", f), DFE_OK);
    std::vector<dimg_entry> es;
    std::string b = read_text(path);
    dimg m;
    ASSERT_EQ(dimg_load(reinterpret_cast<const uint8_t *>(b.data()), b.size(), &m), 0);
    ASSERT_EQ(dimg_list(m, &es), 0);
    auto it = std::find_if(es.begin(), es.end(), [](const dimg_entry &e) { return e.head == "fork"; });
    ASSERT_NE(it, es.end());
    EXPECT_EQ(it->attr, 0x13u);
    dicfile_close(0);
}

} // namespace

namespace {

// An open that fails with EACCES at its open_fail_at-th call.
int open_fail_at = 0, opens_seen = 0;
int failing_open(const char *path, int flags, mode_t mode)
{
    if (++opens_seen == open_fail_at) {
        errno = EACCES;
        return -1;
    }
    return plat_vfs_default.open(path, flags, mode);
}

// A user dictionary this process may not write (no permission, a read-only
// file system) is opened read-only: it serves look-ups, and an edit is
// refused with the read-only code, the path and the system's reason in the
// failure log, the file untouched.  A dictionary opened for update whose
// folder refuses the new file is refused the same way.
TEST_F(DfileProc, AUserDictionaryThatCannotBeWrittenServesLookupsAndRefusesEdits)
{
    const std::string log = dir / "fail.log";
    ::setenv("INIT_LOG_FILE", log.c_str(), 1);
    const std::string before = read_text(path);
    const struct {
        int err;
        const char *why;
    } cases[] = {
        {EACCES, "read-only (permission denied)"},
        {EROFS, "read-only (read-only file system)"},
        {EPERM, "read-only (operation not permitted)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove(log);
        dicfile_close(2);
        dcache_reset();
        plat_inject_fail(PLAT_OPEN, 1, c.err);   // the open for update
        ASSERT_EQ(dicfile_open(path.c_str(), 2, DKIND_USER, true), 0);
        plat_inject_reset();
        EXPECT_FALSE(dicfiles[2].rw);
        EXPECT_EQ(dicfiles[2].roerr, c.err);
        EXPECT_TRUE(finds("spoon"));
        EXPECT_FALSE(fs::exists(log)) << "a read-only open is no failure";
        EXPECT_EQ(dfile_user_insert("fork", euc("フォーク"), "n", {}), DFE_READONLY);
        EXPECT_EQ(dfile_user_delete("spoon", euc("スプーン"), "n"), DFE_READONLY);
        EXPECT_EQ(read_text(log), path + "\t" + c.why + "\n" + path + "\t" + c.why + "\n");
        EXPECT_EQ(read_text(path), before);
        EXPECT_TRUE(finds("spoon"));
        EXPECT_FALSE(finds("fork"));
        EXPECT_TRUE(temporaries(dir.str()).empty());
    }
    // Any other failure to open for update is a failure of the open.
    dicfile_close(2);
    plat_inject_fail(PLAT_OPEN, 1, EIO);
    EXPECT_EQ(dicfile_open(path.c_str(), 2, DKIND_USER, true), -1);
    plat_inject_reset();

    // Opened for update, but the folder refuses the new file: some open of
    // the edit fails with EACCES.  Whichever it is, nothing changes; the one
    // of the commit gives the read-only refusal.
    put(before);
    bool refused = false;
    for (int n = 1; n < 40 && !refused; ++n) {
        fs::remove(log);
        open_fail_at = n;
        opens_seen = 0;
        plat_vfs_cur.open = failing_open;
        int rc = dfile_user_insert("fork", euc("フォーク"), "n", {});
        plat_vfs_cur.open = plat_vfs_default.open;
        if (opens_seen < n) {
            // fewer opens than n: the edit went through untouched
            EXPECT_EQ(rc, DFE_OK);
            break;
        }
        EXPECT_NE(rc, DFE_OK) << n;
        EXPECT_EQ(read_text(path), before) << n;
        EXPECT_TRUE(temporaries(dir.str()).empty()) << n;
        if (rc == DFE_READONLY) {
            refused = true;
            EXPECT_EQ(read_text(log), path + "\tread-only (permission denied)\n");
        }
    }
    EXPECT_TRUE(refused);
    ::unsetenv("INIT_LOG_FILE");
}

} // namespace
