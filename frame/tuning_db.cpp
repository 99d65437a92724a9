#include "frame/tuning_db.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/record_copy.h"
#include "frame/handle.h"
#include "frame/tuning_defaults.h"
#include "huekit.h"
#include "platform/log.h"

namespace {

kvllite_huekit_key_t build_query_key(const kvllite_db_key_t& key, uint64_t user_id, uint32_t mode) {
  kvllite_huekit_key_t k{};
  k.db_ActionIDTone = key.db_ActionIDTone;
  k.db_AppIDTone = key.db_AppIDTone;
  k.db_CustomIDTone = key.db_CustomIDTone;
  k.db_CustomFeatureIDTone = key.db_CustomFeatureIDTone;
  k.db_FeatureIDTone = key.db_FeatureIDTone;
  k.db_FlashIDTone = key.db_FlashIDTone;
  k.flashDevice = key.flashDevice;
  k.db_ProjectIDTone = key.db_ProjectIDTone;
  k.db_SensorIDTone = key.db_SensorIDTone;
  k.db_SensorFeatureIDTone = key.db_SensorFeatureIDTone;
  k.db_SensorModeIDTone = key.db_SensorModeIDTone;
  k.YUVSize = key.YUVSize;
  k.zoom = key.zoom;
  k.stage = key.stage;
  k.db_CameraModuleIDTone = key.db_CameraModuleIDTone;
  k.db_FPSIDTone = key.db_FPSIDTone;
  k.user_id = user_id;
  k.query_mode = mode;
  k.db_CustomFeature2IDTone = key.db_CustomFeature2IDTone;
  k.db_StandardIDTone = key.db_StandardIDTone;
  k.param_id = key.param_id;
  return k;
}

// Words 0..17 all zero: the key names no scenario, only (maybe) a parameter id.
bool scenario_empty(const kvllite_db_key_t& key) {
  static_assert(offsetof(kvllite_db_key_t, param_id) == 18 * 4);
  uint32_t w[18];
  std::memcpy(w, &key, sizeof w);
  for (uint32_t v : w)
    if (v != 0u) return false;
  return true;
}

// One group: the library's data and size, the handle's block and capacity,
// and the byte offset of a word that a correction may have changed in the
// block since the last copy (kNoWord: none).
constexpr std::size_t kNoWord = ~std::size_t{0};
struct group_copy {
  const void* src;
  int32_t size;
  void* dst;
  std::size_t capacity;
  std::size_t corrected_word;
};

// The bytes [from, to) of the answer land in the block. Every call brings
// the same answer most of the time: a block that already holds those bytes
// is left alone, since comparing reads half of what copying moves.
void refresh_bytes(const uint8_t* src, uint8_t* dst, std::size_t from, std::size_t to) {
  if (to <= from) return;
  if (std::memcmp(dst + from, src + from, to - from) != 0) kvllite_record_copy(dst + from, src + from, to - from);
}

// A group larger than its block is cut to the capacity; a smaller one fills the
// block from its start and leaves the rest as it was. A missing data pointer
// copies nothing, whatever size comes with it. The corrected word is always
// written: the correction after the query then sees the answer's value and
// acts (and logs) on it as after a full copy. Writing it first lets one
// comparison cover the whole group instead of the two ranges on either side
// of the word, which saves a call and its set-up on every query of every
// camera.
void copy_group(const group_copy& g) {
  if (g.size <= 0 || g.src == nullptr) return;
  const std::size_t n = std::min(static_cast<std::size_t>(g.size), g.capacity);
  const auto* src = static_cast<const uint8_t*>(g.src);
  auto* dst = static_cast<uint8_t*>(g.dst);
  if (g.corrected_word < n) {
    const std::size_t word_end = std::min(n, g.corrected_word + sizeof(int32_t));
    std::memcpy(dst + g.corrected_word, src + g.corrected_word, word_end - g.corrected_word);
  }
  refresh_bytes(src, dst, 0, n);
}

constexpr std::size_t kLocalCccModeByte = KVLLITE_LOCAL_CCC_MODE_WORD * sizeof(int32_t);

void point_groups(kvllite_if4_handle* h, kvllite_cmn_t& c) {
  c.p_param_using_aice = &h->param_aice;
  c.p_param_using_aitm = &h->param_aitm;
  c.p_param_using_flow = &h->param_flow;
  c.p_param_using_kc2 = &h->param_kc2;
  c.p_param_using_global = &h->param_global;
  c.p_param_using_local = &h->param_local;
  c.p_param_using_face = &h->param_face;
  c.p_param_using_gma = &h->param_gma;
  c.p_param_using_gmanvram = &h->param_gmanvram;
}

// Chips whose local mode word 6 is replaced by 3 after every query.
constexpr uint32_t kCccCorrectedChips[] = {KVLLITE_CHIP_ID_KESTREL, KVLLITE_CHIP_ID_OSPREY};

bool ccc_corrected(uint32_t chip_id) {
  return std::find(std::begin(kCccCorrectedChips), std::end(kCccCorrectedChips), chip_id) !=
         std::end(kCccCorrectedChips);
}

int32_t db_check_value(const kvllite_cmn_t* cmn) {
  return cmn->p_param_using_flow != nullptr ? cmn->p_param_using_flow->w[KVLLITE_FLOW_DB_CHECK_WORD] : 0;
}

}  // namespace

void kvllite_if4_init_db(uint32_t cam_id, uint64_t user_id, const char* db_text0, const char* db_text1) {
  KVL_BANNER_BEGIN();
  kvllite_huekit_init_t rec{};
  rec.user_id = user_id;
  rec.module_id = HUEKIT_MODULE_ID_TONE;
  rec.db_text0 = db_text0;
  rec.db_text1 = db_text1;
  (void)huekit_init(cam_id, &rec, KVLLITE_HUEKIT_INIT_BYTES);
  KVL_BANNER_END();
}

void kvllite_if4_query_db(kvllite_if4_handle* handle, kvllite_cmn_t* cmn, uint32_t cam_id, uint64_t user_id,
                          const kvllite_db_key_t* key) {
  KVL_BANNER_BEGIN();
  const kvllite_db_key_t& k = *key;
  uint32_t mode = HUEKIT_QUERY_BY_KEY;
  if (scenario_empty(k) && k.param_id != 0u) {
    mode = HUEKIT_QUERY_BY_PARAM_ID;
    KVL_LOGC(cmn, "query by param_id: %d\n", static_cast<int>(k.param_id));
  } else {
    KVL_LOGC(cmn, "query by db_key\n");
  }
  const kvllite_huekit_key_t qkey = build_query_key(k, user_id, mode);
  const kvllite_db_result_t* r = huekit_db_query(cam_id, &qkey, KVLLITE_HUEKIT_KEY_BYTES, mode);
  if (r == nullptr) {
    KVL_LOGC(cmn, "Warning: huekit_db_query failed, got an null ptr. return without memcpy.\n");
    return;
  }

  kvllite_if4_handle* h = handle;
  const group_copy groups[] = {
      {r->aice, r->aice_size, &h->param_aice, sizeof h->param_aice, kNoWord},
      {r->aitm, r->aitm_size, &h->param_aitm, sizeof h->param_aitm, kNoWord},
      {r->flow, r->flow_size, &h->param_flow, sizeof h->param_flow, kNoWord},
      {r->kc2, r->kc2_size, &h->param_kc2, sizeof h->param_kc2, kNoWord},
      {r->global, r->global_size, &h->param_global, sizeof h->param_global, kNoWord},
      {r->local, r->local_size, &h->param_local, sizeof h->param_local, kLocalCccModeByte},
      {r->face, r->face_size, &h->param_face, sizeof h->param_face, kNoWord},
      {r->gma, r->gma_size, &h->param_gma, sizeof h->param_gma, kNoWord},
      {r->gmanvram, r->gmanvram_size, &h->param_gmanvram, sizeof h->param_gmanvram, kNoWord},
  };
  for (const group_copy& g : groups) copy_group(g);
  point_groups(h, *cmn);

  KVL_LOGC(cmn,
           "size from huekit/kvllite, aice:%d/%lu, aitm:%d/%lu, flow:%d/%lu, kc2:%d/%lu, global:%d/%lu, "
           "local:%d/%lu, face:%d/%lu, gma:%d/%lu, gmanvramparam:%d/%lu\n\n",
           groups[0].size, static_cast<unsigned long>(groups[0].capacity), groups[1].size,
           static_cast<unsigned long>(groups[1].capacity), groups[2].size,
           static_cast<unsigned long>(groups[2].capacity), groups[3].size,
           static_cast<unsigned long>(groups[3].capacity), groups[4].size,
           static_cast<unsigned long>(groups[4].capacity), groups[5].size,
           static_cast<unsigned long>(groups[5].capacity), groups[6].size,
           static_cast<unsigned long>(groups[6].capacity), groups[7].size,
           static_cast<unsigned long>(groups[7].capacity), groups[8].size,
           static_cast<unsigned long>(groups[8].capacity));

  cmn->tone_groupkvllite_ParamID = huekit_db_param_id_by_module_user_id(cam_id, user_id, HUEKIT_MODULE_ID_TONE);

  KVL_LOGC(cmn,
           "[KVL][DB] key:Sensor(0x%x)/db_SensorIDTone %d db_AppIDTone %d db_ActionIDTone %d db_FlashIDTone %d "
           "db_ProjectIDTone %d db_FeatureIDTone %d db_SensorFeatureIDTone %d db_CustomFeatureIDTone %d "
           "db_CustomIDTone %d db_CameraModuleIDTone %d db_SensorModeIDTone %d db_FPSIDTone %d "
           "db_CustomFeature2IDTone %d db_StandardIDTone %d tone_groupkvllite_ParamID %d db_check_value %d\n\n",
           k.db_SensorIDTone, static_cast<int>(k.db_SensorIDTone), static_cast<int>(k.db_AppIDTone),
           static_cast<int>(k.db_ActionIDTone), static_cast<int>(k.db_FlashIDTone),
           static_cast<int>(k.db_ProjectIDTone), static_cast<int>(k.db_FeatureIDTone),
           static_cast<int>(k.db_SensorFeatureIDTone), static_cast<int>(k.db_CustomFeatureIDTone),
           static_cast<int>(k.db_CustomIDTone), static_cast<int>(k.db_CameraModuleIDTone),
           static_cast<int>(k.db_SensorModeIDTone), static_cast<int>(k.db_FPSIDTone),
           static_cast<int>(k.db_CustomFeature2IDTone), static_cast<int>(k.db_StandardIDTone),
           cmn->tone_groupkvllite_ParamID,
           db_check_value(cmn));
  KVL_BANNER_END();
}

void kvllite_if4_overwrite_db(kvllite_if4_handle* handle, kvllite_cmn_t* cmn) {
  KVL_LOGC(cmn, "chip_id: %d, db_check: %d\n", static_cast<int>(cmn->m_chip_id), db_check_value(cmn));
  int32_t& mode_word = handle->param_local.w[KVLLITE_LOCAL_CCC_MODE_WORD];
  if (ccc_corrected(cmn->m_chip_id) && mode_word == KVLLITE_LOCAL_CCC_MODE_FROM) {
    mode_word = KVLLITE_LOCAL_CCC_MODE_TO;
    KVL_LOGC(cmn, "[DBG]cccTriggered.\n");
  }
}

void kvllite_if4_point_default_groups(kvllite_if4_handle* handle) {
  handle->param_aice = kvllite_default_param_aice;
  handle->param_aitm = kvllite_default_param_aitm;
  handle->param_flow = kvllite_default_param_flow;
  handle->param_kc2 = kvllite_default_param_kc2;
  handle->param_global = kvllite_default_param_global;
  handle->param_local = kvllite_default_param_local;
  handle->param_face = kvllite_default_param_face;
  point_groups(handle, handle->cmn);
}
