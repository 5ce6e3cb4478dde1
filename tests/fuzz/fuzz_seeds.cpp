// Writes the seed corpora of the fuzz targets, small valid files of each
// kind made by the project's own writers and fixtures, into
// <directory>/<target>/seed-<name>:
//
//     build/fuzz/fuzz_seeds tests/fuzz/corpus
//
// Seeds of inputs made of several files hold them as the parts of
// fuzz_support.h. Files already there are replaced; others are left alone.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "annotation/xml_access.h"
#include "annotation_doc.h"
#include "calibration_scene.h"
#include "chain_control_files.h"
#include "filter_images.h"
#include "fuzz_s1_product.h"
#include "order_pool.h"
#include "orbit_xml_file.h"
#include "base/frame/mem_mgr.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/time/mdb.h"
#include "base/time/mission_elapsed_time.h"
#include "base/time/universal_time.h"
#include "carto/dbase/ascii_io.h"
#include "carto/dbase/db_acc.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "orbit_pool.h"
#include "ppool/pool.h"
#include "srf_fixture.h"
#include "sun_raster_file.h"

namespace {

// Stores valid starting inputs for the fuzz targets, one group of seeds per kind of file. A group
// typically lets one of the project's writers produce a file at a scratch path from fuzz::PathOf,
// reads the bytes back with ReadWhole and hands them to Seed, which puts them below out_dir.
// Inputs that stand for several files are packed with fuzz::JoinParts, where the order of the
// parts is part of the format. main must set out_dir before the first group runs, and it turns a
// thrown failure into a message and exit status 1; seeds stored up to then stay on disk.
std::string out_dir;

using fuzz::ReadWhole;

void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fuzz::WriteSeed(out_dir, target, name, bytes);
}

// --- radar parameter pools -------------------------------------------------

// A small value of every pool value class.
void Sample(bool& v) { v = true; }
// 200 is above 127, so it would come back negative if the byte were read as signed.
void Sample(unsigned char& v) { v = 200; }
// Whether plain char is signed depends on the platform; where it is unsigned, -7 is held as 249.
void Sample(char& v) { v = -7; }
void Sample(short& v) { v = -1234; }
void Sample(int& v) { v = 123456; }
// Outside the 32-bit range, so a reader that goes through int can not return it.
void Sample(long long& v) { v = -9000000000LL; }
void Sample(float& v) { v = 1.5e-3f; }
void Sample(double& v) { v = 6378137.25; }
// The text has quotes and blanks inside it, so it can not pass as a single bare word.
void Sample(STRING& v) { v = "a \"quoted\" text"; }
template <class T>
void Sample(COMPLEX<T>& v) {
  v.re = 1.25;
  v.im = -2.5;
}
template <class T>
void Sample(POINT<T>& v) {
  v.x = 3;
  v.y = -4;
}
// Fills the value through the overload for its own type. The order of these functions matters:
// inside a template, a call for a type such as int or float finds just the overloads declared
// above it, so overloads for element types have to stand before the templates that use them.
template <class T>
void Sample(INDEX<int, T>& v) {
  v.index = 2;
  Sample(v.value);
}
void Sample(TUPLE<STRING>& v) {
  v.a = "first";
  v.b = "second text";
}
// A result of Resize other than 0 counts as failure. The loop takes its bound from GetSize after
// resizing, so the range can be changed in one place.
template <class E>
void Sample(ARRAY<E>& v) {
  if (v.Resize(RANGE<int>(0, 2)) != 0) throw std::runtime_error("no memory");
  for (int i = 0; i < v.GetSize(); ++i) Sample(v.data[i]);
}
// Fills the matrix as one run of Width() * Height() elements, without regard to rows.
template <class E>
void Sample(MATRIX<E>& v) {
  if (v.Resize(POINT<int>(0, 0), POINT<int>(1, 1)) != 0) throw std::runtime_error("no memory");
  for (int k = 0; k < v.Width() * v.Height(); ++k) Sample(v.data[k]);
}

// Pools of the types first..last, each entry under its type's name.
std::string RadarPool(int first, int last, bool comments) {
  const std::string path = fuzz::PathOf("seed.pool");
  // The calls of RadarPool share this path, so the pool of the call before is removed first and
  // its entries can not get into this seed.
  std::remove(path.c_str());
  {
    // The inner scope destroys the pool object after Commit and before ReadWhole, so the file is
    // read when the pool is done with it.
    PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
    const COMMENT_LIST note = comments ? COMMENT_LIST(" a comment line", " and a second") : EMPTY_COMMENT_LIST;
// Expanded once for each entry of IQOV_POOL_TYPES. The type comes last, as __VA_ARGS__, because
// one such as INDEX<int, float> has a comma that would split it into two macro arguments. The
// range is tested at run time: the writing code for the listed types is compiled in, but just the
// types from first to last, both included, reach the pool.
#define IQOV_SEED_WRITE(ID, NAME, ...)              \
  if (ID >= first && ID <= last) {                  \
    __VA_ARGS__ value;                              \
    Sample(value);                                  \
    pool.Write_##NAME(#NAME, value, note);          \
  }
    IQOV_POOL_TYPES(IQOV_SEED_WRITE)
#undef IQOV_SEED_WRITE
    pool.Commit();
  }
  return ReadWhole(path);
}

// The ranges rest on the numeric order of the ids in pool_types. A new type gets into a seed by
// itself if its id falls between two of these bounds; one outside them needs a call of its own.
void PoolSeeds() {
  Seed("pool", "scalars", RadarPool(pool_types::BOL, pool_types::STR_STR, false));
  Seed("pool", "vectors", RadarPool(pool_types::BOL_V, pool_types::STR_STR_V, false));
  Seed("pool", "matrices", RadarPool(pool_types::BYT_M, pool_types::STR_M, false));
  Seed("pool", "comments", RadarPool(pool_types::INT_32, pool_types::STR, true));
}

// --- DEM parameter files -----------------------------------------------------

pval_t Zero() {
  pval_t v;
  // Clears the whole value, so whatever a fill function in DemPool leaves unset is zero and not
  // leftover stack content.
  std::memset(&v, 0, sizeof v);
  return v;
}

// Vectors and matrices point at the caller's arrays.
struct DemValues {
  // Includes a negative number, zero and 32767, the largest 16-bit value.
  short shorts[3] = {-1, 0, 32767};
  float floats[2] = {0.5f, -1e-3f};
  char text1[8] = "one", text2[8] = "two two";
  // texts points into the object itself. A copy of a DemValues would still point at the text1 and
  // text2 of the first one, so the struct is used in place.
  char* texts[2] = {text1, text2};
  int indices[2] = {0, 5};
  int ints[4] = {1, 2, 3, 4};
  ty_cpl15 complexes[4] = {{1, -1}, {2, -2}, {3, -3}, {4, -4}};
  ty_idx_flt_6 indexed[2] = {{0, 1.5f}, {1, 2.5f}};
};

// Writes one entry for each of a choice of value types into a new pool and returns the file's
// bytes. The entries are gathered first and written in a loop afterwards; text, vector and matrix
// values are pointers into locals of this function, so those locals must live until the loop is
// through.
std::string DemPool(bool with_header) {
  const std::string path = fuzz::PathOf("seed.pp");
  std::remove(path.c_str());
  parserr_t* errors = nullptr;
  const int id = PoolOpen(path.c_str(), OMOD_CREATE | OMOD_RW, PPFMT_1, &errors);
  // The error list is freed before the id is tested, so the throw below does not leak it.
  free_parserr(&errors);
  if (id < 0) throw std::runtime_error("PoolOpen failed");
  DemValues d;
  char block[] = "# a block comment\n";
  char line[] = " # a line comment";
  char multi[] = "a text\nof two lines";
  const pcom_t none{nullptr, nullptr};
  // The pair holds a block comment and a line comment; entries written with none pass two null
  // pointers instead.
  const pcom_t noted{block, line};
  struct ITEM {
    const char* key;
    ptype_t type;
    pval_t value;
    pcom_t comment;
  };
  std::vector<ITEM> items;
  // Each type uses another member of pval_t, so the caller passes a function that sets it. The
  // compiler does not check that this member fits the TY_ constant beside it; the two must be kept
  // in step by hand.
  auto add = [&](const char* key, ptype_t type, const pcom_t& comment, auto fill) {
    pval_t v = Zero();
    fill(v);
    items.push_back({key, type, v, comment});
  };
  add("bol", TY_BOL, noted, [](pval_t& v) { v.bol.value = 1; });
  add("string", TY_STRING, none, [&](pval_t& v) { v.string.value = d.text2; });
  add("multiline", TY_STRING, none, [&](pval_t& v) { v.string.value = multi; });
  add("int_32", TY_INT_32, none, [](pval_t& v) { v.int_32.value = -42; });
  add("flt_15", TY_FLT_15, noted, [](pval_t& v) { v.flt_15.value = 6378137.5; });
  add("cpl_6", TY_CPL_6, none, [](pval_t& v) { v.cpl_6 = {1.5f, -0.25f}; });
  add("pair", TY_INT_32_INT_32, none, [](pval_t& v) { v.int_32_int_32 = {3, 4}; });
  add("idx_flt_15", TY_IDX_FLT_15, none, [](pval_t& v) { v.idx_flt_15 = {7, 1e-9}; });
  add("str_str", TY_STR_STR, none, [&](pval_t& v) { v.str_str = {d.text1, d.text2}; });
  // For vectors the second number is the length of the array behind it: 3 for shorts, 2 for
  // floats. A larger number would make the pool read past the array. The first number varies, 0
  // here and 1 for flt_6_v, so the seed has different index origins.
  add("int_16_v", TY_INT_16_V, none, [&](pval_t& v) { v.int_16_v = {0, 3, d.shorts}; });
  add("flt_6_v", TY_FLT_6_V, noted, [&](pval_t& v) { v.flt_6_v = {1, 2, d.floats}; });
  add("str_v", TY_STR_V, none, [&](pval_t& v) { v.str_v = {0, 2, d.texts}; });
  // The same array serves as both halves of the pairs, so each pair has two equal texts.
  add("str_str_v", TY_STR_STR_V, none, [&](pval_t& v) { v.str_str_v = {0, 2, d.texts, d.texts}; });
  add("idx_int_32_v", TY_IDX_INT_32_V, none, [&](pval_t& v) { v.idx_int_32_v = {0, 2, d.indices, d.ints}; });
  // For matrices the two numbers before the array multiply to its length: 2 * 2 for the four ints,
  // 1 * 2 for the two elements of indexed.
  add("int_32_m", TY_INT_32_M, none, [&](pval_t& v) { v.int_32_m = {0, 0, 2, 2, d.ints}; });
  add("cpl_15_m", TY_CPL_15_M, none, [&](pval_t& v) { v.cpl_15_m = {1, 1, 2, 2, d.complexes}; });
  add("idx_flt_6_m", TY_IDX_FLT_6_M, none, [&](pval_t& v) { v.idx_flt_6_m = {0, 0, 1, 2, d.indexed}; });
  for (const ITEM& item : items) {
    if (PoolWrite(id, item.key, item.type, item.value, item.comment, WMOD_OVWRT_M) != 0) {
      throw std::runtime_error(std::string("PoolWrite failed for ") + item.key);
    }
  }
  char header_text[] = "# a header comment";
  header_t header{header_text};
  // The entries and the optional header are brought into the file here, ahead of PoolClose and of
  // reading it back. A null pointer in place of the header gives the seed without one.
  if (PoolUpdate(id, PPFMT_1, UMOD_CLONE, with_header ? &header : nullptr, nullptr) != 0) {
    throw std::runtime_error("PoolUpdate failed");
  }
  PoolClose(id);
  return ReadWhole(path);
}

void PpoolSeeds() {
  Seed("ppool", "values", DemPool(false));
  Seed("ppool", "header", DemPool(true));
}

// --- Sun raster files of the DEM programs ------------------------------------

demfix::Raster DemRaster(int width, int height, int depth, int footer_length) {
  demfix::Raster r = demfix::geoRaster(width, height, depth, 11.0, 48.0, 1.0 / 1200, -32767);
  // At 8 bits the modulo keeps values within 0 to 255; column 2 of row 2 gives 74 + 22 = 96. Other
  // depths get a slope that also goes below zero: column 0 of row 1 gives -7, column 2 of row 1
  // gives 193.
  demfix::fill(r, [&](int c, int row) { return depth == 8 ? (c * 37 + row * 11) % 256 : 100.0 * c - 7.0 * row; });
  // 0 empties the footer, a smaller length than the footer's cuts it short, and a larger one
  // leaves it whole because substr stops at the end. A negative length skips the cut.
  if (footer_length >= 0) r.footer = r.footer.substr(0, static_cast<size_t>(footer_length));
  return r;
}

void SrfSeeds() {
  Seed("srf", "int16", demfix::encode(DemRaster(3, 2, 16, 418)));
  // Three bytes per row is an odd length, and the Sun raster format rounds rows up to a multiple
  // of 16 bits, so the reader has to skip a pad byte.
  demfix::Raster bytes = DemRaster(3, 3, 8, 418);
  // Twelve bytes from 0 to 220 in steps of 20, which is four entries for each of the three colour
  // planes.
  for (int k = 0; k < 12; ++k) bytes.colourMap += static_cast<char>(k * 20);
  Seed("srf", "byte-odd-width-colour-map", demfix::encode(bytes));
  demfix::Raster floats = DemRaster(2, 2, 32, 418);
  floats.type = 200;
  floats.littleEndian = true;
  Seed("srf", "float-little-endian", demfix::encode(floats));
  // Keeps just the first 220 characters of the footer, so the reader meets one that ends early.
  demfix::Raster swapped = DemRaster(2, 1, 16, 220);
  swapped.swappedHeader = true;
  Seed("srf", "swapped-header-short-footer", demfix::encode(swapped));
  demfix::Raster plain = DemRaster(4, 1, 16, 0);
  plain.type = 1;
  Seed("srf", "no-footer", demfix::encode(plain));
  demfix::Raster rgb = DemRaster(2, 2, 24, 418);
  Seed("srf", "rgb", demfix::encode(rgb));
}

// --- Sun raster files of the radar frame -------------------------------------

std::string MappedRaster(int pixel_type, bool colours) {
  const std::string path = fuzz::PathOf("seed.ras");
  unsigned char red[4] = {0, 80, 160, 240}, green[4] = {10, 20, 30, 40}, blue[4] = {255, 128, 64, 0};
  // The table refers to the three arrays above, which therefore stay in scope until the image has
  // been created.
  const COLOR_TABLE table = {red, green, blue, 4, 2};
  {
    MEM_MGR image;
    image.CreateAndMapSunRasterFile(path.c_str(), 0, 0, 2, 1, pixel_type, colours ? table : NO_COLOR_TABLE);
    unsigned char* pixels = static_cast<unsigned char*>(image.GetData());
    // Fills the image byte by byte whatever the pixel type, so float and complex pixels get plain
    // bit patterns, not chosen numbers. The cast keeps the low 8 bits: k = 37 gives 259, stored as
    // 3.
    for (unsigned long k = 0; k < image.GetLength(); ++k) pixels[k] = static_cast<unsigned char>(k * 7);
    // The pixels are written through a mapping; syncing it and then leaving the scope comes before
    // ReadWhole, so that the file holds them when it is read.
    image.Sync(0);
  }
  return ReadWhole(path);
}

void MemMgrSeeds() {
  Seed("mem_mgr", "byte-colour-map", MappedRaster(MEM_MGR::U_INT_8, true));
  Seed("mem_mgr", "float", MappedRaster(MEM_MGR::FLOAT_4, false));
  Seed("mem_mgr", "complex-short", MappedRaster(MEM_MGR::COMPLEX_INT_16, false));
  Seed("mem_mgr", "rgb", MappedRaster(MEM_MGR::RGB, false));
  const std::string path = fuzz::PathOf("fixture.ras");
  const float pixels[4] = {1.0f, -2.0f, 0.5f, 1e30f};
  // This raster comes from the fixture's writer, not from MEM_MGR, so the target also starts from
  // a header that the class itself has not written.
  WriteSunRaster(path, 2, 2, SUN_RASTER_FLOAT, 4, pixels);
  Seed("mem_mgr", "fixture-float", ReadWhole(path));
}

// --- MDB record files and orbits ---------------------------------------------

SampleTable SmallOrbit(int count) { return TableOf(SampleOrbit(KeplerOrbit::Circular(700e3), 0.0, 10.0, count)); }

// format.dat and the data file of an MDB orbit of the time kind.
std::vector<std::string> MdbFiles(SampleTimeKind kind, int count) {
  MdbOrbitPlace place;
  // Each time kind has a root of its own, named by its enum number, so one kind's format.dat does
  // not replace another's.
  place.root = fuzz::PathOf("mdb-" + std::to_string(static_cast<int>(kind)));
  ::mkdir(place.root.c_str(), 0755);
  WriteMdbOrbit(place, kind, SmallOrbit(count));
  // Repeats the identifiers of place so that mdb_directory_name yields the directory WriteMdbOrbit
  // has used. A field that differs would send ReadWhole to the wrong directory.
  MDB_PATH_INFO info;
  info.root_path = place.root.c_str();
  info.mission_id = place.mission;
  info.tape_id_number = place.tape_id_number;
  info.tape_source_id = place.tape_source;
  info.major_data_take_id = place.major_data_take_id;
  info.minor_data_take_id = place.minor_data_take_id;
  info.channel_id = place.channel;
  return {ReadWhole(place.root + "/format.dat"),
          ReadWhole(std::string(mdb_directory_name(info).data) + "/" + place.file)};
}

// One orbit of six samples per time kind serves two targets. mdb gets format.dat and the data
// file; orbit_mdb gets the same two behind a line such as "orbit_mdb_double_utc everett". The
// representation in a row has to suit the row's time kind.
void MdbSeeds() {
  const struct {
    SampleTimeKind kind;
    const char* name;
    const char* representation;
    const char* interpolation;
  } kinds[] = {{kSampleUtc, "utc", "orbit_mdb_double_utc", "everett"},
               {kSampleMet, "met", "orbit_mdb_double_met", "localpolynom_3_5"},
               {kSampleSeconds, "seconds", "orbit_mdb_double_double", "spline"}};
  for (const auto& k : kinds) {
    const std::vector<std::string> files = MdbFiles(k.kind, 6);
    Seed("mdb", k.name, fuzz::JoinParts(files));
    Seed("orbit_mdb", k.name,
         fuzz::JoinParts({std::string(k.representation) + " " + k.interpolation, files[0], files[1]}));
  }
}

// The pools hold the same six-sample orbit and differ in representation and interpolation alone.
// They share one path, which is cleared before each is written.
void OrbitPoolSeeds() {
  const struct {
    const char* name;
    const char* representation;
    const char* interpolation;
  } orbits[] = {{"double-utc-localpolynom", "orbit_pool_double_utc", "localpolynom_3_5"},
                {"double-seconds-polyfit", "orbit_pool_double_double", "polyfit_3"},
                {"float-met-spline", "orbit_pool_float_met", "spline"},
                {"double-utc-hermite", "orbit_pool_double_utc", "hermite"},
                {"float-utc-localchebyshev", "orbit_pool_float_utc", "localchebyshev_3_5"}};
  for (const auto& o : orbits) {
    const std::string path = fuzz::PathOf("orbit.pool");
    std::remove(path.c_str());
    WriteOrbitPool(path, OrbitPoolSetup(o.representation, o.interpolation), SmallOrbit(6));
    Seed("orbit_pool", o.name, ReadWhole(path));
  }
}

// --- time texts ----------------------------------------------------------------

void TimeSeeds() {
  UNIVERSAL_TIME t("2021-03-04T05:06:07.123456");
  Seed("time", "utc-text", t.GetText());
  Seed("time", "utc-iso", t.ToIso(6, true).data);
  Seed("time", "utc-iso-seconds", t.ToIso(0, false).data);
  // The layouts the UTC scanner reads that no writer of the project makes.
  Seed("time", "utc-day-month-year", "04-MAR-2021/05:06:07.123");
  Seed("time", "utc-day-month-year-blank", "04-MAR-2021 05:06:07");
  // The C library's ctime pads the day of the month to two places with a blank, hence the two
  // blanks before the 4.
  Seed("time", "utc-ctime", "Thu Mar  4 05:06:07 2021");
  Seed("time", "utc-compact", "20210304T050607");
  // Second 60 exists on this day, as a leap second was inserted at the end of 2016; on an ordinary
  // day the same text would name no valid time.
  Seed("time", "utc-leap-second", "2016-12-31T23:59:60.5Z");
  Seed("time", "met", MISSION_ELAPSED_TIME("+0012/03:04:05.678901").GetText());
  Seed("time", "met-negative", MISSION_ELAPSED_TIME("-0001/23:59:59.999999").GetText());
}

// --- annotation XML --------------------------------------------------------------

void AnnotationSeeds() {
  ANNOTATION_DOC doc;
  // Lists are cut down to one or two elements: a short document leaves the fuzzer fewer bytes to
  // search through.
  doc.orbit_vectors = 2;
  doc.bursts = 1;
  doc.lines_per_burst = 2;
  doc.dc_estimates = 1;
  doc.grid_lines = 2;
  doc.grid_pixels = 2;
  const std::string path = fuzz::PathOf("annotation.xml");
  if (!WriteAnnotationDocument(path, doc)) throw std::runtime_error("can not write " + path);
  Seed("annotation_xml", "product", ReadWhole(path));
  // A document of the XML layer's own writer, with attributes and a DOCTYPE.
  const std::string written = fuzz::PathOf("written.xml");
  {
    XML_ACCESS out(written.c_str(), true);
    // A null parent makes this the root; the later elements hang below it, and write_node is
    // called once the tree is complete.
    DOMElement* root = XML_ACCESS::add_element(nullptr, XML_STRING("product"), false);
    DOMElement* mode = XML_ACCESS::add_element(root, XML_STRING("polarisation"), false);
    mode->setAttribute(XML_STRING("count").xml, XML_STRING("2").xml);
    mode->setTextContent(XML_STRING("D").xml);
    DOMElement* time = XML_ACCESS::add_element(root, XML_STRING("azimuthTime"), true);
    time->setAttribute(XML_STRING("ok").xml, XML_STRING("true").xml);
    time->setTextContent(XML_STRING("2021-03-04T05:06:07.123456").xml);
    out.write_node(root, true);
  }
  Seed("annotation_xml", "attributes", "<!DOCTYPE product SYSTEM \"product.dtd\">\n" + ReadWhole(written));
}

// --- map data base -----------------------------------------------------------------

Record MakeRecord(std::initializer_list<std::pair<const char*, const char*>> entries) {
  Record r;
  for (const auto& e : entries) r.append(Entry(e.first, e.second));
  return r;
}

// Builds a data base with one record in each of four tables and stores its five files as one
// input. The records refer to each other by text: the map set names ellipsoid WGS84, projection
// UT32 and datum shift WGS84-WGS84, so renaming one of these means changing it in both places.
void MapDbSeeds() {
  // The closing slash is needed, since the file names are appended directly to dir further down.
  const std::string dir = fuzz::PathOf("mapdb") + "/";
  ::mkdir(dir.c_str(), 0755);
  // Set before the MDBData object exists, so that save puts its files where they are read back.
  // The last argument replaces a value inherited from the environment, which keeps a user's own
  // data base out of this.
  setenv("MDBPATH", dir.c_str(), 1);
  MDBData mdb;
  // Loading an empty directory only records it (with messages on stderr).
  std::ostringstream quiet;
  // cerr writes into quiet during load alone. The old buffer must be put back before quiet is
  // destroyed, or cerr would be left with a dangling buffer.
  std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
  mdb.load();
  std::cerr.rdbuf(err);
  mdb.ell_data->setPrimaryKey(ell_msg);
  mdb.ell_data->addRecord(MakeRecord({{"Ellipsoid Name", "WGS84"},
                                      {"Semimajor Axis", "6378137"},
                                      {"Semiminor Axis", "6356752.314245179"}}));
  mdb.proj_data->setPrimaryKey(proj_msg);
  mdb.proj_data->addRecord(MakeRecord({{"ProjectionConstants Code", "UT32"},
                                       {"ProjectionType Name", "Transverse Mercator"},
                                       {"False Easting", "500000"},
                                       {"False Northing", "0"},
                                       {"Lambda 0", "9:00:00E"},
                                       {"Phi 0", "0:00:00N"},
                                       {"Scale Factor", "0.9996"}}));
  mdb.datumshift_data->setPrimaryKey(dat_msg);
  mdb.datumshift_data->addRecord(MakeRecord({{"DatumShift Code", "WGS84-WGS84"},
                                             {"SourceDatum Name", "WGS84"},
                                             {"TargetDatum Name", "WGS84"},
                                             {"Dx", "0"},
                                             {"Comment", "a {braced} \\ text"}}));
  mdb.mapset_data->setPrimaryKey(map_msg);
  mdb.mapset_data->addRecord(MakeRecord({{"MapSet Name", "VIZ TM  UT32"},
                                         {"Ellipsoid Name", "WGS84"},
                                         {"ProjectionConstants Code", "UT32"},
                                         {"DatumShift Code", "WGS84-WGS84"},
                                         {"Region Name", "World"}}));
  // Gives value types to three of the field names used in the records: a text, a coordinate and a
  // number.
  mdb.type_config->append(Entry("MapSet Name", "String"));
  mdb.type_config->append(Entry("Lambda 0", "GeoCoo"));
  mdb.type_config->append(Entry("Scale Factor", "Double"));
  // The records have been in memory so far; the files read below get them from this call.
  mdb.save();
  Seed("map_db", "utm",
       fuzz::JoinParts({ReadWhole(dir + MDBData::ell_file), ReadWhole(dir + MDBData::mapset_file),
                        ReadWhole(dir + MDBData::proj_file), ReadWhole(dir + MDBData::datumshift_file),
                        ReadWhole(dir + MDBData::type_file)}));
}

// --- radar programs' readers ----------------------------------------------------

void S1Seeds() {
  // Writes each product once and sorts its files by target. iw serves all four targets, iw-plain
  // the manifest alone, and ew, s1 and wv the other three. The remaining iw- names differ from iw
  // in their measurement, so they yield a measurement seed and nothing else.
  for (const char* const* n = fuzz::kS1ProductNames; *n != nullptr; ++n) {
    const std::string name = *n;
    const SAFE_PRODUCT p = fuzz::S1Product(name);
    const std::string dir = fuzz::PathOf("seed-" + name + ".SAFE");
    if (!WriteSafeProduct(dir, p)) throw std::runtime_error("can not write " + dir);
    auto file = [&](fuzz::S1_FILE kind) { return ReadWhole(dir + "/" + fuzz::S1FilePath(p, kind)); };
    // True for iw-u16, false for iw-plain and ew. It is false for iw too: compare then sees just
    // the two characters there are, which do not equal "iw-".
    const bool measurement_variant = name.compare(0, 3, "iw-") == 0 && name != "iw-plain";
    if (!measurement_variant) {
      if (name == "iw" || name == "iw-plain") {
        Seed("s1_manifest", name,
             fuzz::JoinParts({name, file(fuzz::S1_FILE::kManifest), file(fuzz::S1_FILE::kOverlay)}));
      }
      if (name != "iw-plain") {
        Seed("s1_annotation", name, fuzz::JoinParts({name, file(fuzz::S1_FILE::kAnnotation)}));
        Seed("s1_calibration", name, fuzz::JoinParts({name, file(fuzz::S1_FILE::kCalibration)}));
      }
    }
    if (name != "iw-plain") Seed("s1_measurement", name, fuzz::JoinParts({name, file(fuzz::S1_FILE::kMeasurement)}));
  }
  const SAFE_PRODUCT iw = fuzz::S1Product("iw");
  // This directory was written by the loop above, so the seeds below need iw to stay in
  // kS1ProductNames.
  const std::string iw_dir = fuzz::PathOf("seed-iw.SAFE") + "/";
  const std::string annotation = ReadWhole(iw_dir + fuzz::S1FilePath(iw, fuzz::S1_FILE::kAnnotation));
  // The same annotation bytes as the seed iw, under other switches in the first part, so the
  // import takes other paths from the start.
  Seed("s1_annotation", "iw-merge", fuzz::JoinParts({"iw merge", annotation}));
  Seed("s1_annotation", "iw-whole-rigorous", fuzz::JoinParts({"iw whole rigorous", annotation}));
  const std::string tiff = ReadWhole(iw_dir + fuzz::S1FilePath(iw, fuzz::S1_FILE::kMeasurement));
  Seed("s1_measurement", "iw-merge", fuzz::JoinParts({"iw merge", tiff}));
}

void OrbitXmlSeeds() {
  scenegen::OrbitXmlSpec shape;
  // The first seed takes its number of vectors from the defaults of OrbitXmlSpec, so its name has
  // to follow them; the second sets count and step itself.
  Seed("orbit_xml", "eleven-vectors", scenegen::OrbitXmlText(scenegen::OrbitStateVectors(shape)));
  shape.count = 3;
  shape.step = 20;
  Seed("orbit_xml", "three-vectors", scenegen::OrbitXmlText(scenegen::OrbitStateVectors(shape)));
}

// Each row becomes an image of 4 by 2 pixels in one of two containers, of which just the header's
// fields and the pixel type vary. The row with lengths 8 and 23 keeps the type c_int_16, whose
// other versioned rows have 0 and 15, so the header's lengths and its type disagree.
void KavorSeeds() {
  const struct {
    const char* name;
    const char* container;
    const char* type;
    bool big_endian;
    int version, exponent, mantissa;
  } images[] = {{"kavor-big-short", "kavor", "c_int_16", true, -1, -1, -1},
                {"kavor-little-half", "kavor", "c_flt_2", false, -1, -1, -1},
                {"kavor-version-1-little", "kavor", "c_int_16", false, 1, 0, 15},
                {"kavor-version-2-short", "kavor", "c_int_16", true, 2, 0, 15},
                {"kavor-unsupported-lengths", "kavor", "c_int_16", true, 2, 8, 23},
                {"srf-short", "srf", "c_int_16", true, -1, -1, -1},
                {"srf-half", "srf", "c_flt_2", true, -1, -1, -1}};
  for (const auto& i : images) {
    FILTER_IMAGE image;
    image.container = i.container;
    image.type = i.type;
    image.big_endian = i.big_endian;
    image.version = i.version;
    image.exponent_length = i.exponent;
    image.mantissa_length = i.mantissa;
    image.width = 4;
    image.height = 2;
    const std::string path = fuzz::PathOf("seed.slc");
    WriteFilterImage(image, path);
    Seed("kavor_header", i.name, ReadWhole(path));
  }
}

void CalibrationSeeds() {
  // The scenes of fuzz_envisat_xca in its order: constant, reference angle
  // and pattern at the offsets of their mode, polarisation and beam.
  const struct {
    long constant, pattern_polarisation;
    int beam;
  } scenes[] = {{1669, 804, 7}, {1949, 2412, 1}, {1921, 1608, 2}, {1641, 0, 1}, {1893, 804, 4}};
  const std::string xca = fuzz::PathOf("xca");
  // The bound repeats the number of rows in scenes; a further row needs both changed.
  for (int k = 0; k < 5; ++k) {
    ::mkdir(xca.c_str(), 0755);
    // Keys are byte offsets in the file. Beams count from 1 and their floats lie 4 bytes apart:
    // scene 0 with beam 7 puts the constant at 1669 + 24 = 1693 and the reference angle at 2385 +
    // 24 = 2409.
    std::map<long, float> values = {{scenes[k].constant + 4 * (scenes[k].beam - 1), 123.5f},
                                    {2385 + 4 * (scenes[k].beam - 1), 20.0f}};
    // A pattern is 201 floats of 4 bytes, 804 in all, and a beam has four of them, 3216 bytes.
    // Scene 0 therefore starts at 2417 + 3216 * 6 + 804 = 22517.
    const long pattern = 2417 + 3216 * (scenes[k].beam - 1) + scenes[k].pattern_polarisation;
    // A parabola with its peak of 0 at the middle value, i = 100, falling to -100 at both ends.
    for (int i = 0; i < 201; ++i) values[pattern + 4 * i] = -0.01f * (i - 100) * (i - 100);
    const std::string name = scenegen::WriteXcaFile(xca, "20020101", "20040101", values);
    Seed("envisat_xca", "scene-" + std::to_string(k),
         fuzz::JoinParts({std::to_string(k), name, ReadWhole(xca + "/" + name)}));
    // Removed once it is stored, so the directory never holds the files of two scenes.
    std::remove((xca + "/" + name).c_str());
  }
  const std::string ers = fuzz::PathOf("ers");
  scenegen::WriteErsPools(ers, 20.5, 0.4);
  for (const char* satellite : {"ERS-1", "ERS-2"}) {
    const std::string pattern =
        std::string(satellite) == "ERS-1" ? "/ers1_antenna_pattern.dat" : "/ers2_antenna_pattern.dat";
    // The antenna pattern depends on the satellite, while the calibration part is the same file
    // for both.
    Seed("ers_antenna", satellite,
         fuzz::JoinParts({satellite, ReadWhole(ers + pattern), ReadWhole(ers + "/ers2_calibration.dat")}));
  }
}

void ControlFileSeeds() {
  const std::string dir = fuzz::PathOf("pcf");
  // Writes the whole set of control files in one call; the loop then reads each under its name
  // with the prefix "pcf.".
  scenegen::WriteChainControlFiles(dir);
  for (const std::string& name : scenegen::ChainControlFileNames()) {
    Seed("pcf", name, ReadWhole(dir + "/pcf." + name));
  }
  for (const char* type : {"IQOV-IMPORT", "IQOV-INSAR", "IQOV-INSAR-PSI", "IQOV-PSI"}) {
    const std::string path = fuzz::PathOf("order.pool");
    // The four order types share one path, so each pool starts without the entries of the one
    // before.
    std::remove(path.c_str());
    scenegen::WriteOrderPool(path, type, {});
    Seed("order_pool", type, ReadWhole(path));
  }
}

}  // namespace

// The DEM readers' seeds (fuzz_seeds_dem.cpp).
void DemReaderSeeds(const std::string& out_dir);

int main(int argc, char** argv) {
  // Wrong usage ends with status 2, a failure while making seeds with 1, so a calling script can
  // tell them apart.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus directory>\n");
    return 2;
  }
  out_dir = argv[1];
  fuzz::QuietRadarLog();
  try {
    PoolSeeds();
    PpoolSeeds();
    SrfSeeds();
    MemMgrSeeds();
    MdbSeeds();
    OrbitPoolSeeds();
    TimeSeeds();
    AnnotationSeeds();
    MapDbSeeds();
    S1Seeds();
    OrbitXmlSeeds();
    KavorSeeds();
    CalibrationSeeds();
    ControlFileSeeds();
    // Takes the directory as an argument because out_dir lies in an unnamed namespace and can not
    // be reached from another source file.
    DemReaderSeeds(out_dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  } catch (const ERROR_EXCEPTION& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.GetText());
    return 1;
  } catch (const char* text) {
    // A bare text matches neither handler above; without this one it would end the program with no
    // message.
    std::fprintf(stderr, "fuzz_seeds: %s\n", text);
    return 1;
  }
  return 0;
}
