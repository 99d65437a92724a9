// Newer-family scene: one camera through its three inits, frames of calcdip
// per scale layer (bottom layer up) with calctraw and calcp1, then the three
// deletes. The tuning answer comes from the database stand-in.
#include <cstdio>
#include <cstring>
#include <vector>

#include "host_scene.h"
#include "huekit_standin.h"
#include "kvllite_if4.h"

namespace {

constexpr uint32_t kImageWords = 4096;       // room for any register image of the scene
constexpr size_t kLocalGroupBytes = 5836;    // local tuning group
constexpr int32_t kSceneAlgoVer = 3;         // word 0 of the local group the stand-in answers

struct Scene {
  kvllite_if4_init_flow_t init_flow{};
  kvllite_if4_init_db_t init_db{"tone_db_main", "tone_db_aux"};
  kvllite_if4_init_function_t fns{host_print, nullptr, host_get_prop, host_set_prop};

  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t key{};
  kvllite_if4_crop_t crop{};
  kvllite_if4_stat_t stat{};
  std::vector<uint32_t> kvl_image = std::vector<uint32_t>(kImageWords);
  std::vector<uint32_t> dwg_image = std::vector<uint32_t>(kImageWords);
  std::vector<uint32_t> rac_image = std::vector<uint32_t>(kImageWords);
  std::vector<uint32_t> kvls_image = std::vector<uint32_t>(kImageWords);
  std::vector<uint32_t> smpre_image = std::vector<uint32_t>(kImageWords);
  std::vector<uint32_t> tcy_image = std::vector<uint32_t>(kImageWords);
  kvllite_reg_out_t kvlreg{}, dwgreg{}, racreg{}, kvlsreg{}, smprereg{};
  kvllite_ctrl_gain_t gain{};
  kvllite_if4_dump_buff_t dump{};
  kvllite_if4_traw_flow_t traw_flow{};
  kvllite_if4_p1_flow_t p1_flow{};
  kvllite_if4_p1_out_t tcy{};
};

void register_answer(std::vector<uint8_t>& local) {
  huekit_standin_clear();
  std::memcpy(local.data(), &kSceneAlgoVer, sizeof kSceneAlgoVer);
  kvllite_db_result_t answer{};
  answer.local = local.data();
  answer.local_size = static_cast<int32_t>(local.size());
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &answer);
}

bool image_untouched(const std::vector<uint32_t>& img) {
  for (uint32_t w : img) {
    if (w != 0u) return false;
  }
  return true;
}

}  // namespace

int run_if4_scene(const HostOptions& opt) {
  std::vector<uint8_t> local(kLocalGroupBytes);
  register_answer(local);

  Scene s;
  s.init_flow = {opt.platform.c_str(), opt.chip_id, 0};
  s.kvlreg.reg = s.kvl_image.data();
  s.dwgreg.reg = s.dwg_image.data();
  s.racreg.reg = s.rac_image.data();
  s.kvlsreg.reg = s.kvls_image.data();
  s.smprereg.reg = s.smpre_image.data();
  s.tcy.reg = s.tcy_image.data();
  s.key.db_SensorIDTone = 0x5A;
  s.key.db_AppIDTone = 1;
  s.crop.kvl_width = 4000;
  s.crop.kvl_height = 3000;
  s.stat.slm_wd = 64;
  s.stat.slm_ht = 48;

  kvllite_if4_item_t init_items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof s.init_flow, &s.init_flow},
                                     {KVLLITE_IF4_INITDIP_IN_DB, sizeof s.init_db, &s.init_db},
                                     {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof s.fns, &s.fns}};
  const kvllite_if4_item_list_t init_list{3, init_items};
  kvllite_if4_initdip(opt.cam_id, opt.user_id, &init_list);
  std::printf("if4: initdip cam %u user %lu chip %s platform %s\n", opt.cam_id,
              static_cast<unsigned long>(opt.user_id), opt.chip_name.c_str(), opt.platform.c_str());
  kvllite_if4_inittraw(opt.cam_id, opt.user_id, &init_list);
  std::printf("if4: inittraw cam %u user %lu\n", opt.cam_id, static_cast<unsigned long>(opt.user_id));
  kvllite_if4_initp1(opt.cam_id, opt.user_id, &init_list);
  std::printf("if4: initp1 cam %u user %lu\n", opt.cam_id, static_cast<unsigned long>(opt.user_id));

  const uint32_t layers = opt.scale_layers > 0 ? static_cast<uint32_t>(opt.scale_layers) : 1u;
  for (int f = 0; f < opt.frames; ++f) {
    const uint64_t req = 1000u + static_cast<uint64_t>(f);
    for (uint32_t layer = layers; layer-- > 0;) {
      s.flow.mw_req_num = req;
      s.flow.cstm_scale_index = layer;
      s.flow.cstm_scale_num = layers;
      kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof s.flow, &s.flow},
                                       {KVLLITE_IF4_CALCDIP_IN_DB, sizeof s.key, &s.key},
                                       {KVLLITE_IF4_CALCDIP_IN_CROP, sizeof s.crop, &s.crop},
                                       {KVLLITE_IF4_CALCDIP_IN_STAT, sizeof s.stat, &s.stat}};
      kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof s.kvlreg, &s.kvlreg},
                                        {KVLLITE_IF4_CALCDIP_OUT_DWGREG, sizeof s.dwgreg, &s.dwgreg},
                                        {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof s.racreg, &s.racreg},
                                        {KVLLITE_IF4_CALCDIP_OUT_GAIN, sizeof s.gain, &s.gain},
                                        {KVLLITE_IF4_CALCDIP_OUT_DUMP, sizeof s.dump, &s.dump}};
      const kvllite_if4_item_list_t in{4, in_items};
      kvllite_if4_item_list_t out{5, out_items};
      kvllite_if4_calcdip(opt.cam_id, opt.user_id, &in, nullptr, &out);
      std::printf("if4: calcdip frame %d req %lu scale %u of %u: dump {%d, %p}, KVL image %s\n", f,
                  static_cast<unsigned long>(req), layer, layers, s.dump.size, static_cast<void*>(s.dump.buf),
                  image_untouched(s.kvl_image) ? "untouched (no pass yet)" : "written");
    }
    s.traw_flow.mw_req_num = req;
    kvllite_if4_item_t traw_in[] = {{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof s.traw_flow, &s.traw_flow},
                                    {KVLLITE_IF4_CALCTRAW_IN_DB, sizeof s.key, &s.key},
                                    {KVLLITE_IF4_CALCTRAW_IN_CROP, sizeof s.crop, &s.crop}};
    kvllite_if4_item_t traw_out[] = {{KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, sizeof s.kvlsreg, &s.kvlsreg},
                                     {KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, sizeof s.smprereg, &s.smprereg}};
    const kvllite_if4_item_list_t tin{3, traw_in};
    kvllite_if4_item_list_t tout{2, traw_out};
    kvllite_if4_calctraw(opt.cam_id, opt.user_id, &tin, nullptr, &tout);
    std::printf("if4: calctraw frame %d req %lu: KVLS image %s\n", f, static_cast<unsigned long>(req),
                image_untouched(s.kvls_image) ? "untouched (no pass yet)" : "written");

    s.p1_flow.mw_req_num = req;
    kvllite_if4_item_t p1_in[] = {{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof s.p1_flow, &s.p1_flow},
                                  {KVLLITE_IF4_CALCP1_IN_DB, sizeof s.key, &s.key}};
    kvllite_if4_item_t p1_out[] = {{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof s.tcy, &s.tcy}};
    const kvllite_if4_item_list_t pin{2, p1_in};
    kvllite_if4_item_list_t pout{1, p1_out};
    kvllite_if4_calcp1(opt.cam_id, opt.user_id, &pin, nullptr, &pout);
    std::printf("if4: calcp1 frame %d req %lu: TCY image %s\n", f, static_cast<unsigned long>(req),
                image_untouched(s.tcy_image) ? "untouched (no pass yet)" : "written");
  }

  kvllite_if4_deletetraw(opt.cam_id, opt.user_id);
  std::printf("if4: deletetraw\n");
  kvllite_if4_deletep1(opt.cam_id, opt.user_id);
  std::printf("if4: deletep1\n");
  kvllite_if4_deletedip(opt.cam_id, opt.user_id);
  std::printf("if4: deletedip (last reference: handle freed)\n");
  std::printf("if4: %u tuning-database calls\n", huekit_standin_call_count());
  huekit_standin_clear();
  return 0;
}
