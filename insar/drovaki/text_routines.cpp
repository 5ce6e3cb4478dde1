/*
 * Turns values into text and text into numbers for the import, and reads its control-file entries.
 * The toSTRING overloads share one template that takes notation and precision from dataRegistry.
 * The two control-file readers share that registry's controller and its pcfBuffer, where a new
 * lookup overwrites the last one.
 */
#include "insar/drovaki/text_routines.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/frame/logging.h"
#include "base/types/number_text.h"
#include "insar/drovaki/data_registry.h"

const char* const kListSeparators = " \f\n\r\t\v";

namespace {

DATA_REGISTRY& Registry() {
  if (dataRegistry == nullptr) throw "missing dataRegistry object";
  return *dataRegistry;
}

// The stream in the registry's format, after the precision request.
void Prepare(std::ostringstream& stream, const int* precision) {
  DATA_REGISTRY& registry = Registry();
  // A request outlasts the call: after a request of 12, later calls that pass -1 or a null pointer
  // also write with 12.
  if (precision != nullptr && *precision >= 0) {
    registry.precision = *precision < 37 ? *precision : registry.defaultPrecision;
    global_log << INFO << "setting ps precision to: " << static_cast<long>(registry.precision) << "\n";
  }
  if (registry.floatFormat == 1) {
    stream.setf(std::ios::fixed, std::ios::floatfield);
  } else if (registry.floatFormat == 2) {
    stream.setf(std::ios::scientific, std::ios::floatfield);
  }
  // Counts the digits after the point in fixed and scientific notation and significant digits
  // otherwise: at 3, the value 12.3456 becomes 12.346, 1.235e+01 or 12.3.
  stream.precision(registry.precision);
}

template <class T>
STRING Written(const T& value, const int* precision) {
  std::ostringstream stream;
  Prepare(stream, precision);
  stream << value;
  return STRING(stream.str().c_str());
}

// The thrown text is a fixed literal, so the offending input can be found in the log alone.
[[noreturn]] void NotConverted(const STRING& text, const char* type, const char* failure) {
  global_log << WARNING << "could not convert string \"" << text.data << "\" to " << type << "\n";
  throw failure;
}

}  // namespace

STRING toSTRING(const float* value, const int* precision) {
  return Written(static_cast<double>(*value), precision);
}
STRING toSTRING(const UNIVERSAL_TIME* value, const int* precision) {
  return Written(value->GetText(), precision);
}
STRING toSTRING(const STRING* value, const int* precision) { return Written(value->data, precision); }
STRING toSTRING(const int* value, const int* precision) { return Written(*value, precision); }
STRING toSTRING(const double* value, const int* precision) { return Written(*value, precision); }

double STRING2FLOAT_8(const STRING& text) {
  char* end = nullptr;
  errno = 0;
  const double value = QuietStrtod(text.data, &end);
  // ERANGE can also mark a number too close to zero for a double, so the value must be infinite as
  // well; a tiny number is accepted.
  const bool overflow = errno == ERANGE && std::isinf(value);
  if (*end != '\0' || overflow) NotConverted(text, "FLOAT_8", "STRING2FLOAT_8: failed converting");
  return value;
}

long STRING2INT_4(const STRING& text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.data, &end, 10);
  // A long can be wider than an int: 3000000000 may pass strtol without ERANGE, and the INT limits
  // then refuse it.
  if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    NotConverted(text, "INT_8", "STRING2INT_4: failed converting (bad input)");
  }
  return value;
}

void readPcfBool(bool* destination, const STRING& key) {
  DATA_REGISTRY& registry = Registry();
  if (!registry.controller->HasParameter(key.data)) {
    global_log << INFO << "PCF key " << key.data << " is not available\n";
    return;
  }
  registry.controller->GetParameter(key.data, registry.pcfBuffer, INPUTREADERBUFSIZ + 1);
  global_log << INFO << "PCF key " << key.data << "=\"" << registry.pcfBuffer << "\"\n";
  STRING value(registry.pcfBuffer);
  // Lowered after the log line, which therefore shows the entry as it was written.
  value.ToLower();
  if (std::strcmp(value.data, "true") == 0 || std::strcmp(value.data, "1") == 0) {
    *destination = true;
  } else if (std::strcmp(value.data, "false") == 0 || std::strcmp(value.data, "0") == 0) {
    *destination = false;
  } else {
    global_log << INFO << "PCF key " << key.data << " not recognized, ignored\n";
  }
}

STRING readPcfString(const STRING& key) {
  DATA_REGISTRY& registry = Registry();
  // No HasParameter test comes first, unlike in readPcfBool, because this key is not optional.
  registry.controller->GetParameter(key.data, registry.pcfBuffer, INPUTREADERBUFSIZ + 1);
  STRING value(registry.pcfBuffer);
  global_log << INFO << "PCF key " << key.data << "=\"" << value.data << "\"\n";
  return value;
}

ARRAY<STRING> SplitList(const STRING& text) {
  ARRAY<STRING> items;
  text.Split(kListSeparators, items);
  return items;
}
