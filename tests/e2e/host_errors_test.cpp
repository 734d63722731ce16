// The host's errors give their reason and, where others would, it goes
// on: several inputs with one that cannot be read, a failure log that
// cannot be written, work and corpus folders that are read-only, missing
// or on a full disk, a misspelled option, a part of speech that does not
// exist, texts in another code.  Real processes on real files; a full or
// read-only disk is a small file system of the test's own, mounted in a
// mount namespace of the child (the cases are skipped, with the reason,
// where this machine cannot make one, and fail under CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/account.h"
#include "support/missing.h"
#include "support/roview.h"
#include "support/scratch.h"
#include "support/settings_damage.h"

namespace {

namespace fs = std::filesystem;

struct errs {
    ejt::tmpdir t;
    std::string io = t / "io";
    errs() { fs::create_directories(io); }

    // Runs the shell command line `cmd` (ejmt stands for the program) with
    // `setup` run first in a mount namespace of its own when not empty.
    ejt::answer run(const std::string &cmd, const std::string &setup = "")
    {
        std::string line = "E='" + std::string(EJMT_EXE) + "'; ( " + cmd + " ) >'" + io + "/out' 2>'" + io +
                           "/err'; echo $? >'" + io + "/rc'\n";
        if (!setup.empty())
            line = "mount --make-rprivate / && " + setup + " && " + line;
        ejt::write_file(io + "/run.sh", line);
        fs::remove(io + "/rc");
        ejt::shell(setup.empty() ? "sh '" + io + "/run.sh'" : "unshare -m sh '" + io + "/run.sh'");
        return ejt::collect_answer(io);
    }
};

// "" when a mount namespace with a small file system of its own can be
// made here, else the reason.
std::string no_namespace()
{
    ejt::tmpdir t;
    std::string probe = t / "m";
    fs::create_directories(probe);
    if (ejt::shell("unshare -m sh -c \"mount --make-rprivate / && mount -t tmpfs -o size=16k tmpfs '" + probe +
                   "'\" 2>/dev/null") != 0)
        return "no mount namespace here (needs unshare and mount, Debian: util-linux and mount, and the right to make one)";
    return "";
}

// A mount of a small file system at `dir`, made full; and one of `dir`
// read-only.
std::string full_at(const std::string &dir, const char *size = "64k")
{
    return "mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + dir + "' && (dd if=/dev/zero of='" + dir +
           "/fill' bs=4k count=4096 2>/dev/null; true)";
}
std::string readonly_at(const std::string &dir)
{
    return "mount --bind '" + dir + "' '" + dir + "' && mount -o remount,ro,bind '" + dir + "'";
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(HostErrors, SeveralInputsGoOnPastOneThatCannotBeRead)
{
    errs h;
    ejt::write_file(h.io + "/a.txt", "The cat sleeps.\n");
    ejt::write_file(h.io + "/b.txt", "A dog runs.\n");
    ejt::answer a = h.run("cd '" + h.io + "' && $E --user-dir none --format tokens a.txt missing.txt b.txt");
    EXPECT_EQ(a.rc, 1) << a.err;
    EXPECT_TRUE(has(a.out, "cat\tcat")) << a.out;
    EXPECT_TRUE(has(a.out, "dog\tdog")) << "the input after the missing one was not read:\n" << a.out;
    EXPECT_TRUE(has(a.err, "ejmt: missing.txt: No such file or directory\n")) << a.err;
    EXPECT_TRUE(has(a.err, "ejmt: 1 of 3 inputs could not be read: missing.txt\n")) << a.err;
    // The first one missing too.
    a = h.run("cd '" + h.io + "' && $E --user-dir none --format tokens missing.txt b.txt");
    EXPECT_EQ(a.rc, 1);
    EXPECT_TRUE(has(a.out, "dog\tdog")) << a.out;
}

TEST(HostErrors, AMisspelledOptionIsNamedWithTheNearestOne)
{
    errs h;
    const struct {
        const char *args, *said;
    } cases[] = {
        {"--formats tokens", "ejmt: unknown option '--formats' (did you mean '--format'?)\n"
                             "Try 'ejmt --help' for more information.\n"},
        {"--format=tokens --lnes", "ejmt: unknown option '--lnes' (did you mean '--lines'?)\n"},
        {"learn --corpsu x", "ejmt learn: unknown option '--corpsu' (did you mean '--corpus'?)\n"
                             "Try 'ejmt learn --help' for more information.\n"},
        {"--no-such-option", "ejmt: unknown option '--no-such-option'\n"},
    };
    for (const auto &c : cases) {
        ejt::answer a = h.run("$E --user-dir none " + std::string(c.args) + " </dev/null");
        EXPECT_EQ(a.rc, 2) << c.args;
        EXPECT_EQ(a.err.rfind(c.said, 0), 0u) << c.args << ": " << a.err;
    }
    // An option the name begins still counts, as getopt takes it.
    ejt::write_file(h.io + "/a.txt", "The cat sleeps.\n");
    ejt::answer a = h.run("$E --user-dir none --form tokens '" + h.io + "/a.txt'");
    EXPECT_EQ(a.rc, 0) << a.err;
    EXPECT_TRUE(has(a.out, "cat\tcat\tn")) << a.out;
}

TEST(HostErrors, APartOfSpeechThatDoesNotExistIsNamed)
{
    errs h;
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", h.t / "dic", fs::copy_options::recursive);
    ejt::answer a = h.run("$E --dic '" + h.t / "dic" + "' --user-dir none add fork x フォーク 名詞");
    EXPECT_EQ(a.rc, 1);
    EXPECT_TRUE(has(a.err, "ejmt: add refused: 'x' is not a part of speech (the parts of speech, by name or code: "
                           "名詞 (n), 固有名詞 (nam), "))
        << a.err;
    EXPECT_TRUE(has(a.err, "文 (s))")) << a.err;
    EXPECT_FALSE(has(a.err, "dictioanry")) << a.err;
    // A translation with verb endings: still the part of speech, not the class.
    a = h.run("$E --dic '" + h.t / "dic" + "' --user-dir none add fork xv ふぉーくる 名詞");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.err.rfind("ejmt: add refused: 'xv' is not a part of speech (", 0), 0u) << a.err;
    // The names and codes there are are taken.
    for (const char *pos : {"n", "名詞"}) {
        a = h.run("$E --dic '" + h.t / "dic" + "' --user-dir none add fork " + pos + " フォーク 名詞");
        EXPECT_EQ(a.rc, 0) << pos << ": " << a.err;
    }
}

// mpos lists the parts of speech as add takes them, name and code, the
// same pairs a refused add names.
TEST(HostErrors, MposListsTheNamesAndCodesAddTakes)
{
    errs h;
    ejt::answer list = h.run("$E --dic '" + std::string(EJ_BINARY_DIR) + "/sample' --user-dir none mpos");
    ejt::answer bad = h.run("$E --dic '" + std::string(EJ_BINARY_DIR) + "/sample' --user-dir none add fork x "
                            "フォーク 名詞");
    EXPECT_EQ(list.rc, 0) << list.err;
    EXPECT_EQ(list.out.rfind("名詞\tn\n固有名詞\tnam\n", 0), 0u) << list.out;
    std::string from_list, from_error;
    for (size_t at = 0, nl; (nl = list.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = list.out.substr(at, nl - at);
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << "no code: " << line;
        from_list += (from_list.empty() ? "" : ", ") + line.substr(0, tab) + " (" + line.substr(tab + 1) + ")";
    }
    std::string head = "by name or code: ";
    size_t at = bad.err.find(head);
    ASSERT_NE(at, std::string::npos) << bad.err;
    from_error = bad.err.substr(at + head.size(), bad.err.find(")\n", at) - at - head.size());
    EXPECT_EQ(from_list, from_error);
}

TEST(HostErrors, TextsInAnotherCodeAreToldWhatTheyAre)
{
    errs h;
    ejt::write_file(h.io + "/plain.txt", "The cat sleeps.\n");
    ejt::write_file(h.io + "/bom.txt", "\xEF\xBB\xBFThe cat sleeps.\n");
    ejt::write_file(h.io + "/le.txt", std::string("\xFF\xFET\0h\0e\0\n\0", 10));
    ejt::write_file(h.io + "/be.txt", std::string("\xFE\xFF\0T\0h\0e\0\n", 10));
    ejt::write_file(h.io + "/latin1.txt", "The caf\xE9 is open.\n");
    ejt::answer plain = h.run("$E --user-dir none --format tokens '" + h.io + "/plain.txt'");
    ejt::answer bom = h.run("$E --user-dir none --format tokens '" + h.io + "/bom.txt'");
    EXPECT_EQ(bom.rc, 0);
    EXPECT_EQ(bom.err, "");
    // The same words, at the file's own byte offsets (the mark counts).
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), "The\tthe\tdet\tDET\t\t0\t3\t1") << plain.out;
    EXPECT_EQ(bom.out.substr(0, bom.out.find('\n')), "The\tthe\tdet\tDET\t\t3\t3\t1") << bom.out;
    EXPECT_NE(bom.out.find("sleeps\tsleep\tvi\tVB\t3SP\t11\t6\t1\n"), std::string::npos) << bom.out;
    for (const char *f : {"le.txt", "be.txt"}) {
        ejt::answer a = h.run("$E --user-dir none --format tokens '" + h.io + "/" + f + "'");
        EXPECT_EQ(a.rc, 1) << f;
        EXPECT_EQ(a.out, "") << f;
        EXPECT_TRUE(has(a.err, f + std::string(" is UTF-16 text (it starts with a UTF-16 ") +
                                   (f[0] == 'l' ? "little" : "big") + "-endian byte-order mark), not UTF-8"))
            << a.err;
        EXPECT_TRUE(has(a.err, "iconv -f UTF-16 -t UTF-8 '" + h.io + "/" + f + "'")) << a.err;
    }
    ejt::answer a = h.run("$E --user-dir none --format tokens - <'" + h.io + "/le.txt'");
    EXPECT_EQ(a.rc, 1);
    EXPECT_TRUE(has(a.err, "standard input is UTF-16 text")) << a.err;
    // The mark is looked for at the input's start only: a short first line
    // that a slow pipe hands over alone leaves a mark on the next line a
    // character of the text, never passed over as the input's.
    a = h.run("(printf 'a\\n'; sleep .3; printf '\\357\\273\\277The cat sat.\\n') | "
              "$E --user-dir none --lines --format tokens");
    EXPECT_EQ(a.rc, 0) << a.err;
    EXPECT_TRUE(has(a.out, "a\ta\tdet\tDET\t\t0\t1\t1\n")) << a.out;
    EXPECT_TRUE(has(a.out, "The\tthe\tdet\tDET\t\t3\t3\t2\n")) << a.out;
    EXPECT_TRUE(has(a.err, "standard input:2: byte offset 2: '\xEF\xBB\xBF' (U+FEFF) has no EUC-JP form")) << a.err;
    // At the start, a mark is still passed over however the pipe hands it.
    a = h.run("(printf '\\357'; sleep .3; printf '\\273\\277The cat sat.\\n') | $E --user-dir none --format tokens");
    EXPECT_EQ(a.rc, 0) << a.err;
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(a.out.substr(0, a.out.find('\n')), "The\tthe\tdet\tDET\t\t3\t3\t1") << a.out;
    // And a UTF-16 mark is told however the pipe hands it, one byte at a time.
    for (const char *f : {"le.txt", "be.txt"}) {
        a = h.run("od -An -v -to1 '" + h.io + "/" + f + "' | tr -s ' \\n' '\\n\\n' | grep . | "
                  "while read b; do printf \"\\\\$b\"; sleep .05; done | $E --user-dir none --format tokens");
        EXPECT_EQ(a.rc, 1) << f;
        EXPECT_EQ(a.out, "") << f;
        EXPECT_TRUE(has(a.err, std::string("standard input is UTF-16 text (it starts with a UTF-16 ") +
                                   (f[0] == 'l' ? "little" : "big") + "-endian byte-order mark)"))
            << f << ": " << a.err;
    }
    a = h.run("$E --user-dir none --format tokens '" + h.io + "/latin1.txt'");
    EXPECT_EQ(a.rc, 0);
    EXPECT_TRUE(has(a.err, "invalid UTF-8 \\xE9") && has(a.err, "iconv -f latin1")) << a.err;
}

// An input whose first block is not text is refused as a marked UTF-16
// text is: its name, what it looks like, the iconv command where one fits;
// the other inputs are still read.  A text with a few stray NUL or control
// bytes still reads.
TEST(HostErrors, InputThatIsNotTextIsRefused)
{
    errs h;
    auto wide = [](const std::string &text, int width, bool big) {
        std::string o;
        for (char c : text) {
            std::string unit(static_cast<size_t>(width), '\0');
            unit[big ? width - 1 : 0] = c;
            o += unit;
        }
        return o;
    };
    // Bytes as compressed data has them: every value alike (a fixed
    // sequence, no NUL at all).
    std::string noise;
    for (uint32_t x = 1; noise.size() < 4096;) {
        x = x * 1103515245u + 12345u;
        if (char b = static_cast<char>(x >> 24))
            noise += b;
    }
    const std::string text = "The cat sat on the mat.\nA dog ran.\n";
    const struct {
        const char *name;
        std::string bytes;
        std::string said;   // "" reads
    } cases[] = {
        {"u16le", wide(text, 2, false),
         "u16le is UTF-16 text without a byte-order mark (little-endian: every other byte is NUL), not UTF-8; "
         "convert it first: iconv -f UTF-16LE -t UTF-8 'IO/u16le' > 'IO/u16le.utf8'\n"},
        {"u16be", wide(text, 2, true), "u16be is UTF-16 text without a byte-order mark (big-endian: every other "
                                       "byte is NUL), not UTF-8; convert it first: iconv -f UTF-16BE -t UTF-8 "},
        {"u32le", wide(text, 4, false), "u32le is UTF-32 text without a byte-order mark (little-endian: three "
                                        "bytes of every four are NUL), not UTF-8; convert it first: iconv -f "
                                        "UTF-32LE -t UTF-8 'IO/u32le'"},
        {"u32be", wide(text, 4, true), "u32be is UTF-32 text without a byte-order mark (big-endian: three bytes "
                                       "of every four are NUL), not UTF-8; convert it first: iconv -f UTF-32BE"},
        {"program", ejt::read_file(EJMT_EXE), "program is an ELF program or library, not text ("},
        {"noise", noise, "noise is binary data, not text ("},
        {"nulls", std::string(300, '\0') + text, "nulls is binary data, not text (300 of its first 335 bytes are NUL); it is not read\n"},
        {"stray NUL", std::string("The cat\0 sat.\n", 14) + text, ""},
        {"control bytes", "A cat sleeps.\n\n\x01\x03\x05\n\n" + text, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string f = h.io + "/" + (c.said.empty() ? "text" : c.name);
        ejt::write_file(f, c.bytes);
        ejt::write_file(h.io + "/a.txt", "One bird sings.\n");
        ejt::answer a = h.run("cd '" + h.io + "' && $E --user-dir none --format tokens a.txt '" + f + "' a.txt");
        EXPECT_TRUE(has(a.out, "bird\tbird")) << "the other inputs were not read:\n" << a.out;
        if (c.said.empty()) {
            EXPECT_EQ(a.rc, 0) << a.err;
            EXPECT_TRUE(has(a.out, "cat\tcat")) << a.out;
            continue;
        }
        std::string said = c.said;
        for (size_t at; (at = said.find("IO")) != std::string::npos;)
            said.replace(at, 2, h.io);
        EXPECT_EQ(a.rc, 1);
        EXPECT_TRUE(has(a.err, "ejmt: " + h.io + "/" + said)) << a.err;
        EXPECT_TRUE(has(a.err, "ejmt: 1 of 3 inputs could not be read: " + f + "\n")) << a.err;
        EXPECT_FALSE(has(a.out, "cat")) << a.out;
        EXPECT_FALSE(has(a.err, "NUL byte;")) << a.err;
    }
    // With -z a NUL ends a paragraph, no part of the text: records of one
    // letter each (a UTF-16 text to the eye) are read; a program is not, nor
    // a text with a UTF-16 mark.
    std::string letters, alphabet;
    for (int i = 0; i < 20; ++i)
        letters += std::string("I\0", 2);
    for (char c = 'a'; c <= 'z'; ++c)
        alphabet += std::string(1, c) + '\0';
    for (const std::string &records : {letters, alphabet, std::string("a\0I\0", 4)}) {
        ejt::write_file(h.io + "/records", records);
        ejt::answer z = h.run("$E --user-dir none -z --format tokens <'" + h.io + "/records'");
        EXPECT_EQ(z.rc, 0) << z.err;
        EXPECT_EQ(z.err, "");
        EXPECT_EQ(std::count(z.out.begin(), z.out.end(), '\0'), static_cast<long>(records.size() / 2)) << z.out;
        EXPECT_TRUE(has(z.out, records[0] + ("\t" + records.substr(0, 1)))) << z.out;
    }
    ejt::answer z = h.run("$E --user-dir none -z --format tokens '" + std::string(EJMT_EXE) + "'");
    EXPECT_EQ(z.rc, 1);
    EXPECT_TRUE(has(z.err, " is an ELF program or library, not text (")) << z.err;
    EXPECT_EQ(z.out, "");
    ejt::write_file(h.io + "/marked", "\xFF\xFE" + wide(text, 2, false));
    z = h.run("$E --user-dir none -z --format tokens <'" + h.io + "/marked'");
    EXPECT_EQ(z.rc, 1);
    EXPECT_TRUE(has(z.err, "standard input is UTF-16 text (it starts with a UTF-16 little-endian byte-order mark)"))
        << z.err;
    // However a slow pipe hands it, one byte at a time.
    ejt::write_file(h.io + "/le", wide("The cat.\n", 2, false));
    ejt::answer a = h.run("od -An -v -to1 '" + h.io + "/le' | tr -s ' \\n' '\\n\\n' | grep . | "
                          "while read b; do printf \"\\\\$b\"; sleep .05; done | "
                          "$E --user-dir none --lines --format tokens");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.out, "");
    EXPECT_TRUE(has(a.err, "ejmt: standard input is UTF-16 text without a byte-order mark (little-endian: every "
                           "other byte is NUL), not UTF-8; convert it first: iconv -f UTF-16LE -t UTF-8\n"))
        << a.err;
}

// A zip archive of one member stored as it is (no compression), as the
// zip tools write it: a member header, the text, the folder and its end.
std::string stored_zip(const std::string &name, const std::string &text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : text) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    auto le = [](uint32_t v, int n) {
        std::string o;
        for (int i = 0; i < n; ++i)
            o += static_cast<char>((v >> (8 * i)) & 0xFF);
        return o;
    };
    auto size = static_cast<uint32_t>(text.size());
    auto nlen = static_cast<uint32_t>(name.size());
    std::string common = le(10, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0x21, 2) + le(crc, 4) + le(size, 4) +
                         le(size, 4) + le(nlen, 2) + le(0, 2);
    std::string member = "PK\x03\x04" + common + name + text;
    std::string folder = "PK\x01\x02" + le(0x031E, 2) + common + le(0, 2) + le(0, 2) + le(0, 2) +
                         le(0x81A40000u, 4) + le(0, 4) + name;
    return member + folder + "PK\x05\x06" + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) +
           le(static_cast<uint32_t>(folder.size()), 4) + le(static_cast<uint32_t>(member.size()), 4) + le(0, 2);
}

// The start of an input gets the same verdict from a file as from a pipe
// that hands it over in two pieces, the first a whole line (or a
// byte-order mark): what follows the line (or the mark) still counts.  A refused input stops the lines at the point of
// refusal and teaches learn nothing; a text whose first line alone looks
// like no text is read as its file is.
TEST(HostErrors, TheStartGetsTheSameVerdictHoweverItArrives)
{
    errs h;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "The cat sat on the mat. A dog ran to the door.\n";
    std::string be;
    for (char c : text)
        be += std::string(1, '\0') + c;
    const struct {
        const char *name;
        std::string bytes;
        size_t first;        // bytes in the pipe's first piece
        std::string said;    // "" reads
    } cases[] = {
        {"a line, then a program", "Hi\n" + ejt::read_file(EJMT_EXE), 3, "standard input is binary data, not text ("},
        // A UTF-8 byte-order mark is passed over, and what follows it judged.
        {"a mark, then a program", "\xEF\xBB\xBF" + ejt::read_file(EJMT_EXE), 3,
         "standard input is an ELF program or library, not text ("},
        {"a mark and a line, then a program", "\xEF\xBB\xBFHi\n" + ejt::read_file(EJMT_EXE), 6,
         "standard input is binary data, not text ("},
        {"a mark, then a text", "\xEF\xBB\xBF" + text, 51, ""},
        {"a line, then UTF-16BE", "Hi.\n" + be, 4, "standard input is UTF-16 text without a byte-order mark ("},
        {"a zip archive of a stored text", stored_zip("a.txt", "\n" + text + text + text), 47,
         "standard input is a zip archive, not text (it starts with a zip signature); it is not read\n"},
        {"NUL bytes in the first line alone", std::string("a\0b\0\n", 5) + text, 5, ""},
        {"a text", text, 48, ""},
    };
    std::string c = h.t / "c";
    fs::create_directories(c);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        std::string f = h.io + "/input";
        ejt::write_file(f, k.bytes);
        std::string pipe = "(head -c " + std::to_string(k.first) + " '" + f + "'; sleep .3; tail -c +" +
                           std::to_string(k.first + 1) + " '" + f + "') | ";
        ejt::answer file = h.run("$E --user-dir none --lines --format tokens <'" + f + "'");
        ejt::answer piped = h.run(pipe + "$E --user-dir none --lines --format tokens");
        EXPECT_EQ(piped.rc, file.rc) << piped.err;
        EXPECT_EQ(piped.err, file.err);
        if (k.said.empty()) {
            EXPECT_EQ(file.rc, 0) << file.err;
            EXPECT_EQ(piped.out, file.out);
            EXPECT_TRUE(has(file.out, "cat\tcat")) << file.out;
            continue;
        }
        EXPECT_EQ(file.rc, 1);
        EXPECT_EQ(file.out, "");
        EXPECT_EQ(file.err.rfind("ejmt: " + k.said, 0), 0u) << file.err;
        EXPECT_FALSE(has(piped.out, "cat\tcat")) << "lines past the refusal went out:\n" << piped.out;
        ejt::answer learnt = h.run(pipe + "$E --user-dir none learn --corpus '" + c + "'");
        EXPECT_EQ(learnt.rc, 1) << learnt.out;
        EXPECT_EQ(learnt.err.rfind("ejmt learn: " + k.said, 0), 0u) << learnt.err;
        EXPECT_FALSE(fs::exists(c + "/corpus_db")) << "the refused input made a database";
    }
    // A zip archive is named from a file too, with or without -z.
    ejt::write_file(h.io + "/a.zip", stored_zip("a.txt", text + text + text));
    for (const char *opt : {"", "-z "}) {
        ejt::answer a = h.run("$E --user-dir none " + std::string(opt) + "'" + h.io + "/a.zip'");
        EXPECT_EQ(a.rc, 1) << opt;
        EXPECT_EQ(a.err, "ejmt: " + h.io + "/a.zip is a zip archive, not text (it starts with a zip signature); it "
                                         "is not read\n");
    }
}

// A byte-order mark that more bytes can make another one is waited for,
// however a pipe hands it: UTF-16LE's mark begins UTF-32LE's, and with -z
// the NUL bytes that begin UTF-32BE's would each end a record.
TEST(HostErrors, AMarkIsToldWhole)
{
    errs h;
    ejt::answer a = h.run("(printf '\\377\\376'; sleep .3; printf '\\0\\0T\\0\\0\\0\\n\\0\\0\\0') | "
                          "$E --user-dir none --lines --format tokens");
    EXPECT_EQ(a.rc, 1);
    EXPECT_TRUE(has(a.err, "standard input is UTF-32 text (it starts with a UTF-32 little-endian byte-order mark)"))
        << a.err;
    a = h.run("(printf '\\0'; sleep .3; printf '\\0\\376\\377\\0\\0\\0T\\0\\0\\0\\n') | "
              "$E --user-dir none -z --format tokens");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.out, "") << "records went out before the mark";
    EXPECT_TRUE(has(a.err, "standard input is UTF-32 text (it starts with a UTF-32 big-endian byte-order mark)"))
        << a.err;
}

// A failure log that cannot be written is said to be so, and the files a
// failed start-up missed are still listed on standard error.
TEST(HostErrors, AnUnwritableLogKeepsTheListOnStandardError)
{
    errs h;
    fs::create_directories(h.t / "empty");
    ejt::answer a = h.run("$E --user-dir none --log /no/such/folder/init.log --dic '" + h.t / "empty" +
                          "' </dev/null");
    EXPECT_EQ(a.rc, 1);
    EXPECT_TRUE(has(a.err, "ejmt: --log /no/such/folder/init.log cannot be written: No such file or directory"))
        << a.err;
    EXPECT_TRUE(has(a.err, "not found: " + h.t / "empty" + "/ejcustom.dic")) << a.err;
    // A log that can be written takes the list, and standard error keeps it.
    a = h.run("$E --user-dir none --log '" + h.io + "/init.log' --dic '" + h.t / "empty" + "' </dev/null");
    EXPECT_EQ(a.rc, 1);
    EXPECT_FALSE(has(a.err, "cannot be written")) << a.err;
    EXPECT_TRUE(has(a.err, "not found: " + h.t / "empty" + "/ejcustom.dic")) << a.err;
}

// What cannot serve is refused with its reason, and what can serve is taken
// without a word: a folder given to cdbdump; a failure log that is a
// character device (taken, as it never holds an open or a write), a FIFO
// (never waited on) or a folder; a user folder named by --user-dir and
// another by --set EJPATH_USER (a usage error naming both, nothing made),
// where one folder named twice is taken; a link in the place of a file
// that is never opened through one, told as a link with where it points.
TEST(HostErrors, WhatCannotServeIsToldWhy)
{
    errs h;
    fs::create_directories(h.io + "/folder");
    ASSERT_EQ(::mkfifo((h.io + "/fifo").c_str(), 0644), 0);
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", h.t / "dic", fs::copy_options::recursive);
    ejt::write_file(h.io + "/a.txt", "The cat sleeps.\n");
    const std::string dic = "$E --dic '" + h.t / "dic" + "' ", in = " '" + h.io + "/a.txt' </dev/null";
    const std::string a = h.t / "a", b = h.t / "b", j = h.t / "c/corpus_db";
    const struct {
        const char *what;
        std::string cmd;
        int rc;
        std::string said;   // standard error, whole
    } cases[] = {
        {"cdbdump of a folder", "$E cdbdump '" + h.io + "/folder'", 1,
         "ejmt cdbdump: " + h.io + "/folder is a folder, not a corpus database\n"},
        {"log on /dev/null", dic + "--user-dir none --log /dev/null --format tokens" + in, 0, ""},
        {"log on a FIFO", "timeout 60 " + dic + "--user-dir none --log '" + h.io + "/fifo' --format tokens" + in, 0,
         "ejmt: --log " + h.io + "/fifo cannot be written: it is a FIFO; a failed start-up is reported here alone\n"},
        {"log on a folder", dic + "--user-dir none --log '" + h.io + "/folder' --format tokens" + in, 0,
         "ejmt: --log " + h.io + "/folder cannot be written: it is a folder; a failed start-up is reported here "
         "alone\n"},
        {"two user folders for add",
         dic + "--user-dir '" + a + "' --set EJPATH_USER='" + b + "' add fork n フォーク 名詞", 2,
         "ejmt: --user-dir " + a + " and --set EJPATH_USER=" + b + " name two different user data folders (name one "
         "of them)\nTry 'ejmt --help' for more information.\n"},
        {"two user folders for learn", dic + "learn -q --set EJPATH_USER='" + b + "' --user-dir=none" + in, 2,
         "ejmt: --user-dir none and --set EJPATH_USER=" + b + " name two different user data folders (name one "
         "of them)\nTry 'ejmt --help' for more information.\n"},
        {"two user folders for the analysis", dic + "--set EJPATH_USER= --user-dir '" + a + "' --format tokens" + in, 2,
         "ejmt: --user-dir " + a + " and --set EJPATH_USER= name two different user data folders (name one of "
         "them)\nTry 'ejmt --help' for more information.\n"},
        {"dangling link as the journal", "mkdir -p '" + j + "' && ln -s gone.jnl '" + j + "/corpus.jnl' && " + dic +
             "--user-dir none learn -q --corpus '" + h.t / "c" + "'" + in, 1,
         "ejmt learn: renewal failed: error 1502: Fail to renew corpus database\nejmt learn: " + j +
             "/corpus.jnl: is a dangling link to gone.jnl\n"},
        {"one user folder named twice", "cd '" + h.t.str() + "' && " + dic + "--user-dir a --set EJPATH_USER='" + a +
             "/' add fork n フォーク 名詞", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ejt::answer r = h.run(c.cmd);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_EQ(r.err, c.said);
        if (c.rc == 2) {
            EXPECT_FALSE(fs::exists(a) || fs::exists(b)) << "a user folder was made";
        }
    }
    EXPECT_TRUE(fs::is_regular_file(a + "/ejuser.eud")) << "the folder named twice took no add";
    EXPECT_FALSE(fs::exists(b));
}

// The source folder data/ named as the dictionary folder: the engine's own
// text, the file it missed, and that the compiled folder is the sample
// data beside the program.
TEST(HostErrors, TheSourceFolderNamesTheCompiledOne)
{
    errs h;
    std::string src = EJ_SOURCE_DIR, sample = std::string(EJ_BINARY_DIR) + "/sample";
    std::string shown = sample.rfind(src + "/", 0) == 0 ? sample.substr(src.size() + 1) : sample;
    ejt::answer a = h.run("cd '" + src + "' && $E --user-dir none -d data show went");
    EXPECT_EQ(a.rc, 1);
    EXPECT_EQ(a.out, "");
    EXPECT_TRUE(has(a.err, "ejmt: initialize failed: error 211: Fail to open custom.dic\n")) << a.err;
    EXPECT_TRUE(has(a.err, "ejmt: not found: " + src + "/data/ejcustom.dic\n")) << a.err;
    EXPECT_TRUE(has(a.err, "ejmt: data is a folder of sources (ejcustom.txt, not the compiled ejcustom.dic): the "
                           "compiled folder is " + shown + " (--dic " + shown + ")\n"))
        << a.err;
    // An empty folder is no folder of sources.
    fs::create_directories(h.t / "empty");
    a = h.run("$E --user-dir none -d '" + h.t / "empty" + "' show went");
    EXPECT_EQ(a.rc, 1);
    EXPECT_FALSE(has(a.err, "folder of sources")) << a.err;
}

// A settings dictionary damaged in a default (one byte of "_Null_") fails
// the start-up naming itself and the value that failed, writes no control
// file, and once the sound file is back the next start-up works.
TEST(HostErrors, ADamagedSettingsDefaultIsNamedAndStaysOutOfTheControlFile)
{
    errs h;
    std::string dic = h.t / "dic";
    fs::copy(EJ_BINARY_DIR "/sample", dic, fs::copy_options::recursive);
    fs::remove(dic + "/custom.ctl");
    const std::string good = ejt::read_file(dic + "/ejcustom.dic");
    const std::string bad = ejt::damaged_null_default(good);
    ASSERT_FALSE(bad.empty());
    ejt::write_file(dic + "/ejcustom.dic", bad);
    const std::string run = "$E --user-dir none --dic '" + dic + "' show went";
    ejt::answer a = h.run(run);
    EXPECT_EQ(a.rc, 1);
    EXPECT_TRUE(has(a.err, "ejmt: " + dic + "/ejcustom.dic: DICT_COMM_OPTIONAL _Nu\xE6l_ is the default here; it names " +
                               dic + "/_Nu\xE6l_.dic, a dictionary that cannot be opened\n"))
        << a.err;
    EXPECT_FALSE(has(a.err, "custom.ctl")) << a.err;
    EXPECT_FALSE(fs::exists(dic + "/custom.ctl"));
    ejt::write_file(dic + "/ejcustom.dic", good);
    a = h.run(run);
    EXPECT_EQ(a.rc, 0) << a.err;
    EXPECT_EQ(a.err, "");
}

TEST(HostErrors, WorkFoldersThatCannotBeWrittenSayWhy)
{
    std::string why = no_namespace();
    if (!why.empty())
        EJT_MISSING(why);
    errs h;
    std::string ro = h.t / "ro", full = h.t / "full";
    fs::create_directories(ro);
    fs::create_directories(full);
    ejt::write_file(h.io + "/a.txt", "The cat sleeps.\n");
    const std::string in = " '" + h.io + "/a.txt'";
    const struct {
        std::string setup, cmd, said;
    } cases[] = {
        {readonly_at(ro), "$E --user-dir none --tmpdir '" + ro + "/work'" + in,
         "ejmt: work folder " + ro + "/work cannot be created: Read-only file system (name another with --tmpdir)\n"},
        {readonly_at(ro), "$E --user-dir none --tmpdir '" + ro + "'" + in,
         "ejmt: work folder " + ro + " cannot be written: Read-only file system (name another with --tmpdir)\n"},
        {readonly_at(ro), "TMPDIR='" + ro + "' $E --user-dir none" + in,
         "ejmt: cannot create a private registry root in " + ro +
             ": Read-only file system (set TMPDIR to a folder you may write)\n"},
        {full_at(full, "16k"), "TMPDIR='" + full + "' $E --user-dir none" + in,
         "No space left on device (free some space there, or set TMPDIR to another folder)\n"},
    };
    for (const auto &c : cases) {
        ejt::answer a = h.run(c.cmd, c.setup);
        EXPECT_EQ(a.rc, 1) << c.cmd << ": " << a.err;
        EXPECT_TRUE(has(a.err, c.said)) << c.cmd << ":\n" << a.err;
        EXPECT_EQ(a.out, "");
    }
}

TEST(HostErrors, LearnNamesWhatIsMissingAndAFullDisk)
{
    errs h;
    ejt::write_file(h.io + "/a.txt", "The cat sleeps on the mat.\n");
    // The folder named is what is missing, not its corpus_db.
    ejt::answer a = h.run("cd '" + h.io + "' && $E --user-dir none learn --corpus lc3 a.txt");
    EXPECT_EQ(a.rc, 1);
    EXPECT_TRUE(has(a.err, "ejmt learn: corpus folder lc3: No such file or directory (make it first")) << a.err;
    EXPECT_FALSE(has(a.err, "lc3/corpus_db")) << a.err;
    EXPECT_FALSE(fs::exists(h.io + "/lc3"));

    std::string why = no_namespace();
    if (!why.empty())
        EJT_MISSING(why);
    std::string full = h.t / "full";
    fs::create_directories(full);
    // A disk with room for the header of a database but not for the
    // database: the reason, and no database of no sentence left behind
    // (the guards' lock file stays, as it always does).
    a = h.run("$E --user-dir none learn --corpus '" + full + "' '" + h.io + "/a.txt'; r=$?; ls -aR '" + full +
                  "' >'" + h.io + "/left'; exit $r",
              "mount -t tmpfs -o size=1m tmpfs '" + full + "'");
    EXPECT_EQ(a.rc, 1) << a.err;
    EXPECT_TRUE(has(a.err, full + "/corpus_db/corpus.cdb: No space left on device: a corpus database takes 64 MB"))
        << a.err;
    EXPECT_TRUE(has(a.err, "free some space, or name a folder on another disk with --corpus")) << a.err;
    std::string left = ejt::read_file(h.io + "/left");
    EXPECT_FALSE(has(left, "corpus.cdb")) << left;
    EXPECT_TRUE(has(left, "corpus.lck")) << left;
}

// A learn whose database cannot be opened names the file and the system's
// reason, on standard error and in the failure log, and leaves no database
// of its own; a name that is no file name in corpus_db is refused first.
TEST(HostErrors, ALearnThatCannotOpenItsDatabaseSaysWhy)
{
    errs h;
    ejt::write_file(h.io + "/a.txt", "The cat sleeps on the mat.\n");
    const std::string learn = "$E --user-dir none learn -q --log '" + h.io + "/log' --corpus ";
    const struct {
        const char *what;
        std::string prepare;   // shell commands run in the corpus folder C
        std::string args;      // after "--corpus C"
        int rc;
        std::string said;
        bool logged;           // the path is in the failure log
    } cases[] = {
        {"dangling link as the lock file", "mkdir corpus_db && ln -s nowhere corpus_db/corpus.lck", "", 1,
         "/corpus_db/corpus.lck: is a dangling link to nowhere\n", true},
        {"link to a file as the lock file", "mkdir corpus_db && touch f && ln -s ../f corpus_db/corpus.lck", "", 1,
         "/corpus_db/corpus.lck: is a link to ../f\n", true},
        {"folder as the lock file", "mkdir -p corpus_db/corpus.lck", "", 1, "/corpus_db/corpus.lck: is a directory\n",
         true},
        {"folder as the database", "mkdir -p corpus_db/corpus.cdb", "", 1, "/corpus_db/corpus.cdb: is a directory\n",
         true},
        {"file-size limit", "ulimit -f 100", "", 1,
         "/corpus_db/corpus.cdb: file too large: the database is 64 MB long while it is open, and files may only "
         "grow to ",
         true},
        {"name leaving the folder", "", " --name ../x", 2,
         "ejmt learn: --name needs a file name in corpus_db (no '/', not '.' or '..'), not '../x'\n", false},
        {"name in a folder", "", " --name a/b", 2, "not 'a/b'\n", false},
        {"empty name", "", " --name ''", 2, "ejmt learn: --name needs a database name\n", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = h.t / ("c" + std::to_string(n++));
        fs::create_directories(dir);
        fs::remove(h.io + "/log");
        ejt::answer a = h.run("cd '" + dir + "' && " + (c.prepare.empty() ? "true" : c.prepare) + " && " + learn +
                              "'" + dir + "'" + c.args + " '" + h.io + "/a.txt'");
        EXPECT_EQ(a.rc, c.rc) << a.err;
        EXPECT_TRUE(has(a.err, c.said)) << a.err;
        if (c.logged) {
            EXPECT_TRUE(has(a.err, "ejmt learn: open the database failed: error 1500")) << a.err;
            EXPECT_TRUE(has(a.err, "ejmt learn: " + dir + c.said)) << a.err;
            EXPECT_TRUE(has(ejt::read_file(h.io + "/log"), dir + c.said.substr(0, c.said.find(": ")))) << a.err;
        }
        EXPECT_FALSE(fs::is_regular_file(dir + "/corpus_db/corpus.cdb")) << "a database was left";
        EXPECT_FALSE(fs::exists(dir + "/x.cdb") || fs::exists(dir + "/corpus_db/.cdb"));
    }

    std::string why = no_namespace();
    if (!why.empty())
        EJT_MISSING(why);
    // A corpus_db that cannot be written (as installed data read-only).
    std::string ro = h.t / "ro";
    fs::create_directories(ro + "/corpus_db");
    ejt::answer a = h.run(learn + "'" + ro + "' '" + h.io + "/a.txt'", readonly_at(ro + "/corpus_db"));
    EXPECT_EQ(a.rc, 1) << a.err;
    EXPECT_TRUE(has(a.err, "ejmt learn: " + ro + "/corpus_db/corpus.lck: read-only file system\n")) << a.err;
    // A database that exists, on a disk that has filled since: the room it
    // needs to grow, not the words about a new database.
    std::string full = h.t / "full";
    fs::create_directories(full);
    a = h.run(learn + "'" + full + "' '" + h.io + "/a.txt' && dd if=/dev/zero of='" + full +
                  "/fill' bs=64k count=2000 2>/dev/null; " + learn + "'" + full + "' '" + h.io +
                  "/a.txt'; r=$?; cp '" + full + "/corpus_db/corpus.cdb' '" + h.io + "/after.cdb'; exit $r",
              "mount -t tmpfs -o size=66m tmpfs '" + full + "'");
    EXPECT_EQ(a.rc, 1) << a.err;
    EXPECT_TRUE(has(a.err, "/corpus_db/corpus.cdb: no space left on device: the database is 64 MB long while it is "
                           "open, and "))
        << a.err;
    EXPECT_FALSE(has(a.err, "from the start")) << a.err;
    // The database learnt before is kept, at its own length.
    auto size = fs::file_size(h.io + "/after.cdb");
    EXPECT_GT(size, 40200u);
    EXPECT_LT(size, 1u << 20);
}

// A corpus_db that the user may not write: the lock file the open cannot
// make is named with the reason.  A real account of the test's own.
TEST(HostErrors, ALearnIntoAFolderTheUserMayNotWriteSaysWhy)
{
    ejt::account user("l");
    if (!user.made)
        EJT_MISSING(user.why);
    errs h;
    ::chmod(h.t.path.c_str(), 0755);
    std::string exe = ejt::ejmt_copy(h.t / "bin");
    // The data in the test's folder too: the build tree may lie where only
    // its owner can search.
    const std::string dic = h.t / "dic";
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", dic, fs::copy_options::recursive);
    ASSERT_EQ(ejt::shell("chmod -R a+rX '" + dic + "'"), 0);
    if (std::string far = ejt::unreachable_for(dic, user.uid, user.gid); !far.empty())
        EJT_MISSING(far);
    std::string c = h.t / "c", own = h.t / "own";
    fs::create_directories(c + "/corpus_db");
    fs::create_directories(own);
    ejt::write_file(own + "/a.txt", "The cat sleeps on the mat.\n");
    ASSERT_EQ(::chown(own.c_str(), user.uid, user.gid), 0);
    ::chmod(own.c_str(), 0700);
    ::chmod(c.c_str(), 0755);
    ::chmod((c + "/corpus_db").c_str(), 0755);
    ejt::answer a = h.run("setpriv --reuid=" + std::to_string(user.uid) + " --regid=" + std::to_string(user.gid) +
                          " --clear-groups env HOME=/nonexistent XDG_DATA_HOME= LANG=C TMPDIR='" + own + "' " + exe +
                          " --user-dir none --dic '" + dic + "' --set EJLOCKDIR='" + own + "/locks' learn -q --tmpdir '" + own +
                          "' --corpus '" + c + "' '" + own + "/a.txt'");
    EXPECT_EQ(a.rc, 1) << a.err;
    EXPECT_TRUE(has(a.err, "ejmt learn: " + c + "/corpus_db/corpus.lck: permission denied\n")) << a.err;
    EXPECT_TRUE(fs::is_empty(c + "/corpus_db"));
}

// A refused learn leaves what was there before as it was: an input that is
// not UTF-8 text is refused before anything is made; a database that
// cannot be opened leaves the guards' lock file, which is never removed
// (a process that had opened it just before would lock the old file beside
// one locking a new one), and a corpus_db that is a file is named.
TEST(HostErrors, ARefusedLearnLeavesNothingBehind)
{
    errs h;
    ejt::write_file(h.io + "/le.txt", std::string("T\0h\0e\0 \0c\0a\0t\0.\0\n\0", 18));
    ejt::write_file(h.io + "/a.txt", "The cat sleeps on the mat.\n");
    std::string c = h.t / "c";
    fs::create_directories(c);
    ejt::answer a = h.run("$E --user-dir none learn --corpus '" + c + "' '" + h.io + "/le.txt'");
    EXPECT_EQ(a.rc, 1);
    EXPECT_TRUE(has(a.err, "iconv -f UTF-16LE -t UTF-8 '" + h.io + "/le.txt'")) << a.err;
    EXPECT_FALSE(fs::exists(c + "/corpus_db")) << "the refused input made a database";
    // Something else in the database's place: refused by the engine.
    fs::create_directories(c + "/corpus_db/corpus.cdb");
    a = h.run("$E --user-dir none learn --corpus '" + c + "' '" + h.io + "/a.txt'");
    EXPECT_EQ(a.rc, 1) << a.err;
    EXPECT_TRUE(has(a.err, "open the database failed")) << a.err;
    EXPECT_TRUE(fs::is_regular_file(c + "/corpus_db/corpus.lck")) << "the lock file was removed";
    EXPECT_TRUE(fs::is_directory(c + "/corpus_db/corpus.cdb"));
    // A learn that works still keeps its lock file.
    fs::remove(c + "/corpus_db/corpus.cdb");
    a = h.run("$E --user-dir none learn --corpus '" + c + "' '" + h.io + "/a.txt'");
    EXPECT_EQ(a.rc, 0) << a.err;
    EXPECT_TRUE(fs::exists(c + "/corpus_db/corpus.lck"));
    // A file in the place of corpus_db.
    std::string f = h.t / "f";
    fs::create_directories(f);
    ejt::write_file(f + "/corpus_db", "x");
    a = h.run("$E --user-dir none learn --corpus '" + f + "' '" + h.io + "/a.txt'");
    EXPECT_EQ(a.rc, 1) << a.err;
    EXPECT_TRUE(has(a.err, "ejmt learn: cannot use " + f + "/corpus_db: Not a directory\n")) << a.err;
    EXPECT_EQ(ejt::read_file(f + "/corpus_db"), "x");
}

// Two learns started at once on a corpus folder without corpus_db: the one
// whose mkdir comes second finds the folder the other just made, and uses
// it.  Each learn's mkdir of corpus_db is held back (strace's delay) until
// both have looked for the folder.
TEST(HostErrors, LearnsStartedAtOnceShareTheFolderOneOfThemMade)
{
    if (ejt::shell("strace -qq -o /dev/null true 2>/dev/null") != 0)
        EJT_MISSING("strace cannot trace here (Debian: strace, and the right to ptrace)");
    errs h;
    ejt::write_file(h.io + "/a.txt", "The cat sleeps on the mat.\n");
    std::string c = h.t / "c";
    fs::create_directories(c);
    // The leak check of a sanitizer build cannot run under a tracer.
    std::string one = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                      "strace -f -qq -o /dev/null -P '" + c + "/corpus_db' -e trace=mkdir -e inject=mkdir:delay_enter=300000 "
                      "$E --user-dir none learn -q --corpus '" + c + "' '" + h.io + "/a.txt'";
    ejt::answer a = h.run("(" + one + ") & (" + one + "); r=$?; wait $! && exit $r");
    EXPECT_EQ(a.rc, 0) << a.err;
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(a.out, "learnt 1 sentence into " + c + "/corpus_db/corpus.cdb\n"
                     "learnt 1 sentence into " + c + "/corpus_db/corpus.cdb\n");
}

// An add that the disk has no room for names the user dictionary and the
// system's reason, on standard error and in the failure log, as learn
// does; the dictionary is as it was.
TEST(HostErrors, AnAddOnAFullDiskSaysWhy)
{
    std::string why = no_namespace();
    if (!why.empty())
        EJT_MISSING(why);
    errs h;
    std::string full = h.t / "full", dic = full + "/dic", work = h.io + "/work";
    fs::create_directories(full);
    fs::create_directories(work);
    // Inside the namespace: a small file system with a copy of the sample,
    // filled; the dictionary's bytes are kept aside to compare.
    std::string setup = "mount -t tmpfs -o size=1m tmpfs '" + full + "' && cp -r '" + EJ_BINARY_DIR + "/sample' '" +
                        dic + "' && cp '" + dic + "/ejuser.eud' '" + h.io + "/before.eud' && (dd if=/dev/zero of='" +
                        full + "/fill' bs=4k count=4096 2>/dev/null; true)";
    ejt::answer a = h.run("$E --user-dir none --tmpdir '" + work + "' --log '" + h.io + "/init.log' --dic '" + dic +
                              "' add fork n フォーク 名詞; r=$?; cmp -s '" + dic + "/ejuser.eud' '" + h.io +
                              "/before.eud' && echo same >'" + h.io + "/same'; exit $r",
                          setup);
    EXPECT_EQ(a.rc, 1) << a.err;
    std::string said = dic + "/ejuser.eud: the edit cannot be written: no space left on device (the file is as it was)";
    EXPECT_TRUE(has(a.err, "ejmt: add refused: result -1: error 410: Fail to add to a user dictionary\n")) << a.err;
    EXPECT_TRUE(has(a.err, "ejmt: " + said + "\n")) << a.err;
    std::string log = ejt::read_file(h.io + "/init.log");
    EXPECT_TRUE(has(log, dic + "/ejuser.eud\tthe edit cannot be written: no space left on device")) << log;
    EXPECT_TRUE(fs::exists(h.io + "/same")) << "the dictionary changed";
}

// Runs ejmt with `args`, its standard input from IO/in, in a forked child
// that first limits the size a file may grow to (`ulimit -f`) to `limit`
// bytes: the answer, rc 128 + the signal when one ended it.
ejt::answer run_limited(const std::string &io, const std::vector<std::string> &args, rlim_t limit)
{
    std::fflush(nullptr);
    pid_t p = ::fork();
    if (p == 0) {
        int in = ::open((io + "/in").c_str(), O_RDONLY);
        int out = ::open((io + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open((io + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        struct rlimit rl = {limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
            ::_exit(126);
        ::signal(SIGXFSZ, SIG_DFL);
        std::vector<std::string> copy = args;
        std::string exe = EJMT_EXE;
        std::vector<char *> argv{exe.data()};
        for (std::string &a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int st = 0;
    ejt::answer a;
    if (p > 0 && ::waitpid(p, &st, 0) == p)
        a.rc = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    a.out = ejt::read_file(io + "/out");
    a.err = ejt::read_file(io + "/err");
    return a;
}

// An edit under a file-size limit below the user dictionary's size names
// the limit and the file, exits 1 and leaves the dictionary and its
// folder as they were, no temporary among them: add, del and a batch.
TEST(HostErrors, AnEditUnderAFileSizeLimitSaysWhyAndLeavesNothing)
{
    errs h;
    std::string dic = h.t / "dic", work = h.io + "/work", eud = dic + "/ejuser.eud";
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", dic, fs::copy_options::recursive);
    fs::create_directories(work);
    const auto before = ejt::contents(dic);
    const std::string said = "ejmt: " + eud + ": the edit cannot be written: file too large: the user dictionary is " +
                             std::to_string((fs::file_size(eud) + 1023) >> 10) +
                             " KB, and files may only grow to 10 KB here (ulimit -f); the file is as it was\n";
    const struct {
        std::vector<std::string> edit;
        std::string in, refused, out;
    } cases[] = {
        {{"add", "fork", "n", "フォーク", "名詞"}, "", "ejmt: add refused: result -1: error 410: ", ""},
        {{"del", "sample", "n", "見本"}, "", "ejmt: del refused: result -1: error 412: ", ""},
        {{"batch"}, "add\tfork\tn\tフォーク\t名詞\n", "ejmt: add refused: result -1: error 410: ", ".\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit[0]);
        ejt::write_file(h.io + "/in", c.in);
        std::vector<std::string> args = {"--user-dir", "none", "--tmpdir", work, "--log", h.io + "/init.log",
                                         "--dic", dic};
        args.insert(args.end(), c.edit.begin(), c.edit.end());
        ejt::answer a = run_limited(h.io, args, 10 << 10);
        EXPECT_EQ(a.rc, 1) << a.err;
        EXPECT_EQ(a.out, c.out);
        EXPECT_TRUE(has(a.err, c.refused)) << a.err;
        EXPECT_TRUE(has(a.err, said)) << a.err;
        EXPECT_TRUE(ejt::contents(dic) == before) << "the dictionary folder changed";
    }
    // The first edit of a user whose folder holds no user dictionary yet:
    // the copy of the master stops in the same way.
    std::string mine = h.t / "mine";
    ejt::answer a = run_limited(h.io, {"--user-dir", mine, "--tmpdir", work, "--dic", dic, "add", "fork", "n",
                                       "フォーク", "名詞"},
                                10 << 10);
    EXPECT_EQ(a.rc, 1) << a.err;
    EXPECT_TRUE(has(a.err, "/ejuser.eud: " + std::string(std::strerror(EFBIG)) + ": the user dictionary is " +
                               std::to_string((fs::file_size(dic + "/ejuser.master") + 1023) >> 10) +
                               " KB, and files may only grow to 10 KB here (ulimit -f)\n"))
        << a.err;
    for (const auto &[path, bytes] : ejt::contents(mine))
        EXPECT_TRUE(bytes == "<folder>") << path << " was left";
    EXPECT_TRUE(ejt::contents(dic) == before) << "the dictionary folder changed";
}

// A FIFO where the control file's lock tag goes is named with what it is,
// as a link there is, not taken for a lock another process holds.
TEST(HostErrors, AFifoAtTheControlFilesTagIsNamed)
{
    errs h;
    std::string dic = h.t / "dic";
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", dic, fs::copy_options::recursive);
    std::string tag = dic + "/C.tag-custom";
    for (const char *what : {"fifo", "link"}) {
        SCOPED_TRACE(what);
        fs::remove(tag);
        if (what[0] == 'f')
            ASSERT_EQ(::mkfifo(tag.c_str(), 0644), 0);
        else
            fs::create_symlink(h.t / "nowhere", tag);
        ejt::answer a = h.run("$E --user-dir none --lock files --dic '" + dic + "' add fork n フォーク 名詞");
        EXPECT_EQ(a.rc, 1);
        EXPECT_TRUE(has(a.err, "ejmt: initialize failed: error 102: System Error\n")) << a.err;
        std::string why = what[0] == 'f' ? "not a regular file" : "is a dangling link to " + h.t / "nowhere";
        EXPECT_TRUE(has(a.err, "ejmt: " + tag + ": " + why + "\n"))
            << a.err;
    }
}

// A FIFO, or a link to a device, in the place of the user dictionary is
// told at start-up as what it is, for a query and an edit alike.
TEST(HostErrors, AUserDictionaryThatIsNoFileIsNamedAtStartUp)
{
    errs h;
    std::string dic = h.t / "dic";
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", dic, fs::copy_options::recursive);
    std::string where = fs::canonical(dic).string(), eud = where + "/ejuser.eud";
    for (const char *what : {"fifo", "link to /dev/null"})
        for (const char *cmd : {"show apple", "add fork n フォーク 名詞"}) {
            SCOPED_TRACE(std::string(what) + ", " + cmd);
            fs::remove(eud);
            if (what[0] == 'f')
                ASSERT_EQ(::mkfifo(eud.c_str(), 0644), 0);
            else
                fs::create_symlink("/dev/null", eud);
            ejt::answer a = h.run("$E --user-dir none --dic '" + dic + "' " + cmd + " </dev/null");
            EXPECT_EQ(a.rc, 1);
            EXPECT_EQ(a.err, "ejmt: initialize failed: error 212: Fail to open a translation dictionary\n"
                             "ejmt: dictionary folder: " + where + "\n"
                             "ejmt: " + eud + ": not a regular file\n");
        }
}

// `ejmt learn` takes --set as the other commands do, so that it joins the
// lock folder every user of a shared dictionary folder names.
TEST(HostErrors, LearnTakesTheSharedLockFolder)
{
    errs h;
    ejt::write_file(h.io + "/a.txt", "The cat sleeps on the mat.\n");
    std::string loose = h.t / "loose", shared = h.t / "shared";
    fs::create_directories(loose);
    fs::create_directories(shared);
    ::chmod(loose.c_str(), 0777);    // others may write it, no sticky bit: refused
    ::chmod(shared.c_str(), 01777);  // as docs/locks.md has it made
    ejt::answer a = h.run("$E --user-dir none learn --set EJLOCKDIR='" + loose + "' --corpus '" + h.io + "' '" + h.io +
                          "/a.txt'");
    EXPECT_EQ(a.rc, 1);
    EXPECT_TRUE(has(a.err, loose + ": lock folder: writable by others without the sticky bit")) << a.err;
    a = h.run("$E --user-dir none learn --set EJLOCKDIR='" + shared + "' --corpus '" + h.io + "' '" + h.io +
              "/a.txt'");
    EXPECT_EQ(a.rc, 0) << a.err;
    EXPECT_TRUE(has(a.out, "learnt 1 sentence into")) << a.out;
    a = h.run("$E --user-dir none learn --set NOEQUALS '" + h.io + "/a.txt'");
    EXPECT_EQ(a.rc, 2);
    EXPECT_TRUE(has(a.err, "--set needs NAME=VALUE, not 'NOEQUALS'")) << a.err;
}

} // namespace

// With lock files, something other than a file at the user dictionary's
// writer tag (a FIFO, a link, one to nowhere, a folder) is no writer
// holding the lock: an edit is refused at once, naming the tag and what it
// is, once, and the tag is left as it is.
TEST(HostErrors, AWriterTagThatIsNoFileIsNamed)
{
    errs h;
    std::string dic = h.t / "dic";
    fs::copy(std::string(EJ_BINARY_DIR) + "/sample", dic, fs::copy_options::recursive);
    ejt::write_file(h.t / "plain", "x");
    const std::string tag = dic + "/W.tag-ejuser";
    const std::string plain = h.t / "plain";
    const struct {
        const char *what, *make;
        std::string why;
    } cases[] = {
        {"FIFO", "mkfifo 'T'", "not a regular file"},
        {"link to a file", "ln -s 'P' 'T'", "is a link to " + plain},
        {"link to nowhere", "ln -s 'P.gone' 'T'", "is a dangling link to " + plain + ".gone"},
        {"folder", "mkdir 'T'", "is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string make = c.make;
        make.replace(make.find("'T'"), 3, "'" + tag + "'");
        if (size_t p = make.find("'P"); p != std::string::npos)
            make.replace(p + 1, 1, plain);
        ASSERT_EQ(ejt::shell(make), 0);
        ejt::answer a = h.run("timeout 60 $E --user-dir none --dic '" + dic + "' --lock files add fork n フォーク 名詞");
        EXPECT_EQ(a.rc, 1) << a.err;
        EXPECT_NE(a.err.find("error 102"), std::string::npos) << a.err;
        const std::string said = "ejmt: " + tag + ": " + c.why + "\n";
        size_t at = a.err.find(said);
        EXPECT_NE(at, std::string::npos) << a.err;
        EXPECT_EQ(a.err.find(said, at + 1), std::string::npos) << "told twice:\n" << a.err;
        EXPECT_TRUE(fs::exists(fs::symlink_status(tag))) << "left in place";
        fs::remove_all(tag);
    }
}
