/*
 * Expects ejmtdic_done_init to answer 1 when no start-up came before.
 */
#include <gtest/gtest.h>
#include "ejmtdic.h"
TEST(Smoke, NotInitialised) { EXPECT_EQ(ejmtdic_done_init(), 1); }
