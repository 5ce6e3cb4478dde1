// WORKFLOW_GENERATOR: builds the work tree of a processing order or of one
// workflow step on disk, with the directories, input links, copies of the
// static Makefiles and the dynamic Makefiles that run it:
//
//     WORKFLOW_GENERATOR generator;
//     generator.Configure(order, workflow, mission, coregistration, inversion,
//                         makefiles_dir, base_dir, tasks, burst_mode, beams,
//                         WorkflowType(0));
//     generator.GenerateWorkflow();
//
// The process's working directory is the state the steps share: an order
// tree leaves it in the base directory, a task workflow in the base
// directory's parent. Nothing is rolled back: a failure leaves the tree built
// so far. Paths reach the file system as they are, never through a shell;
// task and beam names, which also become make targets, are checked first.
#pragma once

#include <string>

#include "annotation/qma_enumerations.h"
#include "base/types/array.h"
#include "base/types/text.h"
#include "insar/workflow/workflow_enums.h"

class WORKFLOW_GENERATOR {
public:
  WORKFLOW_GENERATOR();
  ~WORKFLOW_GENERATOR();
  WORKFLOW_GENERATOR(const WORKFLOW_GENERATOR&) = delete;
  WORKFLOW_GENERATOR& operator=(const WORKFLOW_GENERATOR&) = delete;

  // Copies the configuration and logs it. The task list is kept for every
  // workflow but "QOV-ORDER", the beam list only in burst mode.
  void Configure(QMA_QOV::IQOV::OrderType order_type, WorkflowType workflow_type, MissionIDType mission,
                 CoregistrationType coregistration_type, NetworkInversionType network_inversion_type,
                 STRING makefile_source_directory, STRING workflow_base_directory, ARRAY<STRING> tasks,
                 bool burst_mode, ARRAY<STRING> beams, WorkflowType secondary_workflow);
  // The order tree for "QOV-ORDER", the task workflow otherwise.
  void GenerateWorkflow();

  // The primitives the trees are built of. Each failure logs an ALARM line
  // and throws ERROR_I_O.
  static bool PathExists(const STRING& path);
  static void GoToDirectory(const STRING& path);
  // Replaces whatever entry has the link's name.
  static void MakeSymbolicLink(const STRING& link, const STRING& target);
  static void MakeDirectory(const STRING& path);
  // The file (a link is followed) into the directory under its own name,
  // replacing an entry of that name; written beside it and renamed, so a
  // failed copy leaves the old entry.
  static void CopyFile(const STRING& file, const STRING& directory);
  void CopyMakefile(const STRING& name, const STRING& directory);
  // The directory with INPUT (a directory, or a link to input_target), DATA,
  // MAKEFILES, PCF, LOG and FIGURES, and the Makefile unless its name is
  // empty; returns to the calling directory.
  void MakeDirectoryWithBasicStructure(const STRING& directory, const STRING& makefile, bool link_input,
                                       const STRING& input_target);
  static void MakeLinkInMakefilesDir(const STRING& directory, const STRING& link, const STRING& target);

  // Refuses, naming it, a task or beam name that is empty, begins with "-"
  // or holds anything but letters, digits and "._+-": such names reach make
  // targets and recipe lines unquoted.
  // Also refuses a name given twice in the list.
  static void CheckTaskNames(const ARRAY<STRING>& names, const char* what);
  static void CheckName(const STRING& name, const char* what);
  // Refuses, naming it, a name whose entry (the directory or link it
  // becomes) is longer than longest characters.
  static void CheckEntryLength(const STRING& name, const std::string& entry, const char* what, long longest);
  // The longest name the file system of directory takes (NAME_MAX when it
  // does not say).
  static long LongestName(const STRING& directory);

private:
  void GenerateOrderWorkflow();
  void GenerateImportDirectories();
  void GenerateInsarDirectories();
  void GeneratePsiDirectories();
  void GenerateQualityControlDirectories();
  void GenerateOverviewDirectories();
  void GenerateMissionImport();
  void GenerateTaskWorkflow();
  STRING DetectInputDirectory();

  QMA_QOV::IQOV::OrderType order_type_;
  WorkflowType workflow_type_;
  MissionIDType mission_;
  CoregistrationType coregistration_type_;
  NetworkInversionType network_inversion_type_;
  STRING makefile_source_directory_;
  STRING workflow_base_directory_;
  ARRAY<STRING> tasks_;
  bool burst_mode_ = false;
  ARRAY<STRING> beams_;
  WorkflowType secondary_workflow_;
};
