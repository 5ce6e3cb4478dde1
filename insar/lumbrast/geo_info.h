// The geo-reference of one GeoTIFF and its three sources: the tie points of
// a geo pool (each text an image entry and a map entry), the key=value
// arguments of the format text, and the info string that becomes the
// citation.
//
//     GEO_INFO geo;
//     ReadFormatArguments(geo, tokens);   // FALSE_NORTHING=10000000, ...
//     geo.ReadFromPool("geocode.pool");   // tie_points [, ellipoid_a, ellipoid_b]
//     geo.SetCitation(info_string);       // underscores become blanks
//
// Tie point entries, in either order, blanks before each:
//     img{x, y}                 whole image column and line
//     utm32N{easting, northing} zone 1 to 60, hemisphere N or S, metres
//     geo{lon, lat}             degrees as 3.1234, or 3d 2m 23.1s (the byte
//                               0xB0 for d, ' for m, " for s allowed)
// Every failure is logged at ALARM and thrown as ERROR_PARAMETER (the pool's
// own errors pass through). All tie points of a pool share one kind, one
// zone and one hemisphere; geographic ones on another ellipsoid (the pool's
// ellipoid_a and ellipoid_b) are carried over to WGS84.
#pragma once

#include <string>

#include "base/types/array.h"
#include "base/types/text.h"

enum { PROJECTION_NONE = 0, PROJECTION_GEOGRAPHIC = 2, PROJECTION_UTM = 3 };

class GEO_INFO {
public:
  int projection = PROJECTION_NONE;
  int zone = -1;
  char hemisphere = ' ';
  STRING citation;
  ARRAY<int> image_x, image_y;
  ARRAY<double> projection_x, projection_y;  // easting and northing, or degrees
  double false_easting = 0;
  double false_northing = 0;

  int GetCount() const { return image_x.GetSize(); }

  void ReadFromPool(const char* path);
  // Underscores of text become blanks (in place), then the citation.
  void SetCitation(STRING& text);
};

// Reads tokens 1 .. n-1 (token 0 is the format name): HEMISPHERE,
// FALSE_NORTHING and FALSE_EASTING; other keys are ignored with a warning.
void ReadFormatArguments(GEO_INFO& geo, const ARRAY<STRING>& tokens);

// Carries geographic coordinates at height 0 on the ellipsoid (a, b) to
// WGS84 (a 6378137, b 6356752.3) through earth-centred coordinates and
// Bowring's formula; h is the height on WGS84. Bowring's one step is exact
// to 1e-10 degrees for heights below 10 km.
void ChangeEllipsoid(double a, double b, double& lon, double& lat, double& h);

// The cursor over one tie-point text.
class TIE_POINT_PARSER {
public:
  explicit TIE_POINT_PARSER(const char* text) : text_(text) {}

  // Parses the entry at the cursor; the cursor stays behind its brace.
  void ParseEntry();
  // Takes one character of the set at the cursor and returns it.
  char ExpectOneOf(const char* set);
  // The four ALARM lines of a parse error, then ERROR_PARAMETER.
  [[noreturn]] void Fail(int position, const std::string& expected) const;

  int cursor = 0;
  int image_x = 0, image_y = 0;
  double projection_x = 0, projection_y = 0;
  int zone = 0;
  char hemisphere = ' ';
  int kind = PROJECTION_NONE;

private:
  void SkipBlanks();
  void Expect(char c);
  // ReadInteger at the cursor; beyond 32 bits a parse error at its start.
  int WholeNumber();
  double Angle();

  const char* text_;
};

// The characters of the set from position on, converted with strtod or with
// strtol (base 10); position moves behind them. No character gives 0.
double ReadReal(const char* text, int& position);
long ReadInteger(const char* text, int& position);
