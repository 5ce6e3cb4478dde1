// ortelan's own calculations: the command line into its records, the
// destination grid, the spacing choice, the tile and sub-tile frames, and
// the coverage map legend.
#include "ortelan.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace testsupport;

namespace {

// Holds the records of one parsed command line and releases them at the end of its life. ARGS is
// copied member by member, so two objects could hold the same db_names. Declaring the moves
// removes the copies, and each move clears the pointer in its source, so that the names are freed
// once. The destructor of a moved-from object calls freeArgs with db_names null.
struct Parsed {
  ARGS args;
  COORD frame;
  Parsed() = default;
  Parsed(Parsed&& o) noexcept : args(o.args), frame(o.frame) { o.args.db_names = nullptr; }
  Parsed& operator=(Parsed&& o) noexcept {
    // The object's own names are freed before the record is overwritten, since the pointer to them
    // would be lost. The tests rely on this when they assign a new parse to the same p.
    freeArgs(&args);
    args = o.args;
    frame = o.frame;
    o.args.db_names = nullptr;
    return *this;
  }
  ~Parsed() { freeArgs(&args); }
};

Parsed parse(std::vector<std::string> words) {
  // The program name goes in before any pointer is taken. Inserting afterwards would move the
  // strings and leave argv pointing at old places.
  words.insert(words.begin(), "ortelan");
  std::vector<char*> argv;
  // The parser takes writable char pointers, which is why words is passed by value and not as a
  // const reference.
  for (std::string& w : words) argv.push_back(&w[0]);
  Parsed p;
  initCoord(&p.frame);
  // Both records are set to their defaults first, so fields that the command line does not mention
  // keep the values checked in the defaults test.
  initArgs(&p.args);
  ortelanParseInput(static_cast<int>(argv.size()), argv.data(), &p.args, &p.frame);
  return p;
}

TEST(OrtelanParse, DefaultsAndDataBases) {
  const Parsed p = parse({"db1", "/abs/db2", "-h", "hem.ras", "out.ras"});
  const ARGS& a = p.args;
  EXPECT_EQ(a.db_count, 2);
  EXPECT_STREQ(a.db_names[0], "db1");
  EXPECT_STREQ(a.db_names[1], "/abs/db2");
  EXPECT_STREQ(a.output, "out.ras");
  EXPECT_STREQ(a.hem_file, "hem.ras");
  EXPECT_EQ(a.hem_flag, 1);
  EXPECT_STREQ(a.cov_file, "cov.sras");
  EXPECT_STREQ(a.covmap_file, "covmap.sras");
  // The geocode is padded to 16 characters, with blanks here and with underscores in the form kept
  // for arguments.
  EXPECT_STREQ(a.dest_geocode, "VIZ GEO         ");
  EXPECT_STREQ(a.dest_geocode_arg, "VIZ_GEO_________");
  EXPECT_STREQ(a.dest_unit, "SE");
  EXPECT_STREQ(a.src_geocode, "VIZ TM  UT30");
  EXPECT_STREQ(a.spacing, "1");
  EXPECT_STREQ(a.data_type, "DEM");
  EXPECT_STREQ(a.method, "BI");
  EXPECT_EQ(a.inval, -32767.0);
  EXPECT_EQ(a.lsl, 1);
  EXPECT_EQ(p.frame.res_e, 1.0);
  EXPECT_EQ(p.frame.res_n, 1.0);
}

TEST(OrtelanParse, OptionsAndTheirForms) {
  // -h before the output takes the output name as its parameter.
  Parsed p = parse({"db", "-h", "out"});
  EXPECT_STREQ(p.args.hem_file, "out");
  EXPECT_STREQ(p.args.output, "out");

  p = parse({"db", "-hem", "h.ras", "-covmap", "m.ras", "-c", "c.ras", "-d", "viz_geo", "se", "1", "1", "-m", "bl",
             "-a", "7.5", "46.5", "8.5", "45.5", "-o", "-9999", "-f", "-l", "03", "-e", "1", "2", "3", "4", "-g", "1",
             "2", "-n", "3", "4", "-s", "5", "6", "-swap", "-lsl", "3", "out"});
  const ARGS& a = p.args;
  // -e takes four values and -g, -n and -s take two each. Their results are not checked here, but
  // a wrong count would throw off the words after them, such as -lsl 3 and the output.
  EXPECT_STREQ(a.hem_file, "h.ras");
  EXPECT_EQ(a.covmap_flag, 1);
  EXPECT_STREQ(a.covmap_file, "m.ras");
  EXPECT_EQ(a.cov_flag, 1);
  EXPECT_STREQ(a.dest_geocode, "VIZ GEO         ");
  EXPECT_STREQ(a.dest_geocode_arg, "VIZ_GEO_________");
  EXPECT_STREQ(a.dest_unit, "SE");
  // Lower-case bl ends up as BI, while upper-case BL below stays BL. The spellings cc and nn are
  // simply raised to upper case.
  EXPECT_STREQ(a.method, "BI");
  // The -a values come in the order west, north, east, south.
  EXPECT_EQ(std::vector<double>({p.frame.ul_e, p.frame.ul_n, p.frame.lr_e, p.frame.lr_n}),
            std::vector<double>({7.5, 46.5, 8.5, 45.5}));
  EXPECT_EQ(a.inval_given, 1);
  EXPECT_EQ(a.inval, -9999.0);
  EXPECT_EQ(a.float_out, 1);
  EXPECT_EQ(a.spacing_given, 1);
  EXPECT_STREQ(a.spacing, "03");
  EXPECT_EQ(a.lsl, 3);

  EXPECT_STREQ(parse({"db", "-h", "h", "-m", "BL", "out"}).args.method, "BL");
  EXPECT_STREQ(parse({"db", "-h", "h", "-m", "cc", "out"}).args.method, "CC");
  EXPECT_STREQ(parse({"db", "-h", "h", "-m", "nn", "out"}).args.method, "NN");
  p = parse({"db", "-h", "h", "-d", "VIZ-TM_UT32\tx", "me", "25", "25", "out"});
  // Hyphen, underscore and tab all become blanks and letters become upper case. The argument form
  // keeps the hyphen and turns the tab into an underscore. Both are filled from 13 to 16
  // characters.
  EXPECT_STREQ(p.args.dest_geocode, "VIZ TM UT32 X   ");
  EXPECT_STREQ(p.args.dest_geocode_arg, "VIZ-TM_UT32_X___");
  EXPECT_STREQ(p.args.dest_unit, "ME");
  // Units by the code they contain, lower-case spellings of any length.
  for (const auto& u : std::vector<std::pair<std::string, std::string>>{
           {"metres", "ME"}, {"sec", "SE"}, {"degrees", "DE"}, {"DE", "DE"}})
    EXPECT_STREQ(parse({"db", "-h", "h", "-d", "VIZ", u.first, "1", "1", "out"}).args.dest_unit, u.second.c_str())
        << u.first;
  // -x raises the default level; -qma asks for the GeoTIFF copies.
  EXPECT_EQ(parse({"db", "-h", "h", "-x", "out"}).args.lsl, 2);
  // -x sets a lower bound of 2 and no fixed level: an explicit 0 is raised to 2, and 4 stays 4.
  EXPECT_EQ(parse({"db", "-h", "h", "-x", "-lsl", "0", "out"}).args.lsl, 2);
  EXPECT_EQ(parse({"db", "-h", "h", "-x", "-lsl", "4", "out"}).args.lsl, 4);
  p = parse({"db", "-h", "h", "-qma", "out"});
  // -qma switches on tif as well, but -tif alone leaves qma off.
  EXPECT_EQ(p.args.qma, 1);
  EXPECT_EQ(p.args.tif, 1);
  EXPECT_EQ(parse({"db", "-h", "h", "-tif", "out"}).args.qma, 0);
  p = parse({"db", "-t", "AMP", "out"});
  EXPECT_STREQ(p.args.data_type, "AMP");
  // With data type AMP the command is accepted without a -h file.
  EXPECT_EQ(p.args.hem_flag, 0);
}

TEST(OrtelanCalc, ImageSize) {
  struct Case {
    const char* unit;
    double w, n, e, s, sx, sy;
    int cols, rows;
    double east, south;
  } cases[] = {
      {"SE", 7, 46, 8, 45, 1, 1, 3600, 3600, 8, 45},
      {"SE", 7, 46, 8, 45, 7, 7, 514, 514, 8, 45},
      {"SE", 7, 46, 7.5, 45, 3, 3, 600, 1200, 7.5, 45},
      // 3 columns become 4, east moves by one step.
      {"SE", 0, 1, 3.0 / 3600, 1 - 4.0 / 3600, 1, 1, 4, 4, 4.0 / 3600, 1 - 4.0 / 3600},
      {"DE", 7, 46, 8, 45, 1.0 / 3600, 1.0 / 3600, 3600, 3600, 8, 45},
      // Longitudes modulo 360.
      {"SE", -10, 1, 10, 0, 36, 36, 2000, 100, 10, 0},
      {"DE", -10, 1, 10, 0, 0.01, 0.01, 2000, 100, 10, 0},
      {"ME", 380000, 5020000, 390000, 5010000, 25, 25, 400, 400, 390000, 5010000},
      {"ME", 0, 75, 75, 0, 25, 25, 4, 4, 100, -25},
  };
  for (const Case& c : cases) {
    // The function changes its arguments in place, so it gets copies and the table keeps the
    // inputs for comparison.
    double w = c.w, n = c.n, e = c.e, s = c.s, sx = c.sx, sy = c.sy;
    // The start value -1 shows whether the flag was written at all: angular units set it to 0 or
    // 1, metric ones leave it alone.
    int cols = 0, rows = 0, dateline = -1;
    char unit[3];
    snprintf(unit, sizeof unit, "%s", c.unit);
    ortelanCalcImageSize(unit, &w, &n, &e, &s, &sx, &sy, &cols, &rows, &dateline);
    // With unit SE the corners are in degrees and the spacing in arc seconds. One degree at 7
    // gives 3600 / 7 = 514.3, so 514 columns, and the east edge stays at 8. In the last metric
    // case 75 / 25 = 3 is odd in both directions, so both counts become 4, east moves to 100 and
    // south to -25.
    EXPECT_EQ(cols, c.cols) << c.unit << " " << c.sx;
    EXPECT_EQ(rows, c.rows) << c.unit << " " << c.sx;
    EXPECT_NEAR(e, c.east, 1e-9) << c.unit << " " << c.sx;
    EXPECT_NEAR(s, c.south, 1e-9) << c.unit << " " << c.sx;
    EXPECT_NEAR(w, c.w, 1e-9);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(dateline, c.unit[0] == 'M' ? -1 : 0) << c.unit;
  }
  // Across the date line; the longitudes come back in [-180, 180).
  double w = 170.5, n = 10.5, e = -170.5, s = 9.5, sx = 0.5, sy = 0.5;
  int cols, rows, dateline = 0;
  char de[] = "DE";
  ortelanCalcImageSize(de, &w, &n, &e, &s, &sx, &sy, &cols, &rows, &dateline);
  EXPECT_EQ(dateline, 1);
  // From 170.5 eastwards to -170.5 is 19 degrees, and 19 / 0.5 = 38. A plain subtraction would
  // give a negative width.
  EXPECT_EQ(cols, 38);
  EXPECT_EQ(rows, 2);
  EXPECT_NEAR(w, 170.5, 1e-9);
  EXPECT_NEAR(e, -170.5, 1e-9);
}

TEST(OrtelanCalc, SpacingChoice) {
  // The codes leave out the decimal point: 03 is 0.3 and 003 is 0.03. The finer of the two
  // spacings decides: 25 by 5 gives 3, although 23.3 by 23.3 gives 10. The metric cases 700 and
  // 701 mark the step from 10 to 30, with 700 still on the lower side.
  struct Case {
    const char* unit;
    double x, y;
    const char* code;
  } cases[] = {{"SE", 1, 1, "1"},           {"SE", 3, 3, "3"},        {"SE", 25, 5, "3"},
               {"SE", 23.3, 23.3, "10"},    {"SE", 30, 30, "30"},     {"SE", 0.1, 0.1, "01"},
               {"SE", 0.01, 0.01, "001"},   {"SE", 0.03, 0.03, "003"}, {"SE", 0.3, 0.3, "03"},
               {"DE", 1.0 / 1200, 1.0 / 1200, "3"}, {"ME", 90, 90, "3"}, {"ME", 25, 25, "1"},
               {"ME", 0.5, 0.5, "001"},     {"ME", 701, 701, "30"},   {"ME", 700, 800, "10"}};
  for (const Case& c : cases) {
    // Four characters hold the longest codes, such as 001, with their end mark.
    char unit[3], code[4];
    snprintf(unit, sizeof unit, "%s", c.unit);
    ortelanFindBestSuitingPixelSpacing(unit, c.x, c.y, code);
    EXPECT_STREQ(code, c.code) << c.unit << " " << c.x << " " << c.y;
  }
}

TEST(OrtelanCalc, TileFrames) {
  struct Case {
    double w, n, e, s;
    int dateline;
    int west, north, east, south, ea, no;
  } cases[] = {
      {7.5, 46.2, 9.1, 44.9, 0, 7, 47, 10, 44, 3, 3},
      // Less than the margin into the next column: not taken.
      {7.5, 46.2, 9.005, 44.9, 0, 7, 47, 9, 44, 2, 3},
      {170.5, 10.5, -170.5, 9.5, 1, 170, 11, -170, 9, 20, 2},
      {-2.5, 1.5, -1.5, 0.5, 0, -3, 2, -1, 0, 2, 2},
      // The east edge term is -2.0 exactly here, and fl(-2.0) is -3.
      {-3.5, 1.5, -3 + 1.0 / 120 + 1e-6, 0.5, 0, -4, 2, -3, 0, 1, 2},
      {-179.5, 1.5, 179.5, 0.5, 1, -180, 2, 180, 0, 360, 2},
  };
  for (const Case& c : cases) {
    int w, n, e, s, ea, no, all;
    // The function prints a line that is part of the check. The capture has to end before the
    // assertions, or their failure messages would go into it too.
    testing::internal::CaptureStdout();
    ortelanCalcDbArea(c.w, c.n, c.e, c.s, 1.0 / 120, &w, &n, &e, &s, &ea, &no, &all, c.dateline);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::vector<int>({w, n, e, s, ea, no, all}),
              std::vector<int>({c.west, c.north, c.east, c.south, c.ea, c.no, c.ea * c.no}))
        << c.w << " " << c.e;
    char line[200];
    snprintf(line, sizeof line, "ortelanCalcDbArea: dbtiles_ea: %3d, ulea: %13.9f, dbulea: %4d, , lrea: %13.9f, dblrea: %4d\n",
             c.ea, c.w, c.west, c.e, c.east);
    EXPECT_EQ(out, line);
  }
}

TEST(OrtelanCalc, SubTileRanges) {
  int fe, fn, ce, cn;
  ortelanCalcDbTilesSub(7.255, 46.5, 7.305, 46.4, 7, 47, &fe, &fn, &ce, &cn);
  // A tile has 100 by 100 sub-tiles of 0.01 degree, with columns counted from the west and rows
  // from the south. The first row is the northernmost, and the count runs down from there: 46.5 is
  // row 50, and 12 rows reach down to row 39. Columns 25 to 30 make 6.
  EXPECT_EQ(std::vector<int>({fe, ce, fn, cn}), std::vector<int>({25, 6, 50, 12}));
  ortelanCalcDbTilesSub(6.5, 47.5, 8.5, 45.5, 7, 47, &fe, &fn, &ce, &cn);
  // An area larger than the tile is cut to the tile: columns from 0, rows down from 99, 100 of
  // each.
  EXPECT_EQ(std::vector<int>({fe, ce, fn, cn}), std::vector<int>({0, 100, 99, 100}));
  ortelanCalcDbTilesSub(8.405, 45.525, 8.425, 45.505, 8, 46, &fe, &fn, &ce, &cn);
  EXPECT_EQ(std::vector<int>({fe, ce, fn, cn}), std::vector<int>({40, 3, 52, 3}));
  // An area south of the tile covers no row of it.
  ortelanCalcDbTilesSub(7.2, 45.9, 7.3, 45.8, 7, 47, &fe, &fn, &ce, &cn);
  EXPECT_EQ(cn, 0);
}

TEST(OrtelanLegend, CodesAndNames) {
  // The code is a bit mask over data base indices: 5 is binary 101 and holds 0 and 2 but not 1.
  // 65535 and 32767 differ in bit 15, the last of 16.
  EXPECT_EQ(codeContainsDb(5, 0, 16), 1);
  EXPECT_EQ(codeContainsDb(5, 1, 16), 0);
  EXPECT_EQ(codeContainsDb(5, 2, 16), 1);
  EXPECT_EQ(codeContainsDb(65535, 15, 16), 1);
  EXPECT_EQ(codeContainsDb(32767, 15, 16), 0);

  TempDir d;
  ARGS a;
  initArgs(&a);
  a.db_count = 3;
  snprintf(a.db_names[0], kNameRoom, "a");
  snprintf(a.db_names[1], kNameRoom, "b");
  snprintf(a.db_names[2], kNameRoom, "c");
  snprintf(a.covmap_legend, kNameRoom, "%s", d.file("covmap.txt").c_str());
  writeFile(a.covmap_legend, "1\n2\n3\n0\n");
  // The second data base has no success and gets no bit. Code 2 therefore means c and not b, and
  // code 3 means a and c.
  int success[3] = {1, 0, 1};
  ortelanWriteCovmapLegend(&a, success);
  // The result goes to a new file with _new added to the name. Code 0 keeps its line but has no
  // names.
  EXPECT_EQ(readFile(d.file("covmap.txt_new")), "1   a \n2   c \n3   a c \n0   \n");

  a.db_count = 1;
  snprintf(a.db_names[0], kNameRoom, "k7m_SRTM_EU");
  writeFile(a.covmap_legend, "1\n");
  ortelanWriteCovmapLegend(&a, success);
  // Only the new line is there, so the second call replaced the earlier _new file and did not
  // append to it.
  EXPECT_EQ(readFile(d.file("covmap.txt_new")), "1   k7m_SRTM_EU \n");

  snprintf(a.covmap_legend, kNameRoom, "%s", d.file("none.txt").c_str());
  // The call ends the process, so the test macro runs it in a child process. The parent still owns
  // the names and frees them afterwards.
  EXPECT_EXIT(ortelanWriteCovmapLegend(&a, success), testing::ExitedWithCode(255), "can't open legend file");
  freeArgs(&a);
}

}  // namespace
