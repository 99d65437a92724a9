// Exported entry points of the newer family. Each hands its own name on, so
// that the lines of the call carry it.
#include "frame/if4_calc_traw_p1.h"
#include "frame/if4_calcdip.h"
#include "frame/if4_delete.h"
#include "frame/if4_init.h"
#include "kvllite_if4.h"

extern "C" {

// __func__ has to be taken here: inside the shared run function it would give that function's name
// for all three families.
KVLLITE_API void kvllite_if4_initdip(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in) {
  kvllite_if4_init_run(kvllite_if4_family_t::dip, __func__, cam_id, user_id, in);
}

// The unnamed pointer keeps its place in the exported signature and is ignored, so the value a
// caller passes there has no effect.
KVLLITE_API void kvllite_if4_calcdip(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                                     void* /*reserved*/, kvllite_if4_item_list_t* out) {
  kvllite_if4_calcdip_run(__func__, cam_id, user_id, in, out);
}

// Needs an earlier dip init for the same camera and user pair. If the handle has no dip reference
// left, the run function logs the call and releases nothing.
KVLLITE_API void kvllite_if4_deletedip(uint32_t cam_id, uint64_t user_id) {
  kvllite_if4_delete_run(kvllite_if4_family_t::dip, __func__, cam_id, user_id);
}

KVLLITE_API void kvllite_if4_inittraw(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in) {
  kvllite_if4_init_run(kvllite_if4_family_t::traw, __func__, cam_id, user_id, in);
}

KVLLITE_API void kvllite_if4_calctraw(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                                      void* /*reserved*/, kvllite_if4_item_list_t* out) {
  kvllite_if4_calctraw_run(__func__, cam_id, user_id, in, out);
}

KVLLITE_API void kvllite_if4_deletetraw(uint32_t cam_id, uint64_t user_id) {
  kvllite_if4_delete_run(kvllite_if4_family_t::traw, __func__, cam_id, user_id);
}

// An init of another family on the same pair shares the handle, so each init needs a delete of its
// own family.
KVLLITE_API void kvllite_if4_initp1(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in) {
  kvllite_if4_init_run(kvllite_if4_family_t::p1, __func__, cam_id, user_id, in);
}

KVLLITE_API void kvllite_if4_calcp1(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                                    void* /*reserved*/, kvllite_if4_item_list_t* out) {
  kvllite_if4_calcp1_run(__func__, cam_id, user_id, in, out);
}

// When this drops the last reference of all families, leftover dip blocks and dump buffers go too.
KVLLITE_API void kvllite_if4_deletep1(uint32_t cam_id, uint64_t user_id) {
  kvllite_if4_delete_run(kvllite_if4_family_t::p1, __func__, cam_id, user_id);
}

}  // extern "C"
