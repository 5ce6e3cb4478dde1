// parvetto from the build: information display, type changes, footer
// creation and maintenance, statistics, listing and land coverage.
#include "tool_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

// Runs parvetto inside the test's directory, so arguments name files without a path. The input
// text answers the tool's questions at the terminal; left empty, a question finds no answer.
RunResult parv(const TempDir& d, const std::vector<std::string>& args, const std::string& input = "") {
  return tool("parvetto", args, d.path(), input);
}

// Type 1 stands for a file without a footer. The caller passes one value per pixel, row by row, so
// the vector must hold width times height of them; a 24-bit pixel is one value such as 0x00ff00.
Raster plain(int width, int height, int depth, std::vector<double> pixels) {
  Raster r;
  r.width = width;
  r.height = height;
  r.depth = depth;
  r.type = 1;
  r.pixels = std::move(pixels);
  return r;
}

// Adds a frame with its upper left corner at 11 east, 48 north and a spacing of 0.01 degrees.
// Pixels are numbered from 1 along the rows, so 4x2 holds 1 to 8, and no pixel has the invalid
// value -32767 unless a test puts it there.
Raster withFooter(int width, int height, int depth) {
  Raster r = geoRaster(width, height, depth, 11.0, 48.0, 0.01, -32767);
  for (size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = static_cast<double>(i + 1);
  return r;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Parvetto, UsageAndVersion) {
  TempDir d;
  RunResult r = parv(d, {});
  EXPECT_EQ(r.exitCode, 0);
  // Searching backwards from position 0 can match at the start alone, so a result of 0 means the
  // output begins with this text. The same idiom is used in the tests below.
  EXPECT_EQ(r.out.rfind(" \n SYNTAX: parvetto [option] <filename(s)>\n\n Option -s (in first  place only)  resets client\n", 0), 0u);
  EXPECT_TRUE(contains(r.out, " Filename may also include wildcards  * or ?\n\n"));
  r = parv(d, {"-version"});
  EXPECT_EQ(r.out, "parvetto Revision: 1.8  Date: 2007/11/23 15:46:08 \n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(parv(d, {"+x", "f"}).err, perrText("parvetto", "unknown option after +"));
  EXPECT_EQ(parv(d, {"-z", "f"}).err, perrText("parvetto", "unknown option after -"));
  EXPECT_EQ(parv(d, {"-e"}).err, perrText("parvetto", "parvetto: option -e needs one parameter"));
}

TEST(Parvetto, InformationDisplay) {
  TempDir d;
  writeRaster(d.file("f.ras"), withFooter(4, 2, 16));
  RunResult r = parv(d, {"f.ras"});
  EXPECT_EQ(r.exitCode, 0);
  // The lower right corner is the outer edge of the last pixel: 48 - 2 * 0.01 = 47.98 and 11 + 4 *
  // 0.01 = 11.04. The statistics read 0 although the pixels run from 1 to 8, because the display
  // prints the footer's fields and calculates nothing.
  EXPECT_EQ(r.out,
            "f.ras:  colrowbpp 4x2x16, type 100, maplen 0, footerlen 418\n"
            "Geo_Reference:\tprojection  : VIZ GEO     WG84  coord units : DE\n"
            "\t\ttop-left n/e:       48.0000000        11.0000000\n"
            "\t\tbottom-right:       47.9800000        11.0400000\n"
            "\t\tmax, min    :        0.0000000         0.0000000\n"
            "\t\tmean, std   :        0.0000000         0.0000000\n"
            "\t\tresno, resea:        0.0100000         0.0100000\n"
            "\t\tinv val + nr:   -32767.0000000         0.0000000\n");
  // All fields of a 418-byte footer; the type word as stored.
  r = parv(d, {"-a", "f.ras"});
  // A footer number takes 16 characters, and a field the fixture left blank is printed as those
  // blanks, not as 0.
  const std::string blanks(16, ' ');
  EXPECT_TRUE(contains(r.out, "\t\tinv val + nr:   -32767.0000000         0.0000000\n"
                              "\t\ttop-left n/e: " + blanks + "  " + blanks + "\n"
                              "\t\ttop-right   : " + blanks + "  " + blanks + "\n"));
  EXPECT_TRUE(contains(r.out, "\t\tresno, resea:                 \n\t\tdata base   : \n"));
  Raster little = withFooter(4, 2, 16);
  // The little-endian mark adds 1000 to the type word. With -r the line shows 1100, without it the
  // mark is taken off and 100 remains.
  little.littleEndian = true;
  writeRaster(d.file("l.ras"), little);
  EXPECT_EQ(parv(d, {"-r", "l.ras"}).out.rfind("l.ras:  colrowbpp 4x2x16, type 1100, maplen 0, footerlen 418\n", 0), 0u);
  EXPECT_EQ(parv(d, {"l.ras"}).out.rfind("l.ras:  colrowbpp 4x2x16, type 100,", 0), 0u);

  // A short footer shows the standard fields only, also with -a.
  Raster shortFooter = withFooter(4, 2, 16);
  // Cut to 210 of the 418 bytes, the footer still holds the standard fields up to the number of
  // invalids. The output must therefore end with that line.
  shortFooter.footer.resize(210);
  writeRaster(d.file("s.ras"), shortFooter);
  r = parv(d, {"-a", "s.ras"});
  EXPECT_TRUE(contains(r.out, "footerlen 210\n"));
  const std::string last = "\t\tinv val + nr:   -32767.0000000         0.0000000\n";
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);

  // A damaged footer is shown as it stands: the tool to look at it with,
  // where the other tools refuse it.
  Raster damaged = withFooter(4, 2, 16);
  // The replacement is exactly 16 characters long, the width of the field, so the fields behind it
  // keep their places and only the northing is damaged.
  damaged.footer.replace(kUlN, 16, "   abc.defghijkl");
  writeRaster(d.file("x.ras"), damaged);
  r = parv(d, {"x.ras"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(contains(r.out, "\t\ttop-left n/e:    abc.defghijkl        11.0000000\n")) << r.out;

  // Image chip and map extract footers have fields of their own.
  Raster chip = withFooter(4, 2, 16);
  chip.type = 102;
  // The data base text starts at byte 82 and is filled to 32 characters, which puts the
  // identifiers at byte 114. Shifting either one would make the tool print parts of the wrong
  // field.
  chip.footer = std::string(82, ' ') + "DB-CHIPS" + std::string(24, ' ') + "ID-7";
  chip.footer.resize(339, ' ');
  // The annotation ends at its newline: the blanks that fill the footer up to 339 bytes must not
  // show up behind it.
  chip.footer.replace(293, 5, "LAST\n");
  writeRaster(d.file("c.ras"), chip);
  r = parv(d, {"c.ras"});
  EXPECT_TRUE(contains(r.out, "\t\tdata base   : DB-CHIPS" + std::string(24, ' ') + "\n\t\tidentifiers : ID-7"));
  const std::string lastChip = "\t\tchip anno   : LAST\n";
  EXPECT_EQ(r.out.substr(r.out.size() - lastChip.size()), lastChip);
  // The same bytes are divided differently under type 103. The data base line runs on into ID-7,
  // where type 102 began a line for the identifiers.
  chip.type = 103;
  writeRaster(d.file("m.ras"), chip);
  r = parv(d, {"m.ras"});
  EXPECT_TRUE(contains(r.out, "\t\tdata base   : DB-CHIPS" + std::string(24, ' ') + "ID-7"));
  EXPECT_TRUE(contains(r.out, "\t\tu.l.c. la/lo: "));
  EXPECT_TRUE(contains(r.out, "\t\tmap anno    : "));

  // A plain file shows its line; an odd byte row and a short file are named.
  writeRaster(d.file("p.ras"), plain(5, 2, 8, std::vector<double>(10, 1)));
  r = parv(d, {"p.ras"});
  EXPECT_EQ(r.out, "    WARNING: odd number of columns\np.ras:  colrowbpp 5x2x8, type 1, maplen 0, footerlen 0\n");
  // The full file would have 32 header bytes and 4 * 4 * 2 = 32 pixel bytes, 64 together. Cut to
  // 40, the length left for a footer comes out as 40 - 64 = -24.
  writeFile(d.file("t.ras"), encode(plain(4, 4, 16, std::vector<double>(16, 1))).substr(0, 40));
  r = parv(d, {"t.ras"});
  EXPECT_EQ(r.out,
            "t.ras:  colrowbpp 4x4x16, type 1, maplen 0, footerlen -24\n"
            "    ERROR: input file is too small\n"
            "           file size should be at least 64\n");
}

TEST(Parvetto, TypeChangesRewriteOnlyTheTypeWord) {
  TempDir d;
  const std::string original = encode(withFooter(4, 2, 16));
  writeFile(d.file("f.ras"), original);
  // Runs one option on the file in place and returns the type word read back from the disk, with
  // the little-endian mark still in it. The calls build on each other, so their order matters.
  auto typeAfter = [&](const std::string& option, const std::string& file) {
    EXPECT_EQ(parv(d, {option, file}).exitCode, 0);
    const std::string now = readFile(d.file(file));
    return decode(now).rawType();
  };
  EXPECT_EQ(typeAfter("-s", "f.ras"), 1);
  std::string now = readFile(d.file("f.ras"));
  EXPECT_EQ(now.size(), original.size());
  // The type word fills bytes 20 to 23. The bytes before and behind it must be the original ones,
  // and so must the size, which shows that -s leaves the footer in the file.
  EXPECT_EQ(now.substr(0, 20), original.substr(0, 20));
  EXPECT_EQ(now.substr(24), original.substr(24));
  EXPECT_EQ(typeAfter("+d", "f.ras"), 100);
  EXPECT_EQ(readFile(d.file("f.ras")), original);
  EXPECT_EQ(typeAfter("-s", "f.ras"), 1);
  EXPECT_EQ(typeAfter("+s", "f.ras"), 101);
  EXPECT_EQ(typeAfter("+d", "f.ras"), 101);  // only type 1 is restored

  Raster f32 = plain(2, 2, 32, {1, 2, 3, 4});
  writeRaster(d.file("g.ras"), f32);
  // A 32-bit file has its own pair of types: 199 for +s and 200 for +d, where a 16-bit file gets
  // 101 and 100. The -s in between is needed because +d acts on type 1.
  EXPECT_EQ(typeAfter("+s", "g.ras"), 199);
  EXPECT_EQ(typeAfter("-s", "g.ras"), 1);
  EXPECT_EQ(typeAfter("+d", "g.ras"), 200);

  // The little-endian mark stays, in a header of either byte order.
  Raster little = withFooter(4, 2, 16);
  little.littleEndian = true;
  little.swappedHeader = true;
  writeRaster(d.file("l.ras"), little);
  // Taking the footer type away from 1100 leaves 1001, not 1, and +d brings 1100 back.
  EXPECT_EQ(typeAfter("-s", "l.ras"), 1001);
  EXPECT_EQ(static_cast<unsigned char>(readFile(d.file("l.ras"))[20]), 0xe9);  // 1001 = 0x3e9, stored little-endian
  EXPECT_EQ(typeAfter("+d", "l.ras"), 1100);
}

TEST(Parvetto, CreateFooterFromTheCommandLine) {
  TempDir d;
  std::vector<double> px(1200 * 1200, 0);
  // A row of 1200 pixels holds the values 0 to 199 six times. With 0 as the invalid value that
  // gives 1200 * 6 = 7200 invalids, and the rest spreads evenly over 1 to 199.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<double>(i % 200);
  writeRaster(d.file("f.ras"), plain(1200, 1200, 8, px));
  // The values are geocode, unit, corner in y and x, spacing in y and x, invalid value and S for
  // signed pixels. For unit DE the spacing is given in arc seconds, so 1200 pixels of 3 seconds
  // span exactly one degree.
  RunResult r = parv(d, {"-f", "viz_tm_ut32", "de", "48.0", "11.0", "3", "3", "0", "S", "f.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With a complete set of values on the command line nothing may be asked.
  EXPECT_FALSE(contains(r.out, "Please"));
  EXPECT_TRUE(contains(r.out, "    Calculating statistics for f.ras ...\n"));
  Decoded o = readRaster(d.file("f.ras"));
  EXPECT_EQ(o.rawType(), 100);
  ASSERT_EQ(o.footer.size(), 418u);
  // The geocode is put into capitals, its underscores become blanks, and it is filled up to 16
  // characters.
  EXPECT_EQ(o.text(kGeocode, 16), "VIZ TM UT32     ");
  EXPECT_EQ(o.text(kUnit, 2), "DE");
  EXPECT_EQ(o.field(kUlN), 48);
  EXPECT_EQ(o.field(kUlE), 11);
  // The corner has to come from the unrounded spacing. Working back from the stored 0.0008333
  // would give 48 - 1200 * 0.0008333 = 47.00004.
  EXPECT_EQ(o.field(kLrN), 47);
  EXPECT_EQ(o.field(kLrE), 12);
  EXPECT_EQ(o.text(kResN, 16), "       0.0008333");
  EXPECT_EQ(o.field(kMax), 199);
  EXPECT_EQ(o.field(kMin), 1);
  EXPECT_NEAR(o.field(kMean), 100.0, 1e-6);  // 1..199 in equal numbers
  EXPECT_EQ(o.field(kInval), 0);
  EXPECT_EQ(o.field(kNinval), 1200 * 6);
  EXPECT_EQ(o.text(kRemainder, 144), std::string(144, ' '));
  EXPECT_EQ(o.footer[kDatabase], '\0');
  EXPECT_TRUE(contains(r.out, "f.ras:  colrowbpp 1200x1200x8, type 100, maplen 0, footerlen 418\n"));

  // Unsigned marking and 32-bit files choose the other footer types; RAW has
  // no corners; an odd row of bytes keeps its padding before the footer.
  writeRaster(d.file("u.ras"), plain(5, 3, 8, std::vector<double>(15, 7)));
  ASSERT_EQ(parv(d, {"-f", "raw", "me", "100", "200", "25", "25", "-1", "U", "u.ras"}).exitCode, 0);
  const std::string bytes = readFile(d.file("u.ras"));
  // Each row of 5 bytes is padded to 6, so the size is 32 + 18 + 418 = 468. Without the padding
  // the footer would be looked for three bytes from where it is.
  EXPECT_EQ(bytes.size(), 32u + 3 * 6 + 418);
  Decoded u = decode(bytes);
  EXPECT_EQ(u.rawType(), 101);
  // The unit follows the 16 characters of the geocode directly, so one read of 18 checks both.
  EXPECT_EQ(u.text(kGeocode, 18), "RAW             ME");
  EXPECT_EQ(u.field(kUlN), 100);
  EXPECT_EQ(u.field(kLrN), 0);
  EXPECT_EQ(u.field(kLrE), 0);
  EXPECT_EQ(u.field(kResE), 25);
  // The invalid value -1 does not occur in the file, so all 15 pixels of value 7 count. The
  // spacing of 25 stays as given, since metres are not converted.
  EXPECT_EQ(u.field(kMean), 7);
  EXPECT_EQ(u.pixels, std::vector<double>(15, 7));
  writeRaster(d.file("g.ras"), plain(2, 2, 32, {1, 2, 3, 4}));
  ASSERT_EQ(parv(d, {"-f", "VIZ-GEO-----WG84", "DE", "1", "2", "3600", "3600", "0", "S", "g.ras"}).exitCode, 0);
  Decoded g = readRaster(d.file("g.ras"));
  EXPECT_EQ(g.rawType(), 200);
  // 3600 arc seconds are one degree, so two pixels lead from 1 to -1 in northing and from 2 to 4
  // in easting.
  EXPECT_EQ(g.field(kLrN), -1);
  EXPECT_EQ(g.field(kLrE), 4);
  EXPECT_EQ(g.field(kResN), 1);
}

TEST(Parvetto, CreateFooterAtTheTerminal) {
  TempDir d;
  writeRaster(d.file("f.ras"), plain(4, 2, 16, {1, 2, 3, 4, 5, 6, 7, 8}));
  // One of the values names an existing file: all of them are asked for.
  RunResult r = parv(d, {"-f", "VIZ", "DE", "48", "11", "3", "3", "0", "f.ras", "f.ras"},
                     "viz-geo-----wg84\nde\n48 11\n3 3\n-32767\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The questions run together on one line because the answers arrive through the input and are
  // not echoed.
  EXPECT_EQ(r.out.rfind("    Please  e.g. VIZ-TM--UT32WG84\n"
                        "    give geocode ccccppppzzzzdddd:     give pixel units   (ME or DE): "
                        "    give u.l.corner in y and x in ME or DE:     give pixel size in y and x in ME or SE: "
                        "    give value of  invalid pixels: \n",
                        0),
            0u)
      << r.out;
  // The arguments after the option were files: each gets the footer once more.
  EXPECT_EQ(decode(readFile(d.file("f.ras"))).text(kGeocode, 16), "VIZ GEO     WG84");
  // Arguments taken for file names that do not exist are passed over and must not be created.
  for (const char* name : {"VIZ", "DE", "48", "11", "3", "0"}) EXPECT_FALSE(fileExists(d.file(name)));

  // A RAW image has no frame, so the questions about corner and spacing are left out and three
  // answers are enough.
  r = parv(d, {"-f", "f.ras"}, "raw\nme\n-1\n");
  EXPECT_TRUE(contains(r.out, "    give pixel units   (ME or DE):     give value of  invalid pixels: \n"));
  EXPECT_EQ(readRaster(d.file("f.ras")).text(kGeocode, 3), "RAW");
  // The input ends after the geocode. The run has to stop there instead of going on with made-up
  // values for the unit and the rest.
  r = parv(d, {"-f", "f.ras"}, "raw\n");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("parvetto", "no readable answer at the terminal"));
}

// A spacing that seven decimals give as 0 is refused, naming the field,
// the file and the spacing given, and the file stays as it was.
TEST(Parvetto, SpacingsThatReadZeroAreRefused) {
  TempDir d;
  writeRaster(d.file("f.ras"), plain(20, 10, 16, std::vector<double>(200, 1)));
  writeRaster(d.file("u.ras"), withFooter(4, 2, 16));
  const std::string f = readFile(d.file("f.ras")), u = readFile(d.file("u.ras"));
  RunResult r = parv(d, {"-f", "VIZ_GEO_____WG84", "DE", "48", "11", "0.00000001", "0.00000001", "0", "S", "f.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(contains(r.err, "footer field pixsize_e of f.ras cannot hold the pixel spacing 1e-08 DE: it would read "
                              "'       0.0000000'"))
      << r.err;
  EXPECT_EQ(readFile(d.file("f.ras")), f);
  // Here the first spacing alone is too small, and it belongs to pixsize_n; the 3 for the other
  // direction would fit. One bad value is enough to refuse the whole update.
  r = parv(d, {"-u", "0.00000001", "3", "0", "S", "u.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(contains(r.err, "footer field pixsize_n of u.ras cannot hold the pixel spacing 1e-08: it would read "
                              "'       0.0000000'"))
      << r.err;
  EXPECT_EQ(readFile(d.file("u.ras")), u);
}

TEST(Parvetto, UpdateAndCorrectExistingFooters) {
  TempDir d;
  writeRaster(d.file("p.ras"), plain(2, 1, 16, {1, 2}));
  // A file without a footer is reported and still gets its information line, and the exit code
  // stays 0, so this does not count as a failed run.
  RunResult r = parv(d, {"-u", "3", "3", "0", "S", "p.ras"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "\n    ERROR: File type is not 100,101,199 or 200\n"
            "           Other types are not supported !!!\n"
            "p.ras:  colrowbpp 2x1x16, type 1, maplen 0, footerlen 0\n");
  EXPECT_TRUE(contains(parv(d, {"-c", "1", "1", "p.ras"}).out, "ERROR: File type is not 100,101,199 or 200"));

  writeRaster(d.file("f.ras"), withFooter(4, 2, 16));
  r = parv(d, {"-u", "1", "2", "5", "S", "f.ras"});
  ASSERT_EQ(r.exitCode, 0);
  Decoded u = readRaster(d.file("f.ras"));
  EXPECT_EQ(u.field(kMax), 8);
  EXPECT_EQ(u.field(kMin), 1);
  // Leaving out the 5, the pixels 1 to 8 sum to 36 - 5 = 31 over 7 values. The mean must follow
  // the new invalid value, not the -32767 the footer had before.
  EXPECT_NEAR(u.field(kMean), 31.0 / 7, 1e-7);  // 5 is invalid now
  EXPECT_EQ(u.field(kNinval), 1);
  EXPECT_EQ(u.field(kInval), 5);
  // 1 / 3600 is 0.00027777..., and the expected text ends in 7, not in the 8 that rounding to
  // seven decimals would give.
  EXPECT_EQ(u.text(kResN, 16), "       0.0002777");  // arc seconds become degrees
  EXPECT_EQ(u.field(kUlN), 48);

  writeRaster(d.file("c.ras"), withFooter(4, 2, 16));
  // The shifts are arc seconds, y before x, and move both corners alike, so the size of the frame
  // is kept. The checks allow 1e-7 because a field holds seven decimals.
  r = parv(d, {"-c", "1", "-2", "c.ras"});
  ASSERT_EQ(r.exitCode, 0);
  Decoded c = readRaster(d.file("c.ras"));
  EXPECT_NEAR(c.field(kUlN), 48 + 1 / 3600.0, 1e-7);
  EXPECT_NEAR(c.field(kLrN), 47.98 + 1 / 3600.0, 1e-7);
  EXPECT_NEAR(c.field(kUlE), 11 - 2 / 3600.0, 1e-7);
  EXPECT_NEAR(c.field(kLrE), 11.04 - 2 / 3600.0, 1e-7);
  EXPECT_EQ(c.field(kMax), 0);  // no statistics
  // Without values on the command line the shifts are asked for. They add to the earlier ones: the
  // easting goes from 11 - 2/3600 by 7200 seconds to 13 - 2/3600.
  r = parv(d, {"-c", "c.ras"}, "-3600 7200\n");
  EXPECT_EQ(r.out.rfind("    Please\n    give shifts in  y and x in ME or SE: \n", 0), 0u);
  EXPECT_NEAR(readRaster(d.file("c.ras")).field(kUlE), 13 - 2 / 3600.0, 1e-7);
  EXPECT_NEAR(readRaster(d.file("c.ras")).field(kUlN), 47 + 1 / 3600.0, 1e-7);

  // A corner never written is not shifted into one; the spacings are not
  // used by the shift.
  const struct {
    // Byte position of the 16-character field to overwrite. A case with an empty message expects
    // the shift to succeed; the others expect a refusal and an unchanged file.
    size_t at;
    std::string field, msg;
  } frames[] = {{kUlN, std::string(16, ' '), "footer field ul_n of n.ras is blank: the file has no frame"},
                {kLrE, std::string(16, '\0'), "footer field lr_e of n.ras is blank: the file has no frame"},
                {kResE, std::string(16, '\0'), ""},
                {kResN, "       0.0000000", ""},
                {kResE, "      -1.0000000", ""}};
  // A corner counts as blank whether it holds spaces or zero bytes. Spacings that are blank, 0 or
  // negative do not stop the shift, because it changes the corners by a given amount.
  for (const auto& c : frames) {
    Raster n = withFooter(4, 2, 16);
    n.footer.replace(c.at, 16, c.field);
    writeRaster(d.file("n.ras"), n);
    const std::string before = readFile(d.file("n.ras"));
    r = parv(d, {"-c", "1", "-2", "n.ras"});
    if (c.msg.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NEAR(readRaster(d.file("n.ras")).field(kUlN), 48 + 1 / 3600.0, 1e-7);
    } else {
      EXPECT_EQ(r.exitCode, 255) << c.msg;
      EXPECT_EQ(r.err, perrText("parvetto", c.msg));
      EXPECT_EQ(readFile(d.file("n.ras")), before) << c.msg;
    }
  }
}

// Values that atoi and atof would have read as their leading number, or 0,
// end the run before the file is touched.
TEST(Parvetto, OptionValuesThatAreNoNumbersAreRefused) {
  // Arguments with one unusable value each, and the message that must name both the option and
  // that value. The size and position for -l must be whole numbers, so 5.0 is refused there.
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"-l", "5", "10", "x", "0", "f.ras"}, " option -l needs a whole number, not 'x'"},
      {{"-l", "5.0", "1", "1", "0", "f.ras"}, " option -l needs a whole number, not '5.0'"},
      {{"-u", "3", "3m", "0", "S", "f.ras"}, " option -u needs a number, not '3m'"},
      {{"-c", "1", "y", "f.ras"}, " option -c needs a number, not 'y'"},
      {{"-i", "-32767x", "+", "f.ras"}, " option -i needs a number, not '-32767x'"},
      {{"-f", "VIZ", "DE", "48", "11", "3", "3", "zero", "S", "f.ras"}, " option -f needs a number, not 'zero'"},
  };
  for (const Case& c : cases) {
    TempDir d;
    writeRaster(d.file("f.ras"), withFooter(4, 2, 16));
    const std::string before = readFile(d.file("f.ras"));
    RunResult r = parv(d, c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, perrText("parvetto", c.msg));
    EXPECT_EQ(readFile(d.file("f.ras")), before) << c.msg;
  }
}

TEST(Parvetto, ExternalFooterGoesBehindTheTargetsOwnPixels) {
  TempDir d;
  writeRaster(d.file("src.ras"), withFooter(4, 3, 16));
  Raster target = plain(4, 3, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0});
  // The colour map puts 12 bytes between header and pixels. A footer placed by image size alone
  // would land 12 bytes too early and overwrite the last pixels.
  target.colourMap = std::string(12, '\x07');
  const std::string before = encode(target);
  writeFile(d.file("t.ras"), before);
  RunResult r = parv(d, {"-e", "src.ras", "t.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "    Transfer external footer from file src.ras  to file t.ras\n"));
  const std::string after = readFile(d.file("t.ras"));
  ASSERT_EQ(after.size(), before.size() + 418);
  // The comparison starts at byte 24 to pass over the type word, which changes from 1 to 100.
  EXPECT_EQ(after.substr(24, before.size() - 24), before.substr(24));  // colour map and pixels untouched
  Decoded t = decode(after);
  EXPECT_EQ(t.rawType(), 100);
  EXPECT_EQ(t.text(kGeocode, 16), "VIZ GEO     WG84");
  EXPECT_EQ(t.field(kUlN), 48);
  // The statistics are worked out anew from the target: its maximum is 11, where the source has
  // 12, and its one 0 is the invalid pixel.
  EXPECT_EQ(t.field(kMax), 11);
  EXPECT_EQ(t.field(kNinval), 1);

  // A footer of another image size is not taken; sources without a footer stop the run.
  writeRaster(d.file("big.ras"), withFooter(5, 3, 16));
  writeFile(d.file("t.ras"), before);
  // A footer of the wrong size is reported for the target and leaves it as it was, while a source
  // that is missing or has no footer ends the run with an error.
  r = parv(d, {"-e", "big.ras", "t.ras"});
  EXPECT_TRUE(contains(r.out, "    ERROR: Footer of 5x3 pixels does not fit the file of 4x3\n"));
  EXPECT_EQ(readFile(d.file("t.ras")), before);
  writeRaster(d.file("plain.ras"), plain(4, 3, 16, std::vector<double>(12, 1)));
  EXPECT_EQ(parv(d, {"-e", "plain.ras", "t.ras"}).err, perrText("parvetto", "parvetto: given input file does not contain a footer"));
  EXPECT_EQ(parv(d, {"-e", "none.ras", "t.ras"}).err, perrText("parvetto", "parvetto: input file with footer not found"));
  writeRaster(d.file("f.ras"), withFooter(4, 3, 16));
  // The target must be of type 1. One that already has a footer is refused, so a second footer is
  // not appended behind the first.
  EXPECT_TRUE(contains(parv(d, {"-e", "src.ras", "f.ras"}).out, "\n    ERROR: File type is not 1\n"));
}

TEST(Parvetto, StatisticsReport) {
  TempDir d;
  writeRaster(d.file("z.ras"), plain(10, 10, 8, std::vector<double>(100, 0)));
  RunResult r = parv(d, {"-i", "0", "S", "z.ras"});
  ASSERT_EQ(r.exitCode, 0);
  // With every pixel invalid there is nothing to measure: positions show -1, the mean is 0, and
  // the maximum of -32767 lies below the minimum of 32767. The mean must not come from a division
  // by zero pixels.
  EXPECT_TRUE(contains(r.out,
                       "    calculating file statistics for z.ras ...\n"
                       "    1 2 3 4 5 6 7 8 9 10 10\n"
                       "    Part of histogram:\n"
                       "        0)   100 \n"
                       "    Extracted u.l. data corner (c,r):    -1    -1   with value:    0\n"
                       "    Extracted l.l. data corner (c,r):     9    -1   with value:    0\n"
                       "    Extracted l.r. data corner (c,r):    -1    -1   with value:    0\n"
                       "    Extracted u.r. data corner (c,r):    -1    -1   with value:    0\n"
                       "    Area of invalids (ul,lr) (c,r):     0     0 -      9     9\n"
                       "    Position (col/row) of maximum:    -1    -1,  minimum    -1    -1\n"
                       "    Max,Min:  0.05: -32767 32767  0.1: -32767 32767  0.5: -32767 32767  1.0: -32767 32767\n"
                       "    Max -32767.000000  Min 32767.000000  Mean 0.000000  Std 0.000000\n"
                       "    Value of invalids 0.000000  Number of invalids 100.000000\n"))
      << r.out;

  std::vector<double> one(100, 0);
  // Index 7 * 10 + 5 is column 5, row 7. As the only valid pixel it has to be found from all four
  // corners.
  one[7 * 10 + 5] = 9;
  writeRaster(d.file("one.ras"), plain(10, 10, 8, one));
  r = parv(d, {"-i", "0", "S", "one.ras"});
  for (const char* c : {"u.l.", "l.l.", "l.r.", "u.r."})
    EXPECT_TRUE(contains(r.out, std::string("    Extracted ") + c + " data corner (c,r):     5     7   with value:    9\n")) << c;

  // The 16 bits of -25536 read as unsigned are 65536 - 25536 = 40000. U therefore gives the mean
  // (40000 + 100) / 2 = 20050, while S keeps the negative minimum.
  writeRaster(d.file("u.ras"), plain(2, 1, 16, {-25536, 100}));
  r = parv(d, {"-i", "0", "U", "u.ras"});
  EXPECT_TRUE(contains(r.out, "    Max 40000.000000  Min 100.000000  Mean 20050.000000"));
  EXPECT_TRUE(contains(r.out, "with value:40000\n"));
  r = parv(d, {"-i", "0", "S", "u.ras"});
  EXPECT_TRUE(contains(r.out, "    Max 100.000000  Min -25536.000000"));

  std::vector<double> ramp(1000);
  // Each value from 1 to 1000 occurs once, so the limits can be counted: at 1.0 percent they are
  // 992 and 9 with 8 pixels beyond each, at 0.5 percent 997 and 4 with 3 beyond.
  for (int i = 0; i < 1000; ++i) ramp[static_cast<size_t>(i)] = i + 1;
  writeRaster(d.file("r.ras"), plain(100, 10, 16, ramp));
  r = parv(d, {"-i", "0", "S", "r.ras"});
  EXPECT_TRUE(contains(r.out, "    Max,Min:  0.05: 1000 1  0.1: 1000 1  0.5: 997 4  1.0: 992 9\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "    Part of histogram:\n        1)     1     2)     1     3)     1     4)     1     5)     1 \n"));
  // Long histograms are shortened to the first 25 entries, 1 to 25, and the last 25, 976 to 1000.
  EXPECT_TRUE(contains(r.out, "   25)     1 \n    .....\n      976)     1 "));
  EXPECT_TRUE(contains(r.out, "  1000)     1 \n    Extracted"));

  // Colour pixels count in columns of pixels; large floats stay out of the
  // histogram but not out of the extremes.
  Raster colour = plain(3, 1, 24, {0x000000, 0x000000, 0x00ff00});
  writeRaster(d.file("c.ras"), colour);
  r = parv(d, {"-i", "0", "S", "c.ras"});
  EXPECT_TRUE(contains(r.out, "    Extracted u.l. data corner (c,r):     2     0   with value:  255\n"));
  EXPECT_TRUE(contains(r.out, "    Position (col/row) of maximum:     2     0,  minimum     2     0\n"));
  // The mean (100000.5 + 2) / 2 = 50001.25 includes the large value, though the histogram lists
  // the 2 alone.
  writeRaster(d.file("f.ras"), plain(2, 1, 32, {100000.5, 2}));
  r = parv(d, {"-i", "0", "S", "f.ras"});
  EXPECT_TRUE(contains(r.out, "    WARNING: File type is not 99,199 or 200 == Float values\n"));
  EXPECT_TRUE(contains(r.out, "    Part of histogram:\n        2)     1 \n"));
  EXPECT_TRUE(contains(r.out, "    Max 100000.500000  Min 2.000000  Mean 50001.250000"));
}

TEST(Parvetto, ValueListing) {
  TempDir d;
  std::vector<double> px(100 * 100);
  // A pixel holds its column plus 100 times the row modulo 3, so a listed value shows which column
  // and which of three rows it came from.
  for (int i = 0; i < 10000; ++i) px[static_cast<size_t>(i)] = i % 100 + 100 * (i / 100 % 3);
  writeRaster(d.file("p.ras"), plain(100, 100, 16, px));
  // A 5x5 window needs two pixels on each side, so the centre moves from 0,0 to 2,2. The mean is
  // 2050 / 23 = 89.13: two of the 25 values are 0 and drop out.
  RunResult r = parv(d, {"-l", "5", "0", "0", "0", "p.ras"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "p.ras:   5x5 values around col 0 and row 0\n"
            "    ... sorry, window (partly) outside file\n"
            "p.ras: Position corrected to col 2 and row 2\n"
            "            |     |     |\n"
            "       0     1     2     3     4\n"
            " -   100   101   102   103   104-\n"
            " -   200   201   202   203   204-\n"
            " -     0     1     2     3     4-\n"
            "     100   101   102   103   104\n"
            "            |     |     |\n"
            " Mean: 89.130435\n");  // the zeros are invalid
  r = parv(d, {"-l", "11", "50", "50", "0", "p.ras"});
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl; (nl = r.out.find('\n', from)) != std::string::npos; from = nl + 1) lines.push_back(r.out.substr(from, nl - from));
  // One title line, a line of marks, 11 rows, another line of marks and the mean make 15.
  ASSERT_EQ(lines.size(), 15u);
  const std::string a(11, ' ');
  // The marks stand 24 characters apart, four columns of six, over the columns 1, 5 and 9: the
  // centre and four to each side. The dashes mark the same rows.
  EXPECT_EQ(lines[1], " " + a + "|" + a + " " + a + "|" + a + " " + a + "|");
  for (int i = 0; i < 11; ++i) EXPECT_EQ(lines[2 + static_cast<size_t>(i)].substr(0, 2), i == 1 || i == 5 || i == 9 ? " -" : "  ") << i;

  Raster geo = withFooter(4, 4, 32);
  writeRaster(d.file("g.ras"), geo);
  r = parv(d, {"-l", "3", "1", "1", "-32767", "g.ras"});
  // The coordinates are those of the pixel's upper left corner, with no half pixel added: 11 + 1 *
  // 0.01 and 48 - 1 * 0.01.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "g.ras: 3x3 values around c,r 1 1  e,n 11.010000 47.990000");
  EXPECT_TRUE(contains(r.out, "\n" + std::string(19, ' ') + "|\n    1.000000  2.000000  3.000000\n"));
  // The same frame with its spacings in arc seconds.
  writeRaster(d.file("s.ras"), inAngularUnit(geo, "SE", 36));
  r = parv(d, {"-l", "3", "1", "1", "-32767", "s.ras"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "s.ras: 3x3 values around c,r 1 1  e,n 11.010000 47.990000");

  // An even size has no centre pixel, so the run ends with the list of sizes, printed to the
  // standard output.
  r = parv(d, {"-l", "4", "5", "5", "0", "p.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out, " ERROR: illegal size - use 3,5,7,9,11,13,15,17 or 19\n");
}

TEST(Parvetto, LandCoverage) {
  TempDir d;
  // Two rows at latitudes 60 and 0: land only in the northern one.
  Raster r = geoRaster(2, 2, 8, 10.0, 60.0, 60.0, 0);
  // Rows are weighted by the cosine of their latitude. The land at 60 degrees counts 2 * 0.5 = 1
  // and the whole image 1 + 2 * 1 = 3, which gives 33.33 percent, where plain counting would give
  // 50.
  r.pixels = {1, 1, 0, 0};
  writeRaster(d.file("g.ras"), r);
  RunResult out = parv(d, {"-g", "-56", "60", "g.ras"});
  ASSERT_EQ(out.exitCode, 0) << out.err;
  EXPECT_TRUE(contains(out.out, " line    1   latitude 60.000000  cosfac 0.500000\n"));
  EXPECT_TRUE(contains(out.out, " line    2   latitude 0.000000  cosfac 1.000000\n line    2\n"));
  EXPECT_TRUE(contains(out.out, "    ===> total   land coverage in percent:  33.33 (100.00 of landmass)\n"));
  EXPECT_TRUE(contains(out.out, "    ===> inside  land coverage in percent:  33.33 (100.00 of landmass)\n"));
  // The upper limit of 60 included the row at 60; 59 moves it outside. The share stays 33.33
  // because it refers to the whole area, not to the part outside the limits.
  out = parv(d, {"-g", "-56", "59", "g.ras"});
  EXPECT_TRUE(contains(out.out, "    ===> inside  land coverage in percent:   0.00 (  0.00 of landmass)\n"));
  EXPECT_TRUE(contains(out.out, "    ===> outside land coverage in percent:  33.33 (100.00 of landmass)\n\n"));

  // The same in arc seconds: 216000 of them between the two rows.
  writeRaster(d.file("s.ras"), inAngularUnit(r, "SE", 216000));
  out = parv(d, {"-g", "-56", "60", "s.ras"});
  EXPECT_TRUE(contains(out.out, " line    2   latitude 0.000000  cosfac 1.000000\n line    2\n")) << out.out;
  EXPECT_TRUE(contains(out.out, "    ===> total   land coverage in percent:  33.33 (100.00 of landmass)\n"));

  Raster equator = geoRaster(10, 10, 16, 0.0, 0.5, 0.1, -32767);
  // With land in each pixel the weights cancel out, so the share must be exactly 100 at any
  // latitude.
  equator.pixels.assign(100, 5);
  writeRaster(d.file("e.ras"), equator);
  EXPECT_TRUE(contains(parv(d, {"-g", "-56", "60", "e.ras"}).out,
                       "    ===> total   land coverage in percent: 100.00 (100.00 of landmass)\n"));
  writeRaster(d.file("p.ras"), plain(2, 2, 8, {1, 1, 1, 1}));
  // Without a footer there is no latitude to weight the rows by, so the run stops.
  EXPECT_EQ(parv(d, {"-g", "-56", "60", "p.ras"}).err, perrText("parvetto", "parvetto: given input file doesnt contain a footer"));
}

TEST(Parvetto, FilesThatCannotBeUsed) {
  TempDir d;
  writeRaster(d.file("a.ras"), plain(2, 1, 16, {1, 2}));
  // Longer than the 32 header bytes, so that the file is refused for its content and not for being
  // short.
  writeFile(d.file("text.txt"), "a text file of more than thirty-two bytes\n");
  mkdir(d.file("dir").c_str(), 0755);
  // A missing file is passed over without a word and the next one is still handled.
  RunResult r = parv(d, {"missing.ras", "a.ras"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "a.ras:  colrowbpp 2x1x16, type 1, maplen 0, footerlen 0\n");
  r = parv(d, {"-s", "dir", "a.ras"});
  EXPECT_EQ(r.out, "dir:   no permission to change file\na.ras:  colrowbpp 2x1x16, type 1, maplen 0, footerlen 0\n");
  // A file that is no raster ends the run: the line for the first a.ras is out already, and the
  // second is not reached.
  r = parv(d, {"a.ras", "text.txt", "a.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out, "a.ras:  colrowbpp 2x1x16, type 1, maplen 0, footerlen 0\n");
  EXPECT_EQ(r.err, perrText("parvetto", "readSrfHeader(3): input file is no sun raster file format"));

  // A footer that cannot be written ends the run.
  writeRaster(d.file("w.ras"), plain(10, 10, 8, std::vector<double>(100, 3)));
  // The footer would bring the file from 132 to 550 bytes, past the limit of one 512-byte block.
  // Ignoring XFSZ turns the signal that would kill the process into a failed write, and exec
  // passes the tool's own exit code on.
  r = shell("cd " + d.path() + " && trap '' XFSZ && ulimit -f 1 && exec " + program("parvetto") +
            " -f VIZ DE 48 11 3 3 0 S w.ras");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(contains(r.out, "    Write of 418 footer bytes failed\n"));
  EXPECT_EQ(r.err, perrText("parvetto", "can't write the footer of file w.ras"));

  // Rows that cannot be read end the statistics instead of being dropped.
  writeFile(d.file("t.ras"), encode(plain(4, 4, 16, std::vector<double>(16, 1))).substr(0, 50));
  r = parv(d, {"-f", "VIZ", "DE", "48", "11", "3", "3", "0", "S", "t.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("parvetto", "can't read row 3 of file t.ras"));
  EXPECT_EQ(readFile(d.file("t.ras")).size(), 50u);
}

}  // namespace
