// The order's paths made absolute, and the links to its inputs.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/path_utils.h"
#include "insar/sendoval/order_common.h"
#include "insar/sendoval/order_info.h"

using namespace order_detail;

namespace {

// One link of the order: its source, its fixed name, its kind and label.
struct ORDER_INPUT_LINK {
  const STRING* source;
  const char* name;
  bool is_file;
  const char* label;
};

STRING CurrentDirectory() {
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) {
    global_log << EXCEPTION << "Can not read the current directory!\n";
    throw ERROR_I_O();
  }
  STRING text(here);
  free(here);
  return text;
}

void ChangeDirectory(const STRING& directory) {
  if (chdir(directory.data) != 0) {
    global_log << EXCEPTION << "Can not change to directory " << directory.data << "!\n";
    throw ERROR_I_O();
  }
}

// Brings the working directory back when the resolution fails half-way.
class BACK_TO {
public:
  explicit BACK_TO(const STRING& directory) : directory_(directory) {}
  ~BACK_TO() {
    if (armed_ && chdir(directory_.data) != 0)
      global_log << EXCEPTION << "Can not change to directory " << directory_.data << "!\n";
  }
  void Done() {
    armed_ = false;
    ChangeDirectory(directory_);
  }

private:
  STRING directory_;
  bool armed_ = true;
};

// Where a source's link goes: the calibration table, a file, by name into
// the working directory; a directory at its fixed name.
std::string LinkPath(const ORDER_INPUT_LINK& l) {
  return l.is_file ? std::string("./") + l.name : std::string(l.name);
}

// The source of a link as MakeSoftLink takes it: a directory only for a
// directory link (a file would be linked inside whatever the name leads
// to, such as the directory an earlier run linked there); a file link
// whose source is a directory would name the working directory itself.
bool Linkable(const ORDER_INPUT_LINK& l) {
  if (l.source->size <= 1) return false;
  return l.is_file ? !l.source->IsDirectory() : l.source->IsDirectory();
}

bool MakeLink(const ORDER_INPUT_LINK& l) {
  return l.is_file ? l.source->MakeSoftLink(STRING("."), STRING(l.name))
                   : l.source->MakeSoftLink(STRING(l.name), STRING(""));
}

}  // namespace

void ORDER_INFO::ResolvePaths(const STRING& start_directory, const STRING& order_file) {
  working_directory = CurrentDirectory();
  BACK_TO back(working_directory);
  const STRING order_file_directory = GetDirName(order_file);
  if (order_file.data[0] != '/') ChangeDirectory(start_directory);
  ChangeDirectory(order_file_directory);
  order_directory = CurrentDirectory();
  try {
    output_directory.MakeAbsolutePath();
    status_file.MakeAbsolutePath();
    for (const ORDER_INPUT* input : OrderInputs(*this)) (this->*input->member).MakeAbsolutePath();
  } catch (const ERROR_I_O&) {
    global_log << INFO
               << "For a relative path check whether it is relative to the directory where the order file "
                  "resides!\n";
    throw ERROR_I_O();
  }
  back.Done();
}

void ORDER_INFO::CreateLinks() const {
  ORDER_LINKS made;
  CreateLinks(made);
  made.Keep();
}

void ORDER_INFO::CreateLinks(ORDER_LINKS& made) const {
  std::vector<ORDER_INPUT_LINK> links;
  for (const ORDER_INPUT* input : OrderInputs(*this))
    links.push_back(ORDER_INPUT_LINK{&(this->*input->member), input->link, input->is_file, input->label});
  links.push_back(ORDER_INPUT_LINK{&output_directory, "OUTPUT", false, "output directory"});
  // All sources first: a refusal then touches nothing.
  for (const ORDER_INPUT_LINK& l : links)
    if (!Linkable(l)) ReportLinkFailure(EXCEPTION, l.label, *l.source);
  for (const ORDER_INPUT_LINK& l : links) {
    made.Before(LinkPath(l).c_str());
    if (!MakeLink(l)) {
      made.Undo();
      ReportLinkFailure(EXCEPTION, l.label, *l.source);
    }
  }
}

namespace {

// The records of the links made, for a signal: 0 free, 1 being written,
// 2 held. Lock-free atomics, so that the handler may read them.
struct SIGNAL_LINK {
  std::atomic<int> state{0};
  bool was_link = false;
  char path[PATH_MAX];
  char target[PATH_MAX];
};
SIGNAL_LINK signal_links[ORDER_LINKS::kSignalLinks];

void HoldForSignal(const std::string& path, bool was_link, const std::string& target) {
  if (path.size() >= PATH_MAX || target.size() >= PATH_MAX) return;
  for (SIGNAL_LINK& l : signal_links) {
    int free_slot = 0;
    if (!l.state.compare_exchange_strong(free_slot, 1)) continue;
    std::memcpy(l.path, path.c_str(), path.size() + 1);
    std::memcpy(l.target, target.c_str(), target.size() + 1);
    l.was_link = was_link;
    l.state.store(2);
    return;
  }
}

void ReleaseForSignal(const std::string& path) {
  for (SIGNAL_LINK& l : signal_links)
    if (l.state.load() == 2 && path == l.path) {
      l.state.store(0);
      return;
    }
}

// What Undo does to one link.
void PutBack(const char* path, bool was_link, const char* target) {
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) unlink(path);
  if (was_link) (void)symlink(target, path);
}

}  // namespace

ORDER_LINKS::~ORDER_LINKS() { Undo(); }

void ORDER_LINKS::Keep() {
  for (const MADE& m : made_) ReleaseForSignal(m.path);
  made_.clear();
}

void ORDER_LINKS::UndoFromSignal() {
  for (int k = kSignalLinks - 1; k >= 0; --k) {
    SIGNAL_LINK& l = signal_links[k];
    if (l.state.load() == 2) PutBack(l.path, l.was_link, l.target);
  }
}

void ORDER_LINKS::Before(const char* path) {
  MADE m{path, false, ""};
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(path, target.data(), target.size());
    if (n >= 0 && static_cast<size_t>(n) < target.size()) {
      m.was_link = true;
      m.target.assign(target.data(), static_cast<size_t>(n));
    }
  }
  made_.push_back(m);
  // Held before the link is made: a signal in between puts back what
  // stands there already.
  HoldForSignal(m.path, m.was_link, m.target);
}

void ORDER_LINKS::Undo() {
  for (auto m = made_.rbegin(); m != made_.rend(); ++m) {
    // Only a link is removed: what else stands there (a directory that
    // MakeSoftLink could not replace) stays.
    PutBack(m->path.c_str(), m->was_link, m->target.c_str());
    struct stat info;
    if (m->was_link && lstat(m->path.c_str(), &info) != 0)
      global_log << EXCEPTION << "Can not restore symbolic link " << m->path.c_str() << "\n";
    ReleaseForSignal(m->path);
  }
  made_.clear();
}

void ORDER_INFO::ReportLinkFailure(int level, const char* label, const STRING& path) {
  global_log << static_cast<LOGGING_LEVEL_T>(level) << "Can not create symbolic link to " << label << " "
             << path.data << "\n";
  if (level >= EXCEPTION) throw ERROR_I_O();
}
