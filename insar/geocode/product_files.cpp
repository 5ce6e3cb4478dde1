// Input rasters, product files with their planes, the height raster and
// the side outputs of a run.
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/geocode/geocoder.h"

namespace {

const double kPi = 3.14159265358979323846;

// Large pages asked for on a created raster: its pages then come in large
// folios, a few faults instead of one per page, each taken on the file's
// one page cache lock by every worker at once. Advice only: a kernel or
// file system without large folios keeps its pages.
void AdviseLargePages(const MEM_MGR& image) {
  if (image.GetState() == MEM_MGR::MAPPED)
    madvise(image.GetFileStart(), image.GetHeaderBytes() + image.GetLength(), MADV_HUGEPAGE);
}

// A raster created under a temporary name beside its target.
void CreatePending(MEM_MGR& image, std::unique_ptr<PENDING_OUTPUT>& file, const std::string& target, int width,
                   int height, int pixel_type, const COLOR_TABLE& colours = NO_COLOR_TABLE) {
  file.reset(new PENDING_OUTPUT(target));
  image.CreateSunRasterFile(file->Path(), 0, 0, static_cast<unsigned long>(width) - 1,
                            static_cast<unsigned long>(height) - 1, pixel_type, colours);
  AdviseLargePages(image);
}

// The element type follows from the kind: 8-bit phase is mapped as bytes like a plain 8-bit
// raster, and whatever is left is taken as RGB. The size check is handed the mapped raster and so
// comes last.
void MapInput(GEOCODER& g, GTC_FILE& f, int kind) {
  const char* path = f.input_name.c_str();
  switch (kind) {
    case GTC_16_BIT: f.input.MapSunRasterFile<MEM_MGR::INT_16>(path, 0); break;
    case GTC_8_BIT:
    case GTC_PHASE8: f.input.MapSunRasterFile<MEM_MGR::U_INT_8>(path, 0); break;
    case GTC_FLOAT32:
    case GTC_PHASE32: f.input.MapSunRasterFile<MEM_MGR::FLOAT_4>(path, 0); break;
    default: f.input.MapSunRasterFile<MEM_MGR::RGB>(path, 0); break;
  }
  CheckFileDimensions(g, path, f.input);
}

// Splits the phase into sine and cosine so that interpolation works across the wrap: the mean of
// 3.1 and -3.1 is 0, the opposite phase, while the means of their sines and cosines point to pi.
void FillPhasePlanes(GTC_FILE& f, int kind, int width, int height) {
  const float code_step = static_cast<float>(2.0 * kPi / 256.0);
  for (int l = 0; l < height; ++l) {
    float* s = f.planes[0].Row<float>(l);
    float* c = f.planes[1].Row<float>(l);
    for (int x = 0; x < width; ++x) {
      float phi;
      if (kind == GTC_PHASE8) {
        // The byte codes cover one turn from -pi: 0 gives -pi, 128 gives 0 and 255 gives about
        // 3.117.
        phi = static_cast<float>(static_cast<float>(f.input.Row<unsigned char>(l)[x] * code_step) - kPi);
      } else {
        phi = f.input.Row<float>(l)[x];
      }
      s[x] = std::sin(phi);
      c[x] = std::cos(phi);
    }
  }
}

// The input holds three bytes per pixel, so channel p of pixel x is byte 3x + p: channel 1 of
// pixel 2 is byte 7. Each channel becomes a float raster of its own that can be interpolated
// separately.
void FillColourPlanes(GTC_FILE& f, int width, int height) {
  for (int l = 0; l < height; ++l) {
    const unsigned char* in = f.input.Row<unsigned char>(l);
    for (int p = 0; p < 3; ++p) {
      float* out = f.planes[p].Row<float>(l);
      for (int x = 0; x < width; ++x) out[x] = in[3 * x + p];
    }
  }
}

void CreateOutput(const GEOCODER& g, GTC_FILE& f, int kind) {
  // Indexed by kind, so its order must follow the GTC_ constants, as must that of kInfo in
  // PrepareProductFile.
  static const int kOutputType[GTC_KINDS] = {MEM_MGR::INT_16,   MEM_MGR::U_INT_8, MEM_MGR::FLOAT_4,
                                             MEM_MGR::U_INT_8,  MEM_MGR::FLOAT_4, MEM_MGR::RGB};
  const bool coloured = (kind == GTC_8_BIT || kind == GTC_PHASE8) && f.input.GetColorTable().entries > 0;
  if (kind == GTC_8_BIT)
    global_log.Message(TRACE, coloured ? "%s has A-COLORMAP" : "%s has NO-COLORMAP", f.input_name.c_str());
  CreatePending(f.output, f.output_file, f.output_name, g.n_east, g.n_north, kOutputType[kind],
                coloured ? f.input.GetColorTable() : NO_COLOR_TABLE);
}

// Readies one product: the input is mapped and checked, planes are made and filled where the kind
// needs them, and the sources point at the planes or, without any, at the input itself. Input and
// planes have the interferogram's size, the output that of the map grid, so both must be known
// before.
void PrepareProductFile(GEOCODER& g, GTC_FILE& f, int kind) {
  static const char* const kInfo[GTC_KINDS] = {
      "Geocoding 16 bit file %s -> %s", "Geocoding 8 bit file %s -> %s", "Geocoding 32 bit float file %s -> %s",
      "Geocoding 8 bit file %s -> %s",  "Geocoding 32 bit file %s -> %s", "Geocoding 8 bit RGB file %s -> %s"};
  static const char* const kPlaneSuffix[2][3] = {{"_sin", "_cos", ""}, {"_red", "_green", "_blue"}};
  MapInput(g, f, kind);
  const int width = g.n_samples_interferogram, height = g.n_lines_interferogram;
  const int planes = kind == GTC_PHASE8 || kind == GTC_PHASE32 ? 2 : kind == GTC_RGB8 ? 3 : 0;
  // The planes are files under temporary names, held in plane_files until FinishRun commits them
  // along with the output.
  for (int p = 0; p < planes; ++p)
    CreatePending(f.planes[p], f.plane_files[p], f.output_name + kPlaneSuffix[kind == GTC_RGB8][p], width, height,
                  MEM_MGR::FLOAT_4);
  if (planes == 2) FillPhasePlanes(f, kind, width, height);
  if (planes == 3) FillColourPlanes(f, width, height);
  if (kind != GTC_RGB8) CreateOutput(g, f, kind);
  if (planes == 0) {
    f.sources[0].Set(f.input, g.InterpolatorSize);
  } else {
    for (int p = 0; p < planes; ++p) f.sources[p].Set(f.planes[p], g.InterpolatorSize);
  }
  if (kind == GTC_RGB8) CreateOutput(g, f, kind);
  global_log.Message(INFO, kInfo[kind], f.input_name.c_str(), f.output_name.c_str());
}

// An empty pointer means that this run made no such file.
void Commit(std::unique_ptr<PENDING_OUTPUT>& file) {
  if (file) file->Commit();
}

// A pending output's temporary opened by its path, never made again once
// the fatal-signal handler has removed it.
FILE* OpenPending(const char* path, int flags, const char* mode) {
  const int fd = open(path, PendingOutputOpenFlags(path, flags), 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, mode);
  // fdopen takes over the descriptor only when it succeeds, so after a failure it has to be closed
  // here.
  if (f == nullptr) close(fd);
  return f;
}

// A text file written beside its target, renamed at the end of the run.
void WritePendingText(std::unique_ptr<PENDING_OUTPUT>& file, const char* target, const void* data, size_t size) {
  // The caller's pointer owns the pending file, and the target gets the new content only once the
  // caller commits it.
  file.reset(new PENDING_OUTPUT(target));
  FILE* out = OpenPending(file->Path(), O_WRONLY | O_CREAT | O_TRUNC, "wb");
  if (out == nullptr) {
    global_log.Message(ALARM, "unable to open file: %s", target);
    throw ERROR_CAN_NOT_CREATE_FILE();
  }
  const bool written = std::fwrite(data, 1, size, out) == size;
  // fclose is tested first so that the stream is closed even after a short write, and because
  // buffered bytes may fail only when they are flushed there.
  if (std::fclose(out) != 0 || !written) {
    global_log.Message(ALARM, "can not write to file %s", target);
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
}

}  // namespace

// Lays out an 18-character head, twelve numbers of 16 characters and a terminating zero at 18 + 12
// * 16 = 210. The buffer must hold at least 418 bytes; those after the zero stay blanks.
void MakeUtmFooter(char* buffer, int utm_zone, double left_easting, double right_easting, double lower_northing,
                   double upper_northing, double resolution_lat, double resolution_lon, int invalid_value) {
  std::memset(buffer, ' ', 418);
  char field[64];
  std::snprintf(field, sizeof field, "VIZ TM  UT%02d    ME", utm_zone);
  std::memcpy(buffer, field, 18);
  // The east pixel size is the column spacing.
  const double numbers[12] = {upper_northing, left_easting,   lower_northing, right_easting,
                              0,              0,              0,              0,
                              resolution_lat, resolution_lon, static_cast<double>(invalid_value), 0};
  for (int k = 0; k < 12; ++k) {
    // Each field is 16 characters; a wider number keeps its first 16.
    std::snprintf(field, sizeof field, "%16.7lf", numbers[k]);
    // Number k starts at 18 + 16k, so the left easting, k = 1, starts at 34. The terminator that
    // snprintf wrote is not copied.
    std::memcpy(buffer + 18 + 16 * k, field, 16);
  }
  buffer[210] = '\0';
}

// Keeps the footer in g as well as in its own file, since FinishRun appends the same bytes to the
// height raster; it therefore has to run before FinishRun.
void WriteFooterFile(GEOCODER& g) {
  MakeUtmFooter(g.footer, g.utm_zone, g.left_easting, g.right_easting, g.lower_northing, g.upper_northing,
                g.dem_resolution_lat, g.dem_resolution_lon, g.BoundaryFillValue);
  WritePendingText(g.footer_file, "utm_footer.dat", g.footer, sizeof g.footer);
}

// In passive mode the phase raster stays unmapped, which OpenHeightRaster detects through GetRows.
void OpenInputRasters(GEOCODER& g) {
  if (!g.PassiveOnly) {
    g.phase_raster.MapSunRasterFile<MEM_MGR::FLOAT_4>(g.GeoPhase, 0);
    CheckFileDimensions(g, g.GeoPhase, g.phase_raster);
  }
  if (g.UseRegionMaskFlag) {
    g.region_mask.MapSunRasterFile<MEM_MGR::U_INT_8>(g.Regions, 0);
    CheckFileDimensions(g, g.Regions, g.region_mask);
  }
}

void PrepareProductFiles(GEOCODER& g) {
  for (int kind = 0; kind < GTC_KINDS; ++kind)
    for (auto& f : g.gtc[kind]) PrepareProductFile(g, *f, kind);
}

// An active run creates the height raster, a passive run with a DEM maps it from HeightIn, and a
// passive run on the ellipsoid has none. The output grid must be set up before, as the raster
// sizes and the DEM check use it.
void OpenHeightRaster(GEOCODER& g, CONTROLLER_IFC& controller) {
  if (!g.PassiveOnly) {
    controller.GetParameter("HeightOut", g.HeightOut);
    CreatePending(g.height_raster, g.height_file, g.HeightOut, g.n_east, g.n_north,
                  g.FloatingPointHeight ? MEM_MGR::FLOAT_4 : MEM_MGR::INT_16);
  } else if (!g.UseEllipsoid) {
    if (g.DoLayoverDetection) {
      CreatePending(g.ground_layover_mask, g.ground_layover_file, g.GroundLayoverMaskName, g.n_east, g.n_north,
                    MEM_MGR::U_INT_8);
      // The slant mask has the interferogram's size, while the ground mask covers the map grid.
      CreatePending(g.slant_layover_mask, g.slant_layover_file, g.SlantLayoverMaskName, g.n_samples_interferogram,
                    g.n_lines_interferogram, MEM_MGR::U_INT_8);
    }
    controller.GetParameter("HeightIn", g.HeightIn);
    g.height_raster.MapSunRasterFile<MEM_MGR::INT_16>(g.HeightIn, 0);
    g.dem_source.Set(g.height_raster, g.DEM_interpolator_size);
    ReadInputDemGrid(g);
  }
  // Bilinear over the phase raster; without one (passive mode) every
  // position is outside and samples 0.
  g.geo_phase.rows = g.phase_raster.GetRows();
  g.geo_phase.width = g.phase_raster.GetRows() ? static_cast<int>(g.phase_raster.GetWidth()) : 0;
  g.geo_phase.height = g.phase_raster.GetRows() ? static_cast<int>(g.phase_raster.GetHeight()) : 0;
  g.geo_phase.half_size = 1;
  g.geo_phase.size = 2;
}

// The box is in degrees. A geographic grid supplies its edges as they stand; for a UTM grid the
// four corners are converted back and their extremes taken, since its edges do not follow
// meridians and parallels.
std::string KmlText(const GEOCODER& g) {
  double north = g.upper_northing, south = g.lower_northing, east = g.right_easting, west = g.left_easting;
  if (strcasecmp(g.grid_format.c_str(), "UTM") == 0) {
    // The geographic bounds of the grid's four corners.
    const UTM_PROJECTION p = GridProjection(g.utm_zone);
    const double x[4] = {g.left_easting, g.left_easting, g.right_easting, g.right_easting};
    const double y[4] = {g.upper_northing, g.lower_northing, g.lower_northing, g.upper_northing};
    for (int k = 0; k < 4; ++k) {
      double lon, lat;
      p.GridToGeo(lon, lat, x[k], y[k]);
      lon *= 180 / kPi, lat *= 180 / kPi;
      // The first corner replaces the starting values, which are metres in a UTM grid and can not
      // be compared with degrees.
      if (k == 0 || lat > north) north = lat;
      if (k == 0 || lat < south) south = lat;
      if (k == 0 || lon > east) east = lon;
      if (k == 0 || lon < west) west = lon;
    }
  }
  char box[256];
  std::snprintf(box, sizeof box, "\t<north>%f</north>\n\t<south>%f</south>\n\t<east>%f</east>\n\t<west>%f</west>\n",
                north, south, east, west);
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
         "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n"
         "<GroundOverlay>\n"
         "<name>geocode_object_name ATI</name>\n"
         "<color>51ffffff</color>\n"
         "<Icon>\n"
         "<href>overlay_name.jpg</href>\n"
         "<viewBoundScale>0.75</viewBoundScale>\n"
         "</Icon>\n"
         "<LatLonBox id=\"khLatLonBox765\">\n" +
         box +
         "</LatLonBox>\n"
         "</GroundOverlay>\n"
         "</kml>\n";
}

// Only changes the pool's value; the commit is left to FinishRun.
void GEOCODER::WriteAzimuthHeights(PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
  ARRAY<POINT<double> > points(RANGE<int>(0, static_cast<int>(azimuth_heights.size())));
  for (size_t k = 0; k < azimuth_heights.size(); ++k) points.data[k] = azimuth_heights[k];
  pool.Change_FLT_15_FLT_15_V("azimuth_heights", points);
}

// Ends the run in a fixed order: heights into the pool, footer onto the height raster, KML text
// written, then the files committed. The footer goes to the height raster's temporary path, so it
// must be appended before that raster is committed.
void FinishRun(GEOCODER& g) {
  // The pool opened and locked first, where a signal still ends the run.
  PARAMETER_POOL_READ_WRITE_CHANGE pool(g.InsarPool);
  g.WriteAzimuthHeights(pool);
  PARAMETER_POOL_LOCKS locks({&pool});
  // The pool's heights and every product, or none of them: a signal
  // meanwhile waits.
  SIGNAL_HOLD hold;
  pool.Commit();
  if (!g.PassiveOnly) {
    FILE* out = OpenPending(g.height_file->Path(), O_WRONLY | O_CREAT | O_APPEND, "ab");
    const bool written = out != nullptr && std::fwrite(g.footer, 1, sizeof g.footer, out) == sizeof g.footer;
    // Evaluated left to right: a stream that did not open is not closed, and one that did is
    // closed even after a short write.
    if (out == nullptr || std::fclose(out) != 0 || !written) {
      global_log.Message(ALARM, "can not append the footer to %s", g.HeightOut);
      throw ERROR_CAN_NOT_WRITE_FILE();
    }
  }
  std::unique_ptr<PENDING_OUTPUT> kml;
  const std::string text = KmlText(g);
  WritePendingText(kml, "geocode.kml", text.data(), text.size());
  // A replaced raster's pages and blocks are returned by the close of its
  // last descriptor, which need not hold up the commits and the end.
  std::vector<int> replaced;
  // Empty pointers are skipped, since the mode decides which rasters exist. A result of 0 or more
  // is a descriptor of the replaced file, gathered here for one Close at the end.
  auto commit_raster = [&replaced](std::unique_ptr<PENDING_OUTPUT>& file) {
    if (!file) return;
    const int old = file->CommitKeepingReplaced();
    if (old >= 0) replaced.push_back(old);
  };
  try {
    for (auto& list : g.gtc)
      for (auto& f : list) {
        for (auto& plane : f->plane_files) commit_raster(plane);
        commit_raster(f->output_file);
      }
    commit_raster(g.height_file);
    commit_raster(g.ground_layover_file);
    commit_raster(g.slant_layover_file);
    Commit(g.footer_file);
    Commit(kml);
  } catch (...) {
    // The descriptors gathered before the failure still have to be handed over, or they would be
    // lost with the vector.
    g.replaced_files.Close(replaced);
    throw;
  }
  g.replaced_files.Close(replaced);
}
