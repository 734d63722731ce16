// Technical-field scoring (see dtfld.h).  Base by dictionary kind: 800 user,
// 600 technical, 400 common, 200 other; a dictionary numbered n below 8
// adds (8 - n) x 20 (the first of a kind has no number and counts as 0);
// the best priority of the item's fields is added, except that with
// "Only" an item whose fields are all unlisted keeps its base alone.
#include "maint/dtfld.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "maint/dshow.h"
#include "env/custom.h"
#include "env/dsw.h"
#include "morph/lextbl.h"

// Both flags are set by dtfld_setup, which must run before a display is scored or sorted:
// dshow_node sorts its rows only when this one is 1, and dtfld_score reads the other.
int dtfld_filter;
int dtfld_only;

void dtfld_setup()
{
    const char *tf = cenv_value("TECH_FIELD");
    dtfld_filter = tf && std::strcmp(tf, "Unknown") != 0 ? 1 : 0;
    if (dtfld_filter) {
        lxfld_setprio(tf);
        const char *pr = cenv_value("TECH_FIELD_PRIORITY");
        dtfld_only = pr && std::strcmp(pr, "Only") == 0 ? 1 : 0;
    }
}

void dtfld_parse(const char *item, uint16_t *codes, int max, int *count, int *xflag)
{
    *count = 0;
    *xflag = 0;
    const char *p = item;
    const char *list = nullptr;
    // The search ends at the 0x02 that opens the dictionary tag, so a field list after it is not
    // read.
    for (; *p && *p != '\x02' && *p != '\n'; ++p)
        if ((*p == '\t' || *p == '\x01') && std::strncmp(p + 1, "tfld=", 5) == 0) {
            list = p + 6;
            break;
        }
    if (!list)
        return;
    std::string name;
    for (const char *q = list;; ++q) {
        // Read as unsigned so that bytes of 0x80 and above belong to the name and are not taken
        // for control characters.
        unsigned char c = static_cast<unsigned char>(*q);
        if (c == '+' || c < 0x20) {
            if (!name.empty()) {
                int rec = name.size() <= DTFLD_NAME ? lxfld_idx(name.c_str()) : -1;
                if (*count == 0 && name[0] == 'X')
                    *xflag = 1;
                if (rec >= 0)
                    codes[(*count)++] = static_cast<uint16_t>(rec);
                else if (dtracesw)
                    dtrace("** code (%s) not registered\n", name.c_str());
            }
            name.clear();
            // Leaving as soon as max codes are stored keeps the write above inside the array.
            if (*count >= max || c != '+')
                return;
            continue;
        }
        name.push_back(static_cast<char>(c));
    }
}

// Only the first mark counts. "(t2)" with a best priority of 30 gives 600 + (8 - 2) x 20 + 30 =
// 750, and "(u)" without listed fields gives 800 + 160 = 960.
int dtfld_score(uint16_t *codes, int count, const char *marks, int xflag)
{
    int base = 200, bonus = 0;
    if (marks[0] == '(' && marks[1] && std::strchr("utc", marks[1])) {
        base = marks[1] == 'u' ? 800 : marks[1] == 't' ? 600 : 400;
        int n = 0;
        // The limit on n keeps a long digit string from overflowing; any number of 8 or more earns
        // no bonus anyway.
        for (const char *d = marks + 2; *d >= '0' && *d <= '9' && n < 1000; ++d)
            n = n * 10 + (*d - '0');
        if (n < 8)
            bonus = (8 - n) * 20;
    }
    int best = 0;
    for (int i = 0; i < count; ++i)
        best = std::max(best, lxfld_prioidx(codes[i]));
    // Stable, so fields of equal priority keep the item's order; the caller sees the new order.
    if (!xflag && count >= 2)
        std::stable_sort(codes, codes + count,
                         [](uint16_t a, uint16_t b) { return lxfld_prioidx(a) > lxfld_prioidx(b); });
    if (!xflag && dtfld_only && count > 0 && best == 0)
        return base;
    return base + bonus + best;
}

bool dshow_cmp(int a, int b)
{
    const dshowrow &x = dshowrows[a], &y = dshowrows[b];
    if (x.score != y.score)
        return x.score > y.score;
    // Creation indexes differ between rows, so ties always resolve the same way.
    return x.order < y.order;
}

void dtfld_names(const uint16_t *codes, int count, char *out)
{
    out[0] = '\0';
    size_t len = 0;
    for (int i = 0; i < count; ++i) {
        const char *n0 = "", *n1 = "";
        lxfld_get(codes[i], &n0, &n1);
        size_t n = std::strlen(n1) + 2;
        // n counts the two brackets, and stopping at 100 leaves room for the NUL: after one name
        // of 48 bytes, a second makes 50 + 50 and is left out whole.
        if (len + n >= DTFLD_NAMES)
            return;
        out[len++] = '[';
        std::memcpy(out + len, n1, n - 2);
        len += n - 2;
        out[len++] = ']';
        out[len] = '\0';
    }
}
