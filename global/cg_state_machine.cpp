/*
 * Moves a smoothed anchor toward the frame's target over a number of frames, while exposure
 * changes are passed on at once. cg_state_machine_run picks one branch per frame: camera switch,
 * restart, pinned anchor, or the normal path, where state_machine sets the compensation, target
 * and step count that anchor_smoothness then consumes. The previous frame is read from st->cross,
 * which set_cross_data overwrites last, so nothing may store into it earlier except the two
 * stability counters. CG_anchor_postprocess is a separate entry that scales the finished anchor by
 * zoom.
 */
#include "global/cg_state_machine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "global/dwg_log.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"

namespace {

// Tuning words of the aitm group.
constexpr int32_t kFixStep = 1;
constexpr int32_t kFixStepSat = 2;
// Compared with the distance of a Q10 ratio from 1024, so 51 would allow about 5 % change between
// two frames.
constexpr int32_t kSttStableThd = 3;
// Also in 1/1024: the gap between brightness ratio and exposure ratio that has to be exceeded
// before a scene change is declared.
constexpr int32_t kStateThd = 4;
constexpr int32_t kStepConstraintOn = 108;  // CgRsvLut0[1]
constexpr int32_t kStepConstraintR = 109;   // CgRsvLut0[2]
constexpr int32_t kStableCountThd = 110;
constexpr int32_t kResetStepOn = 111;
constexpr int32_t kResetStepThd = 112;
constexpr int32_t kResetStepMin = 113;
constexpr int32_t kZoomPostOn = 114;
// The x words are whole zoom factors, scaled by 1024 before use; the y words are gains with 1024
// as unity.
constexpr int32_t kZoomCpx0 = 115;
constexpr int32_t kZoomCpx1 = 116;
constexpr int32_t kZoomCpy0 = 117;
constexpr int32_t kZoomCpy1 = 118;
constexpr int32_t kAcceOn = 119;
constexpr int32_t kAcceFixed = 120;  // thd, factor, max
constexpr int32_t kGeometricOn = 124;
constexpr int32_t kFpsMode = 126;
constexpr int32_t kDefaultStep = 127;
constexpr int32_t kDefaultStepSat = 128;
constexpr int32_t kAcceFps = 129;  // thd, factor, max

constexpr int32_t kFlowLivePhotoWord = 12;  // FlowRsvLut0[9]
constexpr int32_t kLocalMulticamWord = 487; // LocalRsvLut2[11]
constexpr uint32_t kCaptureIntentLive = 2u;
constexpr int32_t kFpsBase = 30;

// Both tables are indexed by the fps code. Codes 0 to 7 agree; from 8 on the rate depends on
// db_action, e.g. code 8 is 120 when active and 30 when idle.
constexpr int32_t kFpsActive[16] = {30, 60, 90, 120, 240, 480, 720, 24, 120, 120, 240, 240, 480, 480, 720, 720};
constexpr int32_t kFpsIdle[16] = {30, 60, 90, 120, 240, 480, 720, 24, 30, 60, 30, 60, 30, 60, 30, 60};

// Zero in a tuning word stands for "not set", so a real zero cannot be tuned through this helper.
int32_t or_default(int32_t v, int32_t d) { return v == 0 ? d : v; }

// a * 1024 / b to the nearest integer, halves away from zero; 0 for b == 0.
int32_t q10_ratio(int32_t a, int32_t b) {
  // A previous or start value of 0 thus reads as ratio 0, which is 1024 away from unity and
  // normally counts as a large change.
  if (b == 0) return 0;
  return kvllite_sat_i32(kvllite_div_half_away(static_cast<int64_t>(a) * KVLLITE_Q10_ONE, b));
}

// The difference is taken in 64 bits because operands of opposite sign can exceed the 32-bit
// range.
int32_t abs_diff(int32_t a, int32_t b) {
  const int64_t d = static_cast<int64_t>(a) - b;
  return kvllite_sat_i32(d < 0 ? -d : d);
}

// Holding at the maximum keeps a long stable run from wrapping to a negative count, which would
// fall below the stability threshold.
int32_t inc_sat(int32_t v) { return v == KVLLITE_I32_MAX ? v : v + 1; }

// Exposure indices are in thousandths of a power of two: going from 5000 to 4000 gives 2^1 = 2.0,
// the reverse gives 0.5.
float ev_power(int32_t from, int32_t to) {
  const int64_t d = static_cast<int64_t>(from) - to;
  return exp2f(static_cast<float>(d) / 1000.0f);
}

// Without a flow parameter block each word reads as 0, which leaves the live-photo handling off.
int32_t flow_word(const kvllite_cmn_t* cmn, int32_t w) {
  return cmn->p_param_using_flow != nullptr ? cmn->p_param_using_flow->w[w] : 0;
}

bool live_photo_skip(const kvllite_cmn_t* cmn, const kvllite_flow_info_t* flow) {
  return flow_word(cmn, kFlowLivePhotoWord) == 1 && flow->capture_intent == kCaptureIntentLive;
}

// Makes the current frame the reference for the ratios of later frames. The four values belong
// together: exposure and brightness ratios are comparable when measured from the same frame.
void take_frame_starts(kvllite_cg_state_t* st) {
  st->ev_idx_start = st->ev_idx;
  st->stt_start = st->stt;
  st->stt0_start = st->stt0;
  st->stt1_start = st->stt1;
}

}  // namespace

// The code is range-checked before it indexes the 16-entry tables; anything above 15 falls back to
// 30.
int32_t cg_fps(uint32_t db_action, uint32_t db_fps) {
  if (db_fps > 15u) return kFpsBase;
  return db_action != 0u ? kFpsActive[db_fps] : kFpsIdle[db_fps];
}

// Returns the number of frames a move should take. In fps mode the tuned count is meant for 30 fps
// and scaled, so the duration stays the same: the default 30 becomes 60 at 60 fps, one second
// either way. In fixed mode the word is returned as it is, including 0.
int32_t get_adative_step(const kvllite_cmn_t* cmn, const int32_t* aitm, int32_t fps) {
  if (aitm[kFpsMode] == 1) {
    const int32_t def = or_default(aitm[kDefaultStep], kFpsBase);
    const int32_t step = kvllite_sat_i32(static_cast<int64_t>(def) * fps / kFpsBase);
    AEU_LOGC(cmn, "default_step: %d adaptive_step: %d fps: %d\n", def, step, fps);
    return step;
  }
  AEU_LOGC(cmn, "fix step: %d\n", aitm[kFixStep]);
  return aitm[kFixStep];
}

// Same scaling as get_adative_step, but with its own words, so the move after a camera switch can
// be given a different length.
int32_t get_adative_step_SAT(const kvllite_cmn_t* cmn, const int32_t* aitm, int32_t fps) {
  if (aitm[kFpsMode] == 1) {
    const int32_t def = or_default(aitm[kDefaultStepSat], kFpsBase);
    const int32_t step = kvllite_sat_i32(static_cast<int64_t>(def) * fps / kFpsBase);
    AEU_LOGC(cmn, "[SAT_debug] default_step: %d adaptive_step: %d fps: %d\n", def, step, fps);
    return step;
  }
  AEU_LOGC(cmn, "[SAT_debug] fix step: %d\n", aitm[kFixStepSat]);
  return aitm[kFixStepSat];
}

// Raises step_max, the largest anchor move per frame, to r times the average share of the gap
// between target and target_s. With a gap of 300, r = 5 and 30 steps the bound is 300 * 5 / 30 =
// 50. The caller must have target_s at the starting level of the move when it calls this.
void cal_step_constraint(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm) {
  // A zero step count has no per-frame share to bound: the constraint is off.
  if (aitm[kStepConstraintOn] == 0 || aitm[kFixStep] == 0) return;
  const int32_t r = or_default(aitm[kStepConstraintR], 5);
  const float diff = std::fabs(static_cast<float>(st->target) - st->target_s);
  const float step_d = diff * static_cast<float>(r) / static_cast<float>(aitm[kFixStep]);
  // The bound can only grow here; anchor_smoothness puts it back to 1 once no steps are left.
  if (step_d > st->step_max) st->step_max = step_d;
  AEU_LOGC(cmn, "step_d = r*diff/step=%d*%.2f/%d=%.2f, step_max: %.2f, diff = target-target_s=%d-%.2f\n", r, diff,
           aitm[kFixStep], step_d, st->step_max, st->target, st->target_s);
}

// Jumps straight to the target with no smoothing and discards the history: both counters restart
// and this frame becomes the reference for later ratios.
void first_frame(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st) {
  AEU_LOGC(cmn, "first_frame\n");
  take_frame_starts(st);
  st->step = 1;
  st->scene_change = 0;
  st->target_s = static_cast<float>(st->target);
  st->anchor = static_cast<float>(st->target);
  st->stable_count_ev = 1;
  st->stable_count_stt = 1;
}

// Lengthens a move already under way when the target shifts by more than the exposure explains.
// With the defaults, 3 steps left and a difference of 0.08 > 0.05 give 10 steps, so the new gap is
// not crossed in 3 frames. Steps are never reduced.
void reset_CG_step(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm) {
  const float thd = aitm[kResetStepThd] == 0 ? 0.05f : static_cast<float>(aitm[kResetStepThd]) / 1024.0f;
  // Written as a negated comparison so that a NaN difference also leaves the step count alone.
  if (aitm[kResetStepOn] == 0 || !(st->target_s_diff > thd)) return;
  const int32_t least = or_default(aitm[kResetStepMin], 10);
  AEU_LOGC(cmn, "target_s_diff: %.2f > %.2f, CG step = max(%d, %d)\n", st->target_s_diff, thd, st->step, least);
  if (least > st->step) st->step = least;
}

// Chooses how many steps the anchor takes this frame. stt_diff is the gap between the
// frame-to-frame brightness ratio q and the one the exposure change predicts. With acceleration on
// and the fixed-mode defaults, a gap of 100 is 19 over the threshold and gives 19 / 41 + 2 = 2; a
// gap of 163 gives 82 / 41 + 2 = 4, which is also the limit. Needs st->compensate of this frame.
void cal_step_factor(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm, int32_t fps, int32_t q) {
  st->step_factor = 1;
  st->stt_diff = abs_diff(kvllite_sat_f2i(st->compensate * 1024.0f), q);
  int32_t thd = 0, factor = 0, mx = 0;
  if (aitm[kFpsMode] == 1) {
    thd = or_default(aitm[kAcceFps], 81);
    factor = or_default(aitm[kAcceFps + 1], 41);
    mx = or_default(aitm[kAcceFps + 2], 4);
    AEU_LOGC(cmn, "_acce_thd: %d _acce_factor: %d _acce_max: %d\n", thd, factor, mx);
    // Guards the two divisions below. A higher rate shows less change per frame, so threshold and
    // divisor shrink while the limit grows: at 60 fps the defaults 81, 41, 4 become 40, 20, 8.
    const int32_t f = fps <= 0 ? kFpsBase : fps;
    thd = kvllite_sat_i32(static_cast<int64_t>(thd) * kFpsBase / f);
    factor = kvllite_sat_i32(static_cast<int64_t>(factor) * kFpsBase / f);
    mx = kvllite_sat_i32(static_cast<int64_t>(mx) * f / kFpsBase);
  } else {
    thd = or_default(aitm[kAcceFixed], 81);
    factor = or_default(aitm[kAcceFixed + 1], 41);
    mx = or_default(aitm[kAcceFixed + 2], 4);
  }
  if (aitm[kAcceOn] != 0 && st->stt_diff > thd) {
    const int64_t over = static_cast<int64_t>(st->stt_diff) - thd;
    // Frame-rate scaling can truncate the divisor to 0, hence the test before dividing.
    const int64_t sf = (factor == 0 ? 0 : over / factor) + 2;
    // At least one step a frame: a frame-rate-scaled limit that truncates to
    // 0 (or tuning that makes the factor negative) would freeze the anchor.
    st->step_factor = std::max(kvllite_sat_i32(sf < mx ? sf : mx), 1);
  }
  AEU_LOGC(cmn, "step_factor: %d, stt_diff: %d, acce_thd: %d, acce_factor: %d, acce_max: %d\n", st->step_factor,
           st->stt_diff, thd, factor, mx);
}

// Compares this frame with the cross data and decides between holding a stable scene (0) and
// following a change (1). It leaves compensate, target_s, step and step_factor for
// anchor_smoothness, which must run after it.
void state_machine(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm, int32_t fps) {
  kvllite_cg_cross_data_t& x = st->cross;
  const int32_t stt_thd = aitm[kSttStableThd];
  const int32_t state_thd = aitm[kStateThd];
  AEU_LOGC(cmn, "stt_stable_thd: %d, state_thd = %d\n", stt_thd, state_thd);
  const int32_t count_thd = or_default(aitm[kStableCountThd], 2);

  // Exposure counts as stable on an exactly equal index, whereas brightness is allowed a
  // tolerance.
  st->is_ev_stable = st->ev_idx == x.ev_idx ? 1 : 0;
  // q is relative to the previous frame; the ratios further down are relative to the start frame.
  const int32_t q = q10_ratio(st->stt, x.stt);
  st->is_stt_stable = abs_diff(KVLLITE_Q10_ONE, q) < stt_thd ? 1 : 0;
  if (st->is_ev_stable != 0) {
    x.stable_count_ev = inc_sat(x.stable_count_ev);
    st->stable_count_ev = x.stable_count_ev;
  } else {
    st->stable_count_ev = 1;
  }
  if (st->is_stt_stable != 0) {
    x.stable_count_stt = inc_sat(x.stable_count_stt);
    st->stable_count_stt = x.stable_count_stt;
  } else {
    st->stable_count_stt = 1;
  }
  AEU_LOGC(cmn, "stable_count_ev: %d, stable_count_stt: %d, stable_count_thd: %d\n", st->stable_count_ev,
           st->stable_count_stt, count_thd);

  // The start values are carried over unchanged until a move settles. A slow drift therefore adds
  // up against a fixed reference instead of hiding in small frame-to-frame differences.
  st->ev_idx_start = x.ev_idx_start;
  st->stt_start = x.stt_start;
  st->stt0_start = x.stt0_start;
  st->stt1_start = x.stt1_start;
  // compensate covers the last frame interval, ae_ratio the whole span since the start frame.
  st->compensate = ev_power(x.ev_idx, st->ev_idx);
  st->ae_ratio = kvllite_sat_f2i(ev_power(st->ev_idx_start, st->ev_idx) * 1024.0f);
  st->stt_ratio = q10_ratio(st->stt, st->stt_start);
  st->stt0_ratio = q10_ratio(st->stt0, st->stt0_start);
  st->stt1_ratio = q10_ratio(st->stt1, st->stt1_start);
  AEU_LOGC(cmn, "ae_ratio: %.2f, stt_ratio: %.2f, stt0_ratio: %.2f , stt1_ratio: %.2f \n", st->ae_ratio / 1024.0,
           st->stt_ratio / 1024.0, st->stt0_ratio / 1024.0, st->stt1_ratio / 1024.0);
  // A brightness change that the exposure accounts for cancels out: if stt doubles while ev_idx
  // falls by 1000, both ratios are 2048 and the gap is 0.
  st->ratio = abs_diff(st->stt_ratio, st->ae_ratio);
  st->ratio0 = abs_diff(st->stt0_ratio, st->ae_ratio);
  st->ratio1 = abs_diff(st->stt1_ratio, st->ae_ratio);
  AEU_LOGC(cmn, "ratio: %.3f, ratio0: %.3f, ratio1: %.3f \n", st->ratio / 1024.0, st->ratio0 / 1024.0,
           st->ratio1 / 1024.0);

  st->step = x.step;
  if (aitm[kStepConstraintOn] != 0) {
    AEU_LOGC(cmn, "step constraint on, CgRsvLut0[1] = %d, CgRsvLut0[2] = %d\n", aitm[kStepConstraintOn],
             aitm[kStepConstraintR]);
  }
  const float prev_target_s = x.target_s;
  if (x.scene_change == 1) {
    // The move stays open until both counters reach the threshold; until then target_s follows the
    // live target.
    if (st->stable_count_ev < count_thd || st->stable_count_stt < count_thd) {
      st->scene_change = 1;
      st->target_s = static_cast<float>(st->target);
      // A previous target of 0 has no ratio to measure the move against.
      st->target_s_diff =
          prev_target_s == 0.0f ? 0.0f : std::fabs(st->compensate - static_cast<float>(st->target) / prev_target_s);
      if (!std::isfinite(st->target_s_diff)) st->target_s_diff = 0.0f;
      reset_CG_step(cmn, st, aitm);
    } else {
      // Settled: target_s stops following the target and from now on changes with exposure alone.
      // Steps still pending are kept, so the anchor finishes its approach.
      st->scene_change = 0;
      take_frame_starts(st);
      st->target_s = prev_target_s * st->compensate;
    }
  } else if (x.scene_change == 0) {
    // All three measures have to disagree with the exposure, so a change seen in just one or two
    // of them does not start a move.
    if (st->ratio > state_thd && st->ratio0 > state_thd && st->ratio1 > state_thd) {
      st->scene_change = 1;
      // target_s is set to the old level for the next call only, which measures the jump from
      // there to the new target. Assigning the new target first would make that gap 0 and leave
      // step_max unraised.
      st->target_s = prev_target_s;
      cal_step_constraint(cmn, st, aitm);
      st->target_s = static_cast<float>(st->target);
      const int32_t step = get_adative_step(cmn, aitm, fps);
      // A new change may extend the steps still pending but not cut them short.
      if (step > st->step) st->step = step;
      st->stable_count_ev = 1;
      st->stable_count_stt = 1;
    } else {
      st->scene_change = 0;
      st->target_s = prev_target_s * st->compensate;
    }
  } else {
    AEU_LOGC(cmn, "[error] unrecognized mode\n");
  }
  // A target that is not a number would stay in the filter for good.
  if (!std::isfinite(st->target_s)) st->target_s = prev_target_s;
  // Runs last because it reads the compensate computed above, and its result drives the anchor
  // move of this same frame.
  cal_step_factor(cmn, st, aitm, fps, q);
}

// Moves the anchor by a share of the remaining gap, recomputed per frame so that a shifting target
// is absorbed. With base 1000, target_s 1300 and 30 steps the anchor goes to 1010 and 29 steps
// remain; the next share is 290 / 29 = 10 again.
void anchor_smoothness(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm) {
  const kvllite_cg_cross_data_t& x = st->cross;
  if (st->step == 0) {
    // With no steps left the anchor equals target_s, and the move bound drops back to its floor
    // for the next change.
    st->anchor = st->target_s;
    st->step_max = 1.0f;
  } else {
    const float n = static_cast<float>(st->step);
    // The exposure change is applied to the old anchor in full; the smoothing acts on what
    // remains.
    const float base = x.anchor * st->compensate;
    st->step_each = (st->target_s - base) / n;
    // Two ways to split the gap: equal differences, or equal ratios through the n-th root, e.g.
    // from 1000 to 2000 in 2 steps a factor of about 1.414 each.
    st->geometric = powf(st->target_s / base, 1.0f / n);
    const float sf = static_cast<float>(st->step_factor);
    // An accelerated move takes no more steps than are left: past them the
    // anchor would overshoot the target for a frame.
    const float left_sf = static_cast<float>(std::min(st->step_factor, st->step));
    // Without a step count (word 1 = 0) the constraint has no bound to apply.
    const bool constraint = aitm[kStepConstraintOn] != 0 && aitm[kFixStep] != 0;
    if (constraint && std::fabs(st->step_each) > st->step_max) {
      const float lim = std::fabs(st->step_max);
      float mv = st->step_each * sf;
      // The bound applies to the accelerated move as a whole, in both directions, so step_factor
      // cannot get past it.
      mv = mv > lim ? lim : (mv < -lim ? -lim : mv);
      st->anchor = base + mv;
      // Cancels the subtraction at the end of the function, so a limited frame uses up no steps.
      // With a gap of 300, 5 steps and a bound of 40, the shares are 60, 52 and 44; two more
      // limited moves follow the first, and at 180 / 5 = 36 the normal countdown resumes.
      st->step = kvllite_sat_i32(static_cast<int64_t>(st->step) + st->step_factor);
      AEU_LOGC(cmn, "[CG smoothness] constraint mode, step_each: %.2f, step_max: %.2f\n", st->step_each, st->step_max);
    } else if (aitm[kGeometricOn] == 0) {
      // With 2 steps left and a factor of 4 this moves 2 shares and lands on target_s.
      st->anchor = base + st->step_each * left_sf;
      AEU_LOGC(cmn, "[CG smoothness] normal mode, step_each: %.2f\n", st->step_each);
    } else {
      st->anchor = powf(st->geometric, left_sf) * base;
      AEU_LOGC(cmn, "[CG smoothness] geometric mode, geometric: %.2f\n", st->geometric);
    }
    AEU_LOGC(cmn, "step_each:%.2f, step_max:%.2f,step:%d,anchor:%.2f,target_s:%.2f,change?:%d,ev_idx:%d\n",
             st->step_each, st->step_max, st->step, st->anchor, st->target_s, st->scene_change, st->ev_idx);
    AEU_LOGC(cmn,
             "target_s=%.2f, anchor(%.2f) = anchor_pre(%.2f) * compensate(%.2f) + ( target_s(%.2f) - anchor_pre(%.2f) "
             "* compensate(%.2f) ) / step(%d)\n",
             st->target_s, st->anchor, x.anchor, st->compensate, st->target_s, x.anchor, st->compensate, st->step);
  }
  // An anchor that is not a number keeps the previous one.
  if (!std::isfinite(st->anchor)) st->anchor = x.anchor;
  // A factor larger than the remaining steps ends the move at 0, which selects the direct branch
  // on the next frame.
  const int64_t left = static_cast<int64_t>(st->step) - st->step_factor;
  st->step = left < 0 ? 0 : kvllite_sat_i32(left);
}

void set_cross_data(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const kvllite_flow_info_t* flow,
                    const kvllite_cg_sm_in_t& in) {
  // Live-photo frames leave the cross data untouched, so the following frame continues from the
  // last frame that did store.
  if (live_photo_skip(cmn, flow)) {
    AEU_LOGC(cmn, "for live-photo mode (capture_intent = 2), no set dc\n");
  } else {
    kvllite_cg_cross_data_t& x = st->cross;
    x.ev_idx = st->ev_idx;
    x.scene_change = st->scene_change;
    x.ev_idx_start = st->ev_idx_start;
    x.target_s = st->target_s;
    x.step = st->step;
    x.stt = st->stt;
    x.stt_start = st->stt_start;
    x.anchor = st->anchor;
    x.stt0_start = st->stt0_start;
    x.stt1_start = st->stt1_start;
    x.avg_brightness = st->avg_brightness;
    x.step_max = st->step_max;
    x.stable_count_ev = st->stable_count_ev;
    x.stable_count_stt = st->stable_count_stt;
    // The sync copies serve a camera switch. Truncation turns an anchor below 1 into 0, which
    // cg_state_machine_run takes as no usable anchor.
    x.sync_anchor = kvllite_sat_f2i(st->anchor);
    x.sync_avg_brightness = st->avg_brightness;
    // The copy lengths come from the destinations, so the source arrays must be at least as large.
    std::memcpy(x.sync_hist_from_kvlso_float, st->hist_from_kvlso_float, sizeof(x.sync_hist_from_kvlso_float));
    std::memcpy(x.sync_iltm_curve_x, st->iltm_curve_x, sizeof(x.sync_iltm_curve_x));
    std::memcpy(x.sync_iltm_curve_y, st->iltm_curve_y, sizeof(x.sync_iltm_curve_y));
  }
  AEU_LOGC(cmn,
           "change?: %d, step: %d, target: %d, target_s: %.2f, anchor: %.2f, ev_idx: %d, ev_idx_start: %d, stt_start: "
           "%d, stt0_start: %d, stt1_start: %d, avg_brightness: %d\n",
           st->scene_change, st->step, st->target, st->target_s, st->anchor, st->ev_idx, st->ev_idx_start,
           st->stt_start, st->stt0_start, st->stt1_start, st->avg_brightness);
  AEU_LOGC(cmn, "cam_id:%d,sensor:%.1f,p1:%.1f,p2:%.1f,total:%.1f,avg_stt:%d,cg_anchor:%.2f, mid_linear:%d\n",
           static_cast<int32_t>(cmn->cam_id), in.zoom[0], in.zoom[1], in.zoom[2], in.zoom[3], st->avgy_stt,
           st->anchor, in.anchor_mid_linear);
}

// Multiplies the anchor by a gain interpolated over the user zoom. With the defaults, 12x lies
// halfway between 4x and 20x, giving 1536 / 1024 = 1.5. The cross data is not touched, so a call
// after cg_state_machine_run keeps the gain out of the next frame's smoothing.
void CG_anchor_postprocess(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm,
                           int32_t user_ratio_x100) {
  if (aitm[kZoomPostOn] == 0) return;
  AEU_LOGC(cmn, "Postprocess CG_anchor by zoom ratio\n");
  const int32_t cpx0 = or_default(aitm[kZoomCpx0], 4);
  const int32_t cpx1 = or_default(aitm[kZoomCpx1], 20);
  const int32_t cpy0 = or_default(aitm[kZoomCpy0], 1024);
  const int32_t cpy1 = or_default(aitm[kZoomCpy1], 2048);
  const int32_t xs[2] = {kvllite_sat_i32(static_cast<int64_t>(cpx0 < 1 ? 1 : cpx0) * KVLLITE_Q10_ONE),
                         kvllite_sat_i32(static_cast<int64_t>(cpx1 < 1 ? 1 : cpx1) * KVLLITE_Q10_ONE)};
  const int32_t ys[2] = {cpy0, cpy1};
  // The ratio arrives in hundredths: 100 becomes 1024, the same scale as the x knots.
  const int32_t u = kvllite_sat_i32(static_cast<int64_t>(user_ratio_x100) * KVLLITE_Q10_ONE / 100);
  const int32_t ehcmt = lut_interp_int(xs, ys, u, 2);
  st->anchor = st->anchor * static_cast<float>(ehcmt) / 1024.0f;
  AEU_LOGC(cmn, "anchor_post: %.2f, CG_ehcmt: %d, user_ratio: %.2f, CPX:%d, %d, CPY:%d, %d\n", st->anchor, ehcmt,
           user_ratio_x100 / 100.0, aitm[kZoomCpx0], aitm[kZoomCpx1], cpy0, cpy1);
}

// Branch order matters: a camera switch with a usable synced anchor wins over capture and reset,
// and a switch without one falls through to first_frame.
void cg_state_machine_run(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm,
                          const kvllite_flow_info_t* flow, const kvllite_cg_sm_in_t& in) {
  kvllite_cg_cross_data_t& x = st->cross;
  AEU_LOGC(cmn, "flow->is_capture:%d\n", static_cast<int32_t>(flow->is_capture));
  AEU_LOGC(cmn, "flow->is_capture_real:%d\n", static_cast<int32_t>(flow->is_capture_real));
  AEU_LOGC(cmn, "is_oneshot_tuning: %d\n", static_cast<int32_t>(flow->is_onshot_tuning));
  AEU_LOGC(cmn, "CG on-device\n");
  bool capture = flow->is_capture != 0u;
  // A live-photo capture is not treated as a capture, so it goes on with the smoothed anchor
  // instead of jumping to the target.
  if (flow_word(cmn, kFlowLivePhotoWord) == 1 && capture) capture = flow->capture_intent != kCaptureIntentLive;
  const int32_t fps = cg_fps(in.db_action, in.db_fps);
  // Must be loaded before any branch, since cal_step_constraint only raises the value it finds.
  st->step_max = x.step_max;
  // A switch from a camera that never computed has no anchor to start from.
  const bool sat = flow->is_sat_1st_frame != 0u && x.sync_anchor > 0;

  if (sat) {
    AEU_LOGC(cmn, "[SAT_debug] is_sat_1st_frame\n");
    st->cam_cam_evdiff = 1.0f;
    // Three sources for the brightness ratio between the cameras, in order of priority: the
    // overlap method, the supplied ratio, then the general calculation.
    if (st->use_camera_extrinsic != 0) {
      cal_cam_roi_evdiff(cmn, st, in.roi);
    } else if (cmn->p_param_using_local != nullptr && cmn->p_param_using_local->w[kLocalMulticamWord] == 1) {
      st->cam_cam_evdiff = in.sat_cam_ev_diff;
      AEU_LOGC(cmn, "[SAT_debug] (use T-1 different cam ev_diff)  cam_cam_evdiff(%.2f)\n", st->cam_cam_evdiff);
    } else {
      calc_cam_cam_evdiff(cmn, st);
    }
    int32_t a = kvllite_sat_f2i(st->cam_cam_evdiff * static_cast<float>(x.sync_anchor));
    // The lower limit of 1 matters because a stored anchor of 0 would force first_frame on the
    // next frame.
    a = a < 1 ? 1 : (a > KVLLITE_CODE_MAX ? KVLLITE_CODE_MAX : a);
    if (st->sat_compensate_mode != 0) {
      AEU_LOGC(cmn, "[sat_compensate_mode 1] ev compensation start\n");
      // Starts at the converted anchor and opens a move, so the following frames glide to this
      // camera's own target.
      st->step = get_adative_step_SAT(cmn, aitm, fps);
      st->scene_change = 1;
      st->target_s = static_cast<float>(a);
      st->anchor = static_cast<float>(a);
      // Has to follow the target_s assignment: the bound is derived from the gap between the
      // target and the converted anchor.
      cal_step_constraint(cmn, st, aitm);
      // Zero starts make the ratios meaningless, but they decide nothing while scene_change is 1,
      // and leaving that state takes fresh starts.
      st->ev_idx_start = 0;
      st->stt_start = 0;
      st->stt0_start = 0;
      st->stt1_start = 0;
    } else {
      AEU_LOGC(cmn, "[sat_compensate_mode 0] into stable mode till change\n");
      // Holds the converted anchor as a stable scene; this camera's own target is ignored until a
      // scene change is detected.
      st->step = 1;
      st->scene_change = 0;
      take_frame_starts(st);
      st->target_s = static_cast<float>(a);
      st->anchor = static_cast<float>(a);
    }
    st->stable_count_ev = 1;
    st->stable_count_stt = 1;
    AEU_LOGC(cmn, "[SAT_debug] normal.anchor(%.2f) = sync_anchor(%d) * cam_cam_evdiff(%.2f)\n", st->anchor,
             x.sync_anchor, st->cam_cam_evdiff);
  } else if (x.anchor == 0.0f || !std::isfinite(x.anchor) || flow->is_sat_1st_frame != 0u || capture || flow->is_reset != 0u ||
             flow->is_onshot_tuning != 0u) {
    first_frame(cmn, st);
  } else if (in.pipe_word236 != 0) {
    // Pins the anchor to the target without smoothing, with fresh reference values for when the
    // normal path resumes.
    take_frame_starts(st);
    st->anchor = static_cast<float>(st->target);
    st->step = 1;
    st->scene_change = 0;
    AEU_LOGC(cmn, "anchor(%.2f) = anchor_tar(%d)\n", st->anchor, st->target);
  } else {
    state_machine(cmn, st, aitm, fps);
    anchor_smoothness(cmn, st, aitm);
  }
  // Comes after all branches, which still need the previous frame's values in x.
  set_cross_data(cmn, st, flow, in);
}
