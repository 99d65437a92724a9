// The override table as its readers see it: one signed word per key of the
// override file, keys in file order. The file's reader, the process-wide
// table and the copies each camera reads are the frame's (frame/override_file.h).
#pragma once

#include <cstddef>
#include <cstdint>

// The keys of the table in file order: S(name) fills one word, A(name, n) n
// words. The key text in the file is "name[n]" ("name[1]" for S).
#define KVLLITE_TMP_PARAM_KEYS(S, A)        \
  S(liteKVL_algo_mode)                      \
  S(luma_comp_mode)                         \
  S(local_hist_filtering_mode)              \
  S(SPF_mode)                               \
  S(kernel_size)                            \
  S(zov_ae)                                 \
  S(apl_sampling_area_mode)                 \
  S(apl_sampling_area_bound_offset)         \
  S(cae_curve_alignment_wput)               \
  S(FG_beta_glb)                            \
  S(FG_beta_lcl)                            \
  S(BG_beta_glb)                            \
  S(BG_beta_lcl)                            \
  S(FG_alpha)                               \
  S(BG_alpha)                               \
  S(FG_beta_left_boost)                     \
  S(FG_beta_right_boost)                    \
  S(BG_beta_left_boost)                     \
  S(BG_beta_right_boost)                    \
  S(ctrs_ctrl_by_brightness)                \
  S(sigma_left_glb)                         \
  S(sigma_left_lcl_fg)                      \
  S(sigma_left_lcl_bg)                      \
  S(sigma_right_glb)                        \
  S(sigma_right_lcl_fg)                     \
  S(sigma_right_lcl_bg)                     \
  S(FG_BG_diff_ratio)                       \
  A(gain_thd_glb, 4)                        \
  A(gain_thd_lcl, 4)                        \
  A(ctrs_str_glb, 4)                        \
  A(ctrs_str_lcl, 4)                        \
  A(base_ctrs_gain0, 29)                    \
  A(base_ctrs_gain1, 29)                    \
  A(base_ctrs_gain2, 29)                    \
  A(base_ctrs_gain3, 29)                    \
  S(dark_str_cascade_glb)                   \
  A(dark_contrast_y, 17)                    \
  A(bright_contrast_y, 17)                  \
  S(bright_contrast_str_base)               \
  S(cascade_alpha)                          \
  S(contrast_center)                        \
  S(KC_enable)                              \
  A(KcIn, 19)                               \
  A(KcOut, 19)                              \
  S(zoom_in_adjust_switch)                  \
  A(zoom_in_ratio, 5)                       \
  A(zoom_in_adjust, 5)                      \
  S(sky_adjust_switch)                      \
  A(sky_ratio, 5)                           \
  A(sky_adjust, 5)                          \
  S(plant_adjust_switch)                    \
  A(plant_ratio, 5)                         \
  A(plant_adjust, 5)                        \
  S(fuse_kc_to_bce)                         \
  S(cae_final_shift)                        \
  S(anchor_adjust)                          \
  A(anchor_x_ratio, 3)                      \
  A(anchor_y_ratio, 3)                      \
  S(gtms_smallmap)                          \
  S(face_weight_mode)                       \
  S(gain_idx_mode)                          \
  S(background_SPF_mode)                    \
  A(ac_decay_lut, 2)                        \
  S(ac_min)                                 \
  S(frontlit_face)                          \
  S(sigma_left_face)                        \
  S(sigma_right_face)                       \
  A(dark_contrast_y_face, 17)               \
  A(bright_contrast_y_face, 17)             \
  A(gain_thd_face, 4)                       \
  A(ctrs_str_face, 4)                       \
  A(base_ctrs_face_gain0, 29)               \
  A(base_ctrs_face_gain1, 29)               \
  A(base_ctrs_face_gain2, 29)               \
  A(base_ctrs_face_gain3, 29)               \
  A(beta_constraint, 2)                     \
  S(face_fallback_ratio)                    \
  S(multiface)                              \
  A(FGT_BGT_factor, 2)                      \
  S(kelo_nice_en)                           \
  S(OCEn)                                   \
  A(OC_manual_fgt_avg_bgt, 3)               \
  S(manual_bt_switch)                       \
  S(bt_x)                                   \
  S(bt_y)                                   \
  S(GlbUseKvlGain)                          \
  S(GlbBTTurnEn)                            \
  S(fd_zoomratio)                           \
  S(SPFPostMode)                            \
  S(PostCurveShiftMode)                     \
  S(byY_lookup_curve)                       \
  A(base_pac_gain0, 29)                     \
  A(base_pac_gain1, 29)                     \
  A(base_pac_gain2, 29)                     \
  A(base_pac_gain3, 29)                     \
  A(base_pac_face_gain0, 29)                \
  A(base_pac_face_gain1, 29)                \
  A(base_pac_face_gain2, 29)                \
  A(base_pac_face_gain3, 29)                \
  S(LFFaceEn)                               \
  A(csce_lf_luma_mod_y_base, 9)             \
  A(csce_mrgac_luma_mod_pos_y_base, 9)      \
  A(csce_mrgac_luma_mod_neg_y_base, 9)      \
  A(csce_contrast_lv_axis, 10)              \
  A(csce_contrast_dr_axis, 10)              \
  A(csce_contrast_iso_axis, 10)             \
  A(csce_contrast_lv_dr_table_dark, 100)    \
  A(csce_contrast_lv_dr_table_mid, 100)     \
  A(csce_contrast_lv_dr_table_bright, 100)  \
  A(csce_contrast_iso_table_dark, 10)       \
  A(csce_contrast_iso_table_mid, 10)        \
  A(csce_contrast_iso_table_bright, 10)     \
  A(csce_ai_gain_mrg, 5)                    \
  A(csce_lf_face_gain, 5)

// Sum of the widths of all keys in the list, an S key adding one word and an A key its n. A key
// added, removed or resized changes this number, and the size assertion under the struct stops the
// build until both agree.
inline constexpr uint32_t KVLLITE_TMP_PARAM_WORD_COUNT = 1096u;
// Counts keys, not words: KcIn adds 1 here but 19 to the word count. None of the assertions below
// involve this number, so it has to be recounted by hand whenever the list gains or loses a key.
inline constexpr uint32_t KVLLITE_TMP_PARAM_KEY_COUNT = 114u;

// The override table: one signed word per value, keys in file order.
struct kvllite_tmp_param_t {
// The semicolon belongs to the macro because the entries of the key list stand side by side with
// no separator of their own.
#define KVLLITE_TMP_S_(name) int32_t name;
// An array key becomes a real array member, so its n words stay adjacent and the next key starts
// right after them.
#define KVLLITE_TMP_A_(name, n) int32_t name[n];
  // The same list yields the members, so list order is memory order. With int32_t as the only
  // member type there is no padding, and a key's word index is the sum of the widths before it.
  // Inserting a key therefore moves every later one.
  KVLLITE_TMP_PARAM_KEYS(KVLLITE_TMP_S_, KVLLITE_TMP_A_)
#undef KVLLITE_TMP_S_
#undef KVLLITE_TMP_A_
};
// Ties the list to the declared word count: the last key starts at word 1091 and holds 5 words,
// which gives 1096 words or 4384 bytes.
static_assert(sizeof(kvllite_tmp_param_t) == KVLLITE_TMP_PARAM_WORD_COUNT * 4);
// The offsets from here on pin landmarks along the list, written as word index times 4 bytes.
// Swapping two keys of equal width between two landmarks leaves them all true, so the order of
// such neighbours must be kept by hand.
static_assert(offsetof(kvllite_tmp_param_t, luma_comp_mode) == 1 * 4);
// 27 single-word keys come first, filling words 0 to 26.
static_assert(offsetof(kvllite_tmp_param_t, gain_thd_glb) == 27 * 4);
// Four arrays of 4 words follow the scalars: 27 + 16 = 43.
static_assert(offsetof(kvllite_tmp_param_t, base_ctrs_gain0) == 43 * 4);
// Four 29-word gain arrays lie between: 43 + 116 = 159.
static_assert(offsetof(kvllite_tmp_param_t, dark_str_cascade_glb) == 159 * 4);
// One scalar, two 17-word arrays and three more scalars precede it: 159 + 1 + 34 + 3 = 197.
static_assert(offsetof(kvllite_tmp_param_t, KC_enable) == 197 * 4);
// The switch takes one word, so its two 19-word arrays begin directly behind it.
static_assert(offsetof(kvllite_tmp_param_t, KcIn) == 198 * 4);
// KcIn and KcOut have the same length and are adjacent: 198 + 19 = 217.
static_assert(offsetof(kvllite_tmp_param_t, KcOut) == 217 * 4);
// First of three blocks with the same shape, a switch and two 5-word arrays, 11 words each; they
// end at word 268.
static_assert(offsetof(kvllite_tmp_param_t, zoom_in_adjust_switch) == 236 * 4);
// After the three blocks come three scalars, two 3-word arrays and three scalars: 236 + 33 + 3 + 6
// + 3 = 281.
static_assert(offsetof(kvllite_tmp_param_t, background_SPF_mode) == 281 * 4);
// The first array after a run of scalars; its two words end at 283.
static_assert(offsetof(kvllite_tmp_param_t, ac_decay_lut) == 282 * 4);
// The face keys fill the gap: 284 + 4 scalars + 34 + 8 + 116 = 446.
static_assert(offsetof(kvllite_tmp_param_t, beta_constraint) == 446 * 4);
// Two words, two scalars and another two words lead here from 446.
static_assert(offsetof(kvllite_tmp_param_t, kelo_nice_en) == 452 * 4);
// Last scalar before the base_pac arrays, which start at word 466.
static_assert(offsetof(kvllite_tmp_param_t, byY_lookup_curve) == 465 * 4);
// Eight arrays of 29 words separate it from the previous landmark: 466 + 232 = 698.
static_assert(offsetof(kvllite_tmp_param_t, LFFaceEn) == 698 * 4);
// Three 9-word arrays and three 10-word axes come first: 699 + 27 + 30 = 756. Each of the three
// 100-word tables from here on has as many words as two 10-point axes have combinations.
static_assert(offsetof(kvllite_tmp_param_t, csce_contrast_lv_dr_table_dark) == 756 * 4);
// The final key: 756 + 300 + 30 + 5 = 1091.
static_assert(offsetof(kvllite_tmp_param_t, csce_lf_face_gain) == 1091 * 4);
