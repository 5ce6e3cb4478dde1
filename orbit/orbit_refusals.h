// The refusals of the orbits' checked access and of their file writer: each
// writes its ALARM line and throws.
#pragma once

namespace orbit_detail {

// ERROR_ARGUMENT: an output vector without the indices 0 .. components - 1;
// a three-component output on fewer components; interpolators not built for
// the components; samples of fewer components; a sample index or a
// component outside the orbit; a source of another class.
[[noreturn]] void RefuseOutput(int components);
[[noreturn]] void RefuseThreeComponents(int components);
[[noreturn]] void RefuseInterpolators(int components, int built);
[[noreturn]] void RefuseSamples(int components, int stored);
[[noreturn]] void RefuseSampleIndex(int i, int component, int first, int last);
[[noreturn]] void RefuseComponent(int component, int components);
[[noreturn]] void RefuseOtherClass(const char* source, const char* target);
// ERROR_PARAMETER: a sample offset beyond the milliseconds a MET sum takes.
[[noreturn]] void RefuseMetOffset(double seconds);
// ERROR_DATA of the readers: a vector under the key shorter than the count
// of sample times; an MDB file without records; a MET text without any
// field; no sample time under the key; a time item not of the orbit's kind.
[[noreturn]] void RefuseShortVector(const char* key, int size, int count);
[[noreturn]] void RefuseNoRecords(const char* key, const char* file);
[[noreturn]] void RefuseMetText(const char* key, const char* text);
[[noreturn]] void RefuseNoTimes(const char* key);
[[noreturn]] void RefuseTimeItem(const char* key, const char* kind);
// The sample writer's files: ERROR_CAN_NOT_CREATE_FILE for one that does
// not open, ERROR_I_O for one whose lines could not all be written.
[[noreturn]] void RefuseCreate(const char* name);
[[noreturn]] void RefuseWrite(const char* name);

}  // namespace orbit_detail
