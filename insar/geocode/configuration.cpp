// The configuration of a run, key by key in the order main reads them.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "insar/geocode/geocoder.h"

// The rows must follow the order of GTC_KIND, since ReadProductList uses the kind as index. The
// file keys are print formats whose %d takes the file number from 0, as in GTC_16_Input_File_0.
const GTC_KIND_KEYS kGtcKindKeys[GTC_KINDS] = {
    {"NumberOfSixteenBitFiles", "GTC_16_Input_File_%d", "GTC_16_Output_File_%d", false},
    {"NumberOfEightBitFiles", "GTC_8_Input_File_%d", "GTC_8_Output_File_%d", false},
    {"NumberOfFloat32Files", "GTC_Float32_Input_File_%d", "GTC_Float32_Output_File_%d", false},
    {"NumberOfPhase8Files", "GTC_Phase8_Input_File_%d", "GTC_Phase8_Output_File_%d", true},
    {"NumberOfPhase32Files", "GTC_Phase32_Input_File_%d", "GTC_Phase32_Output_File_%d", true},
    {"NumberOfRGB8Files", "GTC_RGB8_Input_File_%d", "GTC_RGB8_Output_File_%d", true},
};

namespace {

// Being noreturn, it lets the checks below go on as if the value were good. The text is passed as
// an argument and not as the format, so a percent sign in it does no harm.
[[noreturn]] void Refuse(const char* text) {
  global_log.Message(ALARM, "%s", text);
  throw ERROR_PARAMETER();
}

// Compares the whole word without regard to case: "TRUE" matches "true", but "true1" does not.
bool Is(const char* text, const char* word) { return strcasecmp(text, word) == 0; }

// Typed reads over one shared buffer. Word, Int, Double, TrueFalse and Flag all overwrite text, so
// a pointer returned by Word shows its value only until the next of these reads; copy it or use
// Path to keep it longer.
struct READER {
  CONTROLLER_IFC& controller;
  char text[CONTROLLER_IFC::VALUE_SIZE] = "";

  const char* Word(const char* key) {
    controller.GetParameter(key, text);
    return text;
  }
  // Fills the caller's own array and leaves text alone. The callers here pass arrays of VALUE_SIZE
  // characters, and a new target should have that size too.
  void Path(const char* key, char* target) { controller.GetParameter(key, target); }
  int Int(const char* key) { return LeadingInt(Word(key)); }
  // A text that does not begin with a number reads as 0; one beyond the
  // range of a double is refused rather than carried into the geometry.
  double Double(const char* key) {
    const double v = QuietStrtod(Word(key), nullptr);
    if (!std::isfinite(v)) {
      global_log.Message(ALARM, "%s must be a finite number: %s", key, text);
      throw ERROR_PARAMETER();
    }
    return v;
  }
  // 1 for "true", 0 for "false", -1 for any other word.
  int TrueFalse(const char* key) {
    Word(key);
    return Is(text, "true") ? 1 : Is(text, "false") ? 0 : -1;
  }
  // The strict form of TrueFalse, refusing a third word at once. Callers that use TrueFalse
  // directly handle -1 themselves.
  int Flag(const char* key) {
    const int v = TrueFalse(key);
    if (v < 0) {
      char message[128];
      std::snprintf(message, sizeof message, "%s must be <true> or <false>", key);
      Refuse(message);
    }
    return v;
  }
};

void ReadProductList(GEOCODER& g, READER& in, int kind) {
  const GTC_KIND_KEYS& keys = kGtcKindKeys[kind];
  int count = 0;
  // An absent count key of an optional kind leaves the count at 0, while a required kind is always
  // asked for its key. A count of 0 or below adds no record.
  if (!keys.optional || in.controller.HasParameter(keys.count_key)) count = in.Int(keys.count_key);
  // The lists hold ten records each.
  if (count > kMaxGtcFiles) {
    global_log.Message(ALARM, "%s is %d: a product list holds at most %d files", keys.count_key, count,
                       kMaxGtcFiles);
    throw ERROR_PARAMETER();
  }
  for (int i = 0; i < count; ++i) {
    // Each record is allocated by itself, so its address stays the same when the vector grows.
    std::unique_ptr<GTC_FILE> f(new GTC_FILE);
    char key[64];
    std::snprintf(key, sizeof key, keys.input_key, i);
    // The assignment copies the text into the record's string before the read of the output name
    // overwrites the shared buffer.
    f->input_name = in.Word(key);
    std::snprintf(key, sizeof key, keys.output_key, i);
    f->output_name = in.Word(key);
    g.gtc[kind].push_back(std::move(f));
  }
}

}  // namespace

// Expects a record with its default values, because keys skipped by a branch leave their fields as
// they were. Some words are judged well after they are read, so with several bad values the order
// of the checks decides which one is reported.
void ReadConfiguration(GEOCODER& g, CONTROLLER_IFC& controller) {
  READER in{controller};
  global_log.Message(TRACE, "Reading configuration");
  in.Path("MasterPar", g.MasterPar);
  in.Path("SlavePar", g.SlavePar);
  in.Path("InsarPool", g.InsarPool);
  g.range_time_shift = in.Double("range_time_shift");
  // These two words need buffers of their own: they are compared only after many further reads
  // have reused in.text.
  char calc_word[CONTROLLER_IFC::VALUE_SIZE], mode_word[CONTROLLER_IFC::VALUE_SIZE];
  in.Path("CalcCoordinatesFor", calc_word);
  in.Path("ObservationMode", mode_word);
  in.Path("DEM_Pool", g.DEM_Pool);
  in.Path("Regions", g.Regions);

  g.PassiveOnly = 0;
  // Without this key the run is in two-scene mode and none of the keys inside the block is read.
  if (controller.HasParameter("PassiveOnly")) {
    g.PassiveOnly = in.TrueFalse("PassiveOnly") == 1;
    // Selects the source of the heights in passive mode: the constant LocalHeight, or a DEM with
    // its own interpolator size. The layover keys are asked for only with a DEM.
    const int ellipsoid = in.TrueFalse("UseEllipsoid");
    if (ellipsoid == 1) {
      g.UseEllipsoid = 1;
      g.LocalHeight = in.Double("LocalHeight");
    } else if (ellipsoid == 0) {
      g.UseEllipsoid = 0;
      in.Path("Passive_DEM_Pool", g.Passive_DEM_Pool);
      g.DEM_interpolator_size = in.Int("DEM_interpolator_size");
      if (in.TrueFalse("DoLayoverDetection") == 1) {
        g.DoLayoverDetection = 1;
        in.Path("GroundLayoverMaskName", g.GroundLayoverMaskName);
        in.Path("SlantLayoverMaskName", g.SlantLayoverMaskName);
      }
    }
  }
  // Layover detection belongs to passive mode with a DEM: two-scene mode has
  // no masks, and its second pass would only redo every height.
  if (!g.PassiveOnly) g.DoLayoverDetection = 0;
  in.Path("GeoPhase", g.GeoPhase);
  g.FloatingPointHeight = in.Flag("FloatingPointHeight");
  // This word and the next are kept as 1, 0 or -1 and refused only after the numeric keys below
  // have been read.
  const int from_pool = in.TrueFalse("TakeCoordinatesFromPpool");
  const int offset_correction = in.TrueFalse("DoPhaseOffsetCorrection");
  g.CoarseGrid = in.Int("CoarseGrid");
  g.UseRegionMaskFlag = in.Flag("UseRegionMaskFlag");
  g.collect_azimuth_heights = 0;
  // Any integer is accepted here. The kernel sizes that sampling supports are 1, 2, 4 and 6, and
  // INTERPOLATION_SOURCE::Set refuses the rest.
  g.InterpolatorSize = in.Int("InterpolatorSize");
  g.InvalidValue = in.Int("InvalidValue");
  g.BoundaryFillValue = in.Int("BoundaryFillValue");
  g.NonConvergenceValue = in.Int("NonConvergenceValue");

  if (from_pool < 0) Refuse("TakeCoordinatesFromPpool must be <true> or <false>");
  g.TakeCoordinatesFromPpool = from_pool;
  if (from_pool == 0) {
    // Only a computed grid needs a format; with a grid from the pool the key is not read. The
    // tests on the next line still see this word in in.text.
    g.grid_format = in.Word("OutputGridFormat");
    if (!Is(in.text, "UTM") && !Is(in.text, "GEO")) {
      global_log.Message(ALARM, "grid format must be <UTM> or <GEO> : %s", in.text);
      throw ERROR_PARAMETER();
    }
  }
  if (offset_correction < 0) Refuse("DoPhaseOffsetCorrection must be <true> or <false>");
  g.DoPhaseOffsetCorrection = offset_correction;
  if (Is(calc_word, "master")) {
    // The two fields are always complementary scene indices, 0 for the master and 1 for the slave,
    // as GEOCODER::Orbit expects.
    g.calc_scene = 0, g.other_scene = 1;
  } else if (Is(calc_word, "slave")) {
    g.calc_scene = 1, g.other_scene = 0;
  } else {
    Refuse("CalcCoordinatesFor must be <master> or <slave>");
  }
  // Passive mode reads the master's pool and orbit only.
  if (g.PassiveOnly && g.calc_scene == 1)
    Refuse("CalcCoordinatesFor must be <master> in passive mode: the slave orbit is not read");
  if (Is(mode_word, "single")) {
    g.ObservationMode = 1;
  } else if (Is(mode_word, "dual")) {
    g.ObservationMode = 2;
  } else {
    Refuse("ObservationMode must be <single> or <dual>");
  }
  // The coarse grid divides by its spacing.
  if (g.CoarseGrid < 1) {
    global_log.Message(ALARM, "CoarseGrid must be at least 1: %d", g.CoarseGrid);
    throw ERROR_PARAMETER();
  }

  g.MinimumHeight = in.Double("MinimumHeight");
  g.MaximumHeight = in.Double("MaximumHeight");
  // The quadratic fits need three distinct heights.
  if (g.MinimumHeight == g.MaximumHeight) {
    global_log.Message(ALARM, "MinimumHeight and MaximumHeight must differ: both are %f", g.MinimumHeight);
    throw ERROR_PARAMETER();
  }
  // Runs in enum order, which also fixes the order in which the product keys are read.
  for (int kind = 0; kind < GTC_KINDS; ++kind) ReadProductList(g, in, kind);
  // Wanted only when the grid is computed, and kept as text here.
  if (!g.TakeCoordinatesFromPpool) g.dem_resolution_text = in.Word("DEM_resolution");
  global_log.Message(TRACE, "Configuration complete");
}

// Needs the interferogram sizes, so it may be called only after ReadParameterPools. The match must
// be exact, with range samples as width and azimuth lines as height: a larger raster is refused
// just as a smaller one.
void CheckFileDimensions(const GEOCODER& g, const char* file_name, const MEM_MGR& raster) {
  if (raster.GetWidth() == g.n_samples_interferogram && raster.GetHeight() == g.n_lines_interferogram) return;
  global_log.Message(ALARM,
                     "file dimensions (rg=%ld, az=%ld) conflict with parameter pool dimensions(rg=%d, az=%d) in "
                     "file %s",
                     raster.GetWidth(), raster.GetHeight(), g.n_samples_interferogram, g.n_lines_interferogram,
                     file_name);
  throw ERROR_PARAMETER();
}
