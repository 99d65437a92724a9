/*
 * Synthesizes matching host inputs for a camera tone pipeline and decodes the register images that
 * come back. A layout function gives radiance and label at a normalized point, look_of picks the
 * exposure, and expose turns both into a grid of linear samples from which set_frame derives the
 * statistics, face box, exposure result and pipes. The constructor sizes the buffers, has wire()
 * store raw pointers to them in the records, then builds frame 0; later frames rewrite the
 * contents in place, so the buffers must not be resized. The functions at the end look up a chip's
 * word offsets in kMaps and unpack curve points and thresholds from its images.
 */
#include "scenes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvl_sample {
namespace {

// Indexed by scene_id in scene_name and cast back to it in scene_from_name, so the order must
// follow the enumerators.
constexpr const char* kNames[kSceneCount] = {"normal", "under", "over",  "backlit",  "low_light",
                                             "hdr_sunset", "ramp", "still", "scene_cut"};

// Top 12-bit code, shared by the linear and the gamma domain.
constexpr int32_t kCodeMax = 4095;
constexpr double kGammaExp = 1.0 / 2.2;
// The picture is sampled on 16 x 16 points per statistics block.
constexpr uint32_t kPerBlock = 16;
// 192 x 144 samples. Both sides must stay whole multiples of the small luma map's 64 x 48, because
// set_frame averages cells of 3 x 3 samples.
constexpr uint32_t kGridW = kBlkX * kPerBlock, kGridH = kBlkY * kPerBlock;
// Each sample stands for this many pixels of the histogram's count.
constexpr uint32_t kHistWeight = 16;
// Exposure targets of the host's auto-exposure: mid-grey (18 %) in linear codes.
constexpr double kMidGrey = 0.18 * kCodeMax;
// Limits on the gain that carries the middle exposure anchor towards kMidGrey in set_frame.
constexpr double kMaxAeGain = 4.0, kMinAeGain = 0.5;
constexpr int32_t kRampFrames = 13;
// Output levels of the LTM pipe's 24-point axis.
constexpr int32_t kLtmLevels[24] = {0,    64,   128,  192,  256,  320,  384,  448,  512,  640,  768,  1024,
                                    1280, 1536, 1792, 2048, 2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095};  // ramp: two stops under to one over in 12 steps

// What lies at one point of a picture.
struct point {
  double radiance;  // scene radiance, mid-grey = 0.18 at the correct exposure
  uint8_t label;
};

// Selects the geometry and radiances; several scenes share the garden and differ in their look.
enum class layout { garden, room, sunset };

struct ellipse {
  double cu, cv, ru, rv;
  // Points on the rim count as inside. The radii are divisors and must not be zero.
  bool inside(double u, double v) const {
    const double a = (u - cu) / ru, b = (v - cv) / rv;
    return a * a + b * b <= 1.0;
  }
};

// The face ellipses both paint the picture and give set_frame its face boxes, so moving one keeps
// labels and boxes in step.
constexpr ellipse kGardenFace{0.50, 0.42, 0.06, 0.09};
constexpr ellipse kRoomFace{0.50, 0.45, 0.07, 0.10};

// Fixed texture: a hash of the sample position, in [-1, 1].
double texture(uint32_t x, uint32_t y, uint32_t salt) {
  // Relies on unsigned wrap-around. The value depends on position and salt alone, not on the
  // frame, which is what lets a repeated picture give identical bytes.
  uint32_t h = x * 374761393u + y * 668265263u + salt * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 16 bits map 0 to -1 and 65535 to +1.
  return static_cast<double>(h & 0xFFFFu) / 32767.5 - 1.0;
}

// The order of the tests is the order of occlusion: the face hides the torso, and both hide the
// background. v grows downwards, and the torso starts at 0.51, where the face ellipse ends (0.42 +
// 0.09).
point garden_at(double u, double v) {
  if (kGardenFace.inside(u, v)) return {0.20, kLabelFace};
  if (u >= 0.40 && u <= 0.60 && v >= 0.51 && v <= 0.97) return {0.07, kLabelTorso};
  // Falls from 0.90 at the top edge to 0.72 where the trees begin.
  if (v < 0.30) return {0.90 - 0.6 * v, kLabelSky};
  if (v < 0.55) return {0.06 + 0.03 * std::sin(u * 23.0), kLabelPlant};  // trees
  if (u < 0.25) return {0.03, kLabelPlant};                               // tree shade
  if (u > 0.70 && u < 0.85) return {0.30, kLabelNone};                    // gravel path
  return {0.15 + 0.10 * u, kLabelPlant};                                  // lawn
}

// At radiance 0.08 the face is 50 times darker than the window's 4.0, more than five stops, which
// makes the scene backlit.
point room_at(double u, double v) {
  if (kRoomFace.inside(u, v)) return {0.08, kLabelFace};
  // Must come before the window test: the window reaches down to v = 0.70 while the torso starts
  // at 0.55, so the ranges overlap.
  if (u >= 0.38 && u <= 0.62 && v >= 0.55) return {0.04, kLabelTorso};
  if (u >= 0.15 && u <= 0.85 && v >= 0.05 && v <= 0.70) {
    if (std::fabs(u - 0.50) < 0.012 || std::fabs(v - 0.38) < 0.012) return {0.05, kLabelNone};  // mullions
    return {4.0, kLabelSky};
  }
  if (v > 0.80) return {0.04, kLabelNone};  // floor
  return {0.06, kLabelNone};                // wall
}

point sunset_at(double u, double v) {
  if (v < 0.55) {
    const double du = u - 0.62, dv = v - 0.45;
    // Tested before the sky gradient, which covers the same area. The radius is in normalized
    // units, so the disc is wider than tall in a 4:3 image.
    if (du * du + dv * dv < 0.04 * 0.04) return {40.0, kLabelSky};  // the sun
    const double t = v / 0.55;
    // Brightens with the square of the height, from 0.5 at the top to 2.0 at the horizon.
    return {0.5 + 1.5 * t * t, kLabelSky};
  }
  if (std::fabs(u - 0.2) < 0.06 || std::fabs(u - 0.8) < 0.09) return {0.006, kLabelPlant};  // trees
  return {0.010 + 0.012 * u, kLabelNone};                                                  // shore
}

// How a layout is exposed and reported. expose multiplies radiance by gain, light and 2^stops; lv
// and iso do not affect the picture and go to the exposure records.
struct look {
  layout where;
  double stops;     // exposure against the correct one
  double gain;      // exposure of the correct one for this layout
  double noise;     // relative texture amplitude
  double light;     // scene light relative to daylight
  int32_t lv;       // light value, tenths of an EV
  int32_t iso;
  bool face;
};

int32_t clamp_code(double v) {
  // Written as a negated comparison so that NaN also becomes 0, as the cast below would be
  // undefined for it.
  if (!(v > 0.0)) return 0;
  if (v >= kCodeMax) return kCodeMax;
  // Truncates; callers that want rounding add 0.5 first.
  return static_cast<int32_t>(v);
}
// Mid-grey 0.18 becomes 4095 * 0.18^(1/2.2), code 1878. Input above 1 is capped before the power.
int32_t gamma_code(double linear01) { return clamp_code(kCodeMax * std::pow(std::min(1.0, linear01), kGammaExp)); }
int32_t gamma_of_code(int32_t lin) { return gamma_code(static_cast<double>(lin) / kCodeMax); }

// A quarter stop per frame: frame 0 gives -2, frame 4 gives -1, frame 12 gives +1, and later
// frames stay at +1.
double ramp_stops(int32_t f) { return -2.0 + 3.0 * std::min(f, kRampFrames - 1) / (kRampFrames - 1); }

// Depends on nothing but its arguments, so set_frame can also ask for the look of earlier frames
// when it fills the exposure queue. The frame number matters for ramp and scene_cut; the other
// scenes ignore it.
look look_of(scene_id id, int32_t f, int32_t frames) {
  const look garden{layout::garden, 0.0, 1.0, 0.05, 1.0, 120, 100, true};
  const look room{layout::room, 0.0, 0.5, 0.05, 1.0, 90, 200, true};
  switch (id) {
    case scene_id::under: return {layout::garden, -2.0, 1.0, 0.05, 1.0, 120, 100, true};
    case scene_id::over: return {layout::garden, 1.0, 1.0, 0.05, 1.0, 120, 100, true};
    case scene_id::backlit: return room;
    // The light is three stops down and the gain wins one back, so the picture ends at a quarter
    // of the daylight level, with five times the garden's texture noise.
    case scene_id::low_light: return {layout::garden, 0.0, 2.0, 0.25, 0.125, 20, 6400, true};
    case scene_id::hdr_sunset: return {layout::sunset, 0.0, 0.35, 0.03, 1.0, 110, 100, false};
    case scene_id::ramp: return {layout::garden, ramp_stops(f), 1.0, 0.05, 1.0, 120, 100, true};
    case scene_id::scene_cut: return f < scene_cut_frame(frames) ? garden : room;
    case scene_id::normal:
    case scene_id::still:
    default: return garden;
  }
}

// set_frame calls this a second time at the segmentation map's resolution, so the map's labels
// come from the same geometry as the picture's.
point point_at(layout where, double u, double v) {
  switch (where) {
    case layout::room: return room_at(u, v);
    case layout::sunset: return sunset_at(u, v);
    case layout::garden:
    default: return garden_at(u, v);
  }
}

// The exposed picture: linear 0..1 per sample of the statistics grid.
struct exposed {
  std::vector<double> lin = std::vector<double>(kGridW * kGridH);
  std::vector<uint8_t> label = std::vector<uint8_t>(kGridW * kGridH);
};

void expose(const look& lk, exposed* p) {
  // Two stops under gives a factor of 0.25. The dusk scene gives 2.0 * 0.125 = 0.25 as well, but
  // with different noise, lv and iso.
  const double g = lk.gain * lk.light * std::pow(2.0, lk.stops);
  for (uint32_t y = 0; y < kGridH; ++y) {
    for (uint32_t x = 0; x < kGridW; ++x) {
      // The half offset samples cell centres, keeping u and v strictly between 0 and 1.
      const point pt = point_at(lk.where, (x + 0.5) / kGridW, (y + 0.5) / kGridH);
      const double r = pt.radiance * (1.0 + lk.noise * texture(x, y, 1u));
      // Clipping comes after the exposure, as on a sensor: the room's window reaches 4.0 * 0.5 =
      // 2.0 and saturates at 1.0, while the label is kept.
      p->lin[y * kGridW + x] = std::clamp(r * g, 0.0, 1.0);
      p->label[y * kGridW + x] = pt.label;
    }
  }
}

// Takes the vector by value, since sorting must not disturb the caller's sample order. The input
// must not be empty, because size() - 1 would wrap. For 27648 samples and q = 0.95 the index is
// 26265; the cap covers q = 1.
int32_t percentile(std::vector<int32_t> v, double q) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  return v[i];
}

// Little-endian. The largest block sum, 256 * 4095 = 1048320, fits in 24 bits.
void put24(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
}

// A monotone polyline through the anchors, read at x.
int32_t through(const int32_t* xs, const int32_t* ys, int32_t n, int32_t x) {
  // Inputs outside the anchors take the nearest end's value; there is no extrapolation. xs must be
  // in ascending order.
  if (x <= xs[0]) return ys[0];
  for (int32_t i = 1; i < n; ++i) {
    if (x <= xs[i]) {
      const int64_t dx = xs[i] - xs[i - 1];
      if (dx <= 0) return ys[i];
      // Multiplies before dividing, in 64 bits, so the fraction is kept until the end and the
      // product cannot overflow.
      return static_cast<int32_t>(ys[i - 1] + (int64_t{ys[i] - ys[i - 1]} * (x - xs[i - 1])) / dx);
    }
  }
  return ys[n - 1];
}

}  // namespace

const char* scene_name(scene_id s) {
  const int32_t i = static_cast<int32_t>(s);
  return (i >= 0 && i < kSceneCount) ? kNames[i] : "?";
}

bool scene_from_name(const char* name, scene_id* out) {
  // A null name counts as unknown. Matching is exact and case-sensitive.
  if (name == nullptr) return false;
  for (int32_t i = 0; i < kSceneCount; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) {
      *out = static_cast<scene_id>(i);
      return true;
    }
  }
  return false;
}

// Corrects the options first, because the map size fixes the label buffers and wire() copies the
// layer count into the flow record.
scene::scene(scene_id id, const scene_options& opt)
    : hist(kHistBins),
      blocks(kBlockBytes * kBlkX * kBlkY),
      block_yo(kBlockYoWords),
      blocks_if3(kBlockBytesIf3 * kBlkX * kBlkY),
      block_yo_if3(kBlockYoWordsIf3),
      slm(kSlmW * kSlmH),
      tggm(KVLLITE_LUT_ENTRIES),
      tiggm(KVLLITE_LUT_ENTRIES),
      tcc(KVLLITE_LUT_ENTRIES),
      id_(id),
      opt_(opt),
      face_share_(kBlkX * kBlkY),
      sky_share_(kBlkX * kBlkY) {
  if (opt_.layers == 0u) opt_.layers = 1u;
  // With two frames the cut falls at frame 1, so a run still shows both pictures of scene_cut.
  if (opt_.frames < 2) opt_.frames = 2;
  opt_.map_w = std::max(opt_.map_w, 1);
  opt_.map_h = std::max(opt_.map_h, 1);
  labels.resize(static_cast<size_t>(opt_.map_w) * static_cast<size_t>(opt_.map_h));
  // One confidence value per label cell. Both vectors need their final size before wire() takes
  // their addresses.
  confidence.resize(labels.size());
  for (uint32_t i = 0; i < KVLLITE_LUT_ENTRIES; ++i) {
    // 2.2 gamma and its inverse on 12-bit codes; the colour table is the identity.
    const double x = static_cast<double>(i) / (KVLLITE_LUT_ENTRIES - 1);
    // Adding 0.5 rounds to the nearest code; both tables run from 0 to 4095.
    tggm[i] = static_cast<uint32_t>(kCodeMax * std::pow(x, kGammaExp) + 0.5);
    tiggm[i] = static_cast<uint32_t>(kCodeMax * std::pow(x, 2.2) + 0.5);
    tcc[i] = i * 16u;
  }
  // The buffers have their final size from here on, so the pointers stored now stay valid when
  // set_frame refills them.
  wire();
  set_frame(0);
}

// Fills what stays the same for the life of the object: sizes, switches and pointers.
// Frame-dependent values belong in set_frame, and the layer fields changed by set_layer start out
// as layer 0.
void scene::wire() {
  key.db_AppIDTone = 1;
  key.db_SensorIDTone = 0x5A;

  crop.kvl_width = crop.crop_x_width = kImageW;
  crop.kvl_height = crop.crop_y_height = kImageH;
  crop.kvl_width_f1 = kImageW / 2;
  crop.kvl_height_f1 = kImageH / 2;
  crop.sensor_full_width = crop.sensor_crop1_x_width = crop.sensor_crop2_x_width = kImageW;
  crop.sensor_full_height = crop.sensor_crop1_y_height = crop.sensor_crop2_y_height = kImageH;
  crop.sensor_ratio_width = kImageW;
  crop.sensor_ratio_height = kImageH;
  crop.p1_crop_x_width = crop.p1_resize_width = kImageW;
  crop.p1_crop_y_height = crop.p1_resize_height = kImageH;
  crop.total_user_ratio = 100;
  crop.kvl_width_fn = kImageW;
  crop.kvl_height_fn = kImageH;

  // The record borrows these buffers and owns none of them.
  stat.kvlsho = hist.data();
  stat.kvlso = slm.data();
  stat.kvlsbo = blocks.data();
  stat.kvlsyo = block_yo.data();
  stat.slm_wd = kSlmW;
  stat.slm_ht = kSlmH;
  stat.blk_x_num = kBlkX;
  stat.blk_y_num = kBlkY;

  aiseg.labelmap = labels.data();
  aiseg.cvmap_p = confidence.data();
  aiseg.ai_map_width = opt_.map_w;
  aiseg.ai_map_height = opt_.map_h;
  aiseg.ai_map_size = opt_.map_w * opt_.map_h;
  aiseg.semantic_class_ver = kSegClassVer;

  // Address and byte size of a member. set_frame clears and refills the pipe structures in place,
  // so these entries need no update per frame.
  aepipe = {&ae_pipe, static_cast<int32_t>(sizeof ae_pipe), 0};
  ltmpipe = {&ltm_pipe, static_cast<int32_t>(sizeof ltm_pipe), 0};

  kvllite_lut_ptr_block_t& t = lut.tables;
  t.pTGGM_LUT = tggm.data();
  t.pTIGGM_LUT = tiggm.data();
  t.pP1TGGM_LUT = tggm.data();
  t.pTCC_LUT = tcc.data();
  t.pTGGM_END_VAR = &tggm_end;
  t.p_end_rsv40 = &end_rsv40;
  t.p_end_rsv48 = &end_rsv48;
  t.pTCC_END_VAR = &tcc_end;
  // Copied once the pointers are set. A later change to lut.tables would not reach this copy.
  p1_lut = t;

  flow.cstm_scale_num = opt_.layers;
  flow.exif_enable = 1;
  flow.aitm_enable = 1;
  flow.aice_enable = 1;
  flow.cstm_enable = 1;
  flow.csce_enable = opt_.csce ? 1u : 0u;
  flow.aiseg_mapstatus = 1;
  flow.is_display = 1;
  flow.vglb_enable = 1;
  flow.vglb_point_num = 33;

  kvls_crop.kvls_width = kImageW;
  kvls_crop.kvls_height = kImageH;
  kvls_crop.tg_width = kImageW;
  kvls_crop.tg_height = kImageH;
  kvls_crop.crop_window_x_width = kImageW;
  kvls_crop.crop_window_y_height = kImageH;

  if3_crop.w[KVLLITE_IF3_CROP_KVL_WIDTH] = kImageW;
  if3_crop.w[KVLLITE_IF3_CROP_KVL_HEIGHT] = kImageH;
  if3_crop.w[KVLLITE_IF3_CROP_X_WIDTH] = kImageW;
  if3_crop.w[KVLLITE_IF3_CROP_Y_HEIGHT] = kImageH;
  // The histogram and small luma map are shared with the newer family. The block buffers are
  // separate because this family's records hold 33 bins instead of 17.
  if3_stat.kvlsho = hist.data();
  if3_stat.kvlso = slm.data();
  if3_stat.kvlsbo = blocks_if3.data();
  if3_stat.kvlsyo = block_yo_if3.data();
  if3_stat.slm_wd = static_cast<int32_t>(kSlmW);
  if3_stat.slm_ht = static_cast<int32_t>(kSlmH);
  if3_stat.blk_x_num = static_cast<uint8_t>(kBlkX);
  if3_stat.blk_y_num = static_cast<uint8_t>(kBlkY);
  // The older family reads the leading words of the same two pipe layouts.
  if3_ae_pipe = {&ae_pipe, static_cast<int32_t>(sizeof ae_pipe), 0};
  if3_ltm_pipe = {&ltm_pipe, static_cast<int32_t>(sizeof ltm_pipe), 0};
  if3_geom.kvls_width = if3_geom.tg_width = if3_geom.crop_window_x_width = kImageW;
  if3_geom.kvls_height = if3_geom.tg_height = if3_geom.crop_window_y_height = kImageH;
}

// Stays in effect across set_frame, which touches neither the scale index nor the crop record.
// Layer 3 gives 500 x 375; the shift stops at 8, leaving 15 x 11, so the size cannot reach zero.
void scene::set_layer(uint32_t layer) {
  flow.cstm_scale_index = layer;
  crop.kvl_width_fn = kImageW >> std::min(layer, 8u);
  crop.kvl_height_fn = kImageH >> std::min(layer, 8u);
}

uint8_t scene::block_apl(uint32_t row, uint32_t col) const {
  if (row >= kBlkY || col >= kBlkX) return 0;
  // Byte 20 of the 24-byte record is where set_frame stores the block's brightness.
  return blocks[kBlockBytes * (row * kBlkX + col) + 20];
}
double scene::block_face_share(uint32_t row, uint32_t col) const {
  return (row < kBlkY && col < kBlkX) ? face_share_[row * kBlkX + col] : 0.0;
}
double scene::block_sky_share(uint32_t row, uint32_t col) const {
  return (row < kBlkY && col < kBlkX) ? sky_share_[row * kBlkX + col] : 0.0;
}

// Recomputes the frame from its number, so frames may be requested in any order. Negative numbers
// are treated as frame 0.
void scene::set_frame(int32_t f) {
  frame_ = std::max(f, 0);
  const look lk = look_of(id_, frame_, opt_.frames);
  stops_ = lk.stops;
  // Must follow the assignment to frame_, from which request() is computed.
  const uint64_t req = request();

  // ---- the picture and its statistics --------------------------------
  exposed pic;
  expose(lk, &pic);
  std::vector<int32_t> lin(pic.lin.size()), gam(pic.lin.size());
  for (size_t i = 0; i < pic.lin.size(); ++i) {
    // Both arrays keep the grid's sample order, which the block, luma map and face loops index
    // directly. Linear codes are rounded, gamma codes truncated.
    lin[i] = clamp_code(pic.lin[i] * kCodeMax + 0.5);
    gam[i] = gamma_code(pic.lin[i]);
  }
  std::fill(hist.begin(), hist.end(), 0u);
  // Bins are centred on multiples of 32: codes 0 to 15 go to bin 0, 16 to 47 to bin 1, and 4095 to
  // bin 128, the last.
  for (int32_t g : gam) hist[static_cast<size_t>((g + 16) / 32)] += kHistWeight;

  std::fill(blocks.begin(), blocks.end(), 0u);
  std::fill(blocks_if3.begin(), blocks_if3.end(), 0u);
  for (uint32_t r = 0; r < kBlkY; ++r) {
    for (uint32_t c = 0; c < kBlkX; ++c) {
      uint32_t bins17[17] = {}, bins33[33] = {};
      uint32_t sum = 0, face = 0, sky = 0;
      int32_t lo = kCodeMax, hi = 0;
      for (uint32_t y = r * kPerBlock; y < (r + 1) * kPerBlock; ++y) {
        for (uint32_t x = c * kPerBlock; x < (c + 1) * kPerBlock; ++x) {
          const int32_t g = gam[y * kGridW + x];
          sum += static_cast<uint32_t>(g);
          lo = std::min(lo, g);
          hi = std::max(hi, g);
          // Centred like the histogram, with steps of 256 and 128. Code 4095 lands in bin 16 and
          // bin 32, the last of each array.
          ++bins17[(g + 128) / 256];
          ++bins33[(g + 64) / 128];
          face += pic.label[y * kGridW + x] == kLabelFace ? 1u : 0u;
          sky += pic.label[y * kGridW + x] == kLabelSky ? 1u : 0u;
        }
      }
      constexpr uint32_t n = kPerBlock * kPerBlock;
      face_share_[r * kBlkX + c] = static_cast<double>(face) / n;
      sky_share_[r * kBlkX + c] = static_cast<double>(sky) / n;
      // Rounded mean over 16. A full white block gives (4095 + 8) / 16 = 256, hence the cap at
      // 255.
      const uint8_t apl = static_cast<uint8_t>(std::min<uint32_t>(255u, (sum / n + 8u) / 16u));
      // Record layout: sum in bytes 0 to 2, bins in 3 to 19, then mean, minimum and maximum.
      // block_apl depends on the mean staying at byte 20.
      uint8_t* b = &blocks[kBlockBytes * (r * kBlkX + c)];
      put24(b, sum);
      // Bin counts as shares of 255.
      for (int k = 0; k < 17; ++k) b[3 + k] = static_cast<uint8_t>((bins17[k] * 255u + n / 2u) / n);
      b[20] = apl;
      b[21] = static_cast<uint8_t>(lo / 16);
      b[22] = static_cast<uint8_t>(hi / 16);
      b[23] = 16u;
      // Same order of fields, but the 16 extra bins push those after them to byte 36 onwards.
      uint8_t* b3 = &blocks_if3[kBlockBytesIf3 * (r * kBlkX + c)];
      put24(b3, sum);
      // The added n / 2 rounds to nearest: 128 of the 256 samples give 128, and a bin holding all
      // of them gives 255, so the byte cannot overflow.
      for (int k = 0; k < 33; ++k) b3[3 + k] = static_cast<uint8_t>((bins33[k] * 255u + n / 2u) / n);
      b3[36] = apl;
      b3[37] = static_cast<uint8_t>(lo / 16);
      b3[38] = static_cast<uint8_t>(hi / 16);
      b3[39] = 16u;
    }
  }

  // Cumulative distribution of the gamma codes, for the block curve words.
  std::vector<uint64_t> cum(kHistBins);
  uint64_t total = 0;
  for (uint32_t i = 0; i < kHistBins; ++i) cum[i] = total += hist[i];
  // Finds the bin with the same rounding as the histogram, then scales the cumulative share to
  // 0..4095. The total cannot be zero because every sample was counted above.
  const auto cdf_at = [&](uint32_t code) {
    return static_cast<uint32_t>(cum[std::min<uint32_t>(kHistBins - 1, (code + 16u) / 32u)] * kCodeMax / total);
  };
  const int32_t p05 = percentile(gam, 0.05), p50 = percentile(gam, 0.50), p95 = percentile(gam, 0.95);
  std::fill(block_yo.begin(), block_yo.end(), 0u);
  // Words 0 to 16 stay zero; the distribution takes 17 to 33, two identity curves take 34 to 67,
  // and the percentiles fill 68 to 70, the end of the 71 words.
  for (uint32_t k = 0; k < 17; ++k) {
    // The last knot would be 16 * 256 = 4096, one past the top code.
    const uint32_t x = std::min<uint32_t>(k * 256u, kCodeMax);
    block_yo[17 + k] = cdf_at(x);
    block_yo[34 + k] = x;
    block_yo[51 + k] = x;
  }
  block_yo[68] = static_cast<uint32_t>(p05);
  block_yo[69] = static_cast<uint32_t>(p50);
  block_yo[70] = static_cast<uint32_t>(p95);
  std::fill(block_yo_if3.begin(), block_yo_if3.end(), 0u);
  // Here too the first 17 words stay zero. The 33-point runs start at 17, 50 and 83, and the
  // percentiles end the buffer at word 118.
  for (uint32_t k = 0; k < 33; ++k) {
    const uint32_t x = std::min<uint32_t>(k * 128u, kCodeMax);
    block_yo_if3[17 + k] = cdf_at(x);
    block_yo_if3[50 + k] = x;
    block_yo_if3[83 + k] = x;
  }
  block_yo_if3[116] = static_cast<uint32_t>(p05);
  block_yo_if3[117] = static_cast<uint32_t>(p50);
  block_yo_if3[118] = static_cast<uint32_t>(p95);

  constexpr uint32_t sx = kGridW / kSlmW, sy = kGridH / kSlmH;
  for (uint32_t y = 0; y < kSlmH; ++y) {
    for (uint32_t x = 0; x < kSlmW; ++x) {
      uint32_t s = 0;
      for (uint32_t j = 0; j < sy; ++j)
        for (uint32_t i = 0; i < sx; ++i) s += static_cast<uint32_t>(gam[(y * sy + j) * kGridW + x * sx + i]);
      // Mean of nine gamma codes, rounded by adding 4 before the division.
      slm[y * kSlmW + x] = static_cast<uint16_t>((s + sx * sy / 2) / (sx * sy));
    }
  }

  // The segmentation map: labels of the picture at the map's own size.
  const int32_t mw = opt_.map_w, mh = opt_.map_h;
  for (int32_t y = 0; y < mh; ++y) {
    for (int32_t x = 0; x < mw; ++x) {
      // Evaluates the layout at the map's own cell centres instead of resampling the grid, so a
      // map of a different shape still lines up with the picture.
      const uint8_t l = point_at(lk.where, (x + 0.5) / mw, (y + 0.5) / mh).label;
      labels[static_cast<size_t>(y) * mw + x] = l;
      confidence[static_cast<size_t>(y) * mw + x] = l == kLabelNone ? 160u : 220u;
    }
  }

  // ---- the face -------------------------------------------------------
  const ellipse& fe = lk.where == layout::room ? kRoomFace : kGardenFace;
  std::vector<int32_t> face_g, face_l;
  for (size_t i = 0; i < gam.size(); ++i) {
    if (pic.label[i] == kLabelFace) {
      face_g.push_back(gam[i]);
      face_l.push_back(lin[i]);
    }
  }
  // Also guards the percentile calls below, which need at least one face sample.
  const bool has_face = lk.face && !face_g.empty();
  std::memset(&fd, 0, sizeof fd);
  fd.fd_mag = static_cast<int32_t>(req & 0x7FFFFFFFu);
  int32_t face_v = 0, face_h = 0, face_lo = 0, face_lin = 0;
  if (has_face) {
    face_v = percentile(face_g, 0.5);
    face_h = percentile(face_g, 0.9);
    face_lo = percentile(face_g, 0.1);
    face_lin = percentile(face_l, 0.5);
    fd.face_num = 1;
    // Bounding box of the ellipse in full-image pixels: for the garden about 1760 to 2240 across
    // and 990 to 1530 down.
    fd.left[0] = fd.raw_left[0] = static_cast<int32_t>((fe.cu - fe.ru) * kImageW);
    fd.right[0] = fd.raw_right[0] = static_cast<int32_t>((fe.cu + fe.ru) * kImageW);
    fd.top[0] = fd.raw_top[0] = static_cast<int32_t>((fe.cv - fe.rv) * kImageH);
    fd.bottom[0] = fd.raw_bottom[0] = static_cast<int32_t>((fe.cv + fe.rv) * kImageH);
    fd.landmark_cv[0] = 1;
    aiseg.segfd_count = 1;
    // The same box in cells of the segmentation map.
    aiseg.segfd_left[0] = static_cast<int32_t>((fe.cu - fe.ru) * mw);
    aiseg.segfd_right[0] = static_cast<int32_t>((fe.cu + fe.ru) * mw);
    aiseg.segfd_top[0] = static_cast<int32_t>((fe.cv - fe.rv) * mh);
    aiseg.segfd_bottom[0] = static_cast<int32_t>((fe.cv + fe.rv) * mh);
  } else {
    aiseg.segfd_count = 0;
  }

  // ---- the exposure result ---------------------------------------------
  const auto ev_idx = [&](int32_t frame) {
    // Looks up the frame it is given rather than using lk, because the queue below asks for
    // earlier frames.
    const look l = look_of(id_, frame, opt_.frames);
    // Exposure index: grows by 1000 per stop of exposure, from a base that
    // darker scenes raise.
    return static_cast<int32_t>(std::lround(6000.0 - l.lv * 10.0 + l.stops * 1000.0 + std::log2(l.gain) * 1000.0));
  };
  // The garden gives 6000 - 1200 = 4800; the same scene two stops under gives 2800.
  const int32_t ne = ev_idx(frame_);
  std::memset(&ae, 0, sizeof ae);
  ae.mag_num = static_cast<uint32_t>(req);
  ae.req_num = static_cast<uint32_t>(req);
  ae.lv = lk.lv;
  ae.iso = lk.iso;
  ae.ae_stable = id_ == scene_id::ramp ? 0u : 1u;
  ae.ne_ev_idx_x1000 = ne;
  ae.se_ev_idx_x1000 = ne - 2000;
  ae.hdr_ratio = 4000;
  // One stop less per entry, floored at 0 so that the unsigned cast cannot wrap: 2800 gives 2800,
  // 1800, 800, 0.
  for (uint32_t k = 0; k < 4; ++k) ae.ae_exp_setting_tbl_ev[k] = static_cast<uint32_t>(std::max(0, ne - 1000 * static_cast<int32_t>(k)));
  for (uint32_t k = 0; k < KVLLITE_IF4_AE_QUEUE_LEN; ++k) {
    // The queue holds this request and the ones before it, newest first.
    const int32_t fk = frame_ - static_cast<int32_t>(k);
    // Request numbers keep counting down past frame 0, while the exposure index of those entries
    // repeats frame 0's.
    ae.ae_req_num_multicam[k] = static_cast<uint32_t>(req - k);
    ae.ae_tonegain_multicam[k] = 1024u;
    ae.ae_hdr_ratio_multicam[k] = 4000u;
    ae.ae_ne_ev_idx_multicam[k] = ev_idx(std::max(fk, 0));
  }
  if (has_face) {
    ae.ae_face_v[0] = face_v;
    ae.ae_face_h_v[0] = face_h;
    ae.ae_face_l_v[0] = face_lo;
  }

  // ---- the exposure pipe: anchors measured on this exposure ----------
  int32_t x[3] = {percentile(lin, 0.10), has_face ? face_lin : percentile(lin, 0.50), percentile(lin, 0.97)};
  // Forces 1 <= x[0] < x[1] < x[2] <= 4095. Each upper limit leaves room for the anchors above it,
  // and a nonzero x[1] makes the division below valid.
  x[0] = std::clamp(x[0], 1, kCodeMax - 2);
  x[1] = std::clamp(x[1], x[0] + 1, kCodeMax - 1);
  x[2] = std::clamp(x[2], x[1] + 1, kCodeMax);
  // A garden face at 819 gives 737.1 / 819 = 0.9. The backlit face, near 164, would need about 4.5
  // and is held to 4.
  const double gain = std::clamp(kMidGrey / x[1], kMinAeGain, kMaxAeGain);
  int32_t y[3];
  y[1] = clamp_code(x[1] * gain);
  // Keeps the dark output strictly below the middle one, even where truncation would make them
  // equal.
  y[0] = std::min(clamp_code(x[0] * gain), y[1] - 1);
  y[0] = std::max(y[0], 0);
  // The square root applies half the correction in stops: a gain of 4 only doubles the bright
  // anchor, which protects the highlights. The clamp keeps the outputs in ascending order.
  y[2] = std::clamp(clamp_code(x[2] * std::sqrt(gain)), y[1] + 1, kCodeMax);
  std::memset(&ae_pipe, 0, sizeof ae_pipe);
  ae_pipe.version = 1;
  // Dynamic range in whole stops between the dark and bright ends.
  ae_pipe.ae_dr = static_cast<int32_t>(std::lround(std::log2((percentile(lin, 0.99) + 1.0) / (percentile(lin, 0.01) + 1.0))));
  for (int k = 0; k < 3; ++k) {
    ae_pipe.tone_lnr[k] = x[k];
    ae_pipe.tone_th_lnr[k] = y[k];
  }
  ae_pipe.anchor_mid_linear = y[1];
  ae_pipe.is_face = has_face ? 1u : 0u;
  ae_pipe.is_person = has_face ? 1u : 0u;
  ae_pipe.ai_tone_en = 1;
  ae_pipe.ctrl_enable = opt_.cae_curve ? 2u : 0u;
  if (has_face) {
    ae_pipe.ae_face_v[0] = face_v;
    ae_pipe.ae_face_h_v[0] = face_h;
    ae_pipe.ae_face_l_v[0] = face_lo;
    ae_pipe.face_v_wt[0] = 100;
    ae_pipe.ae_face_stat = 1;
  }
  // Fixed ends complete the three anchors into a five-point curve. When x[2] is itself 4095,
  // through stops at the earlier segment and the curve ends at y[2], not at 4095.
  const int32_t ax[5] = {0, x[0], x[1], x[2], kCodeMax};
  const int32_t ay[5] = {0, y[0], y[1], y[2], kCodeMax};
  constexpr int32_t kCurvePoints = 33;
  ae_pipe.tone_curve_point_num = kCurvePoints;
  for (int32_t i = 0; i < kCurvePoints; ++i) {
    const int32_t cx = std::min(i * 128, kCodeMax);
    ae_pipe.tone_curve_x[i] = cx;
    ae_pipe.tone_curve_y[i] = through(ax, ay, 5, cx);
  }
  // Index of the curve knot nearest to the anchor: 819 gives (819 + 64) / 128 = 6, the knot at
  // 768.
  ae_pipe.tone_curve_dt_idx = std::min((x[0] + 64) / 128, kCurvePoints - 1);
  ae_pipe.tone_curve_mt_idx = std::min((x[1] + 64) / 128, kCurvePoints - 1);
  ae_pipe.tone_curve_bt_idx = std::min((x[2] + 64) / 128, kCurvePoints - 1);

  // ---- the LTM pipe: the same anchors in the gamma domain -------------
  std::memset(&ltm_pipe, 0, sizeof ltm_pipe);
  ltm_pipe.max_x = kCodeMax;
  int32_t gx[5], gy[5];
  for (int k = 0; k < 5; ++k) {
    // Converts inputs and outputs alike: the pair 819 to 737 becomes 1970 to 1878.
    gx[k] = gamma_of_code(ax[k]);
    gy[k] = gamma_of_code(ay[k]);
  }
  // The LTM stage hands over the exposure's anchors but leaves the picture
  // as it is (its curve the identity, on its 24-point axis too), so the tone
  // curves answer the exposure rather than a correction already made.
  ltm_pipe.evc_curve_enable = 1;
  for (int32_t i = 0; i < 24; ++i) ltm_pipe.ltm_x_axis[i] = kLtmLevels[i];
  for (int k = 0; k < 3; ++k) {
    // Index k + 1 skips the fixed point at 0, leaving the three measured anchors.
    ltm_pipe.anchor_tone[k] = gx[k + 1];
    ltm_pipe.anchor_tone_th[k] = gy[k + 1];
  }
  ltm_pipe.anchor_mid = gy[2];
  for (int32_t i = 0; i < 17; ++i) ltm_pipe.ltm_curve[i] = std::min(i * 256, kCodeMax);

  // ---- per-call words -----------------------------------------------
  flow.mw_req_num = req;
  flow.frame_no = static_cast<uint32_t>(frame_);
  flow.dump_enable = opt_.dump ? 1u : 0u;
  // The flow records must carry the request number also written to ae, so that they describe the
  // same frame.
  traw_flow.mw_req_num = req;
  p1_flow.mw_req_num = req;
  p1_flow.frame_no = static_cast<uint32_t>(frame_);

  // This family's field is a signed 32-bit number; the mask keeps it non-negative.
  if3_flow.req_num = static_cast<int32_t>(req & 0x7FFFFFFFu);
  if3_flow.kvl_frame_no = frame_;
  if3_flow.dump_enable = opt_.dump ? 1 : 0;
  if3_ae.w[KVLLITE_IF3_AE_LV] = lk.lv;
  if3_ae.w[KVLLITE_IF3_AE_NE_EV_IDX_X1000] = ne;
  if3_ae.w[KVLLITE_IF3_AE_SE_EV_IDX_X1000] = ne - 2000;
}

namespace {
// Rows follow the field order of register_map. Osprey must stay at index 3, which register_map_of
// returns for identifiers it does not find.
constexpr register_map kMaps[] = {
    {KVLLITE_CHIP_ID_KESTREL, "kestrel", 0, 1281u, 42u, 33u, 0u, 1292u, -1, 78u, KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_KESTREL,
     KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_KESTREL, KVLLITE_IF4_RAC_IMAGE_MIN_WORDS, KVLLITE_IF4_PRE_IMAGE_MIN_WORDS},
    {KVLLITE_CHIP_ID_MERLIN, "merlin", 1, 1448u, 59u, 18u, 707u, 1459u, 1526, 122u, KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN,
     KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN, KVLLITE_IF4_RAC_IMAGE_MIN_WORDS, KVLLITE_IF4_PRE_IMAGE_MIN_WORDS},
    {KVLLITE_CHIP_ID_HARRIER, "harrier", 1, 1448u, 59u, 18u, 707u, 1459u, 1526, 122u,
     KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_HARRIER, KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_HARRIER, KVLLITE_IF4_RAC_IMAGE_MIN_WORDS,
     KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_HARRIER},
    {KVLLITE_CHIP_ID_OSPREY, "osprey", 0, 1396u, 59u, 18u, 707u, 1407u, 1474, 78u, KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_OSPREY,
     KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_OSPREY, KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY,
     KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_OSPREY},
};
// width must be below 32, since shifting 1u by 32 is undefined.
uint32_t bits(uint32_t w, unsigned lo, unsigned width) { return (w >> lo) & ((1u << width) - 1u); }
}  // namespace

const register_map& register_map_of(uint32_t chip_id) {
  for (const register_map& m : kMaps) {
    if (m.chip == chip_id) return m;
  }
  return kMaps[3];
}

// Unlike scene_from_name, this needs a non-null name.
bool chip_from_name(const char* name, uint32_t* chip_id) {
  for (const register_map& m : kMaps) {
    if (std::strcmp(m.name, name) == 0) {
      *chip_id = m.chip;
      return true;
    }
  }
  return false;
}

int32_t kc_code(const register_map& m, const uint32_t* kvl, uint32_t i) {
  // Even points sit in the upper half: point 4 is bits 27 to 16 of the third word, and point 5 is
  // bits 11 to 0 of the same word. i must be below kKcPoints.
  return static_cast<int32_t>(bits(kvl[m.kc_base + i / 2u], (i % 2u) ? 0u : 16u, 12u));
}

// The 18-slot layout has 17 used knots; the last slot is padding that rounds a block up to six
// words.
uint32_t block_knots(const register_map& m) { return m.blk_points == 33u ? 33u : 17u; }

int32_t block_knot_x(const register_map& m, uint32_t k) {
  // The last knot comes to 4096 with either step, 32 * 128 or 16 * 256, and is capped to 4095.
  const int32_t x = static_cast<int32_t>(k) * (m.blk_points == 33u ? 128 : 256);
  return std::min(x, kCodeMax);
}

int32_t block_code(const register_map& m, const uint32_t* kvl, uint32_t b, uint32_t k, bool background) {
  // Three 10-bit points share a word, lowest bits first. With 18 slots, block 2 and knot 4 give
  // position 40: word 13 from the base, bits 10 to 19.
  const uint32_t pos = m.blk_points * b + k;
  // Asking for the background on a chip without one returns the foreground curve.
  const uint32_t base = background && m.blk_base_bg != 0u ? m.blk_base_bg : m.blk_base;
  // The image drops the two lowest bits, so results are multiples of 4 and reach at most 4092.
  return static_cast<int32_t>(bits(kvl[base + pos / 3u], 10u * (pos % 3u), 10u) << 2);
}

// Both thresholds share one word: this one in bits 0 to 14, the other in bits 15 to 29.
uint32_t dwg_fgt(const uint32_t* dwg) { return bits(dwg[kDwgThresholdWord], 0, 15); }
uint32_t dwg_bgt(const uint32_t* dwg) { return bits(dwg[kDwgThresholdWord], 15, 15); }

void exif_brightness(const kvllite_if4_exif_t& e, int32_t out[kBlkX * kBlkY]) {
  struct run {
    const int32_t* p;
    int n;
  };
  // The number in each field name is its first block index, so a run must end where the next
  // begins: 0 + 36 = 36, 36 + 21 = 57, and so on. The lengths add up to 108, the size of out.
  const run runs[] = {{e.normal_byY_b0, 36}, {e.normal_byY_b36, 21}, {e.normal_byY_b57, 28},
                      {e.normal_byY_b85, 4}, {e.normal_byY_b89, 4},  {e.normal_byY_b93, 2},
                      {e.normal_byY_b95, 2}, {e.normal_byY_b97, 5},  {e.normal_byY_b102, 6}};
  int i = 0;
  for (const run& r : runs)
    for (int k = 0; k < r.n; ++k) out[i++] = r.p[k];
}

}  // namespace kvl_sample
