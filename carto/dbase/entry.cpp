/*
 * Implements attribute-value entry lists and the relations that own a doubly linked chain of
 * records built from them. Searches work by moving cursors: a lookup on a relation leaves its
 * cursor on the record reached and also moves the cursors inside the records it tried. Removals
 * act on the element the cursor stands on, so a search comes first. addRecord stores copies, and
 * clear, shared by the destructor and the assignment, deletes them.
 */
#include "carto/dbase/entry.h"

#include <iostream>

// Both parts compare through VKDString, so letter case is ignored: (Name=Bessel) equals
// (NAME=bessel).
int operator==(const Entry& a, const Entry& b) { return (a.value == b.value) && (a.attribute == b.attribute); }

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "(" << static_cast<const char*>(e.attribute) << "=" << static_cast<const char*>(e.value) << ")";
}

// Stops on the first entry with the attribute and leaves the cursor there for getCurrent and
// currentPtr. On a miss the cursor ends on the last entry, or stays null in an empty list.
int EntryList::moveToAttribute(const VKDString& a) {
  reset();
  while (hasMore()) {
    if (getNextPtr()->attribute == a) return 1;
  }
  return 0;
}

void EntryList::removeEntry(const VKDString& a) {
  if (!moveToAttribute(a)) return;
  T_ListElement<Entry>* e = current;
  if (e->prev) {
    e->prev->next = e->next;
    if (e->next) e->next->prev = e->prev;
    // Stepping back lets a following insert fill the gap: removing B from A, B, C leaves the
    // cursor on A, so the next entry goes between A and C.
    current = e->prev;
  } else if (e->next) {
    first = e->next;
    first->prev = nullptr;
    current = first;
  } else {
    first = nullptr;
    current = nullptr;
  }
  delete e;
}

void EntryList::insertEntry(const Entry& e) { insert(e); }

void EntryList::replaceEntry(const Entry& e) {
  // If the attribute is not held, the failed search leaves the cursor on the last entry and the
  // new one is added at the end.
  removeEntry(e.attribute);
  insertEntry(e);
}

void EntryList::print(std::ostream& os) const {
  os << "EntryList:\n";
  // Follows the links directly, so printing leaves the cursor where it was.
  for (const T_ListElement<Entry>* p = first; p; p = p->next)
    os << static_cast<const char*>(p->data.attribute) << " = " << static_cast<const char*>(p->data.value) << "\n";
}

void Record::addEntry(const Entry& e) {
  // The search leaves the cursor on the entry already there, which the warning prints; its value
  // stays.
  if (moveToAttribute(e.attribute)) {
    std::cerr << " WARNING: Cannot add entry,attribute " << static_cast<const char*>(e.attribute)
              << " is occupied with\n"
              << getCurrent() << "\n";
    return;
  }
  append(e);
}

void Record::updateEntry(const Entry& e) {
  if (moveToAttribute(e.attribute)) {
    // Overwriting in place keeps the entry's position in the record.
    currentPtr()->value = e.value;
    return;
  }
  append(e);
}

Relation::Relation() : first(nullptr), current(nullptr) {}
Relation::Relation(VKDString name) : relation_name(name), first(nullptr), current(nullptr) {}
// The source is not const because copy moves its cursor. Both pointers start as null since copy
// appends to whatever chain is present.
Relation::Relation(Relation& r) : first(nullptr), current(nullptr) { copy(r); }
Relation& Relation::operator=(Relation& r) {
  if (this != &r) {
    clear();
    copy(r);
  }
  return *this;
}
Relation::~Relation() { clear(); }

// Returns a copy, so changes to it do not reach the relation; currentRecord gives access to the
// stored one. At the end an empty record comes back and the cursor stays.
Record Relation::getNext() {
  if (!hasMore()) return Record();
  current = current ? current->next : first;
  return Record(*current);
}

int Relation::moveToNext() {
  if (!current || !current->next) return 0;
  current = current->next;
  return 1;
}
int Relation::moveToPrev() {
  if (!current || !current->prev) return 0;
  current = current->prev;
  return 1;
}

// Leaves the cursor on the last record, so a getNext loop needs a reset after it.
int Relation::getSize() {
  int n = 0;
  for (Record* r = first; r; r = r->next) {
    ++n;
    current = r;
  }
  return n;
}

void Relation::addRecord(const Record& r) {
  Record* c = new Record(r);
  if (!first) {
    first = c;
    return;
  }
  // The tail is searched from the start each time. The cursor stays on the former last record, so
  // getNext then yields the new one.
  current = first;
  while (current->next) current = current->next;
  current->next = c;
  c->prev = current;
}

void Relation::removeCurrentRecord() {
  Record* r = current;
  if (!r) return;
  if (r->prev && r->next) {
    r->prev->next = r->next;
    r->next->prev = r->prev;
    // The cursor moves on to the following record: after B is removed from A, B, C it stands on C,
    // so look at currentRecord before calling getNext.
    current = r->next;
  } else if (r->next) {
    first = r->next;
    first->prev = nullptr;
    current = first;
  } else if (r->prev) {
    r->prev->next = nullptr;
    current = r->prev;
  } else {
    first = nullptr;
    current = nullptr;
  }
  delete r;
}

// Compares addresses, not contents: an equal record held elsewhere removes nothing.
void Relation::removeRecord(Record* r) {
  resetCurrent();
  if (!current) return;
  while (current != r && current->next) current = current->next;
  if (current == r) removeCurrentRecord();
}

void Relation::clear() {
  while (first) {
    Record* n = first->next;
    delete first;
    first = n;
  }
  current = nullptr;
  // The key goes with the records, while the relation's name is kept.
  primary_key = VKDString();
}

void Relation::copy(Relation& src) {
  relation_name = src.relation_name;
  primary_key = src.primary_key;
  // Count first so that copying a relation into itself terminates.
  int n = 0;
  for (Record* r = src.first; r; r = r->next) ++n;
  Record* r = src.first;
  for (int i = 0; i < n; ++i, r = r->next) {
    addRecord(*r);
    src.current = r;
  }
}

int Relation::moveTo(const VKDString& key) {
  resetCurrent();
  if (!current) return 0;
  Entry wanted(primary_key, key);
  // On failure the cursor stays on the last record tried.
  for (;;) {
    if (current->moveToAttribute(primary_key) && current->getCurrent() == wanted) return 1;
    if (!current->next) return 0;
    current = current->next;
  }
}

Record* Relation::whereEntryEquals(const Entry& e) {
  resetCurrent();
  if (!current) return nullptr;
  for (;;) {
    if (current->moveToAttribute(e.attribute) && current->getCurrentPtr()->value == e.value) return current;
    if (!current->next) return nullptr;
    current = current->next;
  }
}

EntryList Relation::getELWhereEquals(const Entry& e) {
  Record* r = whereEntryEquals(e);
  // Copies only the entries of the record, without its chain links.
  return r ? EntryList(*r) : EntryList();
}

void Relation::whereEntryEquals(Relation* subset, EntryList* restrictions) {
  if (!subset) return;
  subset->clear();
  subset->primary_key = primary_key;
  for (Record* r = first; r; r = r->next) {
    int ok = 1;
    // Without restrictions each record is selected. Otherwise a record must contain every pair,
    // and the first one missing ends its test.
    if (restrictions && !restrictions->isEmpty()) {
      restrictions->reset();
      while (ok && restrictions->hasMore()) ok = r->contains(*restrictions->getNextPtr());
    }
    if (ok) subset->addRecord(*r);
  }
}

void Relation::_and(VKDString attribute, VKDStringList* values, Relation* subset) {
  if (!values || !subset) {
    std::cerr << "ERROR:NULL-Pointer in Relation::and()\n";
    return;
  }
  resetCurrent();
  subset->clear();
  // An empty value list stands for any value: having the attribute is then enough.
  int anyValue = values->size() == 0;
  for (Record* r = first; r; r = r->next) {
    if (!r->moveToAttribute(attribute)) continue;
    if (anyValue || values->contains(r->getCurrentPtr()->value)) subset->addRecord(*r);
  }
}

VKDStringList Relation::getAllValuesOfAttribute(const VKDString& a) {
  VKDStringList result;
  for (Record* r = first; r; r = r->next) {
    if (!r->moveToAttribute(a)) continue;
    const VKDString& v = r->getCurrentPtr()->value;
    // Values differing only in letter case count as one, in the spelling met first.
    if (!result.contains(v)) result.append(v);
  }
  current = nullptr;
  return result;
}

void Relation::print(std::ostream& os) const {
  os << "RELATION:" << static_cast<const char*>(relation_name) << "\n";
  if (!first) {
    os << " Empty Relation\n";
    return;
  }
  for (Record* r = first; r; r = r->next) r->print(os);
}
