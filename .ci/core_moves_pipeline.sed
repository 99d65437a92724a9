# The pipeline reads only the statistics block of the older family's blocks:
# its include lines take the core half of the split block header.
/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/{
s#"frame/if3_blocks\.h"#"core/if3_blocks.h"#
}
