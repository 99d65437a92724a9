#include "regout/exif_if4.h"

void kvllite_if4_exif_calc(const kvllite_cmn_t*, void*, void* const*, void* const*, const kvllite_flow_info_t*) {}
