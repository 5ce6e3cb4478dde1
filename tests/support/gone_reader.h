// A pipe for a program's standard output whose reader goes away, as `head`
// does: the reader takes up to keep bytes and then closes its end (at once
// with keep 0), or earlier when the test calls leave(). The program's next
// write then fails with EPIPE (and SIGPIPE, unless it ignores that).
// Until then the run's writes wait for the reader, a page at a time.
//
//     testsupport::GoneReader reader(4096);
//     RunOptions options;
//     options.outputFd = reader.writeEnd();
//     RunResult r = run(argv, options);
//     const std::string screen = reader.finish();
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>

namespace testsupport {

class GoneReader {
public:
  explicit GoneReader(std::size_t keep) : keep_(keep) {
    int ends[2];
    // Close-on-exec: no program keeps a reader of its own.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_ = ends[0];
    write_ = ends[1];
    // A pipe of one page: the writer is never more than that ahead of the
    // reader, so the reader goes at about the point of the output it was
    // meant to, however late its thread runs.
    fcntl(write_, F_SETPIPE_SZ, 4096);
    if (keep_ == 0) {
      close(read_);
      read_ = -1;
      gone_ = true;
      return;
    }
    reader_ = std::thread([this] { Read(); });
  }
  ~GoneReader() { finish(); }
  GoneReader(const GoneReader&) = delete;
  GoneReader& operator=(const GoneReader&) = delete;

  // For RunOptions::outputFd.
  int writeEnd() const { return write_; }
  // The reader goes now.
  void leave() { leave_ = true; }
  // The same, returning once its end is closed.
  void leaveNow() {
    leave();
    while (!gone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // True once the reader's end is closed.
  bool gone() const { return gone_; }
  // The reader stops reading but keeps its end open, as a pager scrolled
  // back or a terminal held by XOFF: returns once the pipe is full, so that
  // the program's next write waits. resume() takes it up again.
  void stall() {
    stalled_ = true;
    while (!idle_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string self = "/proc/self/fd/" + std::to_string(write_);
    // An open description of its own: the program's stays blocking.
    const int fill = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fill < 0) throw std::runtime_error("cannot open the pipe again");
    const char page[4096] = {};
    while (write(fill, page, sizeof page) > 0 || write(fill, page, 1) > 0) {
    }
    close(fill);
    filled_ = true;
  }
  void resume() { stalled_ = false; }
  // After the run: the test's write end closed, the reader ended; what it
  // read.
  const std::string& finish() {
    if (write_ >= 0) {
      close(write_);
      write_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    return text_;
  }

private:
  void Read() {
    char buffer[4096];
    while (!leave_ && text_.size() < keep_) {
      if (stalled_) {
        idle_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      idle_ = false;
      pollfd p = {read_, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      const std::size_t wanted = std::min(sizeof buffer, keep_ - text_.size());
      const ssize_t n = read(read_, buffer, wanted);
      if (n <= 0) break;
      // The filling the stall made is no output of the program's.
      if (!filled_) text_.append(buffer, static_cast<std::size_t>(n));
    }
    close(read_);
    read_ = -1;
    gone_ = true;
  }

  std::size_t keep_;
  int read_ = -1;
  int write_ = -1;
  std::atomic<bool> leave_{false};
  std::atomic<bool> gone_{false};
  std::atomic<bool> stalled_{false};
  std::atomic<bool> idle_{false};
  std::atomic<bool> filled_{false};
  std::string text_;
  std::thread reader_;
};

}  // namespace testsupport
