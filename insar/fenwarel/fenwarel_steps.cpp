/*
 * Runs the whole pairing from controller parameters to committed pools. Both beam pools are read
 * into records, the master's offsets are checked, and the two orbits with the master's geometry
 * feed the pairing. Its result is written as pending changes to the interferometric pool, and the
 * history goes to the log pool. Both commits stand at the very end, so an exception in any earlier
 * step is raised before either pool is committed.
 */
#include "insar/fenwarel/fenwarel_steps.h"

#include <string>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/common/logged_name.h"
#include "insar/fenwarel/beam_burst_record.h"
#include "insar/fenwarel/burst_pairing.h"

void FenwarelSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_path.c_str());
  global_log.Message(INFO, " * Read parameters from controller");
  const std::string master_dir = GetParameterText(controller, "BEAMS_PATH_MASTER");
  const std::string slave_dir = GetParameterText(controller, "BEAMS_PATH_SLAVE");
  const std::string beam_pool_name = GetParameterText(controller, "BEAMS_POOL_NAME");
  const std::string insar_dir = GetParameterText(controller, "INSAR_PATH");
  const std::string insar_name = GetParameterText(controller, "INSAR_POOL_NAME");
  global_log.Message(INFO, "  - Input parameter pools");
  global_log.Message(INFO, "    beams_path_master           %s", LoggedName(master_dir));
  global_log.Message(INFO, "    beams_path_slave            %s", LoggedName(slave_dir));
  global_log.Message(INFO, "    beam_pool_name              %s", LoggedName(beam_pool_name));
  // Both beams use the same pool file name and differ only in their directory, so the two path
  // parameters decide which beam is master and which is slave.
  const std::string master_path = master_dir + "/" + beam_pool_name;
  const std::string slave_path = slave_dir + "/" + beam_pool_name;
  const std::string insar_path = insar_dir + "/" + insar_name;
  global_log.Message(INFO, " * Initialize scene from pool");
  global_log.Message(INFO, "master beam pool filename       %s", master_path.c_str());
  global_log.Message(INFO, "slave beam pool filename        %s", slave_path.c_str());
  PARAMETER_POOL master_pool(master_path.c_str());
  PARAMETER_POOL slave_pool(slave_path.c_str());
  BEAM_BURST_RECORD master, slave;
  master.ReadFromParameterPool(master_pool);
  global_log.Message(INFO, "The number of bursts in master beam:     %d", master.GetBurstCount());
  slave.ReadFromParameterPool(slave_pool);
  global_log.Message(INFO, "The number of bursts in slave beam :      %d", slave.GetBurstCount());
  global_log.Message(TRACE, "Finished reading parameter pools");
  global_log.Message(INFO, "*************parameters for master scene***********");
  master.LogParameters();
  global_log.Message(INFO, "*************parameters for slave scene************");
  slave.LogParameters();

  // The offsets are indexed by master burst and cover unpaired bursts too, so the indices in
  // pairs.master can be used on them directly.
  const BURST_OFFSETS offsets = CheckBurstOffsets(master);
  global_log.Message(INFO, "*************for burst mapping***********");
  BURST_PAIR_GEOMETRY geometry;
  geometry.ReadMasterOrbit(master_pool);
  geometry.ReadSlaveOrbit(slave_pool);
  // Look sign, height and radii are the master's, because the geometry locates the ground point
  // that the master sees. The slave enters the time mapping only through its orbit; its burst
  // times and lines are used in PairBursts.
  geometry.SetGeometry(master.look_sign, master.local_height, master.equatorial_radius, master.polar_radius);
  geometry.LogGeometry();
  const BURST_PAIRS pairs = PairBursts(geometry, master, slave);
  global_log.Message(INFO, "number of common burst   : %d", static_cast<int>(pairs.master.size()));
  // Stops before the interferometric pool is even opened, so a run without pairs has no pending
  // change there and adds no history.
  if (pairs.master.empty()) {
    global_log.Message(ALARM, "No matches have been found. It is not possible to process interferometrically");
    throw ERROR_DATA();
  }
  global_log.Message(INFO, "* Generating filenames for bursts matches................");
  PARAMETER_POOL_READ_WRITE_CHANGE insar_pool(insar_path.c_str());
  WriteBurstPairEntries(insar_pool, master, slave, offsets, pairs);
  // Prepared before either commit, so that an exception raised here still leaves both pools
  // uncommitted.
  history.Update(log_pool, info);
  // The interferometric pool first, the log pool last: one file under both
  // names keeps the pairs and the history.
  insar_pool.Commit();
  // An exception from the commit above skips this one, so the log pool does not record a run whose
  // pairs failed to be stored.
  log_pool.Commit();
}
