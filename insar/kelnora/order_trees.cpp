// The order work trees: one directory per workflow step of a processing
// order, with its static Makefile, the links from a step's INPUT to the
// outputs of the steps before it, and alias links where one Makefile serves
// under another name.
#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/kelnora/workflow_generator.h"
#include "insar/workflow/work_tree_names.h"

namespace W = WORK_TREE;

namespace {

// Joins text only: nothing is normalised or looked up on disk. It binds tighter than +, so a name
// built with a suffix needs parentheses, as in stacked / (name + bm).
STRING operator/(const STRING& a, const STRING& b) { return a + W::SEPARATOR + b; }

// Stands for "no Makefile" in a call of MakeDirectoryWithBasicStructure, and fills the input
// target where no input link is wanted.
const STRING& None() { return W::EMPTY; }

bool IsOrder(const QMA_QOV::IQOV::OrderType& order, int id) { return order.id == id; }


}  // namespace

// The base directory and its MAKEFILES must already exist, as they are entered and not made. Each
// Generate method called here starts in the base directory and has to end there, because the next
// one uses relative paths.
void WORKFLOW_GENERATOR::GenerateOrderWorkflow() {
  global_log << INFO << " * Generate order workflow\n";
  GoToDirectory(workflow_base_directory_);
  CopyMakefile(order_type_.name, W::MAKEFILES);
  GoToDirectory(W::MAKEFILES);
  // The link gives the order's Makefile the name make looks for by default, so it runs without
  // naming a file.
  MakeSymbolicLink(STRING("makefile"), order_type_.name);
  GoToDirectory(W::PARENT_DIRECTORY);
  // An import order is complete with its import directories; the processing, control and overview
  // directories belong to the other orders.
  if (IsOrder(order_type_, QMA_QOV::IQOV::OrderType::IQOV_IMPORT)) {
    GenerateImportDirectories();
    return;
  }
  const bool insar = order_type_.HasInsarProcessing();
  const bool psi = order_type_.HasPsiProcessing();
  if (insar) GenerateInsarDirectories();
  if (psi) GeneratePsiDirectories();
  if (psi) GenerateQualityControlDirectories();
  if (insar || psi) GenerateOverviewDirectories();
}

// Makes the IMPORT directory of the working directory with the Makefile of the mission, for
// example QOV_SEN_IMPORT for id 4. The alias QOV_IMPORT points to it, so callers can use one name
// for every mission. The table is indexed by the id: its order must follow MissionIDType, and a
// new mission needs an entry here as LAST_ID grows.
void WORKFLOW_GENERATOR::GenerateMissionImport() {
  static const STRING* const makefiles[] = {nullptr,
                                            &W::QOV_PAL_IMPORT,   // ALOS
                                            &W::QOV_ENV_IMPORT,   // ENV
                                            &W::QOV_ERS_IMPORT,   // ERS
                                            &W::QOV_SEN_IMPORT,   // SEN
                                            &W::QOV_QMA_IMPORT,   // QMA
                                            &W::QOV_RSAT_IMPORT,  // RSAT
                                            &W::QOV_CSK_IMPORT};  // CSK
  // Id 0, the undefined mission, would reach the null entry and a larger id would read past the
  // table; both leave without making a directory.
  if (mission_.id < 1 || mission_.id > MissionIDType::LAST_ID) return;
  const STRING& makefile = *makefiles[mission_.id];
  MakeDirectoryWithBasicStructure(W::IMPORT, makefile, false, None());
  MakeLinkInMakefilesDir(W::IMPORT, W::QOV_IMPORT, makefile);
}

void WORKFLOW_GENERATOR::GenerateImportDirectories() {
  global_log << DEBUG << " * Generate Import Directories.\n";
  MakeDirectoryWithBasicStructure(W::IMPORT_SLCS, W::QOV_IMPORT_SLCS, true,
                                  W::PARENT_DIRECTORY / W::INPUT_SLCS_DIRECTORY);
  GoToDirectory(W::IMPORT_SLCS);
  GenerateMissionImport();
  // DEM goes into IMPORT_SLCS/DATA. The two steps up then lead from DATA over IMPORT_SLCS back to
  // the base directory.
  GoToDirectory(W::DATA);
  MakeDirectory(W::DEM);
  GoToDirectory(W::PARENT_DIRECTORY);
  GoToDirectory(W::PARENT_DIRECTORY);
}

// Builds INSAR_PROCESSING from the inside: the method walks into each directory and back out, and
// its paths hold only at the point where they are used. Later parts copy from STACKING/MAKEFILES,
// so STACKING has to be complete before MASTER_SELECTION is begun.
void WORKFLOW_GENERATOR::GenerateInsarDirectories() {
  global_log << DEBUG << " * Generate InSAR Directories.\n";
  const STRING& up = W::PARENT_DIRECTORY;
  const STRING bm = W::BM_SUFFIX;
  // A link target is resolved from the directory that holds the link. INPUT lies in
  // INSAR_PROCESSING, so one step up is the base directory.
  MakeDirectoryWithBasicStructure(W::INSAR_PROCESSING, W::QOV_INSAR_PROCESSING, true,
                                  up / W::INPUT_SLCS_DIRECTORY);
  GoToDirectory(W::INSAR_PROCESSING);
  GenerateMissionImport();

  MakeDirectoryWithBasicStructure(W::OVERSAMPLE, W::QOV_OVERSAMPLE, false, None());
  // The imaging mode is not read for an order, so the plain and the BM_SUFFIX Makefiles are both
  // copied. The task workflow later picks one of them by its burst mode.
  CopyMakefile(W::QOV_OVERSAMPLE + bm, W::OVERSAMPLE / W::MAKEFILES);

  const STRING stacking_makefiles = W::STACKING / W::MAKEFILES;
  MakeDirectoryWithBasicStructure(W::STACKING, W::QOV_STACKING, false, None());
  CopyMakefile(W::QOV_STACKING + bm, stacking_makefiles);
  CopyMakefile(W::QOV_GECO, stacking_makefiles);
  CopyMakefile(W::QOV_MASTER_DELTAK, stacking_makefiles);
  CopyMakefile(W::QOV_DELTAK, stacking_makefiles);
  CopyMakefile(W::QOV_MASTER_DELTAK + bm, stacking_makefiles);
  CopyMakefile(W::QOV_DELTAK + bm, stacking_makefiles);
  CopyMakefile(W::SCENE_PREFIX + W::QOV_DELTAK, stacking_makefiles);

  // Without a coregistration type both names are empty, and the first copy
  // names the Makefile source directory itself, which fails.
  STRING coregister, master_coregister;
  switch (coregistration_type_.id) {
    case CoregistrationType::PS:
      coregister = W::QOV_PS_COREGISTER;
      master_coregister = W::QOV_PS_MASTER_COREGISTER;
      break;
    case CoregistrationType::SIGNAL:
      coregister = W::QOV_SIGNAL_COREGISTER;
      master_coregister = W::QOV_SIGNAL_MASTER_COREGISTER;
      break;
    case CoregistrationType::ESD:
      coregister = W::QOV_ESD_COREGISTER;
      master_coregister = W::QOV_ESD_MASTER_COREGISTER;
      break;
    default:
      break;
  }
  // ESD gets only the BM_SUFFIX coregistration Makefiles. The plain aliases QOV_COREGISTER and
  // QOV_MASTER_COREGISTER then do not exist in STACKING, so each later copy of them has to be
  // skipped for ESD too.
  const bool esd = coregistration_type_.id == CoregistrationType::ESD;
  if (!esd) {
    CopyMakefile(coregister, stacking_makefiles);
    // The alias hides the chosen method: with PS, QOV_COREGISTER points to QOV_PS_COREGISTER.
    // GenerateTaskWorkflow asks for the alias name and needs no coregistration type.
    MakeLinkInMakefilesDir(W::STACKING, W::QOV_COREGISTER, coregister);
  }
  CopyMakefile(coregister + bm, stacking_makefiles);
  MakeLinkInMakefilesDir(W::STACKING, W::QOV_COREGISTER + bm, coregister + bm);
  if (!esd) {
    CopyMakefile(master_coregister, stacking_makefiles);
    MakeLinkInMakefilesDir(W::STACKING, W::QOV_MASTER_COREGISTER, master_coregister);
  }
  CopyMakefile(master_coregister + bm, stacking_makefiles);
  MakeLinkInMakefilesDir(W::STACKING, W::QOV_MASTER_COREGISTER + bm, master_coregister + bm);

  GoToDirectory(W::STACKING);
  MakeDirectoryWithBasicStructure(W::GEODETIC_CORRECTIONS, W::QOV_MASTER_GECO, false, None());
  GoToDirectory(W::GEODETIC_CORRECTIONS / W::INPUT);
  // Seen from STACKING/GEODETIC_CORRECTIONS/INPUT, two steps up are STACKING, so the link leads to
  // STACKING/DATA/MASTER. That directory is made a few lines below; a symbolic link may be created
  // before its target.
  MakeSymbolicLink(W::MASTER, up / up / W::DATA / W::MASTER);
  // INPUT is a real directory here and not a link, so two steps up lead back to STACKING.
  GoToDirectory(up / up);
  GoToDirectory(W::INPUT);
  // From STACKING/INPUT this is INSAR_PROCESSING/DATA/INSAR_DEM, which is made at the end of the
  // method.
  MakeSymbolicLink(W::DEM, up / up / W::DATA / W::INSAR_DEM);
  GoToDirectory(up);
  GoToDirectory(W::DATA);
  // MakeDirectory makes one level at a time, so MASTER has to come before its two subband
  // directories.
  MakeDirectory(W::MASTER);
  MakeDirectory(W::MASTER / W::SUBBAND_HIGH);
  MakeDirectory(W::MASTER / W::SUBBAND_LOW);
  GoToDirectory(up);
  GoToDirectory(up);

  // The INPUT of MASTER_SELECTION is a link to INSAR_PROCESSING/DATA. The links below that go
  // through this INPUT depend on it.
  MakeDirectoryWithBasicStructure(W::MASTER_SELECTION, W::QOV_MASTER_SELECTION, true, up / W::DATA);
  GoToDirectory(W::MASTER_SELECTION);

  const STRING pseudo_makefiles = W::PSEUDO_STACKING / W::MAKEFILES;
  // Holds only while the working directory is MASTER_SELECTION: from there it names
  // INSAR_PROCESSING/STACKING/MAKEFILES.
  const STRING stacked = up / W::STACKING / W::MAKEFILES;
  MakeDirectoryWithBasicStructure(W::PSEUDO_STACKING, W::QOV_PSEUDO_STACKING, false, None());
  CopyMakefile(W::QOV_PSEUDO_STACKING + bm, pseudo_makefiles);
  if (!esd) CopyFile(stacked / W::QOV_MASTER_COREGISTER, pseudo_makefiles);
  CopyFile(stacked / (W::QOV_MASTER_COREGISTER + bm), pseudo_makefiles);
  GoToDirectory(W::PSEUDO_STACKING / W::DATA);
  MakeDirectory(W::MASTER);
  GoToDirectory(up / up);
  GoToDirectory(W::PSEUDO_STACKING / W::INPUT);
  // From PSEUDO_STACKING/INPUT two steps up are MASTER_SELECTION. Its INPUT links to
  // INSAR_PROCESSING/DATA, so DEM ends at the same INSAR_DEM that STACKING uses.
  MakeSymbolicLink(W::DEM, up / up / W::INPUT / W::INSAR_DEM);
  GoToDirectory(up / up);

  // The copies go through the alias links, so they hold the chosen
  // coregistration Makefiles.
  const STRING mini_makefiles = W::MINI_STACKING / W::MAKEFILES;
  // Made without a Makefile of its own: it receives the stacking set below, under the general
  // names.
  MakeDirectoryWithBasicStructure(W::MINI_STACKING, None(), false, None());
  CopyFile(up / W::STACKING / W::GEODETIC_CORRECTIONS / W::MAKEFILES / W::QOV_MASTER_GECO, mini_makefiles);
  for (const STRING& name : {W::QOV_GECO, W::QOV_MASTER_DELTAK, W::QOV_DELTAK, W::QOV_MASTER_DELTAK + bm,
                             W::QOV_DELTAK + bm, W::SCENE_PREFIX + W::QOV_DELTAK})
    CopyFile(stacked / name, mini_makefiles);
  // For ESD the plain coregistration aliases are missing in STACKING and a copy would fail, so the
  // plain set, QOV_STACKING included, is left out and only the BM_SUFFIX set follows.
  if (!esd)
    for (const STRING* name : {&W::QOV_STACKING, &W::QOV_MASTER_COREGISTER, &W::QOV_COREGISTER})
      CopyFile(stacked / *name, mini_makefiles);
  for (const STRING* name : {&W::QOV_STACKING, &W::QOV_MASTER_COREGISTER, &W::QOV_COREGISTER})
    CopyFile(stacked / (*name + bm), mini_makefiles);
  GoToDirectory(W::MINI_STACKING);
  GoToDirectory(W::INPUT);
  MakeSymbolicLink(W::DEM, up / up / W::INPUT / W::INSAR_DEM);
  GoToDirectory(up);
  GoToDirectory(up);

  // This INPUT links to the INPUT of MASTER_SELECTION, itself a link, so the step reads
  // INSAR_PROCESSING/DATA through two links.
  MakeDirectoryWithBasicStructure(W::ATMO_SIMU, W::QOV_ATMO_SIMU, true, up / W::INPUT);
  GoToDirectory(up);

  // The working directory is INSAR_PROCESSING again. These two directories are the targets of the
  // DEM links made above; the two steps up after them end in the base directory.
  GoToDirectory(W::DATA);
  MakeDirectory(W::INSAR_DEM);
  MakeDirectory(W::ATMO_DEM);
  GoToDirectory(up);
  GoToDirectory(up);
}

// Makes PSI_PROCESSING in the base directory with its chain of steps. The order decides what is
// linked into its INPUT: IQOV_INSAR_PSI gets only the calibration table, while IQOV_PSI also gets
// the stack and the two DEM directories from the base directory.
void WORKFLOW_GENERATOR::GeneratePsiDirectories() {
  global_log << DEBUG << " * Generate PSI Directories.\n";
  const STRING& up = W::PARENT_DIRECTORY;
  const STRING psi_input = W::PSI_PROCESSING / W::INPUT;
  // Two levels above the directory that holds a link, whatever the working directory is. For
  // PSI_PROCESSING/INPUT that is the base directory; for the INPUT of a step inside PSI_PROCESSING
  // it is PSI_PROCESSING itself.
  const STRING from_base = up / up;
  if (IsOrder(order_type_, QMA_QOV::IQOV::OrderType::IQOV_INSAR_PSI)) {
    MakeDirectoryWithBasicStructure(W::PSI_PROCESSING, W::QOV_PSI_PROCESSING, false, None());
    MakeSymbolicLink(psi_input / W::CALIBRATION_TABLE, from_base / W::INPUT_CALIBRATION_TABLE);
  } else if (IsOrder(order_type_, QMA_QOV::IQOV::OrderType::IQOV_PSI)) {
    MakeDirectoryWithBasicStructure(W::PSI_PROCESSING, W::QOV_PSI_PROCESSING, false, None());
    MakeSymbolicLink(psi_input / W::STACK, from_base / W::INPUT_STACK);
    MakeSymbolicLink(psi_input / W::INSAR_DEM, from_base / W::INPUT_INSAR_DEM);
    MakeSymbolicLink(psi_input / W::ATMO_DEM, from_base / W::INPUT_ATMO_DEM);
    MakeSymbolicLink(psi_input / W::CALIBRATION_TABLE, from_base / W::INPUT_CALIBRATION_TABLE);
  } else if (IsOrder(order_type_, QMA_QOV::IQOV::OrderType::IQOV_SIMU_PSI)) {
    global_log << ALARM << "This option has not been implemented yet\n";
    throw ERROR_UNHANDLED_CASE();
  }
  GoToDirectory(W::PSI_PROCESSING);

  // The INPUT of DETECTION is a link to PSI_PROCESSING/INPUT, so the step sees the links made
  // above without links of its own.
  MakeDirectoryWithBasicStructure(W::DETECTION, W::QOV_PSI_DETECTION, true, up / W::INPUT);
  MakeLinkInMakefilesDir(W::DETECTION, W::QOV_DETECTION, W::QOV_PSI_DETECTION);

  MakeDirectoryWithBasicStructure(W::REFERENCE_NETWORK, W::QOV_REFERENCE_NETWORK, false, None());
  GoToDirectory(W::REFERENCE_NETWORK);
  MakeDirectoryWithBasicStructure(W::NETWORK_INVERSION, None(), false, None());
  const STRING inversion_makefiles = W::NETWORK_INVERSION / W::MAKEFILES;
  // The alias QOV_NETWORK_INVERSION names the chosen variant. BLOCK also needs the single Makefile
  // made for block processing beside it, under its own name and without an alias.
  if (network_inversion_type_.id == NetworkInversionType::SINGLE) {
    CopyMakefile(W::QOV_NETWORK_INVERSION_SINGLE, inversion_makefiles);
    MakeLinkInMakefilesDir(W::NETWORK_INVERSION, W::QOV_NETWORK_INVERSION, W::QOV_NETWORK_INVERSION_SINGLE);
  } else if (network_inversion_type_.id == NetworkInversionType::BLOCK) {
    CopyMakefile(W::QOV_NETWORK_INVERSION_BLOCK, inversion_makefiles);
    MakeLinkInMakefilesDir(W::NETWORK_INVERSION, W::QOV_NETWORK_INVERSION, W::QOV_NETWORK_INVERSION_BLOCK);
    CopyMakefile(W::QOV_NETWORK_INVERSION_SINGLE_FOR_BLOCK_PROC, inversion_makefiles);
  }
  GoToDirectory(up);

  MakeDirectoryWithBasicStructure(W::APS_ESTIMATION, W::QOV_APS_ESTIMATION, false, None());

  // Cluster expansion runs the Makefile of the final estimation; the alias lets it be called by
  // the name of its own step. The reestimation below does the same with the Makefile of
  // QOV_APS_ESTIMATION.
  MakeDirectoryWithBasicStructure(W::CLUSTER_EXPANSION, W::QOV_FINAL_ESTIMATION, false, None());
  MakeLinkInMakefilesDir(W::CLUSTER_EXPANSION, W::QOV_CLUSTER_EXPANSION, W::QOV_FINAL_ESTIMATION);
  // In this place from_base is PSI_PROCESSING, so the link leads to PSI_PROCESSING/INPUT/STACK and
  // not to an input of the base directory. The INPUT links of the later steps work alike.
  MakeSymbolicLink(W::CLUSTER_EXPANSION / W::INPUT / W::STACK, from_base / W::INPUT / W::STACK);

  MakeDirectoryWithBasicStructure(W::APS_REESTIMATION, W::QOV_APS_ESTIMATION, false, None());
  MakeLinkInMakefilesDir(W::APS_REESTIMATION, W::QOV_APS_REESTIMATION, W::QOV_APS_ESTIMATION);

  MakeDirectoryWithBasicStructure(W::FINAL_ESTIMATION, W::QOV_FINAL_ESTIMATION, false, None());
  MakeSymbolicLink(W::FINAL_ESTIMATION / W::INPUT / W::STACK, from_base / W::INPUT / W::STACK);

  MakeDirectoryWithBasicStructure(W::FORMAT_AND_VISU, W::QOV_FORMAT_AND_VISU, false, None());
  MakeSymbolicLink(W::FORMAT_AND_VISU / W::INPUT / W::STACK, from_base / W::INPUT / W::STACK);
  MakeSymbolicLink(W::FORMAT_AND_VISU / W::INPUT / W::CALIBRATION_TABLE,
                   from_base / W::INPUT / W::CALIBRATION_TABLE);
  GoToDirectory(up);
}

namespace {

// The four links of a PSI order's control directories to the base
// directory's inputs.
void LinkPsiInputs(const STRING& directory) {
  // The caller has to be in the parent of the directory, and the directory must have a real INPUT,
  // since the two steps up of the targets are counted from there.
  const STRING input = directory / W::INPUT;
  const STRING from_base = W::PARENT_DIRECTORY / W::PARENT_DIRECTORY;
  for (const STRING* name : {&W::STACK, &W::INSAR_DEM, &W::ATMO_DEM, &W::CALIBRATION_TABLE})
    WORKFLOW_GENERATOR::MakeSymbolicLink(input / *name, from_base / (STRING("INPUT_") + *name));
}

}  // namespace

// Both control directories lie inside QUALITY_CONTROL, so it is entered only after its own links
// are made. Only IQOV_PSI gets the input links.
void WORKFLOW_GENERATOR::GenerateQualityControlDirectories() {
  global_log << INFO << " * Generate Quality Control Directories.\n";
  MakeDirectoryWithBasicStructure(W::QUALITY_CONTROL, W::QOV_QC_GLOBAL, false, None());
  if (IsOrder(order_type_, QMA_QOV::IQOV::OrderType::IQOV_PSI)) LinkPsiInputs(W::QUALITY_CONTROL);
  GoToDirectory(W::QUALITY_CONTROL);
  MakeDirectoryWithBasicStructure(W::INSAR_CONTROL, W::QOV_QC_INSAR, false, None());
  MakeDirectoryWithBasicStructure(W::PSI_CONTROL, W::QOV_QC_PSI, false, None());
  GoToDirectory(W::PARENT_DIRECTORY);
}

// Nothing is entered for longer than a call here, so the working directory is still the base
// directory at the end.
void WORKFLOW_GENERATOR::GenerateOverviewDirectories() {
  global_log << INFO << " * Generate Overview Directories.\n";
  MakeDirectoryWithBasicStructure(W::OVERVIEW, W::QOV_OVERVIEW, false, None());
  if (IsOrder(order_type_, QMA_QOV::IQOV::OrderType::IQOV_PSI)) LinkPsiInputs(W::OVERVIEW);
}
