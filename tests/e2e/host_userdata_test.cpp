// The user's own data folder of the host program: analysis and queries use
// the system folder alone until the first edit, which makes the folder
// (mode 0700) with an empty user dictionary; each home then sees its own
// words and not another's, with the system folder read-only and unchanged,
// and reinstalling the system data loses none of them.  `ejmt learn`
// learns into the same folder, never into the current one; --user-dir
// chooses another folder, XDG_DATA_HOME another root.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

#include "support/roview.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

struct homes {
    ejt::tmpdir t;
    std::string sys = t / "sys", io = t / "io";
    bool ro = false;   // the system folder is a read-only mount for every run
    homes()
    {
        install();
        fs::create_directories(io);
        std::string why;
        ro = !ejt::ro_command(ejt::ro_way::mount, sys, "/bin/true", &why).empty();
        if (!ro)
            std::printf("note: the system folder stays writable (%s)\n", why.c_str());
    }
    // The system data as an install leaves them: the sample, nothing else.
    void install()
    {
        fs::remove_all(sys);
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", sys, fs::copy_options::recursive);
        fs::remove_all(sys + "/tmp");
    }
    // ejmt ARGS on `in`, with the given environment, from folder `cwd`.
    ejt::answer run(const std::string &env, const std::string &args, const std::string &in = "",
               const std::string &cwd = "")
    {
        ejt::write_file(io + "/in", in);
        // The subcommand word of `learn` comes first; the folder option after it.
        std::string line = args.rfind("learn", 0) == 0 ? "learn --dic '" + sys + "'" + args.substr(5)
                                                        : "--dic '" + sys + "' " + args;
        ejt::write_file(io + "/run.sh", "cd '" + (cwd.empty() ? io : cwd) + "' && env " + env +
                                            " LANG=C " + EJMT_EXE + " " + line + " <'" + io +
                                            "/in' >'" + io + "/out' 2>'" + io + "/err'; echo $? >'" + io + "/rc'\n");
        fs::remove(io + "/rc");
        std::string why;
        std::string cmd = ro ? ejt::ro_command(ejt::ro_way::mount, sys, io + "/run.sh", &why)
                             : "sh '" + io + "/run.sh'";
        ejt::shell(cmd);
        return ejt::collect_answer(io);
    }
    std::string home(const std::string &name)
    {
        std::string h = t / name;
        fs::create_directories(h);
        return h;
    }
};

std::string env_of(const std::string &home) { return "HOME='" + home + "' XDG_DATA_HOME="; }

TEST(HostUserData, EachHomeSeesItsOwnWords)
{
    homes h;
    const std::string a = h.home("a"), b = h.home("b");
    const std::string text = "I keep a fork and a ladle.\n";
    // Before any edit: the system data alone, and nothing made.
    ejt::answer plain = h.run(env_of(a), "--user-dir none -", text);
    ASSERT_EQ(plain.rc, 0) << plain.err;
    for (const char *q : {"-", "show sample", "kouho sample", "genkei forks"}) {
        ejt::answer x = h.run(env_of(a), q, text);
        EXPECT_EQ(x.rc, 0) << q << x.err;
    }
    ejt::answer none = h.run(env_of(a), "show fork", text);
    EXPECT_EQ(none.rc, 1);
    EXPECT_EQ(none.err, "ejmt: no entry for fork\n");
    EXPECT_EQ(h.run(env_of(a), "-", text).out, plain.out);
    EXPECT_FALSE(fs::exists(a + "/.local")) << "a query made the user folder";
    const auto system = ejt::contents(h.sys);

    ejt::answer r = h.run(env_of(a), "add fork n フォーク 名詞");
    ASSERT_EQ(r.rc, 0) << r.err;
    r = h.run(env_of(b), "add ladle n お玉 名詞");
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string mine = a + "/.local/share/ejmtdic";
    struct stat st;
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char *part : {"ejuser.eud", "tm2_usr", "corpus_db"})
        EXPECT_TRUE(fs::exists(mine + "/" + part)) << part;
    EXPECT_TRUE(ejt::contents(h.sys) == system) << "an edit changed the system folder";

    const std::string fork = "fork\tn\t名詞\n\tフォーク\tフォーク\n", ladle = "ladle\tn\t名詞\n\tお玉\tお玉\n";
    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(h.run(env_of(a), "kouho fork").out, fork);
        EXPECT_EQ(h.run(env_of(a), "kouho ladle").out, "");
        EXPECT_EQ(h.run(env_of(b), "kouho ladle").out, ladle);
        EXPECT_EQ(h.run(env_of(b), "kouho fork").out, "");
        // The sample's own user words are the system folder's, not theirs.
        EXPECT_EQ(h.run(env_of(a), "kouho sample").out, "");
        EXPECT_NE(h.run(env_of(a), "--user-dir none kouho sample").out, "");
        EXPECT_NE(h.run(env_of(a), "show fork").out.find("フォーク"), std::string::npos);
        EXPECT_EQ(h.run(env_of(b), "show fork").out.find("フォーク"), std::string::npos);
    };
    check("after the edits");
    h.install();
    check("after the system data were installed again");

    // A deletion works in the same folder.
    r = h.run(env_of(a), "del fork n フォーク");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(h.run(env_of(a), "kouho fork").out, "");
}

TEST(HostUserData, OtherFoldersAndRoots)
{
    homes h;
    const std::string a = h.home("a");
    // XDG_DATA_HOME names the root, made when missing.
    const std::string xdg = h.t / "xdg/data";
    ejt::answer r = h.run("HOME='" + a + "' XDG_DATA_HOME='" + xdg + "'", "add fork n フォーク 名詞");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(fs::exists(xdg + "/ejmtdic/ejuser.eud"));
    EXPECT_FALSE(fs::exists(a + "/.local"));
    // --user-dir names the folder itself, before or after the command.
    const std::string mine = h.t / "mine";
    r = h.run(env_of(a), "add --user-dir " + mine + " ladle n お玉 名詞");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(h.run(env_of(a), "--user-dir=" + mine + " kouho ladle").out, "ladle\tn\t名詞\n\tお玉\tお玉\n");
    EXPECT_EQ(h.run(env_of(a), "kouho ladle").out, "");
    EXPECT_FALSE(fs::exists(a + "/.local"));
    // No home folder: no place for the user data, said so; queries still work.
    const std::string gone = h.t / "gone";
    r = h.run(env_of(gone), "add fork n フォーク 名詞");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "ejmt: home folder " + gone + " does not exist: no place for the user data (use --user-dir)\n");
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(h.run(env_of(gone), "show reads").rc, 0);
    for (const char *bad : {"--user-dir", "--user-dir="}) {
        r = h.run(env_of(a), std::string(bad));
        EXPECT_EQ(r.rc, 2) << bad;
    }
}

// Learning without --corpus goes to the user folder's corpus_db, whatever
// the current folder, and makes the user folder when missing.
TEST(HostUserData, LearnIntoTheUserFolder)
{
    homes h;
    const std::string a = h.home("a");
    const std::string cwd = h.home("cwd");
    const auto system = ejt::contents(h.sys);
    ejt::answer r = h.run(env_of(a), "learn --name mine -", "The cat reads books about machine translation.\n", cwd);
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string db = a + "/.local/share/ejmtdic/corpus_db/mine.cdb";
    EXPECT_NE(r.out.find("learnt 1 sentence into " + db + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(db));
    EXPECT_TRUE(fs::is_empty(cwd)) << "learning wrote into the current folder";
    EXPECT_TRUE(ejt::contents(h.sys) == system) << "learning changed the system folder";
    // With --user-dir none the dictionary folder is the user folder.
    r = h.run(env_of(a), "learn --user-dir none --name mine -", "The cat reads.\n", cwd);
    if (h.ro) {
        EXPECT_EQ(r.rc, 1);
    } else {
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_TRUE(fs::exists(h.sys + "/corpus_db/mine.cdb"));
    }
}

} // namespace
