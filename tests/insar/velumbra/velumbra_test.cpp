// velumbra on generated masks: the combination rule, the refusals and the
// output that other Sun raster readers read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "amplitude_layers.h"
#include "base/pool/parameter_pool.h"
#include "radar_program_test.h"
#include "sun_raster_file.h"
#include "support/fail_mkstemp.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

namespace {

using scenegen::HasLine;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;

// Runs velumbra on generated masks and checks the combined mask pixel by pixel, together with its
// log, its exit state and the files it leaves. Write puts the input layers and a matching PCF into
// the test directory, Run starts the program there, and the result is read back with ReadSunRaster
// or by outside tools. Tests that need other inputs overwrite a layer or the PCF after that and
// before the run. The failure tests expect the error end, and the signal test expects a complete
// result despite an exit code of 1.
class Velumbra : public scenegen::RadarProgramTest {
protected:
  Velumbra() : RadarProgramTest("velumbra") {}

  void Write(int width = 64, int height = 30) {
    scenegen::WritePairLayers(dir.path(), width, height);
    Pcf("log_pp log.pool\nINSAR_MASK insar_mask.ras\nLAND_MASK land_mask.ras\nLAYOVER_MASK layover_mask.ras\n"
        "COMBINED_MASK combined.ras\n");
  }
};

TEST_F(Velumbra, CombinesTheThreeMasks) {
  const int width = 64, height = 30;
  Write(width, height);
  RunResult r = Run();
  ExpectNormalEnd(r);
  for (const char* line : {"* Read input parameters", "  - INSAR_MASK        : insar_mask.ras",
                           "  - LAND_MASK         : land_mask.ras", "  - LAYOVER_MASK      : layover_mask.ras",
                           "  - COMBINED_MASK     : combined.ras", "* Open input masks", "* Create output mask",
                           "* Calculate output mask"})
    EXPECT_TRUE(Logged("INFO", line)) << line << "\n" << Log();
  SUN_RASTER out = ReadSunRaster(File("combined.ras"));
  ASSERT_EQ(out.width, 64u);
  ASSERT_EQ(out.height, 30u);
  EXPECT_EQ(out.depth, 8u);
  EXPECT_EQ(out.type, 1u);
  // A 32-byte header and one byte per pixel, 1952 bytes in all. The even width means that no row
  // needs a padding byte.
  EXPECT_EQ(readFile(File("combined.ras")).size(), 32u + 64 * 30);
  // Only 1 counts in the interferometric and land masks (255 on every
  // eleventh line is invalid); 128 and 255 of the layover mask exclude, its
  // 0, 1, 127 and 254 let pass.
  int ones = 0;
  for (int l = 0; l < height; ++l)
    for (int c = 0; c < width; ++c) {
      const int i = scenegen::LayerInsarMask(c, l), n = scenegen::LayerLandMask(c, l, width),
                y = scenegen::LayerLayoverMask(c, l);
      // The layover mask works by exclusion and the other two by inclusion: 1, 1 and 127 give 1,
      // while 1, 1 and 128 give 0, and so do 255, 1 and 0.
      const int expected = i == 1 && n == 1 && y != 128 && y != 255 ? 1 : 0;
      ASSERT_EQ(out.Byte(c, l), expected) << c << " " << l;
      ones += expected;
    }
  // Guards against generated masks that never overlap, for which an output of zeros would pass the
  // loop.
  EXPECT_GT(ones, 0);
  PARAMETER_POOL log_pool(File("log.pool").c_str());
  ARRAY<STRING> names;
  log_pool.Read_STR_V("software_names", names);
  // One run into a new log pool leaves one entry. The size is asserted first because the next line
  // reads element 0.
  ASSERT_EQ(names.GetSize(), 1);
  EXPECT_STREQ(names.GetPointer(0)[0].data, "velumbra");
}

TEST_F(Velumbra, UniformMasks) {
  struct Case {
    int insar, land, layover, expected;
  };
  // Masks coded 0/255 give nothing; 1, 1 and 0 everywhere give ones.
  const Case cases[] = {{255, 255, 0, 0}, {1, 1, 0, 1}, {1, 1, 254, 1}, {1, 1, 128, 0}, {1, 0, 0, 0}, {2, 1, 1, 0}};
  // Each case writes constant 6 x 4 layers and names them in its own PCF, so the whole output must
  // be 24 equal bytes.
  for (const Case& c : cases) {
    scenegen::WriteByteLayer(File("i.ras"), 6, 4, [&](int, int) { return c.insar; });
    scenegen::WriteByteLayer(File("l.ras"), 6, 4, [&](int, int) { return c.land; });
    scenegen::WriteByteLayer(File("y.ras"), 6, 4, [&](int, int) { return c.layover; });
    Pcf("log_pp log.pool\nINSAR_MASK i.ras\nLAND_MASK l.ras\nLAYOVER_MASK y.ras\nCOMBINED_MASK out.ras\n");
    ExpectNormalEnd(Run());
    SUN_RASTER out = ReadSunRaster(File("out.ras"));
    EXPECT_EQ(out.pixels, std::string(24, static_cast<char>(c.expected))) << c.insar << " " << c.land << " " << c.layover;
  }
}

TEST_F(Velumbra, ReplacesAnOlderOutputWhole) {
  Write(8, 4);
  // The old file is longer than the new one, so writing over it in place would leave a tail of x
  // bytes; the right size is 32 + 32 = 64.
  testsupport::writeFile(File("combined.ras"), std::string(5000, 'x'));
  ExpectNormalEnd(Run());
  EXPECT_EQ(readFile(File("combined.ras")).size(), 32u + 8 * 4);
  // Counts names starting with a dot, to show that no hidden temporary file stays behind. Only the
  // printed count is checked, as grep exits with 1 when it counts 0.
  RunResult listing = testsupport::shell("ls -A " + dir.path() + " | grep -c '^\\.'");
  EXPECT_EQ(listing.out, "0\n");
}

TEST_F(Velumbra, LayersOfAnotherSizeAreRefused) {
  for (const char* which : {"land_mask.ras", "layover_mask.ras"}) {
    // Restores the layer that the previous round replaced, so that only one mask has the wrong
    // height of 29 at a time.
    Write(64, 30);
    scenegen::WriteByteLayer(File(which), 64, 29, [](int, int) { return 1; });
    RunResult r = Run();
    ExpectErrorEnd(r, "Velumbra");
    EXPECT_TRUE(Logged("INFO", "* Open input masks")) << Log();
    EXPECT_TRUE(Logged("ALARM", "Error: input layers do not have the same size")) << Log();
    EXPECT_TRUE(Logged("ALARM", "parameter error")) << Log();
    EXPECT_FALSE(fileExists(File("combined.ras")));
    // The sizes are compared before the output is announced, so a refused run does not get as far
    // as creating it.
    EXPECT_FALSE(Logged("INFO", "* Create output mask"));
  }
}

TEST_F(Velumbra, AnEmptyNameStopsWhenLogged) {
  Write(8, 4);
  RunResult r = Run({"-LAYOVER_MASK", ""});
  ExpectErrorEnd(r, "Velumbra");
  EXPECT_TRUE(Logged("ALARM", "program aborted due to FATAL ERROR")) << Log();
  // The names are logged in order and the run stops at the empty one, so the land mask before it
  // is still in the log.
  EXPECT_TRUE(Logged("INFO", "  - LAND_MASK         : land_mask.ras"));
  EXPECT_FALSE(fileExists(File("combined.ras")));
}

// The output under its temporary name refused (ENOSPC from a preloaded
// mkstemp), then the log pool's write-back: both are error ends, and
// neither leaves a mask under the output's name.
TEST_F(Velumbra, FailedWritesAreErrorEnds) {
  Write(8, 4);
  // realpath resolves symbolic links in the test directory and returns allocated memory, which is
  // freed once the string holds a copy. The resolved path is needed for the second pattern below.
  char* resolved = realpath(dir.path().c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string real_dir = resolved;
  free(resolved);
  testsupport::RunOptions options;
  options.env = testsupport::failingMkstempEnvironment(".combined");
  RunResult r = Run({}, options);
  ExpectErrorEnd(r, "Velumbra");
  EXPECT_TRUE(Logged("ALARM", "unable to open file: combined.ras")) << Log();
  EXPECT_FALSE(fileExists(File("combined.ras")));

  // Assigning the environment anew drops the first pattern, so this time the refusal applies to
  // the pool's temporary file and not to the mask's.
  options.env = testsupport::failingMkstempEnvironment(real_dir + "/pool_");
  r = Run({}, options);
  ExpectErrorEnd(r, "Velumbra");
  // The log pool may be absent or present, but it must not record the failed run.
  EXPECT_FALSE(fileExists(File("log.pool")) && readFile(File("log.pool")).find("velumbra") != std::string::npos);
}

TEST_F(Velumbra, OtherReadersReadTheOutput) {
  Write(64, 30);
  ExpectNormalEnd(Run());
  ASSERT_TRUE(testsupport::haveCommand("identify") && testsupport::haveCommand("rasttopnm"));
  RunResult id = testsupport::shell("identify " + File("combined.ras"));
  ASSERT_EQ(id.exitCode, 0) << id.err;
  EXPECT_NE(id.out.find("SUN 64x30 "), std::string::npos) << id.out;
  RunResult pnm = testsupport::shell("rasttopnm " + File("combined.ras") + " | pnmtoplainpnm");
  ASSERT_EQ(pnm.exitCode, 0) << pnm.err;
  // Plain PGM: magic, width, height, maximum, then the pixels, wrapped
  // wherever pnmtoplainpnm likes.
  std::istringstream in(pnm.out);
  std::string magic;
  // The maximum has to be read although it is not compared, or it would be taken for the first
  // pixel.
  int w = 0, h = 0, maximum = 0;
  in >> magic >> w >> h >> maximum;
  EXPECT_EQ(magic, "P2");
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 30);
  SUN_RASTER out = ReadSunRaster(File("combined.ras"));
  for (int l = 0; l < 30; ++l)
    for (int c = 0; c < 64; ++c) {
      // If the text runs out early the value stays -1, which matches neither 0 nor 1, so missing
      // pixels fail the comparison.
      int value = -1;
      in >> value;
      ASSERT_EQ(value, out.Byte(c, l)) << c << " " << l;
    }
}

// Stopped right after each of its renames (the mask, then the log pool)
// and signalled there, the run ends after the whole result.
TEST_F(Velumbra, SignalAtAnyRenameOfTheCommitEndsAfterTheWholeResult) {
  Write(8, 4);
  // Rounds 1 and 2 stop at the mask and at the log pool. Round 3 finds no further rename and must
  // end normally, which confirms that there are only two.
  for (int n = 1; n <= 3; ++n) {
    // Removes the previous round's results, so the files found below come from this round.
    for (const char* name : {"combined.ras", "log.pool"}) std::remove(File(name).c_str());
    RunResult r;
    const bool stalled = testsupport::signalledAtRenameWith(
        [&](const testsupport::RunOptions& options) { return Run({}, options); },
        n, "", File("stalled"), File("current_process.pid"), n == 1 ? SIGTERM : SIGHUP, r, true);
    if (n == 3) {
      EXPECT_FALSE(stalled);
      ExpectNormalEnd(r);
      break;
    }
    ASSERT_TRUE(stalled) << n << r.out << r.err << Log();
    EXPECT_EQ(r.exitCode, 1) << n << Log();
    EXPECT_EQ(ErrorFile(), "1") << n;
    // Even when the signal arrives after the first rename, the log pool must still follow: the
    // commit is carried through before the run ends with 1.
    EXPECT_TRUE(fileExists(File("combined.ras"))) << n;
    EXPECT_TRUE(fileExists(File("log.pool")) && readFile(File("log.pool")).find("software_names") != std::string::npos)
        << n;
    EXPECT_EQ(testsupport::commitTemporaries(dir.path()), std::vector<std::string>{}) << n;
  }
}

}  // namespace
