// A unit whose start-up builds a DataType before the DataType unit's own.
#include "base/types/data_type.h"

BASIC::TYPES::DataType startup_probe(3);
