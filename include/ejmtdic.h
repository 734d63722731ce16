/*
 * ejmtdic.h - public interface of the English dictionary and
 * morphological-analysis engine (libejmtdic.so).
 *
 * The host loads the library, starts it with ejmtdic_initialize (or
 * ejmtdic_initialize_for_db), calls the analysis, dictionary and corpus
 * functions one at a time on one thread, and stops it with
 * ejmtdic_terminate.  Every string passed in or handed out is in the
 * caller character code chosen at start-up: 0 EUC-JP, 1 Shift_JIS.
 * Pointers handed out point into engine storage that stays valid until the
 * next call that writes it; the host frees nothing.
 *
 * Results are status codes: 0 is success; the reason for a failure is kept
 * as the last error (ejmtdic_get_last_error) and ejmtdic_get_err_msg turns
 * any code into a text.  No call is re-entrant and calls must not overlap.
 */
#ifndef EJMTDIC_H
#define EJMTDIC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define EJMTDIC_API __attribute__((visibility("default")))
#else
#define EJMTDIC_API
#endif

/* Caller character codes. */
#define EJMTDIC_EUCJP 0
#define EJMTDIC_SJIS 1

/* One result record per lattice node, as returned by ejmtdic_exec_morphana
 * and ejmtdic_morphana_corpus.  Record 0 is the sentence-start node.  The
 * sentence-end node is the one other record whose word is empty: the
 * chosen path ends with it and it has no following node.  It need not be
 * the last record: readings that the end-of-sentence stages add follow it
 * (in "She's gone." the reading she + be or have of "She's" is records 5
 * to 7, the end node record 4 of 8).  Positions count the sentence's word positions (from 1;
 * a word the morphology cuts, as "don't", takes two, a word divided into
 * parts, as "reopen", one per part), not characters. */
typedef struct marec {
    uint32_t dref;            /* dictionary entry reference of the node, 0 none */
    char word[80];            /* the node's word, normalised: the base form of the
                                 reading ("reads" gives "read", "The" "the"), at
                                 most 39 characters */
    char text[256];           /* the same word whole (not cut at 39 characters);
                                 not the text as written, which is the property
                                 "suw" where the analysis notes one */
    uint8_t position;         /* first word position the node covers */
    uint8_t span;             /* number of word positions covered */
    char classtag[5];         /* class tag: "VB", "ADJ", "N", ... "OTHR" */
    char infltag[5];          /* inflection tag: "PS", "PP", "PAST", "3SP", "CMP",
                                 "SUP", "P", "G", "PG" or empty */
    char pos[5];              /* part-of-speech code */
    char pos2[5];             /* part of speech of the other direction (empty) */
    const uint8_t *next;      /* following node numbers, 255 ends (20 bytes) */
    const uint8_t *prev;      /* preceding node numbers, 255 ends (20 bytes) */
    uint16_t pclist;          /* property-list handle; pass &pclist to ejmtdic_pcstring */
} marec;

/* Parameter record of ejmtdic_initialize_for_db. */
typedef struct ejmtdic_initrec {
    uint32_t reserved;        /* not read */
    const char *regkey;       /* registry key; "\EJ" is appended */
    const char *ctlname;      /* base name of the ".defctl" defaults file, or NULL */
    int16_t charcode;         /* caller code: 0 EUC-JP, 1 Shift_JIS */
    int16_t quotesw;          /* 1 selects quote mode 0, anything else quote mode 1 */
    int16_t lockkind;         /* 1 lock files, anything else named locks */
} ejmtdic_initrec;

/* One corpus step for ejmtdic_make_db: the results of the last analysis of
 * one sentence, handed back to the engine. */
typedef struct ejmtdic_dbrec {
    const char *text;         /* the sentence text, caller's code */
    uint32_t reserved;        /* not read */
    const marec *recs;        /* the records of that sentence */
    const uint8_t *path;      /* its chosen sequence of node numbers */
} ejmtdic_dbrec;

/* Start-up and shut-down. */
EJMTDIC_API int ejmtdic_initialize(const char *regkey, int charcode);
EJMTDIC_API int ejmtdic_initialize_for_db(const ejmtdic_initrec *rec);
EJMTDIC_API int ejmtdic_terminate(void);
EJMTDIC_API int ejmtdic_terminate_for_db(void);
EJMTDIC_API int ejmtdic_done_init(void);          /* 1 while NOT initialised */
EJMTDIC_API int ejmtdic_enable_morphana(void);    /* call before initialize */
EJMTDIC_API int ejmtdic_set_custom_name(const char *name);
EJMTDIC_API int ejmtdic_change_custom_name(const char *name);
EJMTDIC_API int ejmtdic_get_last_error(void);
EJMTDIC_API const char *ejmtdic_get_err_msg(int code);

/* Analysis. */
EJMTDIC_API int ejmtdic_exec_morphana(const char *text, int *count, marec **recs,
                                      uint8_t **path, char **marked);
EJMTDIC_API int ejmtdic_trans(const char *text);
EJMTDIC_API int ejmtdic_morphana_corpus(int *count, marec **recs, uint8_t **path,
                                        char **marked);
EJMTDIC_API int ejmtdic_pcstring(const uint16_t *handle, const char *name, char *out);

/* Dictionary display and maintenance.  Display texts use the separators
 * 0x11 (end of field), 0x12 (stored / readable form), 0x13 (rows) and
 * 0x14 (entry blocks). */
EJMTDIC_API int ejmtdic_dic_show(const char *word, char **out);
EJMTDIC_API int ejmtdic_dic_genkei(const char *word, char **out);
EJMTDIC_API int ejmtdic_dic_m_pos(const char *word, char **out);
EJMTDIC_API int ejmtdic_dic_y_pos(const char *pos, const char *target, char **out);
EJMTDIC_API int ejmtdic_dic_add(const char *headword, const char *pos, const char *target,
                                const char *tclass, const char *forms);
EJMTDIC_API int ejmtdic_dic_del(const char *headword, const char *pos, const char *target);
EJMTDIC_API int ejmtdic_dic_del_kouho(const char *word, char **out);

/* Corpus learning. */
EJMTDIC_API int ejmtdic_init_create_database(const char *name, const char *defname,
                                             const char *dir);
EJMTDIC_API int ejmtdic_term_create_database(void);
EJMTDIC_API int ejmtdic_make_db(int dir, const ejmtdic_dbrec *record, int *percent);
EJMTDIC_API int ejmtdic_renew_db(int dir);

#ifdef __cplusplus
}
#endif

#endif /* EJMTDIC_H */
