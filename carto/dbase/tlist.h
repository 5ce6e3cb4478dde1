// A doubly linked list with a built-in cursor. The cursor is part of the
// list's observable state: a null cursor stands before the first element.
#pragma once

#include "carto/dbase/vkdstring.h"

template <class T>
struct T_ListElement {
  explicit T_ListElement(const T& d) : data(d), next(nullptr), prev(nullptr) {}
  T data;
  T_ListElement* next;
  T_ListElement* prev;
};

// Owns the chain that starts at first. The cursor is null or points into that chain, so code that
// deletes an element must move the cursor off it.
template <class T>
class T_List {
 public:
  T_List() : first(nullptr), current(nullptr) {}
  // A copy starts with its cursor before the first element, wherever
  // appending the elements left it.
  T_List(const T_List& src) : first(nullptr), current(nullptr) {
    add(src);
    reset();
  }
  virtual ~T_List() { clear(); }

  // Unlike the copy constructor this does not reset the cursor: add leaves it on the last element
  // but one, so call reset before walking the list.
  T_List& operator=(const T_List& src) {
    if (this != &src) {
      clear();
      add(src);
    }
    return *this;
  }
  T_List& operator+=(const T_List& src) {
    add(src);
    return *this;
  }

  void clear() {
    while (first) {
      T_ListElement<T>* n = first->next;
      delete first;
      first = n;
    }
    current = nullptr;
  }
  void reset() { current = nullptr; }
  int hasMore() const { return current ? current->next != nullptr : first != nullptr; }

  T getNext() {
    T* p = getNextPtr();
    return p ? *p : T();
  }
  // Advances before it returns, so a null cursor yields the first element. At the end it returns
  // null and the cursor stays on the last element.
  T* getNextPtr() {
    if (!hasMore()) return nullptr;
    current = current ? current->next : first;
    return &current->data;
  }
  T getCurrent() const { return current ? current->data : T(); }
  const T* getCurrentPtr() const { return current ? &current->data : nullptr; }
  T* currentPtr() { return current ? &current->data : nullptr; }

  // Resets the cursor, so calling this inside a getNext loop starts that loop over.
  int size() {
    int n = 0;
    for (T_ListElement<T>* p = first; p; p = p->next) ++n;
    reset();
    return n;
  }

  // Leaves the cursor just before the new element: after appending A, B and C to an empty list it
  // stands on B, and getNext gives C.
  void append(const T& d) {
    T_ListElement<T>* e = new T_ListElement<T>(d);
    if (!first) {
      first = e;
      return;
    }
    T_ListElement<T>* last = first;
    while (last->next) last = last->next;
    last->next = e;
    e->prev = last;
    current = last;
  }

  // Places the element behind the cursor, or at the front when the cursor is null, and makes it
  // current. An empty list goes through append, which leaves the cursor null.
  void insert(const T& d) {
    if (!first) {
      append(d);
      return;
    }
    T_ListElement<T>* e = new T_ListElement<T>(d);
    if (!current) {
      e->next = first;
      first->prev = e;
      first = e;
    } else {
      e->next = current->next;
      e->prev = current;
      if (current->next) current->next->prev = e;
      current->next = e;
    }
    current = e;
  }

  // Moves the cursor to the match, or to the last element when there is none.
  int contains(const T& d) {
    reset();
    while (hasMore()) {
      if (*getNextPtr() == d) return 1;
    }
    return 0;
  }

  void add(const T_List& src) {
    // Count first so that adding a list to itself copies each element once.
    int n = 0;
    for (T_ListElement<T>* p = src.first; p; p = p->next) ++n;
    T_ListElement<T>* p = src.first;
    for (int i = 0; i < n; ++i, p = p->next) append(p->data);
  }

 protected:
  T_ListElement<T>* first;
  T_ListElement<T>* current;
};

class VKDStringList : public T_List<VKDString> {
 public:
  VKDStringList() = default;
  VKDStringList(const VKDStringList& src) = default;
  ~VKDStringList() override = default;
  VKDStringList& operator=(const VKDStringList& src) = default;
};
