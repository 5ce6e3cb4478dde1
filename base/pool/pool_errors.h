// The parameter pool errors. Their root ERROR_PARAMETER_POOL and
// PARAMETER_KEY_TOO_LONG live with the base error classes, since the key
// copy of the text unit throws the latter.
#pragma once

#include "base/types/errors.h"

IQOV_DEFINE_ERROR(PARAMETER_KEY_NOT_FOUND, ERROR_PARAMETER_POOL, "pool error - key not found");
IQOV_DEFINE_ERROR(PARAMETER_KEY_EXISTS, ERROR_PARAMETER_POOL, "pool error - key already exists");
IQOV_DEFINE_ERROR(CAN_NOT_OPEN_POOL, ERROR_PARAMETER_POOL, "pool error - can not open parameter pool");
IQOV_DEFINE_ERROR(NO_UPDATE_PERMISSION_FOR_POOL, ERROR_PARAMETER_POOL,
                  "pool error - parameter pool update(): insufficient file permission");
IQOV_DEFINE_ERROR(CAN_NOT_RENAME_POOL, ERROR_PARAMETER_POOL,
                  "pool error - Update() : can not rename parameter file");
IQOV_DEFINE_ERROR(PARAMETER_OUT_OF_BOUNDS, ERROR_PARAMETER_POOL, "pool error - parameter value out of bounds");
IQOV_DEFINE_ERROR(WRONG_PARAMETER_TYPE, ERROR_PARAMETER_POOL, "pool error - wrong parameter type");
IQOV_DEFINE_ERROR(INVALID_PARAMETER_VALUE, ERROR_PARAMETER_POOL,
                  "pool error - no or invalid parameter value in file");
IQOV_DEFINE_ERROR(CORRUPTED_PARAMETER_POOL, ERROR_PARAMETER_POOL, "pool error - corrupted parameter pool file");
