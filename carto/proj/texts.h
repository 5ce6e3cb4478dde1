// Number and angle texts for printing coordinates and for the map data base
// menus. The angle texts read back through the angle checker.
#pragma once

#include "carto/dbase/vkdstring.h"

VKDString itos(int i);
// All integer digits and exactly seven decimals, cut, not rounded.
VKDString toString(double d);
// Degrees, minutes and seconds with N or S ("ddd:mm:s.sssssssN").
VKDString radToPhiString(double r);
// The same with E or W.
VKDString radToLambdaString(double r);
