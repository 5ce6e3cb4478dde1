// ARRAY: one-dimensional container with a free first index; VECTOR: the same
// with element-wise arithmetic. Storage operations report by result code
// (0 done, 2 no storage, 3 negative size); copies throw plain texts.
#pragma once

#include <cstdlib>

#include "base/types/mem_allocation/mem_alloc_implementation.h"
#include "base/types/value_types.h"

template <class T>
class ARRAY {
public:
  RANGE<int> range;  // first index and element count
  T* data;           // storage position k holds the element of index first + k
  bool raw;          // storage from CreateRaw: release without destructors

  ARRAY() { ARRAY<T>::Init(); }

  explicit ARRAY(const RANGE<int>& r) {
    ARRAY<T>::Init();
    ARRAY<T>::Create(r);
  }

  ARRAY(const ARRAY& other) {
    ARRAY<T>::Init();
    if (ARRAY<T>::Resize(other.range) != 0) {
      throw "ARRAY : can not copy array";
    }
    try {
      CopyElementsFrom(other);
    } catch (...) {
      ARRAY<T>::Free();
      throw;
    }
  }

  virtual ~ARRAY() {
    ReleaseStorage();
    ARRAY<T>::Init();
  }

  virtual void Init() {
    data = nullptr;
    raw = false;
    range.first = 0;
    range.size = 0;
  }

  virtual int Create(const RANGE<int>& r) {
    if (r.size < 0) {
      return 3;
    }
    range.first = r.first;
    range.size = r.size;
    T* block = GetArrayMemory<T>(static_cast<std::size_t>(GetSize()));
    if (block == nullptr) {
      return 2;
    }
    data = block;
    return 0;
  }

  virtual int CreateRaw(const RANGE<int>& r) {
    if (r.size < 0) {
      return 3;
    }
    range.first = r.first;
    range.size = r.size;
    std::size_t bytes = static_cast<std::size_t>(GetSize()) * sizeof(T);
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
      return 2;
    }
    data = static_cast<T*>(block);
    raw = true;
    return 0;
  }

  virtual void Free() {
    ReleaseStorage();
    Init();
  }

  virtual int GetSize() const { return range.size; }
  virtual int GetFirst() const { return range.first; }
  virtual int GetLast() const { return range.first + range.size - 1; }
  virtual RANGE<int> GetRange() const { return RANGE<int>(range.first, range.size); }

  // data - origin: indexed with origin it gives storage position 0.
  virtual T* GetPointer(int origin) const {
    return data == nullptr ? nullptr : data - origin;
  }

  // data - first: indexed with i it gives the element of index i.
  virtual T* GetBase() const {
    return data == nullptr ? nullptr : data - range.first;
  }

  virtual int Resize(const RANGE<int>& r) {
    // A range kept after a failed Create holds no storage: build it anew.
    if (r.first == range.first && r.size == range.size && (data != nullptr || range.size == 0)) {
      return 0;
    }
    if (r.size < 0) {
      return 3;
    }
    T* block = GetArrayMemory<T>(static_cast<std::size_t>(r.size));
    if (block == nullptr) {
      return 2;
    }
    if (data != nullptr) {
      int keep = r.size < range.size ? r.size : range.size;
      try {
        for (int k = 0; k < keep; ++k) {
          block[k] = data[k];
        }
      } catch (...) {
        ReleaseArrayMemory(block);
        throw;
      }
    }
    Free();
    data = block;
    range.first = r.first;
    range.size = r.size;
    return 0;
  }

  ARRAY& operator=(const ARRAY& other) {
    if (Resize(other.range) != 0) {
      throw "ARRAY : can not copy array";
    }
    CopyElementsFrom(other);
    return *this;
  }

  void append(const ARRAY& other) {
    int old_size = range.size;
    int other_size = other.range.size;
    if (Resize(RANGE<int>(range.first, old_size + other_size)) != 0) {
      throw "ARRAY::append : can not append array";
    }
    if (other.data != nullptr) {
      // Index-wise through the other's base, which also covers appending
      // an array to itself (its leading elements stay in place).
      for (int k = 0; k < other_size; ++k) {
        data[old_size + k] = other.data[k];
      }
    }
  }

  void append(const T& item) {
    // Copy first: the item may be an element of this array.
    T value(item);
    if (Resize(RANGE<int>(range.first, range.size + 1)) != 0) {
      throw "ARRAY::append : can not append item";
    }
    data[range.size - 1] = value;
  }

  // Exchanges range and storage with another array; no element moves, so
  // pointers into either storage stay valid and follow it.
  void Swap(ARRAY& other) noexcept {
    RANGE<int> r(range.first, range.size);
    range.first = other.range.first;
    range.size = other.range.size;
    other.range.first = r.first;
    other.range.size = r.size;
    T* d = data;
    data = other.data;
    other.data = d;
    bool w = raw;
    raw = other.raw;
    other.raw = w;
  }

  // Element of index i (no range check).
  T& operator[](int i) { return data[i - range.first]; }
  const T& operator[](int i) const { return data[i - range.first]; }

private:
  void CopyElementsFrom(const ARRAY& other) {
    if (other.data == nullptr || data == nullptr || &other == this) {
      return;
    }
    for (int k = 0; k < range.size; ++k) {
      data[k] = other.data[k];
    }
  }

  void ReleaseStorage() {
    if (raw) {
      std::free(data);
      raw = false;
    } else if (data != nullptr) {
      ReleaseArrayMemory(data);
    }
    data = nullptr;
  }
};

template <class T>
class VECTOR : public ARRAY<T> {
public:
  VECTOR() {}
  explicit VECTOR(const RANGE<int>& r) : ARRAY<T>(r) {}
  VECTOR(const VECTOR& other) : ARRAY<T>(other) {}
  VECTOR& operator=(const VECTOR& other) {
    ARRAY<T>::operator=(other);
    return *this;
  }
};

// Vector arithmetic pairs elements by storage position; sizes must agree.
template <class T>
VECTOR<T>& operator+=(VECTOR<T>& a, const VECTOR<T>& b) {
  if (a.GetSize() != b.GetSize()) {
    throw "VECTOR operator += : vectors have different dimensions";
  }
  T* pa = a.GetPointer(0);
  const T* pb = b.GetPointer(0);
  for (int k = a.GetSize() - 1; k >= 0; --k) {
    pa[k] += pb[k];
  }
  return a;
}

template <class T>
VECTOR<T>& operator-=(VECTOR<T>& a, const VECTOR<T>& b) {
  if (a.GetSize() != b.GetSize()) {
    throw "VECTOR operator -= : vectors have different dimensions";
  }
  T* pa = a.GetPointer(0);
  const T* pb = b.GetPointer(0);
  for (int k = a.GetSize() - 1; k >= 0; --k) {
    pa[k] -= pb[k];
  }
  return a;
}

template <class T>
VECTOR<T> operator+(const VECTOR<T>& a, const VECTOR<T>& b) {
  if (a.GetSize() != b.GetSize()) {
    throw "VECTOR operator + : vectors have different dimensions";
  }
  VECTOR<T> sum(a);
  sum += b;
  return sum;
}

template <class T>
VECTOR<T> operator-(const VECTOR<T>& a, const VECTOR<T>& b) {
  if (a.GetSize() != b.GetSize()) {
    throw "VECTOR operator - : vectors have different dimensions";
  }
  VECTOR<T> difference(a);
  difference -= b;
  return difference;
}

template <class T, class D>
VECTOR<T>& operator/=(VECTOR<T>& a, const D& divisor) {
  if (divisor == 0.0) {
    throw "VECTOR operator /= : division by 0.0";
  }
  T* pa = a.GetPointer(0);
  for (int k = a.GetSize() - 1; k >= 0; --k) {
    pa[k] /= divisor;
  }
  return a;
}
