// EllipsoidType: the reference ellipsoids by name, with their axes in
// metres, in float, double and long double.
//
//     EllipsoidType<double> earth;
//     earth.ReadFromParameterPool(pool, "dem");  // dem_ellipsoid_type: "wgs84"
//     earth.semi_major_axis;                     // 6378137.0, name "WGS84"
//
// Airy, Bessel, GRS80 and WGS84 (ids 1 to 4) between the "-" entries 0 and
// 5, whose axes are 0. The double table holds the nearest doubles of the
// decimal axes, the long double table the same doubles widened, the float
// table the nearest floats (Airy 6377340.0). Usable during the start-up of
// any unit that includes this header.
#pragma once

#include "base/enumerations/enum_class.h"

template <class T>
class EllipsoidType : public BASIC::TYPES::ENUM_CLASS<EllipsoidType<T>, 4> {
  using BASE = BASIC::TYPES::ENUM_CLASS<EllipsoidType<T>, 4>;

public:
  T semi_major_axis = 0;  // equatorial radius
  T semi_minor_axis = 0;  // polar radius

  EllipsoidType() {}
  EllipsoidType(int id);  // the entry, ids outside 0..5 clamped
  EllipsoidType(int id, const STRING& name, T semi_major_axis, T semi_minor_axis);  // entries
  EllipsoidType(const EllipsoidType& other);
  EllipsoidType& operator=(const EllipsoidType& other);

  static const BASIC::TYPES::ENUM_TEXTS texts;
  static EllipsoidType* MakeEntry(void* place, int id);
};

extern template class EllipsoidType<float>;
extern template class EllipsoidType<double>;
extern template class EllipsoidType<long double>;

namespace {
struct ELLIPSOID_TYPE_STARTUP {
  ELLIPSOID_TYPE_STARTUP() {
    EllipsoidType<float>::InitStatics();
    EllipsoidType<double>::InitStatics();
    EllipsoidType<long double>::InitStatics();
  }
};
ELLIPSOID_TYPE_STARTUP ellipsoid_type_startup;
}  // namespace
