/*
 * Carries times to and from a parameter pool as text. Reading builds the key, fetches the string
 * and leaves the parsing to Set; writing formats with ToIso, without the 'Z'. The vector forms do
 * the same for each element under one key that also has a suffix.
 */
#include "base/geometry/parameter_key.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/time/universal_time.h"
#include "base/types/errors.h"

void UNIVERSAL_TIME::ReadFromParameterPool(PARAMETER_POOL& pool, const char* prefix,
                                           const char* name) {
  char key[128];
  MakeParameterKey(key, prefix, name);
  STRING text;
  pool.Read_STR(key, text);
  Set(text.data);
}

void UNIVERSAL_TIME::WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, int digits,
                                          const char* prefix, const char* name,
                                          bool with_usecs) const {
  char key[128];
  MakeParameterKey(key, prefix, name);
  if (digits == 6 && with_usecs) {
    char usecs_key[128];
    MakeParameterKey(usecs_key, prefix, name, "usecs");
    // Taken before either entry is changed, so a throw here leaves the pool untouched. It is the
    // whole fraction, not just the sixth digit: for .123456 the entry holds 123456.
    const int usecs = GetSecondFraction();
    pool.Change_STR(key, ToIso(5, false));
    pool.Change_INT_32(usecs_key, usecs);
    return;
  }
  pool.Change_STR(key, ToIso(digits, false));
}

void UNIVERSAL_TIME::ReadVectorFromParameterPool(PARAMETER_POOL& pool,
                                                 ARRAY<UNIVERSAL_TIME>& times, const char* prefix,
                                                 const char* name, const char* suffix) {
  char key[128];
  MakeParameterKey(key, prefix, name, suffix);
  ARRAY<STRING> texts;
  pool.Read_STR_V(key, texts);
  // Parsing fills a local array, and times is assigned only after the loop; a throw from Set
  // midway therefore cannot leave the caller with half a vector.
  ARRAY<UNIVERSAL_TIME> read;
  if (read.Resize(texts.GetRange()) != 0) throw ERROR_NO_MEMORY();
  for (int i = texts.GetFirst(); i <= texts.GetLast(); ++i) read[i].Set(texts[i].data);
  times = read;
}

void UNIVERSAL_TIME::WriteVectorToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool,
                                                const ARRAY<UNIVERSAL_TIME>& times, int digits,
                                                const char* prefix, const char* name,
                                                const char* suffix) {
  char key[128];
  MakeParameterKey(key, prefix, name, suffix);
  VECTOR<STRING> texts;
  // Taking over the whole range, first index included, lets one i address both arrays. An empty
  // range has its last index below its first, so the loop does not run.
  if (texts.Resize(times.GetRange()) != 0) throw ERROR_NO_MEMORY();
  for (int i = times.GetFirst(); i <= times.GetLast(); ++i) texts[i] = times[i].ToIso(digits, false);
  pool.Change_STR_V(key, texts);
}
