// Editing shared between processes (real forks): in lock modes 1 and 2 a
// process sees another's registration and deletion at its next candidate
// list, display and analysis; writers registering at once lose no word.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iconv.h>
#include <set>
#include <string>

#include "ejmtdic.h"
#include "env/dlk.h"
#include "env/lk_testing.h"
#include "support/forkproc.h"
#include "support/testenv.h"

namespace {

namespace fs = std::filesystem;

std::string E(const std::string &u)
{
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    // Room enough for the EUC-JP form. iconv lowers ol by what it writes, so the size less ol is
    // the converted length: フォーク takes 12 bytes in UTF-8, gets a buffer of 32, leaves ol at 24 and
    // is cut to 8.
    std::string out(u.size() * 2 + 8, '\0');
    char *ip = const_cast<char *>(u.data()), *op = out.data();
    size_t il = u.size(), ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// A copy of the sample data with its own lock folder; each process starts
// the engine on it with start(lock mode).
struct shared {
    ejt::tmpdir d;
    std::string key;
    shared()
    {
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", d.path / "dic", fs::copy_options::recursive);
        fs::create_directories(d.path / "tmp");
        fs::create_directories(d.path / "locks");
        key = ejt::make_key({{"EJPATH", d / "dic"},
                             {"EJTMPDIR", d / "tmp"},
                             {"EJLOCKDIR", d / "locks"},
                             {"MESSAGE_PRINT_LANG", "english"}});
    }
    // 0 when the engine started: mode 0 ejmtdic_initialize, else the
    // parameter record's lock kind 1 (lock files) or 2 (named locks).
    int start(int mode) const
    {
        // Comes before either way of starting, since analysed() needs the analysis in every lock
        // mode.
        ejmtdic_enable_morphana();
        if (mode == 0)
            return ejmtdic_initialize(key.c_str(), 0);
        // The record only points at the text of key, which lives as long as this object and so
        // outlasts the call.
        ejmtdic_initrec rec = {0, key.c_str(), nullptr, 0, 0, static_cast<int16_t>(mode)};
        return ejmtdic_initialize_for_db(&rec);
    }
    std::string dump() const
    {
        std::string out = d / "tmp/dump";
        std::string cmd = std::string(EJDATA_EXE) + " dicdump --check " + (d / "dic/ejuser.eud") + " >" +
                          out + " 2>&1";
        // A failed check is put in front of the text, so callers test for it at position 0 and
        // still have the tool's own output to print. Call it after the processes have been reaped,
        // so that no edit is under way.
        int rc = std::system(cmd.c_str());
        return (rc == 0 ? "" : "CHECK FAILED\n") + ejt::read_file(out);
    }
};

std::string kouho(const char *head)
{
    char *out = nullptr;
    // An empty string means the head has no candidates. A failed call gives a text of its own, so
    // that it cannot pass for an empty list.
    return ejmtdic_dic_del_kouho(head, &out) == 0 && out ? out : "<failed>";
}

bool shows(const char *head, const std::string &target)
{
    char *out = nullptr;
    return ejmtdic_dic_show(head, &out) == 0 && out && std::string(out).find(target) != std::string::npos;
}

// Whether an analysis of the word finds it in a dictionary.
bool analysed(const char *word)
{
    int n = 0;
    marec *recs = nullptr;
    uint8_t *path = nullptr;
    char *marked = nullptr;
    if (ejmtdic_exec_morphana(word, &n, &recs, &path, &marked) != 0)
        return false;
    bool found = false;
    // A record for the word is not enough: dref must also be set, or a word found in no dictionary
    // would count.
    for (int i = 0; i < n; ++i)
        found |= std::string(recs[i].word) == word && recs[i].dref != 0;
    // Takes the remaining results by calling with a null word until none are left or a call fails,
    // so that the next analysis starts afresh. They do not change the answer, which comes from the
    // first batch.
    while (n > 0 && ejmtdic_exec_morphana(nullptr, &n, &recs, &path, &marked) == 0) {
    }
    return found;
}

TEST(Sharing, OtherProcessSeesEditsAtItsNextLock)
{
    const std::string fork = E("フォーク");
    // The whole list for one candidate, compared exactly: \x11 parts the fields and \x12 stands
    // between the two copies of the translation.
    const std::string want = std::string("zqfork\x11n\x11zqfork\x11") + E("名詞") + "\x11" + fork + "\x12" + fork;
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        shared s;
        // The gates force one order: the reader looks and raises ready, the writer adds and raises
        // added, the reader checks and raises seen, the writer deletes and raises removed. They
        // and the folder are made before the forks, so both processes share them.
        ejt::gate ready, added, seen, removed;
        // A child reports by exit code, a different one for each step, and the parent expects 0;
        // the code in a failure message tells where the child stopped.
        pid_t reader = ejt::spawn([&] {
            if (s.start(mode) != 0)
                return 10;
            // The word must be missing at first. Having asked once, the reader has already used
            // the dictionary as it was before the edit, so finding the word later means it took up
            // the other process's change.
            if (kouho("zqfork") != "" || analysed("zqfork"))
                return 11;
            ready.raise();
            if (!added.wait())
                return 12;
            if (kouho("zqfork") != want)
                return 13;
            if (!shows("zqfork", fork))
                return 14;
            if (!analysed("zqfork"))
                return 15;
            seen.raise();
            if (!removed.wait())
                return 16;
            // The deletion has to reach all three: the candidate list, the display and the
            // analysis.
            if (kouho("zqfork") != "" || shows("zqfork", fork) || analysed("zqfork"))
                return 17;
            ejmtdic_terminate_for_db();
            return 0;
        });
        pid_t writer = ejt::spawn([&] {
            if (s.start(mode) != 0)
                return 20;
            if (!ready.wait())
                return 21;
            if (ejmtdic_dic_add("zqfork", "n", fork.c_str(), E("名詞").c_str(), "") != 0)
                return 22;
            added.raise();
            if (!seen.wait())
                return 23;
            if (ejmtdic_dic_del("zqfork", "n", fork.c_str()) != 0)
                return 24;
            removed.raise();
            ejmtdic_terminate_for_db();
            return 0;
        });
        EXPECT_EQ(ejt::reap(writer), 0);
        EXPECT_EQ(ejt::reap(reader), 0);
        // A search with rfind from position 0 can match only at the very start, where dump() puts
        // its failure mark.
        EXPECT_EQ(s.dump().rfind("CHECK FAILED", 0), std::string::npos) << s.dump();
    }
}

TEST(Sharing, HeldWriteLockRefusesTheEdit)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        shared s;
        std::string before = ejt::read_file(s.d / "dic/ejuser.eud");
        ejt::gate started, held, done;
        pid_t holder = ejt::spawn([&] {
            // Set in the child before the start, so these lock waits apply to this process alone.
            lkwaits = {20, 300, 2};
            if (s.start(mode) != 0)
                return 10;
            // The lock is taken only when the editor is up, so that the editor's own start does
            // not run into it.
            if (!started.wait())
                return 13;
            if (dlk_lock('W') != 0)
                return 11;
            held.raise();
            if (!done.wait())
                return 12;
            dlk_unlock('W');
            ejmtdic_terminate_for_db();
            return 0;
        });
        pid_t editor = ejt::spawn([&] {
            lkwaits = {20, 300, 2};
            if (s.start(mode) != 0)
                return 20;
            started.raise();
            if (!held.wait())
                return 21;
            int rc = ejmtdic_dic_add("zqfork", "n", E("フォーク").c_str(), E("名詞").c_str(), "");
            // Read right after its call, because the deletion that follows sets the error anew.
            int err = ejmtdic_get_last_error();
            int drc = ejmtdic_dic_del("sample", "n", E("見本").c_str());
            int derr = ejmtdic_get_last_error();
            // Raised before the results are checked, so that a wrong result does not leave the
            // holder waiting for it.
            done.raise();
            // The two edits give different results, -7 for the add and -1 for the deletion, but
            // the same last error 104, which tells that the lock was not to be had.
            if (rc != -7 || err != 104)
                return 22;
            if (drc != -1 || derr != 104)
                return 23;
            // Given back, the next edit goes through.
            int tries = 0;
            // The holder unlocks some time after done is raised, so the first tries may still be
            // refused. The limit of 100 keeps a lock that is never given back from hanging the
            // test.
            while (ejmtdic_dic_add("zqfork", "n", E("フォーク").c_str(), E("名詞").c_str(), "") != 0)
                if (++tries == 100)
                    return 24;
            ejmtdic_terminate_for_db();
            return 0;
        });
        EXPECT_EQ(ejt::reap(holder), 0);
        EXPECT_EQ(ejt::reap(editor), 0);
        // The refused add must have left nothing that hinders the later one: the word is in the
        // file, and the file differs from the copy read at the start.
        EXPECT_NE(s.dump().find("zqfork | n |"), std::string::npos) << s.dump();
        EXPECT_NE(ejt::read_file(s.d / "dic/ejuser.eud"), before);
    }
}

TEST(Sharing, WritersAtOnceLoseNoWord)
{
    constexpr int WRITERS = 4, WORDS = 100;
    const std::string tr = E("語");
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        shared s;
        ejt::gate ready, go;
        pid_t kids[WRITERS];
        for (int w = 0; w < WRITERS; ++w)
            kids[w] = ejt::spawn([&, w] {
                if (s.start(mode) != 0)
                    return 10;
                ready.raise();
                if (!go.wait())
                    return 11;
                for (int i = 0; i < WORDS; ++i) {
                    // The letter differs for each writer, giving zqa0 to zqa99 up to zqd0 to
                    // zqd99. No two processes add the same head, so each missing one is a lost
                    // word.
                    std::string head = "zq" + std::string(1, static_cast<char>('a' + w)) + std::to_string(i);
                    int rc, tries = 0;
                    // Only error 104, the lock being busy, is tried again, and the 50th refusal
                    // ends the loop. Any other error stops at once, and both ends leave rc set and
                    // give exit code 12.
                    while ((rc = ejmtdic_dic_add(head.c_str(), "n", tr.c_str(), E("名詞").c_str(), "")) != 0 &&
                           ejmtdic_get_last_error() == 104 && ++tries < 50) {
                    }
                    if (rc != 0)
                        return 12;
                }
                ejmtdic_terminate_for_db();
                return 0;
            });
        // A reader meanwhile: display and analysis never refuse or fault.
        pid_t reader = ejt::spawn([&] {
            if (s.start(mode) != 0)
                return 30;
            ready.raise();
            if (!go.wait())
                return 33;
            for (int i = 0; i < 40; ++i) {
                char *out = nullptr;
                // A display may fail only because the lock is busy; any other failure, or no text
                // without that error, ends the reader.
                if ((ejmtdic_dic_show("sample", &out) != 0 || !out) && ejmtdic_get_last_error() != 104)
                    return 31;
                analysed("sample");
                // What the analysis answers does not matter here; only the error code it leaves is
                // looked at.
                if (ejmtdic_get_last_error() == 213)
                    return 32;
            }
            ejmtdic_terminate_for_db();
            return 0;
        });
        // Every process started before any edits.
        for (int w = 0; w < WRITERS + 1; ++w)
            ASSERT_TRUE(ready.wait());
        for (int w = 0; w < WRITERS + 1; ++w)
            go.raise();
        for (pid_t k : kids)
            EXPECT_EQ(ejt::reap(k), 0);
        EXPECT_EQ(ejt::reap(reader), 0);
        std::string dump = s.dump();
        ASSERT_EQ(dump.rfind("CHECK FAILED", 0), std::string::npos) << dump;
        std::set<std::string> heads;
        size_t at = 0;
        // Each line that begins with zq gives its head, the text up to the first space. The set
        // holds a head once however many lines it has, so 4 times 100 different words must remain.
        for (size_t e; (e = dump.find('\n', at)) != std::string::npos; at = e + 1) {
            std::string line = dump.substr(at, e - at);
            if (line.rfind("zq", 0) == 0)
                heads.insert(line.substr(0, line.find(' ')));
        }
        EXPECT_EQ(heads.size(), static_cast<size_t>(WRITERS * WORDS));
    }
}

} // namespace
