#include "base/frame/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

namespace {

// Freeing runs at some 12 ms for 64 MB in a memory file system, so 1 MB
// takes about 0.2 ms: several times the start and join of a thread.
const off_t kClosedAside = off_t(1) << 20;

bool WorthAThread(int descriptor) {
  struct stat st;
  return fstat(descriptor, &st) == 0 && st.st_nlink == 0 && off_t(st.st_blocks) * 512 >= kClosedAside;
}

void CloseAll(const std::vector<int>& descriptors) {
  for (int descriptor : descriptors) close(descriptor);
}

}  // namespace

int HoldReplaced(const std::string& target) {
  const int path = open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (path < 0) return -1;
  struct stat st;
  if (fstat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(path);
    return -1;
  }
  // Through the descriptor, not the name: the same file, whatever the
  // name meanwhile names. Without waiting (a write lease of another open
  // is not waited for), and kept only when it is that file: /proc may be
  // missing, or not the kernel's.
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", path);
  const int readable = open(self, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat same;
  if (readable >= 0 && fstat(readable, &same) == 0 && same.st_dev == st.st_dev && same.st_ino == st.st_ino) {
    close(path);
    return readable;
  }
  if (readable >= 0) close(readable);
  return path;
}

void REPLACED_FILE_CLOSER::Close(int descriptor) {
  if (descriptor >= 0) Close(std::vector<int>{descriptor});
}

void REPLACED_FILE_CLOSER::Close(const std::vector<int>& descriptors) {
  std::vector<int> aside;
  for (int descriptor : descriptors) {
    if (descriptor < 0) continue;
    if (!at_once_ && WorthAThread(descriptor))
      aside.push_back(descriptor);
    else
      close(descriptor);
  }
  if (aside.empty()) return;
  try {
    threads_.emplace_back([aside] { CloseAll(aside); });
  } catch (...) {  // no thread to spare: here, then
    CloseAll(aside);
  }
}

void REPLACED_FILE_CLOSER::Join() {
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void CloseReplacedDetached(int descriptor) {
  if (descriptor < 0) return;
  if (!WorthAThread(descriptor)) {
    close(descriptor);
    return;
  }
  try {
    std::thread([descriptor] { close(descriptor); }).detach();
  } catch (...) {
    close(descriptor);
  }
}
