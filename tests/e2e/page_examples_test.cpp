// The examples of the pages run as written.  Every command of the EXAMPLES
// section of the three man pages, and every `$ ` example of docs/output.md
// and docs/lexicon.md, is run in a scratch copy of the source tree's data
// folder with the built programs on the PATH (and in build/), a home folder
// of its own and a UTF-8 locale, in the order the page gives them; what it
// prints (standard output and error, as a terminal shows them) must be what
// the page shows under it.  The commands and their output are read from the
// page itself, so a page and its test are mended together.  The pages also
// render in any locale: without a warning, the Japanese of the examples
// kept (as code points where the terminal's code has no form for it).  The
// quoted examples of the rule table of docs/rules.md read, with the English
// data set, as the table says.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"
#include "support/missing.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

struct example {
    std::string cmd;   // the command, as the shell reads it
    std::string want;  // what it prints, each line ended by a newline
    int line;          // the page's line of the command
};

// Troff text as it reads on the terminal: the escapes the pages' examples
// use, resolved; *bad names one the test does not know.
std::string untroff(const std::string &t, std::string *bad)
{
    std::string r;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\\') {
            r += t[i];
            continue;
        }
        char c = i + 1 < t.size() ? t[++i] : '\0';
        if (c == '-' || c == 'e')
            r += c == '-' ? '-' : '\\';
        else if (c == '&')
            ;
        else if (c == 'f' && i + 1 < t.size())
            ++i;   // \fB, \fI, \fR, \fP
        else if (c == '(' && t.compare(i + 1, 2, "aq") == 0)
            r += '\'', i += 2;
        else if (c == '(' && t.compare(i + 1, 2, "dq") == 0)
            r += '"', i += 2;
        else if (c == '~' || c == ' ')
            r += ' ';
        else if (bad->empty())
            *bad = t.substr(i - 1, 3);
    }
    return r;
}

// A command that ends in a backslash goes on on the next line.
bool continues(const std::string &cmd) { return !cmd.empty() && cmd.back() == '\\'; }

// The examples of a man page's EXAMPLES section: in its no-fill blocks, a
// line "$ COMMAND" and the lines under it up to the next command or the
// block's end, what the command prints.
std::vector<example> man_examples(const std::string &page, std::string *bad)
{
    std::ifstream f(page);
    std::vector<example> r;
    bool in = false, nofill = false;
    int n = 0;
    for (std::string line; std::getline(f, line);) {
        ++n;
        if (line.rfind(".SH", 0) == 0) {
            in = line == ".SH EXAMPLES";
            continue;
        }
        if (!in)
            continue;
        if (line == ".nf" || line == ".fi") {
            nofill = line == ".nf";
            continue;
        }
        if (!nofill || (!line.empty() && line[0] == '.'))
            continue;
        std::string text = untroff(line, bad);
        if (!r.empty() && continues(r.back().cmd) && r.back().want.empty())
            r.back().cmd += "\n" + text;
        else if (text.rfind("$ ", 0) == 0)
            r.push_back({text.substr(2), "", n});
        else if (!r.empty())
            r.back().want += text + "\n";
    }
    return r;
}

// The examples of a Markdown page: in its indented blocks, a line
// "    $ COMMAND" and the indented (or empty) lines under it.
std::vector<example> md_examples(const std::string &page)
{
    std::ifstream f(page);
    std::vector<example> r;
    bool in = false;
    int n = 0;
    for (std::string line; std::getline(f, line);) {
        ++n;
        bool indented = line.rfind("    ", 0) == 0;
        if (indented && line.compare(4, 2, "$ ") == 0) {
            r.push_back({line.substr(6), "", n});
            in = true;
        } else if (in && indented && continues(r.back().cmd) && r.back().want.empty()) {
            r.back().cmd += "\n" + line.substr(4);
        } else if (in && (indented || line.empty())) {
            r.back().want += (line.empty() ? "" : line.substr(4)) + "\n";
        } else {
            in = false;
        }
    }
    return r;
}

// Without the trailing empty lines, which a page cannot show.
std::string trimmed(std::string s)
{
    while (s.size() >= 2 && s.compare(s.size() - 2, 2, "\n\n") == 0)
        s.pop_back();
    return s;
}

// The English data set of the build, the programs' default folder; "" when
// it is not built.
std::string english_dir()
{
    std::string en = EJ_BINARY_DIR "/english";
    return fs::exists(en + "/ejcom.dic") && fs::exists(en + "/morph.dic") ? en : "";
}

// Runs a page's examples in order in one scratch tree.
void run_examples(const std::string &page, const std::vector<example> &examples)
{
    ASSERT_FALSE(examples.empty()) << page << " shows no example";
    ejt::tmpdir t;
    fs::copy(EJ_SOURCE_DIR "/data", t / "data", fs::copy_options::recursive);
    fs::create_directories(t / "bin");
    fs::create_directories(t / "home");
    fs::create_symlink(EJMT_EXE, t / "bin/ejmt");
    fs::create_symlink(EJDATA_EXE, t / "bin/ejdata");
    fs::create_directories(t / "build");   // as the source tree after the build
    fs::create_symlink(EJMT_EXE, t / "build/ejmt");
    fs::create_symlink(EJDATA_EXE, t / "build/ejdata");
    for (const example &e : examples) {
        SCOPED_TRACE(page + ":" + std::to_string(e.line) + ": $ " + e.cmd);
        ejt::write_file(t / "example.sh", e.cmd + "\n");
        std::string out;
        ejt::run("cd " + t.str() + " && env -u XDG_DATA_HOME -u EJMT_DICDIR HOME=" + t.str() +
                     "/home PATH=" + t.str() + "/bin:/usr/bin:/bin LC_ALL=C.UTF-8 sh example.sh 2>&1",
                 &out);
        EXPECT_EQ(trimmed(out), trimmed(e.want));
    }
}

std::string man_page(const char *name) { return std::string(EJ_SOURCE_DIR "/docs/man/") + name; }

} // namespace

TEST(PageExamples, EjdataRunsAsWritten)
{
    std::string bad;
    std::vector<example> ex = man_examples(man_page("ejdata.1"), &bad);
    EXPECT_EQ(bad, "") << "an escape the examples' reader does not know";
    run_examples("ejdata.1", ex);
}

TEST(PageExamples, DataFormatsRunAsWritten)
{
    std::string bad;
    std::vector<example> ex = man_examples(man_page("ejmtdic-data.5"), &bad);
    EXPECT_EQ(bad, "") << "an escape the examples' reader does not know";
    run_examples("ejmtdic-data.5", ex);
}

// The analysis examples show the programs' default, the English data set.
TEST(PageExamples, EjmtRunsAsWritten)
{
    if (english_dir().empty())
        GTEST_SKIP() << EJ_BINARY_DIR "/english not built: `make english` builds it (needs the package wordnet-base)";
    std::string bad;
    std::vector<example> ex = man_examples(man_page("ejmt.1"), &bad);
    EXPECT_EQ(bad, "") << "an escape the examples' reader does not know";
    run_examples("ejmt.1", ex);
}

TEST(PageExamples, OutputFormatsRunAsWritten)
{
    if (english_dir().empty())
        GTEST_SKIP() << EJ_BINARY_DIR "/english not built: `make english` builds it (needs the package wordnet-base)";
    run_examples("output.md", md_examples(EJ_SOURCE_DIR "/docs/output.md"));
}

// The summary line of the sample lexicon's build.
TEST(PageExamples, LexiconRunsAsWritten)
{
    run_examples("lexicon.md", md_examples(EJ_SOURCE_DIR "/docs/lexicon.md"));
}

// The reader of the examples reads what the pages write: the commands, a
// command over two lines, the lines it prints, the escapes resolved.
TEST(PageExamples, ReaderTakesCommandsAndTheirOutput)
{
    ejt::tmpdir t;
    ejt::write_file(t / "x.1", ".TH X 1\n.SH DESCRIPTION\n.nf\n$ not an example\n.fi\n.SH EXAMPLES\nText.\n"
                               ".PP\n.nf\n$ echo \\(aqa\\-b\\(aq \\e\n      c\na-b c\n$ true\n"
                               "$ printf \\(aqx\\et\\en\\(aq\n\\&.\tx\n.fi\n.SH SEE ALSO\n");
    std::string bad;
    std::vector<example> ex = man_examples(t / "x.1", &bad);
    EXPECT_EQ(bad, "");
    ASSERT_EQ(ex.size(), 3u);
    EXPECT_EQ(ex[0].cmd, "echo 'a-b' \\\n      c");
    EXPECT_EQ(ex[0].want, "a-b c\n");
    EXPECT_EQ(ex[1].cmd, "true");
    EXPECT_EQ(ex[1].want, "");
    EXPECT_EQ(ex[2].cmd, "printf 'x\\t\\n'");
    EXPECT_EQ(ex[2].want, ".\tx\n");
    ejt::write_file(t / "y.1", ".SH EXAMPLES\n.nf\n$ echo \\(lqa\\(rq\n.fi\n");
    man_examples(t / "y.1", &bad);
    EXPECT_EQ(bad, "\\(l");
    ejt::write_file(t / "x.md", "Text\n\n    $ echo a\n    a\n\n    b\n\nMore.\n    $ true\n");
    ex = md_examples(t / "x.md");
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_EQ(ex[0].cmd, "echo a");
    EXPECT_EQ(trimmed(ex[0].want), "a\n\nb\n");
    EXPECT_EQ(ex[1].cmd, "true");
}

// Each page renders as man renders it, in the C locale (on an ASCII
// terminal) and in a UTF-8 one, without a warning; in the C locale the
// Japanese of its examples stands as code points, in UTF-8 as itself.
TEST(PageExamples, PagesRenderInAnyLocale)
{
    if (ejt::run("command -v groff >/dev/null 2>&1") != 0)
        EJT_MISSING("groff not found (Debian: groff-base)");
    const struct {
        const char *page, *ascii, *utf8;
    } cases[] = {
        {"ejmt.1", "$ ejmt add fork n <U+30D5><U+30A9><U+30FC><U+30AF> <U+540D><U+8A5E>",
         "$ ejmt add fork n フォーク 名詞"},
        {"ejdata.1", "cat | n | <U+732B>", "cat | n | 猫"},
        {"ejmtdic-data.5", "run | vi | <U+8D70><U+308B> | sec0=tw", "run | vi | 走る | sec0=tw"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        for (const char *device : {"ascii", "utf8"}) {
            SCOPED_TRACE(device);
            std::string locale = std::string(device) == "ascii" ? "C" : "C.UTF-8";
            // As man-db runs it: the page's coding read by preconv (-k),
            // tables (-t), every warning on.
            std::string cmd = "LC_ALL=" + locale + " groff -k -t -man -T" + device + " -ww -rLL=78n " +
                              man_page(c.page) + " 2>&1 >/dev/null";
            std::string warnings, text;
            EXPECT_EQ(ejt::run(cmd, &warnings), 0);
            EXPECT_EQ(warnings, "");
            EXPECT_EQ(ejt::run("LC_ALL=" + locale + " groff -k -t -man -T" + device + " -rLL=78n " +
                                   man_page(c.page) + " 2>/dev/null",
                               &text),
                      0);
            EXPECT_NE(text.find(std::string(device) == "ascii" ? c.ascii : c.utf8), std::string::npos) << text;
        }
    }
}

// Where "She's gone." puts its end node and the readings after it, with the
// English data set (the default) and the sample data, is what ejmt(1) and
// docs/output.md say.
TEST(PageExamples, EndNodeOfShesGoneAsThePagesSay)
{
    std::string en = english_dir();
    if (en.empty())
        GTEST_SKIP() << EJ_BINARY_DIR "/english not built: `make english` builds it (needs the package wordnet-base)";
    auto flat = [](const std::string &path) {
        std::string r;
        for (char c : ejt::read_file(path))
            if (!std::isspace(static_cast<unsigned char>(c)) || (!r.empty() && r.back() != ' '))
                r += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
        return r;
    };
    std::string man = flat(man_page("ejmt.1")), md = flat(EJ_SOURCE_DIR "/docs/output.md");
    for (const std::string &dic : {en, std::string(EJ_BINARY_DIR "/sample")}) {
        SCOPED_TRACE(dic);
        size_t records = 0, end = 0;
        for (const std::vector<std::string> &f : ejt::analyse_rows(dic, "She's gone.\n", "lattice")) {
            if (f.size() < 2 || f[0] == "EOS")
                continue;
            if (records > 0 && f[1].empty() && end == 0)
                end = records;
            ++records;
        }
        ASSERT_GT(end, 0u);
        ASSERT_LT(end + 1, records) << "no reading after the end node";
        std::string after = "records " + std::to_string(end + 1) + " to " + std::to_string(records - 1);
        std::string node = "record " + std::to_string(end) + " of " + std::to_string(records);
        for (const std::string *page : {&man, &md}) {
            EXPECT_NE(page->find(after), std::string::npos) << (page == &man ? "ejmt(1)" : "output.md") << ": " << after;
            EXPECT_NE(page->find(node), std::string::npos) << (page == &man ? "ejmt(1)" : "output.md") << ": " << node;
        }
    }
}

namespace {

// One quoted example of the rule table of docs/rules.md: the text, the
// readings "base/pos" its chosen path must hold and those it must not
// ("not" before them).
struct rule_example {
    std::string rule, text;
    std::vector<std::string> want, unwanted;
};

// The examples of the table's third column: `"TEXT" [(NOTE)]: READINGS`,
// several of them separated by ";"; a reading is base/pos, its base in
// double quotes when it holds a blank ("used to"/adj).  *bad names the
// first row the reader cannot take.
std::vector<rule_example> rule_table_examples(const std::string &page, std::string *bad)
{
    std::ifstream f(page);
    std::vector<rule_example> r;
    bool in = false;
    for (std::string line; std::getline(f, line);) {
        if (line.rfind("| rule |", 0) == 0) {
            in = true;
            continue;
        }
        if (!in || line.rfind("|---", 0) == 0)
            continue;
        if (line.rfind("| `", 0) != 0) {
            in = false;
            continue;
        }
        size_t c1 = line.find(" | "), c2 = c1 == std::string::npos ? c1 : line.find(" | ", c1 + 3);
        size_t end = line.rfind(" |");
        if (c2 == std::string::npos || end <= c2) {
            if (bad->empty())
                *bad = line;
            continue;
        }
        std::string rule = line.substr(2, c1 - 2), cell = line.substr(c2 + 3, end - c2 - 3);
        size_t at = 0, examples = 0;
        while ((at = cell.find('"', at)) != std::string::npos) {
            size_t close = cell.find('"', at + 1);
            size_t colon = close == std::string::npos ? close : cell.find(':', close);
            if (colon == std::string::npos)
                break;
            rule_example e{rule, cell.substr(at + 1, close - at - 1), {}, {}};
            // The readings run to the next example ("; \"") or the cell's end.
            size_t stop = cell.find("; \"", colon);
            std::string list = cell.substr(colon + 1, stop == std::string::npos ? std::string::npos : stop - colon - 1);
            bool negative = false;
            for (size_t i = 0; i < list.size();) {
                if (list[i] == ' ' || list[i] == ',') {
                    ++i;
                    continue;
                }
                size_t j = i;
                if (list[i] == '"')
                    j = list.find('"', i + 1);
                j = j == std::string::npos ? list.size() : list.find_first_of(" ,", j);
                std::string item = list.substr(i, j == std::string::npos ? std::string::npos : j - i);
                i = j == std::string::npos ? list.size() : j;
                if (item == "not") {
                    negative = true;
                    continue;
                }
                if (item.size() > 1 && item[0] == '"') {
                    size_t q = item.find('"', 1);
                    item = item.substr(1, q - 1) + item.substr(q + 1);
                }
                (negative ? e.unwanted : e.want).push_back(item);
            }
            if (e.want.empty() && bad->empty())
                *bad = line;
            r.push_back(e);
            ++examples;
            at = stop == std::string::npos ? cell.size() : stop + 2;
        }
        if (examples == 0 && bad->empty())
            *bad = line;
    }
    return r;
}

} // namespace

// Every example of the rule table reads, with the English data set, as the
// table says: each example is a paragraph of its own, and what its line's
// words are read as must hold the readings the table gives and none of
// those it rules out.
TEST(PageExamples, RuleTableReadsAsWritten)
{
    std::string en = english_dir();
    if (en.empty()) {
        if (access("/usr/share/wordnet/index.noun", R_OK) != 0)
            EJT_MISSING("no WordNet (Debian: wordnet-base): the English data set cannot be built");
        GTEST_SKIP() << EJ_BINARY_DIR "/english not built: `make english` builds it";
    }
    std::string bad;
    std::vector<rule_example> ex = rule_table_examples(EJ_SOURCE_DIR "/docs/rules.md", &bad);
    EXPECT_EQ(bad, "") << "a row whose example the reader cannot take";
    ASSERT_GE(ex.size(), 30u) << "docs/rules.md: the rule table was not found";
    std::string text;
    for (const rule_example &e : ex)
        text += e.text + "\n\n";
    // The readings "base/pos" of each input line.
    std::vector<std::vector<std::string>> lines(2 * ex.size() + 1);
    for (const std::vector<std::string> &f : ejt::analyse_rows(en, text, "tokens")) {
        size_t n = f.size() > 7 ? std::strtoul(f[7].c_str(), nullptr, 10) : 0;
        if (n > 0 && n < lines.size())
            lines[n].push_back(f[1] + "/" + f[2]);
    }
    for (size_t i = 0; i < ex.size(); ++i) {
        const rule_example &e = ex[i];
        const std::vector<std::string> &got = lines[2 * i + 1];
        std::string path;
        for (const std::string &g : got)
            path += (path.empty() ? "" : " ") + g;
        auto holds = [&](const std::string &r) {
            for (const std::string &g : got)
                if (g == r)
                    return true;
            return false;
        };
        for (const std::string &w : e.want)
            EXPECT_TRUE(holds(w)) << e.rule << ": \"" << e.text << "\": no " << w << " in " << path;
        for (const std::string &u : e.unwanted)
            EXPECT_FALSE(holds(u)) << e.rule << ": \"" << e.text << "\": " << u << " in " << path;
    }
}
