/*
 * Each function here reports one kind of refusal by writing an ALARM line to global_log and then
 * throwing, so control never comes back to the caller. The thrown objects are built without
 * arguments: the indices, keys and file names appear in the log line alone, which is therefore
 * written first. The error type tells a catcher whether the call, a parameter, the input data or
 * an output file was at fault.
 */
#include "orbit/orbit_refusals.h"

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace orbit_detail {

// The message names the last index, not the count: 6 components give "0 to 5".
void RefuseOutput(int components) {
  global_log << ALARM << "ORBIT: output vector does not hold the indices 0 to " << components - 1 << "\n";
  throw ERROR_ARGUMENT();
}

void RefuseThreeComponents(int components) {
  global_log << ALARM << "ORBIT: three-component output of an orbit of " << components << " components\n";
  throw ERROR_ARGUMENT();
}

// An orbit that was not read shows up here as a built count that differs from components, hence
// the hint in the message.
void RefuseInterpolators(int components, int built) {
  global_log << ALARM << "ORBIT: " << built << " interpolators built for " << components
             << " components (orbit not read?)\n";
  throw ERROR_ARGUMENT();
}

void RefuseSamples(int components, int stored) {
  global_log << ALARM << "ORBIT: samples of " << stored << " components for " << components
             << " components\n";
  throw ERROR_ARGUMENT();
}

void RefuseSampleIndex(int i, int component, int first, int last) {
  global_log << ALARM << "ORBIT: sample index " << i << " outside " << first << " to " << last
             << " of component " << component << "\n";
  throw ERROR_ARGUMENT();
}

void RefuseComponent(int component, int components) {
  global_log << ALARM << "ORBIT: component " << component << " outside an orbit of " << components
             << " components\n";
  throw ERROR_ARGUMENT();
}

// The source comes first and the target second, as in the message; swapped arguments would compile
// unnoticed.
void RefuseOtherClass(const char* source, const char* target) {
  global_log << ALARM << "ORBIT: can not assign an orbit of class " << source << " to one of class " << target
             << "\n";
  throw ERROR_ARGUMENT();
}

void RefuseMetOffset(double seconds) {
  global_log << ALARM << "ORBIT: sample offset " << seconds << " s beyond the range of a MET sum\n";
  throw ERROR_PARAMETER();
}

// The order of the parameters is the reverse of the message: size 5 and count 8 print "8 values
// needed" and "found 5".
void RefuseShortVector(const char* key, int size, int count) {
  global_log << ALARM << "POOL_ORBIT: " << count << " values needed under key >> " << key << " <<, found " << size
             << "\n";
  throw ERROR_DATA();
}

void RefuseNoRecords(const char* key, const char* file) {
  global_log << ALARM << "MDB_ORBIT: no record with the time item >> " << key << " << in the mdb file " << file
             << "\n";
  throw ERROR_DATA();
}

void RefuseMetText(const char* key, const char* text) {
  global_log << ALARM << "POOL_ORBIT: no MET time in >> " << text << " << under key >> " << key << " <<\n";
  throw ERROR_DATA();
}

void RefuseNoTimes(const char* key) {
  global_log << ALARM << "POOL_ORBIT: no sample time under key >> " << key << " <<\n";
  throw ERROR_DATA();
}

// kind is a word set into the sentence before "time", not a code.
void RefuseTimeItem(const char* key, const char* kind) {
  global_log << ALARM << "MDB_ORBIT: time item >> " << key << " << holds no " << kind << " time\n";
  throw ERROR_DATA();
}

void RefuseCreate(const char* name) {
  global_log << ALARM << "ORBIT::SavePolynomial() can not create file: " << name << "\n";
  throw ERROR_CAN_NOT_CREATE_FILE();
}

void RefuseWrite(const char* name) {
  global_log << ALARM << "ORBIT::SavePolynomial() can not write file: " << name << "\n";
  throw ERROR_I_O();
}

}  // namespace orbit_detail
