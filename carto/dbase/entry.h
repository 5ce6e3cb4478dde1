// The map data base model: attribute-value entries, entry lists (also the
// parameter set of a map system), records and relations.
#pragma once

#include <ostream>

#include "carto/dbase/tlist.h"
#include "carto/dbase/vkdstring.h"

class AsciiIfStream;
class AsciiOfStream;

class Entry {
 public:
  Entry() = default;
  Entry(const VKDString& attr, const VKDString& val) : attribute(attr), value(val) {}
  Entry(const Entry& other) = default;
  Entry& operator=(const Entry& other) = default;

  VKDString attribute;
  VKDString value;
};

int operator==(const Entry& a, const Entry& b);
std::ostream& operator<<(std::ostream& os, const Entry& e);

class EntryList : public T_List<Entry> {
 public:
  EntryList() = default;
  EntryList(const EntryList& other) = default;
  EntryList& operator=(const EntryList& other) = default;
  ~EntryList() override = default;

  virtual void replaceEntry(const Entry& e);
  virtual void removeEntry(const VKDString& a);
  virtual void insertEntry(const Entry& e);

  int isEmpty() const { return first == nullptr; }
  int moveToAttribute(const VKDString& a);
  void print(std::ostream& os) const;

  // The file form (ascii_io.h): one line per entry, attribute and value
  // tokens. read appends the entries up to the next break or empty
  // attribute; 1 when it read any.
  int read(AsciiIfStream& is);
  int write(AsciiOfStream& os);
};

class Record : public EntryList {
 public:
  Record() : next(nullptr), prev(nullptr) {}
  Record(const Record& other) : EntryList(other), next(nullptr), prev(nullptr) {}
  Record& operator=(const Record& other) {
    EntryList::operator=(other);
    return *this;
  }
  ~Record() override = default;

  void addEntry(const Entry& e);
  void updateEntry(const Entry& e);

  Record* next;
  Record* prev;
};

class Relation {
 public:
  Relation();
  explicit Relation(VKDString name);
  Relation(Relation& r);
  Relation& operator=(Relation& r);
  ~Relation();

  VKDString name() const { return relation_name; }
  VKDString getPrimaryKey() const { return primary_key; }
  void setPrimaryKey(const VKDString& key) { primary_key = key; }

  void reset() { current = nullptr; }
  int hasMore() const { return current ? current->next != nullptr : first != nullptr; }
  Record getNext();

  void resetCurrent() { current = first; }
  int moveToNext();
  int moveToPrev();
  Record* currentRecord() { return current; }

  int getSize();
  void addRecord(const Record& r);
  void removeRecord(Record* r);
  void removeCurrentRecord();
  void clear();
  void copy(Relation& src);

  int moveTo(const VKDString& key);
  Record* whereEntryEquals(const Entry& e);
  EntryList getELWhereEquals(const Entry& e);
  void whereEntryEquals(Relation* subset, EntryList* restrictions);
  void _and(VKDString attribute, VKDStringList* values, Relation* subset);
  VKDStringList getAllValuesOfAttribute(const VKDString& a);

  // The table file form (ascii_io.h): the primary key in brackets, then the
  // records, each closed by a break line. read appends to the records held.
  int read(AsciiIfStream& is);
  int write(AsciiOfStream& os);

  void print(std::ostream& os) const;

 private:
  VKDString relation_name;
  VKDString primary_key;
  Record* first;
  Record* current;
};
