// The workers' patch loop on a speckle pair in memory, as the program runs
// it: the seven result images byte for byte the same on any worker count
// and with the correlation step's per-cell loops in either form.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "insar/calbrune/common/fdc.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/meltravo/coreg_args.h"
#include "insar/meltravo/patch_correlator.h"
#include "insar/meltravo/patch_grid.h"
#include "speckle_pair.h"
#include "support/test_support.h"
#include "support/wisdom_text.h"

namespace {

// The plans of the test's lengths (13, 15, 26, 30, 52, 60, both ways), so
// that its results are the same bits in every run: measured plans may
// differ by one least-significant bit between runs.
const char kWisdom[] =
    "(fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf\n"
    "  (fftwf_codelet_t1buv_4_sse2 0 #x11bdd #x11bdd #x0 #xa4799275 #x10a033c8 #x40a04b54 #x2ac21513)\n"
    "  (fftwf_codelet_n1fv_13_avx 0 #x11bdd #x11bdd #x0 #x38842a32 #xa561d4a6 #x8332b944 #xcec22d74)\n"
    "  (fftwf_codelet_t1bv_15_avx 0 #x11bdd #x11bdd #x0 #x48d29737 #x09cdc381 #x8f1e90e8 #x23e547dd)\n"
    "  (fftwf_codelet_t2fv_10_sse2 0 #x11bdd #x11bdd #x0 #xac44634f #xb84557ba #x240751c9 #x12c7e5e6)\n"
    "  (fftwf_codelet_n1fv_13_sse2 0 #x11bdd #x11bdd #x0 #x80695fdb #x3e2de8f9 #xdbae3917 #x7477d23d)\n"
    "  (fftwf_codelet_n1bv_13_avx 0 #x11bdd #x11bdd #x0 #x87713ce0 #xc61a0ba9 #x1e809d66 #x4e4c4396)\n"
    "  (fftwf_codelet_t2bv_5_sse2 0 #x11bdd #x11bdd #x0 #x69f2d98f #xb60e532a #x43b1c891 #xaf02f319)\n"
    "  (fftwf_codelet_n1bv_13_sse2 0 #x11bdd #x11bdd #x0 #xd4903505 #xe77ca9dc #x7da5d64c #xbed5d59d)\n"
    "  (fftwf_codelet_t1fuv_2_sse2 0 #x11bdd #x11bdd #x0 #x5d69ac27 #xbb8b71fa #xf28d31a0 #x0cec7d1b)\n"
    "  (fftwf_codelet_n1bv_13_sse2 0 #x11bdd #x11bdd #x0 #xb5095702 #x5a958a5c #xa9a34ef0 #x375bee49)\n"
    "  (fftwf_codelet_n1fv_13_sse2 0 #x11bdd #x11bdd #x0 #x8b2e45d6 #xce03efc3 #xae766b8f #x21db7cc9)\n"
    "  (fftwf_codelet_n1bv_4_sse2 0 #x11bdd #x11bdd #x0 #x34a88fb8 #x1ddcaffe #x7c613b13 #x8bc0aa87)\n"
    "  (fftwf_codelet_n1bv_15_sse2 0 #x11bdd #x11bdd #x0 #x5ca822c1 #x80075a30 #xec27d188 #x812e7405)\n"
    "  (fftwf_codelet_n1bv_6_sse2 0 #x11bdd #x11bdd #x0 #xea9e6138 #x69e7c324 #x0d1b92f6 #x02ed5e44)\n"
    "  (fftwf_codelet_t2fv_5_sse2 0 #x11bdd #x11bdd #x0 #x601c23b4 #x4b73c9e9 #x7e1d625c #xe8dbd90d)\n"
    "  (fftwf_codelet_t1buv_2_sse2 0 #x11bdd #x11bdd #x0 #x30432e33 #x157ed159 #xaa2ef8d2 #xbe8d608e)\n"
    "  (fftwf_codelet_n2fv_6_sse2 0 #x11bdd #x11bdd #x0 #x4fc8bea7 #x16ad8d47 #x4906e68e #x0ae59ca5)\n"
    "  (fftwf_codelet_t1fuv_4_sse2 0 #x11bdd #x11bdd #x0 #xf8ff6e73 #x64007360 #x9ee02530 #x75003656)\n"
    "  (fftwf_codelet_n1fv_6_sse2 0 #x11bdd #x11bdd #x0 #x88c81cee #x4ecd996c #x7e25e24d #x602fcdd5)\n"
    "  (fftwf_codelet_n1fv_15_sse2 0 #x11bdd #x11bdd #x0 #x24f20775 #xedb547e5 #x4b5e144e #x673f45b5)\n"
    ")\n";

// Every plan in the process's list is the one the wisdom gives for its
// length and direction: a length the wisdom lacks would be measured, and
// a measured plan may give other bits on another run.
void ExpectEveryPlanFromTheWisdom() {
  pthread_mutex_lock(&fft_plan_mutex);
  for (FFT_PLAN_NODE* node = fft_plan_list.load(); node != nullptr; node = node->next.load()) {
    fftwf_complex* in = fftwf_alloc_complex(static_cast<size_t>(node->n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(node->n));
    const fftwf_plan wise = fftwf_plan_dft_1d(node->n, in, out, node->direction, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (wise == nullptr) {
      ADD_FAILURE() << "length " << node->n << ", direction " << node->direction << ": not in the wisdom";
    } else {
      char* made = fftwf_sprint_plan(node->plan);
      char* wanted = fftwf_sprint_plan(wise);
      EXPECT_STREQ(made, wanted) << "length " << node->n << ", direction " << node->direction;
      std::free(made);
      std::free(wanted);
      fftwf_destroy_plan(wise);
    }
    fftwf_free(out);
    fftwf_free(in);
  }
  pthread_mutex_unlock(&fft_plan_mutex);
}

// FNV-1a over the seven results in order.
std::uint64_t Digest(const std::vector<std::vector<unsigned char> >& results) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::vector<unsigned char>& r : results)
    for (unsigned char b : r) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The digest of the seven results on this pair and wisdom as the program
// gave them when this check was written: a faster form must keep it.
const std::uint64_t kLandedDigest = 0x52d2fb51bce5c215ull;

}  // namespace

// A combined correlation of 15 x 13 patches (transform heights of 26 and
// 52 lines, widths of 30 and 60 samples: partial column blocks and rows
// left over by the 4 x 4 transposes) with a fractional a-priori shift, a
// Doppler and a mask hole, the coherence threshold placed so that both the
// coherent and the incoherent steps decide cells. On one worker with the
// plain loops, then on 1, 5 (which divides neither the 9 patch rows nor
// their 81 patches) and 15 workers with the AVX2 ones; on a fixed wisdom,
// the same bytes as the landed program gave.
TEST(PatchLoop, TheResultsAreTheSameBytesOnAnyWorkerCount) {
  global_log.SetScreenLevel(NO_MESSAGE);
  ASSERT_TRUE(testsupport::ImportWisdomText(kWisdom));
  testsupport::TempDir dir;
  SPECKLE_PAIR pair;
  pair.width = 176;
  pair.height = 176;
  pair.shift_rg = 1.3;
  pair.shift_az = -0.4;
  pair.coherence = 0.45;
  pair.doppler = 150;
  WriteSpecklePairFiles(pair, dir.path());
  MEM_MGR master, slave, phase, no_mask, master_mask, apriori_rg, apriori_az;
  ASSERT_EQ(master.MapSunRasterFile(dir.file("master.ras").c_str(), 0), MEM_MGR::COMPLEX_INT_16);
  ASSERT_EQ(slave.MapSunRasterFile(dir.file("slave.ras").c_str(), 0), MEM_MGR::COMPLEX_INT_16);
  ASSERT_EQ(phase.MapSunRasterFile(dir.file("simu_phase.ras").c_str(), 0), MEM_MGR::FLOAT_4);
  FDC master_fdc, slave_fdc;
  master_fdc.ReadFromParameterPool(dir.file("master.pool").c_str());
  slave_fdc.ReadFromParameterPool(dir.file("slave.pool").c_str());
  master_fdc.t_az_start = slave_fdc.t_az_start = SPECKLE_FIRST_AZ_TIME;
  master_fdc.t_rg_start = slave_fdc.t_rg_start = SPECKLE_FIRST_RG_TIME;
  // Samples masked in the patch around grid point (4, 6).
  master_mask.Allocate(0, 0, pair.width - 1, pair.height - 1, MEM_MGR::U_INT_8);
  std::memset(master_mask.GetData(), 1, master_mask.GetLength());
  for (int y = 94; y < 98; ++y)
    for (int x = 62; x < 66; ++x) master_mask.Row<unsigned char>(static_cast<unsigned long>(y))[x] = 0;

  PATCH_GRID grid;
  grid.distance = 16;
  grid.width = GridPoints(pair.width, grid.distance);
  grid.height = GridPoints(pair.height, grid.distance);
  PlaceMargin(grid, 15, 13, pair.width, pair.height);
  ASSERT_EQ(grid.patches_az, 9);
  ASSERT_EQ(grid.patches_rg, 9);
  for (MEM_MGR* a : {&apriori_rg, &apriori_az}) {
    a->Allocate(0, 0, grid.width - 1, grid.height - 1, MEM_MGR::FLOAT_4);
    for (int y = 0; y < grid.height; ++y)
      for (int x = 0; x < grid.width; ++x)
        a->Row<float>(static_cast<unsigned long>(y))[x] = a == &apriori_rg ? 1.2f + 0.01f * x : -0.3f - 0.01f * y;
  }

  coregArgsT args;
  args.patchRg = 15;
  args.patchAz = 13;
  args.lastColumn = grid.width - 1;
  args.gammaTh = 0.4f;
  args.margin = grid.margin;
  args.distAz = args.distRg = grid.distance;
  args.corrType = 0;
  args.relBandwidthRg = args.relBandwidthAz = 0.8f;
  args.noApriori = false;
  args.shiftFractionalPart = true;
  args.master = &master;
  args.slave = &slave;
  args.masterMask = &master_mask;
  args.slaveMask = &no_mask;
  args.aprioriRg = &apriori_rg;
  args.aprioriAz = &apriori_az;
  args.simuPhase = &phase;
  args.masterFdc = &master_fdc;
  args.slaveFdc = &slave_fdc;
  MEM_MGR results[7];
  MEM_MGR** fields[7] = {&args.rgShifts, &args.azShifts, &args.qcRg,  &args.qcAz,
                         &args.ct,       &args.corrco,   &args.snr};
  for (int k = 0; k < 7; ++k) {
    results[k].Allocate(0, 0, grid.width - 1, grid.height - 1, k == 4 ? MEM_MGR::U_INT_8 : MEM_MGR::FLOAT_4);
    *fields[k] = &results[k];
  }
  args.BuildWindows();

  const auto run = [&](int workers, bool wide) {
    for (MEM_MGR& r : results) std::memset(r.GetData(), 0xa5, r.GetLength());
    meltravo_wide_rows = wide;
    const URANGE<unsigned int> rows(static_cast<unsigned int>(grid.margin), static_cast<unsigned int>(grid.patches_az));
    std::atomic<long long> next_patch(0);
    args.nextPatch = &next_patch;
    args.sharedFirstRow = static_cast<int>(rows.first);
    args.sharedRows = static_cast<int>(rows.size);
    THREADS<coregArgsT> pool(coregThread, rows, args, workers);
    pool.Run();
    args.nextPatch = nullptr;
    meltravo_wide_rows = true;
    std::vector<std::vector<unsigned char> > bytes;
    for (MEM_MGR& r : results) {
      const unsigned char* data = static_cast<const unsigned char*>(r.GetData());
      bytes.emplace_back(data, data + r.GetLength());
    }
    return bytes;
  };
  const std::vector<std::vector<unsigned char> > plain = run(1, false);
  int types[256] = {0};
  for (unsigned char t : plain[4]) ++types[t];
  EXPECT_GT(types[1], 10);  // coherent
  EXPECT_GT(types[2], 10);  // incoherent
  EXPECT_GT(types[0], 0);   // the masked patch
  ExpectEveryPlanFromTheWisdom();
  EXPECT_EQ(Digest(plain), kLandedDigest) << std::hex << Digest(plain);
  for (int workers : {1, 5, 15}) {
    const std::vector<std::vector<unsigned char> > wide = run(workers, true);
    for (int k = 0; k < 7; ++k) EXPECT_TRUE(wide[k] == plain[k]) << "result " << k << ", " << workers << " workers";
  }
}
