// Neutral marked-text tables: an empty text.
#include "morph/mtext.h"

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
