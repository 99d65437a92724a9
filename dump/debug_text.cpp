#include "dump/debug_text.h"

// No debug-text sink is installed in this build, so there is nothing to write.
void kvllite_if4_dbg_txt(kvllite_if4_handle*) {}
