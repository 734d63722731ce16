// ejmt: command-line host program (placeholder until the host lands).
#include "ejmtdic.h"
int main() { return ejmtdic_done_init() ? 0 : 0; }
