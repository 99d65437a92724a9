#include "prepro/ae_req_queue.h"

#include <cmath>

#include "core/cmn.h"
#include "kvllite_if4.h"
#include "platform/log.h"
#include "prepro/ae.h"

static_assert(KVLLITE_IF4_AE_QUEUE_LEN == KVLLITE_AE_QUEUE_CAMS);

// Enqueue and ratio lines are steps of the exposure preprocessor and carry
// its name in the function's place, whichever of the queue's helpers prints
// them: a reader of the log finds them under the step that asked for them,
// between the preprocessor's other lines, and a test of the step can pick
// them out by that prefix.
constexpr const char* kAeCalcName = "kvllite_if4_ae_calc";

namespace {

// Ring positions as the queue is used: a queue restored from a dump may hold
// any words, so positions are taken modulo the ring and the count is held to
// its capacity before any entry is addressed.
struct ring_pos_t {
  uint32_t front;
  uint32_t rear;
  uint32_t size;
};

ring_pos_t ring_pos(const kvllite_ae_req_queue_t* q) {
  ring_pos_t p;
  p.front = q->front % KVLLITE_AE_QUEUE_ENTRIES;
  p.rear = q->rear % KVLLITE_AE_QUEUE_ENTRIES;
  p.size = q->size > KVLLITE_AE_QUEUE_ENTRIES ? KVLLITE_AE_QUEUE_ENTRIES : q->size;
  return p;
}

char match_mark(const kvllite_ae_req_entry_t* e, int64_t want) {
  return static_cast<int64_t>(e->req_num) == want ? 'O' : 'X';
}

// A ratio that cannot be formed (a zero factor, an overflow) leaves the
// exposure as it is.
float finite_or_one(double v) {
  const float f = static_cast<float>(v);
  return std::isfinite(f) ? f : 1.0f;
}

}  // namespace

void kvllite_ae_req_enqueue(const kvllite_cmn_t* cmn, kvllite_ae_req_queue_t queues[KVLLITE_AE_QUEUE_CAMS],
                            const kvllite_if4_ae_t* host_ae) {
  for (uint32_t k = 0; k < KVLLITE_AE_QUEUE_CAMS; ++k) {
    const uint32_t r = host_ae->ae_req_num_multicam[k];
    if (r == 0u) continue;
    kvllite_ae_req_queue_t* q = &queues[k];
    ring_pos_t p = ring_pos(q);
    if (p.size > 0u && q->entries[p.rear].req_num == r) continue;
    if (p.size == KVLLITE_AE_QUEUE_ENTRIES) {
      p.front = (p.front + 1u) % KVLLITE_AE_QUEUE_ENTRIES;
      p.size = KVLLITE_AE_QUEUE_ENTRIES - 1u;
    }
    p.rear = (p.rear + 1u) % KVLLITE_AE_QUEUE_ENTRIES;
    q->entries[p.rear] = {r, host_ae->ae_tonegain_multicam[k], host_ae->ae_hdr_ratio_multicam[k],
                          host_ae->ae_ne_ev_idx_multicam[k]};
    p.size += 1u;
    q->front = p.front;
    q->rear = p.rear;
    q->size = p.size;
    KVL_LOGCN(cmn, kAeCalcName, "enqueue[%d][%u/%d] req_num(%u)\n", static_cast<int>(k), q->size,
             static_cast<int>(KVLLITE_AE_QUEUE_ENTRIES), r);
  }
}

const kvllite_ae_req_entry_t* search_in_queue(const kvllite_cmn_t* cmn, const kvllite_ae_req_queue_t* queues,
                                              uint32_t cam, uint32_t req) {
  const kvllite_ae_req_queue_t* q = &queues[cam];
  const ring_pos_t p = ring_pos(q);
  if (kvllite_log_gate_open()) {
    const kvllite_ae_req_entry_t* e = q->entries;
    KVL_LOGCN(cmn, kAeCalcName,
             "queue: %d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d\n\n",
             e[0].req_num, e[1].req_num, e[2].req_num, e[3].req_num, e[4].req_num, e[5].req_num, e[6].req_num,
             e[7].req_num, e[8].req_num, e[9].req_num, e[10].req_num, e[11].req_num, e[12].req_num, e[13].req_num,
             e[14].req_num, e[15].req_num, e[16].req_num, e[17].req_num, e[18].req_num, e[19].req_num,
             e[20].req_num, e[21].req_num, e[22].req_num, e[23].req_num, e[24].req_num, e[25].req_num,
             e[26].req_num, e[27].req_num, e[28].req_num, e[29].req_num);
    KVL_LOGCN(cmn, kAeCalcName, "queue->size: %u queue->rear: %u queue->front: %u\n\n", q->size, q->rear, q->front);
  }
  for (uint32_t i = 0; i < p.size; ++i) {
    const kvllite_ae_req_entry_t* e = &q->entries[(p.rear + KVLLITE_AE_QUEUE_ENTRIES - i) % KVLLITE_AE_QUEUE_ENTRIES];
    if (e->req_num == req) {
      KVL_LOGCN(cmn, kAeCalcName, "find req_num(%d) in queue[%d]\n", req, cam);
      return e;
    }
    if (e->req_num < req) {
      KVL_LOGCN(cmn, kAeCalcName, "Did not find req_num(%d) in queue[%d], so choose req_num(%u)\n", req, cam, e->req_num);
      return e;
    }
  }
  const kvllite_ae_req_entry_t* newest = &q->entries[p.rear];
  KVL_LOGCN(cmn, kAeCalcName, "Did not find req_num(%d) in queue[%d], so choose req_num(%u)\n", req, cam, newest->req_num);
  return newest;
}

void kvllite_ae_switch_ratios(const kvllite_cmn_t* cmn, const kvllite_ae_req_queue_t queues[KVLLITE_AE_QUEUE_CAMS],
                              kvllite_prepro_ae_t* rec) {
  const uint32_t cam_a = cmn->sync_src_cam_id;
  const uint32_t cam_b = cmn->cam_id;
  if (cam_a >= KVLLITE_AE_QUEUE_CAMS || cam_b >= KVLLITE_AE_QUEUE_CAMS) {
    KVL_LOGCN(cmn, kAeCalcName, "camera id %u or %u has no request queue, EV ratios set to 1.0\n", cam_a, cam_b);
    rec->sat_different_cam_ev_diff_lnr = 1.0f;
    rec->sat_different_frame_ev_diff_lnr = 1.0f;
    return;
  }
  // The switch frame's request number, read as a signed 32-bit number; the
  // frame before it is taken in 64 bits so that it cannot wrap.
  const int64_t r = static_cast<int32_t>(static_cast<uint32_t>(cmn->sync_mw_req_num));
  const int64_t r_prev = r - 1;
  const kvllite_ae_req_entry_t* a = search_in_queue(cmn, queues, cam_a, static_cast<uint32_t>(r_prev));
  const kvllite_ae_req_entry_t* b1 = search_in_queue(cmn, queues, cam_b, static_cast<uint32_t>(r_prev));
  const kvllite_ae_req_entry_t* b = search_in_queue(cmn, queues, cam_b, static_cast<uint32_t>(r));
  KVL_LOGCN(cmn, kAeCalcName, "(A T-1)query/get cam[%d] req[%d]/[%d] %c\n", cam_a, static_cast<int>(r_prev), a->req_num,
           match_mark(a, r_prev));
  KVL_LOGCN(cmn, kAeCalcName, "(B T-1)query/get cam[%d] req[%d]/[%d] %c\n", cam_b, static_cast<int>(r_prev), b1->req_num,
           match_mark(b1, r_prev));
  KVL_LOGCN(cmn, kAeCalcName, "(B   T)query/get cam[%d] req[%d]/[%d] %c\n", cam_b, static_cast<int>(r), b->req_num,
           match_mark(b, r));

  float cam_ratio = 1.0f;
  if (a->tonegain != 0u && b1->tonegain != 0u && a->hdr_ratio != 0u && b1->hdr_ratio != 0u) {
    cam_ratio = (static_cast<float>(a->tonegain) / static_cast<float>(b1->tonegain)) *
                static_cast<float>(b1->hdr_ratio) / static_cast<float>(a->hdr_ratio);
    if (!std::isfinite(cam_ratio)) cam_ratio = 1.0f;
  }
  rec->sat_different_cam_ev_diff_lnr = cam_ratio;
  KVL_LOGCN(cmn, kAeCalcName, "(A T-1 -> B T-1) sat_different_cam_ev_diff_lnr(%.1f)= (%u/%u)*(%u/%u)\n",
           static_cast<double>(cam_ratio), a->tonegain, b1->tonegain, b1->hdr_ratio, a->hdr_ratio);

  const int64_t d = static_cast<int64_t>(b->ne_ev_idx) - static_cast<int64_t>(b1->ne_ev_idx);
  rec->sat_different_frame_ev_diff_lnr = finite_or_one(std::pow(2.0, static_cast<double>(d) / -1000.0));
  KVL_LOGCN(cmn, kAeCalcName, "(B T-1 -> B T) sat_different_frame_ev_diff_lnr(%.1f)= 2^(-(%d-%d)/1000)\n",
           static_cast<double>(rec->sat_different_frame_ev_diff_lnr), b->ne_ev_idx, b1->ne_ev_idx);
}
