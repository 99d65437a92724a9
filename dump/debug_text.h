// Per-frame debug text of the dip0 or dip3 controller.
#pragma once

struct kvllite_if4_handle;

// Writes the frame's text to the debug-text sink; returns at once while no
// sink is installed.
void kvllite_if4_dbg_txt(kvllite_if4_handle* handle);
