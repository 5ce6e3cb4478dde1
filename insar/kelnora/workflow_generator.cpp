/*
 * Keeps the configuration of one run, hands it to the order or the task workflow and provides the
 * checks and file system steps that both are built from. Configure has to come before
 * GenerateWorkflow, which reads only the stored values. The steps share the working directory of
 * the process: relative paths start there, so a helper that enters a directory also has to step
 * out again. A failing file system step is logged and ends in ERROR_I_O, a refused name in
 * ERROR_PARAMETER, and what was already made stays on disk.
 */
#include "insar/kelnora/workflow_generator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <set>
#include <string>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/workflow/work_tree_names.h"

namespace {

[[noreturn]] void Fail(const std::string& text) {
  global_log << ALARM << text.c_str() << "\n";
  throw ERROR_I_O();
}

// Whether a "-" value of an enumeration: the undefined one or the closing
// one.
template <class E>
bool IsDash(const E& value) {
  return value.id <= 0 || value.id > E::LAST_ID;
}

// write may take fewer bytes than offered, so the rest is offered again: of 65536 bytes with 4096
// taken, 61440 remain. A call interrupted by a signal is repeated, and a result of 0 counts as
// failure, as the loop might otherwise never end.
bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, static_cast<std::size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

// The copy itself: false on any failure, with nothing left behind but the
// old entry.
bool CopyContent(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info;
  // A directory can be opened for reading as well, and a copy with an empty Makefile name opens
  // the source directory. This check turns that into a failure before anything is written.
  if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(in);
    return false;
  }
  // The temporary file lies beside the target, so the rename stays within one file system and
  // replaces the entry in one step. A reader finds the old or the complete new file, not a
  // half-written one.
  const std::string temporary = to + ".kelnora-copy";
  // The mode is fixed and reduced by the umask; the permissions of the source are not taken over.
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    // Zero is the end of the file and leaves ok as it is; a negative count has cleared it just
    // above.
    if (n <= 0) break;
    if (!WriteAll(out, buffer, n)) {
      ok = false;
      break;
    }
  }
  close(in);
  // Some write errors are reported only by close, so its result decides too whether the rename may
  // happen.
  if (close(out) != 0) ok = false;
  // If the target name is a symbolic link, rename replaces the link and leaves the file it pointed
  // to alone.
  if (ok && rename(temporary.c_str(), to.c_str()) != 0) ok = false;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// "../STACKING/MAKEFILES/QOV_GECO" gives "QOV_GECO"; a path without a slash is returned whole.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WORKFLOW_GENERATOR::WORKFLOW_GENERATOR()
    : order_type_(0),
      workflow_type_(0),
      mission_(0),
      coregistration_type_(0),
      network_inversion_type_(0),
      secondary_workflow_(0) {}

WORKFLOW_GENERATOR::~WORKFLOW_GENERATOR() {}

// Stores the values and logs them; nothing on disk is touched or checked.
void WORKFLOW_GENERATOR::Configure(QMA_QOV::IQOV::OrderType order_type, WorkflowType workflow_type,
                                   MissionIDType mission, CoregistrationType coregistration_type,
                                   NetworkInversionType network_inversion_type,
                                   STRING makefile_source_directory, STRING workflow_base_directory,
                                   ARRAY<STRING> tasks, bool burst_mode, ARRAY<STRING> beams,
                                   WorkflowType secondary_workflow) {
  order_type_ = order_type;
  workflow_type_ = workflow_type;
  mission_ = mission;
  coregistration_type_ = coregistration_type;
  network_inversion_type_ = network_inversion_type;
  makefile_source_directory_ = makefile_source_directory;
  workflow_base_directory_ = workflow_base_directory;
  burst_mode_ = burst_mode;
  secondary_workflow_ = secondary_workflow;
  // Beams are taken over in burst mode only and tasks for step workflows only; otherwise the
  // members keep what they held. GenerateTaskWorkflow therefore reads beams_ only under
  // burst_mode_.
  if (burst_mode_) beams_ = beams;
  if (workflow_type_.id != WorkflowType::QOV_ORDER) tasks_ = tasks;

  global_log << INFO << "Workflow configuration initialized with config:                    \n";
  global_log << INFO << " * Order type            : " << order_type_.GetName(1).data << "\n";
  global_log << INFO << " * Workflow type         : " << workflow_type_.GetName(1).data << "\n";
  // Undefined values are left out of the log, as most workflows do not set all of the
  // enumerations.
  if (!IsDash(mission_)) global_log << INFO << " * Satellite type        : " << mission_.GetName(1).data << "\n";
  global_log << INFO << " * Burst mode            : " << (burst_mode_ ? "yes" : "no") << "\n";
  if (!IsDash(coregistration_type_))
    global_log << INFO << " * Coregistration type   : " << coregistration_type_.GetName(1).data << "\n";
  if (!IsDash(network_inversion_type_))
    global_log << INFO << " * Network inversion type: " << network_inversion_type_.GetName(1).data << "\n";
  global_log << INFO << " * Makefiles soruce dir  : " << makefile_source_directory_.data << "\n";
  global_log << INFO << " * Workflow base dir     : " << workflow_base_directory_.data << "\n";
  global_log << INFO << "-------------------------------------------------------------------\n";
}

void WORKFLOW_GENERATOR::GenerateWorkflow() {
  global_log << INFO << " * Generate workflow\n";
  if (workflow_type_.id == WorkflowType::QOV_ORDER)
    GenerateOrderWorkflow();
  else
    GenerateTaskWorkflow();
}

// The names end up in Makefile targets and "cd" lines, where a space, '$', ':' or '/' would change
// the meaning and a leading '-' would read as an option. "s1_a+b" passes; "", "-s1" and "a b" are
// refused.
void WORKFLOW_GENERATOR::CheckName(const STRING& text, const char* what) {
  const std::string name = text.data;
  bool good = !name.empty() && name[0] != '-';
  for (char c : name)
    good = good && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '+' || c == '-');
  if (!good) {
    global_log << ALARM << "Invalid " << what << " name '" << name.c_str()
               << "': a name must not be empty nor begin with '-' and may hold only letters, digits and "
                  "'._+-'\n";
    throw ERROR_PARAMETER();
  }
}

// A task or beam name is a directory of the tree (INPUT/<task>, <beam>/):
// "." and ".." would name the directory itself or its parent.
// A name given twice would make its directory twice, which fails half-way
// through the tree.
void WORKFLOW_GENERATOR::CheckTaskNames(const ARRAY<STRING>& names, const char* what) {
  std::set<std::string> seen;
  for (int i = names.GetFirst(); i <= names.GetLast(); ++i) {
    CheckName(names[i], what);
    const std::string name = names[i].data;
    if (name == "." || name == "..") {
      global_log << ALARM << "Invalid " << what << " name '" << name.c_str() << "': a name must not be '.' or '..'\n";
      throw ERROR_PARAMETER();
    }
    // insert reports false in second when the name is already in the set.
    if (!seen.insert(name).second) {
      global_log << ALARM << "Invalid " << what << " name '" << name.c_str() << "': a name must not be given twice\n";
      throw ERROR_PARAMETER();
    }
  }
}

// The name is what the user gave and is shown in the message; the entry is the directory name
// built from it, whose length counts. An entry of exactly the longest length still passes.
void WORKFLOW_GENERATOR::CheckEntryLength(const STRING& name, const std::string& entry, const char* what,
                                          long longest) {
  if (static_cast<long>(entry.size()) <= longest) return;
  global_log << ALARM << "Invalid " << what << " name '" << name.data << "': its entry '" << entry.c_str()
             << "' would be longer than the " << longest << " characters of a name\n";
  throw ERROR_PARAMETER();
}

// pathconf gives -1 when there is no fixed limit and also when it fails, for example on a missing
// directory. NAME_MAX serves as the bound in both cases.
long WORKFLOW_GENERATOR::LongestName(const STRING& directory) {
  const long longest = pathconf(directory.data, _PC_NAME_MAX);
  return longest > 0 ? longest : NAME_MAX;
}

bool WORKFLOW_GENERATOR::PathExists(const STRING& path) {
  struct stat info;
  // lstat looks at the entry itself, so a symbolic link counts as existing even when its target is
  // missing.
  return lstat(path.data, &info) == 0;
}

// Changes the directory of the whole process, so it affects every relative path used afterwards,
// in the callers too.
void WORKFLOW_GENERATOR::GoToDirectory(const STRING& path) {
  global_log << TRACE << " * Go to directory : " << path.data << "\n";
  if (chdir(path.data) != 0) Fail(std::string("Cannot go to directory ") + path.data);
}

void WORKFLOW_GENERATOR::MakeSymbolicLink(const STRING& link, const STRING& target) {
  global_log << TRACE << " * Make symbolic link : " << link.data << " -> " << target.data << "\n";
  // Clears an earlier link or file, since symlink does not replace an entry. The result is ignored
  // because usually there is none; if a directory has the name, unlink fails and the symlink below
  // reports it.
  unlink(link.data);
  if (symlink(target.data, link.data) != 0)
    Fail(std::string("Cannot create symbolic link ") + link.data + " to " + target.data);
}

// Makes one level, so the parent must exist. An existing directory is a failure as well, so a tree
// cannot be generated over an earlier one.
void WORKFLOW_GENERATOR::MakeDirectory(const STRING& path) {
  global_log << TRACE << " * Make directory : " << path.data << "\n";
  if (mkdir(path.data, 0775) != 0) Fail(std::string("Cannot create directory ") + path.data);
}

// The copy keeps the last component of the source path. When the source is an alias link, the
// result is a regular file with the alias name and the content of its target.
void WORKFLOW_GENERATOR::CopyFile(const STRING& file, const STRING& directory) {
  global_log << TRACE << " * Copy file command : cp " << file.data << " " << directory.data << "\n";
  const std::string to = std::string(directory.data) + "/" + BaseName(file.data);
  if (!CopyContent(file.data, to))
    Fail(std::string("Cannot copy file ") + file.data + " to directory " + directory.data);
}

void WORKFLOW_GENERATOR::CopyMakefile(const STRING& name, const STRING& directory) {
  global_log << TRACE << " * Copy makefile : " << name.data << " in " << directory.data << "\n";
  CopyFile(makefile_source_directory_ + WORK_TREE::SEPARATOR + name, directory);
}

// Makes the directory in the working directory and fills it from the inside. On success the
// working directory is the same as before the call; after an exception it may be the new
// directory.
void WORKFLOW_GENERATOR::MakeDirectoryWithBasicStructure(const STRING& directory, const STRING& makefile,
                                                         bool link_input, const STRING& input_target) {
  global_log << DEBUG << " * Make directory with basic structure: " << directory.data << "\n";
  try {
    MakeDirectory(directory);
    GoToDirectory(directory);
    // The target is resolved from inside the new directory. Code that later enters a linked INPUT
    // arrives at the target, whose parent is not this directory, so stepping up from there does
    // not lead back.
    if (link_input)
      MakeSymbolicLink(WORK_TREE::INPUT, input_target);
    else
      MakeDirectory(WORK_TREE::INPUT);
    MakeDirectory(WORK_TREE::DATA);
    MakeDirectory(WORK_TREE::MAKEFILES);
    MakeDirectory(WORK_TREE::PCF);
    MakeDirectory(WORK_TREE::LOG);
    MakeDirectory(WORK_TREE::FIGURES);
    // The test lets a caller make a directory without a Makefile and add others or an alias
    // afterwards.
    if (makefile.size > 1) CopyMakefile(makefile, WORK_TREE::MAKEFILES);
    GoToDirectory(WORK_TREE::PARENT_DIRECTORY);
  } catch (const ERROR_I_O&) {
    // The failing step has logged its own path; this line adds which directory it belonged to
    // before the error goes on.
    global_log << ALARM << "Error during generation of directory " << directory.data
               << " with standard structure.\n";
    throw ERROR_I_O();
  }
}

// Link and target lie in the same MAKEFILES, so the target is a bare file name, as in
// QOV_COREGISTER pointing to QOV_PS_COREGISTER. The directory must be a single component: the
// method always steps up two levels, and from a nested path it would end in the wrong place.
void WORKFLOW_GENERATOR::MakeLinkInMakefilesDir(const STRING& directory, const STRING& link,
                                                const STRING& target) {
  global_log << DEBUG << " * Make link in makefiles dir " << link.data << " in " << directory.data << "\n";
  GoToDirectory(directory);
  GoToDirectory(WORK_TREE::MAKEFILES);
  MakeSymbolicLink(link, target);
  GoToDirectory(WORK_TREE::PARENT_DIRECTORY);
  GoToDirectory(WORK_TREE::PARENT_DIRECTORY);
}
