// The task workflow: one workflow step run once per task (a scene, or a
// beam in burst mode), with its input links, one task directory per task,
// the static Makefiles each runs, the dynamic Makefile over all of them and,
// in burst mode, a beam sub-workflow in every task directory.
#include <string>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/kelnora/dynamic_makefile.h"
#include "insar/kelnora/workflow_generator.h"
#include "insar/workflow/work_tree_names.h"

namespace W = WORK_TREE;

namespace {

STRING operator/(const STRING& a, const STRING& b) { return a + W::SEPARATOR + b; }

// The last component of a path: task directories are named from it, so an
// absolute or nested base directory still names them "STACKING_s1".
STRING LastComponent(const STRING& path) {
  // "/work/STACKING/" loses its closing slash and gives "STACKING". The root "/" is kept as it is,
  // and CheckName then refuses it because of the slash.
  std::string text = path.data;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::size_t slash = text.find_last_of('/');
  if (slash != std::string::npos && text.size() > 1) text = text.substr(slash + 1);
  return STRING(text.c_str());
}

}  // namespace

// Tells whether the scenes lie in the INPUT or the DATA beside the step directory. It must be
// called from the step's own INPUT, as the paths begin two levels up. Only the first task is
// looked for and stands for the whole list.
STRING WORKFLOW_GENERATOR::DetectInputDirectory() {
  const STRING& up = W::PARENT_DIRECTORY;
  if (tasks_.GetSize() == 0) {
    global_log << ALARM << "   - It is not possible to automatically detect which is the input directory \n";
    global_log << ALARM << "     The task list is empty: there is no task to look for. \n";
    throw ERROR_EXCEPTION();
  }
  const STRING& first = tasks_[tasks_.GetFirst()];
  const bool in_input = PathExists(up / up / W::INPUT / first);
  const bool in_data = PathExists(up / up / W::DATA / first);
  // Exactly one place must hold the task. Found in both or in none, the choice would be a guess,
  // so the run ends; in_input alone then tells the two messages apart.
  if (in_input != in_data) {
    global_log.Message(INFO, "   - Input director automatically detected : %s", in_input ? "INPUT" : "DATA");
    return up / up / (in_input ? W::INPUT : W::DATA);
  }
  global_log << ALARM << "   - It is not possible to automatically detect which is the input directory \n";
  global_log.Message(ALARM,
                     in_input ? "     Expected files are located in both possible locations %s and %s. "
                              : "     Expected files are located in none of the possible locations %s and %s. ",
                     "INPUT", "DATA");
  throw ERROR_EXCEPTION();
}

// Checks all names first, then links the inputs, makes and fills one directory per task, writes
// the dynamic Makefile and at last runs a nested generator per task in burst mode. It enters the
// base directory at the start and leaves the process in the parent of that directory, which the
// nested runs rely on.
void WORKFLOW_GENERATOR::GenerateTaskWorkflow() {
  global_log << INFO << " * Generate set of tasks workflow\n";
  CheckTaskNames(tasks_, "task");
  if (burst_mode_) CheckTaskNames(beams_, "beam");
  // The base directory's last component begins every task directory name,
  // and so every task target and "cd" line.
  const STRING base = LastComponent(workflow_base_directory_);
  if (tasks_.GetSize() != 0) CheckName(base, "base directory");
  // The longest entries the names become, "<base>_<task>" and in burst mode
  // the beam directory "<base>_<task>_<beam>" in it, within the file
  // system's bound before anything is made.
  const long longest = LongestName(workflow_base_directory_);
  for (int i = tasks_.GetFirst(); i <= tasks_.GetLast(); ++i) {
    const std::string task = std::string(base.data) + "_" + tasks_[i].data;
    // With base STACKING, task s1 and beam b1 the entries are "STACKING_s1" with 11 characters and
    // "STACKING_s1_b1" with 14. The second arises in the nested run, whose base is the first.
    CheckEntryLength(tasks_[i], task, "task", longest);
    if (burst_mode_)
      for (int b = beams_.GetFirst(); b <= beams_.GetLast(); ++b)
        CheckEntryLength(beams_[b], task + "_" + beams_[b].data, "beam", longest);
  }
  const STRING& up = W::PARENT_DIRECTORY;
  const int workflow = workflow_type_.id;
  const int secondary = secondary_workflow_.id;
  // True only in a nested run: workflow_type_ is then QOV_BEAM_PROCESSING, and secondary_workflow_
  // holds the step the outer run was made for.
  const bool beam_processing = workflow == WorkflowType::QOV_BEAM_PROCESSING;
  const bool stacking = workflow == WorkflowType::QOV_STACKING;
  const bool beam_stacking = beam_processing && secondary == WorkflowType::QOV_STACKING;
  const int first = tasks_.GetFirst();
  const int last = tasks_.GetLast();

  GoToDirectory(workflow_base_directory_);

  if (!beam_processing) {
    GoToDirectory(W::INPUT);
    STRING input;
    if (workflow == WorkflowType::QOV_IMPORT || workflow == WorkflowType::QOV_MINI_STACKING || workflow == WorkflowType::QOV_PSEUDO_STACKING)
      input = up / up / W::INPUT;
    else if (stacking)
      input = DetectInputDirectory();
    else
      input = up / up / W::DATA;
    global_log << INFO << "   - Input directory " << input.data << "\n";
    // INPUT/s1 then points to ../../DATA/s1, for example. The target is not looked at, so it may
    // still be missing.
    for (int i = first; i <= last; ++i) MakeSymbolicLink(tasks_[i], input / tasks_[i]);
    GoToDirectory(up);
  }

  // Copied for its bounds, so that one index serves both arrays; the loop replaces the names.
  ARRAY<STRING> directories(tasks_);
  for (int i = first; i <= last; ++i) directories[i] = base + STRING("_") + tasks_[i];

  // Steps in this group get a real INPUT directory with a link named after the task, so files are
  // found under INPUT/<task>/. For the others INPUT itself is the link, and the files lie directly
  // under INPUT/.
  const bool group_b = workflow == WorkflowType::QOV_IMPORT || stacking || workflow == WorkflowType::QOV_PSEUDO_STACKING ||
                       workflow == WorkflowType::QOV_MINI_STACKING || workflow == WorkflowType::QOV_APS_ESTIMATION ||
                       workflow == WorkflowType::QOV_CLUSTER_EXPANSION || workflow == WorkflowType::QOV_APS_REESTIMATION ||
                       workflow == WorkflowType::QOV_FINAL_ESTIMATION || workflow == WorkflowType::QOV_FORMAT_AND_VISU ||
                       (beam_processing && (secondary == WorkflowType::QOV_STACKING || secondary == WorkflowType::QOV_PSEUDO_STACKING));
  const STRING makefiles = up / W::MAKEFILES;
  const STRING bm = W::BM_SUFFIX;
  for (int i = first; i <= last; ++i) {
    const STRING& task = tasks_[i];
    if (!group_b) {
      MakeDirectoryWithBasicStructure(directories[i], W::EMPTY, true, up / W::INPUT / task);
      GoToDirectory(directories[i]);
    } else {
      MakeDirectoryWithBasicStructure(directories[i], W::EMPTY, false, W::EMPTY);
      GoToDirectory(directories[i]);
      GoToDirectory(W::INPUT);
      MakeSymbolicLink(task, up / up / W::INPUT / task);
      GoToDirectory(up);
      // Without burst mode the coregistration belongs to the scene. In burst mode it is done per
      // beam, so the directory is made in the beam directories by the nested run.
      if (!burst_mode_ && stacking) MakeDirectoryWithBasicStructure(W::COREGISTER, W::EMPTY, false, W::EMPTY);
      if (beam_stacking) {
        MakeDirectoryWithBasicStructure(W::COREGISTER, W::EMPTY, true, up / W::INPUT);
        MakeDirectory(W::DATA / W::SUBBAND_HIGH);
        MakeDirectory(W::DATA / W::SUBBAND_LOW);
      }
      if (stacking) {
        MakeDirectoryWithBasicStructure(W::DELTAK, W::EMPTY, false, W::EMPTY);
        MakeDirectory(W::DELTAK / W::DATA / W::SUBBAND_HIGH);
        MakeDirectory(W::DELTAK / W::DATA / W::SUBBAND_LOW);
        // From DELTAK/INPUT two steps up are the task directory, so MASTER is taken from the
        // task's INPUT and PRE_PROC leads to the task's DATA.
        MakeSymbolicLink(W::DELTAK / W::INPUT / W::MASTER, up / up / W::INPUT / W::MASTER);
        MakeSymbolicLink(W::DELTAK / W::INPUT / W::PRE_PROC, up / up / W::DATA);
        MakeDirectoryWithBasicStructure(W::GEODETIC_CORRECTIONS, W::EMPTY, true, up / W::INPUT);
        MakeDirectory(W::DATA / W::SLAVE);
        MakeDirectory(W::DATA / W::GECO);
      }
    }

    STRING own;
    if (beam_processing) {
      // A nested run copies from the MAKEFILES of the task directory. The outer run has put the
      // BM_SUFFIX Makefile there, which is why it fills all task directories before it starts a
      // nested run.
      own = makefiles / (secondary_workflow_.GetName(1) + bm);
    } else {
      own = makefiles / workflow_type_.GetName(1);
      if (burst_mode_ && (workflow == WorkflowType::QOV_OVERSAMPLE || stacking || workflow == WorkflowType::QOV_PSEUDO_STACKING)) own += bm;
    }
    // The order tree puts no Makefile named after the step into MINI_STACKING, so there is nothing
    // to copy for it.
    if (workflow != WorkflowType::QOV_MINI_STACKING) CopyFile(own, W::MAKEFILES);
    if (stacking) {
      if (burst_mode_)
        CopyFile(makefiles / (W::QOV_COREGISTER + bm), W::MAKEFILES);
      else
        CopyFile(makefiles / W::QOV_COREGISTER, W::COREGISTER / W::MAKEFILES);
    }
    if (beam_stacking) CopyFile(makefiles / (W::QOV_COREGISTER + bm), W::COREGISTER / W::MAKEFILES);
    if (stacking) {
      if (burst_mode_) {
        CopyFile(makefiles / (W::QOV_DELTAK + bm), W::MAKEFILES);
        // In burst mode the scene's own DELTAK directory runs the SCENE_PREFIX Makefile, while the
        // beams get the BM_SUFFIX one.
        CopyFile(makefiles / (W::SCENE_PREFIX + W::QOV_DELTAK), W::DELTAK / W::MAKEFILES);
      } else {
        CopyFile(makefiles / W::QOV_DELTAK, W::DELTAK / W::MAKEFILES);
      }
    }
    if (beam_stacking) CopyFile(makefiles / (W::QOV_DELTAK + bm), W::MAKEFILES);
    if (stacking) CopyFile(makefiles / W::QOV_GECO, W::GEODETIC_CORRECTIONS / W::MAKEFILES);
    GoToDirectory(up);
  }

  GoToDirectory(W::MAKEFILES);
  {
    // A nested run passes on the step it was made for, as QOV_BEAM_PROCESSING only tells how this
    // method has to work. It uses SCENE_PREFIX as the dynamic prefix, and the burst run around it
    // uses the same prefix as the static one.
    const WorkflowType& passed = beam_processing ? secondary_workflow_ : workflow_type_;
    const STRING& dynamic_prefix = beam_processing ? W::SCENE_PREFIX : W::DYNAMIC_PREFIX;
    const STRING& static_prefix = !beam_processing && burst_mode_ ? W::SCENE_PREFIX : W::EMPTY;
    DYNAMIC_MAKEFILE writer(directories, passed, dynamic_prefix, static_prefix);
    writer.Generate();
  }
  GoToDirectory(up);

  if (burst_mode_) {
    global_log << INFO << " - Generate beam workflow for each task\n";
    for (int i = first; i <= last; ++i) {
      WORKFLOW_GENERATOR beams;
      // The beams take the place of the tasks and the task directory that of the base directory,
      // relative to the present one. Burst mode is passed as false, which ends the recursion after
      // one level.
      beams.Configure(order_type_, WorkflowType(WorkflowType::QOV_BEAM_PROCESSING), mission_, coregistration_type_,
                      network_inversion_type_, makefile_source_directory_, directories[i], beams_, false,
                      beams_, workflow_type_);
      beams.GenerateWorkflow();
    }
  }

  // Leaves the base directory. After a nested run this is the outer base directory, where the next
  // relative task directory is found.
  GoToDirectory(up);
}
