// Class counts of the AI tone map, 32 map columns at a time, for the CPUs
// that have 32-byte byte lanes. The result is the same integers as the
// 16-column strips: only the width of one step differs.
#pragma once

#include <cstddef>
#include <cstdint>

// True where the 32-column strips can run on this CPU; decided once per
// process.
bool csce20_wide_strips_available();

// Per column x of a w-column map (w >= 32), over `rows` rows from `row`,
// w bytes apart: the number of labels of class 0 (label 3 and labels from
// 10 up), class 1 (label 1) and class 2 (label 2), stored as bytes at
// c0[x], c1[x], c2[x]. rows is at most 255. Only call where
// csce20_wide_strips_available() holds.
void csce20_count_columns32(const uint8_t* row, int32_t w, int32_t rows, uint8_t* c0, uint8_t* c1, uint8_t* c2);

// The cells of one row bin: the column counts above (w >= 32) summed over
// the runs of colcount[0..ncells) columns, packed per cell as class 0 |
// class 1 << 16 | class 2 << 32. A cell holds fewer than 65536 labels, the
// runs add up to w and none is longer than 32. Only where
// csce20_wide_strips_available().
void csce20_count_cells32(const uint8_t* row, int32_t w, int32_t rows, const int32_t* colcount, int32_t ncells,
                          uint64_t* cells);

// Q10 shares of one row of cells: for cell c with n = rowcount * colcount[c]
// labels and class count k (the fields of cells[c] as above), 0 when k is 0,
// else (k * 1024 + n / 2) / n, any value above 1023 given as 1024; k <= n
// and n stays below 2^14.
void csce20_cell_ratios(const uint64_t* cells, const int32_t* colcount, int32_t rowcount, int32_t ncells, int32_t* p0,
                        int32_t* p1, int32_t* p2);
