/*
 * Reduces the lumas of several faces to one final face luma and its gamma form. The steps hand
 * data on through the shared state st: fd_ae_face_luma stores the raw face lumas, check_ltm_curve
 * builds the lookup table, and fdv_after_ltm sends the lumas through that table. decide_fd_v then
 * blends them, or averages the small luma map instead, into rec->face_v, which fdy_preprocess
 * converts to rec->face_y. Each step reads what an earlier one wrote, so they have to run in that
 * order.
 */
#include "prepro/fd_luma.h"

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "kvllite_if4.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/log_values.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

// Face group words.
constexpr int32_t kUseSmallmap = 2;
constexpr int32_t kMultiface = 3;
constexpr int32_t kFdZoomratio = 338;
constexpr int32_t kGammaOnAxisEnd = 379;
// 1 takes the colour-based Y of the faces, 2 mixes it with the V luma by kRatioY, and other values
// use V alone.
constexpr int32_t kFdyBlending = 400;
constexpr int32_t kSimpleDispatch = 401;  // FaceRsvLut1[6]
constexpr int32_t kRatioY = 402;

// The exposure stage publishes its own face luma from this version on.
constexpr int32_t kAeFaceVersion = 8656;
constexpr uint32_t kPlatformV6 = 802u;
constexpr int32_t kCaeCurveMode = 2;
constexpr int32_t kRatioYOne = 128;  // Q7

// Output levels of the 24-point lookup. They step by 64 up to 512, by 128 up to 768 and by 256
// above that, so the dark end is sampled finest; the last step is 255, which ends the table on
// 4095.
constexpr int32_t kLtmLevels24[KVLLITE_FD_LTM_POINTS] = {0,    64,   128,  192,  256,  320,  384,  448,
                                                         512,  640,  768,  1024, 1280, 1536, 1792, 2048,
                                                         2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095};

// An LTM lookup restored with a count outside 2..24 cannot be walked.
bool lookup_usable(const kvllite_prepro_fd_state_t* st) {
  return st->ltm_check != 0 && st->ltm_num >= 2 && st->ltm_num <= KVLLITE_FD_LTM_POINTS;
}

// Piecewise linear lookup that holds the end values outside the table. When the loop finds a
// segment, the failed tests before it guarantee ltm_x[i - 1] <= g < ltm_x[i], so its width is
// never zero even if points repeat. It reads ltm_x[n - 1] without a test, so callers check
// lookup_usable first.
int32_t gamma_lookup(const kvllite_prepro_fd_state_t* st, int32_t g) {
  const int32_t n = st->ltm_num;
  if (g <= st->ltm_x[0]) return st->ltm_y[0];
  if (g >= st->ltm_x[n - 1]) return st->ltm_y[n - 1];
  for (int32_t i = 1; i < n; ++i) {
    if (g < st->ltm_x[i]) return interp_int(st->ltm_x[i - 1], st->ltm_x[i], st->ltm_y[i - 1], st->ltm_y[i], g);
  }
  return st->ltm_y[n - 1];
}

// One AE luma value through the LTM curve in the gamma domain and back.
int32_t after_ltm(const kvllite_fd_ctx_t* c, int32_t v, float hdr) {
  // The three branches differ only in how v reaches the gamma domain, and they have to match the
  // axis that check_ltm_curve stored for the same platform.
  const kvllite_prepro_pipe_t* p = c->pipe;
  int32_t g = 0;
  if (c->cmn->m_hw_platform < kPlatformV6) {
    // Brings v from the range ending at max_x to the one ending at KVLLITE_CODE_MAX. The condition
    // keeps the divisor positive and means v is only ever scaled down; the product is 64-bit
    // because v is a full 32-bit value.
    if (p->max_x > KVLLITE_CODE_MAX) v = kvllite_rnd_div0(static_cast<int64_t>(v) * KVLLITE_CODE_MAX, p->max_x);
    g = kvllite_gamma_of_f(static_cast<float>(v));
  } else if (face_word(c->cmn, kGammaOnAxisEnd) == 0) {
    // The HDR ratio becomes a whole number before it multiplies v, so a fractional gain does not
    // survive here, unlike in the simple dispatch, which multiplies by hdr itself.
    const float h = static_cast<float>(kvllite_sat_f2i(static_cast<double>(hdr)));
    g = kvllite_gamma_of(static_cast<double>(h * static_cast<float>(v)));
  } else {
    // Here the last point of the LTM axis is passed to the gamma conversion and hdr is not used.
    g = kvllite_gamma_of(v, KVLLITE_GAMMA_SCALE, static_cast<double>(p->ltm_x_axis[KVLLITE_LTM_AXIS_POINTS - 1]));
  }
  // The table works in gamma on both sides, so the result is taken back to linear to stay
  // comparable with the input luma.
  return kvllite_linear_of_f(static_cast<float>(gamma_lookup(c->st, g)));
}

}  // namespace

void fd_ae_face_luma(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_state_t* st = c->st;
  const kvllite_prepro_pipe_t* p = c->pipe;
  // The lock skips this copy, so st and the record's weights keep what they held. The pipe
  // override below is tested separately and can still replace the three lumas while the lock is
  // on.
  if (prop_info(c->cmn)->lock_ae_face_info == 0) {
    for (int32_t k = 0; k < KVLLITE_FD_AE_FACES; ++k) {
      st->ae_face_v[k] = c->ae_item->ae_face_v[k];
      st->ae_face_h_v[k] = c->ae_item->ae_face_h_v[k];
      st->ae_face_l_v[k] = c->ae_item->ae_face_l_v[k];
      c->rec->face_v_wt[k] = p->face_v_wt[k];
    }
  }
  // Replaces the lumas just copied and must therefore come after them. The weights are not
  // touched, since they come from the pipe in either case.
  if (p->version > kAeFaceVersion || (p->cust_enable != 0 && p->ae_face_cust != 0)) {
    for (int32_t k = 0; k < KVLLITE_FD_AE_FACES; ++k) {
      st->ae_face_v[k] = p->ae_face_v[k];
      st->ae_face_h_v[k] = p->ae_face_h_v[k];
      st->ae_face_l_v[k] = p->ae_face_l_v[k];
    }
  }
  KVL_LOGCN(c->cmn, "kvllite_if4_fd_calc", "version:%d, ae_face_cust:%d, cust_enable:%d\n", p->version, p->ae_face_cust != 0 ? 1 : 0,
           p->cust_enable);
  KVL_LOGCN(c->cmn, "kvllite_if4_fd_calc", "ae_face_v:%d,%d,%d; ae_face_h_v:%d,%d,%d; ae_face_l_v:%d,%d,%d; face_v_wt:%d,%d,%d\n",
           st->ae_face_v[0], st->ae_face_v[1], st->ae_face_v[2], st->ae_face_h_v[0], st->ae_face_h_v[1],
           st->ae_face_h_v[2], st->ae_face_l_v[0], st->ae_face_l_v[1], st->ae_face_l_v[2], c->rec->face_v_wt[0],
           c->rec->face_v_wt[1], c->rec->face_v_wt[2]);

  // In other modes ae_face_y keeps its old content. fdv_after_ltm still converts it, but
  // decide_fd_v reads the converted value only in modes 1 and 2.
  const int32_t blending = face_word(c->cmn, kFdyBlending);
  if (blending == 1 || blending == 2) {
    for (int32_t k = 0; k < KVLLITE_FD_AE_FACES; ++k) {
      // Luma weights 5/16, 9/16, 2/16 of R, G, B.
      const int64_t y = 5 * int64_t{p->ae_face_r[k]} + 9 * int64_t{p->ae_face_g[k]} + 2 * int64_t{p->ae_face_b[k]};
      // The weights sum to 16, so a grey face keeps its level. For example r = 100, g = 200, b =
      // 50 gives (500 + 1800 + 100) / 16 = 150.
      st->ae_face_y[k] = kvllite_rnd_div0(y, 16);
    }
    KVL_LOGCN(c->cmn, "kvllite_if4_fd_calc", "[Y domain v%d] dn->ae_face_y:%d,%d,%d; (r:%d,%d,%d g:%d,%d,%d b:%d,%d,%d)\n", blending,
             st->ae_face_y[0], st->ae_face_y[1], st->ae_face_y[2], p->ae_face_r[0], p->ae_face_r[1], p->ae_face_r[2],
             p->ae_face_g[0], p->ae_face_g[1], p->ae_face_g[2], p->ae_face_b[0], p->ae_face_b[1], p->ae_face_b[2]);
  }
}

// Fills the lookup from the 24-point axis if tuning and pipe allow it, otherwise from the 17-point
// curve. If neither can be used it returns without writing, and the lookup already in st stays in
// force.
void check_ltm_curve(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_state_t* st = c->st;
  const kvllite_prepro_pipe_t* p = c->pipe;
  constexpr int32_t n24 = KVLLITE_FD_LTM_POINTS;
  if (bceint_rsv(c->cmn, 37, 18) == 0 && p->evc_curve_enable != 0 && p->ltm_x_axis[n24 - 1] > 0 &&
      bceint_rsv(c->cmn, 50, 14) == 1) {
    // On these platforms after_ltm brings lumas down to KVLLITE_CODE_MAX, so the axis has to
    // shrink as well: a point equal to the gamma of max_x lands on KVLLITE_CODE_MAX. Without
    // rescaling g is 0, but it is then not used as a divisor.
    const bool rescale = c->cmn->m_hw_platform < kPlatformV6 && p->max_x >= KVLLITE_CODE_SPAN;
    const int32_t g = rescale ? kvllite_gamma_of(p->max_x) : 0;
    for (int32_t i = 0; i < n24; ++i) {
      st->ltm_x[i] = rescale ? kvllite_rnd_div0(static_cast<int64_t>(p->ltm_x_axis[i]) * KVLLITE_CODE_MAX, g)
                             : p->ltm_x_axis[i];
      st->ltm_y[i] = kLtmLevels24[i];
    }
    st->ltm_check = 1;
    st->ltm_num = n24;
    return;
  }
  KVL_LOGC(c->cmn, "Warning: ltm_x_axis unavailable\n");
  bool any = false;
  // One positive entry is enough to accept the curve; a curve without one counts as not delivered.
  for (int32_t i = 0; i < KVLLITE_PIPE_CURVE17; ++i) any = any || p->ltm_curve[i] >= 1;
  if (!any) return;
  for (int32_t i = 0; i < KVLLITE_PIPE_CURVE17; ++i) {
    st->ltm_x[i] = kvllite_axis17_at(i);
    st->ltm_y[i] = p->ltm_curve[i];
  }
  st->ltm_check = 1;
  st->ltm_num = KVLLITE_PIPE_CURVE17;
}

// Finds the segment in the gamma domain but interpolates in linear, which gives other values
// between the points than gamma_lookup does. It reads points i and i + 1, so the table needs at
// least two entries; fdv_after_ltm makes sure of that through lookup_usable.
int32_t fd_ltm_curve_lookup(const kvllite_prepro_fd_state_t* st, int32_t x) {
  const int32_t n = st->ltm_num;
  const int32_t g = kvllite_gamma_of(x);
  int32_t i = 0;
  if (g >= st->ltm_x[n - 1]) {
    // Values at or past the last point use the last segment. Below the first point of an ascending
    // table the loop finds no match, and i stays at 0, the first segment.
    i = n - 2;
  } else {
    for (int32_t k = 0; k <= n - 2; ++k) {
      if (st->ltm_x[k] <= g && g < st->ltm_x[k + 1]) {
        i = k;
        break;
      }
    }
  }
  const int32_t x0 = kvllite_linear_of_f(static_cast<float>(st->ltm_x[i]));
  const int32_t x1 = kvllite_linear_of_f(static_cast<float>(st->ltm_x[i + 1]));
  const int32_t y0 = kvllite_linear_of_f(static_cast<float>(st->ltm_y[i]));
  const int32_t y1 = kvllite_linear_of_f(static_cast<float>(st->ltm_y[i + 1]));
  return interp_int(x0, x1, y0, y1, x);
}

void fdv_after_ltm(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_state_t* st = c->st;
  // The ratio arrives in thousandths: 1500 means a gain of 1.5.
  const float hdr = static_cast<float>(c->ae->hdr_ratio) / 1000.0f;
  KVL_LOGC(c->cmn, "hdr_ratio: %f\n", static_cast<double>(hdr));
  if (!lookup_usable(st)) {
    KVL_LOGC(c->cmn, "ltm_check == 0U\n");
    st->face_v_after_ltm[0] = st->ae_face_v[0];
    st->face_y_after_ltm[0] = st->ae_face_y[0];
  } else {
    KVL_LOGC(c->cmn, "ltm_check != 0U\n");
    const int32_t simple = face_word(c->cmn, kSimpleDispatch);
    if (simple == 1) {
      KVL_LOGC(c->cmn, "FaceRsvLut1[6]=%d, simple NE linear dispatch\n", simple);
    }
    for (int32_t k = 0; k < KVLLITE_FD_AE_FACES; ++k) {
      if (simple == 1) {
        const auto scaled = [&](int32_t v) {
          // In this mode the luma enters the lookup without the HDR gain. Otherwise the gain is
          // applied first: a luma of 1000 with hdr_ratio 1500 is looked up as 1500.
          if (c->pipe->ctrl_enable == kCaeCurveMode) return v;
          return kvllite_sat_f2i(static_cast<double>(static_cast<float>(v) * hdr));
        };
        st->face_v_after_ltm[k] = fd_ltm_curve_lookup(st, scaled(st->ae_face_v[k]));
        st->face_y_after_ltm[k] = fd_ltm_curve_lookup(st, scaled(st->ae_face_y[k]));
      } else {
        st->face_v_after_ltm[k] = after_ltm(c, st->ae_face_v[k], hdr);
        st->face_y_after_ltm[k] = after_ltm(c, st->ae_face_y[k], hdr);
      }
    }
  }
  KVL_LOGC(c->cmn, "face_v_after_ltm:%d,%d,%d\n", st->face_v_after_ltm[0], st->face_v_after_ltm[1],
           st->face_v_after_ltm[2]);
  KVL_LOGC(c->cmn, "face_y_after_ltm:%d,%d,%d\n", st->face_y_after_ltm[0], st->face_y_after_ltm[1],
           st->face_y_after_ltm[2]);
}

kvllite_fd_slm_box_t kvllite_fd_slm_box(int32_t left, int32_t right, int32_t top, int32_t bottom, int32_t kvl_width,
                                        int32_t kvl_height, uint32_t slm_wd, uint32_t slm_ht) {
  const uint32_t w = static_cast<uint32_t>(kvl_width);
  const uint32_t h = static_cast<uint32_t>(kvl_height);
  const auto map = [](int32_t v, uint32_t size, uint32_t cells) -> int32_t {
    if (size == 0u) return 0;
    // Half the image size is added so that the division rounds to nearest. With size 4000 and 64
    // cells, pixel 1000 gives (2000 + 64000) / 4000 = 16. Pixel 4000 gives 64, one past the last
    // cell, which kvllite_fd_slm_mean later holds to 63.
    return static_cast<int32_t>((size / 2u + static_cast<uint32_t>(v) * cells) / size);
  };
  return {map(left, w, slm_wd), map(right, w, slm_wd), map(top, h, slm_ht), map(bottom, h, slm_ht)};
}

int32_t kvllite_fd_slm_mean(const uint16_t* map, uint32_t slm_wd, uint32_t slm_ht, const kvllite_fd_slm_box_t& box,
                            uint64_t* sum, uint32_t* count) {
  *sum = 0;
  *count = 0;
  // Beyond the missing map, this also protects the slm_wd - 1 and slm_ht - 1 below, which would
  // wrap for a zero dimension.
  if (map == nullptr || slm_wd == 0u || slm_ht == 0u) return 0;
  // The box ends are read as the registers hold them (unsigned) and held to
  // the map, so a box wrapped from negative host edges costs no more than the
  // map itself.
  const uint32_t x0 = static_cast<uint32_t>(box.x0);
  const uint32_t y0 = static_cast<uint32_t>(box.y0);
  const uint32_t x1 = static_cast<uint32_t>(box.x1) < slm_wd - 1u ? static_cast<uint32_t>(box.x1) : slm_wd - 1u;
  const uint32_t y1 = static_cast<uint32_t>(box.y1) < slm_ht - 1u ? static_cast<uint32_t>(box.y1) : slm_ht - 1u;
  // The start of the box is not clamped, so a box starting outside the map is empty. A left edge
  // of -100 at width 4000 and 64 cells wraps to 1073740 and ends here with a mean of 0.
  if (x0 > x1 || y0 > y1) return 0;
  for (uint32_t y = y0; y <= y1; ++y) {
    for (uint32_t x = x0; x <= x1; ++x) *sum += kvllite_slm_sample(map, slm_wd, y, x);
  }
  // 64-bit: the product of two 32-bit spans can wrap to 0.
  const uint64_t n = uint64_t{x1 - x0 + 1u} * (y1 - y0 + 1u);
  *count = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
  // n is at least 1 after the test above, and adding half of it rounds to nearest: a sum of 10
  // over 4 samples gives (10 + 2) / 4 = 3.
  return static_cast<int32_t>((*sum + n / 2u) / n);
}

namespace {

int32_t box_mean(const kvllite_fd_ctx_t* c, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  const kvllite_if4_stat_t* s = c->stat;
  KVL_LOGCN(c->cmn, "decide_fd_v", "origin(%d,%d):(%d,%d,%d,%d)\n", c->kvl_width, c->kvl_height, left, right, top, bottom);
  // The map's dimensions as the statistics preprocessor holds them: no read
  // past the largest map, whatever the host declares.
  const uint32_t slm_wd = kvllite_slm_dim_in_use(s->slm_wd, KVLLITE_SLM_WD_MAX);
  const uint32_t slm_ht = kvllite_slm_dim_in_use(s->slm_ht, KVLLITE_SLM_HT_MAX);
  const kvllite_fd_slm_box_t box =
      kvllite_fd_slm_box(left, right, top, bottom, c->kvl_width, c->kvl_height, slm_wd, slm_ht);
  // Overwritten on each call, so after a run over several faces st holds the box of the last face
  // averaged.
  c->st->slm_box = box;
  KVL_LOGCN(c->cmn, "decide_fd_v", "slm(%d,%d):(%d,%d,%d,%d)\n", slm_wd, slm_ht, box.x0, box.x1, box.y0, box.y1);
  uint64_t sum = 0;
  uint32_t count = 0;
  const int32_t m = kvllite_fd_slm_mean(s->kvlso, slm_wd, slm_ht, box, &sum, &count);
  KVL_LOGCN(c->cmn, "decide_fd_v", "sum:%d count:%d\n", static_cast<int32_t>(sum), count);
  return m;
}

}  // namespace

void decide_fd_v(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_state_t* st = c->st;
  kvllite_prepro_fd_t* rec = c->rec;
  const int32_t use_smallmap = face_word(c->cmn, kUseSmallmap);
  const int32_t multiface = face_word(c->cmn, kMultiface);
  const int32_t zoom = face_word(c->cmn, kFdZoomratio);
  KVL_LOGC(c->cmn, "use_smallmap: %d multiface: %d fd_zoomratio: %d\n", use_smallmap, multiface, zoom);

  const int32_t ratio_y = face_word(c->cmn, kRatioY);
  // Limits the mixing ratio to 0..128: values from 1 to 127 pass unchanged, larger ones become 128
  // (all Y), and zero or negative ones become 0 (all V).
  const int32_t r = (ratio_y >= 1 && ratio_y < kRatioYOne) ? ratio_y : (ratio_y > 0 ? kRatioYOne : 0);
  const int32_t blending = face_word(c->cmn, kFdyBlending);
  int32_t f[KVLLITE_FD_AE_FACES];
  for (int32_t k = 0; k < KVLLITE_FD_AE_FACES; ++k) {
    if (blending == 2) {
      // With r = 32, a Y of 200 and a V of 100 this gives (200 * 32 + 100 * 96) / 128 = 125.
      f[k] = kvllite_rnd_div0(int64_t{st->face_y_after_ltm[k]} * r + int64_t{st->face_v_after_ltm[k]} * (kRatioYOne - r),
                              kRatioYOne);
    } else if (blending == 1) {
      f[k] = st->face_y_after_ltm[k];
    } else {
      f[k] = st->face_v_after_ltm[k];
    }
  }
  KVL_LOGC(c->cmn, "FDY_blending: %d ratio_y: %d face_after_ltm: %d/%d/%d\n", blending, r, f[0], f[1], f[2]);

  const int32_t* wt = rec->face_v_wt;
  if (use_smallmap == 0) {
    // A zero weight on the first face also turns the multi-face average off, even if other faces
    // carry a weight.
    if (multiface == 0 || wt[0] == 0) {
      rec->face_v = f[0];
    } else {
      // Host weights and luma of the full 32-bit range: three products of
      // up to 2^62 are summed in 128 bits.
      __int128 s = 0;
      int64_t w = 0;
      bool any = false;
      for (int32_t k = 0; k < KVLLITE_FD_AE_FACES; ++k) {
        // A face without luma is left out of the weight sum too, so it does not darken the mean.
        // Lumas 100, 200, 0 with weights 2, 1, 1 give (400 + 1) / 3 = 133.
        if (f[k] < 1) continue;
        s += static_cast<__int128>(int64_t{wt[k]} * f[k]);
        w += wt[k];
        any = true;
      }
      if (!any) {
        rec->face_v = 0;
      } else {
        // Keeps the divisor at 1 or more when the weights of the counted faces sum to zero or
        // below.
        if (w < 2) w = 1;
        const __int128 v = (s + w / 2) / w;
        // The bounds are applied in 128 bits, before narrowing, so an extreme mean cannot wrap
        // into a plausible luma.
        rec->face_v = v < 1 ? 0 : (v > KVLLITE_CODE_MAX - 1 ? KVLLITE_CODE_MAX : static_cast<int32_t>(v));
      }
    }
  } else {
    KVL_LOGC(c->cmn, "use small map as fd_y, kvlso: %p\n", static_cast<const void*>(c->stat->kvlso));
    // Without a map rec->face_v keeps the value it had on entry; only the final bounds below still
    // apply to it.
    if (c->stat->kvlso == nullptr) {
      KVL_LOGC(c->cmn, "small map unavailable, not updating fd_y\n");
    } else if (multiface != 0 && wt[0] != 0) {
      int64_t s = 0;
      int64_t w = 0;
      int32_t n = 0;
      for (int32_t k = 0; k < KVLLITE_FD_AE_FACES; ++k) {
        // Here the weight decides whether a face counts, not its luma. Skipping weights of zero or
        // below means w is positive whenever n is not 0.
        if (wt[k] <= 0) continue;
        const kvllite_fd_boxes_t& b = st->box_smooth;
        const int32_t m = box_mean(c, b.left[k], b.right[k], b.top[k], b.bottom[k]);
        s += int64_t{wt[k]} * m;
        w += wt[k];
        ++n;
      }
      rec->face_v = n == 0 ? 0 : kvllite_rnd_div0(s, w);
    } else {
      const kvllite_fd_boxes_t& b = st->box_smooth;
      // The edges are widened to 64 bits because the sum or difference of two 32-bit edges may not
      // fit in 32.
      const int64_t l = b.left[0];
      const int64_t rt = b.right[0];
      const int64_t t = b.top[0];
      const int64_t bt = b.bottom[0];
      const int64_t xr = (rt - l) / 2;
      const int64_t yr = (bt - t) / 2;
      const int64_t xc = (l + rt) / 2;
      const int64_t yc = (t + bt) / 2;
      // Scales the half size about the centre by a Q10 zoom. Edges 1000 and 1400 have centre 1200
      // and half width 200; a zoom of 512 halves that to 100 and gives 1100 to 1300.
      const int64_t dx = kvllite_mul_sat64(xr, zoom) / KVLLITE_Q10_ONE;
      const int64_t dy = kvllite_mul_sat64(yr, zoom) / KVLLITE_Q10_ONE;
      const int32_t zl = kvllite_clamp_between(kvllite_sat_i32(xc - dx), 0, c->kvl_width);
      const int32_t zr = kvllite_clamp_between(kvllite_sat_i32(xc + dx), 0, c->kvl_width);
      const int32_t zt = kvllite_clamp_between(kvllite_sat_i32(yc - dy), 0, c->kvl_height);
      const int32_t zb = kvllite_clamp_between(kvllite_sat_i32(yc + dy), 0, c->kvl_height);
      KVL_LOGC(c->cmn, "fd_x_range,fd_y_range,fd_x_center,fd_y_center:%d %d %d %d\n", kvllite_sat_i32(xr),
               kvllite_sat_i32(yr), kvllite_sat_i32(xc), kvllite_sat_i32(yc));
      KVL_LOGC(c->cmn, "fd area before zoom(lrtb): %d %d %d %d, after zoom: %d %d %d %d\n", b.left[0], b.right[0],
               b.top[0], b.bottom[0], zl, zr, zt, zb);
      rec->face_v = box_mean(c, zl, zr, zt, zb);
    }
  }
  KVL_LOGC(c->cmn, "final face v: %d\n", rec->face_v);
  // Holds the result of every path to 1..KVLLITE_CODE_MAX, including a map mean of 0 or a value
  // left over from before.
  if (rec->face_v < 2) rec->face_v = 1;
  if (rec->face_v > KVLLITE_CODE_MAX - 1) rec->face_v = KVLLITE_CODE_MAX;
}

void fdy_preprocess(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_t* rec = c->rec;
  const int32_t w = bceint_rsv(c->cmn, 36, 13);
  // The floor is one above the tuning word, so 9 gives 10, while zero or a negative word gives 1.
  // face_y is therefore at least 1, and get_small_face_ratio treats anything lower as no face.
  const int32_t minimum = w > 0 ? kvllite_sat_i32(int64_t{w} + 1) : 1;
  KVL_LOGC(c->cmn, "minimum of face_y_gma:%d\n", minimum);
  const int32_t g = kvllite_gamma_of(rec->face_v);
  rec->face_y = g > minimum ? g : minimum;
  KVL_LOGC(c->cmn, "face_v:%d, face_y:%d\n", rec->face_v, rec->face_y);
  KVL_LOGC(c->cmn, "final face_v:%d, face_y:%d\n", rec->face_v, rec->face_y);
}
