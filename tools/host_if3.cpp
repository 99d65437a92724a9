#include <cstdio>

#include "host_scene.h"
#include "kvl_lite_if3.h"

int run_if3_scene(const HostOptions&) {
  std::printf("if3: nothing yet\n");
  return 0;
}
