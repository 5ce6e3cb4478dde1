// A pool's rewrite ended by the file size limit, a CPU time limit or a
// screen reader that went away: as on SIGTERM, the pool file stays whole
// (old or new) with nothing beside it, and the process ends by the signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ppool/pool.h"
#include "ppool/pooldef.h"
#include "ppool_test_util.h"
#include "support/ending_signals.h"
#include "support/test_support.h"

using pptest::openPool;
using pptest::readInt;
using pptest::writeInt;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The wait status of body run in a child process in which the library
// starts afresh, the signals at their default action unless body says
// otherwise (this process may ignore SIGPIPE).
int inFreshChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    testsupport::defaultEndingSignals();
    testsupport::defaultLimitSignals();
    initialized = pp_false;
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> n;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n.push_back(e.path().filename());
  std::sort(n.begin(), n.end());
  return n;
}

std::string poolText(int n, int version) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "k" + std::to_string(i) + " INT_32 " + std::to_string(version) + "\n";
  return text;
}

// A rewrite whose copy passes the file size limit: the limit's signal ends
// the process with the pool as it was; ignored, the rewrite fails and the
// process goes on.
TEST(PoolLimitSignals, ARewritePastTheFileSizeLimitLeavesThePoolAsItWas) {
  for (const bool ignored : {false, true}) {
    TempDir dir;
    const std::string path = dir.file("p.pp");
    writeFile(path, poolText(2, 1));
    const int status = inFreshChild([&] {
      if (ignored) signal(SIGXFSZ, SIG_IGN);
      const int id = openPool(path, OMOD_RW);
      if (id < 0) return 1;
      for (int i = 0; i < 3000; ++i) writeInt(id, ("k" + std::to_string(i)).c_str(), 2);
      const rlimit limit{8192, 8192};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      return PoolUpdate(id, PPFMT_1, UMOD_CLONE, nullptr, nullptr) == 0 ? 3 : 4;
    });
    if (ignored)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << "status " << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"p.pp"}) << ignored;
    EXPECT_EQ(readFile(path), poolText(2, 1)) << ignored;
  }
}

// The copy of a rewrite under way is renamed onto the pool once complete,
// removed before; the process ends by the signal.
TEST(PoolLimitSignals, ARewriteUnderWayIsSettled) {
  for (int sig : testsupport::kLimitSignals)
    for (const bool complete : {true, false}) {
      TempDir dir;
      const std::string path = dir.file("p.pp"), copy = dir.file("cpTEST01");
      writeFile(path, poolText(2, 1));
      writeFile(copy, poolText(2, 2));
      const int status = inFreshChild([&] {
        const int id = openPool(path, OMOD_RW);
        if (id < 0) return 1;
        // The state a rewrite is in once its copy is written, or while it is.
        pool_table[id].tmptarget = strdup(path.c_str());
        pool_table[id].tmppath = strdup(copy.c_str());
        pool_table[id].tmpconsistent = complete ? pp_true : pp_false;
        raise(sig);
        return 0;
      });
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
      EXPECT_EQ(names(dir.path()), std::vector<std::string>{"p.pp"}) << sig;
      EXPECT_EQ(readFile(path), poolText(2, complete ? 2 : 1)) << sig << " " << complete;
    }
}

}  // namespace
