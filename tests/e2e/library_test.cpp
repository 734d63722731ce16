// Whole-library checks: the shared object's export list and the host
// program's behaviour as a command-line filter.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"

namespace {

using ejt::run;

TEST(Library, ExportsExactlyTheTwentyFiveFunctions)
{
    std::string out;
    ASSERT_EQ(run(std::string("nm -D --defined-only ") + EJMTDIC_SO + " | awk '{print $3}'", &out), 0);
    std::set<std::string> got;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t e = out.find('\n', pos);
        std::string s = out.substr(pos, e - pos);
        if (!s.empty())
            got.insert(s);
        pos = e == std::string::npos ? out.size() : e + 1;
    }
    const std::set<std::string> want = {
        "ejmtdic_change_custom_name", "ejmtdic_dic_add", "ejmtdic_dic_del",
        "ejmtdic_dic_del_kouho", "ejmtdic_dic_genkei", "ejmtdic_dic_m_pos", "ejmtdic_dic_show",
        "ejmtdic_dic_y_pos", "ejmtdic_done_init", "ejmtdic_enable_morphana",
        "ejmtdic_exec_morphana", "ejmtdic_get_err_msg", "ejmtdic_get_last_error",
        "ejmtdic_init_create_database", "ejmtdic_initialize", "ejmtdic_initialize_for_db",
        "ejmtdic_make_db", "ejmtdic_morphana_corpus", "ejmtdic_pcstring", "ejmtdic_renew_db",
        "ejmtdic_set_custom_name", "ejmtdic_term_create_database", "ejmtdic_terminate",
        "ejmtdic_terminate_for_db", "ejmtdic_trans"};
    EXPECT_EQ(got, want);
}

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

std::vector<std::string> fields_of(const std::string &line)
{
    std::vector<std::string> v;
    size_t pos = 0;
    for (;;) {
        size_t t = line.find('\t', pos);
        v.push_back(line.substr(pos, t - pos));
        if (t == std::string::npos)
            return v;
        pos = t + 1;
    }
}

TEST(Host, FilterBehaviour)
{
    const std::string ejmt = EJMT_EXE;
    std::string out;
    EXPECT_EQ(run(ejmt + " --help", &out), 0);
    EXPECT_EQ(out.rfind("usage: ejmt", 0), 0u) << out;
    EXPECT_EQ(run(ejmt + " --version", &out), 0);
    EXPECT_EQ(out, "ejmt " EJMT_VERSION_TEXT "\n");
    EXPECT_EQ(run(ejmt + " --no-such-option 2>/dev/null", &out), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run(ejmt + " /no/such/file 2>/dev/null", &out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run(ejmt + " --dic /no/such/dir - </dev/null 2>/dev/null", &out), 1);
    EXPECT_EQ(out, "");
    // Output that cannot be written is a failure, said on standard error.
    EXPECT_EQ(run(ejmt + " --help 2>&1 >/dev/full | grep -c 'cannot write to standard output'", &out), 0);
    EXPECT_EQ(out, "1\n");
    EXPECT_EQ(run(ejmt + " --help >/dev/full 2>/dev/null"), 1);
    EXPECT_EQ(run("echo 'A cat.' | " + ejmt + " - >/dev/full 2>/dev/null"), 1);

    // One sentence: one line per node (nine fields: node, word, text,
    // position, span, part of speech, class, inflection, properties), the
    // words of the text among them in their order, then the path.
    EXPECT_EQ(run("echo 'A short text.' | " + ejmt + " -", &out), 0);
    std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 3u) << out;
    EXPECT_EQ(lines.back().rfind("EOS\t", 0), 0u) << out;
    std::vector<std::string> words;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        std::vector<std::string> f = fields_of(lines[i]);
        ASSERT_EQ(f.size(), 9u) << lines[i];
        EXPECT_EQ(f[0], std::to_string(i)) << lines[i];
        if (!f[2].empty() && (words.empty() || words.back() != f[2]))
            words.push_back(f[2]);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"a", "short", "text", "."})) << out;

    // JSON: one object per sentence of the sample, numbered from 1.
    EXPECT_EQ(run(ejmt + " " + EJ_SOURCE_DIR + "/data/sample.txt --json", &out), 0);
    lines = lines_of(out);
    ASSERT_GE(lines.size(), 3u) << out;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("{\"sentence\":" + std::to_string(i + 1) + ",", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].back(), '}') << lines[i];
        EXPECT_NE(lines[i].find("\"nodes\":[{\"node\":0,"), std::string::npos) << lines[i];
    }
}

// Private registry roots of host processes killed before they could
// clean up are removed by the next run; those of live processes are kept,
// and a normal run leaves nothing of its own.
TEST(Host, LeftoverKeyFoldersAreCleanedUp)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "ejhostXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    std::string tmp = tmpl;
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    auto plant = [&](pid_t pid) {
        std::string root = tmp + "/ejmt-reg-" + std::to_string(pid) + "-abcdef";
        EXPECT_EQ(mkdir(root.c_str(), 0700), 0);
        EXPECT_EQ(mkdir((root + "/ejmt").c_str(), 0700), 0);
        for (const char *f : {"/ejmt.key", "/ejmt/EJ.key"})
            if (FILE *fp = fopen((root + f).c_str(), "w"))
                fclose(fp);
        return root;
    };
    std::string dead = plant(gone), live = plant(getpid());
    std::string out;
    EXPECT_EQ(run("echo 'A cat.' | TMPDIR=" + tmp + " " + EJMT_EXE + " - >/dev/null", &out), 0);
    struct stat st;
    EXPECT_NE(stat(dead.c_str(), &st), 0);
    EXPECT_EQ(stat(live.c_str(), &st), 0);
    int left = 0;
    if (DIR *d = opendir(tmp.c_str())) {
        while (dirent *e = readdir(d))
            left += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(left, 1);   // the live one
    std::filesystem::remove_all(tmp);
}

} // namespace
