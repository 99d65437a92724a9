// Command-line camera host (grows with the system).
#include <cstdio>

#include "kvllite_if4.h"

int main() {
  kvllite_if4_item_list_t none{0, nullptr};
  kvllite_if4_initdip(0, 1, &none);
  kvllite_if4_deletedip(0, 1);
  std::printf("done\n");
  return 0;
}
