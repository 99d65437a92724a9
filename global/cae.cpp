/*
 * Produces the foreground and background target curves and records in action_taken what the frame
 * did. On a computed frame the tuning entries and the pipe anchors select customized anchors, the
 * identity curve or the central replacement. The first and last of these call gen_cae_tone_curve
 * for layer 0 and, with AI tone on, again for layer 1, then copy the results from the state to the
 * output record. Local statistics come last because they receive the finished record.
 * kvllite_init_cae has to run first, as it loads the axes on which the log-domain curves are
 * computed.
 */
#include "global/cae.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "global/cae_anchors.h"
#include "global/cae_curve_gen.h"
#include "global/cae_steps.h"
#include "global/local_stat.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "platform/log_encode.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"

namespace {

using Curve = int32_t[KVLLITE_CAE_PT_NUM];

void copy17(int32_t* dst, const int32_t* src) { std::memcpy(dst, src, sizeof(int32_t) * KVLLITE_CAE_PT_NUM); }

int32_t lin_to_gma(int32_t v) { return kvllite_gamma_of(static_cast<double>(v)); }

uint32_t log_code(int32_t v) {
  // Limiting to 0..KVLLITE_CODE_MAX keeps the table index in range for negative or overshooting
  // curve values.
  const int32_t i = v < 0 ? 0 : (v > KVLLITE_CODE_MAX ? KVLLITE_CODE_MAX : v);
  return kvllite_log_encode_table[i];
}

// Remaps the curve (axis, ys) into the log domain and evaluates it at the
// state's query levels.
void log_remap(const int32_t* axis, const int32_t* ys, const int32_t* query, int32_t* out) {
  int32_t a[KVLLITE_CAE_PT_NUM];
  int32_t b[KVLLITE_CAE_PT_NUM];
  // Both coordinates of a point are encoded, so (x, y) becomes (log x, log y). The query levels
  // are not encoded: they are taken as log codes already.
  for (int32_t i = 0; i < KVLLITE_CAE_PT_NUM; ++i) {
    a[i] = static_cast<int32_t>(log_code(axis[i]));
    b[i] = static_cast<int32_t>(log_code(ys[i]));
  }
  eval_curve17_at_x(a, b, query, out);
}

void log_curve17(const kvllite_cmn_t* cmn, bool bg, const int32_t* c) {
  if (bg) {
    KVL_LOGC(cmn, "[CTCkvl] Generated CAE target curve bg: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n\n",
             c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15],
             c[16]);
  } else {
    KVL_LOGC(cmn, "[CTCkvl] Generated CAE target curve: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n\n", c[0],
             c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15], c[16]);
  }
}

// Builds the curves from the pipe's own anchors. The layer argument of gen_cae_tone_curve is 0 for
// the foreground and 1 for the background, and the results are picked up from tgt_curve_fg and
// tgt_curve_bg.
void replace_central(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_cae_in_t* in, kvllite_cae_out_t* out,
                     const kvllite_flow_info_t* flow, bool aitone) {
  const kvllite_prepro_pipe_t* pipe = in->pipe;
  KVL_LOGC(cmn, "pipe_size:%u, ctrl_enable:%d, cust_enable:%d\n\n", static_cast<unsigned>(pipe->pipe_size),
           pipe->ctrl_enable, pipe->cust_enable);
  gen_cae_tone_curve(cmn, st, in, out, flow, 0);
  if (!aitone) {
    // Without AI tone only the foreground is published and remembered in last_curve_fg; this
    // branch does not touch cae_curve_fg_copy, cae_curve_bg or the stored pair.
    copy17(out->cae_curve_fg, st->tgt_curve_fg);
    copy17(st->last_curve_fg, st->tgt_curve_fg);
    log_curve17(cmn, false, st->tgt_curve_fg);
  } else {
    // Index 2 is the bright anchor. Its gamma form is published before the background curve is
    // generated.
    out->bg_bright_anchor_x_gma = lin_to_gma(pipe->tone_bg_lnr[2]);
    out->bg_bright_anchor_y_gma = lin_to_gma(pipe->tone_th_bg_lnr[2]);
    KVL_LOGC(cmn, "bg bright anchor linear x/y:%d/%d to gma x/y:%d/%d\n\n", pipe->tone_bg_lnr[2],
             pipe->tone_th_bg_lnr[2], out->bg_bright_anchor_x_gma, out->bg_bright_anchor_y_gma);
    gen_cae_tone_curve(cmn, st, in, out, flow, 1);
    copy17(out->cae_curve_fg, st->tgt_curve_fg);
    copy17(out->cae_curve_fg_copy, st->tgt_curve_fg);
    copy17(out->cae_curve_bg, st->tgt_curve_bg);
    // The pair in the state is saved from the same two curves as the output, so it always
    // describes one frame's foreground and background together.
    copy17(st->pair_curve_fg, st->tgt_curve_fg);
    copy17(st->pair_curve_bg, st->tgt_curve_bg);
    log_curve17(cmn, false, st->tgt_curve_fg);
    log_curve17(cmn, true, st->tgt_curve_bg);
  }
  // Must follow the copies above, because it reads the curve back from the output record.
  log_remap(out->cae_curve_axis, out->cae_curve_fg, st->log_query_axis, out->cae_curve_log);
  // The copy holds the same curve whenever the background ran with it.
  if (std::memcmp(out->cae_curve_fg_copy, out->cae_curve_fg, sizeof(Curve)) == 0) {
    copy17(st->cae_curve_fg_copy_log, out->cae_curve_log);
  } else {
    // Reached when the copy dates from an earlier frame with AI tone on and the foreground has
    // changed since; the copy then needs its own log version.
    log_remap(out->cae_curve_axis, out->cae_curve_fg_copy, st->log_query_axis, st->cae_curve_fg_copy_log);
  }
}

// Entries run dark, mid, bright, and later code relies on index 1 being mid and 2 being bright.
void fill_cust(kvllite_cae_cust_t* c, const int32_t* x, const int32_t* y) {
  for (int32_t k = 0; k < 3; ++k) {
    c->tone_lnr[k] = x[k];
    c->tone_th_lnr[k] = y[k];
  }
}

// Builds the curves from the customization blocks in the state instead. The sequence for a layer
// is fill the anchors, run anchor_process, call gen_cae_tone_curve, then read cust_result_curve.
void customization(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_cae_in_t* in, kvllite_cae_out_t* out,
                   const kvllite_flow_info_t* flow, bool aitone) {
  const kvllite_prepro_pipe_t* pipe = in->pipe;
  kvllite_cae_cust_t& fg = st->cust_fg;
  kvllite_cae_cust_t& bg = st->cust_bg;
  fg.cust_en = 1;
  fg.cust_mode = 1;
  const int32_t fx[3] = {pipe->dark_tone_lnr, pipe->mid_tone_lnr, pipe->bright_tone_lnr};
  const int32_t fy[3] = {pipe->dark_tone_th_lnr, pipe->mid_tone_th_lnr, pipe->bright_tone_th_lnr};
  // The foreground block is refilled on each call, so anchor_process below starts from linear
  // values every time and never converts its own gamma output.
  fill_cust(&fg, fx, fy);
  // The background block holds linear anchors only on frames that refill it;
  // afterwards it holds the gamma anchors anchor_process made of them.
  const bool bg_refilled = bceint_rsv(cmn, 41, 1) != 0;
  if (bg_refilled) {
    bg.cust_en = 1;
    fill_cust(&bg, pipe->tone_bg_lnr, pipe->tone_th_bg_lnr);
  }
  KVL_LOGC(cmn, "rsvLut41[0]=1 , hardcore into customization mode rather than PEPLACE_CENTRAL\n\n");
  // Anchors left from the previous frame are cleared before anchor_process runs on the block.
  std::memset(fg.anchorX, 0, sizeof(fg.anchorX));
  std::memset(fg.anchorY, 0, sizeof(fg.anchorY));
  anchor_process(cmn, pipe, &fg);
  KVL_LOGC(cmn, "anchorX: %d, %d, %d, %d, %d\n\n", fg.anchorX[0], fg.anchorX[1], fg.anchorX[2], fg.anchorX[3],
           fg.anchorX[4]);
  KVL_LOGC(cmn, "anchorY: %d, %d, %d, %d, %d\n\n", fg.anchorY[0], fg.anchorY[1], fg.anchorY[2], fg.anchorY[3],
           fg.anchorY[4]);
  gen_cae_tone_curve(cmn, st, in, out, flow, 0);
  copy17(st->last_curve_fg, fg.cust_result_curve);
  copy17(out->cae_curve_fg, fg.cust_result_curve);
  log_remap(out->cae_curve_axis, out->cae_curve_fg, st->log_query_axis, out->cae_curve_log);

  if (aitone) {
    // A block just refilled, or never enabled, is treated as linear. For example, a frame with
    // rsvLut41[1] at 1 fills and converts the anchors; if the next frame has it at 0, cust_en is
    // still 1, and the stored gamma values are reused as they are.
    const bool bg_linear = bg_refilled || bg.cust_en == 0;
    if (bg_linear) {
      std::memset(bg.anchorX, 0, sizeof(bg.anchorX));
      std::memset(bg.anchorY, 0, sizeof(bg.anchorY));
      // Has to precede anchor_process, which replaces the linear anchors in the block with gamma
      // ones; afterwards this conversion would be applied twice.
      out->bg_bright_anchor_x_gma = lin_to_gma(bg.tone_lnr[2]);
      out->bg_bright_anchor_y_gma = lin_to_gma(bg.tone_th_lnr[2]);
      KVL_LOGC(cmn, "bg bright anchor linear x/y:%d/%d to gma x/y:%d/%d\n\n", bg.tone_lnr[2], bg.tone_th_lnr[2],
               out->bg_bright_anchor_x_gma, out->bg_bright_anchor_y_gma);
      anchor_process(cmn, pipe, &bg);
    } else {
      // Converting the stored gamma anchors again would drift them to 4095.
      out->bg_bright_anchor_x_gma = bg.tone_lnr[2];
      out->bg_bright_anchor_y_gma = bg.tone_th_lnr[2];
    }
    KVL_LOGC(cmn, "anchorXbg: %d, %d, %d, %d, %d\n\n", bg.anchorX[0], bg.anchorX[1], bg.anchorX[2], bg.anchorX[3],
             bg.anchorX[4]);
    KVL_LOGC(cmn, "anchorYbg: %d, %d, %d, %d, %d\n\n", bg.anchorY[0], bg.anchorY[1], bg.anchorY[2], bg.anchorY[3],
             bg.anchorY[4]);
    gen_cae_tone_curve(cmn, st, in, out, flow, 1);
    copy17(st->pair_curve_fg, fg.cust_result_curve);
    copy17(out->cae_curve_fg_copy, fg.cust_result_curve);
    // A background block never filled has no result: the layer's own curve
    // stands in for it rather than a black background.
    const int32_t* bgc = bg.cust_en != 0 ? bg.cust_result_curve : st->tgt_curve_bg;
    copy17(st->pair_curve_bg, bgc);
    copy17(out->cae_curve_bg, bgc);
  }
  // The foreground values are in gamma here, since anchor_process has already run on that block.
  // Index 1 gives the mid and index 2 the bright anchor; the dark one is not exported.
  out->cust_fg_en = fg.cust_en;
  out->cust_fg_mt_x = fg.tone_lnr[1];
  out->cust_fg_bt_x = fg.tone_lnr[2];
  out->cust_fg_mt_y = fg.tone_th_lnr[1];
  out->cust_fg_bt_y = fg.tone_th_lnr[2];
  out->cust_bg_en = bg.cust_en;
  out->cust_bg_mt_x = bg.tone_lnr[1];
  out->cust_bg_bt_x = bg.tone_lnr[2];
  out->cust_bg_mt_y = bg.tone_th_lnr[1];
  out->cust_bg_bt_y = bg.tone_th_lnr[2];
}

}  // namespace

// Evaluates a 17-point curve, given as xs and ys, at 17 query levels. xs must be sorted ascending.
// out must not overlap xs or ys, which are still read while it is being written.
void eval_curve17_at_x(const int32_t* xs, const int32_t* ys, const int32_t* qx, int32_t* out) {
  // The end points pass through from the query axis without interpolation, which pins both ends of
  // the result whatever the curve holds there.
  out[0] = qx[0];
  out[16] = qx[16];
  for (int32_t i = 1; i < 16; ++i) {
    const int32_t x = qx[i];
    if (x <= xs[0]) {
      // Below the first point the curve is extended along a line from the origin, and above the
      // last one along a line to (KVLLITE_CODE_MAX, KVLLITE_CODE_MAX).
      out[i] = interp_int(0, xs[0], 0, ys[0], x);
    } else if (x > xs[16]) {
      out[i] = interp_int(xs[16], KVLLITE_CODE_MAX, ys[16], KVLLITE_CODE_MAX, x);
    } else {
      out[i] = ys[16];
      // The first knot not below x closes the segment, so xs[j - 1] < x <= xs[j] and a zero-width
      // segment between duplicate knots is never chosen. With knots (100, 400) and (200, 600), x
      // 150 gives 500.
      for (int32_t j = 1; j < KVLLITE_CAE_PT_NUM; ++j) {
        if (x <= xs[j]) {
          out[i] = interp_int(xs[j - 1], xs[j], ys[j - 1], ys[j], x);
          break;
        }
      }
    }
  }
}

// Runs one computed frame. action_taken becomes 1 before a path is chosen, so it reports that the
// frame was processed, not that new curves were made.
void gen_cae_curve_action_normal(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_cae_in_t* in,
                                 kvllite_cae_out_block_t* out, const kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  kvllite_cae_out_t* res = out->cae_out;
  res->action_taken = 1;
  if (out->local_stat != nullptr) out->local_stat->local_stat_valid = 1;
  const kvllite_prepro_pipe_t* pipe = in->pipe;
  if (pipe != nullptr) {
    // A missing metering record counts as AI tone off, which leaves only the foreground layer.
    const uint32_t flag = in->metering != nullptr ? in->metering->is_aitone_on : 0u;
    // Both entries must be nonzero for customization; it then takes precedence, even when the
    // pipe's mid and bright anchors are zero.
    if (bceint_rsv(cmn, 41, 0) != 0 && bceint_rsv(cmn, 41, 2) != 0) {
      KVL_LOGC(cmn, "MANUAL_REPLACE_CUSTOM\n\n");
      customization(cmn, st, in, res, flow, flag == 1u);
    } else if (pipe->mid_tone_lnr == 0 && pipe->bright_tone_lnr == 0) {
      // With neither a mid nor a bright anchor there is nothing to shape, so the foreground
      // becomes the identity. The background, the log curve and the curves kept in the state are
      // left alone.
      copy17(res->cae_curve_fg, kvllite_axis17);
    } else {
      KVL_LOGC(cmn, "FW_KVL_GTM_PIPE_REPLACE_CENTRAL\n\n");
      replace_central(cmn, st, in, res, flow, flag != 0u);
    }
  } else {
    KVL_LOGC(cmn, "pipe record NULL, curves kept\n\n");
  }
  // Also runs when the pipe record is null, in which case it receives the curves kept from before.
  if (out->local_stat != nullptr) local_stat_calc(cmn, st, in, res, out->local_stat, flow);
  KVL_BANNER_END();
}

// Loads the identity axis into the curve axis, the log query axis and the remembered foreground
// curve. Output and state are checked separately, so either may be null without stopping the other
// from being set.
void kvllite_init_cae(kvllite_cmn_t* /*cmn*/, kvllite_cae_state_t* state, const kvllite_cae_in_t* /*in*/,
                      kvllite_cae_out_block_t* out, const kvllite_flow_info_t* /*flow*/) {
  if (out != nullptr && out->cae_out != nullptr) copy17(out->cae_out->cae_curve_axis, kvllite_axis17);
  if (state != nullptr) {
    copy17(state->log_query_axis, kvllite_axis17);
    copy17(state->last_curve_fg, kvllite_axis17);
  }
}

// Dispatches on the flow. Normal and reset frames are computed alike here, with flow passed on to
// the generators; a reuse frame reports 3 and any other flow 5, both with the curves unchanged. A
// null argument returns before action_taken is written.
void kvllite_calc_cae(kvllite_cmn_t* cmn, kvllite_cae_state_t* state, const kvllite_cae_in_t* in,
                      kvllite_cae_out_block_t* out, const kvllite_flow_info_t* flow) {
  if (cmn == nullptr || state == nullptr || in == nullptr || out == nullptr || out->cae_out == nullptr ||
      flow == nullptr) {
    return;
  }
  switch (flow->flow_enum) {
    case KVLLITE_FLOW_NORMAL:
    case KVLLITE_FLOW_RESET:
      gen_cae_curve_action_normal(cmn, state, in, out, flow);
      break;
    case KVLLITE_FLOW_REUSE:
      out->cae_out->action_taken = 3;
      break;
    default:
      out->cae_out->action_taken = 5;
      break;
  }
}
