# Headers that moved to core/: the include lines of every file of the tree.
# Applied with .ci/core_moves_modules.sed by .ci/apply_core_moves.
/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/{
s#"frame/cmn\.h"#"core/cmn.h"#
s#"frame/tuning_groups\.h"#"core/tuning_groups.h"#
s#"prepro/tuning_views\.h"#"core/tuning_views.h"#
s#"local/block_curves\.h"#"core/block_curves.h"#
s#"local/contrast_prior_tables\.h"#"core/contrast_prior_tables.h"#
s#"frame/item_ptr_fields\.h"#"core/item_ptr_fields.h"#
}
