// The two dispatch modes of kvllite_if4_calcdip: dip1, dip2 and dip0 with the
// copies between them (mode 0), or the combined dip3 (mode 1); around the
// passes the RPX and ALGODATA dump writes and, at the end of the frame, the
// brightness estimate and the per-frame property re-read.
#pragma once

#include <cstdint>

struct kvllite_if4_handle;

// Mode log names.
inline constexpr const char* KVLLITE_IF4_MODE0_NAME = "kvllite_if4_calcdip_flowdip012";
inline constexpr const char* KVLLITE_IF4_MODE1_NAME = "kvllite_if4_calcdip_flowdip3";

void kvllite_if4_calcdip_flowdip012(kvllite_if4_handle* h, bool kvl_buf, bool aitm_buf);
void kvllite_if4_calcdip_flowdip3(kvllite_if4_handle* h, bool kvl_buf, bool aitm_buf);
