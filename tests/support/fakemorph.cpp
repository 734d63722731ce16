// The fake morphology (see fakemorph.h).
#include "support/fakemorph.h"

#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "mcon/mcon_morph.h"
#include "mcon/sntw.h"
#include "morph/mreader.h"
#include "morph/mswlist.h"

namespace fakemorph {
namespace {

// What fseries gives back for a known word; a cut above 0 is the length of the first piece and
// makes every reading span two positions instead of one.
struct entry {
    std::vector<reading> readings;
    int cut = 0;
    bool multi = false;
};

// The transparent comparator lets these be searched with a string_view, so a look-up of a C string
// needs no temporary std::string.
std::map<std::string, entry, std::less<>> words;
std::set<std::string, std::less<>> funcwords, titles, refused, names0;
std::vector<call> calls_;   // the first 100,000 calls
int ncalls = 0;
// First lattice node of each word; fseries also writes the slot at word + 1, where the following
// word's nodes will begin.
uint8_t mstart[SNTW_MAX + 2];
int wpos[SNTW_MAX + 1], wspan[SNTW_MAX + 1];
uint8_t wflag[SNTW_MAX + 1], wcut[SNTW_MAX + 1];
// mnext is the highest word index fseries accepts; mfirst and mcount describe the nodes of the
// last call that succeeded, and mcount is 0 after a failed one.
int mnext = 0, mfirst = 0, mcount = 0;

// True for punctuation alone too, such as "-"; fseries therefore asks for a digit as well before
// it reads a word as a number.
bool numberword(const char *w)
{
    // Without this an empty word would pass, since both lengths below would be 0.
    if (!*w)
        return false;
    return std::strspn(w, ",-.:0123456789") == std::strlen(w);
}

// 0 for a number and -1 otherwise; the spelled numbers match in lower case only, so "One" gives
// -1.
int fnumstr(const char *w)
{
    static const std::set<std::string> nums = {"one", "two", "three", "four", "five", "ten", "twenty", "hundred"};
    if (numberword(w) || nums.count(w))
        return 0;
    return -1;
}

// Overwrites node n completely, so a slot used before a rewind keeps nothing old. Longer texts are
// cut, and the cleared last byte keeps them terminated.
void mnode(int n, const char *word, const char *pos, int position, int span, uint16_t flags, uint32_t dref)
{
    swrec &s = swlist[n];
    std::memset(&s, 0, sizeof s);
    std::strncpy(s.word, word, sizeof s.word - 1);
    std::strncpy(s.pos, pos, sizeof s.pos - 1);
    s.position = static_cast<uint8_t>(position);
    s.span = static_cast<uint8_t>(span);
    s.flags = static_cast<uint16_t>(flags & 0xDF7F);
    s.pclist = 65535;
    s.dref = dref;
    for (int32_t &x : s.sect)
        x = -1;
    // Every slot starts as SWEND; link fills at most SWLINKS - 1 of them, so a list always keeps
    // an end mark.
    std::memset(s.next, SWEND, sizeof s.next);
    std::memset(s.prev, SWEND, sizeof s.prev);
    s.longoff = -1;
}

// Tries the exact text, then the first letter lowered, then all letters lowered, the last two only
// when their flag is set. With "the" listed, "The" is found under SNTW_LOWFIRST, but "THE" needs
// SNTW_CAPFOLD because the first step only makes "tHE".
const entry *find(const char *text, uint16_t flags)
{
    auto it = words.find(std::string_view(text));
    if (it != words.end())
        return &it->second;
    if (!(flags & (SNTW_LOWFIRST | SNTW_CAPFOLD)))
        return nullptr;
    std::string t = text;
    if ((flags & SNTW_LOWFIRST) && !t.empty() && t[0] >= 'A' && t[0] <= 'Z') {
        std::string l = t;
        l[0] = static_cast<char>(l[0] - 'A' + 'a');
        if ((it = words.find(l)) != words.end())
            return &it->second;
    }
    if (flags & SNTW_CAPFOLD) {
        std::string l = t;
        for (char &c : l)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if ((it = words.find(l)) != words.end())
            return &it->second;
    }
    return nullptr;
}

// Joins nodes by position: a node at position 1 with span 2 leads to the nodes at position 3. Runs
// once the end node is there.
void link()
{
    for (int u = 0; u < swnum; ++u) {
        int k = 0, to = swlist[u].position + swlist[u].span;
        // An empty word after node 0 marks an end node, which leads nowhere; node 0 is empty too
        // but starts the sentence.
        if (u > 0 && !swlist[u].word[0])
            continue;
        for (int w = 1; w < swnum && k < SWLINKS - 1; ++w)
            if (swlist[w].span && swlist[w].position == to)
                swlist[u].next[k++] = static_cast<uint8_t>(w);
    }
    for (int v = 1; v < swnum; ++v) {
        int k = 0;
        for (int w = 0; w < swnum && k < SWLINKS - 1; ++w)
            if (swlist[w].span && (w == 0 || swlist[w].word[0]) &&
                swlist[w].position + swlist[w].span == swlist[v].position)
                swlist[v].prev[k++] = static_cast<uint8_t>(w);
    }
}

// Analyses one word into lattice nodes and returns 0, or -1 when it cannot. Words must come in
// order, though an earlier one may be repeated; cont is only recorded. The call is logged before
// any refusal by word, so refused words appear in the log.
int fseries(int word, int cont)
{
    mcount = 0;
    if (word < 0 || word >= SNTW_MAX || word > mnext)
        return -1;
    const sntword &w = sntwtbl[word];
    ++ncalls;
    if (calls_.size() < 100000)
        calls_.push_back({word, cont, w.text, w.flags});
    // The start node takes position 0 with span 1, so the first word's nodes begin at index 1 and
    // position 1.
    if (word == 0) {
        mnode(0, "", "", 0, 1, 0, 0);
        mstart[0] = 1;
        wpos[0] = 1;
    }
    int n = mstart[word];
    // Drops the nodes of an earlier analysis of this word and of all words after it.
    swnum = static_cast<uint8_t>(n);
    // If word 0 has a cut it fills positions 1 and 2, and word 1 starts at 3.
    int position = word == 0 ? 1 : wpos[word - 1] + wspan[word - 1];
    wpos[word] = position;
    wspan[word] = 1;
    wflag[word] = 0;
    wcut[word] = 0;
    if (!w.text[0]) {
        if (n >= SWMAX)
            return -1;
        mnode(n, "", "", position, 1, 0, 0);
        swnum = static_cast<uint8_t>(n + 1);
        link();
    } else {
        // SNTW_WHOLE bypasses the refusals, the word table and the number test, leaving the single
        // reading "x".
        if (!refused.empty() && refused.count(std::string_view(w.text)) && !(w.flags & SNTW_WHOLE))
            return -1;
        const entry *e = (w.flags & SNTW_WHOLE) ? nullptr : find(w.text, w.flags);
        std::vector<reading> rs;
        int span = 1;
        if (e) {
            rs = e->readings;
            if (e->cut > 0) {
                span = 2;
                wcut[word] = static_cast<uint8_t>(e->cut);
            }
            // The word table comes first, so a listed number keeps its own readings; otherwise
            // "1,200" becomes "dig" and "-" becomes "x".
            wflag[word] = e->multi ? 1 : 0;
        } else if (!(w.flags & SNTW_WHOLE) && numberword(w.text) && std::strpbrk(w.text, "0123456789")) {
            rs.push_back({"dig", false});
        } else {
            rs.push_back({"x", false});
        }
        wspan[word] = span;
        for (const reading &r : rs) {
            // Keeps the last slot free, so an end node still fits after the fullest lattice.
            if (swnum >= SWMAX - 1)
                return -1;
            // Adding the node index makes the reference non-zero and different for each node.
            mnode(swnum, w.text, r.pos.c_str(), position, span, w.flags, r.entry ? 1000u + swnum : 0u);
            ++swnum;
        }
    }
    // Repeating word 2 after word 4 sets this to 3, so word 4 is rejected until word 3 has been
    // analysed again.
    mnext = word + 1;
    mstart[word + 1] = swnum;
    mfirst = n;
    mcount = swnum - n;
    return 0;
}

int ffirst() { return mfirst; }
int fcount() { return mcount; }
int fcut(int word) { return word >= 0 && word <= SNTW_MAX ? wcut[word] : 0; }
int fwflag(int word) { return word >= 0 && word <= SNTW_MAX ? wflag[word] : 0; }
// Searches back from word for the last one starting at or before position. With word 0 on
// positions 1 and 2 and word 1 on 3, position 2 gives 0 and position 3 gives 1.
int fpwlpos(int position, int word)
{
    if (word <= 0 || position <= 1)
        return 0;
    for (int i = word; i >= 0; --i)
        if (wpos[i] <= position)
            return i;
    return 0;
}
// Tries the text as written before the lowered form, so an entry with capitals matches only
// exactly.
int fmorphword(const char *w)
{
    if (funcwords.count(std::string_view(w)))
        return 1;
    std::string l = w;
    for (char &c : l)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return funcwords.count(l) ? 1 : 0;
}
int fname4(const char *w) { return titles.count(std::string_view(w)) ? 1 : 0; }

int fname0(const char *w) { return names0.count(std::string_view(w)) ? 1 : 0; }

// The fake builds the morphology's own lattice, so the lattice entries are
// the morphology's.
const mcon_morph table = {fseries,    ffirst,     fcount,        fcut,      fwflag,    fpwlpos,
                          fmorphword, fname4,     fnumstr,       fname0,    mlat_nodes, mlat_setnodes,
                          mlat_node,  mlat_link,  mlat_flags,    mlat_pos,  mlat_prop};

} // namespace

void install()
{
    clear();
    mcon_setmorph(&table);
}
void uninstall() { mcon_setmorph(nullptr); }
// Resetting mnext means the next analysis must start at word 0.
void clear()
{
    words.clear();
    funcwords.clear();
    titles.clear();
    refused.clear();
    names0.clear();
    clear_log();
    mnext = 0;
}
// Replaces whatever the word had, whereas the two-argument form below appends a reading.
void word(const std::string &w, std::vector<reading> readings, int cut, bool multi)
{
    words[w] = entry{std::move(readings), cut, multi};
}
void word(const std::string &w, const std::string &pos) { words[w].readings.push_back({pos, true}); }
void funcword(const std::string &w) { funcwords.insert(w); }
void title(const std::string &w) { titles.insert(w); }
void name0(const std::string &w) { names0.insert(w); }
void refuse(const std::string &w) { refused.insert(w); }
int calls() { return ncalls; }
const std::vector<call> &log() { return calls_; }
void clear_log()
{
    calls_.clear();
    ncalls = 0;
}

// Adds to the present vocabulary without clearing it; a second call would give each word its
// readings twice.
void sample()
{
    const char *const dets[] = {"a", "an", "the", "this", "that", "these", "those", "some", "any", "every",
                                "each", "no", "all", "my", "your", "his", "her", "its", "our", "their"};
    for (const char *w : dets) {
        word(w, "det");
        funcword(w);
    }
    const char *const prons[] = {"i", "I", "you", "he", "she", "it", "we", "they", "me", "him", "us", "them"};
    for (const char *w : prons) {
        word(w, "np");
        funcword(w);
    }
    const char *const preps[] = {"of", "in", "on", "at", "to", "from", "with", "by", "for", "about", "into"};
    for (const char *w : preps) {
        word(w, "pre");
        funcword(w);
    }
    const char *const cjs[] = {"and", "or", "but", "if", "when", "because"};
    for (const char *w : cjs) {
        word(w, "cj");
        funcword(w);
    }
    const char *const aux[] = {"is", "are", "was", "were", "be", "can", "will", "do", "does", "did", "am", "has",
                               "have"};
    for (const char *w : aux) {
        word(w, "aux");
        funcword(w);
    }
    const char *const nouns[] = {"engine", "text", "sentence", "time", "word", "words", "file", "files", "help",
                                 "program", "input", "installer", "part", "run", "test", "results", "fruit",
                                 "apples", "pears", "book", "page", "dictionary", "reader", "line", "notes"};
    for (const char *w : nouns)
        word(w, "n");
    const char *const verbs[] = {"reads", "read", "copies", "ends", "goes", "begins", "followed", "sell", "said",
                                 "found", "looked", "starts", "thank", "see"};
    for (const char *w : verbs)
        word(w, "vt");
    const char *const adjs[] = {"first", "second", "new", "short", "standard", "English", "good", "well-known"};
    for (const char *w : adjs)
        word(w, "adj");
    const char *const units[] = {"kg", "cm", "percent", "dollars", "yen"};
    for (const char *w : units)
        word(w, "nu");
    // Unlike a number in digits, these carry a dictionary reference.
    word("one", "dig");
    word("ten", "dig");
    word("million", "n");
    word("o'clock", "adv");
    word("please", "adv");
    const char *const abbr[] = {"Mr.", "Mrs.", "Ms.", "Dr.", "Prof.", "St."};
    for (const char *w : abbr) {
        word(w, "mr");
        title(w);
    }
    const char *const refs[] = {"e.g.", "i.e.", "etc.", "a.m.", "p.m.", "U.S.", "Inc.", "Ltd.", "Co.", "No.",
                                "Fig.", "vs."};
    for (const char *w : refs)
        word(w, "n");
}

} // namespace fakemorph
