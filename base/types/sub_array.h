// SUB_ARRAY: a view that shows a stretch of another array's storage under
// its own first index and size. It never owns, copies or releases that
// storage.
#pragma once

#include "base/frame/logging.h"
#include "base/types/array.h"
#include "base/types/errors.h"

template <class T>
class SUB_ARRAY : public ARRAY<T> {
public:
  SUB_ARRAY() {}

  // A copy shows the same elements under the same labels.
  SUB_ARRAY(const SUB_ARRAY& other) : ARRAY<T>() {
    this->data = other.data;
    this->range.first = other.range.first;
    this->range.size = other.range.size;
  }

  ~SUB_ARRAY() override { this->data = nullptr; }

  // Views are never assigned: the storage they show has one owner.
  SUB_ARRAY& operator=(const SUB_ARRAY&) {
    global_log << ALARM << "never call: SUB_ARRAY<T>::operator=( const SUB_ARRAY< T >& )\n";
    throw ERROR_NOT_IMPLEMENTED();
  }

  // Leaves the raw flag alone (the array's Init clears it).
  void Init() override {
    this->data = nullptr;
    this->range.first = 0;
    this->range.size = 0;
  }

  // Relabels the shown storage; never allocates.
  int Resize(const RANGE<int>& r) override {
    this->range.first = r.first;
    this->range.size = r.size;
    return 0;
  }

  // The same elements under indices starting at first.
  virtual void SetFirst(int first) { this->range.first = first; }

  // Shows source's storage from position offset on, labelled with r;
  // nothing is tested against the source's size.
  virtual int Attach(ARRAY<T>& source, const RANGE<int>& r, int offset) {
    this->data = source.GetPointer(-offset);
    return Resize(r);
  }
};
