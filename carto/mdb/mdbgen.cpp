// Writes the default map data base into a directory through MDBData::save:
// WGS84 and the sixty UTM zones as map sets "VIZ TM  UT01" to "VIZ TM  UT60"
// (northings negative south of the equator), one Gauss-Krueger map set on
// Bessel with a seven-parameter shift to WGS84, and the type configuration.
//
//     mdbgen carto/mdb
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "carto/dbase/ascii_io.h"
#include "carto/dbase/db_acc.h"

namespace {

// Uses append, so the entries keep the order of the list and a repeated attribute would not be
// noticed.
Record record(std::initializer_list<std::pair<const char*, std::string>> entries) {
  Record r;
  for (const auto& e : entries) r.append(Entry(e.first, e.second.c_str()));
  return r;
}

// Pads with a zero, so zone 1 gives "01" and the codes and names built from it have equal length.
std::string two(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// The central meridian of a UTM zone as an angle text.
std::string centralMeridian(int zone) {
  // Zones are 6 degrees wide and counted eastward from 180 degrees west. Zone 1 gives 6 - 183 =
  // -177, zone 31 gives 186 - 183 = 3.
  const int lon = 6 * zone - 183;
  // The letter carries the sign, so the number is written without one: "177:00:00W" for zone 1,
  // "3:00:00E" for zone 31.
  return std::to_string(lon < 0 ? -lon : lon) + ":00:00" + (lon < 0 ? "W" : "E");
}

// Appends to the tables, which must be empty beforehand or the records would appear twice. The map
// sets repeat the names and codes of the ellipsoid, projection and datum shift records, so a text
// changed in one place must be changed in the other.
void fill(MDBData& mdb) {
  mdb.ell_data->setPrimaryKey(ell_msg);
  mdb.ell_data->addRecord(record({{"Ellipsoid Name", "WGS84"},
                                  {"Semimajor Axis", "6378137"},
                                  {"Semiminor Axis", "6356752.314245179"}}));
  // The ellipsoid of the Gauss-Krueger map set. Its axes are in metres like those of WGS84.
  mdb.ell_data->addRecord(record({{"Ellipsoid Name", "Bessel 1841"},
                                  {"Semimajor Axis", "6377397.155"},
                                  {"Semiminor Axis", "6356078.962818189"}}));

  mdb.proj_data->setPrimaryKey(proj_msg);
  // One record serves both hemispheres of a zone: the false northing stays 0 instead of the
  // 10000000 metres customary for the south. The scale factor 0.9996 is the UTM value on the
  // central meridian.
  for (int zone = 1; zone <= 60; ++zone)
    mdb.proj_data->addRecord(record({{"ProjectionConstants Code", "UT" + two(zone)},
                                     {"ProjectionType Name", "Transverse Mercator"},
                                     {"False Easting", "500000"},
                                     {"False Northing", "0"},
                                     {"Lambda 0", centralMeridian(zone)},
                                     {"Phi 0", "0:00:00N"},
                                     {"Scale Factor", "0.9996"}}));
  // Gauss-Krueger zones are 3 degrees apart, so zone 3 is centred on 3 * 3 = 9 degrees east. The
  // false easting puts the zone number before the usual 500000 metres: 3 * 1000000 + 500000 =
  // 3500000. The central meridian is true to scale, hence the factor 1.
  mdb.proj_data->addRecord(record({{"ProjectionConstants Code", "GK03"},
                                   {"ProjectionType Name", "Transverse Mercator"},
                                   {"False Easting", "3500000"},
                                   {"False Northing", "0"},
                                   {"Lambda 0", "9:00:00E"},
                                   {"Phi 0", "0:00:00N"},
                                   {"Scale Factor", "1"}}));

  mdb.datumshift_data->setPrimaryKey(dat_msg);
  // An identity shift gives the UTM map sets a shift record to name, just as the Gauss-Krueger set
  // has one.
  mdb.datumshift_data->addRecord(record({{"DatumShift Code", "WGS84-WGS84"},
                                         {"SourceDatum Name", "WGS84"},
                                         {"TargetDatum Name", "WGS84"},
                                         {"Dx", "0"},
                                         {"Dy", "0"},
                                         {"Dz", "0"},
                                         {"Comment", "no shift"},
                                         {"Log", ""}}));
  // Rotations of the coordinate frame (the position-vector convention names
  // the same shift with the opposite signs: 0.202, 0.045, -2.455).
  mdb.datumshift_data->addRecord(record({{"DatumShift Code", "DHDN-WGS84"},
                                         {"SourceDatum Name", "DHDN"},
                                         {"TargetDatum Name", "WGS84"},
                                         {"Dx", "598.1"},
                                         {"Dy", "73.7"},
                                         {"Dz", "418.2"},
                                         {"Wx", "-0.202"},
                                         {"Wy", "-0.045"},
                                         {"Wz", "2.455"},
                                         {"DatumShift Scale Factor", "0.0000067"},
                                         {"Comment", "seven parameters, rotations in arc seconds"},
                                         {"Log", ""}}));

  // The map sets tie the other tables together: each names one ellipsoid, one projection record
  // and one datum shift by the texts stored there.
  mdb.mapset_data->setPrimaryKey(map_msg);
  // The same padded number goes into the map set name and the projection code, so "VIZ TM  UT07"
  // refers to "UT07". The comment text uses the plain number.
  for (int zone = 1; zone <= 60; ++zone)
    mdb.mapset_data->addRecord(record({{"MapSet Name", "VIZ TM  UT" + two(zone)},
                                       {"Ellipsoid Name", "WGS84"},
                                       {"ProjectionConstants Code", "UT" + two(zone)},
                                       {"Region Name", "World"},
                                       {"Zone Name", "UTM " + two(zone)},
                                       {"Datum Name", "WGS84"},
                                       {"DatumShift Code", "WGS84-WGS84"},
                                       {"Comment", "UTM zone " + std::to_string(zone) + ", negative northings south"},
                                       {"Log", ""}}));
  // The datum is DHDN, which is also the source datum of the shift named here.
  mdb.mapset_data->addRecord(record({{"MapSet Name", "DEU TM  GK03"},
                                     {"Ellipsoid Name", "Bessel 1841"},
                                     {"ProjectionConstants Code", "GK03"},
                                     {"Region Name", "Europe"},
                                     {"Zone Name", "GK 3"},
                                     {"Datum Name", "DHDN"},
                                     {"DatumShift Code", "DHDN-WGS84"},
                                     {"Comment", "Gauss-Krueger zone 3"},
                                     {"Log", ""}}));

  // Gives the value type of each attribute used in the records above, once per attribute even when
  // several tables share it. A new attribute in a record needs a pair here too. The two angles are
  // "GeoCoo" because they are written as degrees, minutes, seconds and a letter.
  const char* const types[][2] = {
      {"MapSet Name", "String"},         {"Ellipsoid Name", "String"},   {"ProjectionConstants Code", "String"},
      {"DatumShift Code", "String"},     {"Region Name", "String"},      {"Zone Name", "String"},
      {"Datum Name", "String"},          {"Comment", "String"},          {"Log", "String"},
      {"Semimajor Axis", "Double"},      {"Semiminor Axis", "Double"},   {"ProjectionType Name", "String"},
      {"False Easting", "Double"},       {"False Northing", "Double"},   {"Lambda 0", "GeoCoo"},
      {"Phi 0", "GeoCoo"},               {"Scale Factor", "Double"},     {"SourceDatum Name", "String"},
      {"TargetDatum Name", "String"},    {"Dx", "Double"},               {"Dy", "Double"},
      {"Dz", "Double"},                  {"Wx", "Double"},               {"Wy", "Double"},
      {"Wz", "Double"},                  {"DatumShift Scale Factor", "Double"},
  };
  for (const auto& t : types) mdb.type_config->append(Entry(t[0], t[1]));
}

}  // namespace

// Exits with 2 for a wrong call, 1 when saving reported something and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mdbgen <directory>\n  writes the default map data base into the directory\n");
    return 2;
  }
  std::string dir = argv[1];
  // The test for an empty string comes first because back() is undefined on one. "carto/mdb"
  // becomes "carto/mdb/", while a path already ending in a slash stays as it is.
  if (dir.empty() || dir.back() != '/') dir += '/';
  // Set before the data base object is built and loaded, so both see this directory. The last
  // argument makes it replace a value inherited from the environment.
  setenv("MDBPATH", dir.c_str(), 1);
  MDBData mdb;
  // Loading only records the directory: what it reads (and its messages
  // about missing files) is replaced.
  std::ostringstream quiet;
  // rdbuf returns the former buffer, which has to be kept so that it can be put back.
  std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
  mdb.load();
  // The buffer must be restored before the string stream is destroyed, or the error stream would
  // keep a dangling pointer.
  std::cerr.rdbuf(err);
  // Empties what loading may have found, so that a second run into the same directory does not add
  // to the first one's records.
  mdb.ell_data->clear();
  mdb.proj_data->clear();
  mdb.datumshift_data->clear();
  mdb.mapset_data->clear();
  mdb.type_config->clear();
  fill(mdb);
  // The save reports each file it could not write on the error output and
  // goes on: what it reports there is passed on and fails the run.
  std::ostringstream report;
  err = std::cerr.rdbuf(report.rdbuf());
  mdb.save();
  std::cerr.rdbuf(err);
  std::cerr << report.str();
  // Text on the error stream is the only sign of failure used here, so even a mere warning during
  // the save makes the run return 1.
  return report.str().empty() ? 0 : 1;
}
