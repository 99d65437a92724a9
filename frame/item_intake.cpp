/*
 * Moves records between a host's item list and the places named in a table that the caller passes
 * in. Both directions look up an item's type, run its size through one shared rule and copy the
 * number of bytes that rule grants; they differ in copy direction and log lines. Problems are
 * logged and the item skipped, so the caller gets no status back. The camera record serves for log
 * prefixes and holds the text of the latest size mismatch.
 */
#include "frame/item_intake.h"

#include <cstdio>
#include <cstring>

#include "core/cmn.h"
#include "core/record_copy.h"
#include "platform/log.h"

namespace {

// Prefix arguments of a line about the record, under the caller's name.
#define KVL_ITEM_ARGS_(cmn, func)                                                                 \
  (func), static_cast<unsigned>((cmn)->cam_id), static_cast<unsigned long>((cmn)->user_id), \
      static_cast<unsigned long>((cmn)->mw_req_num), __LINE__

// Linear scan: if a type stands in two rows, the first one wins. Null tells the callers to warn
// and go on with the next item.
const kvllite_item_row_t* find_place(const kvllite_item_row_t* table, std::size_t rows, int32_t type) {
  for (std::size_t r = 0; r < rows; ++r) {
    if (table[r].type == type) return &table[r];
  }
  return nullptr;
}

bool list_present(const kvllite_if4_item_list_t* list) {
  return list != nullptr && list->count != 0u && list->items != nullptr;
}

}  // namespace

// With expected 64 and ptr_cover 40, a size of 32 yields 0, 48 yields 48 and 80 yields 64; all
// three are reported. An exact match returns before the cover is looked at and logs nothing.
uint32_t kvllite_item_copy_size(kvllite_cmn_t* cmn, const char* func, int32_t type, uint32_t size,
                                uint32_t expected, uint32_t ptr_cover) {
  if (size == expected) return size;
  const bool refused = size < ptr_cover;
  if (refused) {
    std::snprintf(cmn->m_msg_text, sizeof(cmn->m_msg_text),
                  "item mismatch, type:%d, size:%u/%lu, refused: pointer fields need %u bytes\n", type, size,
                  static_cast<unsigned long>(expected), ptr_cover);
  } else {
    std::snprintf(cmn->m_msg_text, sizeof(cmn->m_msg_text), "item mismatch, type:%d, size:%u/%lu\n", type, size,
                  static_cast<unsigned long>(expected));
  }
  // The newer family installs no message print, so the report goes out on
  // the tone channel: a host that sends a short record must see it.
  KVL_LOG("[%s][%u][%lu][%lu] %s", func, static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
          static_cast<unsigned long>(cmn->mw_req_num), cmn->m_msg_text);
  if (refused) return 0u;
  return size < expected ? size : expected;
}

void kvllite_items_take(kvllite_cmn_t* cmn, const kvllite_if4_item_list_t* list, const kvllite_item_row_t* table,
                        std::size_t rows, const kvllite_intake_opts_t& opts) {
  if (!list_present(list)) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    const kvllite_if4_item_t& item = list->items[i];
    // Printed ahead of the lookup, so items of unknown type show their header too.
    if (opts.header_lines) {
      KVL_LOG("[%s][%u][%lu][%lu][%d] header:%d size:%d\n", KVL_ITEM_ARGS_(cmn, opts.func), item.type,
              static_cast<int>(item.size));
    }
    const kvllite_item_row_t* row = find_place(table, rows, item.type);
    if (row == nullptr) {
      if (opts.out_list) {
        KVL_LOG("[%s][%u][%lu][%lu][%d] warning, unknown main out item, idx:%d, type:%d\n\n",
                KVL_ITEM_ARGS_(cmn, opts.func), static_cast<int>(i), item.type);
      } else {
        KVL_LOG("[%s][%u][%lu][%lu][%d] warning, unknown main in item, idx:%d, type:%d\n\n",
                KVL_ITEM_ARGS_(cmn, opts.func), static_cast<int>(i), item.type);
      }
      continue;
    }
    if (row->name != nullptr) KVL_LOG("[%s][%u][%lu][%lu][%d] %s\n", KVL_ITEM_ARGS_(cmn, opts.func), row->name);
    // Runs before the null test below, so a wrong size is reported even for an item without a
    // record pointer.
    const uint32_t n = kvllite_item_copy_size(cmn, opts.func, item.type, item.size, row->expected, row->ptr_cover);
    if (item.ptr == nullptr || row->place == nullptr || n == 0u) continue;  // absent or refused record
    kvllite_record_copy(row->place, item.ptr, n);
  }
}

void kvllite_items_copy_back(kvllite_cmn_t* cmn, const kvllite_if4_item_list_t* list,
                             const kvllite_item_row_t* table, std::size_t rows, const char* func) {
  if (!list_present(list)) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    const kvllite_if4_item_t& item = list->items[i];
    const kvllite_item_row_t* row = find_place(table, rows, item.type);
    if (row == nullptr) {
      KVL_LOG("[%s][%u][%lu][%lu][%d] warning, unknown main out item, idx:%d, type:%d\n\n", KVL_ITEM_ARGS_(cmn, func),
              static_cast<int>(i), item.type);
      continue;
    }
    // The list is read-only here: the host's size field is not updated, and a buffer longer than
    // expected keeps its tail bytes as they were.
    const uint32_t n = kvllite_item_copy_size(cmn, func, item.type, item.size, row->expected, row->ptr_cover);
    if (item.ptr == nullptr || row->place == nullptr || n == 0u) continue;  // nowhere to write, or refused
    kvllite_record_copy(item.ptr, row->place, n);
  }
}
