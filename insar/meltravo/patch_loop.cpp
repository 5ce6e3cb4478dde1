/*
 * Measures the shift between master and slave at the grid cells a worker is given and writes
 * shifts, quality and type into the result images. CorrelatePatches builds one correlator, then
 * runs the patch lambda per cell: place splits the a-priori shift and tests the slave window, the
 * correlator extracts and correlates the patches, and a peak that passes its thresholds is
 * refined. Cells come either from the worker's own row range or one by one from a counter shared
 * by the workers. Worker 0 alone logs progress.
 */
#include <cmath>
#include <cstdint>

#include "base/frame/logging.h"
#include "insar/meltravo/coreg_args.h"
#include "insar/meltravo/debug_dump.h"
#include "insar/meltravo/patch_correlator.h"

namespace {

// These values go as bytes into arg.ct; NOT_WORKING means patches were extracted but no accepted
// peak was refined, NOT_TAKEN that no correlation was run.
enum { NOT_TAKEN = 0, COHERENT = 1, INCOHERENT = 2, NOT_WORKING = 3 };

// Beyond this an a-priori shift places no slave window: the offsets stay
// within int and every position sum within long long.
const double kLargestShift = 1e9;

// Halves away from zero.
double Round(double x) { return x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5); }

double MeanPower(const COMPLEX<double>* const* rows, int width, int height) {
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) sum += rows[y][x].re * rows[y][x].re + rows[y][x].im * rows[y][x].im;
  return sum / (static_cast<double>(height) * width);
}

template <class P>
P& Cell(MEM_MGR* image, int row, int column) {
  return image->Row<P>(static_cast<unsigned long>(row))[column];
}

}  // namespace

template <class T>
void CorrelatePatches(coregArgsT& arg, T** masterRows, T** slaveRows, int pixelType, int masterWidth,
                      int masterHeight, int slaveWidth, int slaveHeight) {
  (void)masterWidth;
  (void)masterHeight;
  const int wp = arg.patchRg, hp = arg.patchAz;
  const FDC& master_fdc = *arg.masterFdc;
  const FDC& slave_fdc = *arg.slaveFdc;
  auto mask_rows = [](MEM_MGR* mask) {
    return mask != nullptr && mask->GetRows() != nullptr ? reinterpret_cast<unsigned char**>(mask->GetRows())
                                                         : nullptr;
  };
  // One correlator serves the whole call and each patch overwrites its buffers, so the patches of
  // one call must run one after another.
  PATCH_CORRELATOR<T> e(wp, hp, arg.windowRg2Data, arg.windowAz2Data, arg.windowRg4Data, 0.3f, 1e-8f,
                        arg.relBandwidthRg, arg.relBandwidthAz, master_fdc.prf, slave_fdc.prf, arg.windowAz4Data,
                        masterRows, slaveRows, slaveWidth, slaveHeight, mask_rows(arg.masterMask),
                        mask_rows(arg.slaveMask), arg.simuPhase, arg.shiftFractionalPart, arg.corrType != 1);
  const int first = static_cast<int>(arg.range.first), count = static_cast<int>(arg.range.size);
  global_log.Message(TRACE, "Thread %d, getstart = %d,getend = %d", arg.thread_number, first, first + count - 1);
  const int m = arg.margin, w = arg.lastColumn + 1, s = arg.subsampling;
  const short rotate = (arg.corrType == 0 || arg.corrType == 1) && !arg.detected ? 1 : 0;
  const bool shared = arg.nextPatch != nullptr && !arg.debugMode;
  // The computed columns run from m to w - 2 - m: for w 21 and m 1 that is 1 to 18, so 18 per row.
  // Clamped at 0, a grid without patches gives a shared total of 0, and the divisions by per_row
  // are not reached.
  const int per_row = w - 1 - 2 * m > 0 ? w - 1 - 2 * m : 0;
  const long long shared_total = static_cast<long long>(per_row) * arg.sharedRows;
  // Progress of the first worker: a line at every tenth of its cells (every
  // cell when it has fewer than ten); taking patches from the shared
  // counter, of the cells of all rows (the same lines on one worker).
  const int progress_first = shared ? arg.sharedFirstRow : first;
  const long long progress_total = static_cast<long long>(w - 2 * m) * (shared ? arg.sharedRows : count);
  // At least 1, since k is taken modulo this step and report advances by it.
  const long long progress_step = progress_total / 10 > 0 ? progress_total / 10 : 1;
  // Cell (r, c): its a-priori shift, split into whole and fractional parts,
  // and whether its slave window lies in the slave image.
  struct PLACE {
    float a_az = 0, a_rg = 0;
    bool usable = false, inside = false;
    int n_az = 0, n_rg = 0;
  };
  auto place = [&](int r, int c) {
    PLACE p;
    const int x_az = arg.distAz * r, x_rg = arg.distRg * c;
    if (!arg.noApriori) {
      p.a_az = Cell<float>(arg.aprioriAz, r * s, c * s);
      p.a_rg = Cell<float>(arg.aprioriRg, r * s, c * s);
    }
    // The range test precedes the casts below, as converting a non-finite or too large double to
    // int is undefined.
    p.usable = std::isfinite(p.a_az) && std::isfinite(p.a_rg) && std::fabs(p.a_az) < kLargestShift &&
               std::fabs(p.a_rg) < kLargestShift;
    if (!p.usable) return p;
    p.n_az = static_cast<int>(Round(p.a_az));
    p.n_rg = static_cast<int>(Round(p.a_rg));
    const long long left = static_cast<long long>(x_rg) - wp / 2 + p.n_rg;
    const long long top = static_cast<long long>(x_az) - hp / 2 + p.n_az;
    // For hp 64 and no shift the test spans x_az - 32 to x_az + 32, and both ends must be lines of
    // the slave image.
    const long long bottom = static_cast<long long>(x_az) + hp / 2 + p.n_az;
    const long long right = static_cast<long long>(x_rg) + wp / 2 + p.n_rg;
    p.inside = left >= 0 && top >= 0 && bottom < slaveHeight && right < slaveWidth;
    return p;
  };
  auto patch = [&](int r, int c) {
    if (arg.debugMode && (r != arg.debugAz || c != arg.debugRg)) return;
    const int x_az = arg.distAz * r, x_rg = arg.distRg * c;
    const PLACE where = place(r, c);
    const float a_az = where.a_az, a_rg = where.a_rg;
    const bool usable = where.usable;
    const int n_az = where.n_az, n_rg = where.n_rg;
    // Rounding to the nearest whole number leaves a fraction of at most half a sample: 3.4 gives 3
    // and 0.4, -2.5 gives -3 and 0.5.
    const float f_az = a_az - static_cast<float>(n_az), f_rg = a_rg - static_cast<float>(n_rg);

    int type = NOT_TAKEN;
    float pt = 0, gamma = 0;
    if (!usable) {
      global_log.Message(TRACE, "Not possible to extract slave patch %d, %d. Reason: a-priori shift is no number",
                         r, c);
    } else {
      if (!where.inside) {
        global_log.Message(TRACE, "Not possible to extract slave patch %d, %d. Reason: out of image boundary",
                           r, c);
        // This return leaves the cell untouched in the result images, whereas an unusable a-priori
        // shift or a failed extraction goes on to the fallback values and type NOT_TAKEN below.
        return;
      }
      if (e.ExtractPatches(x_az, x_rg, n_az, n_rg, rotate, pixelType)) {
        // MeanPower reads the rows that extraction has just filled, so these values are handed to
        // e after it and before a correlation starts.
        e.masterPower = MeanPower(e.masterPatchRows, wp, hp);
        e.slavePower = MeanPower(e.slavePatchRawRows, wp, hp);
        e.slaveDoppler = slave_fdc.GetDopplerCentroid(slave_fdc.LineTime(x_az), slave_fdc.SampleTime(x_rg));
        e.masterDoppler = master_fdc.GetDopplerCentroid(master_fdc.LineTime(x_az), master_fdc.SampleTime(x_rg));
        if (arg.debugMode && arg.corrType != 0) {
          SaveMatrixSunRaster(e.masterPatch, "Master.dcplx", 8);
          SaveMatrixSunRaster(e.slavePatchRaw, "Slave.dcplx", 8);
        }
        // A comparison with a value that is no number is false.
        auto passes = [](float value, float threshold) { return std::isgreaterequal(value, threshold); };
        // The refinement of an incoherent surface, whose lags are half
        // samples.
        auto IncoherentType = [&](bool combined) {
          // pt must come from the incoherent correlation just before, as it is captured by
          // reference. A refined lag of 3 half samples becomes 1.5 samples; the halving also runs
          // when refinement fails, but the shifts are then not read.
          if (!passes(pt, arg.peakTestMargin)) return static_cast<int>(NOT_WORKING);
          const int result = e.RefineShift(false);
          e.trialShift[0] /= 2;
          e.trialShift[1] /= 2;
          if (result != -1) return static_cast<int>(INCOHERENT);
          if (combined)
            global_log.Message(TRACE, "PT passed (%f) but no convergence in patch  %d,%d", pt, r, c);
          else
            global_log.Message(TRACE, "PT = %f, gamma = %f; no convergence in patch  %d,%d", pt, gamma, r, c);
          return static_cast<int>(NOT_WORKING);
        };
        if (arg.corrType == 1) {
          pt = e.CorrelateCoherent(&gamma, f_az, f_rg);
          if (arg.debugMode) SaveMatrixSunRaster(e.finalSurfaceCoh, "CCC.dcplx", 8);
          type = NOT_WORKING;
          if (passes(pt, arg.peakTestMargin)) {
            if (e.RefineShift(true) != -1)
              type = COHERENT;
            else
              global_log.Message(TRACE, "PT =%f, gamma = %f; no convergence in patch  %d,%d", pt, gamma, r, c);
          }
        } else if (arg.corrType == 2) {
          pt = e.CorrelateIncoherent(&gamma, f_az, f_rg);
          if (arg.debugMode) {
            SaveMatrixSunRaster(e.masterAmp, "MasterOvsAmpl.dbl", 5);
            SaveMatrixSunRaster(e.slaveAmp, "SlaveOvsAmpl.dbl", 5);
            SaveMatrixSunRaster(e.masterAmpCplx, "MasterOvs.dcplx", 8);
            SaveMatrixSunRaster(e.slaveAmpCplx, "SlaveOvs.dcplx", 8);
            SaveMatrixSunRaster(e.masterWorkInc, "MasterOvsZp.dcplx", 8);
            SaveMatrixSunRaster(e.slaveWorkInc, "SlaveOvsZp.dcplx", 8);
            SaveMatrixSunRaster(e.finalSurfaceInc, "NUVESTA.dcplx", 8);
          }
          type = IncoherentType(false);
        } else {
          pt = e.CorrelateCoherent(&gamma, f_az, f_rg);
          if (arg.debugMode) {
            SaveMatrixSunRaster(e.masterPatch, "Master.dcplx", 8);
            SaveMatrixSunRaster(e.slavePatchRaw, "Slave.dcplx", 8);
          }
          // The combined mode also demands gamma, and tries the incoherent correlation on the same
          // extracted patches when a threshold or the refinement fails.
          if (passes(gamma, arg.gammaTh) && passes(pt, arg.peakTestMargin)) {
            if (e.RefineShift(true) != -1)
              type = COHERENT;
            else
              global_log.Message(TRACE, "PT = %f, gamma = %f; no convergence in patch  %d,%d", pt, gamma, r, c);
          }
          if (type != COHERENT) {
            // A step without signal leaves gamma as it finds it: 0, not
            // the coherent step's.
            gamma = 0;
            pt = e.CorrelateIncoherent(&gamma, f_az, f_rg);
            type = IncoherentType(true);
          }
        }
      }
    }

    float d_az = 0, d_rg = 0;
    if (type == COHERENT || type == INCOHERENT) {
      const double t_rg = e.trialShift[0], t_az = e.trialShift[1];
      // The refined shift is subtracted from the full a-priori shift if shiftFractionalPart is
      // set, else from its rounded value: with a_az 3.4 and t_az 0.25 the result is 3.15 or 2.75.
      d_az = static_cast<float>(arg.shiftFractionalPart ? a_az - t_az : n_az - t_az);
      d_rg = static_cast<float>(arg.shiftFractionalPart ? a_rg - t_rg : n_rg - t_rg);
      // At master sample 500 a d_rg of 2.75 is stored as 2.75 when relative and 502.75 when
      // absolute; the qc images below take the relative shift in both cases.
      Cell<float>(arg.rgShifts, r, c) = arg.relativeShifts ? d_rg : static_cast<float>(x_rg) + d_rg;
      Cell<float>(arg.azShifts, r, c) = arg.relativeShifts ? d_az : static_cast<float>(x_az) + d_az;
      Cell<float>(arg.qcRg, r, c) = d_rg;
      Cell<float>(arg.qcAz, r, c) = d_az;
      if (type == COHERENT) {
        Cell<float>(arg.corrco, r, c) = static_cast<float>(e.coherence);
      } else {
        // The amplitude correlation of a fully coherent pair lies near
        // 9 / 16: scaled to the unit range before the root.
        const float q = static_cast<float>(16.0 * e.coherence / 9.0);
        // A coherence of 0.36 gives q 0.64 and a stored 0.8. fmax turns a NaN into 0 and fmin caps
        // q at 1, so the result stays between 0 and 1.
        Cell<float>(arg.corrco, r, c) = std::sqrt(std::fmin(1.0f, std::fmax(0.0f, q)));
      }
      Cell<float>(arg.snr, r, c) = e.peakRatio;
    } else {
      Cell<float>(arg.corrco, r, c) = 0;
      Cell<float>(arg.snr, r, c) = 0;
      Cell<float>(arg.qcRg, r, c) = 0;
      Cell<float>(arg.qcAz, r, c) = 0;
      // A cell without a result gets a zero shift, which in absolute form is its own master
      // position; ct tells it from a measured zero.
      Cell<float>(arg.rgShifts, r, c) = arg.relativeShifts ? 0.0f : static_cast<float>(x_rg);
      Cell<float>(arg.azShifts, r, c) = arg.relativeShifts ? 0.0f : static_cast<float>(x_az);
    }
    Cell<unsigned char>(arg.ct, r, c) = static_cast<unsigned char>(type);

    if (arg.debugMode && !(arg.corrType == 0 && type == COHERENT) && usable) {
      global_log.Message(INFO, "%s",
                         arg.corrType == 1   ? "Coherent XC results"
                         : arg.corrType == 2 ? "Incoherent XC results"
                                             : "Incoherent XC results (from combined mode)");
      global_log.Message(INFO, "Patch =%d,%d", r, c);
      global_log.Message(INFO, "PT =%f, gamma = %f", pt, gamma);
      global_log.Message(INFO, "az shift =%f, rg shift = %f", d_az, d_rg);
    }
    if (!shared && arg.thread_number == 0 && usable) {
      const long long k = static_cast<long long>(w - 2 * m) * (r - progress_first) + (c - m);
      if (k % progress_step == 0)
        global_log.Message(INFO, "%2d %c done ", static_cast<int>(100 * k / progress_total), '%');
    }
  };

  if (shared) {
    // Patches one at a time from the shared counter, so that no worker
    // waits for another's last rows (a patch's cost varies with its
    // refinement, the rows of a grid are few). Worker 0 reports, in order,
    // the tenths whose cell has been taken by any worker, if that cell
    // places its slave window (a test of its own a-priori shift only): on
    // one worker right after the cell, as the rows of one part would.
    long long next_tenth = 0;
    // next_tenth outlives the call, so each tenth is handled once, and a call stops at the first
    // tenth not yet taken.
    auto report = [&](long long taken) {
      for (; next_tenth < progress_total; next_tenth += progress_step) {
        const int r = progress_first + static_cast<int>(next_tenth / (w - 2 * m));
        const int c = m + static_cast<int>(next_tenth % (w - 2 * m));
        if (c > w - 2 - m) continue;  // the uncounted last column of the row
        // Progress counts w - 2 m cells per row but the shared counter only per_row, so the index
        // is rebuilt: with w 21 and m 1, progress cell 20 is the second row's column 2, patch 19,
        // and is due once 20 patches are taken.
        if (static_cast<long long>(r - progress_first) * per_row + (c - m) >= taken) break;
        const PLACE where = place(r, c);
        if (where.usable && where.inside)
          global_log.Message(INFO, "%2d %c done ", static_cast<int>(100 * next_tenth / progress_total), '%');
      }
    };
    for (;;) {
      // fetch_add hands each k to one worker; relaxed order is enough because the counter
      // publishes no other data.
      const long long k = arg.nextPatch->fetch_add(1, std::memory_order_relaxed);
      if (k >= shared_total) break;
      patch(arg.sharedFirstRow + static_cast<int>(k / per_row), m + static_cast<int>(k % per_row));
      if (arg.thread_number == 0) report(arg.nextPatch->load(std::memory_order_relaxed));
    }
    // Reports the tenths that other workers took after this one's last patch; their patches may
    // still be running.
    if (arg.thread_number == 0) report(shared_total);
    return;
  }
  // Columns outside m to w - 2 - m are not visited; the margin rows are kept out only by the range
  // the caller gives.
  for (int r = first; r < first + count; ++r)
    for (int c = m; c <= w - 2 - m; ++c) patch(r, c);
}

// The template body lives here, so a further pixel type needs its own instantiation or its callers
// fail to link.
template void CorrelatePatches(coregArgsT&, float**, float**, int, int, int, int, int);
template void CorrelatePatches(coregArgsT&, COMPLEX<short>**, COMPLEX<short>**, int, int, int, int, int);
template void CorrelatePatches(coregArgsT&, COMPLEX<FLOAT_2>**, COMPLEX<FLOAT_2>**, int, int, int, int, int);
