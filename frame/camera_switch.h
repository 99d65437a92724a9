// Link between the cameras of one user id: which camera last ran the dip
// calculation. Runs under the pool mutex.
#pragma once

struct kvllite_pool_slot_t;

// Called by memory_select_sync with the pool mutex held, for the live slot
// whose handle it is about to return.
void kvllite_sync_link_locked(kvllite_pool_slot_t* slot);
