# Headers split in two, records to core/ and the rest kept where it was: the
# include lines of the folders below the pipeline (platform, core, prepro,
# global, local, regout) take the core half. The pipeline, dumps, frame,
# tools and tests keep the old path, which still includes the core half.
/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/{
s#"pipeline/flow_info\.h"#"core/flow_info.h"#
s#"frame/override_file\.h"#"core/override_table.h"#
s#"frame/if3_blocks\.h"#"core/if3_blocks.h"#
}
