// Tile extraction: unpacking a tile's layer files, the geographic box of a
// metric frame, the frame of a reference raster, the check of a result, and
// the mosaicking job with its two steps (stand-ins on PATH).
#include "carto/proj/transformation.h"
#include "dem/lib/demtools.h"
#include "dem/lib/k7mutils.h"
#include "ppool/pool.h"
#include "srf_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
using namespace demfix;

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Code that may end the program, print or depend on the working directory runs in a child, and
// this is what the test gets back. exitCode stays -1 for a child killed by a signal, and 99 means
// the child could not be set up, so numbered results of a body should avoid 99.
struct ChildResult {
  int exitCode = -1;
  std::string out, err;
};

// Runs body in a child process in dir, its standard output and error into
// files beside dir; the child ends with body's result.
ChildResult inChild(const std::string& dir, const std::function<int()>& body) {
  // Beside dir and not in it, so that afterwards the directory holds nothing but what the body
  // left there; a test can then ask for it to be empty.
  const std::string outFile = dir + ".stdout", errFile = dir + ".stderr";
  // fork copies text still waiting in the parent's buffers, and the child would write that copy
  // out a second time.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The directory changes before the files are opened, so dir has to be an absolute path: with a
    // relative one the output would land where the parent does not look. Both changes stay in the
    // child.
    if (chdir(dir.c_str()) != 0 || !freopen(outFile.c_str(), "w", stdout) || !freopen(errFile.c_str(), "w", stderr))
      _exit(99);
    // _exit skips the exit handlers inherited from the test program, but also the flushing of
    // stdout, hence the explicit fflush. The mask keeps the low eight bits: a result of -1 arrives
    // as 255, one of 256 would look like 0. A body whose code calls exit itself does not come back
    // here.
    const int rc = body();
    fflush(stdout);
    _exit(rc & 0xff);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ChildResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The files may not exist, for instance if the child stopped at chdir before opening them.
  r.out = fileExists(outFile) ? readFile(outFile) : "";
  r.err = fileExists(errFile) ? readFile(errFile) : "";
  // They lie outside dir, so removing that directory would not take them along.
  unlink(outFile.c_str());
  unlink(errFile.c_str());
  return r;
}

// The mode gives everyone the execute bit, without which the shell's search along PATH would not
// start the script.
void makeExecutable(const std::string& path, const std::string& script) {
  writeFile(path, "#!/bin/sh\n" + script);
  chmod(path.c_str(), 0755);
}

// Zips files of dir into the archive (bare names), removing them.
void zipInto(const std::string& dir, const std::string& archive, const std::vector<std::string>& files) {
  // zip is found along PATH through env. Option -j stores the names without directories, so
  // unpacking puts the files straight into the working directory, and -m deletes the inputs, so
  // the test directory keeps the archive but no loose layer files.
  std::vector<std::string> argv = {"/usr/bin/env", "zip", "-q", "-j", "-m", archive};
  for (const std::string& f : files) argv.push_back(dir + "/" + f);
  // ASSERT_EQ needs a function returning void, and on a failure it leaves just this function: the
  // calling test carries on, with the failure recorded.
  ASSERT_EQ(run(argv).exitCode, 0);
}

// A raster of 4 by 3 samples, all of one value; the 12 of the assign is that product and must
// change with the size. The last argument is 0 at depth 8, since -32767 does not fit into eight
// bits.
Raster layer(int depth, double value) {
  Raster r = geoRaster(4, 3, depth, 11, 48, 1.0 / 3600, depth == 8 ? 0 : -32767);
  r.pixels.assign(12, value);
  return r;
}

// The lists of one extraction of up to four tiles.
struct Lists {
  // The pointer arrays point into this object's own buf. A copy would carry pointers into the
  // buffers of the original, so copying is ruled out.
  Lists(const Lists&) = delete;
  Lists& operator=(const Lists&) = delete;
  char* dem[4];
  char* hem[4];
  char* cov[4];
  // A flag is 1 once the layer's file has come out of the archive and 0 otherwise. They belong to
  // the slot, not to the serial number of the tile.
  char demFlags[4] = {}, hemFlags[4] = {}, covFlags[4] = {};
  // Both counts live on from one extract call to the next. available goes up for a tile even if
  // its data file does not come out, while extracted goes up just for tiles whose data file did,
  // and so is also the index of the slot the next tile gets.
  int available = 0, extracted = 0;
  // Ties the rows of buf to the three lists and starts with empty names, so a name that extraction
  // did not set compares as empty and not as leftover memory.
  Lists() {
    for (int i = 0; i < 4; ++i) {
      dem[i] = buf[0][i];
      hem[i] = buf[1][i];
      cov[i] = buf[2][i];
      dem[i][0] = hem[i][0] = cov[i][0] = '\0';
    }
  }
  // Files are unpacked into the current directory, so call this inside inChild. "arc.z" is the
  // name that gets printed, archive the path that gets unpacked. The parameters cov and hem hide
  // the arrays of the same name, which is why those are reached through this.
  void extract(int serial, const std::string& key, const std::string& archive, const char* type, int lsl,
               int cov = 1, int hem = 1, int fast = 0) {
    extractFromDatabase(&available, &extracted, serial, "arc.z", key.c_str(), "1", dem, this->hem, this->cov,
                        archive.c_str(), demFlags, hemFlags, covFlags, type, lsl, cov, hem, fast);
  }
  char buf[3][4][K7M_NAME_SIZE];
};

// The body's results 1 to 7 name the check that failed, since a child cannot report through the
// test framework. The steps share one working directory and their order counts: the DEM file
// unpacked for result 4 is the leftover that has to be gone for result 6.
TEST(TileExtraction, LayerFilesOfATile) {
  TempDir d, work;
  // The names have to be those that extraction builds from key, layer and spacing code:
  // E011N47_SRTM, DEM and 1, with .sras for the DEM and .ras for the other layers.
  writeRaster(d.file("E011N47_SRTM_DEM_1.sras"), layer(16, 500));
  writeRaster(d.file("E011N47_SRTM_HEM_1.ras"), layer(8, 4));
  writeRaster(d.file("E011N47_SRTM_COV_1.ras"), layer(8, 2));
  zipInto(d.path(), d.file("full.z"), {"E011N47_SRTM_DEM_1.sras", "E011N47_SRTM_HEM_1.ras", "E011N47_SRTM_COV_1.ras"});
  // An archive with a HEM file but no DEM: unpacking it succeeds, yet the tile has no data.
  writeRaster(d.file("E012N47_SRTM_HEM_1.ras"), layer(8, 4));
  zipInto(d.path(), d.file("nodem.z"), {"E012N47_SRTM_HEM_1.ras"});

  const ChildResult r = inChild(work.path(), [&] {
    Lists l;
    // Fast exit: named and counted, nothing unpacked.
    l.extract(0, "E011N47_SRTM", d.file("full.z"), "DEM", 1, 1, 1, 1);
    if (l.available != 1 || l.extracted != 0 || fileExists("E011N47_SRTM_DEM_1.sras")) return 1;
    if (std::string(l.dem[0]) != "E011N47_SRTM_DEM_1.sras" || std::string(l.hem[0]) != "E011N47_SRTM_HEM_1.ras")
      return 2;
    // No data-type file in the archive: the next tile takes the same index.
    Lists m;
    m.extract(0, "E012N47_SRTM", d.file("nodem.z"), "DEM", 0);
    // The HEM file did come out, so its flag is set although the tile does not count as extracted.
    // That flag sits in slot 0, which the next tile takes over.
    if (m.available != 1 || m.extracted != 0 || m.demFlags[0] != 0 || m.hemFlags[0] != 1) return 3;
    // extracted is still 0, so this tile must overwrite the E012N47 names in slot 0. Coverage is
    // switched off by the 0, although the archive has such a file.
    m.extract(1, "E011N47_SRTM", d.file("full.z"), "DEM", 0, 0, 1);
    if (m.extracted != 1 || std::string(m.dem[0]) != "E011N47_SRTM_DEM_1.sras" || m.demFlags[0] != 1 ||
        m.hemFlags[0] != 1 || m.covFlags[0] != 0)
      return 4;
    // The co-layer not asked for is not left behind.
    if (!fileExists("E011N47_SRTM_DEM_1.sras") || fileExists("E011N47_SRTM_COV_1.ras")) return 5;
    // An archive gone since it was found: the tile is missing, the warning
    // comes above level 2, and a file of an earlier run does not pass for
    // its contents.
    Lists b;
    b.extract(2, "E011N47_SRTM", d.file("gone.z"), "DEM", 3);
    if (b.available != 1 || b.extracted != 0 || b.demFlags[0] != 0 || fileExists("E011N47_SRTM_DEM_1.sras")) return 6;
    // Other data types keep the plain extension.
    Lists amp;
    // The archive belongs to another tile, which does not matter here: with the last argument at 1
    // the names are built and nothing is unpacked.
    amp.extract(0, "E011N47_SRTM", d.file("nodem.z"), "AMP", 0, 0, 0, 1);
    if (std::string(amp.dem[0]) != "E011N47_SRTM_AMP_1.ras") return 7;
    return 0;
  });
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "      DBTile   0) arc.z\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "        WARNING: Unzip of file " + d.file("gone.z") + " failed\n")) << r.out;
}

// An archive that unzip cannot read ends the program naming it, with the
// layer files of an earlier run gone and nothing of the archive left.
TEST(TileExtraction, ABrokenArchiveEndsTheProgram) {
  TempDir d, work;
  // The text begins with the letters of a zip signature but has no archive directory behind them,
  // which unzip answers with status 9.
  writeFile(d.file("broken.z"), "PK no archive");
  // Carries the very name the extraction would deliver, so if it stayed it could be taken for the
  // tile's data.
  writeFile(work.file("E011N47_SRTM_DEM_1.sras"), "earlier");
  const ChildResult r = inChild(work.path(), [&] {
    Lists b;
    b.extract(2, "E011N47_SRTM", d.file("broken.z"), "DEM", 0);
    // Reached if the extraction returned, and then the exit code would be 0; the 255 expected
    // below shows that the program was ended inside the call.
    return 0;
  });
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(contains(r.err, "Unzip of file " + d.file("broken.z") + " failed: exit status 9\n")) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(work.path())) << r.out;
}

// Pins the whole report, line by line: the three names, the unzip command, then a warning for each
// layer the archive lacks. The missing HEM and COV cost a warning apiece, but the tile still
// counts as extracted because its DEM came out.
TEST(TileExtraction, ReportsAtLevel3) {
  TempDir d, work;
  writeRaster(d.file("E011N47_SRTM_DEM_1.sras"), layer(16, 500));
  zipInto(d.path(), d.file("dem.z"), {"E011N47_SRTM_DEM_1.sras"});
  const ChildResult r = inChild(work.path(), [&] {
    Lists l;
    l.extract(5, "E011N47_SRTM", d.file("dem.z"), "DEM", 3);
    return l.extracted == 1 ? 0 : 1;
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "      DBTile   5) arc.z\n"
                   "        dbFileDem E011N47_SRTM_DEM_1.sras\n"
                   "        dbFileHem E011N47_SRTM_HEM_1.ras\n"
                   "        dbFileCov E011N47_SRTM_COV_1.ras\n"
                   "        unzip -o -q " + d.file("dem.z") + "\n"
                   "        WARNING: E011N47_SRTM_HEM_1.ras not available, HEM created synthetically\n"
                   "        WARNING: E011N47_SRTM_COV_1.ras not available\n");
}

// A projection that maps every map point to fixed radians, recording what
// it was asked.
class FixedProjection : public Transformation {
public:
  FixedProjection(double lam, double ph, bool refuse = false) : lam_(lam), ph_(ph), refuse_(refuse) {}
  int mapToGeo(const MapCoo& in, GeoCoo& out) override {
    // Noted before the refusal, so a refused point shows up in the list as well.
    asked.push_back({in.easting(), in.northing()});
    // Returns without touching out, as a caller must expect of a point that cannot be mapped.
    if (refuse_) return 0;
    // Points east and north of the first one map a little further.
    out = GeoCoo(lam_ + in.easting() * 1e-6, ph_ + in.northing() * 1e-6, 0);
    return 1;
  }
  // This and the next two answer 0, as for a refused point, so code that took one of these
  // directions would meet a failure and not an invented position.
  int geoToMap(const GeoCoo&, MapCoo&) override { return 0; }
  int geoToLoc(const GeoCoo&, CartCoo&) override { return 0; }
  int locToGeo(const CartCoo&, GeoCoo&) override { return 0; }
  void printConstants(std::ostream&, int) override {}
  std::vector<std::pair<double, double>> asked;

private:
  double lam_, ph_;
  bool refuse_;
};

TEST(TileExtraction, MapToGeographicAndTheBoxOfAFrame) {
  double lon = 0, lat = 0;
  // Type 'D' means the input is in degrees already: it passes through unchanged, which allows
  // exact comparison, and no projection is needed.
  EXPECT_EQ(trafo_mapgeo(0, 'D', nullptr, 7.5, 46.5, &lon, &lat), 1);
  EXPECT_EQ(lon, 7.5);
  EXPECT_EQ(lat, 46.5);
  FixedProjection p(0.2, 0.7);
  testing::internal::CaptureStdout();
  // At level 2 the conversion is printed with six decimals: 0.2 rad times 180 / 3.141592654 gives
  // 11.459156 degrees, 0.7 rad gives 40.107046.
  EXPECT_EQ(trafo_mapgeo(2, 'M', &p, 0, 0, &lon, &lat), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " x,y  0.000000 0.000000 0  ->  11.459156 40.107046\n");
  // The degrees of the tile frames: that constant, not pi to all digits.
  EXPECT_EQ(lon, 0.2 * 180.0 / 3.141592654);
  EXPECT_EQ(lat, 0.7 * 180.0 / 3.141592654);
  // Above level 2 the stream forms of both points, as they end themselves,
  // then the degrees in the stream's default form.
  std::ostringstream forms;
  // Repeats the arithmetic of mapToGeo for the point (5, 6), so the streamed digits agree. The 'D'
  // call that follows adds just its degrees line, as it has no pair of points to show.
  forms << MapCoo(5, 6, 0) << GeoCoo(0.2 + 5 * 1e-6, 0.7 + 6 * 1e-6, 0);
  testing::internal::CaptureStdout();
  trafo_mapgeo(3, 'M', &p, 5, 6, &lon, &lat);
  trafo_mapgeo(3, 'D', nullptr, 7.25, 46.5, &lon, &lat);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            forms.str() + " Geo Values: 11.4594 40.1074\n Geo Values: 7.25 46.5\n");

  double w, n, e, s;
  // Type 'S' hands the corners through in the order west, north, east, south.
  EXPECT_EQ(check_dbarea(7, 46, 8, 45, 0, &w, &n, &e, &s, 'S', nullptr, 0, 0), 1);
  EXPECT_EQ(std::vector<double>({w, n, e, s}), std::vector<double>({7, 46, 8, 45}));
  FixedProjection q(0.1, 0.8);
  // A metric frame from easting 1000 to 3000 and northing 2000 down to 0.
  EXPECT_EQ(check_dbarea(1000, 2000, 3000, 0, 0, &w, &n, &e, &s, 'M', &q, 0, 0), 1);
  // The four corners and the middles of the four edges, west to east and within a column from
  // north to south; the centre (2000, 1000) is left out. The middles matter because a straight
  // edge on the map can bulge in degrees, so that its middle lies further out than both corners.
  const std::vector<std::pair<double, double>> order = {{1000, 2000}, {1000, 1000}, {1000, 0}, {2000, 2000},
                                                        {2000, 0},    {3000, 2000}, {3000, 1000}, {3000, 0}};
  EXPECT_EQ(q.asked, order);
  const double k = 180.0 / 3.141592654;
  // q maps linearly, so here the extremes do fall on the corners: the west side is easting 1000,
  // thus 0.101 rad, and the south side northing 0, thus 0.8 rad.
  EXPECT_NEAR(w, (0.1 + 1000e-6) * k, 1e-12);
  EXPECT_NEAR(e, (0.1 + 3000e-6) * k, 1e-12);
  EXPECT_NEAR(n, (0.8 + 2000e-6) * k, 1e-12);
  EXPECT_NEAR(s, 0.8 * k, 1e-12);
  // A refused point leaves the box unset.
  FixedProjection refusing(0, 0, true);
  // A value no box of this test can have, to show that the refusal wrote nothing.
  w = -1;
  EXPECT_EQ(check_dbarea(1000, 2000, 3000, 0, 0, &w, &n, &e, &s, 'M', &refusing, 0, 0), 0);
  EXPECT_EQ(w, -1);
}

TEST(TileExtraction, FrameOfAReferenceRaster) {
  TempDir d;
  // 360 columns of 25 m from 400000 give the right edge 409000, and 240 rows down from 5100000 the
  // lower edge 5094000, as expected below.
  Raster r = mapRaster(360, 240, 16, "VIZ TM  UT32WG84", 400000, 5100000, 25, -32767);
  writeRaster(d.file("ref.ras"), r);
  // Sixteen characters of geocode and two of unit, each with its terminating null.
  char geocode[17], unit[3];
  COORD c;
  initCoord(&c);
  extractParas(d.file("ref.ras").c_str(), geocode, unit, &c);
  EXPECT_STREQ(geocode, "VIZ TM  UT32WG84");
  EXPECT_STREQ(unit, "ME");
  EXPECT_EQ(std::vector<double>({c.ul_e, c.ul_n, c.lr_e, c.lr_n, c.res_e, c.res_n}),
            std::vector<double>({400000, 5100000, 409000, 5094000, 25, 25}));
  Raster plain = r;
  // A raster of type 1 without a footer can be read as an image but says nothing about its frame.
  plain.type = 1;
  plain.footer.clear();
  writeRaster(d.file("plain.ras"), plain);
  // EXPECT_EXIT runs the call in a process of its own, so ending the program does not end the
  // test, and geocode, unit and c keep their values here. The text is a regular expression
  // searched for in the error output.
  EXPECT_EXIT(extractParas(d.file("plain.ras").c_str(), geocode, unit, &c), testing::ExitedWithCode(255),
              "input file contains no footer of type > 99");
  EXPECT_EXIT(extractParas(d.file("none.ras").c_str(), geocode, unit, &c), testing::ExitedWithCode(255),
              "input file not found");
  // Longer than the 32 bytes of a Sun raster header, so reading the header succeeds and it is the
  // magic number that fails.
  writeFile(d.file("text.ras"), std::string(64, 'x'));
  EXPECT_EXIT(extractParas(d.file("text.ras").c_str(), geocode, unit, &c), testing::ExitedWithCode(255),
              "input file is no sun raster file format");
  // A corner that is no number is not read by its leading digits.
  Raster bad = r;
  // Exactly 16 characters replace 16, so the fields behind keep their places. Read by its leading
  // digits the text would give 409000, the true corner of this raster, and the damage would go
  // unnoticed.
  bad.footer.replace(kLrE, 16, "     409000x.5  ");
  writeRaster(d.file("bad.ras"), bad);
  EXPECT_EXIT(extractParas(d.file("bad.ras").c_str(), geocode, unit, &c), testing::ExitedWithCode(255),
              "footer field lr_e of " + d.file("bad.ras") + " holds no number: '     409000x.5  '");
  // A frame that is none is no frame to take.
  const struct {
    // Where in the footer the field starts. The field text must be 16 characters long, and the @
    // in the message gives way to the path of the file.
    size_t at;
    std::string field, msg;
  } frames[] = {{kUlN, std::string(16, ' '), "footer field ul_n of @ is blank: the file has no frame"},
                {kResE, std::string(16, '\0'), "footer field pixsize_e of @ is blank: the file has no frame"},
                {kResN, "       0.0000000", "footer field pixsize_n of @ holds no positive pixel spacing: '       0.0000000'"},
                {kResE, "     -25.0000000", "footer field pixsize_e of @ holds no positive pixel spacing: '     -25.0000000'"}};
  for (const auto& f : frames) {
    Raster none = r;
    none.footer.replace(f.at, 16, f.field);
    writeRaster(d.file("frame.ras"), none);
    std::string msg = f.msg;
    msg.replace(msg.find('@'), 1, d.file("frame.ras"));
    EXPECT_EXIT(extractParas(d.file("frame.ras").c_str(), geocode, unit, &c), testing::ExitedWithCode(255),
                msg);
  }
}

TEST(TileExtraction, CheckOfAResult) {
  TempDir d;
  // Both files below get the same samples and differ just in the footer, so a result of 12 or 0
  // shows that the count comes from the footer field and not from counting pixels.
  Raster r = geoRaster(4, 3, 16, 11, 48, 0.01, -32767);
  Footer f;
  f.ninval = 12;
  f.res_e = f.res_n = 0.01;
  r.footer = footerBytes(f);
  writeRaster(d.file("twelve.ras"), r);
  f.ninval = 0;
  r.footer = footerBytes(f);
  writeRaster(d.file("none.ras"), r);
  std::string bytes = encode(r);
  bytes[0] = 'X';
  // The last 418 bytes make room for a proper footer with a count of 12, so a result of -1 cannot
  // be put down to the count itself.
  writeFile(d.file("magic.ras"), bytes.substr(0, bytes.size() - 418) + footerBytes(Footer{"g", "DE", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, -32767, 12}));
  testing::internal::CaptureStdout();
  EXPECT_EQ(check_pmos_dem(d.file("twelve.ras").c_str()), 12);
  // 0 is a valid count and must stay distinct from -1, the answer for a file that cannot be
  // judged.
  EXPECT_EQ(check_pmos_dem(d.file("none.ras").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // A count that is no number is no count of 12.
  r.footer.replace(kNinval, 16, "      12 invalid");
  writeRaster(d.file("text.ras"), r);
  testing::internal::CaptureStdout();
  // Unlike extractParas, this check does not end the program: it prints to standard output and
  // returns -1.
  EXPECT_EQ(check_pmos_dem(d.file("text.ras").c_str()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "   ERROR: footer field inval_no of file holds no number: " + d.file("text.ras") + "\n");
  testing::internal::CaptureStdout();
  // Two calls share one capture. For the damaged magic number the checks go on and leave three
  // lines, for the absent file the header cannot be read and a single line comes out.
  EXPECT_EQ(check_pmos_dem(d.file("magic.ras").c_str()), -1);
  EXPECT_EQ(check_pmos_dem(d.file("missing.ras").c_str()), -1);
  // Without a magic number the header words stay unswapped, and the later
  // checks report what they then find.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "   ERROR: file is not sun raster file format: " + d.file("magic.ras") + "\n" +
                "   ERROR: file is too small: " + d.file("magic.ras") + "\n" +
                "   ERROR: file contains no footer: " + d.file("magic.ras") + "\n" +
                "   ERROR: can't read header of file: " + d.file("missing.ras") + "\n");
}

// ---- the mosaicking job ----------------------------------------------------------

// Stand-ins for hebrisk and plitvane: each appends its name and arguments to
// "steps" in the working directory and exits with $HEBRISK_EXIT or
// $PLITVANE_EXIT.
class Steps {
public:
  // Puts the scripts in front of the existing PATH, so they win over installed programs while sh
  // and other tools are still found. The setting is made in the test process and reaches the jobs
  // because their child processes inherit it. Appending to steps keeps the order of the calls.
  Steps() : path_(getenv("PATH") ? getenv("PATH") : "") {
    makeExecutable(dir_.file("hebrisk"), "echo hebrisk \"$@\" >> steps\nexit ${HEBRISK_EXIT:-0}\n");
    makeExecutable(dir_.file("plitvane"), "echo plitvane \"$@\" >> steps\nexit ${PLITVANE_EXIT:-0}\n");
    setenv("PATH", (dir_.path() + ":" + path_).c_str(), 1);
  }
  // The exit variables are cleared too; otherwise a failure set by one test would carry over into
  // the jobs of the next.
  ~Steps() {
    setenv("PATH", path_.c_str(), 1);
    unsetenv("HEBRISK_EXIT");
    unsetenv("PLITVANE_EXIT");
  }

private:
  TempDir dir_;
  std::string path_;
};

// Runs the job on the area from 11 east, 48 north to 13 east, 46 north. n says how many of the
// three prepared entries are used, so it must not exceed 3. The names are static arrays, not
// literals, because the lists are of plain char pointers.
int job(int n, int lsl, int cov, int covmap, double inval) {
  static char l0[] = "SRTM_MOS", l1[] = "BESTOF", l2[] = "ERS_MOS";
  static char d0[] = "dem_0", d1[] = "dem_1", d2[] = "dem_2";
  static char h0[] = "hem_0", h1[] = "hem_1", h2[] = "hem_2";
  static char c0[] = "cov_0", c1[] = "cov_1", c2[] = "cov_2";
  static char* labels[] = {l0, l1, l2};
  static char* dems[] = {d0, d1, d2};
  static char* hems[] = {h0, h1, h2};
  static char* covs[] = {c0, c1, c2};
  return mosaick_data(n, lsl, cov, covmap, 11, 48, 13, 46, 3.0, "SE", inval, "out.ras", "hem.ras", "cov.ras",
                      "covmap.ras", labels, dems, hems, covs, nullptr, 16);
}

// One value of the job file as text, with its type code.
struct Value {
  // Stays -1 if the key could not be read, which matches no expected type.
  int type = -1;
  std::vector<std::string> items;
};

Value readValue(int pool, const char* key) {
  // The library writes into the caller's records.
  ptype_t typeRecord = TY_NONE;
  pval_t value;
  std::memset(&value, 0, sizeof value);
  pcom_t comment{nullptr, nullptr};
  ptype_t* type = &typeRecord;
  pval_t* v = &value;
  pcom_t* c = &comment;
  Value out;
  // An unread key comes back with no items, so the caller's comparison fails and names the key
  // instead of stopping the test.
  if (PoolRead(pool, key, &type, &v, &c) != 0) return out;
  out.type = *type;
  char buf[64];
  switch (*type) {
    case TY_STRING: out.items.push_back(v->string.value); break;
    case TY_INT_8: out.items.push_back(std::to_string(v->int_8.value)); break;
    case TY_INT_16: out.items.push_back(std::to_string(v->int_16.value)); break;
    case TY_FLT_15:
      // %g shortens the numbers, so 4.8E+01 reads "48" in the table of expected values.
      snprintf(buf, sizeof buf, "%g", v->flt_15.value);
      out.items.push_back(buf);
      break;
    case TY_STR_V:
      for (int i = 0; i < v->str_v.n; ++i) out.items.push_back(v->str_v.vector[i]);
      break;
    case TY_FLT_15_M:
      // The shape goes first, such as "1x4", then the elements in storage order; a matrix with the
      // same numbers but rows and columns exchanged would not compare equal.
      out.items.push_back(std::to_string(v->flt_15_m.rows) + "x" + std::to_string(v->flt_15_m.cols));
      for (int i = 0; i < v->flt_15_m.rows * v->flt_15_m.cols; ++i) {
        snprintf(buf, sizeof buf, "%g", v->flt_15_m.matrix[i]);
        out.items.push_back(buf);
      }
      break;
    // Another type keeps its code but gets no items, so it cannot match an entry that expects
    // some.
    default: break;
  }
  // Must come after the copying above: out holds strings of its own and outlives the library's
  // memory. The type tells the library which member of the union to release.
  free_pool_value(v, *type);
  free_comment(c);
  return out;
}

TEST(MosaickingJob, KeysTypesAndValues) {
  Steps steps;
  TempDir d;
  const ChildResult r = inChild(d.path(), [] { return job(3, 1, 0, 1, -9999.7); });
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "      ortelan parameter pool created\n"
                   "      hebrisk -pp ortelan.pp -lsl 1 -lfl 3 -lfn log.k7m\n"
                   "      plitvane -pp ortelan.pp -lsl 1 -lfl 3 -lfn log.k7m\n");
  EXPECT_EQ(readFile(d.file("steps")), "hebrisk -pp ortelan.pp -lsl 1 -lfl 3 -lfn log.k7m\n"
                                       "plitvane -pp ortelan.pp -lsl 1 -lfl 3 -lfn log.k7m\n");
  const std::string text = readFile(d.file("ortelan.pp"));
  // rfind from position 0 tests whether the text starts with this head.
  EXPECT_EQ(text.rfind("# Parameter pool: ortelan.pp\n# Date:    ", 0), 0u) << text;
  const size_t format = text.find("\n# Format:  PPFMT1, V1.0");
  ASSERT_NE(format, std::string::npos) << text;
  // The date line is ctime's: weekday, month, day, time and year.
  EXPECT_EQ(format - std::strlen("# Parameter pool: ortelan.pp\n# Date:    "), 24u);
  // The invalid value cut toward zero and the area as north, west, south,
  // east, in the file's own text.
  EXPECT_TRUE(contains(text, "\ne_mos_invalid_value      INT_16         \t-9999\t\t\n")) << text;
  EXPECT_TRUE(contains(text, "\nf_mos_demtile_areas      FLT_15_M       \t0\t\t1\t\t0\t\t4\t\t\n\t\t{\n\t\t\t{\n"
                             "\t\t\t\t4.80000000000000E+01\n\t\t\t\t1.10000000000000E+01\n"
                             "\t\t\t\t4.60000000000000E+01\n\t\t\t\t1.30000000000000E+01\n\t\t\t}\n\t\t}\n"))
      << text;

  parserr_t* errors = nullptr;
  const int pool = PoolOpen(d.file("ortelan.pp").c_str(), OMOD_RO, PPFMT_1, &errors);
  free_parserr(&errors);
  ASSERT_GE(pool, 0);
  using V = std::vector<std::string>;
  // Every key with type and value for three inputs, no coverage file but a coverage map. The area
  // is handed over as west, north, east, south and stored as north, west, south, east: 48, 11, 46,
  // 13. The hemu names are the HEM names with a u added, the files that the clean-up removes
  // later.
  const struct {
    const char* key;
    int type;
    V items;
  } expected[] = {
      {"r_task_id", TY_STRING, {"k7m"}},
      {"r_task_specifier", TY_STRING, {"GETBEST"}},
      {"r_block_id", TY_STRING, {"k7m"}},
      {"f_working_dir_path", TY_STRING, {"."}},
      {"m_system_status", TY_STRING, {"TEST"}},
      {"c_country_id", TY_STRING, {"VIZ "}},
      {"c_projection_id", TY_STRING, {"TM  "}},
      {"c_zone_id", TY_STRING, {"UT30"}},
      {"r_mos_ql_factor", TY_INT_8, {"1"}},
      {"r_mos_border_rolloff", TY_INT_16, {"51"}},
      {"e_pixel_unit", TY_STRING, {"DE"}},
      {"e_pixelsize_easting", TY_FLT_15, {"3"}},
      {"e_pixelsize_northing", TY_FLT_15, {"3"}},
      {"e_mos_invalid_value", TY_INT_16, {"-9999"}},
      {"e_mos_offset", TY_INT_16, {"0"}},
      {"e_mos_bits_per_pixel", TY_INT_8, {"16"}},
      {"e_mos_invalid_value_hem", TY_INT_8, {"0"}},
      {"r_mos_invalid_value_wam", TY_INT_8, {"0"}},
      {"r_mos_invalid_value", TY_INT_8, {"0"}},
      {"r_mos_dem_flag", TY_INT_8, {"1"}},
      {"r_mos_amplitude_flag", TY_INT_8, {"1"}},
      {"r_mos_water_mask_flag", TY_INT_8, {"0"}},
      {"r_mos_coherence_flag", TY_INT_8, {"1"}},
      {"r_mos_coverage_flag", TY_INT_8, {"0"}},
      {"r_mos_coveragemap_flag", TY_INT_8, {"1"}},
      {"r_orbit_numbers", TY_STR_V, {"0", "1", "2"}},
      {"f_source_ids", TY_STR_V, {"SRTM_MOS", "BESTOF", "ERS_MOS"}},
      {"f_geo_dem_names", TY_STR_V, {"dem_0", "dem_1", "dem_2"}},
      {"f_mos_demu_names", TY_STR_V, {"dem_0", "dem_1", "dem_2"}},
      {"f_geo_hem_names", TY_STR_V, {"hem_0", "hem_1", "hem_2"}},
      {"f_mos_hemc_names", TY_STR_V, {"hem_0", "hem_1", "hem_2"}},
      {"f_mos_hemu_names", TY_STR_V, {"hem_0u", "hem_1u", "hem_2u"}},
      {"f_geo_cov_names", TY_STR_V, {"cov_0", "cov_1", "cov_2"}},
      {"f_mos_demtile_areas", TY_FLT_15_M, {"1x4", "48", "11", "46", "13"}},
      {"f_mos_demtile_names", TY_STR_V, {"out.ras"}},
      {"f_mos_hemtile_names", TY_STR_V, {"hem.ras"}},
      {"f_mos_covtile_names", TY_STR_V, {"covmap.ras"}},
  };
  keylist_t* keys = nullptr;
  ASSERT_EQ(PoolKeys(pool, ".*", &keys), 0);
  // The number of entries in the table above, so a key added to the job file without an entry
  // there is noticed. Change both together.
  EXPECT_EQ(keys->nkeys, 37);
  dispose_klist(keys);
  pp_free(keys);
  for (const auto& e : expected) {
    const Value v = readValue(pool, e.key);
    EXPECT_EQ(v.type, e.type) << e.key;
    EXPECT_EQ(v.items, e.items) << e.key;
  }
  PoolClose(pool);
  // Kept above level 0.
  EXPECT_TRUE(fileExists(d.file("ortelan.pp")));
}

// The opposite setting of the two coverage arguments: the coverage flag turns to 1, the amplitude
// flag to 0, and the output name is cov.ras and not covmap.ras.
TEST(MosaickingJob, CoverageWithoutMapAndTheInvalidValueTruncated) {
  Steps steps;
  TempDir d;
  ASSERT_EQ(inChild(d.path(), [] { return job(2, 1, 1, 0, -32767.0); }).exitCode, 0);
  parserr_t* errors = nullptr;
  const int pool = PoolOpen(d.file("ortelan.pp").c_str(), OMOD_RO, PPFMT_1, &errors);
  free_parserr(&errors);
  ASSERT_GE(pool, 0);
  EXPECT_EQ(readValue(pool, "r_mos_amplitude_flag").items, std::vector<std::string>{"0"});
  EXPECT_EQ(readValue(pool, "r_mos_coverage_flag").items, std::vector<std::string>{"1"});
  EXPECT_EQ(readValue(pool, "f_mos_covtile_names").items, std::vector<std::string>{"cov.ras"});
  EXPECT_EQ(readValue(pool, "e_mos_invalid_value").items, std::vector<std::string>{"-32767"});
  PoolClose(pool);
}

TEST(MosaickingJob, CleanUpByLevel) {
  Steps steps;
  // Level 0 removes the files without a word, level 2 keeps them silently, and level 3 prints the
  // rm command but keeps them too.
  struct Case {
    int lsl;
    bool printed, removed;
  } cases[] = {{0, false, true}, {2, false, false}, {3, true, false}};
  for (const Case& c : cases) {
    TempDir d;
    // The scripts on PATH do not write these files, so they are laid out beforehand; "keep"
    // belongs to no job and must survive the clean-up.
    for (const char* f : {"log.k7m", "hem_0u", "hem_1u", "keep"}) writeFile(d.file(f), "x");
    const ChildResult r = inChild(d.path(), [&] { return job(2, c.lsl, 0, 0, -32767); });
    ASSERT_EQ(r.exitCode, 0) << c.lsl;
    EXPECT_EQ(contains(r.out, "      rm -f ortelan.pp log.k7m hem_0u hem_1u \n"), c.printed) << c.lsl << r.out;
    EXPECT_EQ(contains(r.out, "      hebrisk -pp"), c.lsl > 0) << c.lsl;
    for (const char* f : {"ortelan.pp", "log.k7m", "hem_0u", "hem_1u"}) EXPECT_EQ(fileExists(d.file(f)), !c.removed) << f;
    EXPECT_TRUE(fileExists(d.file("keep")));
  }
}

TEST(MosaickingJob, FailedSteps) {
  Steps steps;
  TempDir d;
  // Set in the test process before the job is started, so the child and the script it runs inherit
  // it.
  setenv("HEBRISK_EXIT", "2", 1);
  ChildResult r = inChild(d.path(), [] { return job(2, 0, 0, 0, -32767); });
  EXPECT_EQ(r.exitCode, 2);
  // Without this job's border-treated maps plitvane is not started.
  EXPECT_EQ(readFile(d.file("steps")), "hebrisk -pp ortelan.pp -lsl 1 -lfl 3 -lfn log.k7m\n");
  EXPECT_TRUE(contains(r.out, "      hebrisk failed with status 2\n")) << r.out;
  setenv("HEBRISK_EXIT", "0", 1);
  setenv("PLITVANE_EXIT", "1", 1);
  // Runs at level 0, where a successful job would remove its job file, so finding it below shows
  // that the clean-up was left out.
  r = inChild(d.path(), [] { return job(2, 0, 0, 0, -32767); });
  EXPECT_EQ(r.exitCode, 1);
  // No clean-up after a failed mosaicking.
  EXPECT_TRUE(fileExists(d.file("ortelan.pp")));
}

TEST(MosaickingJob, RefusalsEndTheRun) {
  Steps steps;
  TempDir d;
  // A job file held by another process.
  parserr_t* errors = nullptr;
  // Has to stay open while the child runs, since the refusal comes from this process holding the
  // file.
  const int held = PoolOpen(d.file("ortelan.pp").c_str(), OMOD_CREATE | OMOD_RW, PPFMT_1, &errors);
  free_parserr(&errors);
  ASSERT_GE(held, 0);
  ChildResult r = inChild(d.path(), [] { return job(2, 1, 0, 0, -32767); });
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out, "PoolOpen RW failed - ortelan error termination\n");
  EXPECT_FALSE(fileExists(d.file("steps")));
  // Released before the next case, so that the refusal there can be laid to the value alone.
  PoolClose(held);
  // The invalid value would wrap in 16 bits.
  r = inChild(d.path(), [] { return job(2, 1, 0, 0, -40000.5); });
  // -40000 lies below -32768, the least 16-bit value, and would turn into 25536. The absent steps
  // file shows that the job stops before the first program.
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_FALSE(fileExists(d.file("steps")));
}

}  // namespace
