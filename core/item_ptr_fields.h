// Pointer fields of the item records of the newer family. An item copy that
// ends inside a pointer field would leave the place with part of the host's
// new pointer and part of the old one, an address nobody handed over; the
// intake therefore refuses every item whose size stops short of the end of
// its record's last pointer field (kvllite_record_ptrs<T>::cover).
//
// One table per pointer-carrying record, in field order; every entry is
// checked at compile time to name a pointer (data or function) field. Records
// that are not listed carry no pointers (cover 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/dump_header.h"
#include "kvllite_if4.h"

// Records without a table: no pointer fields, every size is copied.
template <typename T>
struct kvllite_record_ptrs {
  static constexpr std::size_t count = 0;
  static constexpr const uint32_t* offsets = nullptr;
  static constexpr uint32_t cover = 0u;
};

namespace kvllite_ptr_fields_detail {

template <std::size_t N>
constexpr uint32_t cover_of(const uint32_t (&offsets)[N]) {
  uint32_t end = 0u;
  for (uint32_t off : offsets) {
    const uint32_t e = off + static_cast<uint32_t>(sizeof(void*));
    if (e > end) end = e;
  }
  return end;
}

template <typename Field>
constexpr uint32_t pointer_field(std::size_t offset) {
  static_assert(std::is_pointer_v<Field>, "a pointer-field table names a field that is not a pointer");
  return static_cast<uint32_t>(offset);
}

}  // namespace kvllite_ptr_fields_detail

// The offset of a pointer field, refused at compile time when the field is not one.
#define KVLLITE_PTR_FIELD(type, field) \
  kvllite_ptr_fields_detail::pointer_field<decltype(type::field)>(offsetof(type, field))

#define KVLLITE_RECORD_PTRS(type, ...)                                                          \
  template <>                                                                                   \
  struct kvllite_record_ptrs<type> {                                                            \
    static constexpr uint32_t table[] = {__VA_ARGS__};                                          \
    static constexpr std::size_t count = sizeof(table) / sizeof(table[0]);                      \
    static constexpr const uint32_t* offsets = table;                                           \
    static constexpr uint32_t cover = kvllite_ptr_fields_detail::cover_of(table);               \
  }

// Init items.
KVLLITE_RECORD_PTRS(kvllite_if4_init_flow_t, KVLLITE_PTR_FIELD(kvllite_if4_init_flow_t, platform));
KVLLITE_RECORD_PTRS(kvllite_if4_init_db_t, KVLLITE_PTR_FIELD(kvllite_if4_init_db_t, db_text0),
                    KVLLITE_PTR_FIELD(kvllite_if4_init_db_t, db_text1));
KVLLITE_RECORD_PTRS(kvllite_if4_init_function_t, KVLLITE_PTR_FIELD(kvllite_if4_init_function_t, logd),
                    KVLLITE_PTR_FIELD(kvllite_if4_init_function_t, logi),
                    KVLLITE_PTR_FIELD(kvllite_if4_init_function_t, get_prop),
                    KVLLITE_PTR_FIELD(kvllite_if4_init_function_t, set_prop));

// Calcdip inputs.
KVLLITE_RECORD_PTRS(kvllite_if4_stat_t, KVLLITE_PTR_FIELD(kvllite_if4_stat_t, kvlsho),
                    KVLLITE_PTR_FIELD(kvllite_if4_stat_t, kvlso), KVLLITE_PTR_FIELD(kvllite_if4_stat_t, kvlsbo),
                    KVLLITE_PTR_FIELD(kvllite_if4_stat_t, kvlsyo), KVLLITE_PTR_FIELD(kvllite_if4_stat_t, rsv48),
                    KVLLITE_PTR_FIELD(kvllite_if4_stat_t, csmcsd2o_yuv_statistics),
                    KVLLITE_PTR_FIELD(kvllite_if4_stat_t, traw_apl),
                    KVLLITE_PTR_FIELD(kvllite_if4_stat_t, yuv_ai_in));
KVLLITE_RECORD_PTRS(kvllite_if4_aiseg_t, KVLLITE_PTR_FIELD(kvllite_if4_aiseg_t, labelmap),
                    KVLLITE_PTR_FIELD(kvllite_if4_aiseg_t, cvmap_p));
KVLLITE_RECORD_PTRS(kvllite_if4_aepipe_item_t, KVLLITE_PTR_FIELD(kvllite_if4_aepipe_item_t, pipe));
KVLLITE_RECORD_PTRS(kvllite_if4_ltmpipe_item_t, KVLLITE_PTR_FIELD(kvllite_if4_ltmpipe_item_t, pipe));
// The p1 LUT item is the pointer block itself; the dip LUT item carries it at its end.
KVLLITE_RECORD_PTRS(kvllite_lut_ptr_block_t, KVLLITE_PTR_FIELD(kvllite_lut_ptr_block_t, pTGGM_LUT),
                    KVLLITE_PTR_FIELD(kvllite_lut_ptr_block_t, pTIGGM_LUT),
                    KVLLITE_PTR_FIELD(kvllite_lut_ptr_block_t, pP1TGGM_LUT),
                    KVLLITE_PTR_FIELD(kvllite_lut_ptr_block_t, pTCC_LUT),
                    KVLLITE_PTR_FIELD(kvllite_lut_ptr_block_t, pTGGM_END_VAR),
                    KVLLITE_PTR_FIELD(kvllite_lut_ptr_block_t, p_end_rsv40),
                    KVLLITE_PTR_FIELD(kvllite_lut_ptr_block_t, p_end_rsv48),
                    KVLLITE_PTR_FIELD(kvllite_lut_ptr_block_t, pTCC_END_VAR),
                    KVLLITE_PTR_FIELD(kvllite_lut_ptr_block_t, pPF_TARGET_LUT));
#define KVLLITE_DIP_LUT_FIELD(field) \
  (static_cast<uint32_t>(offsetof(kvllite_if4_lut_t, tables)) + KVLLITE_PTR_FIELD(kvllite_lut_ptr_block_t, field))
KVLLITE_RECORD_PTRS(kvllite_if4_lut_t, KVLLITE_DIP_LUT_FIELD(pTGGM_LUT), KVLLITE_DIP_LUT_FIELD(pTIGGM_LUT),
                    KVLLITE_DIP_LUT_FIELD(pP1TGGM_LUT), KVLLITE_DIP_LUT_FIELD(pTCC_LUT),
                    KVLLITE_DIP_LUT_FIELD(pTGGM_END_VAR), KVLLITE_DIP_LUT_FIELD(p_end_rsv40),
                    KVLLITE_DIP_LUT_FIELD(p_end_rsv48), KVLLITE_DIP_LUT_FIELD(pTCC_END_VAR),
                    KVLLITE_DIP_LUT_FIELD(pPF_TARGET_LUT));
#undef KVLLITE_DIP_LUT_FIELD

// Output descriptors: register images, the dump buffer, the itune crop and the TCY image.
KVLLITE_RECORD_PTRS(kvllite_reg_out_t, KVLLITE_PTR_FIELD(kvllite_reg_out_t, reg));
KVLLITE_RECORD_PTRS(kvllite_if4_dump_buff_t, KVLLITE_PTR_FIELD(kvllite_if4_dump_buff_t, buf));
KVLLITE_RECORD_PTRS(kvllite_dump_buff_t, KVLLITE_PTR_FIELD(kvllite_dump_buff_t, buf));
KVLLITE_RECORD_PTRS(kvllite_if4_traw_itune_out_t, KVLLITE_PTR_FIELD(kvllite_if4_traw_itune_out_t, itune_crop));
KVLLITE_RECORD_PTRS(kvllite_if4_p1_out_t, KVLLITE_PTR_FIELD(kvllite_if4_p1_out_t, reg));

#undef KVLLITE_RECORD_PTRS

// The bytes an item of the place's record must cover to be taken.
template <typename T>
constexpr uint32_t kvllite_ptr_cover_of(const T* /*place*/) {
  return kvllite_record_ptrs<std::remove_cv_t<T>>::cover;
}

static_assert(kvllite_record_ptrs<kvllite_if4_stat_t>::cover == 80u);
static_assert(kvllite_record_ptrs<kvllite_if4_aiseg_t>::cover == 32u);
static_assert(kvllite_record_ptrs<kvllite_if4_lut_t>::cover == 1064u + 80u);
static_assert(kvllite_record_ptrs<kvllite_lut_ptr_block_t>::cover == 80u);
static_assert(kvllite_record_ptrs<kvllite_reg_out_t>::cover == 8u);
static_assert(kvllite_record_ptrs<kvllite_dump_buff_t>::cover == 16u);
static_assert(kvllite_record_ptrs<kvllite_if4_init_function_t>::cover == 32u);
