// Small value types: index pairs, ranges, tuples, points and plain vectors.
#pragma once

#include <type_traits>

// Pair of an index and a value. For arithmetic members the pair can also be
// read as (first, size): RANGE uses those names for the same two members.
template <class T, class U, bool = std::is_arithmetic<T>::value && std::is_arithmetic<U>::value>
struct INDEX_MEMBERS {
  union { T index; T first; };
  union { U value; U size; };
  INDEX_MEMBERS() : index(0), value(0) {}
  INDEX_MEMBERS(T i, U v) : index(i), value(v) {}
};

template <class T, class U>
struct INDEX_MEMBERS<T, U, false> {
  T index;
  U value;
  INDEX_MEMBERS() : index(), value() {}
  INDEX_MEMBERS(const T& i, const U& v) : index(i), value(v) {}
};

template <class T, class U>
class INDEX : public INDEX_MEMBERS<T, U> {
public:
  INDEX() {}
  INDEX(T index_, U value_) : INDEX_MEMBERS<T, U>(index_, value_) {}
  virtual ~INDEX() {}
};

// Index range: first index and element count (a negative count is stored as
// given; the containers reject it).
template <class T>
class RANGE : public INDEX<T, T> {
public:
  RANGE() {}
  RANGE(T first_, T size_) : INDEX<T, T>(first_, size_) {}
  bool operator==(const RANGE& other) const {
    return this->first == other.first && this->size == other.size;
  }
  bool operator!=(const RANGE& other) const { return !(*this == other); }
};

template <class T>
class ARRAY;

// Unsigned work range: first item and item count.
template <class T>
class URANGE {
public:
  T first;
  T size;
  URANGE() : first(0), size(0) {}
  URANGE(T first_, T size_) : first(first_), size(size_) {}
  virtual ~URANGE() {}

  // Splits the range into min(parts, size) consecutive parts, the first
  // (size mod parts) one item longer; returns their number. Defined with the
  // worker threads of the program frame, for unsigned int.
  unsigned int Split(unsigned int parts, ARRAY<URANGE<T> >& out) const;
};

template <>
unsigned int URANGE<unsigned int>::Split(unsigned int parts, ARRAY<URANGE<unsigned int> >& out) const;

// Pair of two values of one type. For arithmetic types the pair can also be
// read as (x, y): POINT uses those names for the same two members.
template <class T, bool = std::is_arithmetic<T>::value>
struct TUPLE_MEMBERS {
  union { T a; T x; };
  union { T b; T y; };
  TUPLE_MEMBERS() : a(0), b(0) {}
  TUPLE_MEMBERS(T a_, T b_) : a(a_), b(b_) {}
};

template <class T>
struct TUPLE_MEMBERS<T, false> {
  T a;
  T b;
  TUPLE_MEMBERS() : a(), b() {}
  TUPLE_MEMBERS(const T& a_, const T& b_) : a(a_), b(b_) {}
};

template <class T>
class TUPLE : public TUPLE_MEMBERS<T> {
public:
  TUPLE() {}
  TUPLE(const T& a_, const T& b_) : TUPLE_MEMBERS<T>(a_, b_) {}
  virtual ~TUPLE() {}
};

// Support point or image position: x (abscissa, time, column) and y.
template <class T>
class POINT : public TUPLE<T> {
  static_assert(std::is_arithmetic<T>::value, "POINT needs a numeric coordinate type");

public:
  POINT() {}
  POINT(T x_, T y_) : TUPLE<T>(x_, y_) {}
};

// Support point with the derivative at x, for Hermite interpolation.
template <class T>
class DPOINT : public POINT<T> {
public:
  T dy;
  DPOINT() : dy(0) {}
  DPOINT(T x_, T y_, T dy_) : POINT<T>(x_, y_), dy(dy_) {}
};

template <class T>
struct VECTOR_2D {
  T x = 0;
  T y = 0;
};

template <class T>
struct VECTOR_3D {
  T x = 0;
  T y = 0;
  T z = 0;
};
