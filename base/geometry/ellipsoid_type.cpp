#include "base/geometry/ellipsoid_type.h"

namespace {

const char* const kNames[] = {"-", "Airy", "Bessel", "GRS80", "WGS84", "-"};

// The nearest doubles of the decimal axes. Widened, they are the long
// double table; rounded, the float table, which is also the nearest floats
// of the decimal numbers, since none lies near the middle between two
// floats (Airy 6377340.0 and 6356034.5, GRS80 6356752.5).
const double kAxes[6][2] = {{0, 0},
                            {6377340.189, 6356034.447},
                            {6377397.155, 6356078.965},
                            {6378137.0, 6356752.3141},
                            {6378137.0, 6356752.315},
                            {0, 0}};

}  // namespace

template <class T>
const BASIC::TYPES::ENUM_TEXTS EllipsoidType<T>::texts = {kNames, nullptr, 0, 1, 4, "ellipsoid_type"};

template <class T>
EllipsoidType<T>* EllipsoidType<T>::MakeEntry(void* place, int id) {
  return new (place) EllipsoidType(id, STRING(kNames[id]), static_cast<T>(kAxes[id][0]),
                                   static_cast<T>(kAxes[id][1]));
}

template <class T>
EllipsoidType<T>::EllipsoidType(int id_)
    : BASE(id_), semi_major_axis(BASE::Entry(id_).semi_major_axis), semi_minor_axis(BASE::Entry(id_).semi_minor_axis) {}

template <class T>
EllipsoidType<T>::EllipsoidType(int id_, const STRING& name_, T major, T minor)
    : BASE(id_, name_), semi_major_axis(major), semi_minor_axis(minor) {}

template <class T>
EllipsoidType<T>::EllipsoidType(const EllipsoidType& other)
    : BASE(other), semi_major_axis(other.semi_major_axis), semi_minor_axis(other.semi_minor_axis) {}

template <class T>
EllipsoidType<T>& EllipsoidType<T>::operator=(const EllipsoidType& other) {
  BASE::operator=(other);
  semi_major_axis = other.semi_major_axis;
  semi_minor_axis = other.semi_minor_axis;
  return *this;
}

template class EllipsoidType<float>;
template class EllipsoidType<double>;
template class EllipsoidType<long double>;
