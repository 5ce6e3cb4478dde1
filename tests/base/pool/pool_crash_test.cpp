// Updates that are killed at random moments, and updates of one pool by two
// processes at once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "pool_test_support.h"

namespace {

typedef PARAMETER_POOL_READ_WRITE_CHANGE RWC;

const int kKeys = 200;
const int kVectorSize = 20000;

std::string Key(int i) { return "key_" + std::to_string(i); }

// Sets every value of the pool to the version.
void WriteVersion(const std::string& path, int version) {
  RWC out(path.c_str());
  for (int i = 0; i < kKeys; ++i) out.Change_INT_32(Key(i).c_str(), version);
  ARRAY<double> big(RANGE<int>(0, kVectorSize));
  // CheckWhole looks at the last element, version + 0.019999, so a shortened vector or one from
  // another version shows up.
  for (int k = 0; k < kVectorSize; ++k) big[k] = version + k * 1e-6;
  out.Change_FLT_15_V("big", big, COMMENT_LIST(" the large entry"));
  out.Change_INT_32("version", version);
  out.Commit();
}

// The version the whole pool holds; fails the test when any value differs.
int CheckWhole(const std::string& path) {
  PARAMETER_POOL in(path.c_str());
  int version = -1;
  in.Read_INT_32("version", version);
  for (int i = 0; i < kKeys; ++i) {
    int value = -1;
    in.Read_INT_32(Key(i).c_str(), value);
    if (value != version) {
      ADD_FAILURE() << Key(i) << " holds " << value << " in a pool of version " << version;
      break;
    }
  }
  ARRAY<double> big;
  in.Read_FLT_15_V("big", big);
  EXPECT_EQ(big.GetSize(), kVectorSize);
  // The same expression as in WriteVersion, compared exactly, so the text in the file has to keep
  // every bit.
  EXPECT_EQ(big[kVectorSize - 1], version + (kVectorSize - 1) * 1e-6);
  return version;
}

class PoolCrash : public PoolTest {};

TEST_F(PoolCrash, KillDuringUpdateLeavesOldOrNewContentWhole) {
  std::string path = File("kill.pool");
  global_log.SetFileLevel(NO_MESSAGE);
  auto start = std::chrono::steady_clock::now();
  WriteVersion(path, 0);
  long update_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                       .count();
  std::mt19937 random(12345);
  // The delay runs from 0 to twice the time of one measured update plus 1 ms, so the kills spread
  // over different stages of an update on slow and fast machines alike.
  std::uniform_int_distribution<long> delay(0, 2 * update_us + 1000);
  int version = 0;
  for (int run = 0; run < 40; ++run) {
    // The child updates without end and reports each commit, so every run
    // kills it inside an update after at least one commit, however slow or
    // loaded the machine is.
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = Child([&] {
      close(done[0]);
      for (int v = version + 1;; ++v) {
        WriteVersion(path, v);
        // The byte goes out after WriteVersion has returned, so the parent's successful read means
        // that version + 1 is committed.
        if (write(done[1], "x", 1) != 1) _exit(2);
      }
    });
    ASSERT_GT(pid, 0);
    // The parent must drop its copy of the write end; otherwise its read would wait for ever if
    // the child died before the first byte, instead of returning 0.
    close(done[1]);
    char c;
    ASSERT_EQ(read(done[0], &c, 1), 1) << "run " << run;
    usleep(static_cast<useconds_t>(delay(random)));
    // SIGKILL cannot be caught, so no destructor or handler of the child gets to tidy up.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(done[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << ": status " << status;
    int found = CheckWhole(path);
    // At least version + 1 was committed before the kill. The next child counts on from the
    // version found here.
    ASSERT_GT(found, version) << "run " << run;
    version = found;
  }
}

TEST_F(PoolCrash, ParallelUpdatesOfDifferentKeysKeepAllChanges) {
  std::string path = Pool("");
  global_log.SetFileLevel(NO_MESSAGE);
  const int updates = 60;
  auto updater = [&](const std::string& name) {
    // name is copied because it ends with the outer call, while path lives in the test body and
    // can be captured by reference.
    return [&path, name, updates] {
      for (int i = 0; i < updates; ++i) {
        // Both processes update one file. If one loaded the pool before the other's commit and
        // wrote after it, the other's key would be lost and the reads below would find -1.
        RWC out(path.c_str());
        out.Write_INT_32((name + "_" + std::to_string(i)).c_str(), i);
        out.Change_INT_32((name + "_last").c_str(), i);
        out.Commit();
      }
    };
  };
  pid_t a = Child(updater("a"));
  pid_t b = Child(updater("b"));
  int status_a = 0, status_b = 0;
  waitpid(a, &status_a, 0);
  waitpid(b, &status_b, 0);
  ASSERT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0);
  ASSERT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0);
  PARAMETER_POOL in(path.c_str());
  for (const char* name : {"a", "b"}) {
    for (int i = 0; i < updates; ++i) {
      int value = -1;
      in.Read_INT_32((std::string(name) + "_" + std::to_string(i)).c_str(), value);
      EXPECT_EQ(value, i);
    }
    int last = -1;
    in.Read_INT_32((std::string(name) + "_last").c_str(), last);
    EXPECT_EQ(last, updates - 1);
  }
}

}  // namespace
