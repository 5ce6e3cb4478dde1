// SIGNAL_HOLD in a child process of its own: a signal that another thread
// takes while the hold is on is put off, and the hold's end delivers it.
#include "base/frame/signal_hold.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> put_off_count{0};
int report_fd = -1;

extern "C" void EndingHandler(int signal) {
  if (PutOffSignal(signal)) {
    ++put_off_count;
    return;
  }
  const char line[] = "ended\n";
  ssize_t written = write(report_fd, line, sizeof line - 1);
  (void)written;
  _exit(40 + signal);
}

// Forks a child that installs EndingHandler for signal, runs body and
// exits 0; returns what the child wrote to the pipe and its exit status.
template <class BODY>
std::string InChild(int signal, BODY body, int& status) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    report_fd = fds[1];
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = EndingHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    body();
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &status, 0);
  return text;
}

void Report(const char* text) {
  ssize_t written = write(report_fd, text, std::strlen(text));
  (void)written;
}

TEST(SignalHold, SignalOnAnotherThreadWaitsForTheLastHold) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    int status = 0;
    const std::string text = InChild(
        signal,
        [signal] {
          // A thread that does not block the signal, so that the kernel
          // hands it the process's signal while the holder blocks it.
          std::atomic<bool> stop{false};
          std::thread other([&] {
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          });
          {
            SIGNAL_HOLD outer;
            {
              SIGNAL_HOLD inner;
              kill(getpid(), signal);
              for (int i = 0; i < 60000 && put_off_count == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
              Report(put_off_count == 1 ? "put off\n" : "not put off\n");
            }
            Report("inner hold ended\n");
          }
          Report("not ended\n");
          stop = true;
          other.join();
        },
        status);
    EXPECT_EQ(text, "put off\ninner hold ended\nended\n") << signal;
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 40 + signal);
  }
}

TEST(SignalHold, LastHoldOnAThreadThatBlocksTheSignalStillEndsTheRun) {
  // A thread started during a hold inherits the blocked signals; when its
  // own hold is the last, the signal put off must still end the run.
  int status = 0;
  const std::string text = InChild(
      SIGTERM,
      [] {
        std::atomic<bool> stop{false};
        std::thread other([&] {
          while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, nullptr);
        {
          SIGNAL_HOLD hold;
          kill(getpid(), SIGTERM);
          for (int i = 0; i < 60000 && put_off_count == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          Report(put_off_count == 1 ? "put off\n" : "not put off\n");
        }
        Report("not ended\n");
        stop = true;
        other.join();
      },
      status);
  EXPECT_EQ(text, "put off\nended\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 40 + SIGTERM);
}

TEST(SignalHold, WriteToAReaderGoneEndsTheRunAtTheHoldsEnd) {
  // SIGPIPE goes to the thread whose write failed: the holder, which blocks
  // it, or another thread, whose handler puts it off. Either way the write
  // fails with EPIPE and the run goes on to the hold's end.
  for (bool on_holder : {true, false}) {
    int status = 0;
    const std::string text = InChild(
        SIGPIPE,
        [on_holder] {
          int ends[2];
          if (pipe(ends) != 0) return;
          close(ends[0]);
          auto write_once = [&] {
            errno = 0;
            const ssize_t n = write(ends[1], "x", 1);
            Report(n < 0 && errno == EPIPE ? "EPIPE\n" : "no EPIPE\n");
          };
          // Started before the hold: a thread started within inherits the
          // blocked signals.
          std::atomic<int> step{0};
          std::thread other([&] {
            while (step == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (step == 1) write_once();
            step = 3;
          });
          {
            SIGNAL_HOLD hold;
            if (on_holder) {
              write_once();
              step = 2;
            } else {
              step = 1;
            }
            while (step != 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            other.join();
            Report(on_holder || put_off_count == 1 ? "hold ends\n" : "not put off\n");
          }
          Report("not ended\n");
        },
        status);
    EXPECT_EQ(text, "EPIPE\nhold ends\nended\n") << (on_holder ? "on the holder" : "on another thread");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 40 + SIGPIPE);
  }
}

TEST(SignalHold, SignalOfAFaultIsNotPutOff) {
  int status = 0;
  const std::string text = InChild(
      SIGABRT,
      [] {
        SIGNAL_HOLD hold;
        raise(SIGABRT);
        Report("not ended\n");
      },
      status);
  EXPECT_EQ(text, "ended\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 40 + SIGABRT);
}

}  // namespace
