/*
 * Fills the common record with evenly spaced knots and curve entry counts, choosing the spacing by
 * platform from a table checked at compile time. The platform must be in the record before the
 * init runs.
 */
#include "frame/hw_related.h"

#include "core/cmn.h"

namespace {

// Both variants span 0..256 on x and 0..4096 on y; only the knot spacing
// differs.
struct hw_knot_row_t {
  uint32_t platform;  // 0: every other platform
  uint32_t knot_count;
  uint32_t x_step;
  uint32_t y_step;
};

constexpr hw_knot_row_t kHwKnotRows[] = {
    {KVLLITE_PLATFORM_V5, 33u, 8u, 128u},
    {0u, 17u, 16u, 256u},
};

constexpr uint32_t kHwRelatedFirst = 129u;  // entries of the global curve
constexpr uint32_t kHwRelatedLast = 17u;    // entries of the coarse curve

// The fill loop writes knot_count entries to x and y, so the larger row has to fit.
static_assert(kHwKnotRows[0].knot_count <= KVLLITE_HW_KNOTS_MAX);
static_assert(kHwKnotRows[0].x_step * (kHwKnotRows[0].knot_count - 1u) == 256u);
static_assert(kHwKnotRows[1].x_step * (kHwKnotRows[1].knot_count - 1u) == 256u);
static_assert(kHwKnotRows[0].y_step * (kHwKnotRows[0].knot_count - 1u) == 4096u);
static_assert(kHwKnotRows[1].y_step * (kHwKnotRows[1].knot_count - 1u) == 4096u);

const hw_knot_row_t& knot_row(uint32_t platform) {
  for (const hw_knot_row_t& row : kHwKnotRows) {
    if (row.platform == platform) return row;
  }
  // The fallback is taken by position, so the general row must stay at index 1.
  return kHwKnotRows[1];
}

}  // namespace

void kvllite_init_hw_related(kvllite_cmn_t* cmn) {
  if (cmn == nullptr) return;
  const hw_knot_row_t& row = knot_row(cmn->m_hw_platform);
  kvllite_hw_related_t& hw = cmn->m_hw_related;
  hw.first = kHwRelatedFirst;
  hw.knot_count = row.knot_count;
  // The last knot lands on the range end: 8 * 32 or 16 * 16 gives 256.
  for (uint32_t k = 0; k < row.knot_count; ++k) {
    hw.x[k] = row.x_step * k;
    hw.y[k] = row.y_step * k;
  }
  hw.last0 = kHwRelatedLast;
  hw.last1 = kHwRelatedLast;
}
