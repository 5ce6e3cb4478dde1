// ZENDRAFO::MosaickBursts and its workers: every burst brought to the
// mosaic sampling, combined into its footprint of the mosaics and written
// back without its write margins.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/zendrafo/zendrafo.h"
#include "insar/zendrafo/zendrafo_buffers.h"

namespace {

// IO workers per mosaic file.
const int kSlices = 4;

// An unset type name becomes an empty string, so the %s in the alarm below is not handed a null
// pointer.
const char* TypeName(const MEM_MGR& image) {
  const char* name = image.GetDataType().name.data;
  return name ? name : "";
}

// A burst file mapped read-only; refused unless it holds width x height
// pixels of the type.
void MapBurstFile(MEM_MGR& image, const STRING& path, int pixel_type, int width, int height,
                  const char* what) {
  image.MapSunRasterFile(path.data, 0);
  image.GetNumRecMatrix(0, 0);
  // A match returns here, so everything below is the refusal path. The test matters because
  // Combine and the oversampling later index the row tables with the layout's sizes and do no
  // bounds check of their own in Combine.
  if (static_cast<int>(image.GetPixelType()) == pixel_type && image.GetWidth() == width &&
      image.GetHeight() == height)
    return;
  global_log.Message(ALARM, "Error: burst %s %s is not of %s over %d x %d samples", what, path.data,
                     pixel_type == MEM_MGR::COMPLEX_INT_16 ? "complex 16-bit samples" : "one byte per sample",
                     width, height);
  // The line above gives what the layout expects; this one gives what the file holds, so a wrong
  // size and a wrong type can be told apart.
  global_log.Message(ALARM, "Error: burst %s: %ld x %ld samples of type %s", what, image.GetWidth(),
                     image.GetHeight(), TypeName(image));
  throw ERROR_DATA();
}

// One image and its mask, as row tables.
struct BURST_IMAGE {
  // Borrowed pointers: the pixels belong either to a mapped burst file or to a STAGE_BUFFERS, and
  // that owner must outlive their use. Both stay null for the slave when only amplitudes are
  // formed.
  COMPLEX<short>** rows = nullptr;
  unsigned char** mask_rows = nullptr;
};

// The buffers of one oversampling stage.
struct STAGE_BUFFERS {
  MATRIX<COMPLEX<short> > image;
  MATRIX<unsigned char> mask;
  // Points into image and mask above, so it is valid only while this object lives and is not
  // allocated again.
  BURST_IMAGE rows;
  // Height comes first here, while the Oversample calls pass width first. One allocation at the
  // largest size serves all bursts, each using as many rows and columns as it needs.
  void Allocate(int height, int width) {
    rows.rows = ZeroedRows(image, height, width);
    rows.mask_rows = ZeroedRows(mask, height, width);
  }
};

// Combines one range of footprint rows. Pixel [i][j] of the burst goes to pixel [i][j] of the
// footprint buffers, which all workers share, so each worker must be given its own rows.
void Combine(ZENDRAFO::MOSAICKING_THREAD_ARG& a) {
  const unsigned int first = a.range.first, end = a.range.first + a.range.size;
  for (unsigned int i = first; i < end; ++i) {
    const COMPLEX<short>* master = a.master_rows[i];
    const unsigned char* master_mask = a.master_mask_rows[i];
    // Without a slave its row tables are null and must not be indexed, hence the test before each
    // access.
    const COMPLEX<short>* slave = a.interferometric ? a.slave_rows[i] : nullptr;
    const unsigned char* slave_mask = a.interferometric ? a.slave_mask_rows[i] : nullptr;
    float* A = a.master_amplitude_rows[i];
    float* B = a.interferometric ? a.slave_amplitude_rows[i] : nullptr;
    COMPLEX<float>* I = a.interferometric ? a.interferogram_rows[i] : nullptr;
    unsigned char* count = a.count_rows[i];
    for (int j = 0; j < a.width; ++j) {
      // A pixel counts only where the mask is exactly 1, in interferometric mode in both images.
      // Otherwise the values and the count read from the mosaic stay as they are.
      if (a.interferometric && slave_mask[j] != 1) continue;
      if (master_mask[j] != 1) continue;
      const float mr = master[j].re, mi = master[j].im;
      const float sr = slave ? slave[j].re : 0.0f, si = slave ? slave[j].im : 0.0f;
      const float Pm = mr * mr + mi * mi, Ps = sr * sr + si * si;
      // Master times the conjugate of the slave, so the phase is master minus slave. With master
      // 2i and slave 3, pr = 0 and pi = 6, a phase of +90 degrees.
      const float pr = sr * mr + si * mi, pi = sr * mi - si * mr;
      if (a.average) {
        // The count is one byte: past 255 contributions it stays at 255
        // and the mean goes on with that weight.
        const double n = count[j];
        if (count[j] < 255) ++count[j];
        const double n1 = n + 1;
        // The mosaic holds amplitudes but the mean is taken over power, so A is squared back
        // first. With A = 3 from one contribution and a new Pm of 25, the result is sqrt((9 + 25)
        // / 2), about 4.12, not the plain mean 4.
        A[j] = static_cast<float>(std::sqrt((static_cast<double>(A[j]) * A[j] * n + Pm) / n1));
        if (a.interferometric) {
          B[j] = static_cast<float>(std::sqrt((static_cast<double>(B[j]) * B[j] * n + Ps) / n1));
          // The interferogram is averaged as a complex number, so contributions of differing phase
          // partly cancel, which the amplitudes above never do.
          I[j] = COMPLEX<float>(static_cast<float>((I[j].re * n + pr) / n1),
                                static_cast<float>((I[j].im * n + pi) / n1));
        }
      } else {
        // Without averaging the latest valid burst replaces earlier ones, and the count only marks
        // the pixel as covered.
        count[j] = 1;
        A[j] = std::sqrt(Pm);
        if (a.interferometric) {
          B[j] = std::sqrt(Ps);
          I[j] = COMPLEX<float>(pr, pi);
        }
      }
    }
  }
}

}  // namespace

void mosaicking_thread(ZENDRAFO::MOSAICKING_THREAD_ARG* arg) { ServeJobs(arg, Combine); }

// Bursts are handled strictly one after another: map, oversample in azimuth, then in range, read
// the footprint, combine, write back. Overlapping bursts share mosaic pixels, so a burst's write
// must be finished before the next one reads.
void ZENDRAFO::MosaickBursts() {
  const BURSTS& t = bursts;
  int L_max = 0, M_max = 0;
  for (int b = 0; b < n_bursts; ++b) {
    // The azimuth stage still has the burst's own width.
    L_max = std::max(L_max, std::max(t.oversampled_size_range[b], t.size_range[b]));
    M_max = std::max(M_max, t.oversampled_size_azimuth[b]);
  }
  // Every burst reads its footprint into these before it uses them.
  unsigned char** count_rows = SizedRows(mask_block, M_max, L_max);
  float** master_amplitude_rows = SizedRows(master_amplitude_block, M_max, L_max);
  float** slave_amplitude_rows = nullptr;
  COMPLEX<float>** interferogram_rows = nullptr;
  if (interferometric) {
    slave_amplitude_rows = SizedRows(slave_amplitude_block, M_max, L_max);
    interferogram_rows = SizedRows(interferogram_block, M_max, L_max);
  }
  // Each stage has its own buffers, because the range stage may read the azimuth result while it
  // writes. They live outside the burst loop to be reused.
  STAGE_BUFFERS azimuth_master, azimuth_slave, range_master, range_slave;
  std::unique_ptr<COMPLEX_MATRIX_OVERSAMPLE<short, short> > azimuth_oversampler, range_oversampler;
  // The loop uses the oversampler unchecked, so this flag must be set whenever a single burst has
  // azimuth_oversample set; the same holds for range.
  if (any_azimuth_oversampling) {
    azimuth_master.Allocate(M_max, L_max);
    if (interferometric) azimuth_slave.Allocate(M_max, L_max);
    azimuth_oversampler.reset(new COMPLEX_MATRIX_OVERSAMPLE<short, short>());
  }
  if (any_range_oversampling) {
    range_master.Allocate(M_max, L_max);
    if (interferometric) range_slave.Allocate(M_max, L_max);
    range_oversampler.reset(new COMPLEX_MATRIX_OVERSAMPLE<short, short>());
  }

  // IO workers for the mosaics (the mask, the master and slave amplitudes,
  // the raw interferogram), kSlices per mosaic, each reading its share of a
  // footprint's lines, so that one file's read is not left to one thread.
  // The first of each mosaic writes the footprint back whole: writes to one
  // file wait for each other in the file system anyway.
  static const int kinds[4] = {3, 1, 2, 0};
  // The mask and the master amplitude come first in kinds, so amplitude mode simply uses the first
  // two entries.
  const int files = interferometric ? 4 : 2;
  const int io_count = files * kSlices;
  IO_THREAD_ARG io_prototype = IoPrototype();
  io_prototype.file_width = n_samples;
  io_prototype.file_height = n_lines;
  THREADS<IO_THREAD_ARG> io(io_thread, URANGE<unsigned int>(0, io_count), io_prototype, io_count, true);
  io.StartPersistent();
  // The slices are dealt out by worker number, so a smaller pool would leave parts of a footprint
  // unread.
  if (io.GetCount() != io_count) {
    global_log.Message(ALARM, "Error in initialization of IO threads");
    throw ERROR_I_O();
  }
  for (int k = 0; k < io_count; ++k) {
    // k % files picks the mosaic and k / files the slice. With four files, worker 6 handles kind
    // 2, slice 1; workers 0 to files - 1 thus hold one of each mosaic, which the write step relies
    // on.
    io.GetArgument(k).kind = kinds[k % files];
    io.GetArgument(k).trace = k < files;
  }

  THREADS<MOSAICKING_THREAD_ARG>& workers = *mosaicking_workers;
  for (int w = 0; w < workers.GetCount(); ++w) {
    workers.GetArgument(w).count_rows = count_rows;
    workers.GetArgument(w).master_amplitude_rows = master_amplitude_rows;
    workers.GetArgument(w).slave_amplitude_rows = slave_amplitude_rows;
    workers.GetArgument(w).interferogram_rows = interferogram_rows;
  }

  for (int b = 0; b < n_bursts; ++b) {
    global_log.Message(INFO, "    burst %3i / %i", b + 1, n_bursts);
    // These follow the current image through the stages: height changes after azimuth, width after
    // range.
    int width = t.size_range[b], height = t.size_azimuth[b];
    // Declared inside the loop so that the mappings last until this burst is combined and are then
    // released.
    MEM_MGR master_image, master_mask, slave_image, slave_mask;
    MapBurstFile(master_image, t.master_burst_files[b], MEM_MGR::COMPLEX_INT_16, width, height, "image");
    MapBurstFile(master_mask, t.master_mask_files[b], MEM_MGR::U_INT_8, width, height, "mask");
    BURST_IMAGE master{reinterpret_cast<COMPLEX<short>**>(master_image.GetRows()),
                       reinterpret_cast<unsigned char**>(master_mask.GetRows())};
    BURST_IMAGE slave;
    if (interferometric) {
      MapBurstFile(slave_image, t.slave_burst_files[b], MEM_MGR::COMPLEX_INT_16, width, height, "image");
      MapBurstFile(slave_mask, t.slave_mask_files[b], MEM_MGR::U_INT_8, width, height, "mask");
      slave = BURST_IMAGE{reinterpret_cast<COMPLEX<short>**>(slave_image.GetRows()),
                          reinterpret_cast<unsigned char**>(slave_mask.GetRows())};
    }

    if (t.azimuth_oversample[b]) {
      const int out_height = t.oversampled_size_azimuth[b];
      const double* mean = t.doppler_mean[b].GetBase();
      const double* rate = t.doppler_rate[b].GetBase();
      const double* reference = t.doppler_reference_line[b].GetBase();
      azimuth_oversampler->Oversample(master.rows, master.mask_rows, width, height, azimuth_master.rows.rows,
                                      t.azimuth_factor[b], azimuth_master.rows.mask_rows, width, out_height,
                                      1, mean, rate, reference);
      master = azimuth_master.rows;
      if (interferometric) {
        global_log.Message(WARNING, "Slave De-ramping performed with overall (master) parameters");
        // The slave gets the same factor, output size and Doppler values as the master, so that
        // both images keep matching sample for sample.
        azimuth_oversampler->Oversample(slave.rows, slave.mask_rows, width, height, azimuth_slave.rows.rows,
                                        t.azimuth_factor[b], azimuth_slave.rows.mask_rows, width,
                                        out_height, 1, mean, rate, reference);
        slave = azimuth_slave.rows;
      }
      // The range stage takes this as its line count and must see the oversampled height.
      height = out_height;
    }
    if (t.range_oversample[b]) {
      const int out_width = t.oversampled_size_range[b];
      range_oversampler->Oversample(master.rows, master.mask_rows, width, height, range_master.rows.rows,
                                    t.range_factor[b], range_master.rows.mask_rows, out_width, height, 0,
                                    nullptr, nullptr, nullptr);
      master = range_master.rows;
      if (interferometric) {
        range_oversampler->Oversample(slave.rows, slave.mask_rows, width, height, range_slave.rows.rows,
                                      t.range_factor[b], range_slave.rows.mask_rows, out_width, height, 0,
                                      nullptr, nullptr, nullptr);
        slave = range_slave.rows;
      }
      width = out_width;
    }

    // The footprint: L x M at (offset_range, offset_azimuth), read whole in
    // kSlices parts of lines and written back without its margins.
    const int L = t.oversampled_size_range[b], M = t.oversampled_size_azimuth[b];
    const int early = t.margin_early_azimuth[b], late = t.margin_late_azimuth[b];
    const auto share = [&](IO_THREAD_ARG& job, int slice, int slices, int first, int end) {
      // Margins that use up the whole height leave zero lines rather than a negative count.
      const int count = std::max(end - first, 0);
      const int begin = first + static_cast<int>(static_cast<long long>(count) * slice / slices);
      const int stop = first + static_cast<int>(static_cast<long long>(count) * (slice + 1) / slices);
      job.block_column = t.offset_range[b];
      job.block_line = t.offset_azimuth[b] + begin;
      job.buffer_line = begin;
      job.block_width = L;
      job.block_height = stop - begin;
      job.margin_near = t.margin_near_range[b];
      job.margin_far = t.margin_far_range[b];
      // The azimuth margins are already taken off through first and end; setting them here too
      // would trim them twice.
      job.margin_early = job.margin_late = 0;
    };
    for (int k = 0; k < io_count; ++k) {
      // The previous burst left the first workers set to write, so the direction is reset each
      // time.
      io.GetArgument(k).write = 0;
      share(io.GetArgument(k), k / files, kSlices, 0, M);
    }
    // The old values and counts must be in the buffers before combining, since averaging continues
    // from them and masked pixels are written back unchanged.
    io.RunJobs(0, io_count);

    global_log.Message(TRACE, "    Mosaick block");
    ARRAY<URANGE<unsigned int> > parts;
    const int active = static_cast<int>(URANGE<unsigned int>(0, static_cast<unsigned int>(M))
                                            .Split(static_cast<unsigned int>(workers.GetCount()), parts));
    for (int w = 0; w < active; ++w) {
      MOSAICKING_THREAD_ARG& job = workers.GetArgument(w);
      job.range = parts[w];
      // Set anew for each burst, as the tables may belong to the mapped files or to either stage's
      // buffers.
      job.master_rows = master.rows;
      job.master_mask_rows = master.mask_rows;
      job.slave_rows = slave.rows;
      job.slave_mask_rows = slave.mask_rows;
      job.width = L;
      job.height = M;
    }
    workers.RunJobs(0, active);

    for (int k = 0; k < files; ++k) {
      io.GetArgument(k).write = 1;
      share(io.GetArgument(k), 0, 1, early, M - late);
    }
    io.RunJobs(0, files);
  }
  io.Stop();
}
