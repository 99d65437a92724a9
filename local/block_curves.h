#include "core/block_curves.h"
