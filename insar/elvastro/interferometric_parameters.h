// The parameters elvastro derives for a stack's interferometric steps: the
// looks and subsampling factors of interferogram formation, the subsampling
// of the geocoding matrices, the search range of the PS-based shift
// estimation and the geocoding grid.
//
//     LOOKS looks = AutomaticLooks(ml_factor, os_range, os_azimuth, spacing_range, spacing_azimuth);
//     LOOKS manual = CheckedLooks(LOOKS{0, 2, 4, 8});   // 1, 3, 1, 3, with WARNING lines
//     int n = InterferogramSize(1001, manual.sub_range);  // 1000
//     GEOCODING_GRID grid = MakeGeocodingGrid(AREA{47.0, 46.5, 10.0, 10.5}, 60.0, 800.0, a, b);
//     grid.tie_points[0];   // "img{0,0}\tgeo{10.000000,47.000000}"
//
// The inputs are the positive, finite values the caller has checked; a
// result beyond the numbers (an int conversion out of range, a step that is
// no finite number) or a grid without cells (an area upside down or below a
// pair of cells) is refused: ALARM naming it and ERROR_PARAMETER.
#pragma once

#include <string>
#include <vector>

// Looks (multilooking) and subsampling factors in range and azimuth.
struct LOOKS {
  int range = 1, azimuth = 1, sub_range = 1, sub_azimuth = 1;
};

// From the wanted number of looks and the oversampling factors: looks that
// make ground cells about square, each odd, and odd subsampling factors of
// about half the looks.
LOOKS AutomaticLooks(int ml_factor, double os_range, double os_azimuth, float spacing_range,
                     float spacing_azimuth);

// Factors given by hand: values below 1 become 1, even ones the next odd
// one, subsampling beyond the looks the looks, each change but the first
// with a WARNING line.
LOOKS CheckedLooks(LOOKS given);

// The size of the subsampled interferogram, rounded down to even.
int InterferogramSize(int size, int sub);

// The geocoding subsampling: the factor of 2500 m on the ground, at most a
// quarter of the scene size.
int GeocodingSubsampling(int size, float spacing);

// The PS-shift search range in samples for an extent in metres.
int PsShiftSearch(double extent, float spacing);

// The area to geocode, in degrees.
struct AREA {
  double upper = 0, lower = 0, left = 0, right = 0;
};

// A north-up grid of whole cells from the area's upper left corner: its
// steps in degrees for the ground resolution r at the height h on the
// ellipsoid (a, b) at the area's mean latitude, an even number of cells in
// both directions, the lower and right corners moved onto the grid, and the
// four corner tie points. An area across the date line (left beyond right)
// runs east of 180; its tie points keep that longitude, right_easting is
// brought back below 180.
struct GEOCODING_GRID {
  double upper = 0, lower = 0, left = 0, right = 0;
  double right_easting = 0;  // right, below 180 again
  double step_lon = 0, step_lat = 0;
  int n_east = 0, n_north = 0;
  std::vector<std::string> tie_points;  // (0, 0), (0, n_north), (n_east, n_north), (n_east, 0)
};
GEOCODING_GRID MakeGeocodingGrid(const AREA& area, double r, double h, double a, double b);
