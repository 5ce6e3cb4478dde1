/*
 * Drives the import from the control file to the committed pools. RunDrovaki creates the registry
 * and calls the steps in a fixed order, and each step finds in dataRegistry what the earlier ones
 * left: settings, then paths, then the values of the opened documents. Rasters, masks and scene
 * keys follow from these, each behind its own switch. Pool files and directories created on the
 * way are remembered, so that a failure can commit the pools, take back what stayed empty and pass
 * the same exception on.
 */
#include "insar/drovaki/drovaki_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/drovaki/annotation_values.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/made_outputs.h"
#include "insar/drovaki/manifest.h"
#include "insar/drovaki/measurement.h"
#include "insar/drovaki/scene_pool.h"
#include "insar/drovaki/text_routines.h"
#include "insar/drovaki/timing.h"
#include "orbit/general_orbit.h"

namespace {

typedef std::unique_ptr<PARAMETER_POOL_READ_WRITE_CHANGE> POOL_PTR;

// Destroys the registry when the run ends, however it ends.
struct REGISTRY_END {
  // As the first local object after the registry's creation it is destroyed last, so the pools and
  // documents of the run are gone before the registry.
  ~REGISTRY_END() { DestroyDataRegistry(); }
};

// The directory and the name of a prefix and a path: the path's last
// component is the name, its others follow the prefix's components, each
// with "/"; a leading "/" of either makes the directory absolute.
void SplitPath(const STRING& prefix, const STRING& path, const char* failure, STRING& directory, STRING& name) {
  // Prefix "data" and path "a/b" give the directory "data/a/" and the name "b". An absolute path
  // does not replace the prefix: the prefix's components still come first. The failure text is the
  // caller's, so that it can name the control-file key.
  ARRAY<STRING> head, tail;
  prefix.Split("/", head);
  path.Split("/", tail);
  if (tail.GetSize() < 1) throw failure;
  name = tail[tail.GetLast()];
  directory = prefix.BeginsWith("/") || path.BeginsWith("/") ? "/" : "";
  // Each component brings its own "/", so callers append a file name to the directory without
  // adding a separator.
  for (int i = 0; i < head.GetSize(); ++i) directory += head[i] + STRING("/");
  for (int i = 0; i + 1 < tail.GetSize(); ++i) directory += tail[i] + STRING("/");
}

void MakeOutputDirectory(const STRING& directory, const char* kind) {
  // The working directory exists; there is nothing to make.
  if (directory.data[0] == '\0') return;
  // mkdir makes one level only; a missing parent ends in the warning below. The directory is
  // remembered only when this call made it, which keeps one that existed before out of the
  // clean-up.
  if (mkdir(directory.data, 0777) == 0) {
    RememberMade(directory.data, MADE_DIRECTORY);
    return;
  }
  // Copied at once, because the logging calls may change errno.
  const int error = errno;
  // An existing directory is the normal case of a repeated run. Other errors are only logged and
  // the run goes on.
  if (error != EEXIST) {
    global_log << WARNING << "mkdir returned error " << error << "(" << std::strerror(error)
               << ") when attempting to create " << directory.data << "for the " << kind << " file(s).\n";
  }
}

POOL_PTR OpenPool(const STRING& path, const char* failure) {
  // The nothrow form turns a lack of storage into a null pointer and so into the caller's text;
  // exceptions of the constructor itself pass through.
  POOL_PTR pool(new (std::nothrow) PARAMETER_POOL_READ_WRITE_CHANGE(path.data));
  if (!pool) {
    global_log << WARNING << "problem with pp file " << path.data << "\n";
    throw failure;
  }
  return pool;
}

// On the way out of a failed run: what was set before the failure goes to
// the file; a pool that cannot take it is logged, not thrown.
void CommitAfterFailure(const POOL_PTR& pool) {
  // The pointer is still null when the run failed before or while opening this pool.
  if (!pool) return;
  // Nothing may escape from here: the caller is already handling the run's failure and still has
  // the other pool, the clean-up and the rethrow to do.
  try {
    pool->Commit();
  } catch (const ERROR_EXCEPTION& error) {
    global_log << ALARM << "parameter pool " << pool->path.data << " not updated: " << error.GetText() << "\n";
  } catch (const char* text) {
    global_log << ALARM << "parameter pool " << pool->path.data << " not updated: " << text << "\n";
  } catch (...) {
    global_log << ALARM << "parameter pool " << pool->path.data << " not updated\n";
  }
}

// The scene pool takes the orbit interpolation as it is, and the programs
// after the import read it with the orbit model: a value the model cannot
// read, or whose counts it cannot build or evaluate an orbit with, is
// refused here, by the model's own reading and counts
// (InterpolationCountsFault: a fit of order 0 or a window of one point is
// a constant orbit without velocity).
void CheckOrbitInterpolation(const STRING& interpolation) {
  const char* const text = interpolation.data != nullptr ? interpolation.data : "";
  // A throwaway orbit: parsing fills its fit order and support point count, which the count test
  // below then judges.
  GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
  int id = 0;
  try {
    id = orbit.ParseInterpolation(interpolation);
  } catch (const ERROR_EXCEPTION&) {
    global_log << ALARM << "bad value for key orbit_interpolation in PCF: " << text << "\n";
    throw "bad value for key orbit_interpolation in PCF";
  }
  const std::string fault = InterpolationCountsFault(id, orbit.poly_fit_order, orbit.support_point_count);
  if (fault.empty()) return;
  global_log << ALARM << "bad value for key orbit_interpolation in PCF: " << text << " (" << fault.c_str() << ")\n";
  throw "bad value for key orbit_interpolation in PCF";
}

// Any failure of stat counts as absent, not only a missing file.
bool Exists(const STRING& path) {
  struct stat st;
  return stat(path.data, &st) == 0;
}

std::unique_ptr<XML_ACCESS> OpenDocument(const STRING& path) {
  return std::unique_ptr<XML_ACCESS>(new XML_ACCESS(path.data, false));
}

}  // namespace

// Resetting an empty pointer does nothing, so the destructor may call this again after an explicit
// Close.
void PRODUCT_DOCUMENTS::Close() {
  annotation.reset();
  calibration.reset();
  overlay.reset();
  manifest.reset();
}

void ReadControlFile() {
  DATA_REGISTRY& r = *dataRegistry;
  struct TEXT_KEY {
    const char* key;
    STRING* value;
  };
  // The keys are read in the order of this table. A new text key needs one more row here and its
  // member in the registry.
  const TEXT_KEY texts[] = {{"log_pp", &r.log_pp},
                            {"maskout", &r.maskout},
                            {"PPool", &r.PPool},
                            {"L1B_product", &r.L1B_product},
                            {"SRFout", &r.SRFout},
                            {"dcMethod_use", &r.dcMethod_use},
                            {"orbit_interpolation", &r.orbit_interpolation},
                            {"path_prefix_SAFE", &r.path_prefix_SAFE},
                            {"path_prefix_CPLX", &r.path_prefix_CPLX},
                            {"path_prefix_MASK", &r.path_prefix_MASK},
                            {"ps_logging_format", &r.ps_logging_format},
                            {"ps_logging_precision", &r.ps_logging_precision},
                            {"suffix_separator", &r.suffix_separator}};
  for (const TEXT_KEY& t : texts) *t.value = readPcfString(t.key);
  // Checked as soon as the texts are read, while no pool is open and no directory made, so a bad
  // value leaves no trace on disk.
  CheckOrbitInterpolation(r.orbit_interpolation);
  struct SWITCH_KEY {
    const char* key;
    bool* value;
  };
  const SWITCH_KEY switches[] = {{"LOCK_NB", &r.LOCK_NB},
                                 {"write_to_pool", &r.write_to_pool},
                                 {"write_to_cplx", &r.write_to_cplx},
                                 {"write_to_mask", &r.write_to_mask},
                                 {"separate_bursts", &r.separate_bursts},
                                 {"merge_bursts", &r.merge_bursts},
                                 {"rigorous_aborting", &r.rigorous_aborting},
                                 {"use_SAR_OrbitDirections", &r.use_SAR_OrbitDirections},
                                 {"burst_keys_for_non_tops", &r.burst_keys_for_non_tops}};
  for (const SWITCH_KEY& s : switches) readPcfBool(s.value, s.key);
  global_log << WARNING << "correct_dc_az_time is ignored\n";
}

void BuildPaths() {
  DATA_REGISTRY& r = *dataRegistry;
  // Needs the texts of ReadControlFile. Only these three paths get a prefix; log_pp and PPool are
  // used just as they were read.
  SplitPath(r.path_prefix_SAFE, r.L1B_product, "bad value for key product_name in PCF", r.productDirectory,
            r.productName);
  SplitPath(r.path_prefix_CPLX, r.SRFout, "bad value for key SRFout in PCF", r.srfoutDirectory, r.SRFout_name);
  SplitPath(r.path_prefix_MASK, r.maskout, "bad value for key maskout in PCF", r.maskoutDirectory, r.maskout_name);
}

void OpenProductDocuments(PRODUCT_DOCUMENTS& d) {
  const DATA_REGISTRY& r = *dataRegistry;
  global_log << INFO << "Opening manifest file\n";
  d.manifest = OpenDocument(r.productDirectory + "manifest.safe");
  // The leap second test comes before the other documents are opened, so a product refused by it
  // costs no further reading.
  CheckLeapSecond(*d.manifest);
  const STRING overlay = r.productDirectory + "preview/map-overlay.kml";
  global_log << INFO << "Opening KML map overlay file " << overlay.data << "\n";
  d.overlay = OpenDocument(overlay);
  // Each document is detached only once the next one has been opened; the annotation, opened last,
  // is not detached here.
  d.manifest->detach();
  const STRING calibration = r.productDirectory + "annotation/calibration/calibration-" + r.productName + ".xml";
  global_log << INFO << "Opening XML calibration file " << calibration.data << "\n";
  d.calibration = OpenDocument(calibration);
  d.overlay->detach();
  const STRING annotation = r.productDirectory + "annotation/" + r.productName + ".xml";
  global_log << INFO << "Opening XML annotation file " << annotation.data << "\n";
  d.annotation = OpenDocument(annotation);
  d.calibration->detach();
}

void ReadProductAnnotation(PRODUCT_DOCUMENTS& d) {
  DATA_REGISTRY& r = *dataRegistry;
  XML_ACCESS& annotation = *d.annotation;
  // Must come first: the loop below runs to outputBurstCount and writes into the name lists, which
  // have to be sized by then.
  ReadCounts(annotation);

  const bool numbered = r.IsTops();
  for (int i = 0; i < r.outputBurstCount; ++i) {
    STRING number;
    number = static_cast<unsigned long>(i + 1);
    // TOPS outputs are numbered from 1: the name "img" with separator "_" gives "img_1" for i = 0.
    // Other modes use the bare name.
    r.imageFileNames[i] = r.srfoutDirectory + r.SRFout_name + (numbered ? r.suffix_separator + number : STRING());
    r.maskFileNames[i] = r.maskoutDirectory + r.maskout_name + (numbered ? r.suffix_separator + number : STRING());
  }
  // Made after the counts were read, so a product that fails there leaves no directories. The
  // write switches are not consulted: both directories are made even when rasters or masks are
  // turned off.
  MakeOutputDirectory(r.srfoutDirectory, "COMPLEX");
  MakeOutputDirectory(r.maskoutDirectory, "MASK");

  ReadSceneValues(annotation);
  ReadProcessingContext(*d.manifest, r.productDirectory + "manifest.safe");
  ReadProductValues(annotation, *d.calibration, *d.overlay);

  // Comes before the centroid is read, because it settles dcMethod_use on one of the two names
  // that calcDcFreq accepts.
  ResolveDcMethod(annotation);
  ReadDopplerCentroid(annotation);
  ReadBurstTiming(annotation);
  ReadStartTime(annotation);
  LogAzimuthTimingTable();
  ReadAzimuthSteeringRate(annotation);
  ReadAzimuthFmRates(annotation);
  ReadSlantRangeTime(annotation);
  ReadAzimuthFmRateTau0(annotation);
  ReadReferenceReplica(annotation);
  ReadValidSampleLists(annotation);
  // Takes no document; it works on what the reads above left in the registry and so stands at the
  // end.
  ComputeMergedSourceLines();
}

void RunDrovaki(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  CreateDataRegistry(&controller);
  REGISTRY_END registry_end;
  DATA_REGISTRY& r = *dataRegistry;
  // Both steps stand outside the try block: when they fail there is no pool to commit and nothing
  // to take back.
  ReadControlFile();
  BuildPaths();

  // Declared outside the try block so that the handler can still commit them.
  POOL_PTR log_pool, output_pool;
  // A failed run, or one ended by a signal, takes back the pool files it
  // created while they hold nothing and the output directories it made
  // while they are empty; what was there before stays.
  InstallMadeOutputsHandlers();
  // Asked before the pools are opened, since afterwards a file created by this run could not be
  // told from an older one.
  if (!Exists(r.log_pp)) RememberMade(r.log_pp.data, MADE_POOL);
  if (!Exists(r.PPool)) RememberMade(r.PPool.data, MADE_POOL);
  try {
    log_pool = OpenPool(r.log_pp, "error getting log pool object");
    output_pool = OpenPool(r.PPool, "error getting output pool object");

    // Lives inside the try block, so on a failure the documents are closed before the handler
    // starts.
    PRODUCT_DOCUMENTS documents;
    OpenProductDocuments(documents);
    ReadProductAnnotation(documents);
    if (r.write_to_cplx) {
      ConvertMeasurement();
    } else {
      global_log << INFO << "Skipping TIFF -> rasterfile (bursts) conversion on request\n";
    }
    if (r.write_to_mask) {
      WriteMasks();
    } else {
      global_log << INFO << "Skipping mask file generation (bursts) on request\n";
      if (std::strcmp(r.mode.data, "WV") == 0) {
        global_log << INFO << "(Mask file generation not implemented for" << r.mode.data << "imaging mode.)\n";
      }
    }
    // With this switch off the output pool is still opened and committed, only without the scene
    // keys.
    if (r.write_to_pool) WriteScenePool(*output_pool);
    history.Update(*log_pool, info);
    documents.Close();
    output_pool->Commit();
    log_pool->Commit();
    // Reached only after both commits; if one of them throws, the outputs are still remembered and
    // the handler can clean up.
    ForgetAllMade();
  } catch (...) {
    // The commits come before RemoveMade: a new pool file that receives keys here is no longer
    // empty and therefore stays, while one that got nothing is removed.
    CommitAfterFailure(output_pool);
    CommitAfterFailure(log_pool);
    RemoveMade();
    ForgetAllMade();
    throw;
  }
}
