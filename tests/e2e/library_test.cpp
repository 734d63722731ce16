// Whole-library checks: the shared object's export list and the host
// program's behaviour as a command-line filter.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <sys/wait.h>

namespace {

// Runs a shell command; returns its exit status and standard output.
int run(const std::string &cmd, std::string *out = nullptr)
{
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    std::string o;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        o.append(buf, n);
    int st = pclose(p);
    if (out)
        *out = o;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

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

TEST(Host, FilterBehaviour)
{
    const std::string ejmt = EJMT_EXE;
    EXPECT_EQ(run(ejmt + " --help"), 0);
    EXPECT_EQ(run(ejmt + " --version"), 0);
    EXPECT_EQ(run(ejmt + " --no-such-option 2>/dev/null"), 2);
    EXPECT_EQ(run(ejmt + " /no/such/file 2>/dev/null"), 1);
    EXPECT_EQ(run(ejmt + " --dic /no/such/dir - </dev/null 2>/dev/null"), 1);
    std::string out;
    EXPECT_EQ(run("echo 'A short text.' | " + ejmt + " -", &out), 0);
    EXPECT_EQ(run(ejmt + " " + EJ_SOURCE_DIR + "/data/sample.txt --json", &out), 0);
}

} // namespace
