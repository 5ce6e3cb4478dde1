// The type table of the parameter pool format: type ids, their names, and
// the class that holds a value of each type in memory.
#pragma once

#include "base/types/array.h"
#include "base/types/complex.h"
#include "base/types/matrix.h"
#include "base/types/text.h"
#include "base/types/value_types.h"

// X(id, name, value class) for every readable type, in id order.
#define IQOV_POOL_TYPES(X)                                \
  X(1, BOL, bool)                                         \
  X(2, BYT, unsigned char)                                \
  X(3, INT_8, char)                                       \
  X(4, INT_16, short)                                     \
  X(5, INT_32, int)                                       \
  X(6, INT_64, long long)                                 \
  X(7, FLT_6, float)                                      \
  X(8, FLT_15, double)                                    \
  X(9, STR, STRING)                                       \
  X(10, CPL_6, COMPLEX<float>)                            \
  X(11, CPL_15, COMPLEX<double>)                          \
  X(12, INT_32_INT_32, POINT<int>)                        \
  X(13, INT_64_INT_64, POINT<long long>)                  \
  X(14, FLT_6_FLT_6, POINT<float>)                        \
  X(15, FLT_15_FLT_15, POINT<double>)                     \
  X(16, IDX_INT_32, INDEX<int, int>)                      \
  X(17, IDX_FLT_6, INDEX<int, float>)                     \
  X(18, IDX_FLT_15, INDEX<int, double>)                   \
  X(19, STR_STR, TUPLE<STRING>)                           \
  X(20, BOL_V, ARRAY<bool>)                               \
  X(21, BYT_V, ARRAY<unsigned char>)                      \
  X(22, INT_8_V, ARRAY<char>)                             \
  X(23, INT_16_V, ARRAY<short>)                           \
  X(24, INT_32_V, ARRAY<int>)                             \
  X(25, INT_64_V, ARRAY<long long>)                       \
  X(26, FLT_6_V, ARRAY<float>)                            \
  X(27, FLT_15_V, ARRAY<double>)                          \
  X(28, CPL_6_V, ARRAY<COMPLEX<float> >)                  \
  X(29, CPL_15_V, ARRAY<COMPLEX<double> >)                \
  X(30, STR_V, ARRAY<STRING>)                             \
  X(31, INT_32_INT_32_V, ARRAY<POINT<int> >)              \
  X(32, INT_64_INT_64_V, ARRAY<POINT<long long> >)        \
  X(33, FLT_6_FLT_6_V, ARRAY<POINT<float> >)              \
  X(34, FLT_15_FLT_15_V, ARRAY<POINT<double> >)           \
  X(35, IDX_INT_32_V, ARRAY<INDEX<int, int> >)            \
  X(36, IDX_FLT_6_V, ARRAY<INDEX<int, float> >)           \
  X(37, IDX_FLT_15_V, ARRAY<INDEX<int, double> >)         \
  X(38, STR_STR_V, ARRAY<TUPLE<STRING> >)                 \
  X(39, BYT_M, MATRIX<unsigned char>)                     \
  X(40, INT_8_M, MATRIX<char>)                            \
  X(41, INT_16_M, MATRIX<short>)                          \
  X(42, INT_32_M, MATRIX<int>)                            \
  X(43, FLT_6_M, MATRIX<float>)                           \
  X(44, FLT_15_M, MATRIX<double>)                         \
  X(45, CPL_6_M, MATRIX<COMPLEX<float> >)                 \
  X(46, CPL_15_M, MATRIX<COMPLEX<double> >)               \
  X(47, STR_M, MATRIX<STRING>)

// X(name, pair type name, range class) for the pair types that also take
// their RANGE form.
#define IQOV_POOL_RANGE_TYPES(X)                          \
  X(INT_32_INT_32, INT_32_INT_32, RANGE<int>)             \
  X(FLT_6_FLT_6, FLT_6_FLT_6, RANGE<float>)               \
  X(FLT_15_FLT_15, FLT_15_FLT_15, RANGE<double>)          \
  X(INT_32_INT_32_V, INT_32_INT_32_V, ARRAY<RANGE<int> >) \
  X(FLT_6_FLT_6_V, FLT_6_FLT_6_V, ARRAY<RANGE<float> >)   \
  X(FLT_15_FLT_15_V, FLT_15_FLT_15_V, ARRAY<RANGE<double> >)

namespace pool_types {

enum TYPE_ID {
  UNKNOWN = 0,
#define IQOV_POOL_TYPE_ENUM(ID, NAME, ...) NAME = ID,
  IQOV_POOL_TYPES(IQOV_POOL_TYPE_ENUM)
#undef IQOV_POOL_TYPE_ENUM
  TYPE_COUNT = 48
};

// The type name of an id ("UNKNOWN" for 0 and for ids outside the table).
const char* TypeName(int id);
// The id of a type name, matched exactly; 0 for a name not in the table.
int TypeId(const char* name);

// POOL_VALUE<id>::type: the class that holds a value of the type.
template <int ID>
struct POOL_VALUE;
// POOL_ID<class>::value: the type id whose value class it is.
template <class T>
struct POOL_ID;

#define IQOV_POOL_TYPE_TRAITS(ID, NAME, ...)   \
  template <>                                  \
  struct POOL_VALUE<ID> {                      \
    typedef __VA_ARGS__ type;                  \
  };                                           \
  template <>                                  \
  struct POOL_ID<__VA_ARGS__> {                \
    static const int value = ID;               \
  };
IQOV_POOL_TYPES(IQOV_POOL_TYPE_TRAITS)
#undef IQOV_POOL_TYPE_TRAITS

}  // namespace pool_types
