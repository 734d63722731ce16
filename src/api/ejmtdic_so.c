/* The shared library is the engine archive linked whole; the version script
 * leaves only the ejmtdic_* exports visible.  This file gives the target a
 * source of its own. */
typedef int ejmtdic_so_unit;
