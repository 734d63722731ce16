// Processes killed inside a commit, at every system call it makes and at
// every key it applies: the next open finds every count as before or after
// the commit.  Processes killed at random while others learn into the same
// database, and many processes learning at once, lose no update.
#include "corpus/corpus_fixture.h"

#include <chrono>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <thread>

#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "support/forkproc.h"

namespace {

using ejt::corpusdir;
using ejt::sentence;
using words = std::vector<std::pair<std::string, std::string>>;

// Every entry of the call table counts its calls; the nth raises SIGKILL.
long vfs_calls = 0;
// Zero kills nothing: tick adds one before it compares, so the count is already 1 at the first
// call.
long vfs_killat = 0;
// Runs ahead of the real call, so the chosen call never takes effect: with n = 3 the first two
// calls are done and the third is not. The signal cannot be caught, so no destructor or exit
// handler tidies up, and recovery has to work from the files as they stand.
void tick()
{
    if (++vfs_calls == vfs_killat)
        raise(SIGKILL);
}

// Puts a counting wrapper in front of the default table. The wrappers keep their state in globals
// because a lambda that captures cannot become a plain function pointer. Call it in the child
// only, so that the parent's own table stays as it was for the recovery.
void arm_vfs(long n)
{
    vfs_calls = 0;
    vfs_killat = n;
    plat_vfs &v = plat_vfs_cur;
    v.open = [](const char *p, int f, mode_t m) { tick(); return plat_vfs_default.open(p, f, m); };
    v.close = [](int fd) { tick(); return plat_vfs_default.close(fd); };
    v.read = [](int fd, void *b, size_t n) { tick(); return plat_vfs_default.read(fd, b, n); };
    v.write = [](int fd, const void *b, size_t n) { tick(); return plat_vfs_default.write(fd, b, n); };
    v.pread = [](int fd, void *b, size_t n, off_t o) { tick(); return plat_vfs_default.pread(fd, b, n, o); };
    v.pwrite = [](int fd, const void *b, size_t n, off_t o) { tick(); return plat_vfs_default.pwrite(fd, b, n, o); };
    v.stat = [](const char *p, struct stat *s) { tick(); return plat_vfs_default.stat(p, s); };
    v.fstat = [](int fd, struct stat *s) { tick(); return plat_vfs_default.fstat(fd, s); };
    v.rename = [](const char *a, const char *b) { tick(); return plat_vfs_default.rename(a, b); };
    v.unlink = [](const char *p) { tick(); return plat_vfs_default.unlink(p); };
    v.fcntl = [](int fd, int c, void *a) { tick(); return plat_vfs_default.fcntl(fd, c, a); };
    v.ftruncate = [](int fd, off_t l) { tick(); return plat_vfs_default.ftruncate(fd, l); };
    v.fsync = [](int fd) { tick(); return plat_vfs_default.fsync(fd); };
    v.msync = [](void *a, size_t l, int f) { tick(); return plat_vfs_default.msync(a, l, f); };
    v.fsyncdir = [](const char *d) { tick(); return plat_vfs_default.fsyncdir(d); };
    v.lstat = [](const char *p, struct stat *s) { tick(); return plat_vfs_default.lstat(p, s); };
    v.fchmod = [](int fd, mode_t m) { tick(); return plat_vfs_default.fchmod(fd, m); };
    v.realpath = [](const char *p, char *o) { tick(); return plat_vfs_default.realpath(p, o); };
}

// Both batches hold engine and oil, and batch2 brings filter and car as well, so committing batch2
// over batch1 changes existing entries and also appends new ones.
const words batch1 = {{"engine", "n"}, {"oil", "n"}, {"is", "v"}, {"hot", "adj"}, {"oil", "n"}};
const words batch2 = {{"oil", "n"}, {"filter", "n"}, {"of", "prep"}, {"the", "det"}, {"car", "n"},
                      {"engine", "n"}};

// Returns the code instead of asserting, because it also runs in child processes, where a failed
// assertion would not reach the parent's test result but an exit status does.
int learn(const words &w)
{
    sentence s(w);
    return crl_make(0, &s.rec);
}

// The database after batch1 committed, closed: its bytes.
std::string prepare(corpusdir &c)
{
    // EXPECT rather than ASSERT, here and in the other helpers that return a value: ASSERT returns
    // without one and compiles only in void functions.
    EXPECT_EQ(c.open(), 0);
    EXPECT_EQ(learn(batch1), 0);
    EXPECT_EQ(crl_renew(0), 0);
    EXPECT_EQ(cdb_term(1), 0);
    return ejt::slurp(c.cdb);
}

// Opens (as sole user, which recovers), closes, returns the bytes.
std::string recovered(corpusdir &c)
{
    EXPECT_EQ(c.open(), 0);
    EXPECT_EQ(cdb_term(1), 0);
    return ejt::slurp(c.cdb);
}

// Moves the kill one call further each round, with a new folder each time, until a child finishes
// its commit alive. Files are compared byte for byte, so the test also relies on the same two
// batches giving the same bytes in any folder.
TEST(Crash, KilledAtEveryCallOfACommit)
{
    corpusdir ref;
    prepare(ref);
    // The reference takes the same steps as each child: batch1 committed and closed, then a second
    // open for batch2.
    ASSERT_EQ(ref.open(), 0);
    ASSERT_EQ(learn(batch2), 0);
    ASSERT_EQ(crl_renew(0), 0);
    ASSERT_EQ(cdb_term(1), 0);
    const std::string after = ejt::slurp(ref.cdb);

    int killed = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        corpusdir c;
        const std::string before = prepare(c);
        // Exit status 1 means the set-up failed and 2 that the commit reported an error. The
        // parent accepts neither, so only a finished commit or a kill counts as a valid round.
        pid_t p = ejt::spawn([&] {
            if (c.open() != 0 || learn(batch2) != 0)
                return 1;
            // Armed after opening and learning, so that n counts calls of the commit alone.
            arm_vfs(n);
            int r = crl_renew(0);
            return r == 0 ? 0 : 2;
        });
        int rc = ejt::reap(p);
        ASSERT_TRUE(rc == 0 || rc == 128 + SIGKILL) << rc;
        std::string got = recovered(c);
        // Both states are right here, since the kill may fall on either side of the commit point.
        // What must not appear is a mixture of the two.
        EXPECT_TRUE(got == before || got == after);
        EXPECT_FALSE(std::filesystem::exists(c.jnl));
        // The first n beyond the commit's last call: if a commit made 30 calls, n = 30 would still
        // kill and n = 31 would get here.
        if (rc == 0) {
            EXPECT_EQ(got, after);
            break;
        }
        ++killed;
        ASSERT_LT(n, 500);
    }
    // Without this the test would pass even if the commit bypassed the table, as the very first
    // child would then finish.
    EXPECT_GT(killed, 5);
}

// Works like the test above but dies between keys, through the commit hook, and so reaches states
// that lie between two system calls.
TEST(Crash, KilledAtEveryKeyOfACommit)
{
    corpusdir ref;
    prepare(ref);
    ASSERT_EQ(ref.open(), 0);
    ASSERT_EQ(learn(batch2), 0);
    ASSERT_EQ(crl_renew(0), 0);
    ASSERT_EQ(cdb_term(1), 0);
    const std::string after = ejt::slurp(ref.cdb);
    // Static, so that the hook, a lambda without captures, can read it. The child sees the value
    // it had when it was spawned.
    static size_t killkey;
    for (killkey = 0;; ++killkey) {
        SCOPED_TRACE(killkey);
        corpusdir c;
        const std::string before = prepare(c);
        pid_t p = ejt::spawn([&] {
            if (c.open() != 0 || learn(batch2) != 0)
                return 1;
            cdb_commit_hook = [](size_t k) {
                if (k == killkey)
                    raise(SIGKILL);
            };
            return crl_renew(0) == 0 ? 0 : 2;
        });
        int rc = ejt::reap(p);
        ASSERT_TRUE(rc == 0 || rc == 128 + SIGKILL) << rc;
        std::string got = recovered(c);
        // Stricter than the test by system call: a kill while keys are being applied comes before
        // the commit point, so the old bytes must come back in full.
        EXPECT_EQ(got, rc == 0 ? after : before);
        EXPECT_FALSE(std::filesystem::exists(c.jnl));
        if (rc == 0)
            break;
        ASSERT_LT(killkey, 100u);
    }
    EXPECT_GT(killkey, 5u);
}

// The counts of one batch committed into a fresh database.
std::map<std::string, std::pair<int32_t, float>> batch_counts(uint32_t *sentences)
{
    // Both batches go into one renewal, just as learner does it. Merging works on the counts of a
    // single renewal, so two separate ones could give other totals and the multiples would not
    // hold.
    corpusdir c;
    EXPECT_EQ(c.open(), 0);
    EXPECT_EQ(learn(batch1), 0);
    EXPECT_EQ(learn(batch2), 0);
    EXPECT_EQ(crl_renew(0), 0);
    EXPECT_EQ(cdb_term(1), 0);
    std::string f = ejt::slurp(c.cdb);
    *sentences = ejt::le32(f, CDB_OFF_SENTENCES);
    return ejt::entries_of(f);
}

// Checks a database holding k batches: every cnt k times its batch's, each
// key once, the header's counts matching the entries.  Returns k.
uint32_t check_multiple(const std::string &f, const std::map<std::string, std::pair<int32_t, float>> &one,
                        uint32_t per)
{
    auto e = ejt::entries_of(f);
    uint32_t sentences = ejt::le32(f, CDB_OFF_SENTENCES);
    // The header's number also includes merges and pair weights, so per is read from a real run
    // and is not simply 2. A remainder means that part of a round was kept or lost.
    EXPECT_EQ(sentences % per, 0u);
    uint32_t k = sentences / per;
    EXPECT_EQ(ejt::le32(f, CDB_OFF_ENTRIES), e.size());
    uint32_t buckets = 0;
    for (uint32_t b = 0; b < CDB_NBUCKET; ++b)
        buckets += cdb_rdhead(reinterpret_cast<const uint8_t *>(f.data()), b) != 0;
    EXPECT_EQ(ejt::le32(f, CDB_OFF_BUCKETS), buckets);
    if (k == 0) {
        EXPECT_TRUE(e.empty());
        return 0;
    }
    // Equal sizes, together with the lookup of each key below, prove that the key sets are the
    // same.
    EXPECT_EQ(e.size(), one.size());
    for (const auto &[key, cw] : one) {
        if (!e.count(key)) {
            ADD_FAILURE() << "missing " << key;
            continue;
        }
        EXPECT_EQ(e[key].first, static_cast<int32_t>(k) * cw.first) << key;
        // Weights are floats that gather rounding with each commit, so the tolerance grows with k;
        // the integer counts above must match exactly.
        EXPECT_NEAR(e[key].second, k * cw.second, 1e-3 * k) << key;
    }
    return k;
}

// A negative batches runs until killed, and a negative ackfd sends no acknowledgements. The return
// values 1 to 4 become the exit status and tell which step failed.
int learner(corpusdir &c, int batches, int ackfd)
{
    if (c.open() != 0)
        return 1;
    for (int i = 0; batches < 0 || i < batches; ++i) {
        if (learn(batch1) != 0 || learn(batch2) != 0 || crl_renew(0) != 0)
            return 2;
        char b = 1;
        // Sent only after the renewal has succeeded, so the bytes in the pipe never exceed the
        // committed rounds. A kill between the two leaves a round committed but not acknowledged.
        if (ackfd >= 0 && write(ackfd, &b, 1) != 1)
            return 3;
    }
    return cdb_term(1) == 0 ? 0 : 4;
}

// Six learners, one of them killed at random every few milliseconds and
// started again: KILLS_DEFAULT kills, or a soak of EJ_CORPUS_SOAK_SECONDS
// seconds when that is set.
constexpr int KILLS_DEFAULT = 300;

TEST(Crash, RandomKillsWhileSixProcessesLearn)
{
    uint32_t per;
    auto one = batch_counts(&per);
    corpusdir c;
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    const char *env = getenv("EJ_CORPUS_SOAK_SECONDS");
    int seconds = env && atoi(env) > 0 ? atoi(env) : 0;
    std::vector<pid_t> kids(6);
    auto start = [&] { return ejt::spawn([&] { return learner(c, -1, acks[1]); }); };
    for (pid_t &p : kids)
        p = start();
    // The fixed seed repeats the choice of victims and pauses, though not the scheduling of the
    // processes.
    std::mt19937 rnd(12345);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int kills = 0;
    while (seconds ? std::chrono::steady_clock::now() < end : kills < KILLS_DEFAULT) {
        std::this_thread::sleep_for(std::chrono::milliseconds(rnd() % 20));
        pid_t &p = kids[rnd() % kids.size()];
        kill(p, SIGKILL);
        // A learner that had stopped by itself with an error would show its own status here and
        // fail the test.
        EXPECT_EQ(ejt::reap(p), 128 + SIGKILL);
        ++kills;
        // p refers to the slot in kids, so the new process takes the place of the dead one and six
        // stay running.
        p = start();
    }
    for (pid_t &p : kids) {
        kill(p, SIGKILL);
        ejt::reap(p);
    }
    // The read loop ends only when no write end is open. The children's ends went with them, and
    // the parent's own would keep it waiting forever.
    close(acks[1]);
    long acked = 0;
    char buf[256];
    for (ssize_t n; (n = read(acks[0], buf, sizeof buf)) > 0;)
        acked += n;
    close(acks[0]);
    std::string f = recovered(c);
    uint32_t k = check_multiple(f, one, per);
    // At least, not equal: a learner may have died after its commit but before its byte.
    EXPECT_GE(k, static_cast<uint32_t>(acked));
    EXPECT_GT(kills, 0);
    EXPECT_GT(acked, 0);
    EXPECT_FALSE(std::filesystem::exists(c.jnl));
    EXPECT_FALSE(std::filesystem::exists(c.sav));
}

TEST(Crash, EightProcessesLearnAtOnce)
{
    uint32_t per;
    auto one = batch_counts(&per);
    corpusdir c;
    std::vector<pid_t> kids(8);
    for (pid_t &p : kids)
        p = ejt::spawn([&] { return learner(c, 50, -1); });
    for (pid_t p : kids)
        EXPECT_EQ(ejt::reap(p), 0);
    struct stat sb;
    ASSERT_EQ(stat(c.cdb.c_str(), &sb), 0);
    std::string f = ejt::slurp(c.cdb);
    // While open, the file is 64 MB long; after the last close it must be cut back to the used
    // size in its first four bytes.
    EXPECT_EQ(static_cast<uint64_t>(sb.st_size), ejt::le32(f, 0));
    // 8 learners times 50 rounds; a single lost update would give fewer.
    EXPECT_EQ(check_multiple(f, one, per), 400u);
    EXPECT_FALSE(std::filesystem::exists(c.jnl));
    EXPECT_FALSE(std::filesystem::exists(c.sav));
}

} // namespace
