#include "core/tuning_groups.h"
