// Target-word choice: the caller's index, a first word labelled 'k', the
// four choosers (technical field, document field, abbreviation, character
// kind) and the default word from a common or technical dictionary.
#include "japgen/jg_fixture.h"
#include "morph/lextbl.h"

namespace {

// Feeds small candidates, built from UTF-8 item lists, through jgt::gen and compares the row that
// comes back and the choice's how with the expected ones. The fixture reloads settings and rules
// before each test. Settings and the property store are shared by the whole process, so the tables
// reset the store before building a candidate and put a changed setting back to its default. The
// later tests cover the row limit, field lengths, the document field hook and the scoring of
// technical fields.
class Choose : public jgt::SampleRules {};

struct ccase {
    const char *name;
    const char *target;   // items: body [TAB attrs] [0x02 label]
    const char *word;
    const char *props;
    const char *setting;  // "NAME=value" or ""
    int row;
    // Equals the picked row when a chooser decided, and is -1 when the default word was taken.
    int how;
};

TEST_F(Choose, Choosers)
{
    // A literal is split before c1 because a hex escape takes in every hex digit that follows:
    // \x02c1 would be one escape, while u, t and k end it by themselves. DOCU_FIELD=medic matches
    // fld=med, but DOCU_FIELD=med does not match fld=medicine.
    const ccase cases[] = {
        {"default: first common or technical word", "甲\t\x02u1 乙\t\x02" "c1 丙\t\x02t1", "x", "", "", 1, -1},
        {"no labels: the first word", "甲 乙", "x", "", "", 0, -1},
        {"a first word labelled k wins", "甲\t\x02k1 乙\t\x02" "c1", "x", "", "DOCU_FIELD=medic", 0, -1},
        {"document field", "薬\t\x02" "c1 医薬\tfld=med\x02" "c1", "drug", "", "DOCU_FIELD=medic", 1, 1},
        {"document field: several fields in order", "薬\tfld=law\x02" "c1 医薬\tfld=med\x02" "c1", "drug", "",
         "DOCU_FIELD=medic/law", 1, 1},
        {"document field: a longer item is no prefix", "医薬\tfld=medicine\x02" "c1 薬\x02" "c1", "drug", "",
         "DOCU_FIELD=med", 0, -1},
        {"document field Unknown", "薬\t\x02" "c1 医薬\tfld=med\x02" "c1", "drug", "", "", 0, -1},
        {"abbreviation initial", "中央処理装置\t\x02" "c1 ＣＰＵ\t\x02" "c1", "CPU", "", "JAPM_ABBRV=initial", 1, 1},
        {"abbreviation Japanese", "ＣＰＵ\t\x02" "c1 中央処理装置\t\x02" "c1", "CPU", "", "", 1, 1},
        {"Japanese without a transcription picks nothing", "中央\t\x02" "c1 処理\t\x02" "c1", "CPU", "", "", 0, -1},
        {"character kind", "箱\t\x02" "c1 ボックス\t\x02" "c1", "box", "(capinf hcap)", "JAPM_CHAR_KIND=Katakana", 1,
         1},
        {"character kind needs hcap", "箱\t\x02" "c1 ボックス\t\x02" "c1", "box", "", "JAPM_CHAR_KIND=Katakana", 0, -1},
        {"character kind: title words keep their default", "箱\t\x02" "c1 ボックス\t\x02" "c1", "box",
         "(capinf hcap)(wdflag title)", "JAPM_CHAR_KIND=Katakana", 0, -1},
        {"character kind: Jpl on the first word", "箱\tJpl\x02" "c1 ボックス\t\x02" "c1", "box", "(capinf hcap)",
         "JAPM_CHAR_KIND=Katakana", 0, -1},
        {"character kind: no transcription", "箱\t\x02" "c1 ケース\t\x02" "c1", "box", "(capinf hcap)",
         "JAPM_CHAR_KIND=Katakana", 0, -1},
        {"technical field Unknown never picks", "実行\t\x02t1 走る\t\x02" "c1", "run", "", "", 0, -1},
        {"technical field: an unscored word", "実行\ttfld=med\x02t1 走行\x02t1 走る\t\x02" "c1", "run", "",
         "TECH_FIELD=comp", 1, 1},
        {"technical field: another technical dictionary is remembered", "実行\ttfld=med\x02t1 走行\ttfld=med\x02t2",
         "run", "", "TECH_FIELD=comp", 1, 1},
        {"technical field: a user word first", "実行\t\x02u1 走行\x02t1", "run", "", "TECH_FIELD=comp", 1, -1},
    };
    for (const ccase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string name, value;
        if (*c.setting) {
            std::string s = c.setting;
            name = s.substr(0, s.find('='));
            value = s.substr(s.find('=') + 1);
            ASSERT_EQ(cset_env(name.c_str(), value.c_str()), 1);
        }
        // The reset has to come before jgt::cand, which writes the candidate's properties into the
        // store.
        pcreset();
        jgt::genres r = jgt::gen(jgt::cand(c.target, "n", c.props, c.word), 0);
        EXPECT_GT(r.result, 0);
        EXPECT_EQ(r.index, c.row);
        EXPECT_EQ(r.choice.how, c.how);
        // The checks above are EXPECTs, so this restore is reached even when a row fails.
        if (*c.setting) {
            char def[CENV_VALSZ];
            cget_envdef(name.c_str(), def);
            cset_env(name.c_str(), def);
        }
    }
}

TEST_F(Choose, RowsAndFields)
{
    // items past the 31st row take no part; the row word carries its count
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "語 ";
    jgt::genres r = jgt::gen(jgt::cand(many, "n"), 0);
    EXPECT_EQ(r.result, 31);
    // The count sits from bit 27 up; 31 << 27 still fits in 32 bits, 32 << 27 would not.
    EXPECT_EQ(r.raw.ref >> 27, 31u);
    // Rows run from 0 to 30, so index 31 is one past the end and is refused.
    EXPECT_EQ(jgt::gen(jgt::cand(many, "n"), 0, 31).result, -1);
    r = jgt::gen(jgt::cand(many, "n"), 0, 30);
    EXPECT_EQ(r.raw.ref >> 27, 1u);
    // a case marker and a code reach the records; long fields are cut on a
    // character boundary
    r = jgt::gen(jgt::cand("+に+/vk1書\t\x02u12", "vt"), 0);
    EXPECT_EQ(r.form, "書く");
    // Unlike the form, the case marker keeps bit 7, so it is converted as it stands.
    EXPECT_EQ(jgt::utf8(r.raw.casemk), "に");
    EXPECT_STREQ(r.choice.label, "u12");
    // The marker has 13 two-byte characters, 26 bytes, and must be cut to 20 or fewer; an odd
    // length would mean half a character.
    jm_cand c = jgt::cand("+とても長い格助詞の名前です+書く", "vt");
    int16_t idx = -1;
    jm_form f{};
    jm_choice ch{};
    ASSERT_EQ(jm_gen(&c, &idx, 0, &f, &ch), 1);
    std::string cm = f.casemk;
    EXPECT_LE(cm.size(), 20u);
    EXPECT_EQ(cm.size() % 2, 0u);
}

TEST_F(Choose, DocumentFieldHook)
{
    ASSERT_EQ(cset_env("DOCU_FIELD", "medic"), 1);
    EXPECT_EQ(tsetdocufld(1), 0);
    EXPECT_STREQ(cenv_value("DOCU_FIELD"), "medic");
    // The three results equal the argument with its lowest bit flipped: 1 gives 0, 0 gives 1, 5
    // gives 4. Only the call with 0 is seen to replace the field.
    EXPECT_EQ(tsetdocufld(0), 1);
    EXPECT_STREQ(cenv_value("DOCU_FIELD"), "Unknown");
    EXPECT_EQ(tsetdocufld(5), 4);
}

} // namespace

namespace {

// The technical-field chooser on the sample lexical table's fields.
TEST_F(Choose, TechnicalFieldsByPriority)
{
    ejt::make_key({{"EJPATH", std::string(EJ_BINARY_DIR) + "/sample"}});
    ASSERT_EQ(lxload(-1), 0);
    ASSERT_EQ(cset_env("TECH_FIELD", "computer/medicine"), 1);
    struct tcase {
        const char *name, *target;
        int row;
    };
    const tcase cases[] = {
        {"the first field's word", "薬\ttfld=med\x02t1 実行\ttfld=comp\x02t1 走る\x02" "c1", 1},
        {"the second field beats no field", "走行\ttfld=law\x02t1 薬\ttfld=bio+med\x02t1", 1},
        {"a word without tfld scores 1", "走行\ttfld=law\x02t1 走る\x02t1", 1},
        {"ties go to the first", "実行\ttfld=comp\x02t1 計算\ttfld=comp\x02t1", 0},
        {"the scan ends at another technical dictionary", "走行\ttfld=law\x02t1 実行\ttfld=comp\x02t2", 1},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        pcreset();
        jgt::genres r = jgt::gen(jgt::cand(c.target, "vt", "", "run"), 0);
        EXPECT_EQ(r.index, c.row);
        // Holds for row 0 in the tie as well, where a default choice would give -1 instead.
        EXPECT_EQ(r.choice.how, c.row);
    }
    // The fixture's TearDown frees only the rules, so the lexical table is unloaded here.
    cset_env("TECH_FIELD", "Unknown");
    lxunload();
}

} // namespace
