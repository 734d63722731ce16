// mconseg: shows how the sentence reader cuts a text into sentences and
// words.  One sentence per line, words separated by a blank; --text rebuilds
// each sentence as written; -v prints one line per word (index, text, flags,
// input position, indentation, empty lines before it) and the sentence's
// ending state, attribute byte and result.  --fake runs the reader over the
// test morphology and needs no data; otherwise the engine starts on the
// dictionary folder (default: the compiled sample data).  --tagged reads
// with the tagged-text reader, --raw takes the input bytes unconverted (so
// that tag bytes and marks can be fed).  UTF-8 in and out.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/dapi.h"
#include "ejmtdic.h"
#include "env/dsw.h"
#include "env/dtext.h"
#include "progs/common/ejmt_conv.h"
#include "progs/common/ejmt_key.h"
#include "mcon/mcon.h"
#include "support/fakemorph.h"

namespace {

struct options {
    bool fake = false, text = false, verbose = false, tagged = false, raw = false;
    std::string dicdir, input = "-";
};

void usage(FILE *to)
{
    std::fprintf(to, "usage: mconseg [--fake] [--dic DIR] [--tagged] [--raw] [--text | -v] [FILE|-]\n"
                     "Prints the sentences and words the sentence reader makes of a text.\n\n"
                     "  --fake      the test morphology (no data needed)\n"
                     "  --dic DIR   dictionary folder (default: the compiled sample data)\n"
                     "  --tagged    the tagged-text reader (tags 0xFD ... 0xFE)\n"
                     "  --raw       the input bytes as the engine's code, unconverted\n"
                     "  --text      each sentence as written\n"
                     "  -v          one line per word with its flags, then the sentence's state\n");
}

bool read_all(const std::string &name, std::string &text)
{
    FILE *f = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "mconseg: %s: %s\n", name.c_str(), std::strerror(errno));
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !std::ferror(f);
    if (f != stdin)
        std::fclose(f);
    return ok;
}

// A word as shown: mark words as <1> ... <6>.
std::string shown(const char *w)
{
    if (w[0] >= 1 && w[0] <= 7 && !w[1])
        return std::string("<") + char('0' + w[0]) + ">";
    return ejmt_conv(w, "UTF-8", "EUC-JP");
}

void print_sentence(const options &o, int result)
{
    std::string line;
    if (o.verbose) {
        char buf[128];
        for (int i = 0; i < SNTW_MAX && sntwtbl[i].text[0]; ++i) {
            std::snprintf(buf, sizeof buf, "%d\t", i);
            line += buf;
            line += shown(sntwtbl[i].text);
            std::snprintf(buf, sizeof buf, "\t%04x\t%u\t%u\t%u\n", sntwtbl[i].flags, mcon_wpos[i],
                          mcon_windent[i], mcon_wblank[i]);
            line += buf;
        }
        std::snprintf(buf, sizeof buf, "state %d attr %02x result %d\n", mcon_state(), msentattr, result);
        line += buf;
    } else {
        for (int i = 0; i < SNTW_MAX && sntwtbl[i].text[0]; ++i) {
            bool attached = sntwtbl[i].flags & SNTW_ATTACHED;
            if (i > 0 && !(o.text && attached))
                line += ' ';
            line += shown(sntwtbl[i].text);
            size_t l = std::strlen(sntwtbl[i].text);
            if (o.text && (sntwtbl[i].flags & SNTW_HYPHEN) && (l == 0 || sntwtbl[i].text[l - 1] != '-'))
                line += '-';
        }
        line += '\n';
    }
    std::fputs(line.c_str(), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    options o;
    bool have_input = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "--fake") {
            o.fake = true;
        } else if (a == "--tagged") {
            o.tagged = true;
        } else if (a == "--raw") {
            o.raw = true;
        } else if (a == "--text") {
            o.text = true;
        } else if (a == "-v") {
            o.verbose = true;
        } else if ((a == "-d" || a == "--dic") && i + 1 < argc) {
            o.dicdir = argv[++i];
        } else if ((a == "-" || a[0] != '-') && !have_input) {
            o.input = a;
            have_input = true;
        } else {
            std::fprintf(stderr, "mconseg: unknown argument '%s'\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    std::string text;
    if (!read_all(o.input, text))
        return 1;
    bool engine = !o.fake;
    if (engine) {
        std::string key, err;
        ejmt_keyopts ko;
        ko.dicdir = o.dicdir;
        if (ejmt_key_setup(ko, &key, &err) != 0) {
            std::fprintf(stderr, "mconseg: %s\n", err.c_str());
            return 1;
        }
        ejmtdic_enable_morphana();
        if (ejmtdic_initialize(key.c_str(), EJMTDIC_EUCJP) != 0) {
            std::fprintf(stderr, "mconseg: the engine does not start (error %d)\n", ejmtdic_get_last_error());
            ejmt_key_remove();
            return 1;
        }
    } else {
        fakemorph::install();
        fakemorph::sample();
        dqmode = 1;   // the quote mode start-up gives by default
    }
    std::string euc = o.raw ? text : ejmt_conv(text, "EUC-JP", "UTF-8");
    if (o.tagged)
        dtagreadsw = 1;
    int status = 0;
    if (dapi_settext(euc.c_str()) != 0) {
        std::fprintf(stderr, "mconseg: the text cannot be loaded\n");
        status = 1;
    }
    while (status == 0) {
        int r = dapi_readsent();
        if (r == 1)
            break;
        if (r == -2) {
            std::fprintf(stderr, "mconseg: reading failed (error %d)\n", ejmtdic_get_last_error());
            status = 1;
            break;
        }
        print_sentence(o, r);
    }
    if (engine) {
        ejmtdic_terminate();
        ejmt_key_remove();
    }
    return status;
}
