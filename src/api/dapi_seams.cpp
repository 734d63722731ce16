// Neutral answers for the subsystems that are not built yet: nothing is
// loaded, nothing is found and no sentence is produced.  Each group goes
// away when its module provides the real functions.
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/dapi.h"
#include "api/dapi_seams.h"

// --- dictionaries ---
int dicopen_all(const char *, const char *, const char *, int16_t *rulever)
{
    *rulever = -1;
    return 0;
}
void dicclose_all() {}
int dicreload_user() { return 0; }
int merge_usrirgdic(const char *) { return 0; }
const char *dtem_fname(const char *) { return ""; }
int dtem_close(const char *) { return 0; }
int dtem_inuse(const char *) { return 0; }
const char *dpri_fname(const char *) { return ""; }
int prd_open(const char *) { return 0; }
int dpri_close(const char *, int) { return 0; }
int dpri_reload(const char *) { return 0; }
int maskdic_open() { return -6; }
void maskdic_close() {}
void maskdic_setready(int) {}
int maskdic_op(const char *, const char *, char *, int) { return 0; }
int dshow_list(const char *, char **buf, int *)
{
    (*buf)[0] = '\0';
    return 0;
}
int dadd_check(int, const char *, const char *, const char *, const char *, const char *, char *, int)
{
    return 0;
}
int dkouho_get(const char *, char **, int *, int) { return -3; }
int ddel_word(const char *, const char *, const char *) { return 0; }
int dapi_genkei(const char *, char **out)
{
    doutbuf[0] = '\0';
    *out = doutbuf;
    return 0;
}
int dapi_mpos(const char *word, char **out) { return dapi_genkei(word, out); }
int dapi_ypos(const char *, const char *target, char **out) { return dapi_genkei(target, out); }

// --- Japanese generation ---
int jm_load() { return 0; }
void jm_free() {}

// --- morphology, lattice and path search ---
swrec swlist[SWMAX];
uint8_t swnum = 0;
uint8_t posseq[128];
int minit_morph() { return 0; }
int filrule_load(int) { return 0; }
void filrule_free() {}
const char *morgsw_get(int node) { return swlist[node].word; }
int posseq_extract(int, int)
{
    dapi_pump();
    return 0;
}
int mtext_build(int *code)
{
    *code = 0;
    return 0;
}
const char *mtext_chars() { return ""; }
const uint8_t *mtext_flags()
{
    static const uint8_t none[1] = {0};
    return none;
}

// --- sentence reader: consumes one sentence's worth of characters and
// produces no lattice, so the driver ends with count 0 at the text's end.
int mconread(int, int)
{
    for (;;) {
        int c = dapi_getc();
        if (c <= 0)
            return 1;
    }
}

// --- corpus learning ---
int cdb_init_create(int, const char *, const char *, int) { return 0; }
int cdb_term(int) { return 0; }
int crl_make(int, const void *) { return 0; }
int crl_renew(int) { return 0; }
