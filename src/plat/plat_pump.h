// The engine's side of the thread's window-message queue (libejmsgq).
#pragma once

// Removes at most one pending message and dispatches it; 1 when one was.
int plat_pump_one();
