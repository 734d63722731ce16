// libFuzzer target over the whole analysis on the sample data: the input is
// handed to ejmtdic_exec_morphana as the text and read sentence by sentence
// to its end, so every sentence passes the reader, the per-word analysis,
// the end-of-sentence stages (numbers, names, quotes, divisions of words in
// no dictionary, contractions), the linking, the path search and the marked
// text.  The engine is started once, through a registry key of the target's
// own naming the folder in EJPATH (fuzz/run.sh sets it).  Every outcome but
// a crash, a sanitizer report or a text that never ends is fine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "ejmtdic.h"
#include "support/runkit.h"

namespace {

// Writes the key file of a private registry root: 0, or -1.
int write_key(const std::string &root, const char *dicdir)
{
    std::string lines = std::string("EJPATH=") + dicdir + "\nEJTMPDIR=" + root + "\nEJLOCKDIR=" + root +
                        "\nMESSAGE_PRINT_LANG=E\n";
    FILE *f = std::fopen((root + "/ejfuzz.key").c_str(), "w");
    if (!f)
        return -1;
    bool ok = std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
    return std::fclose(f) == 0 && ok ? 0 : -1;
}

bool start()
{
    const char *dicdir = std::getenv("EJPATH");
    if (!dicdir || !*dicdir) {
        std::fprintf(stderr, "analysis_fuzz: EJPATH must name the sample data folder\n");
        return false;
    }
    std::string tmpl = ejt::scratch_root() + "/ejfuzz-XXXXXX";
    const char *root = mkdtemp(tmpl.data());
    if (!root)
        return false;
    ejt::remove_at_exit(root);
    if (write_key(root, dicdir) != 0)
        return false;
    setenv("EJMT_REG_USER", root, 1);
    ejmtdic_enable_morphana();
    if (ejmtdic_initialize("HKEY_CURRENT_USER\\ejfuzz", 0) != 0) {
        std::fprintf(stderr, "analysis_fuzz: start-up failed: %d\n", ejmtdic_get_last_error());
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
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();  // the engine's text ends at its first NUL
    if (text.size() > 65536)
        text.resize(65536);
    int count = 0;
    marec *recs;
    uint8_t *path;
    char *marked;
    if (ejmtdic_exec_morphana(text.c_str(), &count, &recs, &path, &marked) != 0)
        return 0;
    // Every sentence holds at least one byte of the text.
    for (size_t n = 0; count > 0; ++n) {
        if (n > text.size() + 2)
            std::abort();
        for (int i = 0; i < count; ++i)
            if (recs[i].word[0]) {
                char val[512];
                ejmtdic_pcstring(&recs[i].pclist, "ichcats", val);
            }
        if (ejmtdic_exec_morphana(nullptr, &count, &recs, &path, &marked) != 0)
            break;
    }
    return 0;
}
