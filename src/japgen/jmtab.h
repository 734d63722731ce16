// The loaded generation rules (japmrl.dic) as the rule machine reads them:
// private decoded tables, checked at load so that every index and offset the
// machine follows stays inside its table.  Internal to src/japgen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "japgen/japmrl_layout.h"

extern jm_inflrow jinfltbl[JM_INFL_MAX];
extern jm_morphrow omortbl[JM_MORPH_MAX];
extern jm_rule jrule[JM_RULE_MAX];
extern char jrulepool[JM_POOL_MAX];
extern int jinflcnt, omorcnt, jrulecnt;
extern size_t jpoolsize;
extern jm_cnd *jcndtbl;        // jcndcnt records, or nullptr
extern uint16_t *jcndlast;     // per record: the index of the link-0 record ending its condition
extern uint8_t *jcndres;       // result cache, one byte per record: 0xFF unknown, 1 true, 2 false
extern int jcndcnt;
extern char *jleft_tbl, *jright_tbl;
extern size_t jleftsize, jrightsize;

// Index of the jinfltbl / omortbl row of that name, or -1.
int jm_inflfind(const char *name);
int jm_omorfind(const char *name);
