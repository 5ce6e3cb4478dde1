// LIST: doubly linked list of elements held by value, with a sentinel node
// inside the list object.
#pragma once

#include <new>

#include "base/types/errors.h"

template <class T>
class LIST {
public:
  struct NODE {
    NODE* next;
    NODE* prev;
    T element;
    NODE() : next(nullptr), prev(nullptr), element() {}
  };

  // sentinel.next is the first node (the sentinel itself when empty),
  // sentinel.prev the last node (null when empty); the first node's prev is
  // null. The sentinel's element is never an entry.
  NODE sentinel;
  int count;

  LIST() : count(0) {
    sentinel.next = &sentinel;
    sentinel.prev = nullptr;
  }

  LIST(const LIST&) = delete;
  LIST& operator=(const LIST&) = delete;

  virtual ~LIST() {
    Clear();
    count = 0;
  }

  // Places a copy of element directly before position (a node of this list
  // or the sentinel) and returns the new node.
  NODE* Insert(NODE* position, const T& element) {
    NODE* node = new (std::nothrow) NODE();
    if (node == nullptr) {
      throw ERROR_NO_MEMORY();
    }
    try {
      node->element = element;
    } catch (...) {
      delete node;
      throw;
    }
    node->next = position;
    node->prev = position->prev;
    position->prev = node;
    if (node->prev != nullptr) {
      node->prev->next = node;
    } else {
      sentinel.next = node;
    }
    ++count;
    return node;
  }

  // Takes a node of this list (never the sentinel) out and destroys it.
  void Remove(NODE* node) {
    NODE* before = node->prev;
    if (before != nullptr) {
      before->next = node->next;
    } else {
      sentinel.next = node->next;
    }
    node->next->prev = before;
    delete node;
    --count;
  }

  void Clear() {
    NODE* node = sentinel.next;
    while (node != &sentinel) {
      NODE* following = node->next;
      Remove(node);
      node = following;
    }
  }

  NODE* GetFirst() { return sentinel.next; }
  NODE* GetLast() { return sentinel.prev; }
  NODE* GetEnd() { return &sentinel; }
  int GetCount() const { return count; }
};
