#include "core/cmn.h"
