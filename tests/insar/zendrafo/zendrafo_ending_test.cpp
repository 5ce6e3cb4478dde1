// zendrafo piped into a reader that goes away, and started with signals
// ignored (nohup, trap '' in the calling shell): the earlier state or the
// whole result, never a temporary; an ignored signal does not end the run.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "burst_layout.h"
#include "radar_program_test.h"
#include "support/gone_reader.h"
#include "support/stall_rename.h"

namespace {

using scenegen::Contains;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;

const char* const kPipeSignal = "got fatal signal 13: write on a pipe with no one to read it";

// Two beams of two bursts, 1001 samples and 22 lines, as the program tests
// use.
BURST_LAYOUT SceneLayout() {
  BURST_LAYOUT l;
  l.width = 1001, l.height = 22;
  for (int beam = 0; beam < 2; ++beam)
    for (int k = 0; k < 2; ++k) {
      LAYOUT_BURST b;
      b.beam = beam;
      b.offset_range = 480 * beam, b.offset_azimuth = 10 * k;
      b.size_range = 520 + beam, b.size_azimuth = 12;
      l.bursts.push_back(b);
    }
  return l;
}

class ZendrafoEnding : public scenegen::RadarProgramTest {
protected:
  ZendrafoEnding() : RadarProgramTest("zendrafo") {
    mkdir(File("tmp").c_str(), 0755);
    WriteZendrafoTree(SceneLayout(), ZENDRAFO_TREE(), dir.path());
    pcf.lines = ZendrafoPcf(dir.path(), false);
    pcf.Set("RAM_PROCESSING", "yes");
    testsupport::writeFile(File("log.pool"), "");
    insar_before = readFile(File("insar/insar.pool"));
    char resolved[PATH_MAX];
    if (realpath(dir.path().c_str(), resolved) != nullptr) real = resolved;
  }
  // The state before each run: no products, the pools as the tree made them.
  void Reset() {
    for (const std::string& name : testsupport::directoryEntries(File("out"))) std::remove((File("out") + "/" + name).c_str());
    testsupport::writeFile(File("insar/insar.pool"), insar_before);
    testsupport::writeFile(File("log.pool"), "");
    std::remove(File("current_process.pid").c_str());
  }
  // The RAM directory under tmp/ of the test.
  RunResult Go(const std::vector<std::string>& args, RunOptions options) {
    Pcf(pcf.Text());
    options.env.push_back("TMPDIR=" + File("tmp"));
    return Run(args, options);
  }
  void ExpectNoTemporary(const std::string& what) {
    for (const std::string& d : {File("out"), File("insar"), dir.path()})
      for (const std::string& name : testsupport::commitTemporaries(d)) ADD_FAILURE() << what << ": " << d << "/" << name;
    EXPECT_TRUE(testsupport::directoryEntries(File("tmp")).empty()) << what << ": RAM files left";
  }
  void ExpectEarlierState(const std::string& what) {
    EXPECT_TRUE(testsupport::directoryEntries(File("out")).empty()) << what;
    EXPECT_EQ(readFile(File("insar/insar.pool")), insar_before) << what;
    ExpectNoTemporary(what);
  }
  void ExpectWholeResult(const std::string& what) {
    EXPECT_EQ(testsupport::directoryEntries(File("out")).size(), 15u) << what;
    const std::string insar = readFile(File("insar/insar.pool"));
    EXPECT_TRUE(Contains(insar, "n_samples_interferogram") && Contains(insar, "n_lines_interferogram")) << what;
    if (Contains(insar, "n_samples_interferogram") && Contains(insar, "n_lines_interferogram")) {
      PARAMETER_POOL pool(File("insar/insar.pool").c_str());
      int samples = -1, lines = -1;
      pool.Read_INT_32("n_samples_interferogram", samples);
      pool.Read_INT_32("n_lines_interferogram", lines);
      EXPECT_EQ(samples, 1000) << what;
      EXPECT_EQ(lines, 22) << what;
    }
    EXPECT_TRUE(Contains(readFile(File("log.pool")), "software_names")) << what;
    ExpectNoTemporary(what);
  }
  void ExpectPipeEnd(const RunResult& r, const std::string& what) {
    EXPECT_EQ(r.exitCode, 1) << what << ", signal " << r.signal << "\n" << Log();
    EXPECT_EQ(ErrorFile(), "1") << what;
    EXPECT_FALSE(OkFile()) << what;
    EXPECT_TRUE(Logged("ALARM", kPipeSignal)) << what << "\n" << Log();
    EXPECT_TRUE(Logged("ALARM", std::string("HVK_MSG|ERROR|zendrafo ") + kPipeSignal)) << what;
  }

  scenegen::PCF_LINES pcf;
  std::string insar_before;
  std::string real;
};

// `zendrafo | head -n 40`, a reader gone before the first line, and one
// gone while the products are written under their temporary names: the run
// ends as on the other ending signals, with the earlier state.
TEST_F(ZendrafoEnding, AReaderGoneDuringTheRunLeavesTheEarlierState) {
  ASSERT_FALSE(real.empty());
  RunResult whole = Go({}, {});
  ASSERT_EQ(whole.exitCode, 0) << whole.out << Log();
  size_t forty = 0;
  for (int line = 0; line < 40; ++line) {
    forty = whole.out.find('\n', forty);
    ASSERT_NE(forty, std::string::npos) << whole.out;
    ++forty;
  }
  for (size_t keep : {forty, size_t(0), SIZE_MAX}) {
    const bool writing = keep == SIZE_MAX;
    const std::string what =
        writing ? std::string("reader gone while writing the products") : "reader gone after " + std::to_string(keep) + " bytes";
    Reset();
    testsupport::GoneReader reader(keep);
    RunOptions options;
    options.outputFd = reader.writeEnd();
    options.defaultSignals = {SIGPIPE};
    RunResult r;
    if (!writing) {
      r = Go({}, options);
      EXPECT_EQ(reader.finish().size(), keep) << what;
    } else {
      size_t pending = 0;
      // Stopped at the first product's writing, after its temporary was made.
      ASSERT_TRUE(testsupport::actedAtCreation(
          [&](const std::vector<std::string>& env) {
            RunOptions o = options;
            o.env = env;
            return Go({}, o);
          },
          real + "/out/.", File("stalled"),
          [&] {
            pending = testsupport::commitTemporaries(File("out")).size();
            reader.leaveNow();
          },
          r, true))
          << what << Log();
      reader.finish();
      EXPECT_GT(pending, 0u) << what;
    }
    ExpectPipeEnd(r, what);
    ExpectEarlierState(what);
  }

  // Terminated with the reader gone: the RAM clean-up's own lines to it
  // do not cut the routine short.
  Reset();
  testsupport::GoneReader reader(SIZE_MAX);
  RunOptions options;
  options.outputFd = reader.writeEnd();
  options.defaultSignals = {SIGPIPE};
  RunResult r;
  ASSERT_TRUE(testsupport::actedAtCreation(
      [&](const std::vector<std::string>& env) {
        RunOptions o = options;
        o.env = env;
        return Go({}, o);
      },
      real + "/out/.", File("stalled"),
      [&] {
        reader.leaveNow();
        const pid_t pid = std::atoi(readFile(File("current_process.pid")).c_str());
        if (pid > 0) kill(pid, SIGTERM);
      },
      r, true))
      << Log();
  reader.finish();
  EXPECT_EQ(r.exitCode, 255) << "signal " << r.signal << "\n" << Log();
  EXPECT_TRUE(Logged("ALARM", "RAM Clean-up routine in case of error finished")) << Log();
  EXPECT_FALSE(Contains(Log(), "got fatal signal")) << Log();
  ExpectEarlierState("terminated, the reader gone");
}

// `zendrafo -lsl DEBUG | head` with the reader gone inside the commit (at
// the first, a middle and the last product's rename, at the pools'): the
// whole result, then the end. With SIGPIPE ignored the run ends normally.
TEST_F(ZendrafoEnding, AReaderGoneInsideTheCommitEndsAfterTheWholeResult) {
  ASSERT_FALSE(real.empty());
  struct CASE {
    int rename;
    bool ignored;
  };
  for (const CASE& c : {CASE{1, false}, CASE{8, false}, CASE{15, false}, CASE{16, false}, CASE{17, false},
                        CASE{8, true}}) {
    const std::string what = "reader gone at rename " + std::to_string(c.rename) + (c.ignored ? ", PIPE ignored" : "");
    Reset();
    testsupport::GoneReader reader(SIZE_MAX);
    RunOptions options;
    options.outputFd = reader.writeEnd();
    (c.ignored ? options.ignoredSignals : options.defaultSignals) = {SIGPIPE};
    RunResult r;
    const bool stalled = testsupport::actedAtRename(
        [&](const std::vector<std::string>& env) {
          RunOptions o = options;
          o.env = env;
          return Go({"-lsl", "DEBUG"}, o);
        },
        c.rename, real + "/", File("stalled"),
        [&] { reader.leaveNow(); },
        r);
    reader.finish();
    ASSERT_TRUE(stalled) << what << r.err << Log();
    if (c.ignored)
      ExpectNormalEnd(r);
    else
      ExpectPipeEnd(r, what);
    ExpectWholeResult(what);
  }
}

// Started with an ending signal ignored and sent it while the products are
// being written: the run ends normally with the whole result. One not
// ignored still ends it: interrupt and termination through the RAM
// clean-up, quit through the frame.
TEST_F(ZendrafoEnding, SignalsIgnoredAtStartStayIgnored) {
  ASSERT_FALSE(real.empty());
  struct CASE {
    std::vector<int> ignored;
    int sent;
    int exit_code;
  };
  for (const CASE& c : {CASE{{SIGHUP}, SIGHUP, 0}, CASE{{SIGINT}, SIGINT, 0}, CASE{{SIGTERM}, SIGTERM, 0},
                        CASE{{SIGQUIT}, SIGQUIT, 0}, CASE{{SIGPIPE}, SIGPIPE, 0}, CASE{{SIGINT}, SIGTERM, 255},
                        CASE{{SIGHUP, SIGINT}, SIGQUIT, 1}}) {
    const std::string what = "signal " + std::to_string(c.sent) + " sent, " + std::to_string(c.ignored.front()) +
                             " ignored";
    Reset();
    RunOptions options;
    options.ignoredSignals = c.ignored;
    options.defaultSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
    RunResult r;
    const bool stalled = testsupport::actedAtCreation(
        [&](const std::vector<std::string>& env) {
          RunOptions o = options;
          o.env = env;
          return Go({}, o);
        },
        real + "/out/.", File("stalled"),
        [&] {
          const pid_t pid = std::atoi(readFile(File("current_process.pid")).c_str());
          if (pid > 0) kill(pid, c.sent);
        },
        r, true);
    ASSERT_TRUE(stalled) << what << r.out << Log();
    EXPECT_EQ(r.exitCode, c.exit_code) << what << ", signal " << r.signal << "\n" << Log();
    if (c.exit_code == 0) {
      ExpectNormalEnd(r);
      EXPECT_FALSE(Contains(Log(), "got fatal signal")) << what;
      ExpectWholeResult(what);
    } else {
      ExpectEarlierState(what);
    }
  }
}

}  // namespace
