// ZENDRAFO: set-up, Run, teardown and the output raster set.
#include "insar/zendrafo/zendrafo.h"

#include <unistd.h>

#include <cmath>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/sin_cos_table.h"
#include "insar/zendrafo/zendrafo_raster.h"

namespace {

// The largest azimuth subsampling: one multilooking block holds 2000 /
// subsample_azimuth output lines, at least one.
const int kMaxSubsampleAzimuth = 2000;

// source[first + k] into target[k], k from 0.
template <class T>
void CopyFromZero(const ARRAY<T>& source, ARRAY<T>& target) {
  // The target is re-based: a source with indices 1 to 3 lands at 0 to 2, so the loops over the
  // bursts can count from 0 whatever range the caller used.
  if (target.Resize(RANGE<int>(0, source.GetSize())) != 0) throw ERROR_NO_MEMORY();
  for (int k = 0; k < source.GetSize(); ++k) target[k] = source[source.GetFirst() + k];
}

template <class T>
void Sized(ARRAY<T>& array, int count) {
  if (array.Resize(RANGE<int>(0, count)) != 0) throw ERROR_NO_MEMORY();
}

[[noreturn]] void RefuseParameter(const char* text) {
  global_log.Message(ALARM, "%s", text);
  throw ERROR_PARAMETER();
}

// Twice a margin, or 1 where that is not positive: the far and late edges
// of an oversampled footprint hold the transform's wrap-around.
int DoubledEdgeMargin(int margin) { return 2 * margin > 0 ? 2 * margin : 1; }

}  // namespace

// Later steps lean on the order here: scalar checks, product size, checks of the caller's tables,
// zero-based copies, oversampled sizes, doubling for antialias, the footprint check, and only then
// the worker threads. n_bursts comes from the master burst names, and the other tables are
// measured against it.
ZENDRAFO::ZENDRAFO(
    const STRING& raw_interferogram_file_, const STRING& master_mosaic_file_,
    const STRING& slave_mosaic_file_, const STRING& mask_mosaic_file_,
    const STRING& simulated_phase_file_, float amplitude_scaling_, int n_samples_, int n_lines_,
    const ARRAY<STRING>& master_burst_files, const ARRAY<STRING>& master_mask_files,
    const ARRAY<STRING>& slave_burst_files, const ARRAY<STRING>& slave_mask_files,
    const ARRAY<int>& offset_range, const ARRAY<int>& offset_azimuth, const ARRAY<int>& size_range,
    const ARRAY<int>& size_azimuth, const ARRAY<int>& margin_near_range,
    const ARRAY<int>& margin_far_range, const ARRAY<int>& margin_early_azimuth,
    const ARRAY<int>& margin_late_azimuth, const ARRAY<float>& range_factor,
    const ARRAY<ARRAY<double> >& doppler_mean, const ARRAY<ARRAY<double> >& doppler_rate,
    const ARRAY<ARRAY<double> >& doppler_reference_line, const STRING& phase_float_file_,
    const STRING& phase_byte_file_, const STRING& coherence_float_file_,
    const STRING& coherence_byte_file_, const STRING& insar_mask_file_,
    const STRING& dinsar_phase_float_file_, const STRING& dinsar_phase_byte_file_,
    const STRING& dinsar_coherence_float_file_, const STRING& dinsar_coherence_byte_file_,
    const STRING& model_phase_file_, const STRING& multitemporal_file_, bool master_amplitude_mode,
    bool range_antialias_, bool azimuth_antialias_, bool average_overlap_, int looks_range_,
    int looks_azimuth_, int subsample_range_, int subsample_azimuth_,
    const ARRAY<double>& flat_phase_early_, const ARRAY<double>& flat_phase_late_)
    : raw_interferogram_file(raw_interferogram_file_),
      master_mosaic_file(master_mosaic_file_),
      slave_mosaic_file(slave_mosaic_file_),
      mask_mosaic_file(mask_mosaic_file_),
      simulated_phase_file(simulated_phase_file_),
      n_samples(n_samples_),
      n_lines(n_lines_),
      n_bursts(master_burst_files.GetSize()),
      scene_samples(n_samples_),
      scene_lines(n_lines_),
      phase_float_file(phase_float_file_),
      phase_byte_file(phase_byte_file_),
      coherence_float_file(coherence_float_file_),
      coherence_byte_file(coherence_byte_file_),
      insar_mask_file(insar_mask_file_),
      dinsar_phase_float_file(dinsar_phase_float_file_),
      dinsar_phase_byte_file(dinsar_phase_byte_file_),
      dinsar_coherence_float_file(dinsar_coherence_float_file_),
      dinsar_coherence_byte_file(dinsar_coherence_byte_file_),
      model_phase_file(model_phase_file_),
      multitemporal_file(multitemporal_file_),
      interferometric(!master_amplitude_mode),
      range_antialias(range_antialias_),
      azimuth_antialias(azimuth_antialias_),
      average_overlap(average_overlap_),
      amplitude_scaling(amplitude_scaling_),
      looks_range(looks_range_),
      looks_azimuth(looks_azimuth_),
      subsample_range(subsample_range_),
      subsample_azimuth(subsample_azimuth_),
      output_width(0),
      output_height(0) {
  CopyFromZero(flat_phase_early_, flat_phase_early);
  CopyFromZero(flat_phase_late_, flat_phase_late);

  // Before the output size divides by the subsampling.
  if (n_samples < 1 || n_lines < 1) {
    global_log.Message(ALARM, "Error: invalid mosaic size %d x %d", n_samples, n_lines);
    throw ERROR_PARAMETER();
  }
  if (looks_range < 1 || looks_azimuth < 1 || subsample_range < 1 || subsample_azimuth < 1)
    RefuseParameter("Error: looks and subsampling factors must be at least 1");
  if (subsample_azimuth > kMaxSubsampleAzimuth)
    RefuseParameter("Error: azimuth subsampling factor above 2000 not supported");
  // The flat-earth phase is interpolated between the first and last line.
  if (interferometric && n_lines < 2) RefuseParameter("Error: interferometric processing needs at least 2 lines");

  // Taken before n_samples and n_lines are doubled, so the products stay on the scene grid. The
  // integer steps drop an odd last sample: 1007 samples at a subsampling of 4 give 251, then 251 /
  // 2 * 2 = 250.
  output_width = n_samples / subsample_range / 2 * 2;
  output_height = n_lines / subsample_azimuth / 2 * 2;

  // CheckSetUp takes the burst widths from position 2, so size_range has to keep its place here.
  const ARRAY<int>* integer_tables[8] = {&offset_range,      &offset_azimuth,   &size_range,
                                         &size_azimuth,      &margin_near_range, &margin_far_range,
                                         &margin_early_azimuth, &margin_late_azimuth};
  // Has to pass before the copies: the loops below index the tables up to n_bursts - 1 without
  // looking at their lengths.
  CheckSetUp(master_mask_files, slave_burst_files, slave_mask_files, integer_tables, range_factor,
             doppler_mean, doppler_rate, doppler_reference_line);

  BURSTS& t = bursts;
  CopyFromZero(master_burst_files, t.master_burst_files);
  CopyFromZero(master_mask_files, t.master_mask_files);
  CopyFromZero(slave_burst_files, t.slave_burst_files);
  CopyFromZero(slave_mask_files, t.slave_mask_files);
  CopyFromZero(offset_range, t.offset_range);
  CopyFromZero(offset_azimuth, t.offset_azimuth);
  CopyFromZero(size_range, t.size_range);
  CopyFromZero(size_azimuth, t.size_azimuth);
  CopyFromZero(margin_near_range, t.margin_near_range);
  CopyFromZero(margin_far_range, t.margin_far_range);
  CopyFromZero(margin_early_azimuth, t.margin_early_azimuth);
  CopyFromZero(margin_late_azimuth, t.margin_late_azimuth);
  CopyFromZero(range_factor, t.range_factor);
  // The outer Doppler arrays are sized in both modes, but the inner ones are filled only with
  // azimuth antialias, since CheckSetUp checks their lengths only then.
  Sized(t.doppler_mean, n_bursts);
  Sized(t.doppler_rate, n_bursts);
  Sized(t.doppler_reference_line, n_bursts);
  if (azimuth_antialias)
    for (int b = 0; b < n_bursts; ++b) {
      CopyFromZero(doppler_mean[doppler_mean.GetFirst() + b], t.doppler_mean[b]);
      CopyFromZero(doppler_rate[doppler_rate.GetFirst() + b], t.doppler_rate[b]);
      CopyFromZero(doppler_reference_line[doppler_reference_line.GetFirst() + b], t.doppler_reference_line[b]);
    }
  Sized(t.range_oversample, n_bursts);
  Sized(t.oversampled_size_range, n_bursts);
  Sized(t.azimuth_factor, n_bursts);
  Sized(t.azimuth_oversample, n_bursts);
  Sized(t.oversampled_size_azimuth, n_bursts);

  for (int b = 0; b < n_bursts; ++b) {
    // A factor this close to 1 keeps the burst at its own width: 1000 samples at 1.0005 stay 1000,
    // where the other branch would make 1001. range_factor itself is left as given.
    if (std::fabs(t.range_factor[b] - 1.0f) < 0.001f) {
      t.range_oversample[b] = false;
      t.oversampled_size_range[b] = t.size_range[b];
    } else {
      t.range_oversample[b] = true;
      any_range_oversampling = true;
      // Rounded up so that a started sample counts: 1001 x 1.25 = 1251.25 becomes 1252. The 0.1
      // keeps the truncating cast from landing one lower and is dropped by it.
      const float width = std::ceil(static_cast<float>(t.size_range[b]) * t.range_factor[b]);
      t.oversampled_size_range[b] = static_cast<int>(width + 0.1f);
    }
    // Doubles the width just found: the 1252 above becomes 2504, although 1001 x 2.5 rounded up
    // would be 2503. A burst with factor 1 is oversampled too, by 2. size_range stays the width
    // before oversampling.
    if (range_antialias) {
      t.range_oversample[b] = true;
      any_range_oversampling = true;
      t.range_factor[b] *= 2;
      t.offset_range[b] *= 2;
      t.oversampled_size_range[b] *= 2;
      t.margin_near_range[b] *= 2;
      t.margin_far_range[b] = DoubledEdgeMargin(t.margin_far_range[b]);
    }
    // The caller gives no azimuth factor, so it is 2 or 1 for the bursts alike. size_azimuth stays
    // undoubled, as size_range does; the doubled height goes into oversampled_size_azimuth.
    if (azimuth_antialias) {
      t.azimuth_oversample[b] = true;
      any_azimuth_oversampling = true;
      t.azimuth_factor[b] = 2;
      t.offset_azimuth[b] *= 2;
      t.oversampled_size_azimuth[b] = 2 * t.size_azimuth[b];
      t.margin_early_azimuth[b] *= 2;
      t.margin_late_azimuth[b] = DoubledEdgeMargin(t.margin_late_azimuth[b]);
    } else {
      t.azimuth_oversample[b] = false;
      t.azimuth_factor[b] = 1;
      t.oversampled_size_azimuth[b] = t.size_azimuth[b];
    }
  }
  // The mosaic is doubled once, after the loop over the bursts and before CheckFootprints, which
  // compares the doubled offsets and footprints with it. scene_samples and scene_lines keep the
  // undoubled size.
  if (range_antialias) n_samples *= 2;
  if (azimuth_antialias) n_lines *= 2;
  CheckFootprints();

  if (interferometric && azimuth_antialias) {
    global_log.Message(WARNING, "ATTENTION: InSAR processing with azimuth antialias");
    global_log.Message(WARNING, "           Oversampling will be done according to master doppler");
  }

  const int W = static_cast<int>(get_parallel_count());
  MOSAICKING_THREAD_ARG mosaicking;
  mosaicking.interferometric = interferometric;
  mosaicking.average = average_overlap;
  mosaicking_workers.reset(new THREADS<MOSAICKING_THREAD_ARG>(
      mosaicking_thread, URANGE<unsigned int>(0, static_cast<unsigned int>(W)), mosaicking, W, true));
  mosaicking_workers->StartPersistent();

  // The multilooking factors on the mosaic grid: an antialiased axis has
  // twice the samples, so twice the looks and the subsampling cover the
  // same scene and the products the whole mosaic.
  MULTILOOKING_THREAD_ARG multilooking;
  multilooking.range_step = range_antialias ? 2 : 1;
  multilooking.azimuth_step = azimuth_antialias ? 2 : 1;
  multilooking.n_samples = n_samples;
  multilooking.n_lines = n_lines;
  multilooking.scene_lines = scene_lines;
  multilooking.output_width = output_width;
  multilooking.looks_range = looks_range * multilooking.range_step;
  multilooking.looks_azimuth = looks_azimuth * multilooking.azimuth_step;
  multilooking.subsample_range = subsample_range * multilooking.range_step;
  multilooking.subsample_azimuth = subsample_azimuth * multilooking.azimuth_step;
  // Half the overhang of the looks over the subsampling, with an odd sample dropped: 5 looks at a
  // subsampling of 4 give (5 - 4) / 2 = 0, and doubled by antialias (10 - 8) / 2 = 1. Fewer looks
  // than subsampling make it 0 or negative: 2 looks at 4 give -1.
  multilooking.margin_range = (multilooking.looks_range - multilooking.subsample_range) / 2;
  multilooking.margin_azimuth = (multilooking.looks_azimuth - multilooking.subsample_azimuth) / 2;
  multilooking.amplitude_scaling = amplitude_scaling;
  multilooking_workers.reset(new THREADS<MULTILOOKING_THREAD_ARG>(
      multilooking_thread, URANGE<unsigned int>(0, static_cast<unsigned int>(W)), multilooking, W, true));
  multilooking_workers->StartPersistent();
  // Last, so that no failure of the set-up leaves a user counted; the
  // workers wait, and read the table only in their jobs.
  InitSinCosTable();
}

// Works on the caller's arrays before they are copied, so it indexes through GetFirst(). Lengths
// are tested first, as the later tests read elements up to n_bursts - 1.
void ZENDRAFO::CheckSetUp(const ARRAY<STRING>& master_mask_files, const ARRAY<STRING>& slave_burst_files,
                          const ARRAY<STRING>& slave_mask_files, const ARRAY<int>* integer_tables[8],
                          const ARRAY<float>& range_factor, const ARRAY<ARRAY<double> >& doppler_mean,
                          const ARRAY<ARRAY<double> >& doppler_rate,
                          const ARRAY<ARRAY<double> >& doppler_reference_line) const {
  bool consistent = master_mask_files.GetSize() == n_bursts && slave_burst_files.GetSize() == n_bursts &&
                    slave_mask_files.GetSize() == n_bursts && range_factor.GetSize() == n_bursts;
  for (int k = 0; k < 8; ++k) consistent = consistent && integer_tables[k]->GetSize() == n_bursts;
  if (!consistent) {
    global_log.Message(ALARM, "Error: sizes of input arrays are inconsistent");
    throw ERROR_DATA();
  }
  if (azimuth_antialias) {
    bool doppler = doppler_mean.GetSize() == n_bursts && doppler_rate.GetSize() == n_bursts &&
                   doppler_reference_line.GetSize() == n_bursts;
    const ARRAY<int>& size_range = *integer_tables[2];
    // The doppler test in the loop condition counts on the first pass too: with an outer array of
    // the wrong length, no element is read. Each burst needs one value per sample of its undoubled
    // width.
    for (int b = 0; doppler && b < n_bursts; ++b) {
      const int width = size_range[size_range.GetFirst() + b];
      doppler = doppler_mean[doppler_mean.GetFirst() + b].GetSize() == width &&
                doppler_rate[doppler_rate.GetFirst() + b].GetSize() == width &&
                doppler_reference_line[doppler_reference_line.GetFirst() + b].GetSize() == width;
    }
    if (!doppler) {
      global_log.Message(ALARM, "Error: sizes of input arrays for azimuth antilias are inconsistent");
      throw ERROR_DATA();
    }
  }
  // A reduction would fold the spectrum onto itself.
  for (int b = 0; b < n_bursts; ++b) {
    const float factor = range_factor[range_factor.GetFirst() + b];
    // Written as a negated acceptance, with isfinite refusing NaN and infinity. The limit matches
    // the tolerance in the constructor: an accepted factor below 1, such as 0.9995, is taken there
    // as 1, so no burst is made narrower.
    if (!(std::isfinite(factor) && factor >= 0.999f)) {
      global_log.Message(ALARM, "Error: range oversampling factor %f of burst %d not supported", factor, b);
      throw ERROR_PARAMETER();
    }
  }
}

void ZENDRAFO::CheckFootprints() const {
  const BURSTS& t = bursts;
  for (int b = 0; b < n_bursts; ++b) {
    // The end of a footprint is exclusive: an offset of 100 with a width of 200 just fits a mosaic
    // of 300 samples. Offsets, footprints and mosaic size are compared after doubling; the sizes
    // must be at least 1, so an empty burst is refused.
    const bool inside = t.size_range[b] >= 1 && t.size_azimuth[b] >= 1 && t.offset_range[b] >= 0 &&
                        t.offset_azimuth[b] >= 0 &&
                        t.offset_range[b] + t.oversampled_size_range[b] <= n_samples &&
                        t.offset_azimuth[b] + t.oversampled_size_azimuth[b] <= n_lines;
    const bool margins = t.margin_near_range[b] >= 0 && t.margin_far_range[b] >= 0 &&
                         t.margin_early_azimuth[b] >= 0 && t.margin_late_azimuth[b] >= 0;
    if (!inside || !margins) {
      global_log.Message(ALARM, "Error: burst %d does not lie within the mosaic (%d x %d) or has negative margins",
                         b, n_samples, n_lines);
      throw ERROR_DATA();
    }
  }
}

// Destructors are noexcept by default, so the text that StopWorkers throws after a worker failure
// would end the process if it got out. The files are closed after the attempt to join the workers,
// whether or not that failed.
ZENDRAFO::~ZENDRAFO() {
  try {
    StopWorkers();
  } catch (...) {
  }
  CloseFiles();
}

void ZENDRAFO::StopWorkers() {
  if (workers_stopped) return;
  // Set before anything can throw, so that the destructor, coming after a failed call, neither
  // joins the workers nor releases the table a second time.
  workers_stopped = true;
  // Both sets are signalled before either is joined, so they can wind down side by side.
  mosaicking_workers->SignalStop();
  multilooking_workers->SignalStop();
  bool failed = false;
  // Each Join has its own try, so a failure in one set still lets the other be joined and the
  // table be released.
  try {
    multilooking_workers->Join();
  } catch (...) {
    failed = true;
  }
  try {
    mosaicking_workers->Join();
  } catch (...) {
    failed = true;
  }
  // Only after both joins, as jobs may read the table until then. This pairs with InitSinCosTable
  // at the end of the constructor.
  FreeSinCosTable();
  // The thrown value is a const char*, so a handler for std::exception does not catch it.
  if (failed) throw "error in thread execution";
}

// Handles no error itself: an exception from a step skips the rest, CloseOutputFiles included, and
// the holders are left to the destructor, which calls CloseFiles.
void ZENDRAFO::Run() {
  // Stopped workers never give done again.
  if (workers_stopped) throw "ZENDRAFO::Run: the workers have been stopped";
  global_log.Message(INFO, "  - Create output files");
  CreateOutputFiles();
  global_log.Message(INFO, "  - Perform mosaicking");
  MosaickBursts();
  if (interferometric) {
    global_log.Message(INFO, "  - Perform multilooking and subsample");
    MultilookAndSubsample();
  }
  global_log.Message(INFO, "  - Close output files");
  CloseOutputFiles();
}

// Holders are filled one at a time, so if a creation throws, those before it are there for
// CloseFiles. The mosaics take the doubled size, the products the output size. SIMULATED_PHASE is
// not set here, as it is an input.
void ZENDRAFO::CreateOutputFiles() {
  global_log.Message(INFO, "Creating empty SRF");
  Handle(MASK_MOSAIC) = CreateByteRasterFile(mask_mosaic_file, n_samples, n_lines, nullptr);
  Handle(MASTER_MOSAIC) = CreateFloatRasterFile(master_mosaic_file, n_samples, n_lines, nullptr);
  if (!interferometric) return;
  Handle(SLAVE_MOSAIC) = CreateFloatRasterFile(slave_mosaic_file, n_samples, n_lines, nullptr);
  Handle(RAW_INTERFEROGRAM) = CreateComplexRasterFile(raw_interferogram_file, n_samples, n_lines, nullptr);
  const int w = output_width, h = output_height;
  const COLOR_TABLE* phase_map = &PhaseColorMap();
  Handle(PHASE_FLOAT) = CreateFloatRasterFile(phase_float_file, w, h, nullptr);
  Handle(PHASE_BYTE) = CreateByteRasterFile(phase_byte_file, w, h, phase_map);
  Handle(COHERENCE_FLOAT) = CreateFloatRasterFile(coherence_float_file, w, h, nullptr);
  Handle(COHERENCE_BYTE) = CreateByteRasterFile(coherence_byte_file, w, h, nullptr);
  Handle(INSAR_MASK) = CreateByteRasterFile(insar_mask_file, w, h, nullptr);
  Handle(DPHASE_FLOAT) = CreateFloatRasterFile(dinsar_phase_float_file, w, h, nullptr);
  Handle(DPHASE_BYTE) = CreateByteRasterFile(dinsar_phase_byte_file, w, h, phase_map);
  Handle(DCOHERENCE_FLOAT) = CreateFloatRasterFile(dinsar_coherence_float_file, w, h, nullptr);
  Handle(DCOHERENCE_BYTE) = CreateByteRasterFile(dinsar_coherence_byte_file, w, h, nullptr);
  Handle(MODEL_PHASE) = CreateFloatRasterFile(model_phase_file, w, h, nullptr);
  Handle(MULTITEMPORAL) = CreateRgbRasterFile(multitemporal_file, w, h, nullptr);
}

void ZENDRAFO::CloseOutputFiles() {
  static const FILE_INDEX order[] = {MASK_MOSAIC,     MASTER_MOSAIC,   RAW_INTERFEROGRAM, SLAVE_MOSAIC,
                                     PHASE_FLOAT,     PHASE_BYTE,      COHERENCE_FLOAT,   COHERENCE_BYTE,
                                     INSAR_MASK,      DPHASE_FLOAT,    DPHASE_BYTE,       DCOHERENCE_FLOAT,
                                     DCOHERENCE_BYTE, MODEL_PHASE,     MULTITEMPORAL,     SIMULATED_PHASE};
  const STRING* failed = nullptr;
  // The close has to stand left of the &&: with the operands swapped, the files after the first
  // failure would no longer be closed. Only that first failure is named in the message.
  for (FILE_INDEX index : order)
    if (!CloseRasterFile(handles[index]) && failed == nullptr) failed = &NameOf(index);
  if (failed != nullptr) {
    global_log.Message(ALARM, "Error file %s could not be closed", failed->data);
    throw ERROR_I_O();
  }
}

// SIMULATED_PHASE goes through default, so an index added to the enum without a case here would be
// reported under the simulated phase's name.
const STRING& ZENDRAFO::NameOf(FILE_INDEX index) const {
  switch (index) {
    case MASK_MOSAIC: return mask_mosaic_file;
    case MASTER_MOSAIC: return master_mosaic_file;
    case SLAVE_MOSAIC: return slave_mosaic_file;
    case RAW_INTERFEROGRAM: return raw_interferogram_file;
    case PHASE_FLOAT: return phase_float_file;
    case PHASE_BYTE: return phase_byte_file;
    case COHERENCE_FLOAT: return coherence_float_file;
    case COHERENCE_BYTE: return coherence_byte_file;
    case INSAR_MASK: return insar_mask_file;
    case DPHASE_FLOAT: return dinsar_phase_float_file;
    case DPHASE_BYTE: return dinsar_phase_byte_file;
    case DCOHERENCE_FLOAT: return dinsar_coherence_float_file;
    case DCOHERENCE_BYTE: return dinsar_coherence_byte_file;
    case MODEL_PHASE: return model_phase_file;
    case MULTITEMPORAL: return multitemporal_file;
    default: return simulated_phase_file;
  }
}

ZENDRAFO::IO_THREAD_ARG ZENDRAFO::IoPrototype() {
  // The kind numbers of the IO worker and FILE_INDEX run in different orders, and this table joins
  // them: kind 0 is RAW_INTERFEROGRAM, holder 3, and kind 3 is MASK_MOSAIC, holder 0. From kind 5
  // to 15 the holder is kind - 1. The order has to match the kinds listed at IO_THREAD_ARG.
  static const FILE_INDEX file_of_kind[16] = {
      RAW_INTERFEROGRAM, MASTER_MOSAIC,   SLAVE_MOSAIC,   MASK_MOSAIC, SIMULATED_PHASE, PHASE_FLOAT,
      PHASE_BYTE,        COHERENCE_FLOAT, COHERENCE_BYTE, INSAR_MASK,  DPHASE_FLOAT,    DPHASE_BYTE,
      DCOHERENCE_FLOAT,  DCOHERENCE_BYTE, MODEL_PHASE,    MULTITEMPORAL};
  IO_THREAD_ARG io;
  // The record borrows the matrices of this object, so it must not outlive it. It points to the
  // matrices and not to their rows, so resizing a matrix afterwards leaves these pointers valid.
  io.raw_interferogram = &interferogram_block;
  io.master_amplitude = &master_amplitude_block;
  io.slave_amplitude = &slave_amplitude_block;
  io.mask = &mask_block;
  io.simulated_phase = &simulated_phase_block;
  io.phase = &phase_buffer;
  io.phase_byte = &phase_byte_buffer;
  io.coherence = &coherence_buffer;
  io.coherence_byte = &coherence_byte_buffer;
  io.mask_product = &mask_buffer;
  io.dphase = &dphase_buffer;
  io.dphase_byte = &dphase_byte_buffer;
  io.dcoherence = &dcoherence_buffer;
  io.dcoherence_byte = &dcoherence_byte_buffer;
  io.model_phase = &model_phase_buffer;
  io.colour = &colour_buffer;
  for (int k = 0; k < 16; ++k) {
    // Copied as they are now: a file opened after this call is not seen by the record, so the
    // step's files have to be open first.
    io.handles[k] = handles[file_of_kind[k]];
    io.names[k] = NameOf(file_of_kind[k]);
  }
  return io;
}

void ZENDRAFO::CloseFiles() {
  for (int*& holder : handles) CloseRasterFile(holder);
}

const COLOR_TABLE& ZENDRAFO::PhaseColorMap() {
  // The telling rows of the cycle; the entries between them are
  // interpolated linearly, from 255 back to entry 0 at 256.
  struct ANCHOR {
    int entry;
    unsigned char red, green, blue;
  };
  static const ANCHOR anchors[] = {{0, 1, 249, 253},   {32, 1, 145, 255}, {64, 65, 3, 255},
                                   {96, 211, 1, 249},  {128, 179, 3, 51}, {160, 253, 101, 1},
                                   {192, 245, 211, 3}, {224, 5, 179, 151}, {255, 1, 251, 251}};
  // Static like map, which is built from the addresses of these three rows and so needs them to
  // live as long.
  static unsigned char tables[3][256];
  static const COLOR_TABLE map = [] {
    for (size_t a = 0; a + 1 < sizeof anchors / sizeof anchors[0]; ++a) {
      const ANCHOR &p = anchors[a], &q = anchors[a + 1];
      // Both ends are included, so an inner anchor is written by two segments, with w = 1 and then
      // w = 0, to the same colour. Entry 16 lies halfway from 0 to 32: w = 0.5 gives red 1, green
      // 197, blue 254.
      for (int e = p.entry; e <= q.entry; ++e) {
        const double w = static_cast<double>(e - p.entry) / (q.entry - p.entry);
        // The difference is taken in int, so a falling channel goes negative instead of wrapping;
        // lround then rounds where the cast alone would cut off.
        tables[0][e] = static_cast<unsigned char>(std::lround(p.red + w * (q.red - p.red)));
        tables[1][e] = static_cast<unsigned char>(std::lround(p.green + w * (q.green - p.green)));
        tables[2][e] = static_cast<unsigned char>(std::lround(p.blue + w * (q.blue - p.blue)));
      }
    }
    return COLOR_TABLE{tables[0], tables[1], tables[2], 256, 2};
  }();
  return map;
}
