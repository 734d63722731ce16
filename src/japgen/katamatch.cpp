// The English-katakana matcher.  The eleven tables below are data in their
// stored order: every scan takes the first row that fits, so the order is
// part of the meaning.  The tables of contexts carry the letters that may
// (or, for the silent letters, may not) stand beside the key.
#include "japgen/katamatch.h"

#include <array>
#include <cstring>
#include <iterator>

#include "japgen/tword.h"

namespace {

// One table row: a spelling, the renderings it may have, and the letters that qualify its use.
// What ctx means depends on the table: letters after the key, letters before it, or letters that
// keep a group from being silent.
struct kat_row {
    const char *key;
    // Tried in order, likeliest to be taken first by kat_align. A row with fewer renderings leaves
    // null pointers at the end, which kat_setren turns into empty strings.
    const char *ren[KAT_MAXREN];
    const char *ctx;
};

// The general consonant table, reached when no contextual table fits. A longer key must stand
// before any key that is its prefix: with "c" ahead of "ch", the h would be read as a separate
// group.
constexpr kat_row kat_cons[] = {
    {"b", {"B"}, ""},
    {"cc", {"KS", "K"}, ""},
    {"ch", {"CH", "K", "SH"}, ""},
    {"ck", {"K"}, ""},
    {"c", {"K", "S"}, ""},
    {"dd", {"D"}, ""},
    {"dg", {"J"}, ""},
    {"ds", {"DZ"}, ""},
    {"d", {"D"}, ""},
    {"ff", {"F", "H"}, ""},
    {"f", {"F", "H"}, ""},
    {"gg", {"G"}, ""},
    {"gh", {"F"}, ""},
    {"g", {"G"}, ""},
    {"h", {"H"}, ""},
    {"j", {"J"}, ""},
    {"kk", {"K"}, ""},
    {"k", {"K"}, ""},
    {"ll", {"R"}, ""},
    {"l", {"R"}, ""},
    {"mm", {"M", "MM"}, ""},
    {"m", {"M"}, ""},
    {"ng", {"NG", "N"}, ""},
    {"nm", {"NM", "M"}, ""},
    {"nn", {"N", "NN"}, ""},
    {"n", {"N"}, ""},
    {"ph", {"F"}, ""},
    {"pp", {"P"}, ""},
    {"p", {"P"}, ""},
    {"qw", {"K"}, ""},
    {"q", {"K"}, ""},
    {"r", {"R"}, ""},
    {"sh", {"SH"}, ""},
    {"ss", {"S"}, ""},
    {"s", {"S", "Z"}, ""},
    {"tch", {"CH"}, ""},
    {"th", {"S", "Z"}, ""},
    {"ts", {"TS"}, ""},
    {"tt", {"T"}, ""},
    {"t", {"T"}, ""},
    {"v", {"B"}, ""},
    {"wh", {"HOW", "HUW", "H"}, ""},
    {"wr", {"R"}, ""},
    {"w", {"W"}, ""},
    {"x", {"KS", "GZ", "KIS", "GIZ", "KIZ"}, ""},
    {"zz", {"Z"}, ""},
    {"z", {"Z"}, ""},
};
static_assert(std::size(kat_cons) == 47);
// These readings hold only before a vowel letter. There g may also be J and y is a consonant;
// otherwise g falls through to kat_cons and y is left to the vowel tables.
constexpr kat_row kat_gy[] = {
    {"g", {"G", "J"}, ""},
    {"y", {"Y"}, ""},
};
static_assert(std::size(kat_gy) == 2);
// Used only at the start of a run. The "sh" row repeats the one in kat_cons because the "s" row
// here, which is searched earlier, would otherwise split it.
constexpr kat_row kat_init[] = {
    {"kn", {"N"}, ""},
    {"mcc", {"MAK"}, ""},
    {"mcg", {"MAG", "MAKG", "MAKJ"}, ""},
    {"mck", {"MAK"}, ""},
    {"mc", {"MAK"}, ""},
    {"ps", {"S"}, ""},
    {"sh", {"SH"}, ""},
    {"s", {"S"}, ""},
    {"x", {"Z"}, ""},
};
static_assert(std::size(kat_init) == 9);
// Used only where the group ends the run, so "bomb" closes on M alone instead of on M and B.
constexpr kat_row kat_final[] = {
    {"gn", {"N"}, ""},
    {"hn", {"N"}, ""},
    {"mb", {"M"}, ""},
    {"mn", {"M"}, ""},
};
static_assert(std::size(kat_final) == 4);
// Silent letters: the letters besides the vowel letters that may follow them.
constexpr kat_row kat_silent[] = {
    {"gn", {"N"}, ""},
    {"hn", {"N"}, ""},
    {"mb", {"M"}, "lr"},
};
static_assert(std::size(kat_silent) == 3);
// Groups before a context (the letter after them, or the run's end).
constexpr kat_row kat_before[] = {
    {"sc", {"S"}, "ei"},
    {"xc", {"KS"}, "ei"},
};
static_assert(std::size(kat_before) == 2);
// Groups after a context (the letter before them).
constexpr kat_row kat_after[] = {
    {"lk", {"K"}, "a"},
    {"lm", {"RM", "M"}, "a"},
};
static_assert(std::size(kat_after) == 2);
// General vowel readings, again with longer keys before their prefixes: "aigh", "ai", then "a".
// The rendering "X" of "e" stands for no sound; kat_align drops it when building a candidate.
constexpr kat_row kat_vow[] = {
    {"ae", {"A", "E"}, ""},
    {"aigh", {"EI", "E"}, ""},
    {"ai", {"EI", "E"}, ""},
    {"au", {"OU", "O"}, ""},
    {"ay", {"EI", "E"}, ""},
    {"a", {"A", "EI", "E", "YA", "O"}, ""},
    {"ea", {"IA", "IYA", "I", "EA", "E"}, ""},
    {"ee", {"I"}, ""},
    {"eigh", {"EI", "AI", "E"}, ""},
    {"ei", {"EI", "AI", "E", "I"}, ""},
    {"eo", {"EO", "IO", "I"}, ""},
    {"eu", {"YU", "U"}, ""},
    {"ew", {"YU", "U"}, ""},
    {"ey", {"EI", "I"}, ""},
    {"e", {"E", "I", "A", "X"}, ""},
    {"ie", {"AIE", "AIA", "I"}, ""},
    {"igh", {"AI"}, ""},
    {"iou", {"YA"}, ""},
    {"io", {"YO", "IO", "AIO"}, ""},
    {"i", {"I", "AI"}, ""},
    {"oe", {"OE", "U", "O"}, ""},
    {"oo", {"U", "O"}, ""},
    {"ou", {"AU", "A", "O", "U"}, ""},
    {"o", {"OU", "O", "A", "U"}, ""},
    {"ue", {"U", "YU", "E"}, ""},
    {"ui", {"UI", "U", "I"}, ""},
    {"u", {"U", "A", "YU"}, ""},
};
static_assert(std::size(kat_vow) == 27);
// Groups with r, w or y that count as vowels only at the end of the run or before a lowercase
// consonant. In "car" the "ar" is one group; in "carol" the o follows, so a is read alone and r
// opens the next unit.
constexpr kat_row kat_vowrw[] = {
    {"air", {"EA"}, ""},
    {"ar", {"AR", "A"}, ""},
    {"aw", {"O"}, ""},
    {"ear", {"IA", "IYA", "EA", "A"}, ""},
    {"eer", {"IA", "IYA"}, ""},
    {"eor", {"O"}, ""},
    {"er", {"A", "ER"}, ""},
    {"ier", {"IA", "IYA"}, ""},
    {"ir", {"A", "I"}, ""},
    {"oor", {"UA", "OA", "O"}, ""},
    {"or", {"ORU", "O", "A"}, ""},
    {"our", {"O", "A"}, ""},
    {"ow", {"OU", "O", "AU", "A"}, ""},
    {"ur", {"A"}, ""},
    {"y", {"I", "AI"}, ""},
};
static_assert(std::size(kat_vowrw) == 15);
// Readings for the end of a run, searched before kat_vowrw. Thus a final "our" gives AWA or OA,
// while "our" before a consonant gives O or A.
constexpr kat_row kat_finale[] = {
    {"ah", {"A"}, ""},
    {"are", {"EA"}, ""},
    {"ere", {"IA", "IYA"}, ""},
    {"ire", {"AIA", "AIYA"}, ""},
    {"ore", {"OA"}, ""},
    {"our", {"AWA", "OA"}, ""},
    {"ure", {"YUA"}, ""},
};
static_assert(std::size(kat_finale) == 7);
// Keys are EUC-JP bytes. Rows must ascend by their first character, since kat_kana_from skips
// ahead and kat_kanaunits stops early on that order. Among rows sharing a first character, the
// two-character keys come first, or the single one would win and strand the small kana.
constexpr kat_row kat_kana[] = {
    {"\xa5\xa1", {"A"}, ""},  // ァ
    {"\xa5\xa2", {"A"}, ""},  // ア
    {"\xa5\xa3", {"I"}, ""},  // ィ
    {"\xa5\xa4", {"I", "YI", "WI"}, ""},  // イ
    {"\xa5\xa5", {"U"}, ""},  // ゥ
    {"\xa5\xa6\xa5\xa3", {"WI"}, ""},  // ウィ
    {"\xa5\xa6\xa5\xa7", {"WE"}, ""},  // ウェ
    {"\xa5\xa6\xa5\xa9", {"WO"}, ""},  // ウォ
    {"\xa5\xa6", {"U", "WU", "W"}, ""},  // ウ
    {"\xa5\xa7", {"E"}, ""},  // ェ
    {"\xa5\xa8", {"E", "YE"}, ""},  // エ
    {"\xa5\xa9", {"O"}, ""},  // ォ
    {"\xa5\xaa", {"O"}, ""},  // オ
    {"\xa5\xab", {"KA"}, ""},  // カ
    {"\xa5\xac", {"GA"}, ""},  // ガ
    {"\xa5\xad\xa5\xe3", {"KYA"}, ""},  // キャ
    {"\xa5\xad\xa5\xe5", {"KYU"}, ""},  // キュ
    {"\xa5\xad\xa5\xe7", {"KYO"}, ""},  // キョ
    {"\xa5\xad", {"KI"}, ""},  // キ
    {"\xa5\xae\xa5\xe3", {"GA", "GYA"}, ""},  // ギャ
    {"\xa5\xae\xa5\xe5", {"GU", "GYU"}, ""},  // ギュ
    {"\xa5\xae\xa5\xe7", {"GYO"}, ""},  // ギョ
    {"\xa5\xae", {"GI"}, ""},  // ギ
    {"\xa5\xaf", {"KU", "K"}, ""},  // ク
    {"\xa5\xb0", {"GU", "G"}, ""},  // グ
    {"\xa5\xb1", {"KE"}, ""},  // ケ
    {"\xa5\xb2", {"GE"}, ""},  // ゲ
    {"\xa5\xb3", {"KO"}, ""},  // コ
    {"\xa5\xb4", {"GO"}, ""},  // ゴ
    {"\xa5\xb5", {"SA"}, ""},  // サ
    {"\xa5\xb6", {"ZA"}, ""},  // ザ
    {"\xa5\xb7\xa5\xa7", {"SHE", "SYE"}, ""},  // シェ
    {"\xa5\xb7\xa5\xe3", {"SHA", "SYA", "TYA"}, ""},  // シャ
    {"\xa5\xb7\xa5\xe5", {"SHU", "SH", "SYU"}, ""},  // シュ
    {"\xa5\xb7\xa5\xe7", {"SHO", "SYO", "TYO"}, ""},  // ショ
    {"\xa5\xb7", {"SI", "SHI"}, ""},  // シ
    {"\xa5\xb8\xa5\xa7", {"JE"}, ""},  // ジェ
    {"\xa5\xb8\xa5\xe3", {"JA", "DYUA"}, ""},  // ジャ
    {"\xa5\xb8\xa5\xe5", {"JU", "ZYU", "J"}, ""},  // ジュ
    {"\xa5\xb8\xa5\xe7", {"JO"}, ""},  // ジョ
    {"\xa5\xb8", {"ZI", "JI", "J"}, ""},  // ジ
    {"\xa5\xb9", {"SU", "S"}, ""},  // ス
    {"\xa5\xba", {"ZU", "Z", "DZU", "DZ", "DU"}, ""},  // ズ
    {"\xa5\xbb", {"SE"}, ""},  // セ
    {"\xa5\xbc", {"ZE"}, ""},  // ゼ
    {"\xa5\xbd", {"SO"}, ""},  // ソ
    {"\xa5\xbe", {"ZO"}, ""},  // ゾ
    {"\xa5\xbf", {"TA"}, ""},  // タ
    {"\xa5\xc0", {"DA"}, ""},  // ダ
    {"\xa5\xc1\xa5\xa7", {"CHE"}, ""},  // チェ
    {"\xa5\xc1\xa5\xe3", {"CHA", "TYUA"}, ""},  // チャ
    {"\xa5\xc1\xa5\xe5", {"CHU", "TYU"}, ""},  // チュ
    {"\xa5\xc1\xa5\xe7", {"CHO"}, ""},  // チョ
    {"\xa5\xc1", {"TI", "CHI", "CH"}, ""},  // チ
    {"\xa5\xc2", {"DI"}, ""},  // ヂ
    {"\xa5\xc4", {"TU", "TSU", "TS", "T"}, ""},  // ツ
    {"\xa5\xc5", {"DU", "DZU"}, ""},  // ヅ
    {"\xa5\xc6\xa5\xa3", {"TI"}, ""},  // ティ
    {"\xa5\xc6", {"TE", "TI"}, ""},  // テ
    {"\xa5\xc7\xa5\xa3", {"DI"}, ""},  // ディ
    {"\xa5\xc7", {"DE", "DI"}, ""},  // デ
    {"\xa5\xc8\xa5\xa5", {"TU", "T"}, ""},  // トゥ
    {"\xa5\xc8", {"TO", "T"}, ""},  // ト
    {"\xa5\xc9\xa5\xa5", {"DU", "D"}, ""},  // ドゥ
    {"\xa5\xc9", {"DO", "D"}, ""},  // ド
    {"\xa5\xca", {"NA"}, ""},  // ナ
    {"\xa5\xcb\xa5\xe3", {"NYA"}, ""},  // ニャ
    {"\xa5\xcb\xa5\xe5", {"NYU"}, ""},  // ニュ
    {"\xa5\xcb\xa5\xe7", {"NYO"}, ""},  // ニョ
    {"\xa5\xcb", {"NI"}, ""},  // ニ
    {"\xa5\xcc", {"NU"}, ""},  // ヌ
    {"\xa5\xcd", {"NE"}, ""},  // ネ
    {"\xa5\xce", {"NO"}, ""},  // ノ
    {"\xa5\xcf", {"HA"}, ""},  // ハ
    {"\xa5\xd0", {"BA"}, ""},  // バ
    {"\xa5\xd1", {"PA"}, ""},  // パ
    {"\xa5\xd2\xa5\xe3", {"HYA"}, ""},  // ヒャ
    {"\xa5\xd2\xa5\xe5", {"HYU"}, ""},  // ヒュ
    {"\xa5\xd2\xa5\xe7", {"HYO"}, ""},  // ヒョ
    {"\xa5\xd2", {"HI"}, ""},  // ヒ
    {"\xa5\xd3\xa5\xe3", {"BYA"}, ""},  // ビャ
    {"\xa5\xd3\xa5\xe5", {"BYU"}, ""},  // ビュ
    {"\xa5\xd3\xa5\xe7", {"BYO"}, ""},  // ビョ
    {"\xa5\xd3", {"BI"}, ""},  // ビ
    {"\xa5\xd4\xa5\xe3", {"PYA"}, ""},  // ピャ
    {"\xa5\xd4\xa5\xe5", {"PYU"}, ""},  // ピュ
    {"\xa5\xd4\xa5\xe7", {"PYO"}, ""},  // ピョ
    {"\xa5\xd4", {"PI"}, ""},  // ピ
    {"\xa5\xd5\xa5\xa1", {"FA"}, ""},  // ファ
    {"\xa5\xd5\xa5\xa3", {"FI"}, ""},  // フィ
    {"\xa5\xd5\xa5\xa7", {"FE"}, ""},  // フェ
    {"\xa5\xd5\xa5\xa9", {"FO"}, ""},  // フォ
    {"\xa5\xd5", {"HU", "FU", "F"}, ""},  // フ
    {"\xa5\xd6", {"BU", "B"}, ""},  // ブ
    {"\xa5\xd7", {"PU", "P"}, ""},  // プ
    {"\xa5\xd8", {"HE"}, ""},  // ヘ
    {"\xa5\xd9", {"BE"}, ""},  // ベ
    {"\xa5\xda", {"PE"}, ""},  // ペ
    {"\xa5\xdb", {"HO"}, ""},  // ホ
    {"\xa5\xdc", {"BO"}, ""},  // ボ
    {"\xa5\xdd", {"PO"}, ""},  // ポ
    {"\xa5\xde", {"MA"}, ""},  // マ
    {"\xa5\xdf\xa5\xe3", {"MYA"}, ""},  // ミャ
    {"\xa5\xdf\xa5\xe5", {"MYU"}, ""},  // ミュ
    {"\xa5\xdf\xa5\xe7", {"MYO"}, ""},  // ミョ
    {"\xa5\xdf", {"MI"}, ""},  // ミ
    {"\xa5\xe0", {"MU", "M"}, ""},  // ム
    {"\xa5\xe1", {"ME"}, ""},  // メ
    {"\xa5\xe2", {"MO"}, ""},  // モ
    {"\xa5\xe3", {"YA"}, ""},  // ャ
    {"\xa5\xe4", {"YA"}, ""},  // ヤ
    {"\xa5\xe5", {"YU"}, ""},  // ュ
    {"\xa5\xe6", {"YU"}, ""},  // ユ
    {"\xa5\xe7", {"YO"}, ""},  // ョ
    {"\xa5\xe8", {"YO"}, ""},  // ヨ
    {"\xa5\xe9", {"RA"}, ""},  // ラ
    {"\xa5\xea\xa5\xe3", {"RYA"}, ""},  // リャ
    {"\xa5\xea\xa5\xe5", {"RYU"}, ""},  // リュ
    {"\xa5\xea\xa5\xe7", {"RYO"}, ""},  // リョ
    {"\xa5\xea", {"RI"}, ""},  // リ
    {"\xa5\xeb", {"RU", "R"}, ""},  // ル
    {"\xa5\xec", {"RE"}, ""},  // レ
    {"\xa5\xed", {"RO"}, ""},  // ロ
    {"\xa5\xef", {"WA"}, ""},  // ワ
    {"\xa5\xf0", {"WI"}, ""},  // ヰ
    {"\xa5\xf1", {"WE"}, ""},  // ヱ
    {"\xa5\xf2", {"WO"}, ""},  // ヲ
    {"\xa5\xf3", {"N", "M"}, ""},  // ン
    {"\xa5\xf4", {"BU", "B"}, ""},  // ヴ
};
static_assert(std::size(kat_kana) == 129);

// The test for a nonzero c matters because strchr also finds the terminating NUL, which would make
// '\0' a vowel. The letter y counts as a vowel here.
bool kat_isvowel(char c) { return c && std::strchr("aeiouy", c); }
bool kat_islower(char c) { return c >= 'a' && c <= 'z'; }
bool kat_isupper(char c) { return c >= 'A' && c <= 'Z'; }

// Fills all KAT_MAXREN slots, empty where the row has no rendering. Readers stop at the first
// empty slot, so a row's renderings must be contiguous. Each slot holds at most four characters
// and a NUL.
void kat_setren(char (*dst)[5], const char *const *ren)
{
    for (int i = 0; i < KAT_MAXREN; ++i) {
        dst[i][0] = '\0';
        if (ren[i])
            twcopy(dst[i], 5, ren[i], 4);
    }
}

// Appends to the spelling collected for the unit and adds nothing once the field is full.
// kat_align reads only cons and vow, so a shortened text does not affect the match.
void kat_addtext(katunit *u, const char *s, size_t n)
{
    size_t have = std::strlen(u->text);
    if (have < sizeof u->text - 1)
        twcopy(u->text + have, sizeof u->text - have, s, n);
}

// Compares only inside the len bytes of the run. *klen is written on a match alone, and the
// caller's further context test may still reject that row.
bool kat_prefix(const char *run, size_t p, size_t len, const char *key, size_t *klen)
{
    size_t k = std::strlen(key);
    if (p + k > len || std::memcmp(run + p, key, k) != 0)
        return false;
    *klen = k;
    return true;
}

// The consonant group at p of the run: its row and length, or nullptr.
const kat_row *kat_consgroup(const char *run, size_t p, size_t len, size_t *klen)
{
    // The contextual tables must come before kat_cons, whose shorter keys would take part of the
    // group. In "talk" the l follows an a, so "lk" is taken whole as K instead of as R and K.
    for (const kat_row &r : kat_after)
        if (p > 0 && std::strchr(r.ctx, run[p - 1]) && kat_prefix(run, p, len, r.key, klen))
            return &r;
    // The run's end counts as a fitting context. This precedes kat_init, so the "sc" of "scene" is
    // one S and is not cut short by the initial "s" row.
    for (const kat_row &r : kat_before)
        if (kat_prefix(run, p, len, r.key, klen) && (p + *klen == len || std::strchr(r.ctx, run[p + *klen])))
            return &r;
    // The group is silent before a lowercase consonant that is not in ctx. "Johnson" reads "hn" as
    // N, but in "umbrella" the r is listed for "mb", so m and b are read separately.
    for (const kat_row &r : kat_silent)
        if (kat_prefix(run, p, len, r.key, klen) && p + *klen < len) {
            char next = run[p + *klen];
            if (kat_islower(next) && !std::strchr(r.ctx, next) && !kat_isvowel(next))
                return &r;
        }
    // Cannot compete with kat_silent, which needs a letter after the group.
    for (const kat_row &r : kat_final)
        if (kat_prefix(run, p, len, r.key, klen) && p + *klen == len)
            return &r;
    if (p == 0)
        for (const kat_row &r : kat_init)
            if (kat_prefix(run, p, len, r.key, klen))
                return &r;
    for (const kat_row &r : kat_gy)
        if (kat_prefix(run, p, len, r.key, klen) && p + *klen < len && kat_isvowel(run[p + *klen]))
            return &r;
    for (const kat_row &r : kat_cons)
        if (kat_prefix(run, p, len, r.key, klen))
            return &r;
    // *klen may still hold the length of a row whose context failed, so callers must test the
    // returned pointer and not the length.
    return nullptr;
}

// The vowel group at p: its row (nullptr for a silent final e, with *klen 1),
// or nullptr with *klen 0 when none.
const kat_row *kat_vowgroup(const char *run, size_t p, size_t len, bool had_unit, size_t *klen)
{
    *klen = 0;
    // An e that ends the run is silent only if the run already has an earlier unit. In "make" the
    // unit for "ma" comes before "ke", so the e is mute; in "he" there is no earlier unit and the
    // e is read from the tables.
    if (run[p] == 'e' && p + 1 == len && had_unit) {
        *klen = 1;
        // The null row with a length of 1 tells kat_run to consume the letter but set no vowel
        // rendering.
        return nullptr;
    }
    for (const kat_row &r : kat_finale)
        if (kat_prefix(run, p, len, r.key, klen) && p + *klen == len)
            return &r;
    // A capital after the group fits neither condition, so the group is then not taken from this
    // table.
    for (const kat_row &r : kat_vowrw)
        if (kat_prefix(run, p, len, r.key, klen) &&
            (p + *klen == len || (kat_islower(run[p + *klen]) && !kat_isvowel(run[p + *klen]))))
            return &r;
    for (const kat_row &r : kat_vow)
        if (kat_prefix(run, p, len, r.key, klen))
            return &r;
    *klen = 0;
    // The length was reset because earlier keys may have matched and failed their context, and
    // kat_run decides by the length whether anything was read.
    return nullptr;
}

// Hands out the next slot of the caller's array and counts it, or returns nullptr when max is
// reached. Zeroing makes both rendering lists empty, which is how a unit without a consonant or
// vowel is recognised.
katunit *kat_newunit(katunit *units, int *n, int max)
{
    if (*n >= max)
        return nullptr;
    katunit *u = &units[(*n)++];
    std::memset(u, 0, sizeof *u);
    return u;
}

// Appends the units of one run of letters.
void kat_run(char *run, size_t len, katunit *units, int *n, int max)
{
    // A capital followed by a lowercase letter marks an ordinary word, so all its capitals are
    // lowered in place: "McCoy" becomes "mccoy" and can meet the "mcc" row. In a run such as "IBM"
    // the capitals stay.
    if (len >= 2 && kat_isupper(run[0]) && kat_islower(run[1]))
        for (size_t i = 0; i < len; ++i)
            if (kat_isupper(run[i]))
                run[i] = static_cast<char>(run[i] - 'A' + 'a');
    // Index of this run's first unit. The silent e test must not count units left by an earlier
    // run.
    int first = *n;
    size_t p = 0;
    while (p < len && *n < max) {
        // A remaining capital is a unit of its own with itself as its sole rendering, so "IBM"
        // gives I, B and M. The keys are all lowercase, so the group searches below stop at a
        // capital and leave it to this branch.
        if (kat_isupper(run[p])) {
            katunit *u = kat_newunit(units, n, max);
            u->text[0] = u->vow[0][0] = run[p];
            ++p;
            continue;
        }
        // A unit is at most one consonant group followed by one vowel group. The loop condition
        // has ensured a free slot, so the pointer needs no test here.
        katunit *u = kat_newunit(units, n, max);
        size_t start = p, klen = 0;
        bool cons = false;
        while (p < len) {
            const kat_row *r = kat_consgroup(run, p, len, &klen);
            if (!r)
                break;
            // A further consonant group closes the unit and opens another, so only the last group
            // of a cluster shares its unit with the vowel: "stra" becomes s, t and "ra". Here the
            // array can run out, and the rest of the run is then dropped.
            if (cons) {
                u = kat_newunit(units, n, max);
                if (!u)
                    return;
            }
            kat_addtext(u, run + p, klen);
            kat_setren(u->cons, r->ren);
            cons = true;
            p += klen;
        }
        if (p < len) {
            // The open unit is *n - 1, so the comparison is true exactly when this run has
            // produced a unit before it.
            const kat_row *r = kat_vowgroup(run, p, len, *n - 1 > first, &klen);
            if (klen) {
                kat_addtext(u, run + p, klen);
                if (r)
                    kat_setren(u->vow, r->ren);
                p += klen;
            }
        }
        // Without this step a letter that fits no table would keep the loop in place. Its unit
        // stays empty, and kat_align lets such a unit pass without taking any katakana.
        if (p == start)
            ++p;  // a letter that no table reads (a capital inside the run is read above)
    }
}

// Tests whether cand is a, b and c joined, without building the string. The total length is
// compared first, which keeps the three memcmp calls inside cand.
bool kat_eq3(const char *cand, const char *a, const char *b, const char *c)
{
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    return std::strlen(cand) == la + lb + lc && !std::memcmp(cand, a, la) && !std::memcmp(cand + la, b, lb) &&
           !std::memcmp(cand + la + lb, c, lc);
}

// How many katakana units from j the candidate takes: 1 to 3, 0 for none.
int kat_take(const char *cand, const katunit *k, int j, int nk)
{
    // Each joined rendering has at least one letter, so two units need a candidate of two letters
    // or more and three units need three.
    size_t cl = std::strlen(cand);
    for (int a = 0; a < KAT_MAXREN && k[j].vow[a][0]; ++a) {
        const char *r = k[j].vow[a];
        // The first fit in table order wins, not the longest. For "KS" against クス, "KU" fails
        // alone and joined, then "K" with "S" fits and two units are taken.
        if (!std::strcmp(cand, r))
            return 1;
        if (cl > 1 && j + 1 < nk)
            for (int b = 0; b < KAT_MAXREN && k[j + 1].vow[b][0]; ++b) {
                if (kat_eq3(cand, r, k[j + 1].vow[b], ""))
                    return 2;
                if (cl > 2 && j + 2 < nk)
                    for (int c = 0; c < KAT_MAXREN && k[j + 2].vow[c][0]; ++c)
                        if (kat_eq3(cand, r, k[j + 1].vow[b], k[j + 2].vow[c]))
                            return 3;
            }
    }
    return 0;
}

// Where the scan of the katakana table may start for the character at p:
// the first row whose first character is not below it (the rows ascend by
// their first character, so every row before it fails).
size_t kat_kana_from(const char *p)
{
    // Built once, on the first call. Entry b is the index of the first row whose second byte is at
    // least b: for ウ (0xA6) the five rows of 0xA1 to 0xA5 are passed, giving 5, the row of ウィ.
    static const auto first = [] {
        std::array<uint8_t, 256> f{};
        size_t i = 0;
        for (int b = 0; b < 256; ++b) {
            while (i < std::size(kat_kana) && static_cast<uint8_t>(kat_kana[i].key[0]) == 0xA5 &&
                   static_cast<uint8_t>(kat_kana[i].key[1]) < b)
                ++i;
            // The index runs up to the row count of 129, which fits in a byte. That last value
            // means no row can match and leaves the caller's scan empty.
            f[b] = static_cast<uint8_t>(i);
        }
        return f;
    }();
    // Outside the katakana lead byte the scan starts at row 0, and the caller's own comparisons
    // decide that nothing fits.
    return static_cast<uint8_t>(p[0]) == 0xA5 ? first[static_cast<uint8_t>(p[1])] : 0;
}

} // namespace

// Splits the text into runs of letters for kat_run and returns the number of units. A character
// other than a letter or an apostrophe ends a run, so the context rules for start and end apply to
// each word separately.
int kat_engunits(const char *eng, katunit *units, int max)
{
    if (max > KAT_MAXUNITS)
        max = KAT_MAXUNITS;
    int n = 0;
    char run[256];
    size_t len = 0;
    for (const char *p = eng;; ++p) {
        char c = *p;
        // An apostrophe is passed over without ending the run, so the letters on both sides are
        // read as one word.
        if (c == '\'')
            continue;
        if ((kat_islower(c) || kat_isupper(c)) && len < sizeof run - 1) {
            run[len++] = c;
            continue;
        }
        // Letters beyond the 255 that run can hold are dropped, without splitting the word into a
        // second run.
        if (kat_islower(c) || kat_isupper(c))
            continue;
        if (len) {
            run[len] = '\0';
            kat_run(run, len, units, &n, max);
            len = 0;
        }
        // The NUL is tested only after the last run has been handed over; testing it at the top of
        // the loop would lose a word that ends the text.
        if (!c || n >= max)
            break;
        if (c >= '0' && c <= '9') {
            katunit *u = kat_newunit(units, &n, max);
            if (u)
                u->text[0] = u->vow[0][0] = c;
        }
    }
    return n;
}

// Works in two passes: first the characters that get no unit are removed, then the rest is cut
// into units by the table. The renderings go into vow, and cons stays empty.
int kat_kanaunits(const char *kana, katunit *units, int max)
{
    if (max > KAT_MAXUNITS)
        max = KAT_MAXUNITS;
    // The small ッ, the long mark, the middle dot and the dashes take no part in the match, so メーク
    // is compared as メク.
    static const char drop[][3] = {"\xa5\xc3", "\xa1\xbc", "\xa1\xa6", "\xa1\xdd", "\xa1\xbd"};  // ッ ー ・ − ―
    char w[41];
    size_t wl = 0;
    for (const char *p = kana; *p;) {
        int l = twcharlen(p);
        bool skip = false;
        if (l == 2)
            for (const char *d : drop)
                skip = skip || (p[0] == d[0] && p[1] == d[1]);
        if (!skip) {
            // At most 40 bytes are kept. Reading stops at the first character that would not fit
            // whole, so a double-byte character is never split.
            if (wl + static_cast<size_t>(l) > 40)
                break;
            std::memcpy(w + wl, p, static_cast<size_t>(l));
            wl += static_cast<size_t>(l);
        }
        p += l;
    }
    // The NUL also lets the scan below look at w[p + 1] when p is the last byte.
    w[wl] = '\0';
    int n = 0;
    for (size_t p = 0; p < wl && n < max;) {
        katunit *u = kat_newunit(units, &n, max);
        const kat_row *hit = nullptr;
        size_t klen = 0;
        for (size_t i = kat_kana_from(w + p); i < std::size(kat_kana); ++i) {
            const kat_row &r = kat_kana[i];
            // The rows ascend by first character, so once a row is above the one at p no later row
            // can match.
            if (static_cast<uint8_t>(r.key[0]) > static_cast<uint8_t>(w[p]) ||
                (r.key[0] == w[p] && static_cast<uint8_t>(r.key[1]) > static_cast<uint8_t>(w[p + 1])))
                break;
            if (kat_prefix(w, p, wl, r.key, &klen)) {
                hit = &r;
                break;
            }
        }
        if (hit) {
            twcopy(u->text, sizeof u->text, hit->key, klen);
            kat_setren(u->vow, hit->ren);
            p += klen;
        } else {
            size_t l = static_cast<size_t>(twcharlen(w + p));
            twcopy(u->text, sizeof u->text, w + p, l);
            // A character outside the table still gets a unit. No table renders anything as "*",
            // so such a unit cannot be taken and the words do not match.
            std::strcpy(u->vow[0], "*");
            p += l;
        }
    }
    return n;
}

// Walks the English units in order, each taking zero to three katakana units from j. The choice is
// greedy and never revisited. For "make" and メイク, "MA" fails, "MEI" takes メ and イ, then "K" takes
// ク, and all three are used. Returns 0 for a match and 1 otherwise.
int kat_align(const katunit *e, int ne, const katunit *k, int nk)
{
    int j = 0;
    for (int i = 0; i < ne; ++i) {
        static const char none[5] = "";
        const katunit &u = e[i];
        int nc = 0, nv = 0;
        while (nc < KAT_MAXREN && u.cons[nc][0])
            ++nc;
        while (nv < KAT_MAXREN && u.vow[nv][0])
            ++nv;
        // A value of -1 means no candidate has fitted yet. Zero is a valid result, for a unit that
        // makes no sound.
        int took = -1;
        // An empty list still gets one pass, with an empty string in its place, so a unit with
        // only a consonant or only a vowel forms candidates too.
        for (int a = 0; a < (nc ? nc : 1) && took < 0; ++a) {
            const char *c = nc ? u.cons[a] : none;
            for (int b = 0; b < (nv ? nv : 1) && took < 0; ++b) {
                const char *v = nv ? u.vow[b] : none;
                // Room for two renderings of four characters each and the NUL.
                char cand[9];
                std::strcpy(cand, c);
                if (std::strcmp(v, "X"))
                    std::strcat(cand, v);
                // Nothing to sound, as for a lone e read as "X" or an empty unit: it succeeds
                // without advancing j, even when the katakana is used up.
                if (!cand[0])
                    took = 0;
                else if (j < nk)
                    took = kat_take(cand, k, j, nk) ? kat_take(cand, k, j, nk) : -1;
            }
        }
        if (took < 0)
            return 1;
        j += took;
    }
    // Katakana left over after the last English unit is a mismatch too. With no units on either
    // side the result is 0, a match.
    return j == nk ? 0 : 1;
}

// Returns 0 when the katakana can be read as the English spelling and 1 when it cannot, so a
// caller must not take the result as a truth value.
int katamatch(const char *kana, const char *eng)
{
    katunit e[KAT_MAXUNITS], k[KAT_MAXUNITS];
    int ne = kat_engunits(eng, e, KAT_MAXUNITS);
    int nk = kat_kanaunits(kana, k, KAT_MAXUNITS);
    return kat_align(e, ne, k, nk);
}
