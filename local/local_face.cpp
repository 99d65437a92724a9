#include "local/local_face.h"

void kvllite_init_local_face(kvllite_cmn_t*, kvllite_local_face_state_t*, const kvllite_local_face_in_t*, kvllite_local_face_out_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_local_face(kvllite_cmn_t*, kvllite_local_face_state_t*, const kvllite_local_face_in_t*, kvllite_local_face_out_t* const*, const kvllite_flow_info_t*) {}
