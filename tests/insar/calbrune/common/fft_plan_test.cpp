// The FFT plan cache: transforms against a direct DFT, one node per
// (direction, length) however many threads ask, the locked re-search, and
// wisdom import.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "insar/calbrune/common/fft_plan.h"
#include "support/test_support.h"

namespace {

const double kPi = 3.141592653589793;

int CountNodes(int direction, int n) {
  int count = 0;
  for (FFT_PLAN_NODE* node = fft_plan_list.load(); node != nullptr; node = node->next.load())
    if (node->direction == direction && node->n == n) ++count;
  return count;
}

int CountLines(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  int count = 0;
  for (std::string l; std::getline(in, l);)
    if (l == line) ++count;
  return count;
}

class LogToFile {
public:
  LogToFile() { global_log.Open(path_.c_str(), "fft", NO_MESSAGE, TRACE); }
  ~LogToFile() { global_log.Open(dir_.file("after.log").c_str(), "fft", NO_MESSAGE, NO_MESSAGE); }
  std::string Text() const { return testsupport::readFile(path_); }

private:
  testsupport::TempDir dir_;
  std::string path_ = dir_.file("fft.log");
};

}  // namespace

TEST(FftPlan, TransformsMatchTheDirectDftBothWays) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int n : {1, 11, 15, 32, 63, 125, 128, 132, 200}) {
    for (int request : {0, 1}) {
      SCOPED_TRACE("n " + std::to_string(n) + (request ? " backward" : " forward"));
      FFT_PLAN plan(request, n);
      EXPECT_EQ(plan.n, n);
      EXPECT_EQ(plan.direction, request ? 1 : -1);
      std::vector<std::complex<double> > x(n);
      double norm = 0;
      for (int j = 0; j < n; ++j) {
        x[j] = std::complex<double>(static_cast<float>(unit(random)), static_cast<float>(unit(random)));
        plan.in[j] = COMPLEX<float>(static_cast<float>(x[j].real()), static_cast<float>(x[j].imag()));
        norm += std::norm(x[j]);
      }
      norm = std::sqrt(norm);
      plan.Execute();
      double worst = 0;
      for (int k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (int j = 0; j < n; ++j)
          sum += x[j] * std::polar(1.0, plan.direction * 2 * kPi * static_cast<double>(static_cast<long>(j) * k % n) / n);
        worst = std::max(worst, std::abs(std::complex<double>(plan.out[k].re, plan.out[k].im) - sum));
      }
      // Single-precision FFTs err by a few 1e-7 of the input norm; a wrong
      // sign, scale or order errs by the norm itself.
      EXPECT_LE(worst, 1e-5 * norm);
    }
  }
}

TEST(FftPlan, OneNodePerDirectionAndLength) {
  {
    FFT_PLAN a(0, 96), b(-1, 96), c(7, 96), d(1, 96);
    EXPECT_EQ(a.plan, b.plan);
    EXPECT_EQ(a.plan, c.plan);
    EXPECT_NE(a.plan, d.plan);
  }
  EXPECT_EQ(CountNodes(-1, 96), 1);
  EXPECT_EQ(CountNodes(1, 96), 1);

  // The plan outlives its holders: a later holder finds it and transforms.
  FFT_PLAN again(0, 96);
  EXPECT_EQ(CountNodes(-1, 96), 1);
  for (int j = 0; j < 96; ++j) again.in[j] = COMPLEX<float>(1.0f, 0.0f);
  again.Execute();
  EXPECT_FLOAT_EQ(again.out[0].re, 96.0f);
  EXPECT_NEAR(std::abs(again.out[5].re) + std::abs(again.out[5].im), 0.0, 1e-4);
}

TEST(FftPlan, BuffersStartAtZeroAndLengthsBelowOneAreRefused) {
  FFT_PLAN plan(1, 40);
  for (int j = 0; j < 40; ++j) {
    EXPECT_EQ(plan.in[j].re, 0.0f);
    EXPECT_EQ(plan.out[j].im, 0.0f);
  }
  EXPECT_THROW(FFT_PLAN(0, 0), std::bad_array_new_length);
  EXPECT_THROW(FFT_PLAN(1, -5), std::bad_array_new_length);
}

TEST(FftPlan, ManyThreadsAskingForOneNewLengthMakeOneNode) {
  const int threads = 8;
  std::vector<const fftwf_plan*> plans(threads, nullptr);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&plans, t] {
      FFT_PLAN plan(0, 1001);
      plans[t] = plan.plan;
    });
  for (std::thread& t : pool) t.join();
  EXPECT_EQ(CountNodes(-1, 1001), 1);
  for (int t = 1; t < threads; ++t) EXPECT_EQ(plans[t], plans[0]);
}

// Two threads held at the mutex after their unlocked searches failed: the
// first to get it creates the plan, the second finds the new node in its
// locked search.
TEST(FftPlan, AWaitingThreadFindsThePlanMadeInTheMeantime) {
  LogToFile log;
  pthread_mutex_lock(&fft_plan_mutex);
  std::thread first([] { FFT_PLAN plan(1, 729); });
  std::thread second([] { FFT_PLAN plan(1, 729); });
  // Both threads log their request before they block on the mutex.
  const std::string requested = "DEBUG : fft : mutex requested";
  for (int i = 0; i < 60000 && CountLines(log.Text(), requested) < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  pthread_mutex_unlock(&fft_plan_mutex);
  first.join();
  second.join();
  const std::string text = log.Text();
  EXPECT_EQ(CountLines(text, requested), 2) << text;
  EXPECT_EQ(CountLines(text, "DEBUG : fft : mutex granted"), 2) << text;
  EXPECT_EQ(CountLines(text, "DEBUG : fft : creating fftw plan"), 1) << text;
  // Once per locked search, and once more for the node the second thread
  // visits.
  EXPECT_EQ(CountLines(text, "DEBUG : fft : new plan created in meantime"), 3) << text;
  EXPECT_EQ(CountLines(text, "DEBUG : fft : releasing mutex"), 2) << text;
  EXPECT_EQ(CountNodes(1, 729), 1);
}

TEST(FftPlan, WisdomImport) {
  testsupport::TempDir dir;
  { FFT_PLAN plan(0, 360); }
  const std::string wisdom = dir.file("wisdom");
  ASSERT_NE(fftwf_export_wisdom_to_filename(wisdom.c_str()), 0);
  EXPECT_TRUE(ImportFftWisdom(wisdom.c_str()));
  EXPECT_FALSE(ImportFftWisdom(dir.file("missing").c_str()));
  testsupport::writeFile(dir.file("garbage"), "no wisdom here\n");
  EXPECT_FALSE(ImportFftWisdom(dir.file("garbage").c_str()));
}
