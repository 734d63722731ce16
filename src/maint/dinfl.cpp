// Inflection-class fields (see dinfl.h).  The field names and menu labels
// are EUC-JP.
#include "maint/dinfl.h"

#include <cstring>
#include <string>
#include <vector>

// Keeps the current label of each inflection field and turns labels into class numbers. dinfl_fill
// parses a text of name and value pairs into this shared table, and dinfl_classes then looks the
// labels up in the menus that belong to the part of speech, so the fill has to come first. Labels
// stay until a later fill names the same field. dspell_class stands apart from this state and
// judges a word by its spelling alone.
dinflfield dinfl_fields[DINFL_FIELDS] = {
    {"\xc8\xaf\xb2\xbb", ""},                                  // 発音
    {"\xbd\xea\xcd\xad\xb3\xca", ""},                          // 所有格
    {"\xca\xa3\xbf\xf4\xb7\xc1", ""},                          // 複数形
    {"\xbb\xb0\xbf\xcd\xbe\xce\xc3\xb1\xbf\xf4\xb8\xbd\xba\xdf\xb7\xc1", ""},  // 三人称単数現在形
    {"\xb8\xbd\xba\xdf\xca\xac\xbb\xec\xb7\xc1", ""},          // 現在分詞形
    {"\xb2\xe1\xb5\xee\xb7\xc1/\xb2\xe1\xb5\xee\xca\xac\xbb\xec\xb7\xc1", ""},  // 過去形/過去分詞形
    {"\xc8\xe6\xb3\xd3\xb5\xe9/\xba\xc7\xbe\xe5\xb5\xe9", ""},  // 比較級/最上級
};

namespace {

// The same label stands in five menus at different positions, so its class number depends on the
// field: 7 for the plural, 5 for comparison, 3 for the third person and the past, 2 for the
// present participle.
#define IRREG "\xc9\xd4\xb5\xac\xc2\xa7\xca\xd1\xb2\xbd"  // 不規則変化
#define DOUBLED "\xbb\xd2\xb2\xbb\xa4\xf2\xbd\xc5\xa4\xcd"  // 子音を重ね

const dinflrow menu_pron[] = {{"V", "\xca\xec\xb2\xbb", 1}, {"C", "\xbb\xd2\xb2\xbb", 2}, {"", "", -1}};
const dinflrow menu_poss[] = {{"Q", "[ 's ]", 1}, {"A", "[ ' ]", 2}, {"", "", -1}};
// The "__dummy__" row holds a position, so that the rows after it keep position + 1 equal to their
// number: "[ y -> ies ]" is at index 8 and has number 9. Removing it would shift the classes that
// follow. Its number is 0, not -1, so a search runs on past it.
const dinflrow menu_plural[] = {
    {"S", "[ s ]", 1},
    {"E", "[ es ]", 2},
    {"X", "\xc9\xd4\xb2\xc4\xbb\xbb\xcc\xbe\xbb\xec", 3},      // 不可算名詞
    {"P", "\xca\xa3\xbf\xf4\xcc\xbe\xbb\xec", 4},              // 複数名詞
    {"O", "\xc3\xb1\xbf\xf4\xca\xa3\xbf\xf4\xc6\xb1\xb7\xc1", 5},  // 単数複数同形
    {"N", "\xc3\xb1\xbf\xf4\xcc\xbe\xbb\xec", 6},              // 単数名詞
    {"1", IRREG, 7},
    {"", "__dummy__", 0},
    {"I", "[ y -> ies ]", 9},
    {"F", "[ fe -> ves ]", 10},
    {"", "", -1}};
const dinflrow menu_comp[] = {
    {"E", "[ er/est ]", 1},   {"R", "[ r/st ]", 2},
    {"M", "[ more/most ]", 3}, {"X", "\xcc\xb5\xca\xd1\xb2\xbd", 4},  // 無変化
    {"1", IRREG, 5},          {"", "__dummy__", 0},
    {"I", "[ y -> ier/iest ]", 7}, {"O", DOUBLED "[ er/est ]", 8},
    {"", "", -1}};
const dinflrow menu_third[] = {{"S", "[ s ]", 1}, {"H", "[ es ]", 2}, {"A", IRREG, 3},
                               {"", "__dummy__", 0}, {"G", "[ y -> ies ]", 5}, {"", "", -1}};
const dinflrow menu_presp[] = {{"I", "[ ing ]", 1},       {"B", IRREG, 2},
                               {"", "__dummy__", 0},      {"W", "[ e -> ing ]", 4},
                               {"Y", "[ ie -> ying ]", 5}, {"P", DOUBLED "[ ing ]", 6},
                               {"", "", -1}};
const dinflrow menu_past[] = {{"E", "[ ed ]", 1},       {"D", "[ d ]", 2}, {"1", IRREG, 3},
                              {"", "__dummy__", 0},     {"Q", "[ y -> ied ]", 5},
                              {"O", DOUBLED "[ ed ]", 6}, {"", "", -1}};

// The order must match both dinfl_fields and the DMENU_ constants, because one index is used for
// all three.
const dinflrow *const menus[DINFL_FIELDS] = {menu_pron,  menu_poss,  menu_plural, menu_third,
                                             menu_presp, menu_past,  menu_comp};

// Position + 1 of the row labelled `label` in a menu, 0 when none.
int classnum(const dinflrow *menu, const char *label)
{
    if (!label[0])
        return 0;
    for (int i = 0; menu[i].number != -1; ++i)
        if (std::strcmp(menu[i].label, label) == 0)
            return i + 1;
    return 0;
}

// The test for NUL is needed because strchr also finds the terminator. Only lower-case letters
// count as vowels.
bool vowel(char c) { return c && std::strchr("aeiou", c); }

} // namespace

const dinflrow *dinfl_menu(int field)
{
    return field >= 0 && field < DINFL_FIELDS ? menus[field] : nullptr;
}

int dinfl_fill(const char *text)
{
    std::vector<std::string> fields;
    std::string cur;
    bool any = false;
    for (const char *p = text ? text : "";; ++p) {
        if (*p == '\x11' || *p == '\x12' || *p == '\x13' || *p == '\0') {
            // A separator closes a field even when it is empty, while the end of the text closes
            // one only if bytes were read. A text ending in a separator therefore gains no extra
            // empty field.
            if (any || *p != '\0')
                fields.push_back(cur);
            cur.clear();
            any = false;
            if (*p == '\0')
                break;
            continue;
        }
        any = true;
        // Bytes past 63 are dropped, which lets the copy into a label below always fit with its
        // NUL.
        if (cur.size() < DINFL_LABEL - 1)
            cur.push_back(*p);
    }
    // A name without a value rejects the whole text before any label has changed.
    if (fields.size() % 2)
        return -1;
    // Even positions hold names and odd ones values. Unknown names are passed over but still
    // counted in the result, and when a name occurs twice the later value stays.
    for (size_t i = 0; i + 1 < fields.size(); i += 2)
        for (dinflfield &f : dinfl_fields)
            if (fields[i] == f.name) {
                std::memcpy(f.label, fields[i + 1].c_str(), fields[i + 1].size() + 1);
            }
    return static_cast<int>(fields.size());
}

// The leading letters of the code pick the fields, and nums follows that order. A noun labelled "[
// 's ]" and "[ y -> ies ]", with no pronunciation label, gives 0, 1, 9.
int dinfl_classes(const char *pos, int *nums)
{
    int which[3], n = 0;
    if (pos[0] == 'n') {
        which[n++] = DMENU_PRON, which[n++] = DMENU_POSS, which[n++] = DMENU_PLURAL;
    } else if (std::strncmp(pos, "ad", 2) == 0) {
        which[n++] = DMENU_PRON, which[n++] = DMENU_COMP;
    } else if (pos[0] == 'v') {
        which[n++] = DMENU_THIRD, which[n++] = DMENU_PRESP, which[n++] = DMENU_PAST;
    } else {
        which[n++] = DMENU_PRON;
    }
    for (int i = 0; i < n; ++i)
        nums[i] = classnum(menus[which[i]], dinfl_fields[which[i]].label);
    return n;
}

void dspell_class(const char *word, int out[2])
{
    size_t n = std::strlen(word);
    // Goes by the letter, not the sound: "hour" gives 2 and "user" gives 1. An empty word gives 2.
    out[0] = n && vowel(word[0]) ? 1 : 2;
    // Three letters are needed for the look-back below; shorter words get 9, the class for endings
    // with no special pattern.
    if (n < 3) {
        out[1] = 9;
        return;
    }
    char l = word[n - 1], p = word[n - 2], q = word[n - 3];
    switch (l) {
    case 'a': case 'i': case 'u': out[1] = 9; break;
    case 'e': out[1] = p == 'f' ? 4 : p == 'i' ? 3 : 5; break;
    case 'h': out[1] = (p == 'c' || p == 's') ? 2 : p == 't' ? 10 : 9; break;
    case 'o': out[1] = vowel(p) ? 9 : 7; break;
    case 's': out[1] = 1; break;
    case 'x': out[1] = 11; break;
    case 'y': out[1] = vowel(p) ? 9 : 6; break;
    // A single vowel before the last consonant gives 8, as in "stop"; two vowels ("rain") or a
    // consonant ("milk") give 9.
    default: out[1] = vowel(p) && vowel(q) ? 9 : vowel(p) ? 8 : 9; break;
    }
}
