#include "core/tuning_views.h"
