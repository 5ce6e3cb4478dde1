// The window grid, its refusals, its log block and the status totals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "base/types/log_capture.h"
#include "log_lines.h"
#include "insar/nuvesta/window_grid.h"

namespace {

// Checks how a scene and the window settings become a grid of window centres, which settings are
// refused, and what gets logged. Scene() turns offsets in samples into the time offsets that
// LayOutWindowGrid converts back, so each test can choose the first centre directly. The tests
// then compare the returned grid, or the exception type, and look up the log lines held by a
// LogCapture created before the call. The status totals are tested apart from the layout, on a
// hand-filled byte raster.
WINDOW_SCENE Scene(double rg_offset_samples, double az_offset_samples, int n_samples = 1000,
                   int n_lines = 500) {
  // Powers of two: the offsets in samples come out exactly.
  WINDOW_SCENE s;
  s.first_rg_time = 0.5;
  s.range_sampling_frequency = 16777216.0;
  s.first_az_time = 3000.0;
  s.prf = 1024.0;
  s.n_samples = n_samples;
  s.n_lines = n_lines;
  s.cc_first_rg_time = s.first_rg_time + rg_offset_samples / s.range_sampling_frequency;
  s.cc_first_az_time = s.first_az_time + az_offset_samples / s.prf;
  return s;
}

}  // namespace

TEST(WindowGrid, CentresCountsAndSizes) {
  LogCapture log;
  WINDOW_GRID g = LayOutWindowGrid(Scene(0, 10), 61, 32, 64, 50);
  EXPECT_EQ(g.first_rg_sample, 0);
  EXPECT_EQ(g.n_win_rg, 16);
  EXPECT_EQ(g.last_rg_sample, 960);
  EXPECT_EQ(g.first_az_sample, 10);
  EXPECT_EQ(g.n_win_az, 10);  // ceil(490 / 50)
  EXPECT_EQ(g.ccf_size_rg, 121);
  EXPECT_EQ(g.fft_size_rg, 125);
  EXPECT_EQ(g.fft_size_az, 63);
  std::vector<std::string> lines = log.Lines();
  for (const char* line : {"INFO  : types : Optimise FFT", "INFO  : types : Analysis window configuration",
                           "INFO  : types :   First range sample        : 0",
                           "INFO  : types :   Last range sample         : 960",
                           "INFO  : types :   Last azimuth sample       : 460",
                           "INFO  : types :   Number of windows range   : 16",
                           "INFO  : types :   Window size range         : 61",
                           "INFO  : types :   CCF size range            : 121",
                           "INFO  : types :   CCF size azimuth          : 63",
                           "INFO  : types :   FFT size range            : 125"})
    EXPECT_TRUE(HasLine(lines, line)) << line;
}

TEST(WindowGrid, FirstSampleRoundsHalfToEvenAndMayBeNegative) {
  // Both ties are needed: 2.5 goes down to 2 and 3.5 up to 4, whereas rounding halves upwards
  // would give 3 for the first.
  EXPECT_EQ(LayOutWindowGrid(Scene(2.5, 3.5), 8, 8, 10, 10).first_rg_sample, 2);
  EXPECT_EQ(LayOutWindowGrid(Scene(2.5, 3.5), 8, 8, 10, 10).first_az_sample, 4);
  // A first centre before the scene is kept, not clamped to 0, and the 40 samples ahead of the
  // scene count towards the number of windows.
  WINDOW_GRID g = LayOutWindowGrid(Scene(-40, 0), 8, 8, 64, 64);
  EXPECT_EQ(g.first_rg_sample, -40);
  EXPECT_EQ(g.n_win_rg, 17);  // ceil(1040 / 64)
}

TEST(WindowGrid, SettingsWithoutAWorkingGridAreRefused) {
  EXPECT_NO_THROW(CheckWindowSettings(2, 2, 1, 1));
  // The largest size is itself allowed; 16385 below is the first one refused.
  EXPECT_NO_THROW(CheckWindowSettings(MAX_WINDOW_SIZE, 2, 1, 1));
  struct CASE {
    int size_rg, size_az, spacing_rg, spacing_az;
    const char* line;
  } cases[] = {
      {1, 32, 16, 16, "Window size must lie between 2 and 16384 samples: range 1, azimuth 32"},
      {32, 0, 16, 16, "Window size must lie between 2 and 16384 samples: range 32, azimuth 0"},
      {16385, 32, 16, 16, "Window size must lie between 2 and 16384 samples: range 16385, azimuth 32"},
      {32, 32, 0, 16, "Window spacing must be at least 1 sample: range 0, azimuth 16"},
      {32, 32, 16, -3, "Window spacing must be at least 1 sample: range 16, azimuth -3"},
  };
  for (const CASE& c : cases) {
    LogCapture log;
    EXPECT_THROW(CheckWindowSettings(c.size_rg, c.size_az, c.spacing_rg, c.spacing_az),
                 ERROR_PARAMETER);
    EXPECT_TRUE(HasLine(log.Lines(), std::string("ALARM : types : ") + c.line)) << c.line;
  }
  {
    LogCapture log;
    // The first centre falls at sample 1000, one past the last sample 999, so 1000 - 1000 = 0
    // samples remain.
    EXPECT_THROW(LayOutWindowGrid(Scene(1000, 0), 8, 8, 64, 64), ERROR_PARAMETER);
    EXPECT_TRUE(HasLine(log.Lines(),
                        "ALARM : types : No analysis window in range: 0 samples from the first centre, spacing 64"));
  }
  {
    LogCapture log;
    // With 500 lines and a first centre at 700, the remainder is negative: 500 - 700 = -200.
    EXPECT_THROW(LayOutWindowGrid(Scene(0, 700), 8, 8, 64, 64), ERROR_PARAMETER);
    EXPECT_TRUE(HasLine(log.Lines(),
                        "ALARM : types : No analysis window in azimuth: -200 samples from the first centre, spacing 64"));
  }
  // An offset of 1e12 samples does not fit in 32 bits; only the exception type is checked here,
  // not the log line.
  EXPECT_THROW(LayOutWindowGrid(Scene(1e12, 0), 8, 8, 64, 64), ERROR_PARAMETER);
}

TEST(WindowGrid, StatusTotals) {
  WINDOW_GRID g;
  g.n_win_rg = 10;
  g.n_win_az = 10;
  MEM_MGR status;
  // The corners are inclusive, so 0 to 9 both ways makes 100 bytes, one per window of the 10 x 10
  // grid.
  status.Allocate(0, 0, 9, 9, MEM_MGR::U_INT_8);
  std::memset(status.GetData(), 0, 100);
  unsigned char* bytes = static_cast<unsigned char*>(status.GetData());
  // Marks ten different windows, bytes 3, 10, ... 66, with status 3, which is counted as a failed
  // peak test. The other 90 keep status 0, which is OK, hence 90% and 10%.
  for (int k = 0; k < 10; ++k) bytes[7 * k + 3] = 3;
  LogCapture log;
  LogStatusTotals(status, g);
  std::vector<std::string> lines = log.Lines();
  for (const char* line : {"INFO  : types : Post analysis totals",
                           "INFO  : types :   OK                    : 90.000000%",
                           "INFO  : types :   Too few valid samples : 0.000000%",
                           "INFO  : types :   No signal             : 0.000000%",
                           "INFO  : types :   Failed peak test      : 10.000000%",
                           "INFO  : types :   No convergence        : 0.000000%",
                           "INFO  : types :   Total                 : 100.000000%"})
    EXPECT_TRUE(HasLine(lines, line)) << line;
}
