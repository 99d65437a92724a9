// Per-frame entries of the traw and p1 pass families: item intake, request
// number, database refresh with the family's own key, then the controllers.
#pragma once

#include <cstdint>

#include "kvllite_if4.h"

void kvllite_if4_calctraw_run(const char* func, uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                              kvllite_if4_item_list_t* out);
void kvllite_if4_calcp1_run(const char* func, uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                            kvllite_if4_item_list_t* out);
