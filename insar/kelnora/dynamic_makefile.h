// DYNAMIC_MAKEFILE: the Makefile that runs one workflow step over its tasks,
// written into the current directory (the step's MAKEFILES):
//
//     DYNAMIC_MAKEFILE writer(task_directories, workflow, WORK_TREE::DYNAMIC_PREFIX, STRING(""));
//     writer.Generate();  // MAKEFILES/DYNAMIC-QOV-STACKING
//
// The header chain runs before the tasks, one sub-make per task directory
// runs the task's static Makefile, a join rule waits for all of them, the
// tasks' log pools are merged one after the other, and the footer chain ends
// in OK.finish and "all". Every target is a status file, so make reruns
// only what has no OK file yet.
//
// Steps that hang on a pool flag fail when the pool cannot be read at all
// (instead of skipping the step); a missing key or any value but TRUE still
// skips it.
#pragma once

#include <cstdio>
#include <string>

#include "base/types/array.h"
#include "base/types/text.h"
#include "insar/workflow/workflow_enums.h"

class DYNAMIC_MAKEFILE {
public:
  // dynamic_prefix "DYNAMIC-" or "SCENE-"; static_prefix "" or "SCENE-"
  // ("SCENE-" in a "DYNAMIC-" Makefile means burst mode). Logs the
  // configuration.
  DYNAMIC_MAKEFILE(const ARRAY<STRING>& tasks, const WorkflowType& workflow,
                   const STRING& dynamic_prefix, const STRING& static_prefix);
  ~DYNAMIC_MAKEFILE();
  DYNAMIC_MAKEFILE(const DYNAMIC_MAKEFILE&) = delete;
  DYNAMIC_MAKEFILE& operator=(const DYNAMIC_MAKEFILE&) = delete;

  // Writes the whole file (an existing one is replaced). A file that cannot
  // be opened throws ERROR_CAN_NOT_OPEN_FILE, one that cannot be closed
  // ERROR_I_O.
  void Generate();

  const STRING& MakefileName() const { return makefile_name_; }
  const STRING& StaticMakefileName() const { return static_makefile_name_; }

private:
  void OpenFile();
  void CloseFile();
  void WriteEmptyMakefile();
  STRING WriteHeader();
  STRING WriteTasks(const STRING& prerequisite, const STRING& make_argument, const STRING& suffix);
  void WriteFooter(const STRING& previous);

  void WriteCommonHeader();
  void WriteFinish();
  void BeginPcfCopy();
  void EndPcfCopy();
  void LogFooter(const char* title, const STRING& previous);
  // "\tif [ flag of pool ] ; then \\": the pool flag test of a conditional
  // step, failing the recipe when the pool cannot be read.
  void WriteFlagTest(const char* pool, const char* key);
  void WriteFlaggedLine(const char* pool, const char* key, const char* command);
  void WriteFlaggedSubMake(const char* name, const char* prerequisite, const char* pool, const char* key,
                           const std::string& make_command);
  void WriteConditionalSubMake(const char* name, const char* prerequisite, const char* pool, const char* key,
                               const char* directory, const char* makefile);
  void WriteConditionalMerge(const char* name, const char* directory, const char* pool, const char* key);
  enum { NO_PID = 0, WITH_PID = 1, WITH_PROGRAM = 2 };
  void WriteRunRule(const char* name, const char* prerequisite, const char* command, int options,
                    const char* tail = "\n");
  void WriteSceneOutputLinking(const char* previous);
  void WritePackSlave(const char* previous);
  void WriteShortOutputLinking(const char* previous);
  void WriteDolvatriRule();
  void WriteClusterLinking(const char* suffix, const char* prerequisite);
  void WriteAbsoluteCalibrationStep(const char* program, const char* prerequisite);

  STRING WriteStandardHeader();
  void WriteStandardFooter(const STRING& previous);
  STRING WriteStackingHeader();
  void WriteStackingFooter(const STRING& previous);
  STRING WriteBurstModeOversamplingHeader();
  void WriteBurstModeOversamplingFooter(const STRING& previous);
  STRING WriteSceneStackingHeader();
  void WriteSceneStackingFooter(const STRING& previous);
  void WriteScenePseudoStackingFooter(const STRING& previous);
  STRING WriteMiniStackingHeader();
  STRING WriteClusterProcessingHeader();
  void WriteClusterProcessingFooter(const STRING& previous);
  STRING WriteClusterExpansionHeader();
  void WriteClusterExpansionFooter(const STRING& previous);
  STRING WriteFormatAndVisuHeader();
  void WriteFormatAndVisuFooter(const STRING& previous);

  void Put(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool BurstMode() const;
  bool ScenePrefix() const;
  STRING MasterCoregisterMakefile() const;
  STRING MasterDeltakMakefile() const;
  int WorkflowId() const { return workflow_.id; }
  const char* Name() const { return makefile_name_.data; }

  STRING dynamic_prefix_;
  STRING makefile_name_;
  STRING static_prefix_;
  STRING static_makefile_name_;
  ARRAY<STRING> tasks_;
  WorkflowType workflow_;
  std::FILE* file_ = nullptr;
};
