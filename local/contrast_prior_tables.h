#include "core/contrast_prior_tables.h"
