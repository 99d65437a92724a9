/*
 * Builds the face record of a frame from the host's face item and the exposure, pipe, metering and
 * frame records. The calc entry gathers its pointers in a context shared by the steps, scales and
 * selects the boxes, runs the luma steps, then the areas and block maps, and last the in/out
 * counters. Later steps read what earlier ones left in the record and the state block, so their
 * order matters. The state ties a frame to the one before it, so calls must come in frame order;
 * frame number 0 restarts the find, lost and in/out values.
 */
#include "prepro/fd.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "kvllite_if4.h"
#include "platform/fixed_point.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/fd_luma.h"
#include "prepro/fd_maps.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"

// The calc entry copies whole byte spans between the host item and the record, so a shift in
// either layout has to stop the build.
static_assert(KVLLITE_IF4_FD_MAX_FACES == KVLLITE_FD_FACES);
static_assert(offsetof(kvllite_if4_fd_t, left) == offsetof(kvllite_prepro_fd_t, boxes));
// The host item has its raw boxes where the record has face_v_wt, so the block copy must end at
// this offset.
static_assert(offsetof(kvllite_if4_fd_t, raw_left) == offsetof(kvllite_prepro_fd_t, face_v_wt));

namespace {

// Face group words.
constexpr int32_t kNoBoxScaling = 373;  // bit 0
constexpr int32_t kEnlrgMode = 340;
constexpr int32_t kNonSmthEn = 341;
// This word and the next are read in this file just for the closing log line.
constexpr int32_t kMultiface = 3;
constexpr int32_t kUseSmallmap = 2;
// Hold time of the face in/out state in frames when the tuning gives none.
constexpr int32_t kDefaultInterval = 30;
// Lost frames that face_kvl_in bridges.
constexpr int32_t kKvlInBridge = 3;
// Mirroring takes 12 minus the index: 3 becomes 9, and 12 becomes 0.
constexpr int32_t kRotationMirror = 12;
// Layers of the scale pyramid from which the lower layers are half, not a
// quarter, of the full size.
constexpr int32_t kManyLayers = 6;

// The sizes come from the destination, so each source array must hold at least 15 words.
void copy_boxes(kvllite_fd_boxes_t* dst, const int32_t* left, const int32_t* top, const int32_t* right,
                const int32_t* bottom) {
  std::memcpy(dst->left, left, sizeof(dst->left));
  std::memcpy(dst->top, top, sizeof(dst->top));
  std::memcpy(dst->right, right, sizeof(dst->right));
  std::memcpy(dst->bottom, bottom, sizeof(dst->bottom));
}

// The product is formed in 64 bits and then limited, so a huge host coordinate cannot wrap:
// 600000000 times 4 ends at 2147483647.
void scale_boxes(kvllite_fd_boxes_t* b, int32_t ds) {
  for (int32_t* a : {b->left, b->top, b->right, b->bottom})
    for (int32_t k = 0; k < KVLLITE_FD_FACES; ++k) a[k] = kvllite_sat_i32(int64_t{a[k]} * ds);
}

// Boxes arrive in the coordinates of the layer they were detected on; lower
// scale layers of the pyramid are a quarter (few layers) or half the size.
int32_t ds_factor(const kvllite_fd_ctx_t* c) {
  if (c->flow->scale_index == 0) return 1;
  // With a non-zero scale index, five layers in total give a factor of 4 and six give 2.
  return c->flow->total_scale_no < kManyLayers ? 4 : 2;
}

// Copies the boxes from the record into the state as areas, together with the rotation index,
// mirrored when the enlargement word is 3. It needs rec->boxes in final form, and it writes just
// the entries below the limited face count, so fd_rip entries beyond that keep older values.
void face_roi_check(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_t* rec = c->rec;
  kvllite_prepro_fd_state_t* st = c->st;
  KVL_LOGC(c->cmn, "kvl_width: %d, kvl_height: %d\n", c->kvl_width, c->kvl_height);
  const int32_t mode = face_word(c->cmn, kEnlrgMode);
  // The host count is limited to the size of fd_area: -1 gives no pass through the loop, 15 gives
  // nine.
  const int32_t n = rec->face_num < 0 ? 0 : (rec->face_num > KVLLITE_FD_AREAS ? KVLLITE_FD_AREAS : rec->face_num);
  for (int32_t k = 0; k < n; ++k) {
    st->fd_area[k] = {rec->boxes.left[k], rec->boxes.right[k], rec->boxes.top[k], rec->boxes.bottom[k]};
    const int32_t rip = rec->landmark_rip[k];
    // A host index far outside 0..12 stays outside the table when mirrored.
    st->fd_rip[k] = mode == 3 ? kvllite_sat_i32(int64_t{kRotationMirror} - rip) : rip;
    // Every face is accepted: its size, position and confidence checks are
    // fixed to pass. The line carries the check's name and its three
    // results.
    KVL_LOGCN(c->cmn, "isFDValid", "isFDValid check %d, %d, %d\n",
              1, 1, 1);
    KVL_LOGC(c->cmn,
             "face_num: %d, face: %d, kvl_w: %d, kvl_h: %d, left: %d, right: %d, top: %d, bottom: %d, landmark_rip: "
             "%d/%d, valid: %d\n",
             rec->face_num, k, c->kvl_width, c->kvl_height, st->fd_area[k].left, st->fd_area[k].right,
             st->fd_area[k].top, st->fd_area[k].bottom, rip, st->fd_rip[k], 1);
  }
  // This looks at the host's face count alone; is_face plays no part here.
  st->fd_valid = rec->face_num >= 1 ? 1 : 0;
}

// Turns the presence of a face into a pair of run counters and an in/out state. The state becomes
// 1 when a face appears and -1 when it goes, holds for the tuned interval, and then returns to 0.
// A run of one kind clears the counter of the other.
void face_state_update(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_t* rec = c->rec;
  kvllite_prepro_fd_state_t* st = c->st;
  const kvllite_frame_common_t* fc = c->fc;
  if (fc->kvl_frame_no == 0u) {
    st->face_find_cnt = 0;
    st->face_lost_cnt = 0;
    st->face_in_out_state = 0;
    KVL_LOGC(c->cmn, "first frame init, face_find_cnt:%d, face_lost_cnt:%d, face_in_out_state:%d\n",
             st->face_find_cnt, st->face_lost_cnt, st->face_in_out_state);
  }
  // The host's count and the pipe's is_face must agree, so a box that the pipe does not confirm is
  // treated as no face.
  const bool present = rec->face_num >= 1 && rec->is_face >= 1;
  if (present) {
    // The state is set just on the first frame of a run; setting it again later would undo the
    // return to 0 below.
    if (st->face_find_cnt == 0) st->face_in_out_state = 1;
    // Limiting the sum keeps a very long run from wrapping to a negative count, which would look
    // like a new start.
    st->face_find_cnt = kvllite_sat_i32(int64_t{st->face_find_cnt} + 1);
    st->face_lost_cnt = 0;
    // Updated only while a face is present, so after a loss it still holds the luma of the last
    // frame that had one.
    st->face_in_out_face_y_gma = rec->face_y;
    KVL_LOGC(c->cmn,
             "get face, face_find_cnt:%d, face_lost_cnt:%d, face_in_out_state:%d,    face_num:%d, is_face:%d, "
             "fd_y:%d,    is_person:%d, ae_face_v:%d, face_v_weight:%d\n",
             st->face_find_cnt, st->face_lost_cnt, st->face_in_out_state, rec->face_num, rec->is_face, rec->face_y,
             rec->is_person, st->ae_face_v[0], rec->face_v_wt[0]);
  } else if (st->face_find_cnt >= 1 || st->face_lost_cnt >= 1) {
    // The find counter is still non-zero on the first lost frame only, so this test must come
    // before the counter is cleared.
    if (st->face_find_cnt >= 1) st->face_in_out_state = -1;
    st->face_find_cnt = 0;
    st->face_lost_cnt = kvllite_sat_i32(int64_t{st->face_lost_cnt} + 1);
    // Refreshed on each lost frame and held once the face is back.
    st->face_in_out_mt = bceint_rsv(c->cmn, 40, 15) == 1 ? c->metering->glb_ref_pt : c->pipe->mid_tone;
    KVL_LOGC(c->cmn, "lost face, face_find_cnt:%d, face_lost_cnt:%d, face_in_out_state:%d,    face_num:%d\n",
             st->face_find_cnt, st->face_lost_cnt, st->face_in_out_state, rec->face_num);
  } else {
    st->face_in_out_state = 0;
    KVL_LOGC(c->cmn,
             "Face not yet appear, face_find_cnt:%d, face_lost_cnt:%d, face_in_out_state:%d,    face_num:%d, "
             "is_face:%d, fd_y:%d,    is_person:%d, ae_face_v:%d, face_v_weight:%d\n",
             st->face_find_cnt, st->face_lost_cnt, st->face_in_out_state, rec->face_num, rec->is_face, rec->face_y,
             rec->is_person, st->ae_face_v[0], rec->face_v_wt[0]);
  }
  const int32_t tuned = bceint_rsv(c->cmn, 41, 16);
  const int32_t interval = tuned < 1 ? kDefaultInterval : tuned;
  // The comparison is strict: with an interval of 30 the state holds through the 30th frame of a
  // run and is 0 from the 31st. A one-shot frame clears it at once, and it then stays 0 until the
  // next appearance or loss.
  if (fc->is_one_shot == 1u || st->face_find_cnt > interval || st->face_lost_cnt > interval) st->face_in_out_state = 0;
  KVL_LOGC(c->cmn, "face_in_out_state:%d, face_in_out_face_y_gma:%d, face_in_out_mt:%d, interval:%d, is_capture:%d\n",
           st->face_in_out_state, st->face_in_out_face_y_gma, st->face_in_out_mt, interval, fc->is_one_shot);

  const uint32_t ae_stable = c->ae_item->ae_stable;
  // Counts frames in a row; a value other than 1 starts it over.
  st->ae_stable_cnt = ae_stable == 1u ? kvllite_sat_i32(int64_t{st->ae_stable_cnt} + 1) : 0;
  st->tnr_frame_no = kvllite_sat_i32(int64_t{st->tnr_frame_no} + 1);
  KVL_LOGC(c->cmn, "face_num:%d, face_find_cnt:%d, face_lost_cnt:%d, ae_stable:%d(%d), tnr_frame_no:%d\n",
           rec->face_num, st->face_find_cnt, st->face_lost_cnt, ae_stable, st->ae_stable_cnt, st->tnr_frame_no);

  const bool kvl_in_if = st->face_find_cnt >= 1 && c->pipe->ctrl_enable >= 1;
  // When neither condition is true, the flag and its count hold. That carries a face through three
  // lost frames, with the fourth clearing both, and it also applies when a face is present but
  // ctrl_enable is below 1.
  const bool kvl_in_drop = !kvl_in_if && st->face_lost_cnt > kKvlInBridge;
  if (kvl_in_if) {
    st->face_kvl_in = 1;
    st->face_kvl_in_cnt = kvllite_sat_i32(int64_t{st->face_kvl_in_cnt} + 1);
  } else if (kvl_in_drop) {
    st->face_kvl_in = 0;
    st->face_kvl_in_cnt = 0;
  }
  KVL_LOGC(c->cmn, "face_kvl_in:%d %d(if) %d(else if)\n", st->face_kvl_in, kvl_in_if ? 1 : 0, kvl_in_drop ? 1 : 0);

  // Copied out after the reset, interval and bridging decisions, so the record gets this frame's
  // final values.
  rec->face_find_cnt = st->face_find_cnt;
  rec->face_lost_cnt = st->face_lost_cnt;
  rec->face_in_out_state = st->face_in_out_state;
  rec->face_in_out_mt = st->face_in_out_mt;
  rec->tnr_frame_no = st->tnr_frame_no;
  rec->face_kvl_in = st->face_kvl_in;
  rec->face_kvl_in_cnt = st->face_kvl_in_cnt;
}

}  // namespace

// Leaves the state as it is; the calc entry does its own restart at frame number 0.
void kvllite_if4_fd_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/,
                         kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_fd_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow) {
  kvllite_fd_ctx_t ctx{};
  ctx.cmn = cmn;
  ctx.flow = flow;
  ctx.st = static_cast<kvllite_prepro_fd_state_t*>(state);
  ctx.rec = out != nullptr ? static_cast<kvllite_prepro_fd_t*>(out[0]) : nullptr;
  // The block must have nine readable entries, because all are loaded before one is tested.
  if (in != nullptr) {
    ctx.fd = static_cast<const kvllite_if4_fd_t*>(in[0]);
    ctx.ae_item = static_cast<const kvllite_if4_ae_t*>(in[1]);
    ctx.crop = static_cast<const kvllite_if4_crop_t*>(in[2]);
    ctx.host_flow = static_cast<const kvllite_if4_calc_flow_t*>(in[3]);
    ctx.ae = static_cast<const kvllite_prepro_ae_t*>(in[4]);
    ctx.pipe = static_cast<const kvllite_prepro_pipe_t*>(in[5]);
    ctx.fc = static_cast<const kvllite_frame_common_t*>(in[6]);
    ctx.metering = static_cast<const kvllite_prepro_metering_t*>(in[7]);
    ctx.stat = static_cast<const kvllite_if4_stat_t*>(in[8]);
  }
  // One missing item ends the call before the state is touched, so the counters do not advance for
  // that frame.
  if (ctx.fd == nullptr || ctx.ae_item == nullptr || ctx.crop == nullptr || ctx.host_flow == nullptr ||
      ctx.ae == nullptr || ctx.pipe == nullptr || ctx.fc == nullptr || ctx.metering == nullptr ||
      ctx.stat == nullptr || ctx.rec == nullptr || ctx.st == nullptr || flow == nullptr) {
    KVL_LOGC(cmn, "missing face input, record or state, face record unchanged\n");
    return;
  }
  ctx.kvl_width = ctx.crop->kvl_width;
  ctx.kvl_height = ctx.crop->kvl_height;
  const kvllite_fd_ctx_t* c = &ctx;
  kvllite_prepro_fd_t* rec = c->rec;
  kvllite_prepro_fd_state_t* st = c->st;
  const kvllite_if4_fd_t* fd = c->fd;

  // Scaling works on these state copies, which leaves the host item as it came.
  copy_boxes(&st->box_smooth, fd->left, fd->top, fd->right, fd->bottom);
  copy_boxes(&st->box_non_smooth, fd->raw_left, fd->raw_top, fd->raw_right, fd->raw_bottom);
  // Bit 0 of the tuning word, or a capture frame, keeps the boxes in the host's own coordinates.
  if ((face_word(c->cmn, kNoBoxScaling) & 1) == 0 && c->host_flow->is_capture == 0u) {
    const int32_t ds = ds_factor(c);
    KVL_LOGC(c->cmn, "ds_factor %d\n", ds);
    scale_boxes(&st->box_smooth, ds);
    scale_boxes(&st->box_non_smooth, ds);
  }

  // The two copies cover bytes 0 to 307 and 548 to 1747. The gap is the boxes, which come from the
  // state because they are already scaled there.
  std::memcpy(rec, fd, offsetof(kvllite_prepro_fd_t, boxes));
  std::memcpy(&rec->rsv548, &fd->rsv548,
              offsetof(kvllite_prepro_fd_t, face_v_wt) - offsetof(kvllite_prepro_fd_t, rsv548));
  rec->boxes = st->box_smooth;
  const int32_t adb = prop_info(c->cmn)->fd_non_smooth;
  const int32_t db = face_word(c->cmn, kNonSmthEn);
  if (adb == 1 || db == 1) {
    rec->boxes = st->box_non_smooth;
    KVL_LOGC(c->cmn, "KVL use non-smooth FD, adb:fd_non_smooth: %d, db:LFFDNonSmthEn: %d\n", adb, db);
  }

  // The map test and the state update below read is_face from the record, so it has to be in place
  // before them.
  rec->is_face = c->pipe->is_face;
  rec->is_person = c->pipe->is_person;
  rec->pipe_face_word = c->pipe->pipe_face_word;

  // The state update stores face_y from the record, a word that the copies above do not fill, so
  // the luma steps come first.
  fd_ae_face_luma(c);
  check_ltm_curve(c);
  fdv_after_ltm(c);
  decide_fd_v(c);
  fdy_preprocess(c);

  // The map step is skipped when is_face is below 1, and without this clearing the record would
  // then carry the maps of an earlier face.
  std::memset(rec->face_dist_map, 0, sizeof(rec->face_dist_map));
  std::memset(rec->face_glb_perc_map, 0, sizeof(rec->face_glb_perc_map));
  std::memset(rec->is_face_blk, 0, sizeof(rec->is_face_blk));
  std::memset(rec->is_face_blk_mean, 0, sizeof(rec->is_face_blk_mean));
  std::memset(rec->rsv2684, 0, sizeof(rec->rsv2684));
  // Reserved words read 0; a restored record must not carry its bytes on.
  rec->rsv1780 = 0;
  rec->rsv1788 = 0;
  // Cleared first because face_roi_check writes no more areas than there are faces.
  std::memset(st->fd_area, 0, sizeof(st->fd_area));
  // This is 1.0 in Q10, so the term is neutral unless a later step changes it.
  rec->small_face_term = KVLLITE_Q10_ONE;
  // This map is carried from frame to frame on purpose, so only frame number 0 clears it.
  if (c->fc->kvl_frame_no == 0u) std::memset(st->prev_is_face_blk, 0, sizeof(st->prev_is_face_blk));

  face_roi_check(c);
  if (rec->is_face >= 1) kvllite_fd_maps(c);
  // Runs whether or not a face was found, since lost frames have to be counted too.
  face_state_update(c);

  KVL_LOGC(c->cmn,
           "[precheck_preprocess_fd] FD: face_num/is_face/is_person/face_v/face_v_weight(multi/fdvpipe:%d/%d)=%d/%d/%d/"
           "%d,%d,%d/%d,%d,%d, Smoothed FD left/top/right/bottom=%d/%d/%d/%d\n",
           face_word(c->cmn, kMultiface), face_word(c->cmn, kUseSmallmap), rec->face_num, rec->is_face,
           rec->is_person, st->ae_face_v[0], st->ae_face_v[1], st->ae_face_v[2], rec->face_v_wt[0],
           rec->face_v_wt[1], rec->face_v_wt[2], st->box_smooth.left[0], st->box_smooth.top[0],
           st->box_smooth.right[0], st->box_smooth.bottom[0]);
}
