// A hand-built lattice for the rule and path-search tests: it stands in
// for the analysis.  One node per line of a small text:
//
//     word | pos | position | span [| level [| mark [| properties [| rule]]]]
//
// level 0-15 becomes the priority of the links into the node, mark "m"
// sets the entry mark (0x40) and "d" the default-POS mark (0x80) on them,
// properties is a property-list text "(name value)...", rule the name of
// a lexical rule whose program goes into trbuf as the node's section 3.
// Node 0 (start) and the end node are added; links run by position as the
// analysis orders them: longer span first, then listing order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "env/trbuf.h"
#include "morph/mswlist.h"
#include "prop/pclist.h"
#include "support/handlattice.h"

namespace ejt {

inline std::string lat_trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

inline void lat_node(int n, const std::string &word, const std::string &pos, int position, int span)
{
    swnode(swlist[n], word.c_str(), pos.c_str(), position, span);
}

// Builds swlist from the text; lexical programs by rule name.  Returns the
// end node's number.
inline int build_lattice(const std::string &text, const std::map<std::string, std::string> &lexical = {})
{
    pcreset();
    trbuf_init();
    lat_node(0, "", "", 0, 1);
    std::vector<uint8_t> level(SWMAX, 0), marks(SWMAX, 0);
    std::istringstream in(text);
    std::string line;
    int n = 1, last = 1;
    while (std::getline(in, line)) {
        if (lat_trim(line).empty())
            continue;
        std::vector<std::string> f;
        std::stringstream ls(line);
        std::string part;
        while (std::getline(ls, part, '|'))
            f.push_back(lat_trim(part));
        EXPECT_GE(f.size(), 4u) << line;
        lat_node(n, f[0], f[1], std::stoi(f[2]), std::stoi(f[3]));
        if (f.size() > 4 && !f[4].empty())
            level[n] = uint8_t(std::stoi(f[4]));
        if (f.size() > 5)
            marks[n] = f[5] == "m" ? 0x40 : f[5] == "d" ? 0x80 : 0;
        if (f.size() > 6 && !f[6].empty()) {
            EXPECT_EQ(pcupdate(&swlist[n].pclist, "", f[6].c_str(), PC_PARSE), 0) << f[6];
        }
        if (f.size() > 7 && !f[7].empty()) {
            auto it = lexical.find(f[7]);
            EXPECT_TRUE(it != lexical.end()) << f[7];
            if (it != lexical.end()) {
                std::string rec(2, '\0');
                rec[0] = char((it->second.size() + 2) >> 8);
                rec[1] = char((it->second.size() + 2) & 0xFF);
                rec += it->second;
                swlist[n].sect[3] = trbuf_append(rec.data(), int(rec.size()));
            }
        }
        last = std::max(last, swlist[n].position + swlist[n].span);
        ++n;
    }
    int end = n;
    lat_node(end, "", "", last, 1);
    swnum = uint8_t(end + 1);
    std::vector<uint8_t> into(SWMAX, 0);
    for (int w = 0; w <= end; ++w)
        into[size_t(w)] = uint8_t(level[size_t(w)] | marks[size_t(w)]);
    swlink(swlist, end, into.data());
    return end;
}

// The node with this word and part of speech ("word/pos"), or -1.
inline int lat_find(const std::string &wp)
{
    size_t sl = wp.rfind('/');
    for (int n = 1; n < swnum; ++n)
        if (wp.substr(0, sl) == swlist[n].word && wp.substr(sl + 1) == swlist[n].pos)
            return n;
    return -1;
}

// The priority byte of the link from node "a/pos" (or "^" for node 0) to
// node "b/pos" ("$" for the end node); -1 when there is no such link.
inline int lat_prio(const std::string &a, const std::string &b)
{
    int u = a == "^" ? 0 : lat_find(a);
    int v = b == "$" ? swnum - 1 : lat_find(b);
    if (u < 0 || v < 0)
        return -1;
    for (int k = 0; k < SWLINKS - 1 && swlist[u].next[k] != SWEND; ++k)
        if (swlist[u].next[k] == v)
            return swlist[u].prio[k];
    return -1;
}

// posseq as "word/pos word/pos ... EOS".
inline std::string lat_path()
{
    std::string s;
    for (int i = 0; i < 100; ++i) {
        int n = posseq[i];
        if (n >= swnum)
            return s + "?";
        if (!swlist[n].word[0])
            return s + "EOS";
        s += std::string(swlist[n].word) + "/" + swlist[n].pos + " ";
    }
    return s + "...";
}

} // namespace ejt
