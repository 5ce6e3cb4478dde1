// The order's paths made absolute, and the links to its inputs.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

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

ORDER_LINKS::~ORDER_LINKS() { Undo(); }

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
}

void ORDER_LINKS::Undo() {
  for (auto m = made_.rbegin(); m != made_.rend(); ++m) {
    // Only a link is removed: what else stands there (a directory that
    // MakeSoftLink could not replace) stays.
    struct stat info;
    if (lstat(m->path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) unlink(m->path.c_str());
    if (m->was_link && symlink(m->target.c_str(), m->path.c_str()) != 0)
      global_log << EXCEPTION << "Can not restore symbolic link " << m->path.c_str() << "\n";
  }
  made_.clear();
}

void ORDER_INFO::ReportLinkFailure(int level, const char* label, const STRING& path) {
  global_log << static_cast<LOGGING_LEVEL_T>(level) << "Can not create symbolic link to " << label << " "
             << path.data << "\n";
  if (level >= EXCEPTION) throw ERROR_I_O();
}
