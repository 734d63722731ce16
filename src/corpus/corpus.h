// The corpus learning database as the exports reach it: open and close a
// database, learn one analysed sentence, commit the learnt counts, and the
// clean-up after a fault.  The pieces are in cdb.h (the database file),
// crl.h (learning and renewal), nld.h (the no-learn list) and swmrg.h (the
// guards).
#pragma once

#include "corpus/cdb.h"
#include "corpus/crl.h"
