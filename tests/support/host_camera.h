// A camera host over the exported calls only: one newer-family camera whose
// every output record and register image sits in a host buffer of exactly
// the size the public header asks for, followed by a canary; its frames take
// their inputs from a sample scene. Used by the host tests; it needs nothing
// but the public headers and the samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kvllite_if4.h"
#include "scenes.h"
#include "support/dip_buffers.h"
#include "support/guarded.h"

namespace kvltest {

// Each chip on the platform whose statistics its KVL pass reads: the
// sessions the frame benchmarks drive, in chip order.
struct chip_case {
  // Handed to the library as a bare pointer in the init flow, so the string must outlive the
  // camera; the literals below do.
  const char* platform;
  uint32_t chip;
};
inline constexpr chip_case kChipCases[] = {{"v6", KVLLITE_CHIP_ID_KESTREL},
                                           {"v6", KVLLITE_CHIP_ID_OSPREY},
                                           {"v7", KVLLITE_CHIP_ID_MERLIN},
                                           {"v7", KVLLITE_CHIP_ID_HARRIER}};

// A callback left null is passed on to the library as null.
struct host_callbacks {
  kvllite_print_fn print = nullptr;
  kvllite_prop_get_fn get_prop = nullptr;
  kvllite_prop_set_fn set_prop = nullptr;
};

// Call init before the first frame and destroy after the last; the class does neither by itself.
// The calls of a frame reuse the same output buffers, so read results before the next call
// overwrites them.
class host_camera {
 public:
  host_camera(uint32_t cam, uint64_t user, const char* platform, uint32_t chip, const host_callbacks& cb)
      : cam_(cam), user_(user), map_(kvl_sample::register_map_of(chip)), init_flow_{platform, chip, 1},
        fns_{cb.print, nullptr, cb.get_prop, cb.set_prop} {
    // The order of these allocations is also the order in which output_bytes strings the records
    // together, so moving a line changes that byte sequence.
    out_.kvlreg = make(KVLLITE_IF4_CALCDIP_OUT_KVLREG_SIZE);
    out_.dwgreg = make(KVLLITE_IF4_CALCDIP_OUT_DWGREG_SIZE);
    out_.racreg = make(KVLLITE_IF4_CALCDIP_OUT_RACREG_SIZE);
    out_.prereg = make(KVLLITE_IF4_CALCDIP_OUT_PREREG_SIZE);
    out_.gain = make(KVLLITE_IF4_CALCDIP_OUT_GAIN_SIZE);
    out_.custgain = make(KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN_SIZE);
    out_.kvlgain = make(KVLLITE_IF4_CALCDIP_OUT_KVLGAIN_SIZE);
    out_.dump = make(KVLLITE_IF4_CALCDIP_OUT_DUMP_SIZE);
    out_.exif = make(KVLLITE_IF4_CALCDIP_OUT_EXIF_SIZE);
    out_.rsv0 = make(KVLLITE_IF4_CALCDIP_OUT_RSV0_SIZE);
    out_.rsv1 = make(KVLLITE_IF4_CALCDIP_OUT_RSV1_SIZE);
    // The images take their word counts from this chip's register map, at four bytes a word,
    // rather than a size that fits each chip. A write past this chip's own image therefore lands
    // in the canary.
    kvl_img_ = make(4u * map_.kvl_words);
    dwg_img_ = make(4u * map_.dwg_words);
    rac_img_ = make(4u * map_.rac_words);
    pre_img_ = make(4u * map_.pre_words);
    kvlsreg_ = make(KVLLITE_IF4_CALCTRAW_OUT_KVLSREG_SIZE);
    smprereg_ = make(KVLLITE_IF4_CALCTRAW_OUT_SMPREREG_SIZE);
    traw0_ = make(KVLLITE_IF4_CALCTRAW_OUT_TRAW0_SIZE);
    itune_ = make(KVLLITE_IF4_CALCTRAW_OUT_ITUNE_SIZE);
    // The itune output item carries a pointer, so the record it points to needs a buffer of its
    // own. That record is plain output and takes part in output_bytes, while the item is left out
    // as a descriptor.
    itune_rec_ = make(sizeof(kvllite_kvls_itune_crop_t));
    kvls_img_ = make(4u * KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS);
    smpre_img_ = make(4u * KVLLITE_IF4_SMPRE_IMAGE_MIN_WORDS);
    tcyreg_ = make(KVLLITE_IF4_CALCP1_OUT_TCYREG_SIZE);
    tcy_img_ = make(4u * KVLLITE_IF4_TCY_REG_WORDS);
    *out_.kvlreg->as<kvllite_reg_out_t>() = {kvl_img_->as<uint32_t>(), 0, 0};
    *out_.dwgreg->as<kvllite_reg_out_t>() = {dwg_img_->as<uint32_t>(), 0, 0};
    *out_.racreg->as<kvllite_reg_out_t>() = {rac_img_->as<uint32_t>(), 0, 0};
    *out_.prereg->as<kvllite_reg_out_t>() = {pre_img_->as<uint32_t>(), 0, 0};
    *kvlsreg_->as<kvllite_reg_out_t>() = {kvls_img_->as<uint32_t>(), 0, 0};
    *smprereg_->as<kvllite_reg_out_t>() = {smpre_img_->as<uint32_t>(), 0, 0};
    // These links are set once here and reused for each later call, so the library finds the same
    // buffers every frame.
    itune_->as<kvllite_if4_traw_itune_out_t>()->itune_crop = itune_rec_->as<kvllite_kvls_itune_crop_t>();
    tcyreg_->as<kvllite_if4_p1_out_t>()->reg = tcy_img_->as<uint32_t>();
    *out_.custgain->as<kvllite_cust_gain_t>() = {1024u, 1024u};
  }
  // The descriptors hold addresses inside this camera's buffers, so a copy would point into the
  // original.
  host_camera(const host_camera&) = delete;
  host_camera& operator=(const host_camera&) = delete;

  // Opens the dip, traw and p1 sessions under the same camera and user ids. One item list, with
  // the item types of initdip, serves the three calls. The records it points to are members and
  // outlive the calls, while the list itself is local.
  void init() {
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow_, &init_flow_},
                                  {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db_, &init_db_},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns_, &fns_}};
    const kvllite_if4_item_list_t in{3, items};
    kvllite_if4_initdip(cam_, user_, &in);
    kvllite_if4_inittraw(cam_, user_, &in);
    kvllite_if4_initp1(cam_, user_, &in);
  }
  // The dip session is opened first and closed last.
  void destroy() {
    kvllite_if4_deletetraw(cam_, user_);
    kvllite_if4_deletep1(cam_, user_);
    kvllite_if4_deletedip(cam_, user_);
  }

  // Which pipes the next calls send: a null pipe pointer makes the pipes
  // unusable for the frame.
  bool send_ltm_pipe = true;

  void calcdip(kvl_sample::scene& s, uint32_t layer) {
    // The layer is set first, because the items below point straight into the scene and the
    // library must see this layer's values.
    s.set_layer(layer);
    // A local copy, so that clearing the pipe pointer leaves the scene as it was and a later frame
    // can send the pipe again. It has to stay alive until the call returns, since the item list
    // points to it.
    kvllite_if4_ltmpipe_item_t ltm = s.ltmpipe;
    if (!send_ltm_pipe) ltm.pipe = nullptr;
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof s.flow, &s.flow},
                                     {KVLLITE_IF4_CALCDIP_IN_DB, sizeof s.key, &s.key},
                                     {KVLLITE_IF4_CALCDIP_IN_FD, sizeof s.fd, &s.fd},
                                     {KVLLITE_IF4_CALCDIP_IN_AE, sizeof s.ae, &s.ae},
                                     {KVLLITE_IF4_CALCDIP_IN_CROP, sizeof s.crop, &s.crop},
                                     {KVLLITE_IF4_CALCDIP_IN_STAT, sizeof s.stat, &s.stat},
                                     {KVLLITE_IF4_CALCDIP_IN_AISEG, sizeof s.aiseg, &s.aiseg},
                                     {KVLLITE_IF4_CALCDIP_IN_AEPIPE, sizeof s.aepipe, &s.aepipe},
                                     {KVLLITE_IF4_CALCDIP_IN_LTMPIPE, sizeof ltm, &ltm},
                                     {KVLLITE_IF4_CALCDIP_IN_LUT, sizeof s.lut, &s.lut},
                                     {KVLLITE_IF4_CALCDIP_IN_DBG0, sizeof s.dbg0, &s.dbg0},
                                     {KVLLITE_IF4_CALCDIP_IN_CUSTOM, sizeof s.custom, &s.custom}};
    std::array<kvllite_if4_item_t, 11> out_items = out_.out_items_of_dip();
    // The count follows from the array, so adding an item needs no second change here.
    const kvllite_if4_item_list_t in{static_cast<uint32_t>(sizeof in_items / sizeof in_items[0]), in_items};
    kvllite_if4_item_list_t out{static_cast<uint32_t>(out_items.size()), out_items.data()};
    kvllite_if4_calcdip(cam_, user_, &in, nullptr, &out);
  }
  void calctraw(kvl_sample::scene& s) {
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof s.traw_flow, &s.traw_flow},
                                     {KVLLITE_IF4_CALCTRAW_IN_DB, sizeof s.key, &s.key},
                                     {KVLLITE_IF4_CALCTRAW_IN_FD, sizeof s.fd, &s.fd},
                                     {KVLLITE_IF4_CALCTRAW_IN_CROP, sizeof s.kvls_crop, &s.kvls_crop},
                                     {KVLLITE_IF4_CALCTRAW_IN_CROP2, sizeof s.crop, &s.crop}};
    kvllite_if4_item_t out_items[] = {
        item(KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, kvlsreg_), item(KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, smprereg_),
        item(KVLLITE_IF4_CALCTRAW_OUT_TRAW0, traw0_), item(KVLLITE_IF4_CALCTRAW_OUT_ITUNE, itune_)};
    // The counts here and below are written by hand and must match the two arrays, five inputs and
    // four outputs.
    const kvllite_if4_item_list_t in{5, in_items};
    kvllite_if4_item_list_t out{4, out_items};
    kvllite_if4_calctraw(cam_, user_, &in, nullptr, &out);
  }
  void calcp1(kvl_sample::scene& s) {
    kvllite_if4_ltmpipe_item_t ltm = s.ltmpipe;
    // The switch works here as in calcdip, so one frame never mixes passes with and without the
    // LTM pipe unless it is changed between calls.
    if (!send_ltm_pipe) ltm.pipe = nullptr;
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof s.p1_flow, &s.p1_flow},
                                     {KVLLITE_IF4_CALCP1_IN_DB, sizeof s.key, &s.key},
                                     {KVLLITE_IF4_CALCP1_IN_AE, sizeof s.ae, &s.ae},
                                     {KVLLITE_IF4_CALCP1_IN_AEPIPE, sizeof s.aepipe, &s.aepipe},
                                     {KVLLITE_IF4_CALCP1_IN_LTMPIPE, sizeof ltm, &ltm},
                                     {KVLLITE_IF4_CALCP1_IN_LUT, sizeof s.p1_lut, &s.p1_lut}};
    kvllite_if4_item_t out_items[] = {item(KVLLITE_IF4_CALCP1_OUT_TCYREG, tcyreg_)};
    const kvllite_if4_item_list_t in{6, in_items};
    kvllite_if4_item_list_t out{1, out_items};
    kvllite_if4_calcp1(cam_, user_, &in, nullptr, &out);
  }
  // One frame as a host makes it: every layer bottom up, then traw and p1.
  // Kept out of line so a profiler can count one frame by this name.
  [[gnu::noinline]] void frame(kvl_sample::scene& s) {
    // The test compares before it decrements, so three layers run as 2, 1, 0 and zero layers run
    // no dip call, without the unsigned counter wrapping inside the loop. Layer 0 comes last, so
    // its results are what the dip buffers hold after the frame.
    for (uint32_t layer = s.options().layers; layer-- > 0;) calcdip(s, layer);
    calctraw(s);
    calcp1(s);
  }

  // The canaries are written once, when the buffers are made, so damage from an earlier call still
  // shows after later ones.
  bool canaries_intact() const { return bufs_.canaries_intact(); }

  const kvl_sample::register_map& map() const { return map_; }
  // A view into the live image, not a snapshot: the next calcdip may change it, and it ends with
  // the camera.
  const uint32_t* kvl() const { return kvl_img_->as<uint32_t>(); }
  const uint32_t* dwg() const { return dwg_img_->as<uint32_t>(); }
  const kvllite_ctrl_gain_t& gain() const { return *out_.gain->as<kvllite_ctrl_gain_t>(); }
  const kvllite_if4_exif_t& exif() const { return *out_.exif->as<kvllite_if4_exif_t>(); }
  const kvllite_if4_dump_buff_t& dump() const { return *out_.dump->as<kvllite_if4_dump_buff_t>(); }
  // The chip's register map tells the decoder where a code sits in the image, so the same call
  // works for each chip.
  int32_t kc(uint32_t i) const { return kvl_sample::kc_code(map_, kvl(), i); }
  int32_t block(uint32_t b, uint32_t k, bool background = false) const {
    return kvl_sample::block_code(map_, kvl(), b, k, background);
  }

  // Every byte the library hands back to this host, except item 17's
  // address (a dump buffer is the library's and lives where it lives).
  std::vector<uint8_t> output_bytes() const {
    std::vector<uint8_t> v;
    for (const auto& g : bufs_.all()) {
      // The dump record is skipped whole. The register images behind the skipped descriptors are
      // buffers of their own and stay in.
      if (g.get() == out_.dump || is_descriptor(g.get())) continue;
      // The size leaves out the canary, so the result holds record bytes alone.
      v.insert(v.end(), g->data(), g->data() + g->size());
    }
    return v;
  }

 private:
  guarded* make(size_t n) { return bufs_.make(n); }
  // Descriptors carry the host's own addresses, which differ between runs.
  bool is_descriptor(const guarded* g) const {
    // A new record that stores a host address must be added here, or output_bytes will differ
    // between two runs with equal results.
    return g == out_.kvlreg || g == out_.dwgreg || g == out_.racreg || g == out_.prereg || g == kvlsreg_ ||
           g == smprereg_ || g == itune_ || g == tcyreg_;
  }
  static kvllite_if4_item_t item(int32_t type, guarded* g) { return guarded_item(type, g); }

  uint32_t cam_;
  uint64_t user_;
  // A reference, so the map returned by register_map_of has to outlive the camera.
  const kvl_sample::register_map& map_;
  kvllite_if4_init_flow_t init_flow_;
  kvllite_if4_init_db_t init_db_{"db_main", "db_aux"};
  kvllite_if4_init_function_t fns_;
  // Owns the buffers behind the raw pointers below. Each record is held through its own
  // unique_ptr, so the pointers stay valid while the set grows.
  guarded_set bufs_;
  dip_out_records out_{};
  guarded *kvl_img_, *dwg_img_, *rac_img_, *pre_img_;
  guarded *kvlsreg_, *smprereg_, *traw0_, *itune_, *itune_rec_, *kvls_img_, *smpre_img_, *tcyreg_, *tcy_img_;
};

}  // namespace kvltest
