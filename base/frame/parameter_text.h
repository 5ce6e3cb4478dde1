// The run parameters of CONTROLLER_IFC as std::string, for programs that
// keep them beyond the lookup's value buffer:
//
//     std::string pool = GetParameterText(controller, "INSAR_POOL");
//     std::string mode = "AUTO";
//     GetOptionalParameterText(controller, "IF_CONFIG", mode);
//
// The lookups and their failures are those of CONTROLLER_IFC.
#pragma once

#include <string>

#include "base/frame/controller_ifc.h"

// The mandatory lookup (keyboard as the last source).
inline std::string GetParameterText(CONTROLLER_IFC& controller, const char* name) {
  char value[CONTROLLER_IFC::VALUE_SIZE];
  controller.GetParameter(name, value);
  return value;
}

// The optional lookup: value is replaced only when the parameter is given.
inline bool GetOptionalParameterText(CONTROLLER_IFC& controller, const char* name,
                                     std::string& value) {
  char found[CONTROLLER_IFC::VALUE_SIZE];
  if (!controller.GetOptionalParameter(name, found)) return false;
  value = found;
  return true;
}
