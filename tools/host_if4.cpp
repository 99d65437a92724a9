#include <cstdio>

#include "host_scene.h"
#include "kvllite_if4.h"

int run_if4_scene(const HostOptions& opt) {
  kvllite_if4_item_list_t none{0, nullptr};
  kvllite_if4_initdip(opt.cam_id, opt.user_id, &none);
  kvllite_if4_deletedip(opt.cam_id, opt.user_id);
  std::printf("if4: init and delete\n");
  return 0;
}
