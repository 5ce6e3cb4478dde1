// The western and eastern of two longitudes (degrees) along the shorter way
// round: for longitudes less than 180 degrees apart the smaller or larger,
// across the 0/360 or -180/180 seam the one west or east of the other.
//
//     WesternLongitude(359, 1);   // 359
//     EasternLongitude(359, 1);   // 1
#pragma once

double WesternLongitude(double a, double b);
double EasternLongitude(double a, double b);
