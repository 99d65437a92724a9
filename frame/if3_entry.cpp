// Exported entry points of the older family: argument checks, then the work
// inside the caller's block.
#include "dump/dump_buff.h"
#include "frame/if3_blocks.h"
#include "frame/if3_calc.h"
#include "frame/if3_init.h"
#include "frame/override_file.h"
#include "kvl_lite_if3.h"
#include "platform/log.h"

namespace {

// Zero means success. The KVLS init body returns the same value as a literal, so the two must stay
// equal.
constexpr uint32_t KVL_IF3_OK = 0u;
constexpr uint32_t KVL_IF3_MISSING_ARGUMENT = 1u;

// The size is the compile-time sizeof of the whole block, so a caller has to ask the library it
// runs with and not keep a number from another build. A null out gives the missing-argument code
// and nothing is logged.
template <typename Block>
uint32_t report_size(kvllite_alloc_size_t* out) {
  if (out == nullptr) return KVL_IF3_MISSING_ARGUMENT;
  out->size = static_cast<uint32_t>(sizeof(Block));
  out->alignment = KVLLITE_IF3_BLOCK_ALIGNMENT;
  return KVL_IF3_OK;
}

// Init and calc report a missing argument only when a host error print is
// known to exist.
bool has_error_print(const kvllite_if3_init_in_t* in) { return in != nullptr && in->print_logE != nullptr; }
// Once init has run, print_logE in the block is never null, because kvllite_v3_init_fp puts the
// platform print there when the caller gave none. The test is false for a block that was only
// zeroed.
template <typename Block>
bool has_error_print(const Block* data) {
  return data != nullptr && data->cmn.print_logE != nullptr;
}

// The clear has to come first, as it would wipe p_tmp_param again. It also forgets the dump
// buffer's descriptor, so a used KVL or TCY block must go through its uninit before it is
// initialised again.
template <typename Block>
void prepare_for_init(Block* data) {
  kvllite_if3_clear_block(data);
  // The older family never reads the override file: it runs on the table's
  // initial content.
  data->cmn.p_tmp_param = &kvllite_tmp_param_default;
}

// The line and function name come from the entry point, so the log shows where the call came in.
// The request number is the one the block holds before the calc body runs.
void log_calc_start(const kvllite_cmn_t* cmn, const char* func, int line, int32_t raw_type, int32_t is_mock) {
  if (!kvllite_log_gate_open()) return;
  KVL_PRINT_SLOT0("[%s][%u][%lu][%lu][%d] raw_type %d is_mock %d\n\n", func, static_cast<unsigned>(cmn->cam_id),
                  static_cast<unsigned long>(cmn->user_id), static_cast<unsigned long>(cmn->mw_req_num), line,
                  raw_type, is_mock);
}

// %p in a variadic call expects a void pointer, so the typed pointers are converted here.
const void* vp(const void* p) { return p; }

}  // namespace

extern "C" {

uint32_t kvl_lite_GetAllocateSizeKVLS(kvllite_alloc_size_t* out) { return report_size<kvllite_if3_kvls_data_t>(out); }
uint32_t kvl_lite_GetAllocateSizeKVL(kvllite_alloc_size_t* out) { return report_size<kvllite_if3_kvl_data_t>(out); }
uint32_t kvl_lite_GetAllocateSizeTCY(kvllite_alloc_size_t* out) { return report_size<kvllite_if3_tcy_data_t>(out); }

uint32_t kvl_lite_InitKVLS(kvllite_if3_kvls_data_t* data, const kvllite_if3_init_in_t* in) {
  // With a null in the call fails without a message: at init the only known error print is the one
  // in the input, since the block has no callbacks yet.
  if (data == nullptr || in == nullptr) {
    if (has_error_print(in)) KVL_LOGS("kvl_lite_InitKVLS argument invalid, data:%p, in:%p\n\n", vp(data), vp(in));
    return KVL_IF3_MISSING_ARGUMENT;
  }
  prepare_for_init(data);
  // The body expects a block that is already cleared and has its override table set, so it may
  // only run after prepare_for_init.
  return kvllite_do_init_kvls_v3(data, in);
}

uint32_t kvl_lite_InitKVL(kvllite_if3_kvl_data_t* data, const kvllite_if3_init_in_t* in) {
  if (data == nullptr || in == nullptr) {
    if (has_error_print(in)) KVL_LOGS("kvl_lite_InitKVL argument invalid, data:%p, in:%p\n\n", vp(data), vp(in));
    return KVL_IF3_MISSING_ARGUMENT;
  }
  prepare_for_init(data);
  return kvllite_do_init_kvl_v3(data, in);
}

uint32_t kvl_lite_InitTCY(kvllite_if3_tcy_data_t* data, const kvllite_if3_init_in_t* in) {
  if (data == nullptr || in == nullptr) {
    if (has_error_print(in)) KVL_LOGS("kvl_lite_InitTCY argument invalid, data:%p, in:%p\n\n", vp(data), vp(in));
    return KVL_IF3_MISSING_ARGUMENT;
  }
  prepare_for_init(data);
  return kvllite_do_init_tcy_v3(data, in);
}

uint32_t kvl_lite_CalcKVLS(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in, kvllite_if3_kvls_out_t* out) {
  // Here the error print is looked up in the block, not the input. A null data therefore returns
  // silently, while a null in or out on an initialised block is logged.
  if (data == nullptr || in == nullptr || out == nullptr) {
    if (has_error_print(data)) {
      KVL_LOGS("kvl_lite_CalcKVLS argument invalid, data:%p, in:%p, out:%p\n\n", vp(data), vp(in), vp(out));
    }
    return KVL_IF3_MISSING_ARGUMENT;
  }
  log_calc_start(&data->cmn, __func__, __LINE__, in->raw_type, in->is_mock);
  return kvllite_if3_do_calc_kvls(data, in, out);
}

uint32_t kvl_lite_CalcKVL(kvllite_if3_kvl_data_t* data, kvllite_if3_kvl_in_t* in, kvllite_if3_kvl_out_t* out) {
  if (data == nullptr || in == nullptr || out == nullptr) {
    if (has_error_print(data)) {
      KVL_LOGS("kvl_lite_CalcKVL argument invalid, data:%p, in:%p, out:%p\n\n", vp(data), vp(in), vp(out));
    }
    return KVL_IF3_MISSING_ARGUMENT;
  }
  // This reads through in, so it must follow the null checks above. It also comes before
  // log_calc_start, so a frame rejected here leaves no start line.
  if (in->ae_pipe.pipe == nullptr || in->ltm_pipe.pipe == nullptr) {
    KVL_LOGS("kvl_lite_CalcKVL pipe info null, ae_pipe:%p, ltm_pipe:%p\n\n", in->ae_pipe.pipe, in->ltm_pipe.pipe);
    return KVL_IF3_MISSING_ARGUMENT;
  }
  log_calc_start(&data->cmn, __func__, __LINE__, in->flow.raw_type, in->flow.is_mock);
  return kvllite_if3_do_calc_kvl(data, in, out);
}

uint32_t kvl_lite_CalcTCY(kvllite_if3_tcy_data_t* data, kvllite_if3_tcy_in_t* in, kvllite_if3_tcy_out_t* out) {
  if (data == nullptr || in == nullptr || out == nullptr) {
    if (has_error_print(data)) {
      KVL_LOGS("kvl_lite_CalcTCY argument invalid, data:%p, in:%p, out:%p\n\n", vp(data), vp(in), vp(out));
    }
    return KVL_IF3_MISSING_ARGUMENT;
  }
  if (in->ae_pipe.pipe == nullptr || in->ltm_pipe.pipe == nullptr) {
    KVL_LOGS("kvl_lite_CalcTCY pipe info null, ae_pipe:%p, ltm_pipe:%p\n\n", in->ae_pipe.pipe, in->ltm_pipe.pipe);
    return KVL_IF3_MISSING_ARGUMENT;
  }
  log_calc_start(&data->cmn, __func__, __LINE__, in->flow.raw_type, in->flow.is_mock);
  return kvllite_if3_do_calc_tcy(data, in, out);
}

uint32_t kvl_lite_UninitKVLS(kvllite_if3_kvls_data_t* data) {
  if (data == nullptr) return KVL_IF3_MISSING_ARGUMENT;
  // Only the request number is reset. The block's memory stays with the caller, who allocated it
  // from the reported size.
  data->cmn.mw_req_num = 0u;
  return KVL_IF3_OK;
}

uint32_t kvl_lite_UninitKVL(kvllite_if3_kvl_data_t* data) {
  if (data == nullptr) return KVL_IF3_MISSING_ARGUMENT;
  data->cmn.mw_req_num = 0u;
  // The calcs' dump buffer goes with the instance, so a later init starts
  // from an empty descriptor without losing memory.
  kvllite_if4_delete_dump_buff(&data->dump_buff);
  return KVL_IF3_OK;
}

uint32_t kvl_lite_UninitTCY(kvllite_if3_tcy_data_t* data) {
  if (data == nullptr) return KVL_IF3_MISSING_ARGUMENT;
  data->cmn.mw_req_num = 0u;
  // The TCY block owns a dump buffer of its own, which must be released while the descriptor is
  // still intact; the clear in the next init would zero it.
  kvllite_if4_delete_dump_buff(&data->dump_buff);
  return KVL_IF3_OK;
}

}  // extern "C"
