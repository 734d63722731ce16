// Bridges the engine's message pump to the host's message queue.
#include "plat/plat_pump.h"

#include "ejmsgq.h"

int plat_pump_one() { return ejmsg_pump_one(); }
