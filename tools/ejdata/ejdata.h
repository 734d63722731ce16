// Entry points of ejdata's subcommands.  Each returns the process exit
// status (0 success, 1 input refused, 2 usage) and prints its own messages
// to standard error.  The builders themselves live in the engine's modules
// beside the readers of the same formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ichc_rules;

// UTF-8 <-> EUC-JP for the sources; false when a character has no form.
bool ejd_utf8_to_eucjp(std::string_view in, std::string *out);
bool ejd_eucjp_to_utf8(std::string_view in, std::string *out);

// custom SOURCE OUTPUT: the settings dictionary (ejcustom.dic).
int ejd_custom(int argc, char **argv);
// Translation dictionaries (ejcom.dic, .etd, .eud) and the patch dictionary.
#define EJD_DIC_USAGE \
    "dic [--kind common|technical|user] [--phrases auto|none|all] [--lexver N] [--rules RULES --lextbl LEXSOURCE] --schema SCHEMA -o OUT LEXICON"
#define EJD_DICPATCH_USAGE "dicpatch --schema SCHEMA -o OUT LEXICON"
int ejd_cmd_dic(int argc, char **argv);
int ejd_cmd_dicpatch(int argc, char **argv);
// dicdump [--check] FILE: the entries of a user dictionary as lexicon lines.
#define EJD_DICDUMP_USAGE "dicdump [--check] FILE"
int ejd_cmd_dicdump(int argc, char **argv);

// Rule files: the lexical rule table, the filter rules, the ordering rules.
#define EJD_LEXTBL_USAGE "lextbl SOURCE -o OUT | lextbl --dump FILE [-o OUT]"
#define EJD_FILRULE_USAGE "filrule SOURCE -o OUT | filrule --dump FILE [-o OUT]"
#define EJD_ICHIE_USAGE "ichie --lextbl LEXSOURCE -o OUT RULES | ichie --lextbl LEXSOURCE --dump FILE [-o OUT]"
int ejd_cmd_lextbl(int argc, char **argv);
int ejd_cmd_filrule(int argc, char **argv);
int ejd_cmd_ichie(int argc, char **argv);
// Builds the lexical table image from its source file: 0, or 1 with *err.
int ejd_lextbl_image(const char *src, std::vector<uint8_t> *img, std::string *err);
// Compiles a rule source with the property names of a lexical table source.
int ejd_load_rules(const char *rules, const char *lextbl, ichc_rules *out, std::string *err);

// The user-side files beside a user dictionary: priority (.pri), mask
// (ejmask.dic) and user irregular inflections (.irg).
#define EJD_PRI_USAGE "pri SOURCE -o OUT | pri --dump FILE"
#define EJD_MASK_USAGE "mask SOURCE -o OUT | mask --dump FILE"
#define EJD_IRG_USAGE "irg SOURCE -o OUT | irg --dump FILE"
int ejd_cmd_pri(int argc, char **argv);
int ejd_cmd_mask(int argc, char **argv);
int ejd_cmd_irg(int argc, char **argv);

// morph SOURCE OUT, morphrd SOURCE OUT: the morphology dictionaries.
int ejd_cmd_morph(int argc, char **argv);
int ejd_cmd_morphrd(int argc, char **argv);
// nolearn -o FILE LIST: the no-learn list of the corpus databases.
#define EJD_NOLEARN_USAGE "nolearn -o FILE LIST"
int ejd_cmd_nolearn(int argc, char **argv);
// japmrl -o OUT SOURCE: the Japanese generation rules (japmrl.dic).
#define EJD_JAPMRL_USAGE "japmrl -o OUT SOURCE"
int ejd_cmd_japmrl(int argc, char **argv);
