// libFuzzer target over the phrase index of the translation dictionaries:
// the input changes bytes of the index area of one dictionary of the
// sample data (and nothing outside that area), the engine is started on
// the changed folder and analyses a text full of phrases, and the analysis
// must be byte for byte the one without indexes (EJMORPH_PHRASEIDX=0,
// taken once at the start in a child process, as the switch is read once
// per process).  The open drops an index whose check value differs, so a
// damaged index must never change a reading.  With bit 0 of the first
// byte set the changed area is sealed with a fresh check value (a forged
// index): the open then trusts its checksum, and only a crash, a sanitizer
// report or a read past the area is a fault.
//
// Input: byte 0: bit 0 seal again, bits 1-2 the dictionary (ejcom.dic,
// ejuser.eud, ejtech.etd, plindor.etd); then up to 64 changes of four
// bytes each: a 24-bit little-endian offset (taken modulo the area's size)
// and the byte stored there.  EJPATH names the sample data folder
// (fuzz/run.sh sets it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "dic/dicfile_layout.h"
#include "ejmtdic.h"
#include "support/runkit.h"

namespace {

const char *const text =
    "We ate ice cream and an ice cream cone in New York City by the way.\n"
    "The trip to York City was a lot of fun, as well as the operating system.\n"
    "I look forward to the machine translation of a lot of source code at first.\n"
    "She looked forward to it. Machine translations of hard disks log in at once.\n"
    "ICE CREAM CONES AND NEW YORK CITY. Kansas city cream cone, york, city.\n"
    "The cat sat on the mat, and the dog ran after the ball in the park.\n";

const char *const dics[] = {"ejcom.dic", "ejuser.eud", "ejtech.etd", "plindor.etd"};

struct area {
    std::vector<uint8_t> file;  // the file as built
    size_t off = 0, len = 0;    // its phrase index area, len 0 none
};

std::string folder;
area files[4];

// Everything the analysis of the text hands over, sentence by sentence.
std::string analysis()
{
    std::string out;
    for (const char *next = text;; next = nullptr) {
        int count = 0;
        marec *recs;
        uint8_t *path;
        char *marked;
        if (ejmtdic_exec_morphana(next, &count, &recs, &path, &marked) != 0 || count == 0)
            return out;
        out += marked;
        out += '\n';
        for (int i = 0; i < count && i < 255; ++i) {
            const marec &r = recs[i];
            char line[512];
            std::snprintf(line, sizeof line, "%s|%s|%s|%s|%s|%u|%u|%u\n", r.word, r.text, r.pos, r.classtag,
                          r.infltag, r.position, r.span, static_cast<unsigned>(r.dref));
            out += line;
        }
        // The chosen path, to the sentence-end node (the record other than
        // record 0 whose word is empty).
        for (int i = 0; i < 255 && path[i] && path[i] < count; ++i) {
            out += std::to_string(path[i]) + " ";
            if (!recs[path[i]].word[0])
                break;
        }
        out += '\n';
    }
}

// The analysis on the folder as it stands, the engine started for it and
// stopped again; "" when it does not start.
std::string run_once()
{
    if (!ejt::start_copy(folder).empty())
        return "";
    std::string a = analysis();
    ejmtdic_terminate();
    return a;
}

// The analysis without indexes, from a child process that turns them off.
std::string reference()
{
    std::string out = folder + "/reference.txt";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("EJMORPH_PHRASEIDX", "0", 1);
        std::string a = run_once();
        _exit(!a.empty() && ejt::write_bytes(out, a.data(), a.size()) ? 0 : 1);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0)
        return "";
    return ejt::read_text(out);
}

std::string want;

bool start()
{
    const char *sample = std::getenv("EJPATH");
    if (!sample || !*sample) {
        std::fprintf(stderr, "phxindex_fuzz: EJPATH must name the sample data folder\n");
        return false;
    }
    // A run ended by abort or a time-out removes nothing: the copies of
    // such runs go at the next start.
    ejt::sweep_stale_copies("ejphxfuzz");
    folder = ejt::sample_copy(sample, "ejphxfuzz");
    if (folder.empty())
        return false;
    // The copy goes when the run ends (a child leaves by _exit).
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    int with_index = 0;
    for (int i = 0; i < 4; ++i) {
        area &a = files[i];
        a.file = ejt::read_bytes(folder + "/" + dics[i]);
        if (a.file.size() < DIC_BLOCK)
            continue;
        uint8_t inf[DIC_BLOCK];
        std::memcpy(inf, a.file.data(), DIC_BLOCK);
        dic_key_apply(inf, DINF_TABLE_LEN, +1);
        dic_tbl_apply(inf + DINF_TABLE_LEN, DIC_BLOCK - DINF_TABLE_LEN, inf, +1);
        a.off = static_cast<size_t>(rd_le16(inf + DINF_PHX_BLOCK)) * DIC_BLOCK;
        a.len = static_cast<size_t>(rd_le16(inf + DINF_PHX_NBLOCKS)) * DIC_BLOCK;
        if (a.off == 0 || a.off + a.len > a.file.size())
            a.len = 0;
        with_index += a.len > 0;
    }
    want = reference();
    if (with_index == 0 || want.empty()) {
        std::fprintf(stderr, "phxindex_fuzz: no phrase index in the sample data, or no reference analysis\n");
        return false;
    }
    // The indexes as built answer as the analysis without them.
    if (run_once() != want) {
        std::fprintf(stderr, "phxindex_fuzz: the intact indexes change the analysis\n");
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = start();
    if (!ready)
        std::abort();
    if (size < 1)
        return 0;
    bool seal = data[0] & 1;
    area &a = files[(data[0] >> 1) & 3];
    if (a.len == 0)
        return 0;
    std::vector<uint8_t> img = a.file;
    uint8_t *phx = img.data() + a.off;
    for (size_t i = 1, n = 0; i + 4 <= size && n < 64; i += 4, ++n) {
        size_t at = (data[i] | data[i + 1] << 8 | static_cast<size_t>(data[i + 2]) << 16) % a.len;
        phx[at] = data[i + 3];
    }
    if (seal)
        dic_phx_seal(phx, a.len);
    const std::string path = folder + "/" + dics[(data[0] >> 1) & 3];
    if (!ejt::write_bytes(path, img.data(), img.size()))
        return 0;
    std::string got = run_once();
    ejt::write_bytes(path, a.file.data(), a.file.size());
    // Unsealed, every change the check value sees drops the index.  A
    // change it does not see (none, or the bytes as they were) leaves the
    // index as built, which answers alike.
    if (!seal && got != want) {
        size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at])
            ++at;
        size_t from = want.rfind('\n', at ? at - 1 : 0);
        from = from == std::string::npos ? 0 : from + 1;
        std::fprintf(stderr, "phxindex_fuzz: a changed index changed the analysis at byte %zu:\n  want: %s\n  got:  %s\n",
                     at, want.substr(from, want.find('\n', at) - from).c_str(),
                     got.substr(from, got.find('\n', at) - from).c_str());
        std::abort();
    }
    return 0;
}
