// The README's commands that make a dictionary folder, run as they stand:
// the block is taken from the README itself (after its marker line), so the
// two cannot drift apart.  The folder they make holds what build/sample
// holds, byte for byte, and the engine starts on it: the analysis of the
// sample text is the recorded one, and a user's own data folder, a word
// added and a text learnt work from it.  Its quick start is the two commands
// it promises, short enough to read first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/hostproc.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// The fenced block after the README's marker line; "" when there is none.
std::string readme_block()
{
    std::ifstream f(EJ_SOURCE_DIR "/README.md");
    std::string line, block;
    int state = 0;   // 0: before the marker, 1: before the fence, 2: inside
    while (std::getline(f, line)) {
        if (state == 0 && line == "<!-- dictionary folder commands -->")
            state = 1;
        else if (state == 1 && line.rfind("```", 0) == 0)
            state = 2;
        else if (state == 2 && line.rfind("```", 0) == 0)
            return block;
        else if (state == 2)
            block += line + "\n";
    }
    return "";
}

// What an install carries of a data folder: its files, by path below it,
// without the work folder and what runs leave (corpus databases, locks,
// temporary files) and the control file the engine writes itself.
std::set<std::string> data_files(const std::string &dir)
{
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), dir).string();
        std::string name = it->path().filename().string();
        if (rel == "tmp") {
            it.disable_recursion_pending();
            continue;
        }
        auto ends = [&](const char *x) {
            std::string e = x;
            return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
        };
        if (ends(".cdb") || ends(".sav") || ends(".jnl") || ends(".lck") || name.find(".tag-") != std::string::npos ||
            name.find(".tmp") != std::string::npos || name == "custom.ctl" ||
            (name.size() > 5 && name.compare(name.size() - 5, 1, "-") == 0 && ends("tag")))
            continue;
        names.insert(rel + (it->is_directory() ? "/" : ""));
    }
    return names;
}

// The lines of the README's section headed `title`, up to the next section.
std::vector<std::string> readme_section(const std::string &title)
{
    std::ifstream f(EJ_SOURCE_DIR "/README.md");
    std::vector<std::string> lines;
    bool in = false;
    for (std::string line; std::getline(f, line);) {
        if (line.rfind("## ", 0) == 0) {
            if (in)
                break;
            in = line == "## " + title;
        }
        if (in)
            lines.push_back(line);
    }
    return lines;
}

} // namespace

// A newcomer's start: two commands on a fresh machine, what they print and
// what they need, short enough to read before running them; the rest of
// building and testing has a section of its own.
TEST(ReadmeData, QuickStartIsTwoCommands)
{
    std::vector<std::string> qs = readme_section("Quick start");
    ASSERT_FALSE(qs.empty()) << "no Quick start section in the README";
    EXPECT_LT(qs.size(), 50u);
    std::vector<std::string> commands;
    for (const std::string &line : qs)
        if (line.rfind("    ", 0) == 0)
            commands.push_back(line.substr(line.find_first_not_of(' ')));
    EXPECT_EQ(commands, (std::vector<std::string>{"make run", "make test"}));
    EXPECT_FALSE(readme_section("Development and CI").empty());
}

TEST(ReadmeData, CommandsMakeAFolderThatStarts)
{
    std::string block = readme_block();
    ASSERT_NE(block.find("build/ejdata"), std::string::npos) << "no command block in the README";

    // A tree laid out as the source tree after the build, for the commands
    // as the README writes them.
    ejt::tmpdir t;
    fs::create_directories(t / "build");
    fs::create_symlink(EJDATA_EXE, t / "build/ejdata");
    fs::create_symlink(EJ_SOURCE_DIR "/data", t / "data");
    ejt::write_file(t / "make.sh", block);
    std::string out;
    ASSERT_EQ(ejt::run("cd " + t.str() + " && sh -e make.sh 2>&1", &out), 0) << out;

    // Every file of the sample folder, and nothing else, the same bytes.
    std::string mine = t / "mydata", sample = EJ_BINARY_DIR "/sample";
    EXPECT_EQ(data_files(mine), data_files(sample));
    for (const std::string &f : data_files(mine)) {
        if (f.back() == '/')
            continue;
        EXPECT_EQ(ejt::read_file(mine + "/" + f), ejt::read_file(sample + "/" + f)) << f;
    }

    // It starts, and analyses the sample text as recorded.
    ASSERT_EQ(ejt::run(EJMT_EXE " --user-dir none --json --dic " + mine + " " EJ_SOURCE_DIR "/data/sample.txt", &out), 0);
    EXPECT_EQ(out, ejt::read_file(EJ_TEST_DATA_DIR "/golden/sample.json"));

    // A user's own data folder starts from it: a word added, a text learnt
    // into the folder's corpus folder.
    std::string me = t / "me";
    std::string ejmt = EJMT_EXE " --dic " + mine + " --user-dir " + me + " ";
    ASSERT_EQ(ejt::run(ejmt + "add fork n フォーク 名詞 2>&1", &out), 0) << out;
    ASSERT_EQ(ejt::run(ejmt + "show fork", &out), 0);
    EXPECT_NE(out.find("フォーク"), std::string::npos) << out;
    ASSERT_EQ(ejt::run(EJMT_EXE " learn --quiet --dic " + mine + " --user-dir none --corpus " + mine +
                           " --name t " EJ_SOURCE_DIR "/data/sample.txt 2>&1",
                       &out),
              0)
        << out;
    EXPECT_TRUE(fs::exists(mine + "/corpus_db/t.cdb"));
}

// What the README quotes of a start-up that goes on without a damaged patch
// dictionary is what the program prints: each line it prints on standard
// error is in the README, as code, without its leading TAB.
TEST(ReadmeData, ThePatchDictionarysWarningIsQuotedAsPrinted)
{
    ejt::tmpdir t;
    std::string dic = t / "dic";
    fs::copy(EJ_BINARY_DIR "/sample", dic, fs::copy_options::recursive);
    fs::resize_file(dic + "/ejpatch.dic", 4);
    std::string err;
    ASSERT_EQ(ejt::run("echo 'The cat.' | " EJMT_EXE " --user-dir none --dic '" + dic + "' - 2>&1 >/dev/null", &err),
              0);
    std::ifstream f(EJ_SOURCE_DIR "/README.md");
    std::string readme((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = err.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(err.substr(at, nl - at));
    ASSERT_FALSE(lines.empty()) << "nothing said of the damaged patch dictionary";
    for (std::string l : lines) {
        l.erase(0, l.find_first_not_of('\t'));
        EXPECT_NE(readme.find("`" + l + "`"), std::string::npos) << "the README does not quote: " << l;
    }
}
