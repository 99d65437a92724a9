/*
 * Writes two sets of exponential tables into the target. The 17-knot curve is copied from the
 * state together with the reciprocal of each knot interval. The 129-entry NEG and POS tables are
 * computed from gamma, precision and the log of the ILTM end point, and a process-wide memo skips
 * that work while the parameters repeat. Both entry points need the state that
 * csce20_set_cstms_info has prepared.
 */
#include "regout/csce20_exp.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "core/cmn.h"
#include "platform/fixed_point.h"
#include "regout/csce20_common.h"
#include "regout/csce20_log.h"

namespace {

constexpr int N = KVLLITE_CSCE20_EXP_LUT;
constexpr int32_t kRecipQ16 = 65536;
// The lower limit of 1 also keeps the division that derives the POS entry away from zero.
constexpr int32_t kExpNegMin = 1;
constexpr int32_t kExpNegMax = KVLLITE_Q12_ONE;  // 2^0 in Q12
constexpr int32_t kExpPosMax = 1048575;           // 20-bit register limit
// NEG times POS is close to 2^24. NEG = 4096 gives POS = 4096, and any NEG of 16 or less runs into
// the 20-bit limit.
constexpr int64_t kExpPosNum = int64_t{1} << 24;  // Q12 x Q12

struct ac2g_params_t {
  double gamma;
  double log_scale;  // log_norm_ratio x log_gct
  int32_t precision;
  bool degenerate;   // gct <= 0 or precision 0: the tables' end values
};

// Computes NEG from the exponent, then POS from the already rounded and clamped NEG, so the pair
// stays consistent. With gamma 1, precision 1 and log_scale 10240, entry 64 has distance 256 and e
// = -256 * 10240 / 2^20 = -2.5, so NEG is 724 and POS is 2^24 / 724 = 23172.
void ac2g_entry(const ac2g_params_t& p, int j, int32_t* neg, int32_t* pos) {
  if (p.degenerate) {
    neg[j] = kExpNegMin;
    pos[j] = kExpPosMax;
    return;
  }
  const double t = kvllite_csce20_exp_xn(j) / 1023.0;
  const double pw = std::pow(t, p.gamma);
  const double e = pw * 1023.0 * p.log_scale * (-1.0 / 1024.0) * (1.0 / 1024.0) / p.precision;
  int32_t n = kvllite_sat_f2i(std::exp2(e) * 4096.0);
  n = n < kExpNegMin ? kExpNegMin : (n > kExpNegMax ? kExpNegMax : n);
  int64_t q = kExpPosNum / n;
  neg[j] = n;
  pos[j] = static_cast<int32_t>(q > kExpPosMax ? kExpPosMax : q);
}

// The tables are a pure function of their four parameters, which stay the
// same from frame to frame on a steady tuning: the last tables computed in
// the process are kept with their parameters (compared bit for bit) and
// copied when the next call asks for the same ones. Shared by every handle
// and thread, so guarded.
struct ac2g_memo_t {
  std::mutex lock;
  bool valid = false;
  ac2g_params_t p{};
  int32_t neg[N] = {};
  int32_t pos[N] = {};
};
ac2g_memo_t g_ac2g_memo;

// Compares field by field, since a memcmp of the whole struct would include padding bytes.
// Comparing bits also lets a NaN match itself.
bool same_params(const ac2g_params_t& a, const ac2g_params_t& b) {
  return std::memcmp(&a.gamma, &b.gamma, sizeof a.gamma) == 0 &&
         std::memcmp(&a.log_scale, &b.log_scale, sizeof a.log_scale) == 0 && a.precision == b.precision &&
         a.degenerate == b.degenerate;
}

// The lock is released while the entries are computed, so two threads may both do the work; the
// later one replaces the memo. Parameters and tables are stored under one hold, so a reader sees a
// matching set.
void ac2g_tables(const ac2g_params_t& p, int32_t* neg, int32_t* pos) {
  {
    std::lock_guard<std::mutex> hold(g_ac2g_memo.lock);
    if (g_ac2g_memo.valid && same_params(g_ac2g_memo.p, p)) {
      std::memcpy(neg, g_ac2g_memo.neg, sizeof g_ac2g_memo.neg);
      std::memcpy(pos, g_ac2g_memo.pos, sizeof g_ac2g_memo.pos);
      return;
    }
  }
  // Entries 96 and 64 are computed twice with the same result, as an entry depends only on p and
  // j.
  for (int j = 128; j >= 96; --j) ac2g_entry(p, j, neg, pos);
  for (int j = 96; j >= 64; --j) ac2g_entry(p, j, neg, pos);
  for (int j = 64; j >= 0; --j) ac2g_entry(p, j, neg, pos);
  std::lock_guard<std::mutex> hold(g_ac2g_memo.lock);
  g_ac2g_memo.p = p;
  std::memcpy(g_ac2g_memo.neg, neg, sizeof g_ac2g_memo.neg);
  std::memcpy(g_ac2g_memo.pos, pos, sizeof g_ac2g_memo.pos);
  g_ac2g_memo.valid = true;
}

}  // namespace

// Steps of 4, then 8, then 16. The pieces meet at j = 64 (256) and j = 96 (512), and j = 128 gives
// 1024.
int32_t kvllite_csce20_exp_xn(int32_t j) { return j <= 64 ? 4 * j : (j <= 96 ? 8 * j - 256 : 16 * j - 1024); }

void set_div_multiplier(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t*,
                        kvllite_csce20_out_t* out, const kvllite_flow_info_t*) {
  kvllite_csce20_target_t* t = out->out_target;
  int32_t xdv[KVLLITE_CSCE20_EXP_KNOTS - 1];
  // The 17 knots give 16 intervals; a width of 64 becomes 65536 / 64 = 1024.
  kvllite_csce20_recip_itv(state->lut_exp_x, KVLLITE_CSCE20_EXP_KNOTS, kRecipQ16, 0, xdv);
  AEU_LOG_VALUES(cmn, "[exp_div_multiplier] x_diff_value: ", xdv, KVLLITE_CSCE20_EXP_KNOTS - 1, ",");
  for (int k = 0; k < KVLLITE_CSCE20_EXP_KNOTS - 1; ++k) t->x_diff_value[k] = xdv[k];
  for (int k = 0; k < KVLLITE_CSCE20_EXP_KNOTS; ++k) {
    t->lut_exp_x[k] = state->lut_exp_x[k];
    t->lut_exp_y[k] = state->lut_exp_y[k];
  }
}

void set_ac2g(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t*,
              kvllite_csce20_out_t* out, const kvllite_flow_info_t*) {
  const int32_t gct = state->iltm_y_33[KVLLITE_CSCE20_AXIS33 - 1];
  // A non-positive end point has no log normalisation: the degenerate tables.
  const int32_t log_gct = gct > 0 ? kvllite_sat_f2i(1024.0 * std::log2(static_cast<double>(int64_t{gct} + 1))) : 0;
  AEU_LOGC(cmn, "gct:%d, log_gct:%d\n", gct, log_gct);
  ac2g_params_t p;
  // gma is in thousandths: 2200 means an exponent of 2.2.
  p.gamma = state->aice.gma / 1000.0;
  AEU_LOGC(cmn, "gma %f\n", p.gamma);
  p.precision = state->aice.precision;
  AEU_LOGC(cmn, "precision %d\n", p.precision);
  p.log_scale = state->log_norm_ratio * log_gct;
  // Precision is a divisor in ac2g_entry, so 0 must take the degenerate path.
  p.degenerate = gct <= 0 || p.precision == 0;
  int32_t neg[N];
  int32_t pos[N];
  ac2g_tables(p, neg, pos);
  kvllite_csce20_target_t* t = out->out_target;
  for (int j = 0; j < N; ++j) {
    t->LUT_EXP_NEG[j] = neg[j];
    t->LUT_EXP_POS[j] = pos[j];
  }
  AEU_LOG_VALUES(cmn, "LUT_EXP_POS[0:9]: ", &t->LUT_EXP_POS[0], 10, ",");
  AEU_LOG_VALUES(cmn, "LUT_EXP_POS[119:128]: ", &t->LUT_EXP_POS[119], 10, ",");
  AEU_LOG_VALUES(cmn, "LUT_EXP_NEG[0:9]: ", &t->LUT_EXP_NEG[0], 10, ",");
  AEU_LOG_VALUES(cmn, "LUT_EXP_NEG[119:128]: ", &t->LUT_EXP_NEG[119], 10, ",");
}
