#include "regout/if3_exif_adaptor.h"

void adaptor_exif_init(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*, const kvllite_flow_info_t*) {}
void adaptor_exif_calc(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*, const kvllite_flow_info_t*) {}
void adaptor_exif_action(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*) {}
