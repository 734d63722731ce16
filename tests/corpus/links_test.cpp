// Corpus files are written in the corpus folder itself, never through a
// symbolic link: whoever may write a shared folder must not be able to make
// another user's learning overwrite or create a file elsewhere.  A link or
// other file in the place of a corpus file fails with the open's error and
// touches nothing.  New files and folders are never wider than 0644/0755,
// except in a folder its owner has set up for sharing.
#include "corpus/corpus_fixture.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "corpus/nld.h"

namespace {

using ejt::corpusdir;
using ejt::sentence;
using words = std::vector<std::pair<std::string, std::string>>;

int learn_commit(const words &w)
{
    sentence s(w);
    int rc = crl_make(0, &s.rec);
    return rc != 0 ? rc : crl_renew(0);
}

mode_t mode_of(const std::string &path)
{
    struct stat sb;
    EXPECT_EQ(::lstat(path.c_str(), &sb), 0) << path;
    return sb.st_mode & 07777;
}

// Sets the umask for the scope.
struct umask_for {
    mode_t old;
    explicit umask_for(mode_t m) : old(::umask(m)) {}
    ~umask_for() { ::umask(old); }
};

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> v;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// What is put in the place of a corpus file.
enum class thing { link_to_victim, dangling_link, fifo };

void plant(thing t, const std::string &at, const std::string &victim)
{
    switch (t) {
    case thing::link_to_victim: ASSERT_EQ(::symlink(victim.c_str(), at.c_str()), 0); break;
    case thing::dangling_link: ASSERT_EQ(::symlink((victim + ".new").c_str(), at.c_str()), 0); break;
    case thing::fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
    }
}

// A sound, closed database "t" holding one committed count.
void committed(corpusdir &c)
{
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(learn_commit({{"oil", "n"}}), 0);
    ASSERT_EQ(cdb_term(1), 0);
}

TEST(CorpusLinks, AnyOtherFileInPlaceOfACorpusFileFailsTheOpenTouchingNothing)
{
    for (const char *suffix : {".cdb", ".sav", ".jnl"})
        for (thing t : {thing::link_to_victim, thing::dangling_link, thing::fifo}) {
            SCOPED_TRACE(std::string(suffix) + " " + std::to_string(static_cast<int>(t)));
            ejt::tmpdir home;
            std::string victim = home / "victim";
            ejt::write_file(victim, "precious");
            corpusdir c;
            committed(c);
            std::string at = c.dir + "t" + suffix;
            std::filesystem::remove(at);
            plant(t, at, victim);
            bool cdbkept = std::filesystem::is_regular_file(std::filesystem::symlink_status(c.cdb));
            int rc = c.open();
            if (rc == 0) {
                // Only a dangling journal link goes unseen by the open
                // (no journal is there); the commit then refuses to write.
                EXPECT_TRUE(t == thing::dangling_link && std::string(suffix) == ".jnl");
                EXPECT_EQ(learn_commit({{"tea", "n"}}), 1);
                EXPECT_EQ(cdb_term(1), 0);
            } else {
                EXPECT_EQ(rc, 1);
                EXPECT_FALSE(cdb_opened());
            }
            EXPECT_EQ(ejt::slurp(victim), "precious");
            EXPECT_FALSE(std::filesystem::exists(victim + ".new"));
            EXPECT_EQ(names_in(home.str()), std::vector<std::string>{"victim"});
            struct stat sb;
            ASSERT_EQ(::lstat(at.c_str(), &sb), 0);
            EXPECT_EQ(S_ISLNK(sb.st_mode), t != thing::fifo);
            if (cdbkept) {
                EXPECT_EQ(ejt::entries_of(ejt::slurp(c.cdb))["oil"].first, 1);
            }
            crl_clear();
        }
}

// The same for a database the open would make: refused, it leaves no
// database behind, only the guards' lock file (as every open does) and
// what was planted.
TEST(CorpusLinks, AnOpenRefusedForAnotherFileLeavesNoDatabaseItMade)
{
    for (const char *suffix : {".sav", ".jnl"})
        for (thing t : {thing::link_to_victim, thing::dangling_link, thing::fifo}) {
            // A dangling journal link is no journal to the open.
            if (t == thing::dangling_link && std::string(suffix) == ".jnl")
                continue;
            SCOPED_TRACE(std::string(suffix) + " " + std::to_string(static_cast<int>(t)));
            ejt::tmpdir home;
            std::string victim = home / "victim";
            ejt::write_file(victim, "precious");
            corpusdir c;
            plant(t, c.dir + "t" + suffix, victim);
            EXPECT_EQ(c.open(), 1);
            EXPECT_FALSE(cdb_opened());
            std::vector<std::string> want = {"t.lck", std::string("t") + suffix};
            std::sort(want.begin(), want.end());
            EXPECT_EQ(names_in(c.d.str()), want);
            EXPECT_EQ(ejt::slurp(victim), "precious");
            crl_clear();
        }
}

// A link put in place of the snapshot while the database is open: the
// commit fails, nothing is written through it, and the database keeps its
// state from before the commit.
TEST(CorpusLinks, SnapshotLinkMadeWhileOpenFailsTheCommit)
{
    ejt::tmpdir home;
    std::string victim = home / "victim";
    ejt::write_file(victim, "precious");
    corpusdir c;
    ASSERT_EQ(c.open(), 0);
    ASSERT_EQ(learn_commit({{"oil", "n"}}), 0);
    std::filesystem::remove(c.sav);
    ASSERT_EQ(::symlink(victim.c_str(), c.sav.c_str()), 0);
    EXPECT_EQ(learn_commit({{"tea", "n"}}), 1);
    EXPECT_EQ(ejt::slurp(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(c.sav));
    EXPECT_FALSE(std::filesystem::exists(c.jnl));
    std::filesystem::remove(c.sav);
    EXPECT_EQ(cdb_term(1), 0);
    auto e = ejt::entries_of(ejt::slurp(c.cdb));
    EXPECT_EQ(e["oil"].first, 1);
    EXPECT_EQ(e.count("tea"), 0u);
    crl_clear();
}

TEST(CorpusLinks, NoLearnListIsNotOpenedThroughALink)
{
    for (thing t : {thing::link_to_victim, thing::dangling_link}) {
        SCOPED_TRACE(static_cast<int>(t));
        ejt::tmpdir home, d;
        std::string victim = home / "victim";
        ejt::write_file(victim, "precious");
        std::string dir = d.str() + "/";
        plant(t, dir + "nolearn.nld", victim);
        EXPECT_FALSE(nld_init(0, dir.c_str()));
        EXPECT_EQ(ejt::slurp(victim), "precious");
        EXPECT_EQ(names_in(home.str()), std::vector<std::string>{"victim"});
    }
}

// Under umask 000 nothing the corpus makes (its lock files too) is
// writable by others; in a folder made shared (set-group bit,
// group-writable) the files take the folder's group bits whatever the
// umask.
TEST(CorpusLinks, NewFilesAreNeverWiderThanTheirOwnersUnlessTheFolderIsShared)
{
    struct modecase {
        mode_t umask, dirmode;  // dirmode 0: a plain folder as made
        mode_t want;
    } cases[] = {
        {000, 0, 0644}, {022, 0, 0644}, {077, 0, 0600},
        {022, 02770, 0664}, {000, 02775, 0664}, {027, 02770, 0660},
        {000, 0770, 0644},  // group-writable but not set up for sharing
    };
    for (const modecase &k : cases) {
        SCOPED_TRACE(std::to_string(k.umask) + " " + std::to_string(k.dirmode));
        corpusdir c;
        if (k.dirmode) {
            ASSERT_EQ(::chmod(c.dir.c_str(), k.dirmode), 0);
        }
        {
            umask_for u(k.umask);
            ASSERT_EQ(c.open(), 0);
            ASSERT_EQ(learn_commit({{"oil", "n"}}), 0);
            EXPECT_EQ(mode_of(c.sav), k.want);
            EXPECT_EQ(mode_of(c.lck), k.want);
            ASSERT_TRUE(nld_init(0, c.dir.c_str()));
            ASSERT_TRUE(nld_close(2));
            EXPECT_EQ(mode_of(c.dir + "nolearn.nld"), k.want);
            EXPECT_EQ(mode_of(c.dir + "nolearn.lck"), k.want);
            ASSERT_EQ(cdb_term(1), 0);
        }
        EXPECT_EQ(mode_of(c.cdb), k.want);
    }
}

TEST(CorpusLinks, LearnMakesItsFolderPrivateUnderUmask000)
{
    ejt::tmpdir d;
    std::string cmd = "umask 000 && " + std::string(EJMT_EXE) + " learn --corpus " + d.str() +
                      " --name s " + EJ_SOURCE_DIR + "/data/sample.txt >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(mode_of(d / "corpus_db"), 0755u);
    EXPECT_EQ(mode_of(d / "corpus_db/s.cdb"), 0644u);
}

// The report's case: a link to a file of the user's in place of the
// snapshot of a shared folder; the learning run fails, the file is kept,
// and the database the run made is not left behind.
TEST(CorpusLinks, LearnDoesNotWriteThroughASnapshotLink)
{
    ejt::tmpdir home, d;
    std::string victim = home / "victim";
    ejt::write_file(victim, "precious");
    std::filesystem::create_directory(d / "corpus_db");
    ASSERT_EQ(::symlink(victim.c_str(), (d / "corpus_db/s.sav").c_str()), 0);
    std::string cmd = std::string(EJMT_EXE) + " learn --corpus " + d.str() + " --name s " + EJ_SOURCE_DIR +
                      "/data/sample.txt >/dev/null 2>&1";
    int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0);
    EXPECT_EQ(ejt::slurp(victim), "precious");
    EXPECT_FALSE(std::filesystem::exists(d / "corpus_db/s.cdb")) << "the refused learn left its database";
}

} // namespace
