#include "core/item_ptr_fields.h"
