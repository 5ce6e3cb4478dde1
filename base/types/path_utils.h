// Path and name utilities: base and directory names, the underscore and
// mixed-case forms of names, joining words for pool keys.
#pragma once

#include "base/types/array.h"
#include "base/types/text.h"

// Last component of the path; the path itself when it has none.
STRING GetBaseName(const STRING& path);
// Directory part of the path with "/" appended ("./" for a bare name).
STRING GetDirName(const STRING& path);
// first_az_time -> firstAzTime
STRING UnderscoreToCamelCase(const STRING& text);
// firstAzTime -> first_az_time, PRFValue -> prf_value
STRING CamelCaseToUnderscore(const STRING& text);
// The non-empty words joined by "_".
STRING JoinWithUnderscore(const ARRAY<STRING>& words);
STRING JoinWordsWithUnderscore(const char* w1, const char* w2, const char* w3, const char* w4,
                               const char* w5, const char* w6, const char* w7);
