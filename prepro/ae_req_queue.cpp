#include "prepro/ae_req_queue.h"

#include "frame/cmn.h"
#include "prepro/ae.h"

void kvllite_ae_req_enqueue(const kvllite_cmn_t* /*cmn*/, kvllite_ae_req_queue_t /*queues*/[KVLLITE_AE_QUEUE_CAMS],
                            const kvllite_if4_ae_t* /*host_ae*/) {}
const kvllite_ae_req_entry_t* search_in_queue(const kvllite_cmn_t* /*cmn*/, const kvllite_ae_req_queue_t* queues,
                                              uint32_t cam, uint32_t /*req*/) {
  return &queues[cam].entries[0];
}
void kvllite_ae_switch_ratios(const kvllite_cmn_t* /*cmn*/,
                              const kvllite_ae_req_queue_t /*queues*/[KVLLITE_AE_QUEUE_CAMS],
                              kvllite_prepro_ae_t* /*rec*/) {}
