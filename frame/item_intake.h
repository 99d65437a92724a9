// Item lists of the newer family: every item of a call has a fixed place in
// the camera's handle. Intake copies the host's record into its place,
// copy-back copies a place out to the host's buffer; both copy at most the
// record's expected size and report any other size. An item too short to
// hold every pointer field of its record is refused whole in both
// directions: a copy ending inside a pointer would leave a torn address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/item_ptr_fields.h"
#include "kvllite_if4.h"

struct kvllite_cmn_t;

// One row of a call's item table.
struct kvllite_item_row_t {
  int32_t type;       // item type of the call
  const char* name;   // name line logged when the item is taken in; null: no line
  uint32_t expected;  // record size the call expects
  void* place;        // where the record lives in the handle
  uint32_t ptr_cover; // bytes an item must hold to cover the record's pointer fields (0: none)
};

// A row of an item named NAME, expecting NAME_SIZE bytes; the unnamed form
// logs no name line when the item is taken in.
// The pointer cover comes from the place's record type.
#define KVLLITE_ITEM_ROW(item, place) {item, #item, item##_SIZE, place, kvllite_ptr_cover_of(place)}
#define KVLLITE_ITEM_ROW_UNNAMED(item, place) {item, nullptr, item##_SIZE, place, kvllite_ptr_cover_of(place)}

// Which log lines an intake prints besides the warnings.
struct kvllite_intake_opts_t {
  const char* func;   // function name of the line prefix
  bool header_lines;  // "header:%d size:%d" per item
  bool out_list;      // unknown types warn as "unknown main out item"
};

// Takes the items of list into their places: for each item, in list order, a
// type of the table gets min(size, expected) bytes copied into its place (a
// duplicate type is copied again, so the later item stands); any other type is
// skipped with a warning. A size below the row's pointer cover is refused:
// the place keeps what it held, and the mismatch line says so. A null list, a null items array or an item without
// a record pointer is absent: nothing is read through it.
void kvllite_items_take(kvllite_cmn_t* cmn, const kvllite_if4_item_list_t* list, const kvllite_item_row_t* table,
                        std::size_t rows, const kvllite_intake_opts_t& opts);

// Copies places back to the host: for each listed item of a type of the table,
// min(size, expected) bytes from its place to the item's buffer; other types
// are skipped with the out-item warning. A null buffer is never written, nor
// one too short for the record's pointer fields.
void kvllite_items_copy_back(kvllite_cmn_t* cmn, const kvllite_if4_item_list_t* list,
                             const kvllite_item_row_t* table, std::size_t rows, const char* func);

// The size rule shared by both directions: the bytes to copy (0 for a
// refused item), and one mismatch report when the host's size differs from
// the expected one.
uint32_t kvllite_item_copy_size(kvllite_cmn_t* cmn, const char* func, int32_t type, uint32_t size,
                                uint32_t expected, uint32_t ptr_cover);
