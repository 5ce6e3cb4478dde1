// The whole run of geocode after the controller's start, step by step (see
// geocoder.h); throws on failure, leaving no output under its final name.
#pragma once

#include "base/frame/controller_ifc.h"
#include "insar/geocode/geocoder.h"

void RunGeocode(GEOCODER& g, CONTROLLER_IFC& controller);
