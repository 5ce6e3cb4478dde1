/*
 * Keeps typed pool entries in memory in a linked list and hands their values out by key. The named
 * Add_ and Get_ methods only fix a type id and pass on to AddEntry and GetEntry, which do the
 * checking, copying and ownership work. StoreValue and FetchValue translate between the caller's
 * class and the stored class, which differ only for RANGE. Both paths look the key up with Find,
 * and Find reports its hit through the shared cursor. An Add, a Get or a Find therefore moves the
 * current entry, and a caller walking the list must not mix them in.
 */
#include "base/pool/parameter_pool_list.h"

#include <cstring>
#include <memory>
#include <new>

using namespace pool_types;

// The cursor on the sentinel stands for "no current entry", the state that RemoveCurrent tests for
// and that AddEntry returns to.
PARAMETER_POOL_LIST::PARAMETER_POOL_LIST() : cursor(&sentinel) {}

PARAMETER_POOL_LIST::~PARAMETER_POOL_LIST() {}

// Linear search that is limited by count and not by reaching the sentinel, so an empty list
// returns false without comparing a key. The comparison is exact and case-sensitive. On a hit the
// cursor is left at the entry, which GetEntry relies on; after a miss the cursor does not mark an
// entry for the key.
bool PARAMETER_POOL_LIST::Find(const char* wanted) {
  int n = count;
  NODE* node = sentinel.next;
  cursor = node;
  while (n > 0) {
    if (std::strcmp(node->element.key, wanted) == 0) {
      return true;
    }
    node = node->next;
    --n;
    // Kept in step with node, so that a hit in the next round leaves the cursor at the matching
    // entry.
    cursor = node;
  }
  return false;
}

// Takes whatever follows the sentinel as current. That is the entry added last if it was a BOL or
// BYT, since those are put in front.
void PARAMETER_POOL_LIST::GotoFirst() { cursor = sentinel.next; }

PARAMETER_POOL_LIST::NODE* PARAMETER_POOL_LIST::GetCurrent() { return cursor; }

// Removes the entry the cursor stands at, usually after Find or GotoFirst. The sentinel is no
// entry and is left alone, so a call without a current entry changes nothing.
void PARAMETER_POOL_LIST::RemoveCurrent() {
  if (cursor != &sentinel) {
    Remove(cursor);
  }
  // The node the cursor pointed to is gone, so it must not be kept. Removing several entries takes
  // a new Find or GotoFirst before each call.
  cursor = &sentinel;
}

namespace {

// The stored form of a caller's value: pairs in their POINT form, vectors
// of RANGE as vectors of POINT.
template <class T>
void StoreValue(T& stored, const T& given) {
  // Plain assignment for a caller who already uses the stored class. T is deduced from both
  // arguments, so a value of another class does not compile here instead of being converted
  // silently.
  stored = given;
}
// Chosen for a single RANGE. First goes to x and size to y: a range with first 5 and size 10 is
// stored as the point (5, 10), not as the bounds 5 and 14. FetchValue has to undo exactly this
// order.
template <class T>
void StoreValue(POINT<T>& stored, const RANGE<T>& given) {
  stored.x = given.first;
  stored.y = given.size;
}
// Chosen for a vector of RANGE. The overload for a single pair must stay above this one, because
// the loop below calls it for each element.
template <class T>
void StoreValue(ARRAY<POINT<T> >& stored, const ARRAY<RANGE<T> >& given) {
  // The target takes over the source's index range before elements are written. A result other
  // than 0 means the resize failed, and what is thrown is a string literal, so only a handler for
  // const char* (or a catch-all) receives it.
  if (stored.Resize(given.GetRange()) != 0) {
    throw "ARRAY : can not copy array";
  }
  const RANGE<T>* from = given.GetPointer(0);
  POINT<T>* to = stored.GetPointer(0);
  // A null source pointer ends the loop before the first element, which leaves the resized target
  // as it is.
  for (int k = 0; k < given.GetSize() && from != nullptr; ++k) {
    StoreValue(to[k], from[k]);
  }
}

// The way back from the stored class to the caller's, with the same three overloads as StoreValue.
// Here the stored value is the source and comes first in the argument list.
template <class T>
void FetchValue(const T& stored, T& wanted) {
  wanted = stored;
}
// Reads a stored pair as a range: the point (5, 10) becomes first 5 and size 10. Nothing records
// whether the pair was added as POINT or RANGE, so this works for either.
template <class T>
void FetchValue(const POINT<T>& stored, RANGE<T>& wanted) {
  wanted.first = stored.x;
  wanted.size = stored.y;
}
// Gives the caller's vector the index range of the stored one, whatever size it had before, and
// converts element by element. If the resize fails, the string literal is thrown before an element
// is written.
template <class T>
void FetchValue(const ARRAY<POINT<T> >& stored, ARRAY<RANGE<T> >& wanted) {
  if (wanted.Resize(stored.GetRange()) != 0) {
    throw "ARRAY : can not copy array";
  }
  const POINT<T>* from = stored.GetPointer(0);
  RANGE<T>* to = wanted.GetPointer(0);
  for (int k = 0; k < stored.GetSize() && from != nullptr; ++k) {
    FetchValue(from[k], to[k]);
  }
}

}  // namespace

// Shared body of the Add_ methods. The key is checked for a duplicate and then for its length, the
// value is copied, and only after that is the list extended, so a failed check or copy leaves the
// entries as they were. The key must be a real text, since it goes straight to strcmp and strlen.
// ID selects the stored class at compile time, while T is the class the caller passed.
template <int ID, class T>
static void AddEntry(PARAMETER_POOL_LIST& list, const char* key, const T& value, const COMMENT_LIST& comments) {
  typedef typename POOL_VALUE<ID>::type STORED;
  // Keeps keys unique within the list, so Find never has to choose between two entries. There is
  // no overwriting: to replace a value, the old entry is removed first.
  if (list.Find(key)) {
    throw PARAMETER_KEY_EXISTS();
  }
  // With 100 characters the key takes 101 bytes including its terminator and fits the 104 of
  // PARAMETER_POOL_ITEM::key; the limit is also the KEY_SIZE a pool reader keeps.
  if (std::strlen(key) > 100) {
    throw PARAMETER_KEY_TOO_LONG();
  }
  // The non-throwing new lets a lack of memory be reported as ERROR_NO_MEMORY. Until release is
  // called below, the unique_ptr frees the copy if a later step throws.
  std::unique_ptr<STORED> stored(new (std::nothrow) STORED());
  if (!stored) {
    throw ERROR_NO_MEMORY();
  }
  StoreValue(*stored, value);
  // The node is made from an entry without value, which then takes over
  // the one copy of the value.
  PARAMETER_POOL_ITEM item;
  std::memcpy(item.key, key, std::strlen(key) + 1);
  item.comments.lines = comments.lines;
  item.comments.count = comments.count;
  // Set before the insertion because an entry of type 0 can not be copied: the item's assignment
  // throws ERROR_UNHANDLED_CASE for it. With the type set and value still null, the copy goes
  // through and allocates nothing.
  item.type = ID;
  // BOL and BYT entries go to the front.
  PARAMETER_POOL_LIST::NODE* position = (ID == BOL || ID == BYT) ? list.sentinel.next : &list.sentinel;
  // Front insertion reverses the order among these entries: after adding BOL a and then BYT b, b
  // stands before a. Entries of other types are placed relative to the sentinel instead of the
  // first node.
  PARAMETER_POOL_LIST::NODE* node = list.Insert(position, item);
  // Ownership moves only once the node exists. Releasing earlier would lose the value if the
  // insertion threw. From here on the item deletes it, using the type set above to find the class.
  node->element.value = stored.release();
  // A new entry does not become the current one, so RemoveCurrent directly after an Add removes
  // nothing.
  list.cursor = &list.sentinel;
}

// Shared body of the Get_ methods. It finds the entry, compares its type id with ID and only then
// writes to the caller's variable, so a missing key or a wrong type leaves that variable
// unchanged. The entry stays in the list and keeps its own value.
template <int ID, class T>
static void GetEntry(PARAMETER_POOL_LIST& list, const char* key, T& value) {
  if (!list.Find(key)) {
    throw PARAMETER_KEY_NOT_FOUND();
  }
  // Find has just succeeded, so the cursor is at the wanted entry and not at the sentinel.
  const PARAMETER_POOL_ITEM& item = list.cursor->element;
  // The id must match exactly, without widening: an entry added as INT_32 (5) and asked for as
  // INT_64 (6) is refused. This test is what makes the unchecked cast in Value valid, and the null
  // test covers an entry that has a type but no value.
  if (item.type != ID || item.value == nullptr) {
    throw WRONG_PARAMETER_TYPE();
  }
  FetchValue(item.Value<ID>(), value);
}

// Generic form for callers that have the type id as a template argument. It takes the stored class
// only, so a RANGE has to go through one of the _Range methods.
template <int ID>
void PARAMETER_POOL_LIST::Add(const char* key, const typename POOL_VALUE<ID>::type& value,
                              const COMMENT_LIST& comments) {
  AddEntry<ID>(*this, key, value, comments);
}

// Counterpart of Add with the id as template argument; the caller's variable has the stored class,
// so FetchValue comes down to an assignment.
template <int ID>
void PARAMETER_POOL_LIST::Get(const char* key, typename POOL_VALUE<ID>::type& value) {
  GetEntry<ID>(*this, key, value);
}

// The body of Add stands in this source file, so other files can link to it only for the ids
// instantiated here. Each line also ties an id to its class: if the class differs from POOL_VALUE
// of that id, the line does not compile. A new type id needs its own line.
template void PARAMETER_POOL_LIST::Add<1>(const char*, const bool&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<2>(const char*, const unsigned char&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<3>(const char*, const char&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<4>(const char*, const short&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<5>(const char*, const int&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<6>(const char*, const long long&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<7>(const char*, const float&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<8>(const char*, const double&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<9>(const char*, const STRING&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<10>(const char*, const COMPLEX<float>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<11>(const char*, const COMPLEX<double>&, const COMMENT_LIST&);
// The pair types are instantiated with POINT, the one stored form for ids 12 to 15.
template void PARAMETER_POOL_LIST::Add<12>(const char*, const POINT<int>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<13>(const char*, const POINT<long long>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<14>(const char*, const POINT<float>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<15>(const char*, const POINT<double>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<16>(const char*, const INDEX<int, int>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<17>(const char*, const INDEX<int, float>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<18>(const char*, const INDEX<int, double>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<19>(const char*, const TUPLE<STRING>&, const COMMENT_LIST&);
// Vector ids start at 20 but are no fixed distance from the scalar ids: BOL goes from 1 to 20 and
// CPL_6 from 10 to 28, while STR goes from 9 to 30, behind the complex types. Take the id from
// this table rather than computing it.
template void PARAMETER_POOL_LIST::Add<20>(const char*, const ARRAY<bool>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<21>(const char*, const ARRAY<unsigned char>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<22>(const char*, const ARRAY<char>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<23>(const char*, const ARRAY<short>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<24>(const char*, const ARRAY<int>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<25>(const char*, const ARRAY<long long>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<26>(const char*, const ARRAY<float>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<27>(const char*, const ARRAY<double>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<28>(const char*, const ARRAY<COMPLEX<float> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<29>(const char*, const ARRAY<COMPLEX<double> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<30>(const char*, const ARRAY<STRING>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<31>(const char*, const ARRAY<POINT<int> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<32>(const char*, const ARRAY<POINT<long long> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<33>(const char*, const ARRAY<POINT<float> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<34>(const char*, const ARRAY<POINT<double> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<35>(const char*, const ARRAY<INDEX<int, int> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<36>(const char*, const ARRAY<INDEX<int, float> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<37>(const char*, const ARRAY<INDEX<int, double> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<38>(const char*, const ARRAY<TUPLE<STRING> >&, const COMMENT_LIST&);
// Matrix ids run from 39 to 47 and cover fewer element types than the vectors: BOL, INT_64 and the
// pair and index types have no matrix id.
template void PARAMETER_POOL_LIST::Add<39>(const char*, const MATRIX<unsigned char>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<40>(const char*, const MATRIX<char>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<41>(const char*, const MATRIX<short>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<42>(const char*, const MATRIX<int>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<43>(const char*, const MATRIX<float>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<44>(const char*, const MATRIX<double>&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<45>(const char*, const MATRIX<COMPLEX<float> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<46>(const char*, const MATRIX<COMPLEX<double> >&, const COMMENT_LIST&);
template void PARAMETER_POOL_LIST::Add<47>(const char*, const MATRIX<STRING>&, const COMMENT_LIST&);

// In this group the literal id has to belong to the class in the signature. A mismatch is caught
// by the compiler, since the stored class of the id and the given value must fit one StoreValue
// overload. AddEntry's exceptions for an existing key, a key over 100 characters and lack of
// memory pass through to the caller.
void PARAMETER_POOL_LIST::Add_BOL(const char* key, const bool& value, const COMMENT_LIST& comments) {
  AddEntry<1>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_BYT(const char* key, const unsigned char& value, const COMMENT_LIST& comments) {
  AddEntry<2>(*this, key, value, comments);
}
// INT_8 uses plain char and BYT unsigned char. They are separate ids, so an entry added with one
// can not be fetched with the other.
void PARAMETER_POOL_LIST::Add_INT_8(const char* key, const char& value, const COMMENT_LIST& comments) {
  AddEntry<3>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_16(const char* key, const short& value, const COMMENT_LIST& comments) {
  AddEntry<4>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_32(const char* key, const int& value, const COMMENT_LIST& comments) {
  AddEntry<5>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_64(const char* key, const long long& value, const COMMENT_LIST& comments) {
  AddEntry<6>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_6(const char* key, const float& value, const COMMENT_LIST& comments) {
  AddEntry<7>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_15(const char* key, const double& value, const COMMENT_LIST& comments) {
  AddEntry<8>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_STR(const char* key, const STRING& value, const COMMENT_LIST& comments) {
  AddEntry<9>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_CPL_6(const char* key, const COMPLEX<float>& value, const COMMENT_LIST& comments) {
  AddEntry<10>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_CPL_15(const char* key, const COMPLEX<double>& value, const COMMENT_LIST& comments) {
  AddEntry<11>(*this, key, value, comments);
}
// Shares id 12 with Add_INT_32_INT_32_Range. Both store a POINT, so afterwards the two kinds of
// entry can not be told apart.
void PARAMETER_POOL_LIST::Add_INT_32_INT_32(const char* key, const POINT<int>& value, const COMMENT_LIST& comments) {
  AddEntry<12>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_64_INT_64(const char* key, const POINT<long long>& value, const COMMENT_LIST& comments) {
  AddEntry<13>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_6_FLT_6(const char* key, const POINT<float>& value, const COMMENT_LIST& comments) {
  AddEntry<14>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_15_FLT_15(const char* key, const POINT<double>& value, const COMMENT_LIST& comments) {
  AddEntry<15>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_IDX_INT_32(const char* key, const INDEX<int, int>& value, const COMMENT_LIST& comments) {
  AddEntry<16>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_IDX_FLT_6(const char* key, const INDEX<int, float>& value, const COMMENT_LIST& comments) {
  AddEntry<17>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_IDX_FLT_15(const char* key, const INDEX<int, double>& value, const COMMENT_LIST& comments) {
  AddEntry<18>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_STR_STR(const char* key, const TUPLE<STRING>& value, const COMMENT_LIST& comments) {
  AddEntry<19>(*this, key, value, comments);
}
// From here on the value is a whole vector, and AddEntry stores its own ARRAY object instead of a
// reference to the caller's. Unlike a single BOL, a vector of them is not moved to the front, as
// its id is 20.
void PARAMETER_POOL_LIST::Add_BOL_V(const char* key, const ARRAY<bool>& value, const COMMENT_LIST& comments) {
  AddEntry<20>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_BYT_V(const char* key, const ARRAY<unsigned char>& value, const COMMENT_LIST& comments) {
  AddEntry<21>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_8_V(const char* key, const ARRAY<char>& value, const COMMENT_LIST& comments) {
  AddEntry<22>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_16_V(const char* key, const ARRAY<short>& value, const COMMENT_LIST& comments) {
  AddEntry<23>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_32_V(const char* key, const ARRAY<int>& value, const COMMENT_LIST& comments) {
  AddEntry<24>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_64_V(const char* key, const ARRAY<long long>& value, const COMMENT_LIST& comments) {
  AddEntry<25>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_6_V(const char* key, const ARRAY<float>& value, const COMMENT_LIST& comments) {
  AddEntry<26>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_15_V(const char* key, const ARRAY<double>& value, const COMMENT_LIST& comments) {
  AddEntry<27>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_CPL_6_V(const char* key, const ARRAY<COMPLEX<float> >& value, const COMMENT_LIST& comments) {
  AddEntry<28>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_CPL_15_V(const char* key, const ARRAY<COMPLEX<double> >& value, const COMMENT_LIST& comments) {
  AddEntry<29>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_STR_V(const char* key, const ARRAY<STRING>& value, const COMMENT_LIST& comments) {
  AddEntry<30>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_32_INT_32_V(const char* key, const ARRAY<POINT<int> >& value, const COMMENT_LIST& comments) {
  AddEntry<31>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_64_INT_64_V(const char* key, const ARRAY<POINT<long long> >& value, const COMMENT_LIST& comments) {
  AddEntry<32>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_6_FLT_6_V(const char* key, const ARRAY<POINT<float> >& value, const COMMENT_LIST& comments) {
  AddEntry<33>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_15_FLT_15_V(const char* key, const ARRAY<POINT<double> >& value, const COMMENT_LIST& comments) {
  AddEntry<34>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_IDX_INT_32_V(const char* key, const ARRAY<INDEX<int, int> >& value, const COMMENT_LIST& comments) {
  AddEntry<35>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_IDX_FLT_6_V(const char* key, const ARRAY<INDEX<int, float> >& value, const COMMENT_LIST& comments) {
  AddEntry<36>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_IDX_FLT_15_V(const char* key, const ARRAY<INDEX<int, double> >& value, const COMMENT_LIST& comments) {
  AddEntry<37>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_STR_STR_V(const char* key, const ARRAY<TUPLE<STRING> >& value, const COMMENT_LIST& comments) {
  AddEntry<38>(*this, key, value, comments);
}
// Matrices take the same path as scalars and vectors; only the stored class chosen by the id
// differs.
void PARAMETER_POOL_LIST::Add_BYT_M(const char* key, const MATRIX<unsigned char>& value, const COMMENT_LIST& comments) {
  AddEntry<39>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_8_M(const char* key, const MATRIX<char>& value, const COMMENT_LIST& comments) {
  AddEntry<40>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_16_M(const char* key, const MATRIX<short>& value, const COMMENT_LIST& comments) {
  AddEntry<41>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_INT_32_M(const char* key, const MATRIX<int>& value, const COMMENT_LIST& comments) {
  AddEntry<42>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_6_M(const char* key, const MATRIX<float>& value, const COMMENT_LIST& comments) {
  AddEntry<43>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_15_M(const char* key, const MATRIX<double>& value, const COMMENT_LIST& comments) {
  AddEntry<44>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_CPL_6_M(const char* key, const MATRIX<COMPLEX<float> >& value, const COMMENT_LIST& comments) {
  AddEntry<45>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_CPL_15_M(const char* key, const MATRIX<COMPLEX<double> >& value, const COMMENT_LIST& comments) {
  AddEntry<46>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_STR_M(const char* key, const MATRIX<STRING>& value, const COMMENT_LIST& comments) {
  AddEntry<47>(*this, key, value, comments);
}
// The RANGE forms reuse the ids of the matching POINT types, which makes the entry look the same
// to Get_ and to the file writer. A separate name tells callers which meaning the two numbers
// have. INT_64 pairs have no such form.
void PARAMETER_POOL_LIST::Add_INT_32_INT_32_Range(const char* key, const RANGE<int>& value, const COMMENT_LIST& comments) {
  AddEntry<12>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_6_FLT_6_Range(const char* key, const RANGE<float>& value, const COMMENT_LIST& comments) {
  AddEntry<14>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_15_FLT_15_Range(const char* key, const RANGE<double>& value, const COMMENT_LIST& comments) {
  AddEntry<15>(*this, key, value, comments);
}
// Uses the vector id 31, not the pair id 12. StoreValue converts each element, so a vector of
// three ranges becomes a vector of three points with the same index range.
void PARAMETER_POOL_LIST::Add_INT_32_INT_32_V_Range(const char* key, const ARRAY<RANGE<int> >& value, const COMMENT_LIST& comments) {
  AddEntry<31>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_6_FLT_6_V_Range(const char* key, const ARRAY<RANGE<float> >& value, const COMMENT_LIST& comments) {
  AddEntry<33>(*this, key, value, comments);
}
void PARAMETER_POOL_LIST::Add_FLT_15_FLT_15_V_Range(const char* key, const ARRAY<RANGE<double> >& value, const COMMENT_LIST& comments) {
  AddEntry<34>(*this, key, value, comments);
}
// The getters throw PARAMETER_KEY_NOT_FOUND for an unknown key and WRONG_PARAMETER_TYPE for a
// different id, and they log nothing themselves. Each id has to equal the one in the Add_ method
// of the same name, otherwise entries added there would be refused here.
void PARAMETER_POOL_LIST::Get_BOL(const char* key, bool& value) { GetEntry<1>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_BYT(const char* key, unsigned char& value) { GetEntry<2>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_8(const char* key, char& value) { GetEntry<3>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_16(const char* key, short& value) { GetEntry<4>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_32(const char* key, int& value) { GetEntry<5>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_64(const char* key, long long& value) { GetEntry<6>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_6(const char* key, float& value) { GetEntry<7>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_15(const char* key, double& value) { GetEntry<8>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_CPL_6(const char* key, COMPLEX<float>& value) { GetEntry<10>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_CPL_15(const char* key, COMPLEX<double>& value) { GetEntry<11>(*this, key, value); }
// Also returns entries added through the _Range form; x is then the first index and y the size.
void PARAMETER_POOL_LIST::Get_INT_32_INT_32(const char* key, POINT<int>& value) { GetEntry<12>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_64_INT_64(const char* key, POINT<long long>& value) { GetEntry<13>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_6_FLT_6(const char* key, POINT<float>& value) { GetEntry<14>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_15_FLT_15(const char* key, POINT<double>& value) { GetEntry<15>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_IDX_INT_32(const char* key, INDEX<int, int>& value) { GetEntry<16>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_IDX_FLT_6(const char* key, INDEX<int, float>& value) { GetEntry<17>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_IDX_FLT_15(const char* key, INDEX<int, double>& value) { GetEntry<18>(*this, key, value); }
// The caller's vector is assigned as a whole, so its former contents are not kept.
void PARAMETER_POOL_LIST::Get_BOL_V(const char* key, ARRAY<bool>& value) { GetEntry<20>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_BYT_V(const char* key, ARRAY<unsigned char>& value) { GetEntry<21>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_8_V(const char* key, ARRAY<char>& value) { GetEntry<22>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_16_V(const char* key, ARRAY<short>& value) { GetEntry<23>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_32_V(const char* key, ARRAY<int>& value) { GetEntry<24>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_64_V(const char* key, ARRAY<long long>& value) { GetEntry<25>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_6_V(const char* key, ARRAY<float>& value) { GetEntry<26>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_15_V(const char* key, ARRAY<double>& value) { GetEntry<27>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_CPL_6_V(const char* key, ARRAY<COMPLEX<float> >& value) { GetEntry<28>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_CPL_15_V(const char* key, ARRAY<COMPLEX<double> >& value) { GetEntry<29>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_32_INT_32_V(const char* key, ARRAY<POINT<int> >& value) { GetEntry<31>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_64_INT_64_V(const char* key, ARRAY<POINT<long long> >& value) { GetEntry<32>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_6_FLT_6_V(const char* key, ARRAY<POINT<float> >& value) { GetEntry<33>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_15_FLT_15_V(const char* key, ARRAY<POINT<double> >& value) { GetEntry<34>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_IDX_INT_32_V(const char* key, ARRAY<INDEX<int, int> >& value) { GetEntry<35>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_IDX_FLT_6_V(const char* key, ARRAY<INDEX<int, float> >& value) { GetEntry<36>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_IDX_FLT_15_V(const char* key, ARRAY<INDEX<int, double> >& value) { GetEntry<37>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_BYT_M(const char* key, MATRIX<unsigned char>& value) { GetEntry<39>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_8_M(const char* key, MATRIX<char>& value) { GetEntry<40>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_16_M(const char* key, MATRIX<short>& value) { GetEntry<41>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_INT_32_M(const char* key, MATRIX<int>& value) { GetEntry<42>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_6_M(const char* key, MATRIX<float>& value) { GetEntry<43>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_15_M(const char* key, MATRIX<double>& value) { GetEntry<44>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_CPL_6_M(const char* key, MATRIX<COMPLEX<float> >& value) { GetEntry<45>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_CPL_15_M(const char* key, MATRIX<COMPLEX<double> >& value) { GetEntry<46>(*this, key, value); }
// Reads ids 12, 14 and 15 as ranges. An entry added as the POINT (3, 7) comes back with first 3
// and size 7, so the caller must know that the numbers were meant that way.
void PARAMETER_POOL_LIST::Get_INT_32_INT_32_Range(const char* key, RANGE<int>& value) { GetEntry<12>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_6_FLT_6_Range(const char* key, RANGE<float>& value) { GetEntry<14>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_15_FLT_15_Range(const char* key, RANGE<double>& value) { GetEntry<15>(*this, key, value); }
// For vectors the caller's array is resized to the stored index range first, and this can end in
// the string literal thrown by FetchValue besides the two pool exceptions.
void PARAMETER_POOL_LIST::Get_INT_32_INT_32_V_Range(const char* key, ARRAY<RANGE<int> >& value) { GetEntry<31>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_6_FLT_6_V_Range(const char* key, ARRAY<RANGE<float> >& value) { GetEntry<33>(*this, key, value); }
void PARAMETER_POOL_LIST::Get_FLT_15_FLT_15_V_Range(const char* key, ARRAY<RANGE<double> >& value) { GetEntry<34>(*this, key, value); }
