// The order's paths made absolute, and the links to its inputs.
#include <unistd.h>

#include <string>

#include "base/frame/logging.h"
#include "base/types/path_utils.h"
#include "insar/sendoval/order_common.h"
#include "insar/sendoval/order_info.h"

using namespace order_detail;

namespace {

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

// The calibration table, a file, linked by name into the working
// directory.
void LinkFile(const STRING& source, const char* name, const char* label) {
  if (!source.MakeSoftLink(STRING("."), STRING(name))) ORDER_INFO::ReportLinkFailure(EXCEPTION, label, source);
}

// A directory linked at its fixed name. Anything else is refused: a file
// would be linked inside whatever the name leads to, such as the directory
// an earlier run linked there.
void LinkDirectory(const STRING& source, const char* name, const char* label) {
  if (!source.IsDirectory() || !source.MakeSoftLink(STRING(name), STRING("")))
    ORDER_INFO::ReportLinkFailure(EXCEPTION, label, source);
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
  for (const ORDER_INPUT* input : OrderInputs(*this)) {
    if (input->is_file)
      LinkFile(this->*input->member, input->link, input->label);
    else
      LinkDirectory(this->*input->member, input->link, input->label);
  }
  LinkDirectory(output_directory, "OUTPUT", "output directory");
}

void ORDER_INFO::ReportLinkFailure(int level, const char* label, const STRING& path) {
  global_log << static_cast<LOGGING_LEVEL_T>(level) << "Can not create symbolic link to " << label << " "
             << path.data << "\n";
  if (level >= EXCEPTION) throw ERROR_I_O();
}
