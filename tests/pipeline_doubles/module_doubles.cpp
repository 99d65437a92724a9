// Recording doubles of every module entry point the pipeline calls: each
// call is appended to the trace (name, flow enum, layer word, state slot,
// null input slots) and writes nothing. The signatures are the module
// headers' own, which this file includes.
#include "tests/pipeline_doubles/trace.h"

#include "global/aitone_global.h"
#include "global/cae.h"
#include "global/cg_cam_evdiff.h"
#include "global/dwg.h"
#include "global/kc_fusion.h"
#include "global/kc_target.h"
#include "global/kc_tpf.h"
#include "local/curve_blend.h"
#include "local/local_face.h"
#include "local/local_normal.h"
#include "local/local_spf.h"
#include "local/local_tpf.h"
#include "prepro/ae.h"
#include "prepro/aiseg.h"
#include "prepro/crop.h"
#include "prepro/dbkey.h"
#include "prepro/fd.h"
#include "prepro/frame_common.h"
#include "prepro/lut.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "prepro/stat_isp7s.h"
#include "regout/csce10_fill.h"
#include "regout/csce10_fw.h"
#include "regout/csce20_target.h"
#include "regout/dwg_fill.h"
#include "regout/exif_if4.h"
#include "regout/if3_exif_adaptor.h"
#include "regout/if3_gtm_spline.h"
#include "regout/if3_reg_adaptor.h"
#include "regout/if3_tcy_adaptor.h"
#include "regout/kvl_fill.h"
#include "regout/kvls_fill.h"
#include "frame/if3_blocks.h"
#include "regout/kvls_if3.h"
#include "regout/pre_fills.h"
#include "regout/rac_fill.h"
#include "regout/rac_fw.h"

// The literal is the only link between the trace entry and this function; nothing derives it from
// the symbol. After a rename here, the compiler would still accept the old string, and the trace
// would go on showing the old name.
void adaptor_ae_action_normal(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_ae_action_normal", a0, static_cast<const void*>(a1), 0u, a4);
}

// The fourth argument is a constant 0, so the input table a2 is not looked at. A zero in the entry
// therefore says nothing about whether the caller filled its inputs; the same holds for the other
// adaptor doubles that pass 0u.
void adaptor_ae_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_ae_init", a0, static_cast<const void*>(a1), 0u, a4);
}

// a1 goes into the trace as an address, not as contents. An entry can show which state slot the
// caller picked for this stage, but not what the slot held at the time.
void adaptor_common_action_normal(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_common_action_normal", a0, static_cast<const void*>(a1), 0u, a4);
}

// Nothing is initialised behind a1: the state keeps the bytes the caller had in it. Code that runs
// after this init must not count on defaults that a real module would have set.
void adaptor_common_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_common_init", a0, static_cast<const void*>(a1), 0u, a4);
}

// The (void) casts mark every parameter as used. a2 and a3 have no other use in this body, so
// without the casts a build with unused-parameter warnings turned on would report them.
void adaptor_crop_action_normal(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_crop_action_normal", a0, static_cast<const void*>(a1), 0u, a4);
}

// The init and action doubles of a stage differ only in the recorded name. The name is what tells
// the two phases apart in the trace, so the strings must stay distinct.
void adaptor_crop_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_crop_init", a0, static_cast<const void*>(a1), 0u, a4);
}

// This adaptor takes const pointers and an unsigned int state, unlike the void state of the
// prepro-style adaptors above. The parameter types have to match the header's declaration: with
// C++ linkage, a differing list would define a new overload and leave the declared function
// undefined at link time.
void adaptor_exif_calc(kvllite_cmn_t const* a0, unsigned int* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_exif_calc", a0, static_cast<const void*>(a1), 0u, a4);
}

// a1 is turned into const void* so that record can take state pointers of different types through
// one parameter. The conversion keeps the address, so init and calc entries for the same state
// carry equal pointers.
void adaptor_exif_init(kvllite_cmn_t const* a0, unsigned int* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_exif_init", a0, static_cast<const void*>(a1), 0u, a4);
}

// Output table a3 is left alone, so whatever a later stage reads from those buffers is what the
// caller put there before. Checks built on this double can rest on call order and pointers, not on
// computed values.
void adaptor_pipe_calc(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_pipe_calc", a0, static_cast<const void*>(a1), 0u, a4);
}

// a4 is handed to record unchanged and is the source of the entry's flow enum and layer word, so
// the values traced belong to the flow block the caller passed for this very call.
void adaptor_pipe_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_pipe_init", a0, static_cast<const void*>(a1), 0u, a4);
}

// The state has its own struct type here, yet only its address is taken. A change to the fields of
// kvllite_if3_reg_adaptor_state_t does not affect this double.
void adaptor_reg_calc(kvllite_cmn_t const* a0, kvllite_if3_reg_adaptor_state_t* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_reg_calc", a0, static_cast<const void*>(a1), 0u, a4);
}

// Shares the state type with adaptor_reg_calc. If a caller hands both the same object, the two
// entries show the same state address, which lets a trace reader pair them.
void adaptor_reg_init(kvllite_cmn_t const* a0, kvllite_if3_reg_adaptor_state_t* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_reg_init", a0, static_cast<const void*>(a1), 0u, a4);
}

// Has the same parameter types as adaptor_exif_calc, so the compiler cannot notice if the two are
// swapped at a call site. The recorded name is what exposes such a swap.
void adaptor_sipl_calc(kvllite_cmn_t const* a0, unsigned int* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_sipl_calc", a0, static_cast<const void*>(a1), 0u, a4);
}

// The unsigned int behind a1 is neither read nor set, so a state word that the caller cleared
// beforehand is still clear after this init.
void adaptor_sipl_init(kvllite_cmn_t const* a0, unsigned int* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_sipl_init", a0, static_cast<const void*>(a1), 0u, a4);
}

// The input table is skipped here as well, with 0u in its place. To trace null inputs for this
// adaptor, the constant would have to become a slots call with the table's true length.
void adaptor_stat_action_normal(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_stat_action_normal", a0, static_cast<const void*>(a1), 0u, a4);
}

// Returns void, as the other adaptor doubles do, so the caller gets no status from it and a trace
// entry is the only sign that the call took place.
void adaptor_stat_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_stat_init", a0, static_cast<const void*>(a1), 0u, a4);
}

// Unlike the other adaptors, this one scans its input table. The 2 is the number of leading
// entries of a2 that slots may read; a larger number than the caller's array holds would read past
// its end.
void adaptor_tcy_calc(kvllite_cmn_t const* a0, kvllite_tcy_adaptor_state_t* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_tcy_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 2), a4);
}

// Uses the same length, 2, as adaptor_tcy_calc. Keep both in step with the table the caller
// builds, or the null-slot words of the init and calc entries stop being comparable.
void adaptor_tcy_init(kvllite_cmn_t const* a0, kvllite_tcy_adaptor_state_t* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("adaptor_tcy_init", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 2), a4);
}

// The input struct is viewed as a plain array of pointers, and its length comes from its size:
// five pointers with 8-byte pointers give 40 / 8 = 5 slots. This needs a struct made of pointers
// alone; an integer member would be read as if it were a pointer slot.
void kvllite_calc_aitone_global(kvllite_cmn_t* a0, kvllite_aitone_slot_t* a1, kvllite_aitone_in_t const* a2, kvllite_aitone_out_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_aitone_global", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_aitone_in_t) / sizeof(void*)), a4);
}

// Because the slot count follows sizeof, adding a pointer to kvllite_cae_in_t extends the scan
// without an edit here. The order of members also matters: moving one changes which slot a null is
// reported in.
void kvllite_calc_cae(kvllite_cmn_t* a0, kvllite_cae_state_t* a1, kvllite_cae_in_t const* a2, kvllite_cae_out_block_t* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_cae", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_cae_in_t) / sizeof(void*)), a4);
}

// Its init partner is recorded as kvllite_init_csce20, without the "target" ending. A search of
// the trace that builds one name from the other by swapping calc and init would miss it.
void kvllite_calc_csce20_target(kvllite_cmn_t const* a0, kvllite_csce20_state_t* a1, kvllite_csce20_in_t const* a2, kvllite_csce20_out_t* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_csce20_target", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_csce20_in_t) / sizeof(void*)), a4);
}

// a3 is an array of pointers to curve blocks, and neither the array nor the blocks are touched.
// The null-slot word covers a2 only, so a missing output pointer does not show in the trace.
void kvllite_calc_curve_blend(kvllite_cmn_t* a0, kvllite_curve_blend_state_t* a1, kvllite_curve_blend_in_t const* a2, kvllite_bce_blk_curves_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_curve_blend", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_curve_blend_in_t) / sizeof(void*)), a4);
}

// The length is the literal 5, while kvllite_init_fwcsce10 derives its own from the size of the
// same input struct. If the struct's size changes, the init scan follows and this one stays at
// five leading slots, so the two words compare only over the slots both cover.
void kvllite_calc_fwcsce10(kvllite_cmn_t const* a0, kvllite_csce10_state_t* a1, kvllite_csce10_in_t const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_fwcsce10", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 5), a4);
}

// The state type is kvllite_cg_state_t rather than one named after dwg. The trace keeps just the
// address, so an entry has to be matched against that object's address in the caller.
void kvllite_calc_fwdwg(kvllite_cmn_t* a0, kvllite_cg_state_t* a1, kvllite_dwg_in_t const* a2, kvllite_dwg_out_block_t* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_fwdwg", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_dwg_in_t) / sizeof(void*)), a4);
}

// sizeof is applied to the type, not to a2, whose own size would be that of one pointer and give a
// count of 1 whatever the struct holds.
void kvllite_calc_fwrac(kvllite_cmn_t const* a0, kvllite_rac_state_t* a1, kvllite_rac_in_t const* a2, kvllite_rac_out_t* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_fwrac", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_rac_in_t) / sizeof(void*)), a4);
}

// a1 points to a slot type, and its address is the recorded state. Where a caller keeps several
// slots in an array, the addresses tell which element a call was given.
void kvllite_calc_kc_target(kvllite_cmn_t* a0, kvllite_kc_target_slot_t* a1, kvllite_kc_target_in_t const* a2, kvllite_kc_target_out_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_kc_target", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_kc_target_in_t) / sizeof(void*)), a4);
}

// The division is done on std::size_t constants at compile time and rounds down, so trailing bytes
// smaller than a pointer would be left out of the scan.
void kvllite_calc_kc_tpf(kvllite_cmn_t* a0, kvllite_kc_tpf_slot_t* a1, kvllite_kc_tpf_in_t const* a2, kvllite_kc_tpf_out_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_kc_tpf", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_kc_tpf_in_t) / sizeof(void*)), a4);
}

// The state is an untyped pointer here, so the compiler accepts any object for it. A wrong state
// passed to this stage shows up only as an unexpected address in the entry.
void kvllite_calc_kcfus(kvllite_cmn_t* a0, void* a1, kvllite_kcfus_in_t const* a2, kvllite_kcfus_out_t const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_kcfus", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_kcfus_in_t) / sizeof(void*)), a4);
}

// a2 goes to slots without a null check in this double; the caller is expected to pass a real
// input struct, even when individual pointers inside it are null.
void kvllite_calc_local_face(kvllite_cmn_t* a0, kvllite_local_face_state_t* a1, kvllite_local_face_in_t const* a2, kvllite_local_face_out_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_local_face", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_local_face_in_t) / sizeof(void*)), a4);
}

// A null member inside the struct is recorded, not rejected: the double carries on and returns
// normally, so a run with missing inputs still reaches the stages that follow.
void kvllite_calc_local_normal(kvllite_cmn_t* a0, kvllite_local_normal_state_t* a1, kvllite_local_normal_in_t const* a2, kvllite_local_normal_out_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_local_normal", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_local_normal_in_t) / sizeof(void*)), a4);
}

// The output type is the same curve-block table as in kvllite_calc_local_tpf and
// kvllite_calc_curve_blend. With no curves written, a blend stage reading those blocks gets the
// caller's earlier contents.
void kvllite_calc_local_spf(kvllite_cmn_t* a0, kvllite_local_spf_state_t* a1, kvllite_local_spf_in_t const* a2, kvllite_bce_blk_curves_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_local_spf", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_local_spf_in_t) / sizeof(void*)), a4);
}

// Input struct and state have types of their own, so mixing up this call with the spf one fails to
// compile, unlike the stages that take void pointers.
void kvllite_calc_local_tpf(kvllite_cmn_t* a0, kvllite_local_tpf_state_t* a1, kvllite_local_tpf_in_t const* a2, kvllite_bce_blk_curves_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_local_tpf", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_local_tpf_in_t) / sizeof(void*)), a4);
}

// a2 is already a table of pointers, so no struct size gives its length and the 4 has to be kept
// by hand. sizeof on a2 would yield the size of a pointer, not of the table.
void kvllite_calc_metering(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_calc_metering", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 4), a4);
}

// With a length of 1, only a2[0] is looked at. Any further entry a caller might supply would not
// be reflected in the null-slot word.
void kvllite_if4_ae_calc(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_ae_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// Scans the same single entry as the calc double, so if an input is present at init and null at
// calc, the two trace entries differ in their null-slot word.
void kvllite_if4_ae_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_ae_init", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// a2 holds the input pointers themselves, and the scan stops at that level: a non-null entry that
// points to an empty or zeroed block is not told apart from one with real data.
void kvllite_if4_aiseg_calc(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_aiseg_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// Not the same entry point as adaptor_crop_action_normal: this one scans one input slot, the
// adaptor none. The names in the trace show which of the two a run went through.
void kvllite_if4_crop_calc(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_crop_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// The crop state is left as it was, so the calc call that follows works on a block which init has
// recorded but not prepared.
void kvllite_if4_crop_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_crop_init", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// This is the fill step, separate from kvllite_calc_fwcsce10, and has a table of its own: one
// input slot here against five there.
void kvllite_if4_csce10_calc(kvllite_cmn_t const* a0, unsigned int* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_csce10_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// Three slots are scanned, against one in the csmcpre and smpre doubles, though all three
// functions share one parameter list. Copying a body between them therefore needs the length
// changed as well as the name.
void kvllite_if4_cskvlpre_calc(kvllite_cmn_t const* a0, unsigned int* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_cskvlpre_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 3), a4);
}

// a3 is not written, so an output buffer that the test zeroed beforehand is still zero after this
// call.
void kvllite_if4_csmcpre_calc(kvllite_cmn_t const* a0, unsigned int* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_csmcpre_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// No key is worked out here, so any field a later stage would take from this one's output keeps
// the value it had before the call.
void kvllite_if4_dbkey_calc(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_dbkey_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// Each call adds its own entry, with no merging in this double, so a second init within one run
// appears as a second record rather than replacing the first.
void kvllite_if4_dbkey_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_dbkey_init", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// The unsigned int state matches the other fill doubles, whereas kvllite_calc_fwdwg takes a typed
// state and an input struct. An entry with this name stands for the fill step alone.
void kvllite_if4_dwg_calc(kvllite_cmn_t const* a0, unsigned int* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_dwg_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// The longest literal table in these doubles: a2[0] to a2[13] are scanned. A caller's array has to
// hold 14 entries, with null in the unused ones, since an uninitialised entry would be reported as
// present.
void kvllite_if4_exif_calc(kvllite_cmn_t const* a0, void* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_exif_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 14), a4);
}

// Nine entries, a2[0] to a2[8], are scanned. An input added at index 9 stays invisible in the
// trace until the length is raised here and in the init double.
void kvllite_if4_fd_calc(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_fd_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 9), a4);
}

// Needs the full nine-entry table even at init time, because the scan length equals that of calc.
// Inputs not yet available must be passed as null entries, not by a shorter array.
void kvllite_if4_fd_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_fd_init", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 9), a4);
}

// The argument order differs from the usual one: a2 is the precheck block, so inputs sit in a3 and
// flow in a5. The precheck address goes to record as an extra last argument; scanning a2 by habit
// here would read that block as if it were a pointer table.
void kvllite_if4_kvl_calc(kvllite_cmn_t const* a0, kvllite_kvl_fill_state_t* a1, kvllite_kvl_bplu_precheck_t* a2, kvllite_kvl_fill_in_t const* a3, kvllite_kvl_fill_out_t* a4, kvllite_flow_info_t const* a5) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; (void)a5; kvltrace::record("kvllite_if4_kvl_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a3), sizeof(kvllite_kvl_fill_in_t) / sizeof(void*)), a5, static_cast<const void*>(a2));
}

// This entry point has no flow parameter, so record gets a null flow pointer and has to accept
// one. The flow enum and layer word of such an entry cannot come from a flow block.
void kvllite_if4_kvls_calc(kvllite_cmn_t const* a0, void* a1, kvllite_kvls_in_t const* a2, kvllite_kvls_out_t* a3) {
  (void)a0; (void)a1; (void)a2; (void)a3; kvltrace::record("kvllite_if4_kvls_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_kvls_in_t) / sizeof(void*)), nullptr);
}

// Two inputs are scanned. Swapping the two pointers in the caller would leave the null-slot word
// unchanged, since the scan looks for null entries, not for which object sits where.
void kvllite_if4_lut_calc(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_lut_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 2), a4);
}

// As with calc, the length is 2, and an init entry with both inputs set carries the same null-slot
// word as a calc entry with both set.
void kvllite_if4_lut_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_lut_init", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 2), a4);
}

// Takes the same parameter types as adaptor_pipe_calc but scans three input slots where the
// adaptor records a constant 0, so the null-slot words of the two must not be compared.
void kvllite_if4_pipe_calc(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_pipe_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 3), a4);
}

// A pipe state can reach this double and adaptor_pipe_init alike through void*, so the recorded
// name, not the type, tells which init was run on it.
void kvllite_if4_pipe_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_pipe_init", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 3), a4);
}

// Two input slots are scanned here, one in kvllite_if4_dwg_calc, although the two functions have
// identical signatures. The length belongs to the module, not to the signature.
void kvllite_if4_rac_calc(kvllite_cmn_t const* a0, unsigned int* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_rac_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 2), a4);
}

// The register image reachable through a3 is left untouched, so a check on its contents after a
// run sees only what other code put there.
void kvllite_if4_smpre_calc(kvllite_cmn_t const* a0, unsigned int* a1, void* const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_smpre_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 1), a4);
}

// Four inputs against five in the isp9 variant. The two share a signature, so a table built for
// this one and passed to the isp9 double would be read one entry past its end.
void kvllite_if4_stat_isp8s_calc(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_stat_isp8s_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 4), a4);
}

// Recorded under a name with the isp8s suffix, so the trace shows which statistics variant the
// pipeline chose at init as well as at calc.
void kvllite_if4_stat_isp8s_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_stat_isp8s_init", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 4), a4);
}

// The fifth slot, a2[4], is the one the isp8s double does not look at; a null there can be
// reported for this variant only.
void kvllite_if4_stat_isp9_calc(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_stat_isp9_calc", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 5), a4);
}

// Keep the 5 equal to the calc double's length: with 4 here, a null a2[4] at init would go
// unrecorded while the same null at calc would show.
void kvllite_if4_stat_isp9_init(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_if4_stat_isp9_init", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 5), a4);
}

// Init receives the same input and output types as calc, so a caller may build one struct and use
// it for both; the null-slot words then match unless a pointer changed in between.
void kvllite_init_aitone_global(kvllite_cmn_t* a0, kvllite_aitone_slot_t* a1, kvllite_aitone_in_t const* a2, kvllite_aitone_out_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_aitone_global", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_aitone_in_t) / sizeof(void*)), a4);
}

// a3 is a single output block rather than a table of pointers. It is not cleared by this init, so
// any zero state a reader relies on has to come from the caller.
void kvllite_init_cae(kvllite_cmn_t* a0, kvllite_cae_state_t* a1, kvllite_cae_in_t const* a2, kvllite_cae_out_block_t* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_cae", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_cae_in_t) / sizeof(void*)), a4);
}

// The scan covers the whole input struct, just as kvllite_calc_csce20_target does, so the two
// entries have comparable null-slot words despite their unlike names.
void kvllite_init_csce20(kvllite_cmn_t const* a0, kvllite_csce20_state_t* a1, kvllite_csce20_in_t const* a2, kvllite_csce20_out_t* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_csce20", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_csce20_in_t) / sizeof(void*)), a4);
}

// The cast to const void* const* reads the struct through a different type, which is why its
// layout must stay a gapless run of pointers; padding between members would be scanned as a slot.
void kvllite_init_curve_blend(kvllite_cmn_t* a0, kvllite_curve_blend_state_t* a1, kvllite_curve_blend_in_t const* a2, kvllite_bce_blk_curves_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_curve_blend", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_curve_blend_in_t) / sizeof(void*)), a4);
}

// Takes the length from the struct, where the calc double has the literal 5. For a struct of six
// pointers this would scan 6 slots and calc 5, so a null in the sixth would show at init only.
void kvllite_init_fwcsce10(kvllite_cmn_t const* a0, kvllite_csce10_state_t* a1, kvllite_csce10_in_t const* a2, void* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_fwcsce10", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_csce10_in_t) / sizeof(void*)), a4);
}

// Shares the cg state type with kvllite_calc_fwdwg, so equal state addresses in the two entries
// mean that init and calc were given the same object.
void kvllite_init_fwdwg(kvllite_cmn_t* a0, kvllite_cg_state_t* a1, kvllite_dwg_in_t const* a2, kvllite_dwg_out_block_t* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_fwdwg", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_dwg_in_t) / sizeof(void*)), a4);
}

// Separate from kvllite_if4_rac_calc, whose state is an unsigned int and whose inputs are a
// two-entry table; here the slot count comes from the input struct.
void kvllite_init_fwrac(kvllite_cmn_t const* a0, kvllite_rac_state_t* a1, kvllite_rac_in_t const* a2, kvllite_rac_out_t* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_fwrac", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_rac_in_t) / sizeof(void*)), a4);
}

// The slot is only traced, not marked as initialised. A caller that tests a flag inside the slot
// to decide between init and calc would still find the flag unset after this call.
void kvllite_init_kc_target(kvllite_cmn_t* a0, kvllite_kc_target_slot_t* a1, kvllite_kc_target_in_t const* a2, kvllite_kc_target_out_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_kc_target", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_kc_target_in_t) / sizeof(void*)), a4);
}

// a0 is passed on without being dereferenced in this body, so what an entry takes from the common
// block is settled inside record.
void kvllite_init_kc_tpf(kvllite_cmn_t* a0, kvllite_kc_tpf_slot_t* a1, kvllite_kc_tpf_in_t const* a2, kvllite_kc_tpf_out_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_kc_tpf", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_kc_tpf_in_t) / sizeof(void*)), a4);
}

// a3 points to a const struct of outputs, while most init doubles take a table or a block. As it
// is unused, the difference matters only for matching the declared signature.
void kvllite_init_kcfus(kvllite_cmn_t* a0, void* a1, kvllite_kcfus_in_t const* a2, kvllite_kcfus_out_t const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_kcfus", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_kcfus_in_t) / sizeof(void*)), a4);
}

// The state address is the third argument of record and the null-slot word the fourth. Keeping
// that order is what makes entries from different doubles readable in the same way.
void kvllite_init_local_face(kvllite_cmn_t* a0, kvllite_local_face_state_t* a1, kvllite_local_face_in_t const* a2, kvllite_local_face_out_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_local_face", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_local_face_in_t) / sizeof(void*)), a4);
}

// Same parameter pattern as the local face init, with types of its own; the literal name has to be
// changed along with the types whenever one body is copied from the other.
void kvllite_init_local_normal(kvllite_cmn_t* a0, kvllite_local_normal_state_t* a1, kvllite_local_normal_in_t const* a2, kvllite_local_normal_out_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_local_normal", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_local_normal_in_t) / sizeof(void*)), a4);
}

// The curve tables in a3 receive no starting curve, so a calc double that follows, which writes
// nothing either, leaves them exactly as the caller set them up.
void kvllite_init_local_spf(kvllite_cmn_t* a0, kvllite_local_spf_state_t* a1, kvllite_local_spf_in_t const* a2, kvllite_bce_blk_curves_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_local_spf", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_local_spf_in_t) / sizeof(void*)), a4);
}

// Counts the slots of its own input struct. Naming the spf struct in the sizeof by mistake would
// compile, yet scan too few or too many slots whenever the two sizes differ.
void kvllite_init_local_tpf(kvllite_cmn_t* a0, kvllite_local_tpf_state_t* a1, kvllite_local_tpf_in_t const* a2, kvllite_bce_blk_curves_t* const* a3, kvllite_flow_info_t const* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_local_tpf", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), sizeof(kvllite_local_tpf_in_t) / sizeof(void*)), a4);
}

// Works on a bare table, so the 4 must agree with both the caller's array and the calc double; the
// compiler checks neither.
void kvllite_init_metering(kvllite_cmn_t* a0, void* a1, void** a2, void** a3, kvllite_flow_info_t* a4) {
  (void)a0; (void)a1; (void)a2; (void)a3; (void)a4; kvltrace::record("kvllite_init_metering", a0, static_cast<const void*>(a1), kvltrace::slots(reinterpret_cast<const void* const*>(a2), 4), a4);
}

// The older family's statistics-block calc returns a status; the double
// records the call and reports success.
int32_t kvllite_kvls_if3_main(kvllite_if3_kvls_data_t* a0, kvllite_if3_kvls_in_t* a1, kvllite_if3_kvls_out_t* a2) {
  (void)a1; (void)a2;
  // The common block lives inside a0, so a null a0 is turned into a null common pointer instead of
  // forming a member address from it. State, null-slot word and flow have no counterpart in this
  // signature and are passed as null, 0 and null.
  kvltrace::record("kvllite_kvls_if3_main", a0 == nullptr ? nullptr : &a0->cmn, nullptr, 0u, nullptr);
  // A fixed 0 means that a caller's failure branch for this call is not reached with this double;
  // testing it would need another return value.
  return 0;
}

// The exposure-index choice of the camera-switch copy: the doubles take the
// normal exposure's index.
int32_t kvllite_ae_choose_ev_idx(const kvllite_cmn_t* a0, uint32_t a1, int32_t a2, int32_t a3) {
  (void)a0; (void)a1; (void)a3;
  // The choice depends on a2 alone: with a2 = 4 and a3 = 9 the result is 4, whatever a1 holds. The
  // index is not range-checked, and the call is not recorded, so its absence from a trace does not
  // mean it was skipped.
  return a2;
}

// The small-map accessor registration of the CG stage: nothing to register.
void kvllite_cg_set_sync_map_access(kvllite_cg_sync_map_access_fn a0) { (void)a0; }
