// Exported entry points of the newer family (filled in with the handle pool).
#include "kvllite_if4.h"

extern "C" {
void kvllite_if4_initdip(uint32_t, uint64_t, const kvllite_if4_item_list_t*) {}
void kvllite_if4_calcdip(uint32_t, uint64_t, const kvllite_if4_item_list_t*, void*, kvllite_if4_item_list_t*) {}
void kvllite_if4_deletedip(uint32_t, uint64_t) {}
void kvllite_if4_inittraw(uint32_t, uint64_t, const kvllite_if4_item_list_t*) {}
void kvllite_if4_calctraw(uint32_t, uint64_t, const kvllite_if4_item_list_t*, void*, kvllite_if4_item_list_t*) {}
void kvllite_if4_deletetraw(uint32_t, uint64_t) {}
void kvllite_if4_initp1(uint32_t, uint64_t, const kvllite_if4_item_list_t*) {}
void kvllite_if4_calcp1(uint32_t, uint64_t, const kvllite_if4_item_list_t*, void*, kvllite_if4_item_list_t*) {}
void kvllite_if4_deletep1(uint32_t, uint64_t) {}
}
