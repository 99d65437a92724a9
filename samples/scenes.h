// Host inputs of a few synthetic scenes, built from one picture per frame so
// that every input agrees with every other: the histogram, block statistics
// and small luma map are statistics of the same exposed image, the exposure
// result and both pipes describe that exposure, the face box and the
// segmentation map mark the same regions. Shared by the host tests, the host
// tool and the benchmarks; only the public headers are used.
//
// Domains: the statistics are 12-bit codes after the 1/2.2 gamma (APL in
// 1/16 of that), the exposure pipe's anchors are linear 12-bit codes and the
// LTM pipe's anchors their gamma codes, as the two host algorithms report
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kvl_lite_if3.h"
#include "kvllite_if4.h"

namespace kvl_sample {

enum class scene_id : int32_t {
  normal = 0,  // daylight garden with a person, exposed for the mid-tones
  under,       // the same, two stops under
  over,        // the same, one stop over
  backlit,     // a dark person in front of a bright window
  low_light,   // the garden at dusk: dark, noisy, high ISO
  hdr_sunset,  // a sun over a bright sky and black silhouettes
  ramp,        // the garden with the exposure ramping from two under to one over
  still,       // the garden, the same picture in every frame
  scene_cut,   // the garden, then the backlit room from the middle frame on
  count
};
inline constexpr int32_t kSceneCount = static_cast<int32_t>(scene_id::count);

// Short name ("normal", "under", ...); "?" outside the range.
const char* scene_name(scene_id s);
// Parses a name given by scene_name; false (and *out untouched) otherwise.
bool scene_from_name(const char* name, scene_id* out);
// The frame of scene_cut at which the picture changes, for a run of n frames.
inline constexpr int32_t scene_cut_frame(int32_t frames) { return frames / 2; }

// Geometry shared by every scene.
inline constexpr int32_t kImageW = 4000, kImageH = 3000;  // full-size layer, sensor read whole
inline constexpr uint32_t kBlkX = 12, kBlkY = 9;          // statistics block grid
inline constexpr uint32_t kSlmW = 64, kSlmH = 48;         // small luma map
inline constexpr uint32_t kHistBins = 129;
inline constexpr uint32_t kBlockBytes = 24, kBlockBytesIf3 = 40;
inline constexpr uint32_t kBlockYoWords = 71, kBlockYoWordsIf3 = 119;
inline constexpr int32_t kSegClassVer = 17;  // label set: sky 1, plant 2, torso 15, face 16
inline constexpr uint8_t kLabelNone = 0, kLabelSky = 1, kLabelPlant = 2, kLabelTorso = 15, kLabelFace = 16;

struct scene_options {
  uint32_t layers = 3;             // scale layers per frame (FLOW cstm_scale_num)
  int32_t frames = 16;             // length of the run: the scene cut falls in its middle
  int32_t map_w = 64, map_h = 48;  // segmentation map (1024 x 768 for the AI-map case)
  bool csce = false;               // FLOW csce_enable
  bool cae_curve = false;          // exposure pipe ctrl_enable 2: its tone curve replaces the anchors
  bool dump = false;               // FLOW dump_enable on every frame
  uint64_t first_request = 1000;   // request number of frame 0
};

// Every host input of one frame of one scene, for both families. The records
// point into the buffers of the same object, so it is neither copied nor
// moved; make it once and call set_frame per frame.
class scene {
 public:
  scene(scene_id id, const scene_options& opt = {});
  scene(const scene&) = delete;
  scene& operator=(const scene&) = delete;

  scene_id id() const { return id_; }
  const scene_options& options() const { return opt_; }

  // Builds the picture and every input of frame f (0-based). Frames that
  // show the same picture get byte-identical statistics; the request and
  // frame numbers move on.
  void set_frame(int32_t f);
  // The scale layer of the next calcdip call (FLOW cstm_scale_index and the
  // layer size in the CROP record).
  void set_layer(uint32_t layer);

  int32_t frame() const { return frame_; }
  uint64_t request() const { return opt_.first_request + static_cast<uint64_t>(frame_); }
  // Exposure of the frame against the scene's correct exposure, in stops.
  double exposure_stops() const { return stops_; }
  // Block brightness (APL, 0..255) of the picture, [row][column].
  uint8_t block_apl(uint32_t row, uint32_t col) const;
  // The share (0..1) of block (row, col) that the face, or the sky/window,
  // covers.
  double block_face_share(uint32_t row, uint32_t col) const;
  double block_sky_share(uint32_t row, uint32_t col) const;

  // ---- newer family: records as the host sends them -------------------
  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t key{};
  kvllite_if4_fd_t fd{};
  kvllite_if4_ae_t ae{};
  kvllite_if4_crop_t crop{};
  kvllite_if4_stat_t stat{};
  kvllite_if4_aiseg_t aiseg{};
  kvllite_ae_pipe_t ae_pipe{};
  kvllite_ltm_pipe_t ltm_pipe{};
  kvllite_if4_aepipe_item_t aepipe{};
  kvllite_if4_ltmpipe_item_t ltmpipe{};
  kvllite_if4_lut_t lut{};
  kvllite_lut_ptr_block_t p1_lut{};
  kvllite_if4_dbg0_t dbg0{};
  kvllite_if4_custom_t custom{};
  kvllite_if4_traw_flow_t traw_flow{};
  kvllite_if4_kvls_crop_t kvls_crop{};
  kvllite_if4_p1_flow_t p1_flow{};

  // ---- older family ----------------------------------------------------
  kvllite_if3_flow_in_t if3_flow{};
  kvllite_if3_ae_in_t if3_ae{};
  kvllite_if3_crop_in_t if3_crop{};
  kvllite_if3_stat_in_t if3_stat{};
  kvllite_if3_pipe_in_t if3_ae_pipe{};
  kvllite_if3_pipe_in_t if3_ltm_pipe{};
  kvllite_if3_kvls_geom_t if3_geom{};

  // ---- the buffers the records point at --------------------------------
  std::vector<uint32_t> hist;       // 129 bins
  std::vector<uint8_t> blocks;      // 24-byte records, 12 x 9
  std::vector<uint32_t> block_yo;   // 71 words
  std::vector<uint8_t> blocks_if3;  // 40-byte records, 12 x 9
  std::vector<uint32_t> block_yo_if3;  // 119 words
  std::vector<uint16_t> slm;        // kSlmW x kSlmH
  std::vector<uint8_t> labels;      // map_w x map_h
  std::vector<uint8_t> confidence;  // map_w x map_h
  std::vector<uint32_t> tggm, tiggm, tcc;  // 256 entries each
  uint32_t tggm_end = 4095u, tcc_end = 4095u, end_rsv40 = 0u, end_rsv48 = 0u;

 private:
  void wire();
  scene_id id_;
  scene_options opt_;
  int32_t frame_ = 0;
  double stops_ = 0.0;
  std::vector<double> face_share_, sky_share_;
};

// ---- where a host reads the results ---------------------------------------
// The register maps a host driver programs from: where each chip keeps the
// block curves, the KC curve, the enable word and the DWG thresholds, how
// large its images are, and which dispatch it runs (0: dip1, dip2, dip0;
// 1: dip3). Identifiers of no row are laid out as osprey.
struct register_map {
  uint32_t chip;
  const char* name;
  int32_t mode;
  uint32_t kvl_en;      // KVL enable word: LME bit 9, BCE bit 2
  uint32_t blk_base;    // first word of block (0, 0)'s curve
  uint32_t blk_points;  // 18 slots in 6 words per block, or 33 running on across blocks
  uint32_t blk_base_bg; // first word of the background layer's curves; 0 where the chip has one layer
  uint32_t kc_base;     // KC: two 12-bit points per word, [27:16] then [11:0]
  int32_t g2l;          // KVL_G2L_BLD set, -1 where the chip has none
  uint32_t dwg_mod;     // DWG fgt_mod, then bgt_mod
  uint32_t kvl_words, dwg_words, rac_words, pre_words;  // image sizes a host provides
};
const register_map& register_map_of(uint32_t chip_id);
// The chip of a register map's name ("kestrel", "osprey", "merlin",
// "harrier"); false (and *chip_id untouched) for any other name.
bool chip_from_name(const char* name, uint32_t* chip_id);
inline constexpr uint32_t kKcPoints = 129;  // at x = 32 i, the last at 4095
inline constexpr uint32_t kDwgThresholdWord = 16;
inline constexpr int32_t kc_x(uint32_t i) { return i + 1 >= kKcPoints ? 4095 : static_cast<int32_t>(32 * i); }
int32_t kc_code(const register_map& m, const uint32_t* kvl, uint32_t i);
// Knots of a block curve (17 of the 18 slots, or 33) and their inputs.
uint32_t block_knots(const register_map& m);
int32_t block_knot_x(const register_map& m, uint32_t k);
// Block b's curve at knot k as a 12-bit code (the image holds code >> 2),
// of the foreground layer or, where the chip has one, the background layer.
int32_t block_code(const register_map& m, const uint32_t* kvl, uint32_t b, uint32_t k, bool background = false);
uint32_t dwg_fgt(const uint32_t* dwg);
uint32_t dwg_bgt(const uint32_t* dwg);
// The exif record's 12 x 9 block brightness map, reassembled from its runs
// in row-major block order.
void exif_brightness(const kvllite_if4_exif_t& e, int32_t out[kBlkX * kBlkY]);

}  // namespace kvl_sample
