// Round trip: every entry of a generated dictionary of 50,000 random
// headwords (phrases among them) is found again with its fields intact, in
// a common dictionary (pages and phrase table) and in a user dictionary.
#include <map>
#include <random>
#include <set>

#include "dic_fixture.h"

using namespace dictest;

namespace {

// Makes random entries from a fixed seed, writes them out as lexicon source, builds a dictionary
// from that and looks each headword up again. The vector from generate is both the source for
// lexicon and the expectation for check_all, so a new field has to be added in all three. The
// dictionary must be open at the given index of the shared dicfiles table before check_all runs,
// and each test closes it at the end.
struct gen_entry {
    std::string head, pos, target, code;
    int level;
    char num;
    bool star;
    std::string sem;
};

std::vector<gen_entry> generate(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    const char *poss[] = {"n", "nu", "vt", "vi", "adj", "adv", "pre", "vpt"};
    const char *kana[] = {"あ", "い", "う", "か", "き", "猫", "犬", "語", "ア", "テ"};
    const char *sems[] = {"", "hm", "an", "pl", "hs la"};
    std::set<std::string> seen;
    std::vector<gen_entry> out;
    while (static_cast<int>(out.size()) < n) {
        gen_entry e;
        // Two independent rare draws each add a word, so a headword has one word in most cases and
        // three at most.
        int words = 1 + (rng() % 8 == 0) + (rng() % 16 == 0);
        for (int w = 0; w < words; ++w) {
            int len = 1 + rng() % 12;
            if (w)
                e.head += ' ';
            for (int i = 0; i < len; ++i)
                e.head += static_cast<char>('a' + rng() % 26);
        }
        // A repeated headword is dropped without counting, so the loop goes on until n distinct
        // ones exist; check_all relies on this when it expects exactly one hit.
        if (!seen.insert(e.head).second)
            continue;
        e.pos = poss[rng() % 8];
        int nt = 1 + rng() % 3;
        for (int t = 0; t < nt; ++t) {
            if (t)
                e.target += ' ';
            // The limit is drawn anew on each pass: the first character is certain, a second
            // follows in three cases of four, and a fifth cannot occur.
            for (int i = 0; i < 1 + static_cast<int>(rng() % 4); ++i)
                e.target += kana[rng() % 10];
        }
        e.level = static_cast<int>(rng() % 16);
        e.num = "spbc"[rng() % 4];
        e.star = rng() % 2;
        if (rng() % 3 == 0)
            e.code = std::string(1 + rng() % 4, static_cast<char>('A' + rng() % 26));
        e.sem = sems[rng() % 5];
        out.push_back(e);
    }
    return out;
}

std::string lexicon(const std::vector<gen_entry> &es)
{
    std::string s;
    for (const gen_entry &e : es) {
        s += e.head + " | " + e.pos + " | " + e.target + " | lv=" + std::to_string(e.level) +
             "; num=" + e.num;
        if (e.star)
            s += "; star";
        if (!e.code.empty())
            s += "; code=" + e.code;
        if (!e.sem.empty())
            s += "; sem=" + e.sem;
        // This option puts the translation list in section 0, which check_all reads back from the
        // binary part.
        s += "; sec0=tw\n";
    }
    return s;
}

void check_all(int index, int kind, const std::vector<gen_entry> &es)
{
    static drec recs[DREC_MAX];
    int bad = 0;
    for (const gen_entry &e : es) {
        answer a = lookup(index, e.head, -1, kind, recs);
        std::string target = euc(e.target);
        // Translations separated by a space in the source come back separated by a newline.
        // Replacing single bytes is sound because EUC-JP multibyte characters contain no ASCII
        // bytes.
        for (char &ch : target)
            if (ch == ' ')
                ch = '\n';
        std::string prop = e.sem.empty() ? "" : "(sem " + e.sem + ")";
        // The count is tested first, so recs[0] is compared only after a hit.
        bool ok = a.rc == 1 && e.head == recs[0].head && e.pos == recs[0].pos && target == recs[0].target &&
                  recs[0].level == e.level && recs[0].numl == e.num && (recs[0].star == '*') == e.star &&
                  e.code == recs[0].second && prop == recs[0].prop;
        if (ok) {
            // Section 0 holds the same list, NUL-terminated, after its length.
            int len = dbin_len(recs[0].bin, DREC_BIN);
            // The top bit is masked off the offset, and the text starts after a two-byte length: a
            // first word of 0x8014 gives offset 20 and text at 22.
            size_t off = rd_be16(recs[0].bin) & 0x7FFF;
            ok = len > 0 && off > 0 && target == reinterpret_cast<const char *>(recs[0].bin + off + 2);
        }
        // Only the first five mismatches are printed, but all are counted for the final check.
        if (!ok && ++bad <= 5)
            ADD_FAILURE() << "entry '" << e.head << "' rc " << a.rc << " got '" << (a.rc > 0 ? recs[0].head : "")
                          << "' pos " << (a.rc > 0 ? recs[0].pos : "");
    }
    EXPECT_EQ(bad, 0);
}

TEST(DicRoundTrip, FiftyThousandRandomHeadwords)
{
    std::vector<gen_entry> es = generate(50000, 7);
    std::string lex = lexicon(es);
    std::string com = build("round.dic", lex, "--kind common");
    open_at(0, com);
    EXPECT_GT(dicfiles[0].nrecs, 1000);
    ASSERT_NE(dicfiles[0].res, nullptr);
    check_all(0, 0, es);
    dicfile_close_all();
}

TEST(DicRoundTrip, UserDictionaryLayoutLeavesRoom)
{
    std::vector<gen_entry> es = generate(3000, 11);
    std::string path = build("round.eud", lexicon(es), "--kind user");
    open_at(2, path, DKIND_USER);
    const dicfile &d = dicfiles[2];
    EXPECT_EQ(rd_le16(d.inf + DINF_DIR_BLOCK), 1);
    EXPECT_LT(rd_le16(d.inf + DINF_TBL_BLOCK), rd_le16(d.inf + DINF_DATA_BLOCK));
    EXPECT_NE(d.inf[DINF_USER], 0);
    EXPECT_EQ(rd_le16(d.inf + DINF_RES_BLOCK), DINF_NONE);      // free-page list empty
    EXPECT_EQ(rd_le16(d.inf + DINF_RES_NBLOCKS), d.nrecs);      // pages allocated
    // The directory must have room for at least twice the records in use: 100 pages need space for
    // 200.
    EXPECT_GE(d.dirsize / DDIR_REC, static_cast<size_t>(2 * d.nrecs));  // spare records
    EXPECT_EQ(d.res, nullptr);
    // Every page keeps free slots.
    for (int r = 0; r < d.nrecs; ++r) {
        // The record number is passed by pointer, so a copy protects the loop counter; the values
        // passed run from -1 to nrecs - 2.
        int rec = r - 1;
        int cs = dpage_get(2, "", &rec);
        ASSERT_GE(cs, 0);
        // A negative value marks a free slot, so slot 24, the twenty-fifth, must still be unused
        // on each page.
        EXPECT_LT(rd_les16(dcache_page[cs] + 24 * DIC_SLOT), 0);
    }
    check_all(2, 2, es);
    dicfile_close_all();
}

} // namespace
