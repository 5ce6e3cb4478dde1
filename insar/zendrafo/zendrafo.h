// ZENDRAFO: the full-resolution mosaicking and multilooking object of
// zendrafo. The program reads its configuration, the burst layout (from
// the burst pools) and the write margins, then:
//
//     ZENDRAFO z(raw, master, slave, mask, simu, scaling, W, H,
//                master_bursts, master_masks, slave_bursts, slave_masks,
//                offset_rg, offset_az, size_rg, size_az,
//                margin_nr, margin_fr, margin_ea, margin_la, range_factor,
//                doppler_mean, doppler_rate, doppler_reference_line,
//                phase_float, phase_byte, ..., multitemporal,
//                master_ampl_mode, range_antialias, azimuth_antialias, average,
//                looks_rg, looks_az, sub_rg, sub_az, flat_early, flat_late);
//     z.Run();
//     pool.Change_INT_32("n_samples_interferogram", z.GetOutputWidth());
//     z.StopWorkers();   // "error in thread execution" if a worker failed
//
// Run creates every output zero-filled at its full size (the mask and
// master amplitude mosaics, and in interferometric mode the slave amplitude
// and raw interferogram mosaics and the eleven products), mosaics the bursts
// one after the other (MosaickBursts) and, in interferometric mode, forms
// the products (MultilookAndSubsample). Every error of a step, also one
// thrown on a worker, leaves Run as it was thrown once the step's workers
// have stopped; the destructor stops the persistent workers quietly, so an
// error on its way to main is never replaced.
//
// Sizes. Burst b covers oversampled_size_range[b] = size_range[b] (range
// factor within 0.001 of 1) or ceil(size_range[b] x range_factor[b])
// mosaic samples from offset_range[b], and size_azimuth[b] lines from
// offset_azimuth[b]. Antialias doubles the mosaic along its axis with the
// burst offsets, footprints and margins (a margin of 0 at the far range or
// late azimuth edge becomes 1); the products keep the undoubled size,
// output_width = W / sub_rg and output_height = H / sub_az, each rounded
// down to an even number, and the multilooking doubles its looks and
// subsampling along each antialiased axis, so that they cover the whole
// mosaic. The flat-earth polynomials and the simulated phase stay on the
// scene grid: mosaic sample s and line l are read there at s / 2 and l / 2
// along an antialiased axis (the simulated phase at the scene sample and line
// at or before).
//
// Refused at set-up, before any file exists (ALARM line, then the error):
// per-burst tables of other lengths than the master burst names, or Doppler
// arrays of other lengths than the burst width with azimuth antialias
// (ERROR_DATA); a footprint outside the mosaic or negative margins
// (ERROR_DATA); a mosaic of no samples or lines, looks or subsampling below
// 1, subsampling in azimuth above 2000, a range factor below 0.999 or not
// finite, and, interferometric, fewer than 2 lines (ERROR_PARAMETER). A
// burst image that is not complex 16-bit, or a mask that is not of bytes,
// of size_range x size_azimuth samples: ERROR_DATA when its burst comes.
//
// Memory: the footprint buffers of the largest burst, its oversampling
// buffers, and one multilooking block of about 2000 scene lines of the
// mosaic width, with at most 16 MB of window terms per worker; the bursts
// are mapped, the mosaics read and written by footprint.
#pragma once

#include <memory>

#include "base/frame/mem_mgr.h"
#include "base/types/array.h"
#include "base/types/complex.h"
#include "base/types/matrix.h"
#include "base/types/rgb_triple.h"
#include "base/types/text.h"
#include "insar/zendrafo/complex_matrix_oversample.h"
#include "base/frame/threads.h"

class ZENDRAFO {
public:
  struct MOSAICKING_THREAD_ARG : THREAD_ARGUMENT {
    COMPLEX<short>** master_rows = nullptr;  // burst samples at the mosaic sampling
    unsigned char** master_mask_rows = nullptr;
    COMPLEX<short>** slave_rows = nullptr;
    unsigned char** slave_mask_rows = nullptr;
    COMPLEX<float>** interferogram_rows = nullptr;  // the footprint's mosaics
    float** master_amplitude_rows = nullptr;
    float** slave_amplitude_rows = nullptr;
    unsigned char** count_rows = nullptr;
    bool interferometric = false;
    bool average = false;
    int width = 0;   // footprint columns
    int height = 0;  // footprint lines
  };

  struct MULTILOOKING_THREAD_ARG : THREAD_ARGUMENT {
    COMPLEX<float>** interferogram_rows = nullptr;  // block line 0 is mosaic line block_first_line
    float** master_amplitude_rows = nullptr;
    float** slave_amplitude_rows = nullptr;
    unsigned char** mask_rows = nullptr;
    float** simulated_phase_rows = nullptr;  // scene grid, row 0 is scene line simulated_first_line
    const double* flat_phase_first_line = nullptr;  // per mosaic sample, radians
    const double* flat_phase_last_line = nullptr;
    float** phase_rows = nullptr;  // the block's output lines
    unsigned char** phase_byte_rows = nullptr;
    float** coherence_rows = nullptr;
    unsigned char** coherence_byte_rows = nullptr;
    unsigned char** mask_out_rows = nullptr;
    float** dphase_rows = nullptr;
    unsigned char** dphase_byte_rows = nullptr;
    float** dcoherence_rows = nullptr;
    unsigned char** dcoherence_byte_rows = nullptr;
    float** model_phase_rows = nullptr;
    RGB_TRIPLE** colour_rows = nullptr;
    int n_samples = 0;  // the mosaic, doubled by antialias
    int n_lines = 0;
    int block_first_line = 0;
    int output_width = 0;
    // The multilooking factors on the mosaic grid: the looks and
    // subsampling times 2 along an antialiased axis.
    int looks_range = 1;
    int looks_azimuth = 1;
    int subsample_range = 1;
    int subsample_azimuth = 1;
    int margin_range = 0;  // (looks - subsample) / 2
    int margin_azimuth = 0;
    float amplitude_scaling = 0;
    // Mosaic samples and lines per scene sample and line (1 or 2), the scene
    // height, and the scene line of the simulated phase block's row 0.
    int range_step = 1;
    int azimuth_step = 1;
    int scene_lines = 0;
    int simulated_first_line = 0;
  };

  // kind: 0 raw interferogram, 1 master amplitude, 2 slave amplitude,
  // 3 mask, 4 simulated phase (read only), 5 to 15 the products in the
  // order of the product files (write only); above 15 counts as 0.
  struct IO_THREAD_ARG : THREAD_ARGUMENT {
    int write = 0;
    int kind = 0;
    int file_width = 0;
    int file_height = 0;
    int block_column = 0;
    int block_line = 0;
    int block_width = 0;
    int block_height = 0;
    int margin_near = 0;
    int margin_far = 0;
    int margin_early = 0;
    int margin_late = 0;
    // The buffer row of the block's line 0, and whether the job logs its
    // trace text (one part of a block split among workers does).
    int buffer_line = 0;
    int trace = 1;
    MATRIX<COMPLEX<float> >* raw_interferogram = nullptr;
    MATRIX<float>* master_amplitude = nullptr;
    MATRIX<float>* slave_amplitude = nullptr;
    MATRIX<unsigned char>* mask = nullptr;
    MATRIX<float>* simulated_phase = nullptr;
    MATRIX<float>* phase = nullptr;
    MATRIX<unsigned char>* phase_byte = nullptr;
    MATRIX<float>* coherence = nullptr;
    MATRIX<unsigned char>* coherence_byte = nullptr;
    MATRIX<unsigned char>* mask_product = nullptr;
    MATRIX<float>* dphase = nullptr;
    MATRIX<unsigned char>* dphase_byte = nullptr;
    MATRIX<float>* dcoherence = nullptr;
    MATRIX<unsigned char>* dcoherence_byte = nullptr;
    MATRIX<float>* model_phase = nullptr;
    MATRIX<RGB_TRIPLE>* colour = nullptr;
    int* handles[16] = {};
    STRING names[16];
  };

  // The per-burst tables after set-up (antialias applied).
  struct BURSTS {
    ARRAY<STRING> master_burst_files, master_mask_files, slave_burst_files, slave_mask_files;
    ARRAY<int> offset_range, offset_azimuth, size_range, size_azimuth;
    ARRAY<int> margin_near_range, margin_far_range, margin_early_azimuth, margin_late_azimuth;
    ARRAY<float> range_factor;
    ARRAY<bool> range_oversample;
    ARRAY<int> oversampled_size_range;
    ARRAY<float> azimuth_factor;
    ARRAY<bool> azimuth_oversample;
    ARRAY<int> oversampled_size_azimuth;
    ARRAY<ARRAY<double> > doppler_mean, doppler_rate, doppler_reference_line;
  };

  ZENDRAFO(const STRING& raw_interferogram_file, const STRING& master_mosaic_file,
           const STRING& slave_mosaic_file, const STRING& mask_mosaic_file,
           const STRING& simulated_phase_file, float amplitude_scaling, int n_samples, int n_lines,
           const ARRAY<STRING>& master_burst_files, const ARRAY<STRING>& master_mask_files,
           const ARRAY<STRING>& slave_burst_files, const ARRAY<STRING>& slave_mask_files,
           const ARRAY<int>& offset_range, const ARRAY<int>& offset_azimuth,
           const ARRAY<int>& size_range, const ARRAY<int>& size_azimuth,
           const ARRAY<int>& margin_near_range, const ARRAY<int>& margin_far_range,
           const ARRAY<int>& margin_early_azimuth, const ARRAY<int>& margin_late_azimuth,
           const ARRAY<float>& range_factor, const ARRAY<ARRAY<double> >& doppler_mean,
           const ARRAY<ARRAY<double> >& doppler_rate,
           const ARRAY<ARRAY<double> >& doppler_reference_line, const STRING& phase_float_file,
           const STRING& phase_byte_file, const STRING& coherence_float_file,
           const STRING& coherence_byte_file, const STRING& insar_mask_file,
           const STRING& dinsar_phase_float_file, const STRING& dinsar_phase_byte_file,
           const STRING& dinsar_coherence_float_file, const STRING& dinsar_coherence_byte_file,
           const STRING& model_phase_file, const STRING& multitemporal_file,
           bool master_amplitude_mode, bool range_antialias, bool azimuth_antialias,
           bool average_overlap, int looks_range, int looks_azimuth, int subsample_range,
           int subsample_azimuth, const ARRAY<double>& flat_phase_early,
           const ARRAY<double>& flat_phase_late);
  ~ZENDRAFO();
  ZENDRAFO(const ZENDRAFO&) = delete;
  ZENDRAFO& operator=(const ZENDRAFO&) = delete;

  // The whole processing; called once.
  void Run();
  int GetOutputWidth() const { return output_width; }
  int GetOutputHeight() const { return output_height; }

  // Ends the persistent workers and gives up this object's use of the
  // process's sine and cosine table (other users, another ZENDRAFO among
  // them, keep it); throws the text "error in thread execution" when a
  // worker ever failed. Later calls, and the destructor, do nothing more.
  void StopWorkers();

  // The steps of Run.
  void CreateOutputFiles();
  void CloseOutputFiles();
  void MosaickBursts();
  void MultilookAndSubsample();

  // The mosaic size after antialias doubling, and the burst tables.
  int GetMosaicWidth() const { return n_samples; }
  int GetMosaicHeight() const { return n_lines; }
  const BURSTS& GetBursts() const { return bursts; }

  // The phase colour map of the phase byte products: 256 entries once
  // around a closed cycle, cyan, blue, magenta, red, yellow, green, cyan.
  static const COLOR_TABLE& PhaseColorMap();

private:
  // Holders of the output files, in the order of creation, and the
  // simulated phase.
  enum FILE_INDEX {
    MASK_MOSAIC, MASTER_MOSAIC, SLAVE_MOSAIC, RAW_INTERFEROGRAM, PHASE_FLOAT, PHASE_BYTE,
    COHERENCE_FLOAT, COHERENCE_BYTE, INSAR_MASK, DPHASE_FLOAT, DPHASE_BYTE, DCOHERENCE_FLOAT,
    DCOHERENCE_BYTE, MODEL_PHASE, MULTITEMPORAL, SIMULATED_PHASE, FILE_COUNT
  };

  void CheckSetUp(const ARRAY<STRING>& master_mask_files, const ARRAY<STRING>& slave_burst_files,
                  const ARRAY<STRING>& slave_mask_files, const ARRAY<int>* integer_tables[8],
                  const ARRAY<float>& range_factor, const ARRAY<ARRAY<double> >& doppler_mean,
                  const ARRAY<ARRAY<double> >& doppler_rate,
                  const ARRAY<ARRAY<double> >& doppler_reference_line) const;
  void CheckFootprints() const;
  void CloseFiles();
  const STRING& NameOf(FILE_INDEX index) const;
  // The record of an IO worker with the sixteen buffers, handles and names
  // of the kinds; the step sets the kind, the file size and the jobs.
  IO_THREAD_ARG IoPrototype();
  int*& Handle(FILE_INDEX index) { return handles[index]; }

  STRING raw_interferogram_file, master_mosaic_file, slave_mosaic_file, mask_mosaic_file,
      simulated_phase_file;
  int n_samples, n_lines, n_bursts;
  int scene_samples, scene_lines;  // before antialias doubling
  BURSTS bursts;
  bool any_range_oversampling = false;
  bool any_azimuth_oversampling = false;
  STRING phase_float_file, phase_byte_file, coherence_float_file, coherence_byte_file,
      insar_mask_file, dinsar_phase_float_file, dinsar_phase_byte_file,
      dinsar_coherence_float_file, dinsar_coherence_byte_file, model_phase_file,
      multitemporal_file;
  bool interferometric, range_antialias, azimuth_antialias, average_overlap;
  float amplitude_scaling;
  int looks_range, looks_azimuth, subsample_range, subsample_azimuth;
  ARRAY<double> flat_phase_early, flat_phase_late;

  MATRIX<COMPLEX<float> > interferogram_block;
  MATRIX<float> master_amplitude_block, slave_amplitude_block, simulated_phase_block;
  MATRIX<unsigned char> mask_block;
  int* handles[FILE_COUNT] = {};
  int output_width, output_height;
  MATRIX<float> phase_buffer, coherence_buffer, dphase_buffer, dcoherence_buffer, model_phase_buffer;
  MATRIX<unsigned char> phase_byte_buffer, coherence_byte_buffer, mask_buffer, dphase_byte_buffer,
      dcoherence_byte_buffer;
  MATRIX<RGB_TRIPLE> colour_buffer;

  std::unique_ptr<THREADS<MOSAICKING_THREAD_ARG> > mosaicking_workers;
  std::unique_ptr<THREADS<MULTILOOKING_THREAD_ARG> > multilooking_workers;
  bool workers_stopped = false;
};

void mosaicking_thread(ZENDRAFO::MOSAICKING_THREAD_ARG* arg);
void multilooking_thread(ZENDRAFO::MULTILOOKING_THREAD_ARG* arg);
void io_thread(ZENDRAFO::IO_THREAD_ARG* arg);
