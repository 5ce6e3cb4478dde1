/*
 * Writes a makefile that runs one static makefile in each task directory, with preparing rules
 * before the tasks and closing rules after them. The constructor fixes the makefile names;
 * Generate opens the file and calls WriteHeader, WriteTasks and WriteFooter, which print through
 * Put into the shared file_. Header and tasks each return the OK target of their last rule, and
 * the next part uses it as its prerequisite, which is what ties the parts together. The workflow
 * id and the two prefixes choose among the header and footer variants, and a header and its footer
 * must fit each other. Steps mark their state with files named OK.step and ERROR.step.
 */
#include "insar/kelnora/dynamic_makefile.h"

#include <cstdarg>
#include <string>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/workflow/work_tree_names.h"

namespace {

// Compares the characters, not the pointers, by way of std::string; neither data pointer may be
// null.
bool Same(const STRING& a, const STRING& b) { return std::string(a.data) == b.data; }

}  // namespace

DYNAMIC_MAKEFILE::DYNAMIC_MAKEFILE(const ARRAY<STRING>& tasks, const WorkflowType& workflow,
                                   const STRING& dynamic_prefix, const STRING& static_prefix)
    : dynamic_prefix_(dynamic_prefix), static_prefix_(static_prefix), tasks_(tasks), workflow_(workflow) {
  makefile_name_ = dynamic_prefix_ + workflow_.GetName(1);
  // The tasks of a mini stacking run a makefile that was itself generated, so its name takes the
  // dynamic prefix and the stacking workflow. WriteMiniStackingHeader writes the rules that call
  // the generator for each task before that makefile is run.
  if (WorkflowId() == WorkflowType::QOV_MINI_STACKING)
    static_makefile_name_ = dynamic_prefix_ + WorkflowType(WorkflowType::QOV_STACKING).GetName(1);
  else
    static_makefile_name_ = static_prefix_ + workflow_.GetName(1);
  // Only the static name gets the suffix; the name of the generated file stays dynamic prefix plus
  // workflow name.
  if (ScenePrefix()) static_makefile_name_ += WORK_TREE::BM_SUFFIX;

  global_log << INFO << "Dynamic makefile configuration initialized with config:            \n";
  global_log << INFO << " * Static makefile       : " << static_makefile_name_.data << "\n";
  global_log << INFO << " * Dynamic makeiles      : " << makefile_name_.data << "\n";
  global_log << INFO << " * Number of tasks       : " << tasks_.GetSize() << "\n";
  // An empty list has no first or last element to show. The list may start at any subscript, hence
  // GetFirst and GetLast here and in the loops below.
  if (tasks_.GetSize() != 0) {
    global_log << INFO << "                - from   : " << tasks_[tasks_.GetFirst()].data << "\n";
    global_log << INFO << "                - to     : " << tasks_[tasks_.GetLast()].data << "\n";
  }
  global_log << INFO << "...................................................................\n";
}

DYNAMIC_MAKEFILE::~DYNAMIC_MAKEFILE() {}

// Looks at the dynamic prefix, that is at the name of the makefile being written. It selects whole
// header and footer variants in WriteHeader and WriteFooter.
bool DYNAMIC_MAKEFILE::ScenePrefix() const { return Same(dynamic_prefix_, WORK_TREE::SCENE_PREFIX); }

// Looks at the static prefix, that is at the makefiles the tasks run. It is independent of
// ScenePrefix and switches single rules inside the stacking header and footer, and the names of
// the two master makefiles.
bool DYNAMIC_MAKEFILE::BurstMode() const { return Same(static_prefix_, WORK_TREE::SCENE_PREFIX); }

// WriteStackingHeader uses this one name both for the file under MAKEFILES and for the OK and
// ERROR files of the step, so the suffix changes them together.
STRING DYNAMIC_MAKEFILE::MasterCoregisterMakefile() const {
  return BurstMode() ? WORK_TREE::QOV_MASTER_COREGISTER + WORK_TREE::BM_SUFFIX : WORK_TREE::QOV_MASTER_COREGISTER;
}

STRING DYNAMIC_MAKEFILE::MasterDeltakMakefile() const {
  return BurstMode() ? WORK_TREE::QOV_MASTER_DELTAK + WORK_TREE::BM_SUFFIX : WORK_TREE::QOV_MASTER_DELTAK;
}

// The text goes through printf formatting first and make later. "$$flag" reaches the file
// unchanged, and make then hands the shell "$flag", while "$(MAKE)" is expanded by make itself. A
// literal percent sign in a format would have to be doubled. Write errors are not looked at here:
// they stay in the stream's error flag until CloseFile. file_ must be open.
void DYNAMIC_MAKEFILE::Put(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(file_, format, args);
  va_end(args);
}

// The caller gets either a closed, complete file or an exception; in both cases file_ is null
// afterwards. A list without tasks still gives a makefile with the goal "all". The tasks are
// written with make goal "all" and no suffix, which is the full pass.
void DYNAMIC_MAKEFILE::Generate() {
  global_log << INFO << " * Dynamic makefile generation.\n";
  // Stands outside the try block: if it throws, there is no open stream that the handler could
  // close.
  OpenFile();
  try {
    if (tasks_.GetSize() != 0) {
      const STRING header = WriteHeader();
      const STRING tasks = WriteTasks(header, STRING("all"), STRING(""));
      WriteFooter(tasks);
    } else {
      WriteEmptyMakefile();
    }
  } catch (...) {
    // The first error is what the caller must see, so the result of this close is ignored. What
    // was written so far stays on disk.
    std::fclose(file_);
    file_ = nullptr;
    throw;
  }
  CloseFile();
}

void DYNAMIC_MAKEFILE::OpenFile() {
  global_log << DEBUG << "   - open file : " << Name() << "\n";
  // Mode "w" empties an existing makefile of the same name at once, before any rule is written.
  file_ = std::fopen(Name(), "w");
  if (file_ == nullptr) {
    global_log << ALARM << "* Error, not possible to open file " << Name() << " for writting \n";
    throw ERROR_CAN_NOT_OPEN_FILE();
  }
}

void DYNAMIC_MAKEFILE::CloseFile() {
  global_log << DEBUG << "   - close file \n";
  // The error flag has to be read before fclose, which ends the stream's life. fclose needs its
  // own test because it flushes the last buffer, and a full disk may show only then. file_ is
  // cleared before the throw, and Generate calls this outside its try block, so the stream is not
  // closed twice.
  const bool failed = std::ferror(file_) != 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed || !closed) {
    global_log << ALARM << "* Error, not possible to close file " << Name() << " for writting \n";
    throw ERROR_I_O();
  }
}

void DYNAMIC_MAKEFILE::WriteCommonHeader() {
  Put("###################################################################################\n");
  Put("#      Dynamically Generated Makefile : %s \n", Name());
  Put("###################################################################################\n");
  Put("\n");
  Put("OK.start :\n");
  Put("\ttouch ERROR.start\n");
  Put("\techo \"INFO  : start  : ..........................................\"\n");
  Put("\techo \"INFO  : start  : start %s\"\n", Name());
  Put("\techo \"INFO  : start  : ..........................................\"\n");
  Put("\trm -rf ERROR.start\n");
  Put("\techo \"0\" > OK.start\n");
  Put("\n");
}

// The rule that copies the control files into PCF, around its copies.
void DYNAMIC_MAKEFILE::BeginPcfCopy() {
  // Leaves the rule open: the caller adds its cp lines and then calls EndPcfCopy. If a copy fails,
  // make stops the recipe there, so ERROR.pcf_copy stays and OK.pcf_copy is not written.
  Put("OK.pcf_copy : OK.start\n");
  Put("\ttouch ERROR.pcf_copy\n");
}

void DYNAMIC_MAKEFILE::EndPcfCopy() {
  Put("\trm -rf ERROR.pcf_copy\n");
  Put("\techo \"0\" > OK.pcf_copy\n");
  Put("\n");
}

// Lines 2 to 10 of the finish block, after its first line.
void DYNAMIC_MAKEFILE::WriteFinish() {
  // These lines are the recipe of the rule line printed just before, so the caller must have ended
  // with "OK.finish : ..." and put nothing in between. The goal "all" is defined here, which makes
  // this the last call of each footer.
  Put("\ttouch ERROR.finish\n");
  Put("\techo \"INFO  : finish : ..........................................\"\n");
  Put("\techo \"INFO  : finish : done %s\"\n", Name());
  Put("\techo \"INFO  : finish : ..........................................\"\n");
  Put("\trm -rf ERROR.finish\n");
  Put("\techo \"0\" > OK.finish\n");
  Put("\n");
  Put("all: OK.finish\n");
  Put("\n");
}

void DYNAMIC_MAKEFILE::LogFooter(const char* title, const STRING& previous) {
  global_log << DEBUG << title;
  global_log << DEBUG << "     * previous task : " << previous.data << "\n";
}

// probinet prints nothing and fails both for a pool it cannot open and for
// a missing key. Only the first must stop the chain: a readable pool without
// the key (or with any value but TRUE) skips the step.
void DYNAMIC_MAKEFILE::WriteFlagTest(const char* pool, const char* key) {
  // Leaves a shell "if" open: the caller adds commands ending in a semicolon and a backslash, and
  // closes it with "fi". For a readable pool without the key, flag is empty, the -r test succeeds
  // and the comparison with 0 fails, so the commands are skipped. For an unreadable pool, exit 1
  // fails the recipe line and make stops.
  Put("\tflag=`$(IQOV_BIN)/probinet %s %s` || [ -r %s ] || exit 1 ; \\\n", pool, key, pool);
  Put("\tif [ \"$$flag\" = 0 ] ; then \\\n");
}

// One recipe line that runs the command only when the pool's flag is TRUE.
void DYNAMIC_MAKEFILE::WriteFlaggedLine(const char* pool, const char* key, const char* command) {
  // The shell "if" returns the status of the command it ran, so a failing command fails the recipe
  // line. When the flag is not set it returns 0 and the rule goes on.
  WriteFlagTest(pool, key);
  Put("\t    %s ; \\\n", command);
  Put("\tfi ;\n");
}

// A step that runs a static Makefile (make_command) when the pool's flag is
// TRUE, and otherwise only writes its OK file. make -n runs every line that
// starts a sub-make: that line starts only the sub-make, each of the
// others makes or removes one file, and the flag is read again on each.
void DYNAMIC_MAKEFILE::WriteFlaggedSubMake(const char* name, const char* prerequisite, const char* pool,
                                           const char* key, const std::string& make_command) {
  Put("OK.%s : %s\n", name, prerequisite);
  // For the name "geodetic_corrections" the recipe becomes three flagged lines, which touch the
  // ERROR file, run the sub-make and remove the ERROR file, and then one plain line that writes
  // the OK file. If the sub-make fails, the last two are not reached and the ERROR file stays. The
  // temporary strings live until the call returns, so passing their c_str() is valid.
  WriteFlaggedLine(pool, key, ("touch ERROR." + std::string(name)).c_str());
  WriteFlaggedLine(pool, key, make_command.c_str());
  WriteFlaggedLine(pool, key, ("rm -rf ERROR." + std::string(name)).c_str());
  Put("\techo \"0\" > OK.%s\n", name);
  Put("\n");
}

// A step that runs a static Makefile in its own directory when the pool's
// flag is TRUE, and otherwise only writes its OK file.
void DYNAMIC_MAKEFILE::WriteConditionalSubMake(const char* name, const char* prerequisite, const char* pool,
                                               const char* key, const char* directory, const char* makefile) {
  // The && keeps make from starting in the wrong place when the directory can't be entered. make
  // gives each recipe line its own shell, so the cd has no effect on the lines after it.
  WriteFlaggedSubMake(name, prerequisite, pool, key,
                      std::string("cd ") + directory + " && $(MAKE) -s -f MAKEFILES/" + makefile + " all");
}

// The merge of that step's log pool, under the same condition.
void DYNAMIC_MAKEFILE::WriteConditionalMerge(const char* name, const char* directory, const char* pool,
                                             const char* key) {
  // Waits for the step itself, whose software.pp in the given directory is what gets merged. The
  // pool and key must be the ones given to the step, so that both are run or skipped together. The
  // else branch writes the OK file, so rules that depend on the merge can follow a skipped step
  // too.
  Put("OK.summaven.%s : OK.%s\n", name, name);
  WriteFlagTest(pool, key);
  Put("\t    $(IQOV_BIN)/summaven \\\n");
  Put("\t                               -pid             summaven.%s \\\n", name);
  Put("\t                               -lfn     LOG/log.summaven.%s \\\n", name);
  Put("\t                               -BASE_LOG_POOL   software.pp \\\n");
  Put("\t                               -ADD_LOG_POOL    %s/software.pp \\\n", directory);
  Put("\t                               -PREFIX          %s/ \\\n", directory);
  Put("\t                               -ADD_PREFIX      yes ; \\\n");
  Put("\telse \\\n");
  Put("\t    echo \"0\" > OK.summaven.%s ; \\\n", name);
  Put("\tfi ;\n");
  Put("\n");
}

// A rule that runs one program on PCF/pcf.<name> with its log in
// LOG/log.<name>, one option a line; tail is what follows the log option
// (further options, further commands) and ends its line.
void DYNAMIC_MAKEFILE::WriteRunRule(const char* name, const char* prerequisite, const char* command, int options,
                                    const char* tail) {
  // One name serves as target, control file, log file and, if asked for, -PROGRAM or -pid.
  // "volfrin.stack" with WITH_PID gives the target OK.volfrin.stack, "-pid volfrin.stack",
  // PCF/pcf.volfrin.stack and LOG/log.volfrin.stack. The header must have copied that control file
  // into PCF. The recipe has no OK or ERROR lines of its own.
  Put("OK.%s : %s\n", name, prerequisite);
  Put("\t%s \\\n", command);
  if ((options & WITH_PROGRAM) != 0) Put("\t                               -PROGRAM     %s \\\n", name);
  if ((options & WITH_PID) != 0) Put("\t                               -pid         %s \\\n", name);
  Put("\t                               -pcf PCF/pcf.%s \\\n", name);
  // tail follows the log name directly, so one that adds options has to begin with a blank, a
  // backslash and a newline. It is printed as an argument, not as a format, so a percent sign in
  // it needs no doubling.
  Put("\t                               -lfn LOG/log.%s%s", name, tail);
  Put("\n");
}

// The output linking of the scene-level and cluster Makefiles, one option a
// line, and the finish rule's first line.
void DYNAMIC_MAKEFILE::WriteSceneOutputLinking(const char* previous) {
  // Ends with an open finish rule: WriteFinish must be the next call. The control file
  // pcf.penvarro plus the makefile name has to be among the header's copies.
  const std::string name = std::string("penvarro.") + Name();
  WriteRunRule(name.c_str(), previous, "$(IQOV_SCRIPTS)/penvarro.csh", WITH_PID);
  Put("OK.finish : OK.penvarro.%s\n", Name());
}

// The slave's input linked into DATA, after the last step of a scene.
void DYNAMIC_MAKEFILE::WritePackSlave(const char* previous) {
  Put("OK.pack_slave : %s\n", previous);
  Put("\ttouch   ERROR.pack_slave\n");
  // ln -s does not replace what is already there, so an old DATA/SLAVE has to go first. The link
  // text is read from inside DATA, hence the leading "../".
  Put("\trm -rf  DATA/SLAVE\n");
  Put("\tln -s   ../INPUT/SLAVE DATA/SLAVE\n");
  Put("\trm -rf  ERROR.pack_slave\n");
  Put("\ttouch   OK.pack_slave\n");
  Put("\n");
}

// The output linking of the standard and stacking Makefiles, all options on
// one line, and the finish rule's first line.
void DYNAMIC_MAKEFILE::WriteShortOutputLinking(const char* previous) {
  // Like WriteSceneOutputLinking, this leaves the finish rule open for WriteFinish and needs the
  // penvarro control file that the header copied.
  Put("OK.penvarro.%s : %s\n", Name(), previous);
  Put("\t$(IQOV_SCRIPTS)/penvarro.csh -pcf PCF/pcf.penvarro.%s -pid penvarro.%s -lfn LOG/log.penvarro.%s\n",
      Name(), Name(), Name());
  Put("\n");
  Put("OK.finish : OK.penvarro.%s\n", Name());
}

// The cluster set-up that the cluster headers end with.
void DYNAMIC_MAKEFILE::WriteDolvatriRule() {
  // The three headers that call this return "OK.dolvatri." plus makefile_name_ as the prerequisite
  // for the tasks. That text and the target printed here have to stay equal, or make would find no
  // rule for it.
  Put("OK.dolvatri.%s : OK.pcf_copy\n", Name());
  Put("\t$(IQOV_SCRIPTS)/dolvatri.csh \\\n");
  Put("\t                               -pid dolvatri.%s \\\n", Name());
  Put("\t                               -pcf PCF/pcf.dolvatri.%s \\\n", Name());
  Put("\t                               -lfn LOG/log.dolvatri.%s\n", Name());
  Put("\n");
}

// The linking of the cluster results, under the Makefile name and a
// variant suffix.
void DYNAMIC_MAKEFILE::WriteClusterLinking(const char* suffix, const char* prerequisite) {
  // The suffix goes into the target, the control file and the log alike: "-2" gives a second,
  // separate linking step that reads its own pcf file ending in "-2".
  const std::string name = std::string("ostrivel.") + Name() + suffix;
  WriteRunRule(name.c_str(), prerequisite, "$(IQOV_SCRIPTS)/ostrivel.csh", WITH_PID);
}

// A step of the absolute calibration: the analysis program when the marker
// file exists, otherwise only the OK file.
void DYNAMIC_MAKEFILE::WriteAbsoluteCalibrationStep(const char* program, const char* prerequisite) {
  // The marker file is looked for when the recipe runs, not when this makefile is written, and
  // only its existence counts. The backslashes make the whole "if" one shell command, which is why
  // the last option line ends in a semicolon before "else".
  Put("OK.%s.absolute_calibration : %s\n", program, prerequisite);
  Put("\tif [ -f OPTION.do_absolute_calibration ] ; then \\\n");
  Put("\t    $(IQOV_SCRIPTS)/sarvenot.csh \\\n");
  Put("\t                               -PROGRAM     %s \\\n", program);
  Put("\t                               -pid         %s.absolute_calibration \\\n", program);
  Put("\t                               -pcf PCF/pcf.%s.absolute_calibration \\\n", program);
  Put("\t                               -lfn LOG/log.%s.absolute_calibration ; \\\n", program);
  Put("\telse \\\n");
  Put("\t    echo \"0\" > OK.%s.absolute_calibration ; \\\n", program);
  Put("\tfi ;\n");
  Put("\n");
}

// Has the same OK.start, OK.finish and "all" as a full makefile, so it can be run in the same way.
void DYNAMIC_MAKEFILE::WriteEmptyMakefile() {
  global_log << DEBUG << "   - write empty makefile \n";
  WriteCommonHeader();
  Put("OK.finish : OK.start\n");
  WriteFinish();
}

// Returns the target that the tasks wait for. A workflow without a case of its own gets the
// standard header. Each header copies the control files that the rules of the matching footer
// read, so a change in one switch has to be checked against WriteFooter.
STRING DYNAMIC_MAKEFILE::WriteHeader() {
  switch (WorkflowId()) {
    case WorkflowType::QOV_OVERSAMPLE:
      return ScenePrefix() ? WriteBurstModeOversamplingHeader() : WriteStandardHeader();
    case WorkflowType::QOV_STACKING:
    case WorkflowType::QOV_PSEUDO_STACKING:
      return ScenePrefix() ? WriteSceneStackingHeader() : WriteStackingHeader();
    case WorkflowType::QOV_MINI_STACKING:
      return WriteMiniStackingHeader();
    case WorkflowType::QOV_APS_ESTIMATION:
    case WorkflowType::QOV_APS_REESTIMATION:
    case WorkflowType::QOV_FINAL_ESTIMATION:
      return WriteClusterProcessingHeader();
    case WorkflowType::QOV_CLUSTER_EXPANSION:
      return WriteClusterExpansionHeader();
    case WorkflowType::QOV_FORMAT_AND_VISU:
      return WriteFormatAndVisuHeader();
    default:
      return WriteStandardHeader();
  }
}

// The cases differ from those in WriteHeader. Stacking and pseudo stacking share their headers but
// not their footers, and mini stacking, which has its own header, ends in the standard footer
// through the default. previous is the last merge target from WriteTasks.
void DYNAMIC_MAKEFILE::WriteFooter(const STRING& previous) {
  switch (WorkflowId()) {
    case WorkflowType::QOV_OVERSAMPLE:
      if (ScenePrefix())
        WriteBurstModeOversamplingFooter(previous);
      else
        WriteStandardFooter(previous);
      return;
    case WorkflowType::QOV_STACKING:
      if (ScenePrefix())
        WriteSceneStackingFooter(previous);
      else
        WriteStackingFooter(previous);
      return;
    case WorkflowType::QOV_PSEUDO_STACKING:
      if (ScenePrefix())
        WriteScenePseudoStackingFooter(previous);
      else
        WriteStandardFooter(previous);
      return;
    case WorkflowType::QOV_APS_ESTIMATION:
    case WorkflowType::QOV_APS_REESTIMATION:
    case WorkflowType::QOV_FINAL_ESTIMATION:
      WriteClusterProcessingFooter(previous);
      return;
    case WorkflowType::QOV_CLUSTER_EXPANSION:
      WriteClusterExpansionFooter(previous);
      return;
    case WorkflowType::QOV_FORMAT_AND_VISU:
      WriteFormatAndVisuFooter(previous);
      return;
    default:
      WriteStandardFooter(previous);
      return;
  }
}

// Writes three groups of rules: one per task that runs the static makefile with the given goal, a
// join of them, and one merge of each task's log pool. The tasks share one prerequisite and don't
// depend on each other, so make may run them in parallel. suffix keeps the targets of a second
// pass in the same makefile apart: task T gives OK.T in the full pass and OK.T_coreg_est in the
// estimation pass.
STRING DYNAMIC_MAKEFILE::WriteTasks(const STRING& prerequisite, const STRING& make_argument,
                                    const STRING& suffix) {
  global_log << DEBUG << "   - write tasks \n";
  const char* s = suffix.data;
  // The list must not be empty, which Generate sees to: the join rule below opens with a continued
  // line and needs at least one task after it.
  const int first = tasks_.GetFirst();
  const int last = tasks_.GetLast();
  for (int i = first; i <= last; ++i) {
    const char* t = tasks_[i].data;
    Put("OK.%s%s : %s\n", t, s, prerequisite.data);
    Put("\ttouch ERROR.%s%s\n", t, s);
    Put("\tcd %s;  $(MAKE) -s -f MAKEFILES/%s %s\n", t, static_makefile_name_.data, make_argument.data);
    Put("\trm -rf ERROR.%s%s\n", t, s);
    Put("\techo \"0\" > OK.%s%s\n", t, s);
    Put("\n");
  }
  const STRING join = STRING("OK.join") + suffix;
  Put("%s : \\\n", join.data);
  // The last task gets no backslash; with one, the echo line below would be read as part of the
  // prerequisites.
  for (int i = first; i <= last; ++i) Put(i < last ? "\tOK.%s%s\\\n" : "\tOK.%s%s\n", tasks_[i].data, s);
  Put("\techo \"0\" > %s\n", join.data);
  Put("\n");
  STRING previous = join;
  // The merges form a chain, since each names the same base log pool and two at once could
  // collide. Tasks A and B without suffix give OK.join, then OK.summaven.A, then OK.summaven.B,
  // and the last one is returned.
  for (int i = first; i <= last; ++i) {
    const char* t = tasks_[i].data;
    const STRING name = STRING("summaven.") + tasks_[i] + suffix;
    Put("OK.%s : %s\n", name.data, previous.data);
    Put("\t$(IQOV_BIN)/summaven \\\n");
    Put("\t                               -pid             %s \\\n", name.data);
    Put("\t                               -lfn     LOG/log.%s \\\n", name.data);
    Put("\t                               -BASE_LOG_POOL   software.pp \\\n");
    Put("\t                               -ADD_LOG_POOL    %s/software.pp \\\n", t);
    Put("\t                               -PREFIX          %s/ \\\n", t);
    Put("\t                               -ADD_PREFIX      yes\n");
    Put("\n");
    previous = STRING("OK.") + name;
  }
  return previous;
}

// The standard footer runs a single program, penvarro, so its control file is the only one needed.
// The tasks start as soon as it is copied.
STRING DYNAMIC_MAKEFILE::WriteStandardHeader() {
  global_log << DEBUG << "   - write standard header \n";
  WriteCommonHeader();
  BeginPcfCopy();
  Put("\tcp $(IQOV_PCF)/pcf.penvarro.%s PCF\n", Name());
  EndPcfCopy();
  return STRING("OK.pcf_copy");
}

void DYNAMIC_MAKEFILE::WriteStandardFooter(const STRING& previous) {
  LogFooter("   - write standard footer \n", previous);
  WriteShortOutputLinking(previous.data);
  WriteFinish();
}

// The text of a work tree name, for the format arguments below.
#define TREE(NAME) WORK_TREE::NAME.data

// The option of the programs that read the antenna calibration pools.
#define CAL_POOLS " \\\n\t                               -PATH_TO_CAL_POOLS $(IQOV_ETC)/antenna_calibration\n"

// Prepares the master before any task starts: a chain of single programs from hasmerod to
// rimpolast, the coregistration makefile, then the two steps that depend on flags in
// insar_pool.pp. In burst mode some programs are replaced by their mosaick variants and marlocet
// becomes a set of shell commands. Each name passed to WriteRunRule needs its pcf file among the
// copies, under the same condition.
STRING DYNAMIC_MAKEFILE::WriteStackingHeader() {
  global_log << DEBUG << "   - write stacking header \n";
  const bool burst = BurstMode();
  const STRING M = MasterCoregisterMakefile();
  const STRING K = MasterDeltakMakefile();
  WriteCommonHeader();
  BeginPcfCopy();
  Put("\tcp $(IQOV_PCF)/pcf.hasmerod PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.altavent PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.marlocet PCF\n");
  if (!burst) Put("\tcp $(IQOV_PCF)/pcf.quostra PCF\n");
  if (!burst) Put("\tcp $(IQOV_PCF)/pcf.nomabrel.master PCF\n");
  // Copied under the plain name, so that one quostra rule further down serves both modes.
  if (burst) Put("\tcp $(IQOV_PCF)/pcf.quostra.burst_mode PCF/pcf.quostra\n");
  if (burst) Put("\tcp $(IQOV_PCF)/pcf.brenvola.master_mosaick PCF\n");
  if (burst) Put("\tcp $(IQOV_PCF)/pcf.nomabrel.master_mosaick PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.pellidor.master PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.geocode.master PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.lumbrast.master PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.rimpolast PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.elvastro PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.volfrin.stack PCF\n");
  if (burst) Put("\tcp $(IQOV_PCF)/pcf.brastoven PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.penvarro.%s PCF\n", Name());
  EndPcfCopy();
  WriteRunRule("hasmerod", "OK.pcf_copy", "$(IQOV_SCRIPTS)/hasmerod.csh", NO_PID);
  WriteRunRule("altavent", "OK.hasmerod", "$(IQOV_BIN)/altavent", NO_PID);
  WriteRunRule("quostra", "OK.altavent", "$(IQOV_BIN)/quostra", NO_PID);
  if (!burst)
    WriteRunRule("marlocet", "OK.quostra", "$(IQOV_BIN)/marlocet", NO_PID);
  else {
    // In burst mode this step runs no program: it builds the master directory under DATA out of
    // links to the entries of INPUT/MASTER_ORIGINAL. The name marlocet stays, so elvastro can wait
    // for the same target in both modes.
    Put("OK.marlocet : OK.quostra\n");
    Put("\ttouch ERROR.marlocet\n");
    // A directory left from an earlier run would make the mkdir below fail.
    Put("\tif [ -d DATA/%s ] ; then \\\n", TREE(MASTER));
    Put("\t  rm -r DATA/%s; \\\n", TREE(MASTER));
    Put("\tfi\n");
    Put("\tmkdir DATA/%s\n", TREE(MASTER));
    Put("\tfor filename in `ls INPUT/MASTER_ORIGINAL`; do \\\n");
    Put("\t   ln -s ../../INPUT/MASTER_ORIGINAL/$$filename DATA/%s/$$filename; \\\n", TREE(MASTER));
    // ppool_1.dat is linked like the rest but gets no sub-directories. For the other entries the
    // mkdir calls go through the link just made, so each entry has to be a directory.
    Put("\t   if [ \"$$filename\" != \"ppool_1.dat\" ] ; then \\\n");
    Put("\t       mkdir DATA/%s/$$filename/%s; \\\n", TREE(MASTER), TREE(SUBBAND_HIGH));
    Put("\t       mkdir DATA/%s/$$filename/%s; \\\n", TREE(MASTER), TREE(SUBBAND_LOW));
    Put("\t       mkdir DATA/%s/$$filename/%s/bursts; \\\n", TREE(MASTER), TREE(SUBBAND_HIGH));
    Put("\t       mkdir DATA/%s/$$filename/%s/bursts; \\\n", TREE(MASTER), TREE(SUBBAND_LOW));
    Put("\t   fi ; \\\n");
    Put("\tdone\n");
    Put("\trm -rf ERROR.marlocet\n");
    Put("\techo \"0\" > OK.marlocet\n");
    Put("\n");
  }
  WriteRunRule("elvastro", "OK.marlocet", "$(IQOV_BIN)/elvastro", NO_PID);
  if (!burst) {
    WriteRunRule("nomabrel.master", "OK.elvastro", "$(IQOV_BIN)/nomabrel", WITH_PID, CAL_POOLS);
  } else {
    // The trailing backslash joins the blank line that ends the rule.
    WriteRunRule("brenvola.master_mosaick", "OK.elvastro", "$(IQOV_BIN)/brenvola", WITH_PID, " \\\n");
    WriteRunRule("nomabrel.master_mosaick", "OK.brenvola.master_mosaick", "$(IQOV_BIN)/nomabrel", WITH_PID,
                 CAL_POOLS);
  }
  // Has to name the nomabrel rule that was written for this mode; the other one has no rule in the
  // file.
  WriteRunRule("pellidor.master", burst ? "OK.nomabrel.master_mosaick" : "OK.nomabrel.master",
               "$(IQOV_SCRIPTS)/pellidor.csh", WITH_PID);
  WriteRunRule("geocode.master", "OK.pellidor.master", "$(IQOV_BIN)/geocode", WITH_PID);
  WriteRunRule("lumbrast.master", "OK.geocode.master", "$(IQOV_BIN)/lumbrast", WITH_PID);
  WriteRunRule("volfrin.stack", "OK.lumbrast.master", "$(IQOV_BIN)/volfrin", WITH_PID);
  WriteRunRule("rimpolast", "OK.volfrin.stack", "$(IQOV_SCRIPTS)/sarvenot.csh", WITH_PROGRAM,
               " \\\n\t                               -GSHHSBinary $(IQOV_ETC)/GSHHS_coastlines/gshhs_h.b\n");
  Put("OK.%s : OK.rimpolast\n", M.data);
  Put("\ttouch ERROR.%s \n", M.data);
  Put("\t$(MAKE) -s -f %s/%s all \n", TREE(MAKEFILES), M.data);
  Put("\trm -rf ERROR.%s \n", M.data);
  Put("\techo \"0\" > OK.%s \n", M.data);
  Put("\n");
  // Run from the current directory, so the command has no cd, unlike the geodetic corrections
  // below. The later steps may depend on it in either case, because its OK file is written even
  // when the flag is off.
  WriteFlaggedSubMake(K.data, (STRING("OK.") + M).data, "insar_pool.pp", "perform_deltak_iono",
                      std::string("$(MAKE) -s -f MAKEFILES/") + K.data + " all");
  WriteConditionalSubMake("geodetic_corrections", (STRING("OK.") + K).data, "insar_pool.pp",
                          "perform_geodetic_corrections", "GEODETIC_CORRECTIONS", "QOV-MASTER-GECO");
  WriteConditionalMerge("geodetic_corrections", "GEODETIC_CORRECTIONS", "insar_pool.pp",
                        "perform_geodetic_corrections");
  return STRING("OK.summaven.geodetic_corrections");
}

// In burst mode a brastoven step comes between the tasks and the packing. Its rule has to be
// complete before the pack_pool line is printed, because the shared recipe below belongs to
// whichever target line came last.
void DYNAMIC_MAKEFILE::WriteStackingFooter(const STRING& previous) {
  LogFooter("   - write stacking footer \n", previous);
  const bool burst = BurstMode();
  if (!burst) Put("OK.pack_pool : %s\n", previous.data);
  if (burst) WriteRunRule("brastoven", previous.data, "$(IQOV_SCRIPTS)/brastoven.csh", NO_PID);
  if (burst) Put("OK.pack_pool : OK.brastoven\n");
  Put("\ttouch      ERROR.pack_pool\n");
  // The link text is read from inside DATA, so it points to insar_pool.pp in the directory where
  // make runs.
  Put("\tln    -s   ../insar_pool.pp DATA/insar_pool.pp\n");
  Put("\trm    -rf  ERROR.pack_pool\n");
  Put("\techo \"0\" > OK.pack_pool\n");
  Put("\n");
  WriteShortOutputLinking("OK.pack_pool");
  WriteFinish();
}

// The first copy is for the garrovel rule, the second for the output linking, both written by the
// matching footer after the tasks.
STRING DYNAMIC_MAKEFILE::WriteBurstModeOversamplingHeader() {
  global_log << DEBUG << "   - write SLC level for burst mode oversampling header \n";
  WriteCommonHeader();
  BeginPcfCopy();
  Put("\tcp $(IQOV_PCF)/pcf.garrovel.oversample PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.penvarro.%s PCF\n", Name());
  EndPcfCopy();
  return STRING("OK.pcf_copy");
}

void DYNAMIC_MAKEFILE::WriteBurstModeOversamplingFooter(const STRING& previous) {
  LogFooter("   - write slc level for burst mode footer \n", previous);
  // Written out instead of using WriteRunRule, because the pool has to be copied into DATA before
  // the program starts, within the same rule.
  Put("OK.garrovel.oversample : %s\n", previous.data);
  Put("\tcp INPUT/ppool_1.dat DATA/ppool_1.dat\n");
  Put("\t$(IQOV_BIN)/garrovel  \\\n");
  Put("\t                               -pid         garrovel.oversample \\\n");
  Put("\t                               -pcf PCF/pcf.garrovel.oversample \\\n");
  Put("\t                               -lfn LOG/log.garrovel.oversample\n");
  Put("\n");
  WriteSceneOutputLinking("OK.garrovel.oversample");
  WriteFinish();
}

// Serves stacking and pseudo stacking. Stacking goes through the tasks twice: a first pass is
// written here, and Generate writes the full one after the target returned from here. Pseudo
// stacking gets the one pass from Generate.
STRING DYNAMIC_MAKEFILE::WriteSceneStackingHeader() {
  const bool stacking = WorkflowId() == WorkflowType::QOV_STACKING;
  WriteCommonHeader();
  BeginPcfCopy();
  // The list is copied whole for both workflows; of these files, pseudo stacking uses those of
  // mervalone, barnico and penvarro.
  Put("\tcp $(IQOV_PCF)/pcf.mervalone PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.ulmastine PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.volfrin.scene PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.tuvrendal.scene PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.barnico PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.zendrafo PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.nomabrel.scene_slave PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.tricolva PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.geocode.stacking PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.velumbra PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.lumbrast.coher PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.lumbrast.phase PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.lumbrast.dcoher PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.lumbrast.dphase PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.lumbrast.slave PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.lumbrast.coh_ampl PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.lumbrast.ampl_change PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.penvarro.%s PCF\n", Name());
  EndPcfCopy();
  WriteRunRule("mervalone", "OK.pcf_copy", "$(IQOV_SCRIPTS)/mervalone.csh", NO_PID);
  // Pseudo stacking has neither corrections nor an estimation pass, so its tasks wait for
  // mervalone directly.
  if (!stacking) return STRING("OK.mervalone");
  WriteConditionalSubMake("geodetic_corrections", "OK.mervalone", "DATA/ppool.dat", "perform_geodetic_corrections",
                          "GEODETIC_CORRECTIONS", "QOV-GECO");
  WriteConditionalMerge("geodetic_corrections", "GEODETIC_CORRECTIONS", "DATA/ppool.dat",
                        "perform_geodetic_corrections");
  // The first pass runs every task up to its coregistration estimate, which
  // ulmastine refines across the tasks before the second, full pass.
  const STRING estimated = WriteTasks(STRING("OK.summaven.geodetic_corrections"),
                                      STRING("OK.coregister_estimation"), STRING("_coreg_est"));
  WriteRunRule("ulmastine", estimated.data, "$(IQOV_SCRIPTS)/sarvenot.csh", WITH_PROGRAM);
  return STRING("OK.ulmastine");
}

// Continues after the full pass in one line of steps: simulation, interferogram steps, geocoding,
// seven exports, slave packing, clean-up and output linking. The order is fixed by the
// prerequisite texts, not by the order of the calls, so a step put in between needs the target
// name changed in the rule after it as well.
void DYNAMIC_MAKEFILE::WriteSceneStackingFooter(const STRING& previous) {
  LogFooter("   - write stacking slc level for burst mode footer \n", previous);
  const STRING D = WORK_TREE::SCENE_PREFIX + WORK_TREE::QOV_DELTAK;
  Put("OK.volfrin.scene : %s\n", previous.data);
  Put("\t$(IQOV_BIN)/volfrin \\\n");
  Put("\t                               -pid         volfrin.scene \\\n");
  Put("\t                               -pcf PCF/pcf.volfrin.scene \\\n");
  Put("\t                               -lfn LOG/log.volfrin.scene \n");
  Put("\n");
  Put("OK.tuvrendal.scene : OK.volfrin.scene \n");
  Put("\techo \"0\" > ERROR.tuvrendal.scene \n");
  // Removes the link of an earlier run, since ln -s would fail on an existing name. Only a
  // symbolic link is removed, not a regular file.
  Put("\tif [ -L DATA/simu_phase.flt ]; then \\\n");
  Put("\t    rm DATA/simu_phase.flt; \\\n");
  Put("\tfi ; \\\n");
  // Decides where DATA/simu_phase.flt points: to the tuvrendal result when the option file exists,
  // otherwise to the one from volfrin. The && sets the link only after tuvrendal succeeded. In the
  // other branch no program runs, so the recipe itself removes the ERROR file and writes the OK
  // file.
  Put("\tif [ -f OPTION.do_geodetic_corrections ] ; then \\\n");
  Put("\t    $(IQOV_BIN)/tuvrendal \\\n");
  Put("\t                               -pid         tuvrendal.scene \\\n");
  Put("\t                               -pcf PCF/pcf.tuvrendal.scene \\\n");
  Put("\t                               -lfn LOG/log.tuvrendal.scene && \\\n");
  Put("\t    ln -s simu_phase.tuvrendal.flt DATA/simu_phase.flt ; \\\n");
  Put("\telse \\\n");
  Put("\t    ln -s simu_phase.volfrin.flt DATA/simu_phase.flt && \\\n");
  Put("\t    rm -rf    ERROR.tuvrendal.scene && \\\n");
  Put("\t    echo \"0\" > OK.tuvrendal.scene ; \\\n");
  Put("\tfi ; \n");
  Put("\n");
  WriteRunRule("barnico", "OK.tuvrendal.scene", "$(IQOV_BIN)/barnico", NO_PID);
  // The tail holds more than an option: its two rm lines start with a tab and are recipe lines of
  // the same rule. make reaches them only if zendrafo succeeded.
  WriteRunRule("zendrafo", "OK.barnico", "$(IQOV_BIN)/zendrafo", NO_PID,
               " \\\n\t                               -FFTW_WISDOM_FILE $(IQOV_FFTW_WISDOM) \n"
               "\trm -f DATA/raw_interferogram.fcplx\n"
               "\trm -f DATA/AMPL_MASTER.flt\n");
  // Run only when asked for by name: no rule of the chain depends on them.
  WriteConditionalSubMake(TREE(DELTAK), "OK.zendrafo", "DATA/ppool.dat", "perform_deltak_iono", TREE(DELTAK),
                          D.data);
  WriteConditionalMerge(TREE(DELTAK), TREE(DELTAK), "DATA/ppool.dat", "perform_deltak_iono");
  WriteRunRule("nomabrel.scene_slave", "OK.zendrafo", "$(IQOV_BIN)/nomabrel", WITH_PID, CAL_POOLS);
  WriteRunRule("tricolva", "OK.nomabrel.scene_slave", "$(IQOV_BIN)/tricolva", NO_PID);
  Put("OK.geocode.stacking : OK.tricolva\n");
  Put("\t$(IQOV_BIN)/geocode             -pid         geocode.stacking \\\n");
  Put("\t                                -pcf PCF/pcf.geocode.stacking \\\n");
  Put("\t                                -lfn LOG/log.geocode.stacking\n");
  // Runs after a successful geocode only; -f keeps a file that is not there from failing the rule.
  Put("\trm -f DATA/GEO_PHASE.ras_cos\n");
  Put("\trm -f DATA/GEO_PHASE.ras_sin\n");
  Put("\trm -f DATA/GEO_DPHASE.ras_cos\n");
  Put("\trm -f DATA/GEO_DPHASE.ras_sin\n");
  Put("\trm -f DATA/GEO_AMPL_CHANGE.ras_blue\n");
  Put("\trm -f DATA/GEO_AMPL_CHANGE.ras_green\n");
  Put("\trm -f DATA/GEO_AMPL_CHANGE.ras_red\n");
  Put("\trm -f DATA/GEO_COH_AMPL.ras_blue\n");
  Put("\trm -f DATA/GEO_COH_AMPL.ras_green\n");
  Put("\trm -f DATA/GEO_COH_AMPL.ras_red\n");
  Put("\n");
  Put("OK.velumbra : OK.geocode.stacking\n");
  Put("\t$(IQOV_BIN)/velumbra       -pid         velumbra \\\n");
  Put("\t                                -pcf PCF/pcf.velumbra \\\n");
  Put("\t                                -lfn LOG/log.velumbra\n");
  Put("\n");
  // The seven GeoTIFF exports, each after the one before; four of their
  // rule lines end in a blank.
  static const struct {
    const char *product, *previous;
  } exports[] = {{"coher", "velumbra"},          {"phase", "lumbrast.coher"},
                 {"dcoher", "lumbrast.phase"},   {"dphase", "lumbrast.dcoher "},
                 {"slave", "lumbrast.dphase "},  {"coh_ampl", "lumbrast.slave "},
                 {"ampl_change", "lumbrast.coh_ampl "}};
  // The second entry writes "OK.lumbrast.phase : OK.lumbrast.coher". Moving or adding an entry
  // means changing the previous text of its neighbour, and the slave packing below has to wait for
  // the last one. make ignores the blanks at the end of some names.
  for (const auto& e : exports) {
    Put("OK.lumbrast.%s : OK.%s\n", e.product, e.previous);
    Put("\t$(IQOV_BIN)/lumbrast         -pid         lumbrast.%s \\\n", e.product);
    Put("\t                                -pcf PCF/pcf.lumbrast.%s \\\n", e.product);
    Put("\t                                -lfn LOG/log.lumbrast.%s\n", e.product);
    Put("\n");
  }
  WritePackSlave("OK.lumbrast.ampl_change");
  Put("OK.auto_cleanup : OK.pack_slave \n");
  Put("\ttouch ERROR.auto_cleanup \n");
  // The leading "-" makes make ignore a failure, so a file that is already gone does not stop the
  // chain. The shell takes "no" when IQOV_AUTO_CLEANUP is unset, so files are deleted only if it
  // is set to yes.
  Put("\t-if [ $${IQOV_AUTO_CLEANUP-no} = yes ] ; then \\\n");
  Put("\t   #### Non-Used Phase Simulation ####; \\\n");
  // The volfrin simulation may go only in this case, because simu_phase.flt then points to the
  // tuvrendal file. Without the option file it is still the target of that link.
  Put("\t   if [ -f OPTION.do_geodetic_corrections ] ; then \\\n");
  Put("\t      rm DATA/simu_phase.volfrin.flt ; \\\n");
  Put("\t   fi ; \\\n");
  Put("\t   #### Full Resolution Slave Mosaick ####; \\\n");
  Put("\t   rm DATA/AMPL_SLAVE.flt; \\\n");
  Put("\t   rm DATA/MASK_MOSAICK.byte; \\\n");
  Put("\tfi ;\n");
  Put("\trm -rf ERROR.auto_cleanup\n");
  Put("\techo \"0\" > OK.auto_cleanup\n");
  Put("\n");
  WriteSceneOutputLinking("OK.auto_cleanup");
  WriteFinish();
}

// The short form for pseudo stacking: barnico follows the task merges directly, and then come the
// same slave packing, output linking and finish block as in the stacking footer.
void DYNAMIC_MAKEFILE::WriteScenePseudoStackingFooter(const STRING& previous) {
  LogFooter("   - write stacking slc level for burst mode footer \n", previous);
  WriteRunRule("barnico", previous.data, "$(IQOV_BIN)/barnico", NO_PID);
  WritePackSlave("OK.barnico");
  WriteSceneOutputLinking("OK.pack_slave");
  WriteFinish();
}

// Each task needs its own generated stacking makefile before WriteTasks can run it, so this header
// calls kelnora once per task with the task directory as base.
STRING DYNAMIC_MAKEFILE::WriteMiniStackingHeader() {
  global_log << DEBUG << "   - write mini stacking header \n";
  WriteCommonHeader();
  BeginPcfCopy();
  Put("\tcp $(IQOV_PCF)/pcf.tollibrae PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.kelnora.stacking PCF\n");
  Put("\tcp $(IQOV_PCF)/pcf.penvarro.%s PCF\n", Name());
  EndPcfCopy();
  Put("OK.tollibrae : OK.pcf_copy\n");
  Put("\t$(IQOV_SCRIPTS)/tollibrae.csh -pcf PCF/pcf.tollibrae -lfn LOG/log.tollibrae\n");
  Put("\n");
  STRING previous("OK.tollibrae");
  // Chained one after the other, as the calls share the log file LOG/log.kelnora. Tasks A and B
  // give OK.tollibrae, OK.kelnora.A, OK.kelnora.B; the last is returned, so no task starts until
  // the calls for all of them are done.
  for (int i = tasks_.GetFirst(); i <= tasks_.GetLast(); ++i) {
    const char* t = tasks_[i].data;
    Put("OK.kelnora.%s : %s\n", t, previous.data);
    Put("\t$(IQOV_BIN)/kelnora -pcf PCF/pcf.kelnora.stacking -lfn LOG/log.kelnora -BASE_DIRECTORY %s -PPOOL %s/insar_pool.pp -pid kelnora.%s \n", t, t, t);
    Put("\n");
    previous = STRING("OK.kelnora.") + tasks_[i];
  }
  return previous;
}

STRING DYNAMIC_MAKEFILE::WriteClusterProcessingHeader() {
  global_log << DEBUG << "   - write cluster processing header \n";
  WriteCommonHeader();
  BeginPcfCopy();
  // One cp with several sources: the backslashes join the lines, and PCF has to stay last as the
  // directory they are copied to.
  Put("\tcp $(IQOV_PCF)/pcf.dolvatri.%s \\\n", Name());
  Put("\t   $(IQOV_PCF)/pcf.ostrivel.%s \\\n", Name());
  Put("\t   PCF\n");
  EndPcfCopy();
  WriteDolvatriRule();
  return STRING("OK.dolvatri.") + makefile_name_;
}

// Links the cluster results and finishes on that step directly, without the penvarro output
// linking that the scene and stacking footers have.
void DYNAMIC_MAKEFILE::WriteClusterProcessingFooter(const STRING& previous) {
  LogFooter("   - write cluster estimation footer \n", previous);
  Put("OK.ostrivel.%s : %s\n", Name(), previous.data);
  Put("\t$(IQOV_SCRIPTS)/ostrivel.csh \\\n");
  Put("\t                               -pid ostrivel.%s \\\n", Name());
  Put("\t                               -pcf PCF/pcf.ostrivel.%s \\\n", Name());
  Put("\t                               -lfn LOG/log.ostrivel.%s\n", Name());
  Put("\n");
  Put("OK.finish : OK.ostrivel.%s\n", Name());
  WriteFinish();
}

STRING DYNAMIC_MAKEFILE::WriteClusterExpansionHeader() {
  global_log << DEBUG << "   - write aps estimation header \n";
  WriteCommonHeader();
  BeginPcfCopy();
  Put("\tcp $(IQOV_PCF)/pcf.dolvatri.%s \\\n", Name());
  Put("\t   $(IQOV_PCF)/pcf.nubraleth \\\n");
  Put("\t   $(IQOV_PCF)/pcf.cravelund.cluster_merging \\\n");
  Put("\t   $(IQOV_PCF)/pcf.vendrakil.cluster_merging \\\n");
  Put("\t   $(IQOV_PCF)/pcf.ostrivel.%s \\\n", Name());
  // For the second ostrivel step of the footer, which has a control file of its own.
  Put("\t   $(IQOV_PCF)/pcf.ostrivel.%s-2 \\\n", Name());
  Put("\t   PCF\n");
  EndPcfCopy();
  WriteDolvatriRule();
  return STRING("OK.dolvatri.") + makefile_name_;
}

// Merges the clusters after the tasks: nubraleth, cravelund, vendrakil and two result linkings,
// one after the other. Two of the steps depend on STATUS.network_available, which is tested when
// their recipes run.
void DYNAMIC_MAKEFILE::WriteClusterExpansionFooter(const STRING& previous) {
  LogFooter("   - write final estimation footer \n", previous);
  WriteRunRule("nubraleth", previous.data, "$(IQOV_SCRIPTS)/sarvenot.csh", WITH_PROGRAM);
  Put("OK.cravelund.cluster_merging : OK.nubraleth\n");
  // Without the status file the "if" returns 0 and cravelund is skipped, so make goes on to
  // vendrakil.
  Put("\tif [ -f STATUS.network_available ] ; then \\\n");
  Put("\t    $(IQOV_SCRIPTS)/cravelund.csh \\\n");
  Put("\t                               -pid         cravelund.cluster_merging \\\n");
  Put("\t                               -pcf PCF/pcf.cravelund.cluster_merging \\\n");
  Put("\t                               -lfn LOG/log.cravelund.cluster_merging ; \\\n");
  Put("\tfi ;\n");
  Put("\n");
  Put("OK.vendrakil.cluster_merging : OK.cravelund.cluster_merging\n");
  // vendrakil runs in both cases; the branches differ only in the value passed as
  // NETWORK_AVAILABLE, so other options must be changed in both.
  Put("\tif [ -f STATUS.network_available ] ; then \\\n");
  Put("\t    $(IQOV_SCRIPTS)/sarvenot.csh \\\n");
  Put("\t                               -PROGRAM     vendrakil \\\n");
  Put("\t                               -pid         vendrakil.cluster_merging \\\n");
  Put("\t                               -pcf PCF/pcf.vendrakil.cluster_merging \\\n");
  Put("\t                               -lfn LOG/log.vendrakil.cluster_merging \\\n");
  Put("\t                               -NETWORK_AVAILABLE yes ; \\\n");
  Put("\telse \\\n");
  Put("\t    $(IQOV_SCRIPTS)/sarvenot.csh \\\n");
  Put("\t                               -PROGRAM     vendrakil \\\n");
  Put("\t                               -pid         vendrakil.cluster_merging \\\n");
  Put("\t                               -pcf PCF/pcf.vendrakil.cluster_merging \\\n");
  Put("\t                               -lfn LOG/log.vendrakil.cluster_merging \\\n");
  Put("\t                               -NETWORK_AVAILABLE no ; \\\n");
  Put("\tfi ;\n");
  Put("\n");
  WriteClusterLinking("", "OK.vendrakil.cluster_merging");
  // Waits for the linking without a suffix, so the two do not run at the same time.
  WriteClusterLinking("-2", (STRING("OK.ostrivel.") + makefile_name_).data);
  Put("OK.finish : OK.ostrivel.%s-2\n", Name());
  WriteFinish();
}

STRING DYNAMIC_MAKEFILE::WriteFormatAndVisuHeader() {
  global_log << DEBUG << "   - write format and visu header \n";
  WriteCommonHeader();
  BeginPcfCopy();
  Put("\tcp $(IQOV_PCF)/pcf.dolvatri.%s \\\n", Name());
  Put("\t   $(IQOV_PCF)/pcf.trobelask.geo2insar.absolute_calibration \\\n");
  Put("\t   $(IQOV_PCF)/pcf.trobelask.insar2xyz.absolute_calibration \\\n");
  Put("\t   $(IQOV_PCF)/pcf.falmoret.absolute_calibration \\\n");
  Put("\t   $(IQOV_PCF)/pcf.sebravund.absolute_calibration \\\n");
  Put("\t   $(IQOV_PCF)/pcf.jorvanite.absolute_calibration \\\n");
  Put("\t   $(IQOV_PCF)/pcf.kestravol.absolute_calibration \\\n");
  Put("\t   $(IQOV_PCF)/pcf.wistrado.joint_defo_image \\\n");
  Put("\t   $(IQOV_PCF)/pcf.quenmarl.joint_defo_image \\\n");
  Put("\t   $(IQOV_PCF)/pcf.gavrinol.bg_mean_map \\\n");
  Put("\t   $(IQOV_PCF)/pcf.lumbrast.bg_mean_map \\\n");
  Put("\t   $(IQOV_PCF)/pcf.ostrivel.%s \\\n", Name());
  Put("\t   $(IQOV_PCF)/pcf.penvarro.%s \\\n", Name());
  Put("\t   PCF\n");
  EndPcfCopy();
  WriteDolvatriRule();
  return STRING("OK.dolvatri.") + makefile_name_;
}

// Runs the calibration steps, then the images and the mean map, then both linkings. The rules are
// the same with or without OPTION.do_absolute_calibration: the first three steps then write only
// their OK files, so the chain holds.
void DYNAMIC_MAKEFILE::WriteFormatAndVisuFooter(const STRING& previous) {
  LogFooter("   - write final estimation footer \n", previous);
  WriteAbsoluteCalibrationStep("falmoret", previous.data);
  WriteAbsoluteCalibrationStep("sebravund", "OK.falmoret.absolute_calibration");
  WriteAbsoluteCalibrationStep("jorvanite", "OK.sebravund.absolute_calibration");
  // Unlike the three steps before it, kestravol runs in both cases. With the option file it takes
  // the calibrated ps_defo.jorvanite.flt from DATA, otherwise ps_defo.final_est.flt from INPUT.
  Put("OK.kestravol.absolute_calibration : OK.jorvanite.absolute_calibration\n");
  Put("\tif [ -f OPTION.do_absolute_calibration ] ; then \\\n");
  Put("\t    $(IQOV_SCRIPTS)/sarvenot.csh \\\n");
  Put("\t                               -PROGRAM     kestravol \\\n");
  Put("\t                               -pid         kestravol.absolute_calibration \\\n");
  Put("\t                               -pcf PCF/pcf.kestravol.absolute_calibration \\\n");
  Put("\t                               -lfn LOG/log.kestravol.absolute_calibration \\\n");
  Put("\t                               -DEFO_DIR    DATA \\\n");
  Put("\t                               -PS_DEFO_CAL ps_defo.jorvanite.flt ; \\\n");
  Put("\telse \\\n");
  Put("\t    $(IQOV_SCRIPTS)/sarvenot.csh \\\n");
  Put("\t                               -PROGRAM     kestravol \\\n");
  Put("\t                               -pid         kestravol.absolute_calibration \\\n");
  Put("\t                               -pcf PCF/pcf.kestravol.absolute_calibration \\\n");
  Put("\t                               -lfn LOG/log.kestravol.absolute_calibration \\\n");
  Put("\t                               -DEFO_DIR    INPUT \\\n");
  Put("\t                               -PS_DEFO_CAL ps_defo.final_est.flt ; \\\n");
  Put("\tfi ;\n");
  Put("\n");
  WriteRunRule("wistrado.joint_defo_image", "OK.kestravol.absolute_calibration", "$(IQOV_SCRIPTS)/wistrado.csh",
               WITH_PID);
  WriteRunRule("quenmarl.joint_defo_image", "OK.wistrado.joint_defo_image", "$(IQOV_SCRIPTS)/quenmarl.csh", WITH_PID);
  // The program is given inside the command because WITH_PROGRAM would pass the whole rule name,
  // "gavrinol.bg_mean_map", as -PROGRAM.
  WriteRunRule("gavrinol.bg_mean_map", "OK.quenmarl.joint_defo_image", 
               "$(IQOV_SCRIPTS)/sarvenot.csh -PROGRAM     gavrinol", WITH_PID);
  Put("OK.lumbrast.bg_mean_map : OK.gavrinol.bg_mean_map\n");
  Put("\t$(IQOV_BIN)/lumbrast        -pid         lumbrast.bg_mean_map \\\n");
  Put("\t                               -pcf PCF/pcf.lumbrast.bg_mean_map \\\n");
  Put("\t                               -lfn LOG/log.lumbrast.bg_mean_map\n");
  Put("\n");
  WriteClusterLinking("", "OK.lumbrast.bg_mean_map");
  // The blank at the end goes into the rule line as it is; make ignores it there.
  WriteSceneOutputLinking((STRING("OK.ostrivel.") + makefile_name_ + STRING(" ")).data);
  WriteFinish();
}
