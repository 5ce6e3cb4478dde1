/*
 * Fills a GEO_INFO from a geo pool, from key=value tokens and from an info string. ReadFromPool
 * gives each tie point text to a fresh TIE_POINT_PARSER, runs ParseEntry on it twice and stores
 * the results at one index of four parallel arrays. The parser's methods share its cursor, so a
 * value is read where the one before it stopped. The checks between tie points rest on the
 * projection, zone and hemisphere left in the object by the previous point. Ellipsoid conversion
 * waits until the whole list has passed.
 */
#include "insar/lumbrast/geo_info.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/frame/log_table.h"
#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"

namespace {

// The only letters here are e and E, so a tie point cannot spell "inf" or "nan"; an infinite value
// comes from overflow, such as 1e999.
const char* const kRealCharacters = "0123456789.eE+-";
const char* const kIntegerCharacters = "0123456789+-";
const char* const kDegreeMessage = "Degree: '3d 2m 23.1s' or '3\260 2' 23.1' or '3.1234'";

// The text fills the %s of a format that has one; other formats leave the extra argument unused.
[[noreturn]] void Refuse(const char* format, const char* text = "") {
  global_log.Message(ALARM, format, text);
  throw ERROR_PARAMETER();
}

// The end of the text is tested first because strchr also finds the set's own terminator: without
// that test the loop would run past the end.
std::string Taken(const char* text, int& position, const char* set) {
  std::string taken;
  while (text[position] != '\0' && std::strchr(set, text[position]) != nullptr) taken += text[position++];
  return taken;
}

// A null text gives an empty string. The cast to unsigned char is needed because toupper is
// undefined for negative values, which bytes above 127 have where char is signed.
std::string Upper(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

double ReadReal(const char* text, int& position) {
  const std::string taken = Taken(text, position, kRealCharacters);
  return taken.empty() ? 0.0 : QuietStrtod(taken.c_str(), nullptr);
}

long ReadInteger(const char* text, int& position) {
  const std::string taken = Taken(text, position, kIntegerCharacters);
  return taken.empty() ? 0 : std::strtol(taken.c_str(), nullptr, 10);
}

// The text line has three characters before the text ("  >") and the caret line three blanks, so
// the caret stands under text_[position]: position 4 puts it in column 8.
void TIE_POINT_PARSER::Fail(int position, const std::string& expected) const {
  global_log.Message(ALARM, "error parsing the tie point entry:");
  global_log.Message(ALARM, "  >%s<", text_);
  global_log.Message(ALARM, "   %s", (std::string(static_cast<size_t>(position), ' ') + "^").c_str());
  global_log.Message(ALARM, "expected: %s", expected.c_str());
  throw ERROR_PARAMETER();
}

char TIE_POINT_PARSER::ExpectOneOf(const char* set) {
  const char c = text_[cursor];
  // strchr would accept the terminator as a member of the set, and the cursor would then move past
  // the end of the text.
  if (c == '\0' || std::strchr(set, c) == nullptr) {
    Fail(cursor, std::string("one of the following characters: >") + set + "<");
  }
  ++cursor;
  return c;
}

void TIE_POINT_PARSER::Expect(char c) {
  if (text_[cursor] != c) Fail(cursor, std::string("character >") + c + "<");
  ++cursor;
}

int TIE_POINT_PARSER::WholeNumber() {
  // A cut to 32 bits would read utm4294967328N as zone 32.
  const int start = cursor;
  // Without a digit the value is 0: "utmN{" gives zone 0, which ReadFromPool refuses by its range
  // test.
  const long value = ReadInteger(text_, cursor);
  if (value < INT_MIN || value > INT_MAX) Fail(start, "a whole number of 32 bits");
  return static_cast<int>(value);
}

void TIE_POINT_PARSER::SkipBlanks() {
  while (text_[cursor] == ' ' || text_[cursor] == '\t') ++cursor;
}

// Returns degrees in either form and leaves the cursor behind the last character used. Because the
// search does not stop at the comma, "geo{3, 4.5}" reads 3 as a decimal thanks to the full stop in
// 4.5, while "geo{3, 4d 0m 0s}" takes the unit form for 3 and fails at the comma.
double TIE_POINT_PARSER::Angle() {
  // The first full stop or degree unit ahead tells the form; it may lie in
  // the next value already.
  for (int p = cursor;; ++p) {
    // As a signed char the byte 0xB0 would be negative and never equal 0xB0 in the test below.
    const unsigned char c = static_cast<unsigned char>(text_[p]);
    if (c == '\0') Fail(cursor, kDegreeMessage);
    if (c == '.') return ReadReal(text_, cursor);
    if (c == 'd' || c == 0xB0) break;
  }
  // In the unit form minutes and seconds are both required, and each unit must follow its number
  // without a blank; blanks may only stand after a unit.
  const double degrees = ReadReal(text_, cursor);
  ExpectOneOf("d\260");
  SkipBlanks();
  const double minutes = ReadReal(text_, cursor);
  ExpectOneOf("m'");
  SkipBlanks();
  const double seconds = ReadReal(text_, cursor);
  ExpectOneOf("s\"");
  return degrees + minutes / 60 + seconds / 3600;
}

// The first letter picks the form but is not consumed, so Expect checks the whole keyword and a
// misspelt one is reported at the wrong letter. Fields of the other kind of entry are left alone,
// which lets two calls collect an image and a map position in one parser.
void TIE_POINT_PARSER::ParseEntry() {
  SkipBlanks();
  const char c = text_[cursor];
  if (c == 'i') {
    Expect('i'), Expect('m'), Expect('g');
    Expect('{');
    SkipBlanks();
    image_x = WholeNumber();
    SkipBlanks();
    Expect(',');
    SkipBlanks();
    image_y = WholeNumber();
    SkipBlanks();
    Expect('}');
  } else if (c == 'u') {
    Expect('u'), Expect('t'), Expect('m');
    zone = WholeNumber();
    hemisphere = ExpectOneOf("NS");
    Expect('{');
    SkipBlanks();
    projection_x = ReadReal(text_, cursor);
    SkipBlanks();
    Expect(',');
    SkipBlanks();
    projection_y = ReadReal(text_, cursor);
    SkipBlanks();
    Expect('}');
    kind = PROJECTION_UTM;
  } else if (c == 'g') {
    Expect('g'), Expect('e'), Expect('o');
    Expect('{');
    SkipBlanks();
    projection_x = Angle();
    SkipBlanks();
    Expect(',');
    SkipBlanks();
    projection_y = Angle();
    SkipBlanks();
    Expect('}');
    kind = PROJECTION_GEOGRAPHIC;
  } else {
    // A text with only one entry also ends here, on the second call, with the caret behind its
    // last character.
    Fail(cursor, "img | geo | utm");
  }
}

// Works in place: lon and lat are read into radians before they are overwritten, and h is output
// only. On the equator the height is simply the difference of the large axes: a = 6377397 gives h
// = 6377397 - 6378137 = -740.
void ChangeEllipsoid(double a, double b, double& lon, double& lat, double& h) {
  const double pi = 3.141592653589793;
  const double A = 6378137, B = 6356752.3;
  const double A2 = 40680631590769.0, B2 = 40408299803555.29;
  // First and second eccentricity squared of the target ellipsoid; e2 below is the first one of
  // the source.
  const double E2 = (A2 - B2) / A2, EP2 = (A2 - B2) / B2;
  const double e2 = (a * a - b * b) / (a * a);
  const double lambda = lon / 180 * pi, phi = lat / 180 * pi;
  // N is the radius of curvature in the prime vertical; with height 0 it alone scales X, Y and Z.
  const double N = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  const double X = N * std::cos(phi) * std::cos(lambda);
  const double Y = N * std::cos(phi) * std::sin(lambda);
  const double Z = (1 - e2) * N * std::sin(phi);
  const double p = std::sqrt(X * X + Y * Y);
  // The latitude on the auxiliary sphere, from which the next lines get the geodetic latitude
  // without iterating.
  const double theta = std::atan2(Z * A, p * B);
  const double st = std::sin(theta), ct = std::cos(theta);
  const double phi2 = std::atan2(Z + EP2 * B * st * st * st, p - E2 * A * ct * ct * ct);
  const double lambda2 = std::atan2(Y, X);
  h = p / std::cos(phi2) - A / std::sqrt(1 - E2 * std::sin(phi2) * std::sin(phi2));
  lon = lambda2 * 57.29577951308232;
  lat = phi2 * 57.29577951308232;
}

void GEO_INFO::ReadFromPool(const char* path) {
  global_log.Message(INFO, "read geo data from pool ..");
  global_log.Message(DEBUG, "open pool file: %s", path);
  PARAMETER_POOL pool(path);
  ARRAY<STRING> texts;
  pool.Read_STR_V("tie_points", texts);
  const int n = texts.GetSize();
  global_log.Message(INFO, "number of tie points: %d", n);
  // Only a warning: the list is still read, and WriteGeoKeys later refuses fewer than three
  // points.
  if (n < 2) global_log.Message(WARNING, "number of tie points should be larger than 2 (only %d given)", n);
  const RANGE<int> range(0, n);
  global_log.Message(DEBUG, "allocate image's x tie point array");
  if (image_x.Resize(range) != 0) throw ERROR_NO_MEMORY();
  global_log.Message(DEBUG, "allocate image's y tie point array");
  if (image_y.Resize(range) != 0) throw ERROR_NO_MEMORY();
  global_log.Message(DEBUG, "allocate projection's x tie point array");
  if (projection_x.Resize(range) != 0) throw ERROR_NO_MEMORY();
  global_log.Message(DEBUG, "allocate projection's y tie point array");
  if (projection_y.Resize(range) != 0) throw ERROR_NO_MEMORY();

  for (int i = 0; i < n; ++i) {
    const char* text = texts[texts.GetFirst() + i].data;
    // A new parser for each text starts with kind PROJECTION_NONE, so a text with two image
    // entries ends in the "unhandled projection type" branch.
    TIE_POINT_PARSER parser(text);
    parser.ParseEntry();
    parser.ParseEntry();
    image_x[i] = parser.image_x;
    image_y[i] = parser.image_y;
    projection_x[i] = parser.projection_x;
    projection_y[i] = parser.projection_y;
    // Saved before the members are overwritten. On a fresh object the first point finds
    // PROJECTION_NONE here and has nothing to agree with.
    const int previous = projection;
    const int previous_zone = zone;
    const char previous_hemisphere = hemisphere;
    zone = parser.zone;
    // This replaces a HEMISPHERE taken earlier by ReadFormatArguments; a geographic tie point sets
    // it to a blank.
    hemisphere = parser.hemisphere;
    projection = parser.kind;
    if (parser.kind == PROJECTION_GEOGRAPHIC) {
      // Logged ahead of the checks, so the entry that causes a refusal is the last one shown
      // before the ALARM line.
      global_log.Message(PARAMETER, "%s -> {%d,%d} {%f,%f}", text, parser.image_x, parser.image_y,
                         parser.projection_x, parser.projection_y);
      if (previous == PROJECTION_UTM) Refuse("projection type changes: UTM -> GEO");
    } else if (parser.kind == PROJECTION_UTM) {
      global_log.Message(PARAMETER, "%s -> {%d,%d} {zone=%d hemi=%c %f,%f}", text, parser.image_x,
                         parser.image_y, parser.zone, parser.hemisphere, parser.projection_x,
                         parser.projection_y);
      if (previous == PROJECTION_GEOGRAPHIC) Refuse("projection type changes: GEO -> UTM");
      if (zone < 1 || zone > 60) {
        global_log.Message(ALARM, "UTM zone %d outside 1 to 60", zone);
        throw ERROR_PARAMETER();
      }
      // One matrix maps the image into one zone: tie points of two zones
      // or hemispheres would be fitted as if they were one plane.
      if (previous == PROJECTION_UTM && (zone != previous_zone || hemisphere != previous_hemisphere)) {
        global_log.Message(ALARM, "UTM zone changes: %d%c -> %d%c", previous_zone, previous_hemisphere, zone,
                           hemisphere);
        throw ERROR_PARAMETER();
      }
    } else {
      global_log.Message(ALARM, "unhandled projection type: %d", parser.kind);
      throw ERROR_PARAMETER();
    }
    if (!std::isfinite(parser.projection_x) || !std::isfinite(parser.projection_y)) {
      Refuse("tie point coordinates are no finite numbers: %s", text);
    }
  }

  // One of the two keys is enough to enter, but both values are needed: a or b still at its start
  // value 0 fails the test below.
  if (pool.KeyExists("ellipoid_a") || pool.KeyExists("ellipoid_b")) {
    global_log.Message(INFO, "read optional ellipsoid parameters ..");
    double a = 0, b = 0;
    pool.Read_FLT_15("ellipoid_a", a);
    pool.Read_FLT_15("ellipoid_b", b);
    // Grid coordinates of a zone do not change with the ellipsoid alone.
    if (projection == PROJECTION_UTM) Refuse("ellipsoid parameters apply to geographic tie points only");
    // A sphere, a equal to b, is accepted. The form !(b > 0) refuses zero and negative values.
    if (!std::isfinite(a) || !std::isfinite(b) || !(b > 0) || a < b) {
      global_log.Message(ALARM, "ellipoid_a %f and ellipoid_b %f are no ellipsoid", a, b);
      throw ERROR_PARAMETER();
    }
    LOG_TABLE table;
    table.AddSeparator();
    table.AddRow("|in lon|in lat|out lon|out lat|out h|");
    table.AddSeparator();
    for (int i = 0; i < n; ++i) {
      // ChangeEllipsoid overwrites the array elements, so the old values are kept for the table.
      // The height is only logged.
      const double lon = projection_x[i], lat = projection_y[i];
      double h = 0;
      ChangeEllipsoid(a, b, projection_x[i], projection_y[i], h);
      table.AddRow("|%f|%f|%f|%f|%f|", lon, lat, projection_x[i], projection_y[i], h);
    }
    table.AddSeparator();
    table.Print(INFO);
  }
}

void GEO_INFO::SetCitation(STRING& text) {
  global_log.Message(DEBUG, "input info string: %s", text.data);
  // Runs to the terminator, so the data must be a terminated string. The replacement comes before
  // the assignment below so that the citation gets the blanks.
  for (char* c = text.data; *c; ++c) {
    if (*c == '_') *c = ' ';
  }
  global_log.Message(INFO, "info string: %s", text.data);
  citation = text;
}

void ReadFormatArguments(GEO_INFO& geo, const ARRAY<STRING>& tokens) {
  for (int j = tokens.GetFirst() + 1; j <= tokens.GetLast(); ++j) {
    global_log.Message(DEBUG, "get args from: %s", tokens[j].data);
    ARRAY<STRING> parts;
    tokens[j].Split("=", parts);
    if (parts.GetSize() != 2) Refuse("wrong arg format; expected form: key=value");
    // Keys match in any case: "false_easting=0" and "FALSE_EASTING=0" are the same.
    const std::string key = Upper(parts[0].data);
    const char* value = parts[1].data;
    if (key == "HEMISPHERE") {
      // Only the first letter counts: "south" gives S. An empty value gives the null character;
      // other letters are kept too, and WriteGeoKeys refuses them for UTM.
      geo.hemisphere = Upper(value)[0];
      global_log.Message(PARAMETER, "detected HEMISPHERE: %c", geo.hemisphere);
    } else if (key == "FALSE_NORTHING") {
      // A value of 0 has the same effect as no argument, since WriteGeoKeys then takes its default
      // for the hemisphere.
      geo.false_northing = QuietStrtod(value, nullptr);
      if (!std::isfinite(geo.false_northing)) Refuse("FALSE_NORTHING is no finite number: %s", value);
      global_log.Message(PARAMETER, "detected FALSE_NORTHING: %f", geo.false_northing);
    } else if (key == "FALSE_EASTING") {
      geo.false_easting = QuietStrtod(value, nullptr);
      if (!std::isfinite(geo.false_easting)) Refuse("FALSE_EASTING is no finite number: %s", value);
      global_log.Message(PARAMETER, "detected FALSE_EASTING: %f", geo.false_easting);
    } else {
      global_log.Message(WARNING, "argument ignored: %s", key.c_str());
    }
  }
}
