// Corrupt dictionary files: bytes of a good file are patched at offsets
// computed from its own info block; the open or the look-up must answer
// with its error (213 for a damaged file), never read outside the file.
#include <functional>
#include <sys/stat.h>

#include "dic_fixture.h"

using namespace dictest;

namespace {

// Gives both kinds of storage something to damage: "apple pie" and "pie" are reached through the
// phrase nodes of the resident area, while "cat" and "w132" are read from page 0.
std::string good_lexicon()
{
    std::string s = "apple pie | n | アップルパイ | sec0=tw\n"
                    "pie | n | パイ | sec0=tw; prop=(frq 3)\n"
                    "cat | n | 猫 | sem=an; sec0=tw\n"
                    "dog | n | 犬 | sec0=tw; propgap; prop=(gap 1)\n";
    // The numbers 100 to 159 all have three digits, so byte order equals numeric order. Page 0
    // takes cat, dog and w100 to w132; the other 27 words go beyond it, so page 0 is full and its
    // last entry is known.
    for (int i = 0; i < 60; ++i)
        s += "w" + std::to_string(100 + i) + " | n | 語" + std::to_string(i) + " | sec0=tw\n";
    return s;
}

using plain = std::vector<uint8_t>;

// Offsets inside the plain image.
size_t page_at(const plain &v, int page) { return blockoff(v, DINF_DATA_BLOCK) + static_cast<size_t>(page) * DIC_PAGE; }
// Block numbers in the resident area's own header count from here, not from the start of the file,
// so the cases below add this offset to each of them.
size_t res_at(const plain &v) { return blockoff(v, DINF_RES_BLOCK); }
void put16(plain &v, size_t at, uint16_t x) { wr_le16(v.data() + at, x); }

// One patch and the answers it must give. The damage function gets a private copy of the good
// image and may resize it as well as change bytes.
struct corruptcase {
    const char *name;
    std::function<void(plain &)> damage;
    int open_rc;        // dicfile_open result
    // Null where the open itself must fail; the test then does no look-up and lookup_rc is not
    // read.
    const char *key;    // look-up after a good open
    int lookup_rc;
    // A refusal does not always set an error: the direction and format flag cases expect -1 from
    // the open with the error still 0.
    int err;            // last error afterwards
};

// The order is by where the damage shows: first the cases the open must refuse, then those that
// open well and fail only when a key leads the look-up to the patched bytes. The last case is the
// exception, as its look-up must still succeed.
const corruptcase corrupt_cases[] = {
    {"truncated in the directory", [](plain &v) { v.resize(DIC_BLOCK + 10); }, -1, nullptr, 0, 213},
    {"truncated before the table", [](plain &v) { v.resize(blockoff(v, DINF_TBL_BLOCK) + 100); }, -1, nullptr, 0, 213},
    {"records beyond the directory", [](plain &v) { put16(v, DINF_NRECS, 5000); }, -1, nullptr, 0, 213},
    {"records beyond a reference", [](plain &v) { put16(v, DINF_NRECS, 9000); put16(v, DINF_DIR_NBLOCKS, 450); }, -1, nullptr, 0, 213},
    {"sentinel missing", [](plain &v) { put16(v, DINF_NRECS, rd_le16(v.data() + DINF_NRECS) - 1); }, -1, nullptr, 0, 213},
    {"directory past the end", [](plain &v) { put16(v, DINF_DIR_BLOCK, 60000); }, -1, nullptr, 0, 213},
    {"table past the end", [](plain &v) { put16(v, DINF_TBL_BLOCK, 60000); }, -1, nullptr, 0, 213},
    {"table too short", [](plain &v) { put16(v, DINF_TBL_NBLOCKS, 47); }, -1, nullptr, 0, 213},
    {"resident area past the end", [](plain &v) { put16(v, DINF_RES_NBLOCKS, 60000); }, -1, nullptr, 0, 213},
    {"page number too large", [](plain &v) { put16(v, blockoff(v, DINF_DIR_BLOCK) + DDIR_PAGE, 9000); }, -1, nullptr, 0, 213},
    {"page number too large behind a 0xFF prefix",
     [](plain &v) {
         // The bad page number must be found although its record starts with 0xFF, so the prefix
         // byte cannot excuse a record that the count includes.
         size_t r = blockoff(v, DINF_DIR_BLOCK) + DDIR_REC;  // record 1, below the count
         v[r] = 0xFF;
         put16(v, r + DDIR_PAGE, 9000);
     },
     -1, nullptr, 0, 213},
    {"not English to Japanese", [](plain &v) { v[DINF_DIRECTION] = 1; }, -1, nullptr, 0, 0},
    {"unknown format flag", [](plain &v) { v[DINF_FLAGS] |= 1; }, -1, nullptr, 0, 0},
    // Damage found by the look-up.
    {"page outside the file", [](plain &v) { put16(v, blockoff(v, DINF_DIR_BLOCK) + DDIR_PAGE, 8000); }, 0, "cat", -2, 213},
    {"slot text offset past the area", [](plain &v) { put16(v, page_at(v, 0), 1700); }, 0, "cat", -2, 213},
    {"headword without NUL", [](plain &v) { std::memset(v.data() + page_at(v, 0) + DIC_TEXT_OFF, 'c', DIC_TEXT_LEN); }, 0, "cat", -2, 213},
    {"target offset past the page",
     [](plain &v) {
         // The last entry of page 0: its target offset reaches past the area.
         size_t pg = page_at(v, 0);
         int s = 0;
         // A negative text offset marks an unused slot, so the walk stops on the last used one,
         // which is slot 34 in the good file. The bound on s + 1 keeps it inside the slot table
         // when every slot is used.
         while (s + 1 < DIC_NSLOT && rd_les16(v.data() + pg + (s + 1) * DIC_SLOT) >= 0)
             ++s;
         int off = rd_les16(v.data() + pg + s * DIC_SLOT);
         size_t hl = std::strlen(reinterpret_cast<const char *>(v.data() + pg + DIC_TEXT_OFF + off));
         // Everything after the headword's NUL up to the end of the text area becomes 'x', so no
         // terminator is left for a target that starts there. The headword stays intact and the
         // look-up still matches it.
         std::memset(v.data() + pg + DIC_TEXT_OFF + off + hl + 1, 'x', DIC_TEXT_LEN - off - hl - 1);
         // The target offset counts from the headword's start. For "w132" hl is 4, so it becomes
         // 5, the first 'x' after the NUL.
         v[pg + s * DIC_SLOT + DSLOT_TARGET] = static_cast<uint8_t>(hl + 1);
     },
     0, "w132", -2, 213},
    {"section offset past the page",
     [](plain &v) {
         size_t pg = page_at(v, 0);
         int off = rd_les16(v.data() + pg);  // slot 0: cat
         // The offset of the binary part has ten bits: the low eight in one slot byte, the top two
         // in the low bits of another. A low byte of 0x2C with top bits 1 would give 0x12C, or
         // 300.
         int boff = v[pg + DSLOT_BINLO] | ((v[pg + DSLOT_WORD] & 3) << 8);
         // The value is 0xF000. Without its top bit, which the next case masks off too, the offset
         // is 0x7000, or 28672 bytes.
         wr_be16(v.data() + pg + DIC_TEXT_OFF + off + boff, 0x8000 | 0x7000);
     },
     0, "cat", -2, 213},
    {"section length past the page",
     [](plain &v) {
         size_t pg = page_at(v, 0);
         int off = rd_les16(v.data() + pg);
         int boff = v[pg + DSLOT_BINLO] | ((v[pg + DSLOT_WORD] & 3) << 8);
         size_t bin = pg + DIC_TEXT_OFF + off + boff;
         // The first word of the binary part leads to the section, counted from bin. It is left
         // good here, so the look-up reaches the section and meets the bad length stored at its
         // start.
         size_t s0 = rd_be16(v.data() + bin) & 0x7FFF;
         wr_be16(v.data() + bin + s0, 0xF000);
     },
     0, "cat", -2, 213},
    {"root word offset past the area", [](plain &v) { wr_le32(v.data() + res_at(v) + rd_le16(v.data() + res_at(v) + DRES_STROFF_BLOCK) * DIC_BLOCK, 0x00FFFFFF); }, 0, "pie", -2, 213},
    {"root node offset past the area", [](plain &v) { wr_le32(v.data() + res_at(v) + rd_le16(v.data() + res_at(v) + DRES_ROOT_BLOCK) * DIC_BLOCK, 0x00FFFFFF); }, 0, "pie", -2, 213},
    {"node word length past the area",
     [](plain &v) {
         size_t nodes = res_at(v) + rd_le16(v.data() + res_at(v) + DRES_NODE_BLOCK) * DIC_BLOCK;
         // The first byte of a node is the length of its word, and the link fields are found by
         // adding it. A wrong length therefore misplaces everything read after the word.
         v[nodes] = 250;
     },
     0, "apple pie", -2, 213},
    {"node child link zero",
     [](plain &v) {
         size_t nodes = res_at(v) + rd_le16(v.data() + res_at(v) + DRES_NODE_BLOCK) * DIC_BLOCK;
         // The child link follows the length byte, the flag byte, the word and its NUL: offset 6
         // for "pie". Links are distances from the node itself, so 0 would lead the walk back to
         // the same node.
         wr_be16(v.data() + nodes + 2 + v[nodes] + 1, 0);
     },
     0, "apple pie", -2, 213},
    {"resident record length past the area",
     [](plain &v) {
         size_t nodes = res_at(v) + rd_le16(v.data() + res_at(v) + DRES_NODE_BLOCK) * DIC_BLOCK;
         size_t rec = nodes + 2 + v[nodes] + 1 + 2;  // root "pie": word, child link, first entry
         // The length is read as a signed 16-bit number; 0x7FF0 is 32752, still positive, so a
         // test for negative lengths alone would not catch it.
         put16(v, rec, 0x7FF0);
     },
     0, "pie", -2, 213},
    {"resident reference 2^19",
     [](plain &v) {
         size_t nodes = res_at(v) + rd_le16(v.data() + res_at(v) + DRES_NODE_BLOCK) * DIC_BLOCK;
         size_t rec = nodes + 2 + v[nodes] + 1 + 2;
         // The record's length stays good, so the reference has to be refused for its own value.
         v[rec + DREC_REFBYTES] = 0;
         v[rec + DREC_REFBYTES + 1] = 0;
     },
     0, "pie", -2, 213},
    {"property block past the record",
     [](plain &v) {
         size_t nodes = res_at(v) + rd_le16(v.data() + res_at(v) + DRES_NODE_BLOCK) * DIC_BLOCK;
         size_t rec = nodes + 2 + v[nodes] + 1 + 2;
         int len = rd_les16(v.data() + rec);
         // The length counts from rec, so the twelve bytes filled are exactly the last ones of the
         // record and its neighbours stay as they were.
         std::memset(v.data() + rec + len - 12, 0x41, 12);  // items never end inside the record
     },
     0, "pie", -2, 213},
    // A damaged filter answers "may be": the pages decide, nothing is read outside.
    {"filter group offsets wild",
     [](plain &v) {
         size_t f = res_at(v) + rd_le16(v.data() + res_at(v) + DRES_FILTER_BLOCK) * DIC_BLOCK;
         // The fill on the next line covers bytes 0 to 254 only, so this value survives it.
         v[f + 255] = 200;
         std::memset(v.data() + f, 'q', 255);
     },
     0, "cat", 1, 0},
};

// Each case patches a fresh copy of one good image, stores it, opens it in slot 0 and compares the
// open result, the look-up result, the last error and the state of the slot.
TEST(DicCorrupt, PatchedBytesGiveTheErrorCode)
{
    std::string good = build("corrupt-good.dic", good_lexicon(), "--kind common");
    plain base = plain_load(good);
    open_at(0, good);
    // All three keys must be found before any damage, otherwise a later failure could not be
    // blamed on the patch.
    ASSERT_EQ(lookup(0, "cat", -1).rc, 1);
    ASSERT_EQ(lookup(0, "pie", -1).rc, 1);
    ASSERT_EQ(lookup(0, "w132", -1).rc, 1);
    // w132 is the last entry of page 0 (cat, dog, w100 ... w132).
    ASSERT_EQ(rd_les16(base.data() + page_at(base, 0) + 34 * DIC_SLOT) >= 0, true);
    dicfile_close_all();
    for (const corruptcase &c : corrupt_cases) {
        SCOPED_TRACE(c.name);
        plain v = base;
        c.damage(v);
        std::string path = tmpdir() + "/corrupt.dic";
        plain_store(path, v);
        dicfile_close_all();
        // Every case uses the same slot and path, so a page kept from the case before could hide
        // the new damage.
        dcache_reset();
        // Some cases expect the error to be 0 at the end, which an error left by an earlier case
        // would spoil.
        derr_clear();
        int rc = dicfile_open(path.c_str(), 0, DKIND_COMMON, false);
        EXPECT_EQ(rc, c.open_rc);
        if (rc == 0 && c.key) {
            answer a = lookup(0, c.key, -1);
            EXPECT_EQ(a.rc, c.lookup_rc);
        }
        EXPECT_EQ(derr_get(), c.err);
        // A refused open must leave the slot without a descriptor.
        EXPECT_EQ(dicfiles[0].fd >= 0, rc == 0);
        dicfile_close_all();
    }
}

// A resident area of its own, appended to the image: root "a" over
// DWORDS_MAX - 1 levels of the sibling words `sibs`, where every sibling of
// a level links to the same next level and no node holds an entry.
void craft_phrase_levels(plain &v, const std::vector<std::string> &sibs)
{
    // The new area is named by block number, so it can only start on a block boundary.
    ASSERT_EQ(v.size() % DIC_BLOCK, 0u);
    std::vector<uint8_t> nodes;
    // Appends a node and returns its offset. The fixed 3 bytes are length, flags and NUL; each
    // link adds 2, so "a" with both links takes 8 bytes. The link fields are zero until link()
    // fills them.
    auto node = [&](const std::string &w, bool child, bool sibling) {
        size_t at = nodes.size();
        size_t len = 3 + w.size() + (child ? 2 : 0) + (sibling ? 2 : 0);
        nodes.push_back(static_cast<uint8_t>(w.size()));
        nodes.push_back(static_cast<uint8_t>((child ? DNODE_CHILD : 0) | (sibling ? DNODE_SIBLING : 0)));
        nodes.insert(nodes.end(), w.begin(), w.end());
        nodes.push_back(0);
        nodes.resize(at + len);
        return at;
    };
    // Stores the distance from the node at `at` to a later one, big-endian. The field is 0 for the
    // first link present and 2 for the second.
    auto link = [&](size_t at, size_t field, size_t to) {
        wr_be16(nodes.data() + at + 3 + nodes[at] + field, static_cast<uint16_t>(to - at));
    };
    size_t parent = node("a", true, false);
    std::vector<size_t> above = {parent};
    for (int level = 1; level < DWORDS_MAX; ++level) {
        bool last = level + 1 == DWORDS_MAX;
        std::vector<size_t> here;
        for (size_t k = 0; k < sibs.size(); ++k)
            here.push_back(node(sibs[k], !last, k + 1 < sibs.size()));
        for (size_t a : above)
            link(a, 0, here[0]);  // every node above shares this level
        // The sibling link stands after the child link, at 2; nodes of the last level have no
        // child link, so there it moves to 0.
        for (size_t k = 0; k + 1 < here.size(); ++k)
            link(here[k], last ? 0 : 2, here[k + 1]);
        above = here;
    }
    size_t nodeblocks = (nodes.size() + DIC_BLOCK - 1) / DIC_BLOCK;
    // One header block, the nodes, then one block each for the root table, the root words and
    // their offsets. Zero filling also supplies the NUL after the root word.
    std::vector<uint8_t> area((1 + nodeblocks + 3) * DIC_BLOCK, 0);
    std::memcpy(area.data() + DIC_BLOCK, nodes.data(), nodes.size());
    size_t rootblk = 1 + nodeblocks;
    wr_le16(area.data() + DRES_FILTER_BLOCK, 0);
    wr_le16(area.data() + DRES_FILTER_NBLOCKS, 0);
    wr_le16(area.data() + DRES_NODE_BLOCK, 1);
    wr_le16(area.data() + DRES_ROOT_BLOCK, static_cast<uint16_t>(rootblk));
    wr_le16(area.data() + DRES_NROOTS, 1);
    wr_le16(area.data() + DRES_STR_BLOCK, static_cast<uint16_t>(rootblk + 1));
    wr_le16(area.data() + DRES_STROFF_BLOCK, static_cast<uint16_t>(rootblk + 2));
    wr_le32(area.data() + rootblk * DIC_BLOCK, 0);  // root node at 0, its word at 0
    area[(rootblk + 1) * DIC_BLOCK] = 'a';
    wr_le32(area.data() + (rootblk + 2) * DIC_BLOCK, 0);
    // Must come before the insertion, while v.size() is still the place where the area will start.
    // The total block count below has to wait until after it.
    put16(v, DINF_RES_BLOCK, static_cast<uint16_t>(v.size() / DIC_BLOCK));
    put16(v, DINF_RES_NBLOCKS, static_cast<uint16_t>(area.size() / DIC_BLOCK));
    v.insert(v.end(), area.begin(), area.end());
    put16(v, DINF_NBLOCKS, static_cast<uint16_t>(v.size() / DIC_BLOCK));
}

TEST(DicCorrupt, PhraseSiblingsMustAscend)
{
    // With equal sibling words sharing one subtree a walk would visit
    // 3^31 paths; the second equal word already marks the table damaged.
    std::string good = build("siblings-good.dic", good_lexicon(), "--kind common");
    // As many words as the tree has levels with its root, so the walk can go down to the last
    // level.
    std::string key = "a";
    for (int i = 1; i < DWORDS_MAX; ++i)
        key += " a";
    // No node holds an entry, so a sound table answers 0, not found. In the third case the first
    // "a" matches and the drop to "0" behind it must still be noticed.
    struct {
        const char *name;
        std::vector<std::string> sibs;
        int rc, err;
    } cases[] = {
        {"ascending siblings", {"a", "b", "c"}, 0, 0},
        {"equal siblings", {"a", "a", "a"}, -2, 213},
        {"falling after a match", {"a", "0", "a"}, -2, 213},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plain v = plain_load(good);
        craft_phrase_levels(v, c.sibs);
        std::string path = tmpdir() + "/siblings.dic";
        plain_store(path, v);
        open_at(0, path);
        answer a = lookup(0, key, -1);
        EXPECT_EQ(a.rc, c.rc);
        EXPECT_EQ(derr_get(), c.err);
        dicfile_close_all();
    }
}

TEST(DicCorrupt, FifoInPlaceOfAFileIsRefusedAtOnce)
{
    // Nobody ever writes to the FIFO: an open that waited would never end.
    std::string fifo = tmpdir() + "/fifo.dic";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dicfile_close_all();
    derr_clear();
    EXPECT_EQ(dicfile_open(fifo.c_str(), 0, DKIND_COMMON, false), -1);
    // The second open differs in kind and in the last argument, so both ways of opening have to
    // refuse without waiting.
    EXPECT_EQ(dicfile_open(fifo.c_str(), 0, DKIND_USER, true), -1);
    EXPECT_EQ(dicfiles[0].fd, -1);
    // A FIFO is refused as not being a usable file, which is not reported as damage.
    EXPECT_EQ(derr_get(), 0);
    dpatch_load(fifo.c_str());
    EXPECT_FALSE(dpatch.loaded);
    // mkfifo fails on a name that exists, so a FIFO left behind could break another run in the
    // same directory.
    std::filesystem::remove(fifo);
}

TEST(DicCorrupt, ValueIndexStopsAtItsListsEnd)
{
    // sem has values 1-8 (base 0, end mark at 9), reg follows with base 9:
    // sem value 10 would land on reg's first value without the end mark.
    std::string path = build("valueindex.dic",
                             "odd | n | 奇妙 | bits=10\n"
                             "ok | n | 良い | bits=8\n"
                             "both | n | 両方 | bits=0x12\n",
                             "--kind common --phrases none");
    open_at(0, path);
    static drec recs[DREC_MAX];
    // The entry itself is still found; only its property text is empty. Value 10 on sem's base 0
    // gives index 10, the same as reg's base 9 plus 1.
    ASSERT_EQ(lookup(0, "odd", -1, 0, recs).rc, 1);
    EXPECT_STREQ(recs[0].prop, "");
    ASSERT_EQ(lookup(0, "ok", -1, 0, recs).rc, 1);
    EXPECT_STREQ(recs[0].prop, "(sem hs la)");
    ASSERT_EQ(lookup(0, "both", -1, 0, recs).rc, 1);
    // 0x12 splits into the low four bits, 2 for sem, and the next bits, 1 for reg.
    EXPECT_STREQ(recs[0].prop, "(sem an)(reg formal)");
    dicfile_close_all();
}

TEST(DicCorrupt, PropertyBlocks)
{
    std::string path = build("props.dic",
                             "gap | n | 隙間 | propgap; prop=(g 1)\n"
                             "tail | n | 末尾 | prop=(t 2); sec0=tw\n"
                             "hidden | n | 隠れ | prop=(h 3); propitems=810000\n"
                             "shown | n | 見える | prop=(s 4); propitems=010203\n",
                             "--kind common --phrases none");
    open_at(0, path);
    // All four entries must be found; an item list may hide the property text, as for "hidden",
    // but never the entry.
    struct {
        const char *key, *prop;
    } cases[] = {{"gap", "(g 1)"}, {"tail", "(t 2)"}, {"hidden", ""}, {"shown", "(s 4)"}};
    static drec recs[DREC_MAX];
    for (auto &c : cases) {
        ASSERT_EQ(lookup(0, c.key, -1, 0, recs).rc, 1) << c.key;
        EXPECT_STREQ(recs[0].prop, c.prop) << c.key;
    }
    dicfile_close_all();
}

} // namespace
