// Per-camera exposure request queues and the two EV ratios of a camera
// switch: the exposure preprocessor queues the latest AE result of up to ten
// cameras per frame and, on the first frame after a switch, compares the old
// and the new camera's exposure at the frame before the switch.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_if4_ae_t;
struct kvllite_prepro_ae_t;

inline constexpr uint32_t KVLLITE_AE_QUEUE_ENTRIES = 30u;
inline constexpr uint32_t KVLLITE_AE_QUEUE_CAMS = 10u;  // camera ids 0..9

struct kvllite_ae_req_entry_t {
  uint32_t req_num;
  uint32_t tonegain;
  uint32_t hdr_ratio;  // x1000
  int32_t ne_ev_idx;   // NE exposure index x1000
};
static_assert(sizeof(kvllite_ae_req_entry_t) == 16);

// A ring of 30 entries: rear is the newest slot, size the valid count, front
// the oldest slot (advanced only on overflow).
struct kvllite_ae_req_queue_t {
  kvllite_ae_req_entry_t entries[KVLLITE_AE_QUEUE_ENTRIES];
  uint32_t front;
  uint32_t rear;
  uint32_t size;
};
static_assert(sizeof(kvllite_ae_req_queue_t) == 492);
static_assert(offsetof(kvllite_ae_req_queue_t, front) == 480);

// Queues every camera's request of the host AE record that is not already the
// newest entry of its queue.
void kvllite_ae_req_enqueue(const kvllite_cmn_t* cmn, kvllite_ae_req_queue_t queues[KVLLITE_AE_QUEUE_CAMS],
                            const kvllite_if4_ae_t* host_ae);

// The entry of camera cam's queue that serves request req: the newest entry
// with that number, else the newest entry below it, else the newest entry.
// cam must be below KVLLITE_AE_QUEUE_CAMS.
const kvllite_ae_req_entry_t* search_in_queue(const kvllite_cmn_t* cmn, const kvllite_ae_req_queue_t* queues,
                                              uint32_t cam, uint32_t req);

// The two camera-switch ratios into the exposure record, from the source
// camera and the switch request number of the common record.
void kvllite_ae_switch_ratios(const kvllite_cmn_t* cmn, const kvllite_ae_req_queue_t queues[KVLLITE_AE_QUEUE_CAMS],
                              kvllite_prepro_ae_t* rec);
