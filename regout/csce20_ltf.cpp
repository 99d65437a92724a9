/*
 * Sets the LTF registers of one layer per call, in the slot chosen by the flow's scale index.
 * Variance knots come straight from the aice snapshot with reciprocal multipliers for their
 * intervals, while the sigma, factor, mod and gain values are interpolated by layer width. Results
 * go to the target and are mirrored in the state, where they collect over the calls for the
 * layers. The snapshot and ac_gn_lut must be filled beforehand.
 */
#include "regout/csce20_ltf.h"

#include <cstdlib>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "prepro/crop.h"
#include "regout/csce20_log.h"

namespace {

constexpr int kTab = 6;
// Ascending layer widths at which the six-entry tables are defined; by_width interpolates between
// them.
constexpr int32_t kResolutionLut[kTab] = {0, 64, 256, 1024, 4096, 8192};
constexpr int64_t kVarRecipNum = int64_t{1} << 34;

// The six state words run from the 8192 entry down to the 0 entry.
int32_t by_width(const int32_t* lut_desc, int32_t w) {
  // Reversed so that e[j] belongs to kResolutionLut[j]. For the gain table 28, 28, 28, 28, 0, 0 a
  // width of 160 lies between 64 (value 0) and 256 (value 28), giving 28 * 96 / 192 = 14.
  int32_t e[kTab];
  for (int j = 0; j < kTab; ++j) e[j] = lut_desc[kTab - 1 - j];
  if (w < 1) return e[0];
  if (w >= kResolutionLut[kTab - 1]) return e[kTab - 1];
  // Widths of 8192 and up have returned already, so the loop finds a segment, and k - 1 is at
  // least 0.
  int k = 5;
  for (int j = 1; j < kTab; ++j) {
    if (w < kResolutionLut[j]) {
      k = j;
      break;
    }
  }
  return interp_int(kResolutionLut[k - 1], kResolutionLut[k], e[k - 1], e[k], w);
}

// 2^34 / d, halves away from zero, cut to the register's low 32 bits read
// signed; below 2 (equal or falling knots) the hardware takes 1.
int32_t var_multiplier(int64_t d) {
  int64_t m = 0;
  // Adding half of |d| before the truncating division rounds correctly for either sign of d. A gap
  // of 100 gives 171798692, from 171798691.84. The quotient fits a positive 32-bit value from d =
  // 9 up; narrower gaps are where the cut to the low bits takes effect.
  if (d != 0) m = (std::llabs(d) / 2 + kVarRecipNum) / d;
  const int32_t low = kvllite_low32(m);
  return low < 2 ? 1 : low;
}

}  // namespace

// Only the slot s of the per-layer arrays is written, so each layer needs its own call. The
// pass-through words are not per layer: every call writes the same fields again.
void set_ltf_regs(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                  kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow) {
  kvllite_csce20_target_t* t = out->out_target;
  const kvllite_csce20_aice_snap_t& a = state->aice;
  // The per-layer fields hold ten slots: an index outside 0..9 takes the
  // nearest one (the slot the register fills read) instead of writing past them.
  const int32_t si = flow->scale_index;
  const int s = si < 0 ? 0 : (si > KVLLITE_CSCE20_LAYERS - 1 ? KVLLITE_CSCE20_LAYERS - 1 : si);
  if (s != si) AEU_LOGC(cmn, "scale_index %d outside the layer slots, slot %d used\n", si, s);
  // 1. set_var_lut.
  const int32_t* x = a.var_lut_x[s];
  const int32_t* y = a.var_lut_y[s];
  // Four knots make three intervals; the difference is widened first so that distant knots cannot
  // overflow.
  for (int k = 0; k < 3; ++k) t->KVL_D1A_LTF_VAR_MULTIPLIER[s][k] = var_multiplier(int64_t{x[k + 1]} - x[k]);
  AEU_LOGCN(cmn, "set_var_lut", "var_lut_x %d, %d, %d, %d\n", x[0], x[1], x[2], x[3]);
  AEU_LOGCN(cmn, "set_var_lut", "var_lut_y %d, %d, %d, %d\n", y[0], y[1], y[2], y[3]);
  AEU_LOGCN(cmn, "set_var_lut", "KVL_D1A_LTF_VAR_MULTIPLIER %d %d %d\n", t->KVL_D1A_LTF_VAR_MULTIPLIER[s][0],
            t->KVL_D1A_LTF_VAR_MULTIPLIER[s][1], t->KVL_D1A_LTF_VAR_MULTIPLIER[s][2]);
  for (int k = 0; k < KVLLITE_CSCE20_VAR_KNOTS; ++k) {
    t->var_lut_x[s][k] = x[k];
    t->var_lut_y[s][k] = y[k];
  }
  // 2. Pass-through words.
  t->ltf_var_aux = a.ltf_var_aux;
  // Both sigma registers, this one and the per-layer one below, are held at 1 or more; factor and
  // mod pass without a limit.
  t->perfect_ac_sigma = a.perfect_ac_sigma > 1 ? a.perfect_ac_sigma : 1;
  t->perfect_ac_factor = a.perfect_ac_factor;
  t->perfect_ac_mod = a.perfect_ac_mod;
  t->ltf_mux[0] = a.ltf_mux[0];
  t->ltf_mux[1] = a.ltf_mux[1];
  AEU_LOGC(cmn, "mux %d %d\n", t->ltf_mux[0], t->ltf_mux[1]);
  // 3.
  const kvllite_prepro_crop_t* crop = in->in_crop;
  // A width of 0, as when no crop record is given, makes by_width return the entry for width 0,
  // the last word of each table.
  const int32_t w = crop != nullptr ? static_cast<int32_t>(crop->kvl_width_fn) : 0;
  const int32_t h = crop != nullptr ? static_cast<int32_t>(crop->kvl_height_fn) : 0;
  // Without a crop record both sizes read 0; the line is still written.
  const int32_t h0 = crop != nullptr ? static_cast<int32_t>(crop->kvl_height) : 0;
  const int32_t w0 = crop != nullptr ? static_cast<int32_t>(crop->kvl_width) : 0;
  AEU_LOGC(cmn, "f0 height:%d, f0 width:%d\n", h0, w0);
  AEU_LOGC(cmn, "fn height:%d, f0 width:%d\n", h, w);
  // These literals repeat kResolutionLut, so a change to that table must be made here too.
  AEU_LOGC(cmn, "resolution_lut %d %d %d %d %d %d\n", 0, 64, 256, 1024, 4096, 8192);
  const int32_t* sg = a.halo_free_ac_sigma_lut;
  // Printed back to front to line up with the widths of the line before.
  AEU_LOGC(cmn, "sigma_lut %d %d %d %d %d %d\n", sg[5], sg[4], sg[3], sg[2], sg[1], sg[0]);
  // 4. Per-layer values by the layer width.
  const int32_t sigma = by_width(a.halo_free_ac_sigma_lut, w);
  t->halo_free_ac_sigma[s] = sigma > 1 ? sigma : 1;
  t->halo_free_ac_factor[s] = by_width(a.halo_free_ac_factor_lut, w);
  t->halo_free_ac_mod[s] = by_width(a.halo_free_ac_mod_lut, w);
  t->ac_gn[s] = by_width(state->ac_gn_lut, w);
  // 5..7.
  AEU_LOGC(cmn, "perfect ac %d %d %d\n", t->perfect_ac_sigma, t->perfect_ac_factor, t->perfect_ac_mod);
  AEU_LOGC(cmn, "halo free ac idx:%d, %d %d %d \n", s, t->halo_free_ac_sigma[s], t->halo_free_ac_factor[s],
           t->halo_free_ac_mod[s]);
  AEU_LOGC(cmn, "ac_gn fn: %d \n", t->ac_gn[s]);
  // The state copies outlive this call. The log lines below show slots 0 to 6, and slots of layers
  // not handled yet still hold what earlier calls left there.
  state->dl_sigma[s] = t->halo_free_ac_sigma[s];
  state->dl_factor[s] = t->halo_free_ac_factor[s];
  state->dl_mod[s] = t->halo_free_ac_mod[s];
  state->dl_acgn[s] = t->ac_gn[s];
  const int32_t* d[4] = {state->dl_sigma, state->dl_factor, state->dl_mod, state->dl_acgn};
  AEU_LOGC(cmn, "dl sigma:%d %d %d %d %d %d %d\n", d[0][0], d[0][1], d[0][2], d[0][3], d[0][4], d[0][5], d[0][6]);
  AEU_LOGC(cmn, "dl factor:%d %d %d %d %d %d %d\n", d[1][0], d[1][1], d[1][2], d[1][3], d[1][4], d[1][5], d[1][6]);
  AEU_LOGC(cmn, "dl mod:%d %d %d %d %d %d %d\n", d[2][0], d[2][1], d[2][2], d[2][3], d[2][4], d[2][5], d[2][6]);
  AEU_LOGC(cmn, "dl acgn:%d %d %d %d %d %d %d\n", d[3][0], d[3][1], d[3][2], d[3][3], d[3][4], d[3][5], d[3][6]);
}
