// The mosaic files, the range oversampling and the mosaicker's derived
// widths.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/brenvola/amplitude_mosaicker.h"
#include "insar/brenvola/mosaic_raster.h"
#include "insar/brenvola/range_oversampling.h"
#include "insar/calbrune/common/fft_plan.h"
#include "sun_raster_file.h"
#include "support/global_log_file.h"
#include "support/test_support.h"

// fallocate as a file system without reservations answers it, while
// refuse_fallocate is set; the C library's otherwise.
bool refuse_fallocate = false;

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (refuse_fallocate) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using FALLOCATE = int (*)(int, int, off_t, off_t);
  static const FALLOCATE real = reinterpret_cast<FALLOCATE>(dlsym(RTLD_NEXT, "fallocate"));
  return real(fd, mode, offset, length);
}

// Whether a thread to be started on a stack of its caller's has an
// inaccessible page right below it, as the process's mappings show; true
// for the C library's own stacks, which have one.
bool StackGuarded(const pthread_attr_t& attributes) {
  void* stack = nullptr;
  size_t bytes = 0;
  if (pthread_attr_getstack(&attributes, &stack, &bytes) != 0 || stack == nullptr) return true;
  const uintptr_t below = reinterpret_cast<uintptr_t>(stack) - 1;
  FILE* maps = fopen("/proc/self/maps", "r");
  if (maps == nullptr) return false;
  bool guarded = false;
  unsigned long first = 0, end = 0;
  char protection[5] = {};
  char line[512];
  while (fgets(line, sizeof line, maps) != nullptr)
    if (sscanf(line, "%lx-%lx %4s", &first, &end, protection) == 3 && first <= below && below < end)
      guarded = std::strncmp(protection, "---", 3) == 0;
  fclose(maps);
  return guarded;
}
int unguarded_stacks = 0;  // threads started on a caller's stack without one

// pthread_create as under a process limit for the call numbered
// fail_thread_at (counted from 1, 0: none), the C library's otherwise.
int fail_thread_at = 0, thread_calls = 0;

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
  if (fail_thread_at > 0 && __atomic_add_fetch(&thread_calls, 1, __ATOMIC_SEQ_CST) == fail_thread_at)
    return EAGAIN;
  if (attributes != nullptr && !StackGuarded(*attributes)) __atomic_add_fetch(&unguarded_stacks, 1, __ATOMIC_SEQ_CST);
  using CREATE = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const CREATE real = reinterpret_cast<CREATE>(dlsym(RTLD_NEXT, "pthread_create"));
  return real(thread, attributes, start, argument);
}

// mprotect as under the process's limit of mappings for the pages it would
// make inaccessible, while refuse_guards is set; the C library's otherwise.
bool refuse_guards = false;

extern "C" int mprotect(void* address, size_t length, int protection) {
  if (refuse_guards && protection == PROT_NONE) {
    errno = ENOMEM;
    return -1;
  }
  using MPROTECT = int (*)(void*, size_t, int);
  static const MPROTECT real = reinterpret_cast<MPROTECT>(dlsym(RTLD_NEXT, "mprotect"));
  return real(address, length, protection);
}

namespace {

using testsupport::readFile;

TEST(MosaicRaster, CreatedFullOfZeros) {
  GlobalLogFile log("test");
  const std::string one = log.dir.file("one.ras");
  int fd = CreateFloatSunRasterFile(one.c_str(), 1, 1);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string bytes = readFile(one);
  ASSERT_EQ(bytes.size(), 36u);
  const unsigned char header[32] = {0x59, 0xa6, 0x6a, 0x95, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 32,
                                    0,    0,    0,    4,    0, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytes.substr(0, 32), std::string(reinterpret_cast<const char*>(header), 32));
  EXPECT_EQ(bytes.substr(32), std::string(4, '\0'));

  // 250 lines: two writes of 100 lines and 50 of one line, the same file.
  const std::string mask = log.dir.file("mask.ras");
  fd = CreateByteSunRasterFile(mask.c_str(), 6, 250);
  close(fd);
  SUN_RASTER m = ReadSunRaster(mask);
  EXPECT_EQ(m.depth, 8u);
  EXPECT_EQ(m.type, 1u);
  EXPECT_EQ(m.pixels, std::string(6 * 250, '\0'));

  // Over a longer file and a shorter one (of an earlier run): the same
  // bytes as a new file, nothing of the old ones left.
  for (size_t old_size : {size_t(5000), size_t(40)}) {
    const std::string over = log.dir.file("over.ras");
    testsupport::writeFile(over, std::string(old_size, '\xab'));
    fd = CreateFloatSunRasterFile(over.c_str(), 3, 2);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string fresh = log.dir.file("fresh.ras");
    unlink(fresh.c_str());
    fd = CreateFloatSunRasterFile(fresh.c_str(), 3, 2);
    close(fd);
    EXPECT_EQ(readFile(over), readFile(fresh)) << old_size;
    EXPECT_EQ(readFile(over).size(), 32u + 24u) << old_size;
  }

  EXPECT_THROW(CreateByteSunRasterFile(log.dir.file("none/x.ras").c_str(), 2, 2), ERROR_I_O);
  EXPECT_TRUE(log.Has("ALARM : test : Error: pointer not correctly initialized: " + log.dir.file("none/x.ras")));
}

// Where nothing can be reserved the zeros are written, not left as a hole
// (a mapped write into a hole on a full disk is a bus error, not a
// message), and a disk too small refuses the creation.
TEST(MosaicRaster, ZerosWrittenWhereNothingCanBeReserved) {
  GlobalLogFile log("test");
  refuse_fallocate = true;
  const std::string path = log.dir.file("written.ras");
  int fd = CreateFloatSunRasterFile(path.c_str(), 1500, 230);
  ASSERT_GE(fd, 0);
  const off_t size = 32 + 1500 * 230 * 4;
  EXPECT_EQ(lseek(fd, 0, SEEK_END), size);
  EXPECT_EQ(lseek(fd, 0, SEEK_HOLE), size);
  close(fd);
  EXPECT_EQ(ReadSunRaster(path).pixels, std::string(1500 * 230 * 4, '\0'));

  // A file size limit stands for the full disk (SIGXFSZ ignored, so that
  // the write fails with EFBIG).
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old;
  limit.rlim_cur = 500000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string full = log.dir.file("full.ras");
  EXPECT_THROW(CreateByteSunRasterFile(full.c_str(), 5000, 230), ERROR_CAN_NOT_WRITE_FILE);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  refuse_fallocate = false;
  EXPECT_TRUE(log.Has("ALARM : test : Error: can not write content: " + full));
}

TEST(MosaicRaster, FootprintsAtTheEdges) {
  GlobalLogFile log("test");
  const std::string path = log.dir.file("m.ras");
  const int width = 10, height = 4;
  const int fd = CreateByteSunRasterFile(path.c_str(), width, height);
  std::vector<unsigned char> block(3 * 5, 7);
  unsigned char* rows[3] = {&block[0], &block[5], &block[10]};
  // x0 = W - 3, w = 5: three columns written; lines from -1: the first is
  // outside and skipped.
  WriteFootprint(fd, path.c_str(), width, height, 1, -1, 3, width - 3, 5, rows);
  // x0 = -2, w = 5: grid columns 0 to 2 from block columns 2 to 4.
  for (int j = 0; j < 5; ++j) block[5 + j] = static_cast<unsigned char>(20 + j);
  WriteFootprint(fd, path.c_str(), width, height, 1, 3, 1, -2, 5, &rows[1]);
  SUN_RASTER m = ReadSunRaster(path);
  std::string expected(40, '\0');
  for (int l = 0; l < 2; ++l)
    for (int c = 7; c < 10; ++c) expected[static_cast<size_t>(l * width + c)] = 7;
  expected[30] = 22, expected[31] = 23, expected[32] = 24;
  EXPECT_EQ(m.pixels, expected);

  // Read back: columns outside the grid and lines outside the file are 0.
  std::memset(block.data(), 9, block.size());
  ReadFootprint(fd, path.c_str(), width, height, 1, 1, 3, width - 3, 5, rows);
  EXPECT_EQ(std::vector<unsigned char>(block.begin(), block.begin() + 5), (std::vector<unsigned char>{7, 7, 7, 0, 0}));
  EXPECT_EQ(std::vector<unsigned char>(block.begin() + 5, block.begin() + 10),
            (std::vector<unsigned char>{0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<unsigned char>(block.begin() + 10, block.end()), (std::vector<unsigned char>{0, 0, 0, 0, 0}));

  // A header changed to another width stops the next footprint.
  const unsigned char other[4] = {0, 0, 0, 11};
  ASSERT_EQ(pwrite(fd, other, 4, 4), 4);
  EXPECT_THROW(ReadFootprint(fd, path.c_str(), width, height, 1, 0, 1, 0, 1, rows), ERROR_I_O);
  EXPECT_TRUE(log.Has("ALARM : test : Error : input number of columns does not match file header : " + path));
  close(fd);
  EXPECT_THROW(WriteFootprint(-1, path.c_str(), width, height, 1, 0, 1, 0, 1, rows), ERROR_I_O);
  EXPECT_TRUE(log.Has("ALARM : test : Error : file pointer not initialized: " + path));
}

struct LINES {
  std::vector<COMPLEX<short> > samples;
  std::vector<unsigned char> mask;
  std::vector<COMPLEX<short>*> rows;
  std::vector<unsigned char*> mask_rows;
  LINES(int width, int lines)
      : samples(static_cast<size_t>(width) * lines), mask(static_cast<size_t>(width) * lines, 1) {
    for (int r = 0; r < lines; ++r) {
      rows.push_back(&samples[static_cast<size_t>(r) * width]);
      mask_rows.push_back(&mask[static_cast<size_t>(r) * width]);
    }
  }
};

void Oversample(LINES& in, int ns, LINES& out, float f, int w) {
  OversampleRangeRows(in.rows.data(), in.mask_rows.data(), ns, static_cast<int>(in.rows.size()), out.rows.data(), f,
                      out.mask_rows.data(), w);
}

TEST(RangeOversampling, FourToEight) {
  GlobalLogFile log("test");
  LINES in(4, 1), out(8, 1);
  const short values[4][2] = {{100, -40}, {-250, 300}, {1200, 7}, {-3, -999}};
  for (int k = 0; k < 4; ++k) in.samples[static_cast<size_t>(k)] = COMPLEX<short>(values[k][0], values[k][1]);
  in.mask = {1, 1, 1, 1};
  Oversample(in, 4, out, 2.0f, 8);
  EXPECT_TRUE(log.Has("INFO  : test :     - Dev. Phase : performing oversampling with slow prototype (4 -> 8, 1)"));
  // The even outputs are the inputs again, within float precision and the
  // truncation towards zero (at most 1).
  for (int m = 0; m < 4; ++m) {
    EXPECT_NEAR(out.samples[static_cast<size_t>(2 * m)].re, values[m][0], 1) << m;
    EXPECT_NEAR(out.samples[static_cast<size_t>(2 * m)].im, values[m][1], 1) << m;
  }
  // The odd ones are the trigonometric interpolation through bins 0, 1
  // (kept at the start) and 2, 3 (moved to the end): x(t) = sum over the
  // bins b of X[b] e^(2 pi i b' t / 4) / 4, b' = b for b < 2, b - 4 else.
  std::complex<double> spectrum[4];
  for (int b = 0; b < 4; ++b)
    for (int k = 0; k < 4; ++k)
      spectrum[b] += std::complex<double>(values[k][0], values[k][1]) * std::polar(1.0, -2 * M_PI * b * k / 4);
  for (int k = 0; k < 8; ++k) {
    std::complex<double> v;
    for (int b = 0; b < 4; ++b) v += spectrum[b] * std::polar(1.0, 2 * M_PI * (b < 2 ? b : b - 4) * (k / 2.0) / 4) / 4.0;
    EXPECT_NEAR(out.samples[static_cast<size_t>(k)].re, std::trunc(v.real()), 1) << k;
    EXPECT_NEAR(out.samples[static_cast<size_t>(k)].im, std::trunc(v.imag()), 1) << k;
  }
  // Mask: outputs 0, 1 need inputs 0 and 1; 2, 3 need 1 and 2; 4, 5 need 2
  // and 3; 6, 7 need 3 alone.
  struct Case {
    std::vector<unsigned char> mask, expected;
  };
  const Case cases[] = {{{1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
                        {{0, 1, 1, 1}, {0, 0, 1, 1, 1, 1, 1, 1}},
                        {{1, 2, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}},
                        {{1, 1, 1, 0}, {1, 1, 1, 1, 0, 0, 0, 0}},
                        {{1, 1, 0, 1}, {1, 1, 0, 0, 0, 0, 1, 1}}};
  for (const Case& c : cases) {
    in.mask = c.mask;
    in.mask_rows[0] = in.mask.data();
    Oversample(in, 4, out, 2.0f, 8);
    EXPECT_EQ(out.mask, c.expected);
  }
}

// Interpolated parts beyond the 16-bit range saturate, the others are
// truncated towards zero: the odd outputs of 32767, 32767, -32768, -32768
// at f = 2 are 46339.74, -0.5, -46340.74, -0.5 (numpy.fft of the padded
// spectrum).
TEST(RangeOversampling, PartsSaturateOrTruncate) {
  GlobalLogFile log("test");
  LINES in(4, 1), out(8, 1);
  const short values[4] = {32767, 32767, -32768, -32768};
  for (int k = 0; k < 4; ++k) in.samples[static_cast<size_t>(k)] = COMPLEX<short>(values[k], 0);
  Oversample(in, 4, out, 2.0f, 8);
  EXPECT_EQ(out.samples[1].re, 32767);
  EXPECT_EQ(out.samples[5].re, -32768);
  EXPECT_EQ(out.samples[3].re, 0);
  EXPECT_EQ(out.samples[7].re, 0);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(out.samples[static_cast<size_t>(k)].im, 0) << k;
}

// A periodic band-limited line (whole cycles over the burst, all below half
// the sampling) is interpolated exactly: each output is the analytic value
// at k ns / w, truncated to 16 bits.
TEST(RangeOversampling, PeriodicLinesAtTheirAnalyticValues) {
  GlobalLogFile log("test");
  struct Case {
    int ns, w;
    float f;
  };
  for (const Case& c : {Case{400, 500, 1.25f}, Case{400, 800, 2.0f}}) {
    auto line = [&](double x) {
      return 9000.0 * std::polar(1.0, 2 * M_PI * 3 * x / c.ns) + 4000.0 * std::polar(1.0, -2 * M_PI * 41 * x / c.ns + 1) +
             std::complex<double>(2500.0 * std::cos(2 * M_PI * 17 * x / c.ns), 0);
    };
    LINES in(c.ns, 2), out(c.w, 2);
    for (int r = 0; r < 2; ++r)
      for (int k = 0; k < c.ns; ++k) {
        const std::complex<double> v = line(k);
        in.samples[static_cast<size_t>(r) * c.ns + k] = COMPLEX<short>(static_cast<short>(std::lround(v.real())),
                                                                        static_cast<short>(std::lround(v.imag())));
      }
    Oversample(in, c.ns, out, c.f, c.w);
    // Units of the 16-bit parts: the inputs' rounding (0.5 per part, carried
    // through the interpolation) plus the truncation of the output (below
    // 1); measured 1.53 at 1.25 and 1.49 at 2, bound 2.
    double worst = 0;
    for (int k = 0; k < c.w; ++k) {
      const std::complex<double> want = line(k * static_cast<double>(c.ns) / c.w);
      const COMPLEX<short> got = out.samples[static_cast<size_t>(c.w) + k];
      worst = std::max(worst, std::max(std::fabs(got.re - want.real()), std::fabs(got.im - want.imag())));
    }
    EXPECT_LT(worst, 2.0) << c.f;
  }
}

// Lines and masks against the landed per-sample loops written out here, on
// the same plans: to the bit, also where parts saturate, for mask runs
// shorter and longer than a word, and for a factor a little above w / ns,
// where the last input sample starts no output column.
TEST(RangeOversampling, TheLandedLinesAndMasks) {
  GlobalLogFile log("test");
  struct Case {
    int ns, w;
    float f;
  };
  for (const Case& c : {Case{40, 50, 1.25f}, Case{64, 96, 1.5f}, Case{38, 76, 2.0f}, Case{50, 51, 1.0209f}}) {
    const int lines = 5;
    LINES in(c.ns, lines), out(c.w, lines);
    for (int r = 0; r < lines; ++r)
      for (int k = 0; k < c.ns; ++k) {
        const size_t at = static_cast<size_t>(r) * c.ns + k;
        // Full-scale parts in line 0 overshoot and saturate.
        const int scale = r == 0 ? 32767 : 3000;
        in.samples[at] = COMPLEX<short>(static_cast<short>((k * 7919 + r * 104729) % (2 * scale) - scale),
                                        static_cast<short>((k * k * 31 + r) % (2 * scale) - scale));
        // Runs of every length up to 20, of 0, 1, 2 and 255.
        const unsigned char marks[4] = {1, 0, 2, 255};
        const int run = (k + r * 3) / (1 + (r * 5 + k / 11) % 20);
        in.mask[at] = (run + r) % 3 == 0 ? marks[(run / 3 + r) % 4] : 1;
      }
    Oversample(in, c.ns, out, c.f, c.w);
    FFT_PLAN forward(0, c.ns), backward(1, c.w);
    for (int r = 0; r < lines; ++r) {
      for (int k = 0; k < c.ns; ++k) {
        forward.in[k].re = static_cast<float>(in.rows[r][k].re);
        forward.in[k].im = static_cast<float>(in.rows[r][k].im);
      }
      forward.Execute();
      const float scale = static_cast<float>(c.ns);
      for (int j = 0; j < c.ns; ++j) {
        COMPLEX<float>& to = backward.in[j < c.ns / 2 ? j : c.w - c.ns + j];
        to.re = forward.out[j].re / scale;
        to.im = forward.out[j].im / scale;
      }
      backward.Execute();
      auto part = [](float v) -> short { return v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : static_cast<short>(v); };
      for (int k = 0; k < c.w; ++k) {
        ASSERT_EQ(out.rows[r][k].re, part(backward.out[k].re)) << c.f << " line " << r << " column " << k;
        ASSERT_EQ(out.rows[r][k].im, part(backward.out[k].im)) << c.f << " line " << r << " column " << k;
        const int v = static_cast<int>(static_cast<float>(k) / c.f);
        const int i1 = v < c.ns ? v : c.ns - 1, i2 = v + 1 < c.ns ? v + 1 : c.ns - 1;
        ASSERT_EQ(out.mask_rows[r][k], in.mask_rows[r][i1] == 1 && in.mask_rows[r][i2] == 1)
            << c.f << " line " << r << " column " << k;
      }
    }
  }
}

TEST(RangeOversampling, Refusals) {
  GlobalLogFile log("test");
  LINES in(1002, 1), out(2002, 1);
  EXPECT_THROW(Oversample(in, 1001, out, 2.0f, 2002), ERROR_PARAMETER);
  EXPECT_TRUE(log.Has("INFO  : test : Error: input size not a multiple of two"));
  EXPECT_THROW(Oversample(in, 1000, out, 1.5f, 1002), ERROR_PARAMETER);
  EXPECT_TRUE(log.Has("INFO  : test : Error: optimal block size calculation not supported yet"));
  EXPECT_THROW(Oversample(in, 1000, out, 0.9f, 900), ERROR_PARAMETER);
}

TEST(AmplitudeMosaicker, OversampledWidths) {
  GlobalLogFile log("test");
  const std::vector<std::string> names(3, "x");
  AMPLITUDE_MOSAICKER m("a", "b", 10, 10, names, names, {0, 0, 0}, {0, 0, 0}, {1000, 1000, 400}, {1, 1, 1},
                        {1.0005f, 1.002f, 1.25f}, true);
  EXPECT_FALSE(m.NeedsOversampling(0));
  EXPECT_EQ(m.OversampledWidth(0), 1000);
  EXPECT_TRUE(m.NeedsOversampling(1));
  EXPECT_EQ(m.OversampledWidth(1), 1002);
  EXPECT_EQ(m.OversampledWidth(2), 500);
  EXPECT_THROW(AMPLITUDE_MOSAICKER("a", "b", 1, 1, names, names, {0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, false),
               ERROR_DATA);
  EXPECT_TRUE(log.Has("ALARM : test : Error: sizes of input arrays are inconsistent"));
}

// PARALLEL set for the life of the object, then as it was.
struct Parallel {
  explicit Parallel(const char* workers) {
    if (const char* old = getenv("PARALLEL")) had = true, before = old;
    setenv("PARALLEL", workers, 1);
  }
  ~Parallel() {
    if (had) {
      setenv("PARALLEL", before.c_str(), 1);
    } else {
      unsetenv("PARALLEL");
    }
  }
  bool had = false;
  std::string before;
};

// The mosaics against the landed algorithm written out here: burst after
// burst, the whole burst oversampled at once, its footprint combined pixel by
// pixel. The reference and the mosaicker run in this process on its plans of
// each length, so their transforms are the same; the mosaics agree to the
// bit for one worker and for several (more and fewer than the grid's bands),
// averaged or replaced.
TEST(AmplitudeMosaicker, TheLandedMosaicsAtAnyWorkerCount) {
  GlobalLogFile log("test");
  const int width = 150, height = 300;
  struct BURST {
    int x0, y0, ns, nl;
    float factor;
    int padding;  // raster and mask columns beyond ns
  };
  // Overlapping in lines and columns, one beyond the grid on each side, one
  // pasted as it is, bursts longer and shorter than a worker's lines, three
  // on one spot, rasters wider than their bursts, one wholly above the grid,
  // one right of it and one across its last line.
  const BURST bursts[] = {{-7, -3, 60, 50, 1.25f, 0},  {50, 30, 80, 41, 1.0f, 3},  {40, 20, 52, 70, 1.5f, 0},
                          {100, 90, 64, 45, 1.25f, 0}, {10, 60, 40, 3, 1.25f, 0},  {0, 0, 100, 1, 1.25f, 0},
                          {20, 120, 48, 170, 1.25f, 5}, {30, 130, 40, 150, 1.0f, 0}, {25, 125, 50, 160, 1.5f, 1},
                          {0, -40, 32, 30, 1.25f, 0},  {160, 10, 30, 30, 1.0f, 0}, {60, 285, 40, 30, 1.25f, 2}};
  std::vector<std::string> rasters, masks;
  std::vector<int> x0, y0, ns, nl;
  std::vector<float> factors;
  std::vector<LINES> inputs;
  for (size_t k = 0; k < sizeof bursts / sizeof bursts[0]; ++k) {
    const BURST& b = bursts[k];
    LINES in(b.ns, b.nl);
    const int stride = b.ns + b.padding;
    LINES file(stride, b.nl);
    const unsigned char invalid[3] = {0, 2, 255};
    for (int l = 0; l < b.nl; ++l)
      for (int c = 0; c < stride; ++c) {
        const COMPLEX<short> sample(static_cast<short>((c * 131 + l * 17 + k * 7) % 4001 - 2000),
                                    static_cast<short>((c * l + 3 * k) % 999 - 400));
        const int mark = (c * 3 + l * 5 + static_cast<int>(k)) % 11;
        const unsigned char m = mark != 0 ? 1 : invalid[(c + l) % 3];
        file.samples[static_cast<size_t>(l) * stride + c] = sample;
        file.mask[static_cast<size_t>(l) * stride + c] = m;
        if (c < b.ns) in.samples[static_cast<size_t>(l) * b.ns + c] = sample, in.mask[static_cast<size_t>(l) * b.ns + c] = m;
      }
    rasters.push_back(log.dir.file("burst" + std::to_string(k) + ".ras"));
    masks.push_back(log.dir.file("mask" + std::to_string(k) + ".ras"));
    WriteSunRaster(rasters.back(), stride, b.nl, SUN_RASTER_COMPLEX_SHORT, 4, file.samples.data());
    WriteSunRaster(masks.back(), stride, b.nl, SUN_RASTER_BYTE, 1, file.mask.data());
    x0.push_back(b.x0), y0.push_back(b.y0), ns.push_back(b.ns), nl.push_back(b.nl), factors.push_back(b.factor);
    inputs.push_back(std::move(in));
  }
  for (bool average : {true, false}) {
    std::vector<float> amplitude(static_cast<size_t>(width) * height, 0.0f);
    std::vector<unsigned char> count(amplitude.size(), 0);
    AMPLITUDE_MOSAICKER sizes("a", "b", width, height, rasters, masks, x0, y0, ns, nl, factors, average);
    for (size_t k = 0; k < inputs.size(); ++k) {
      const BURST& b = bursts[k];
      const int w = sizes.OversampledWidth(static_cast<int>(k));
      LINES oversampled(w, b.nl);
      LINES* source = &inputs[k];
      if (sizes.NeedsOversampling(static_cast<int>(k))) {
        Oversample(inputs[k], b.ns, oversampled, b.factor, w);
        source = &oversampled;
      }
      for (int r = 0; r < b.nl; ++r)
        for (int j = 0; j < w; ++j) {
          const int y = b.y0 + r, x = b.x0 + j;
          if (y < 0 || y >= height || x < 0 || x >= width || source->mask_rows[r][j] != 1) continue;
          const COMPLEX<short> s = source->rows[r][j];
          const float re = static_cast<float>(s.re), im = static_cast<float>(s.im);
          const float power = re * re + im * im;
          float& a = amplitude[static_cast<size_t>(y) * width + x];
          unsigned char& n = count[static_cast<size_t>(y) * width + x];
          if (average) {
            const double previous = static_cast<double>(a * a) * n;
            a = static_cast<float>(std::sqrt((previous + power) / (n + 1.0)));
            n = static_cast<unsigned char>(n + 1);
          } else {
            a = std::sqrt(power), n = 1;
          }
        }
    }
    for (const char* workers : {"1", "4", "15"}) {
      Parallel parallel(workers);
      const std::string a = log.dir.file("ampl.ras"), m = log.dir.file("mask.ras");
      AMPLITUDE_MOSAICKER(a, m, width, height, rasters, masks, x0, y0, ns, nl, factors, average).Run();
      const SUN_RASTER ampl = ReadSunRaster(a), mask = ReadSunRaster(m);
      const std::string what = std::string(average ? "averaged" : "replaced") + ", " + workers + " workers";
      ASSERT_EQ(ampl.pixels.size(), 4 * amplitude.size()) << what;
      EXPECT_EQ(std::memcmp(ampl.pixels.data(), amplitude.data(), ampl.pixels.size()), 0) << what;
      EXPECT_EQ(mask.pixels, std::string(count.begin(), count.end())) << what;
    }
  }
}

// A failure in the bands, or a worker that can not be started (the first
// or a later one), reaches the caller as thrown, once every worker has
// ended, and no mosaic is left under either name.
TEST(AmplitudeMosaicker, AWorkerFailureEndsTheRun) {
  const int ns = 40, nl = 200;
  struct Case {
    const char* workers;
    int burst_lines;  // lines the burst raster holds
    int failing_start;
  };
  // 150 lines of 200: the bands below them fail their reads.
  const Case cases[] = {{"1", 150, 0}, {"4", 150, 0}, {"15", 150, 0}, {"4", nl, 1}, {"15", nl, 9}};
  for (const Case& c : cases) {
    GlobalLogFile log("test");
    LINES in(ns, c.burst_lines);
    const std::string raster = log.dir.file("b.ras"), mask = log.dir.file("m.ras");
    WriteSunRaster(raster, ns, c.burst_lines, SUN_RASTER_COMPLEX_SHORT, 4, in.samples.data());
    WriteSunRaster(mask, ns, c.burst_lines, SUN_RASTER_BYTE, 1, in.mask.data());
    const std::string a = log.dir.file("a.ras"), m = log.dir.file("c.ras");
    const std::string what = std::string(c.workers) + " workers, start " + std::to_string(c.failing_start);
    Parallel parallel(c.workers);
    AMPLITUDE_MOSAICKER mosaicker(a, m, 60, nl, {raster}, {mask}, {0}, {0}, {ns}, {nl}, {1.25f}, true);
    fail_thread_at = c.failing_start, thread_calls = 0;
    if (c.failing_start == 0) {
      EXPECT_THROW(mosaicker.Run(), ERROR_CAN_NOT_READ_FILE) << what;
      EXPECT_TRUE(log.Has("ALARM : test : Error : amount of read data read smaller than requested : " + raster))
          << what;
    } else {
      try {
        mosaicker.Run();
        ADD_FAILURE() << what;
      } catch (const char* text) {
        EXPECT_STREQ(text, "can not create thread") << what;
      }
      EXPECT_TRUE(log.Has("ALARM : test : can not create thread due to error number: " + std::to_string(EAGAIN)))
          << what;
    }
    fail_thread_at = 0;
    EXPECT_FALSE(testsupport::fileExists(a)) << what;
    EXPECT_FALSE(testsupport::fileExists(m)) << what;
  }
}

// Every worker's stack ends in an inaccessible page, also where the pages of
// the workers' own stacks can not be made so (a process at its limit of
// mappings): a stack that overran would fault there rather than write over
// another worker's. The mosaics stay those of one worker.
TEST(AmplitudeMosaicker, EveryWorkerStackGuarded) {
  GlobalLogFile log("test");
  const int ns = 40, nl = 120;
  LINES in(ns, nl);
  for (size_t i = 0; i < in.samples.size(); ++i)
    in.samples[i] = COMPLEX<short>(static_cast<short>(i % 397), static_cast<short>(i % 101)), in.mask[i] = i % 7 != 0;
  const std::string raster = log.dir.file("b.ras"), mask = log.dir.file("m.ras");
  WriteSunRaster(raster, ns, nl, SUN_RASTER_COMPLEX_SHORT, 4, in.samples.data());
  WriteSunRaster(mask, ns, nl, SUN_RASTER_BYTE, 1, in.mask.data());
  const std::string a = log.dir.file("a.ras"), m = log.dir.file("c.ras");
  auto run = [&](const char* workers) {
    Parallel parallel(workers);
    AMPLITUDE_MOSAICKER(a, m, 60, nl, {raster}, {mask}, {3}, {0}, {ns}, {nl}, {1.25f}, true).Run();
    return readFile(a) + readFile(m);
  };
  const std::string one = run("1");
  for (bool refused : {false, true}) {
    refuse_guards = refused, unguarded_stacks = 0;
    const std::string several = run("4");
    refuse_guards = false;
    EXPECT_EQ(unguarded_stacks, 0) << (refused ? "guards refused" : "guards made");
    EXPECT_TRUE(several == one) << (refused ? "guards refused" : "guards made");
  }
}

// The steps of each burst are logged in their order whatever the number of
// workers that share its lines.
TEST(AmplitudeMosaicker, TheStepsOfEachBurstLogged) {
  const int ns = 40, nl = 37;
  for (const char* workers : {"1", "4"}) {
    GlobalLogFile log("test");
    LINES in(ns, nl);
    for (size_t i = 0; i < in.samples.size(); ++i) in.samples[i] = COMPLEX<short>(static_cast<short>(i % 97), 3);
    const std::vector<std::string> rasters = {log.dir.file("b.ras"), log.dir.file("b.ras")};
    const std::vector<std::string> masks = {log.dir.file("m.ras"), log.dir.file("m.ras")};
    WriteSunRaster(rasters[0], ns, nl, SUN_RASTER_COMPLEX_SHORT, 4, in.samples.data());
    WriteSunRaster(masks[0], ns, nl, SUN_RASTER_BYTE, 1, in.mask.data());
    Parallel parallel(workers);
    AMPLITUDE_MOSAICKER(log.dir.file("a.ras"), log.dir.file("c.ras"), 100, 60, rasters, masks, {0, 30}, {0, 10},
                        {ns, ns}, {nl, nl}, {1.0f, 1.25f}, true)
        .Run();
    std::string steps;
    for (const std::string& l : testsupport::lines(log.Text()))
      if (l.compare(0, 5, "INFO ") == 0 || l.compare(0, 5, "TRACE") == 0) steps += l + "\n";
    const std::string burst_steps =
        "TRACE : test :     Read slave amplitude\nTRACE : test :     Read mask\nTRACE : test :     Mosaick block\n"
        "TRACE : test :     Write amplitude\nTRACE : test :     Write mask\n"
        "TRACE : test : MEM_MGR: delete num. rec. interface ..\nTRACE : test : MEM_MGR: unmap file ..\n"
        "TRACE : test : MEM_MGR: delete num. rec. interface ..\nTRACE : test : MEM_MGR: unmap file ..\n";
    EXPECT_EQ(steps, "INFO  : test :   - Create output files\nINFO  : test :   - Perform mosaicking\n"
                     "INFO  : test :     burst   0 / 2\n" + burst_steps +
                     "INFO  : test :     burst   1 / 2\n"
                     "INFO  : test :     - Dev. Phase : performing oversampling with slow prototype (40 -> 50, 37)\n" +
                     burst_steps + "INFO  : test :   - Close output files\n")
        << workers << " workers";
  }
}

}  // namespace
