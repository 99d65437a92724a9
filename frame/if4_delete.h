// Delete calls of the newer family: each releases what its own family
// allocated on the shared handle, then drops one reference; the last
// reference frees the handle.
#pragma once

#include <cstdint>

#include "frame/if4_init.h"

void kvllite_if4_delete_run(kvllite_if4_family_t family, const char* func, uint32_t cam_id, uint64_t user_id);
