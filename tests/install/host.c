/* A tiny camera host in C, built against the installed tree only: the public
 * headers, the CMake package or pkg-config file, and vizeve_kvllite.so. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvl_lite_if3.h"
#include "kvllite_common.h"
#include "kvllite_if4.h"

/* Takes one KVLS block through its whole life in memory the host allocates, then asks for the
   sizes of the KVL and TCY blocks. The callback here drops its message and serves all three print
   slots. The exit code is 0 only when every checked call returned 0 and every size came back
   nonzero. */
static int quiet_print(int32_t enable, const char* tag, const char* text) {
  (void)enable;
  (void)tag;
  (void)text;
  return 0;
}

int main(void) {
  kvllite_alloc_size_t sz;
  memset(&sz, 0, sizeof(sz));
  if (kvl_lite_GetAllocateSizeKVLS(&sz) != 0u || sz.size == 0u || sz.alignment == 0u) {
    fprintf(stderr, "size query failed\n");
    return 1;
  }
  /* Rounds up to a multiple of the alignment, as C11 asks of aligned_alloc: size 100 with
     alignment 64 gives 163 / 64 * 64 = 128. */
  size_t bytes = (sz.size + sz.alignment - 1u) / sz.alignment * sz.alignment;
  void* block = aligned_alloc(sz.alignment, bytes);
  if (block == NULL) return 1;
  memset(block, 0, bytes);
  kvllite_if3_kvls_data_t* data = (kvllite_if3_kvls_data_t*)block;

  kvllite_if3_init_in_t init;
  memset(&init, 0, sizeof(init));
  init.platform = "v5";
  init.print = quiet_print;
  init.print_logE = quiet_print;
  init.print_logPLU = quiet_print;
  if (kvl_lite_InitKVLS(data, &init) != 0u) {
    fprintf(stderr, "init failed\n");
    return 1;
  }
  kvllite_if3_kvls_in_t in;
  memset(&in, 0, sizeof(in));
  in.is_mock = 1; /* default settings only */
  kvllite_if3_kvls_out_t out;
  memset(&out, 0, sizeof(out));
  /* The result is checked only after uninit and free, so a failed calc still releases the block. */
  uint32_t calc_rc = kvl_lite_CalcKVLS(data, &in, &out);
  uint32_t uninit_rc = kvl_lite_UninitKVLS(data);
  free(block);
  kvllite_alloc_size_t kvl, tcy;
  memset(&kvl, 0, sizeof(kvl));
  memset(&tcy, 0, sizeof(tcy));
  /* The chain stops at the first failure; sizes not yet queried then print as the zeros set above. */
  if (calc_rc != 0u || uninit_rc != 0u || kvl_lite_GetAllocateSizeKVL(&kvl) != 0u || kvl.size == 0u ||
      kvl_lite_GetAllocateSizeTCY(&tcy) != 0u || tcy.size == 0u) {
    fprintf(stderr, "calls failed: calc %u uninit %u, KVL block %u, TCY block %u bytes\n", calc_rc, uninit_rc,
            (unsigned)kvl.size, (unsigned)tcy.size);
    return 1;
  }
  printf("vizeve_kvllite host: KVLS, KVL and TCY blocks sized, KVLS block through init, calc and uninit\n");
  return 0;
}
