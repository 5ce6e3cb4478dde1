// PARAMETER_POOL_LIST: the in-memory pool, a list of typed entries with
// unique keys and a cursor. Add_ copies the caller's key, value and comment
// lines; Get_ copies an entry's value back. BOL and BYT entries go to the
// front of the list, all others to the back.
#pragma once

#include "base/pool/parameter_pool_item.h"
#include "base/pool/pool_errors.h"
#include "base/types/list.h"

// Holds pool entries in memory until the caller reads them or writes them out.
// PARAMETER_POOL_READ_WRITE_CHANGE uses these calls on its pending list: a write looks the key up
// and refuses one that is there, while a change finds the old entry, removes it through the cursor
// and adds the new one. That order matters, because adding a key that is still present fails. On
// commit the list is walked from first node to last, and entries whose keys the pool file lacks
// are appended in that order. Find and RemoveCurrent work together only through the shared cursor,
// so no other cursor move may come between them.
class PARAMETER_POOL_LIST : public LIST<PARAMETER_POOL_ITEM> {
public:
  // Points at a node of this list or at its sentinel, and owns nothing. It must not outlive the
  // node it points at: CommitLocked sets it to the sentinel by hand straight after
  // pending.Clear(), since the node it was on may be gone by then.
  NODE* cursor;

  PARAMETER_POOL_LIST();
  // The base destructor is virtual, so deleting the list through a LIST pointer also runs this
  // one.
  ~PARAMETER_POOL_LIST() override;

  // True with the cursor on the key's entry; false with it on the sentinel.
  bool Find(const char* key);
  void GotoFirst();
  // The node still belongs to the list, so the pointer must not be used after RemoveCurrent has
  // removed that entry.
  NODE* GetCurrent();
  // Removes the entry under the cursor; the cursor goes to the sentinel.
  void RemoveCurrent();

  // PARAMETER_KEY_EXISTS for a key present, PARAMETER_KEY_TOO_LONG for one
  // of more than 100 characters.
  void Add_BOL(const char* key, const bool& value, const COMMENT_LIST& comments);
  // Front placement shows in the file a commit writes. With an INT_32 entry a added first and a
  // BYT entry b second, the list is b, a, and if neither key is in the file yet, b is appended
  // before a.
  void Add_BYT(const char* key, const unsigned char& value, const COMMENT_LIST& comments);
  // Plain char is a type distinct from unsigned char, and the platform decides whether it is
  // signed. With 8 bits it holds -128 to 127 or 0 to 255.
  void Add_INT_8(const char* key, const char& value, const COMMENT_LIST& comments);
  // A wider argument is converted silently to a temporary before the call. With a 16-bit short, an
  // int of 70000 arrives as 70000 - 65536 = 4464, so the range must be checked by the caller.
  void Add_INT_16(const char* key, const short& value, const COMMENT_LIST& comments);
  // The key must be a non-null, terminated string, as CheckStorable measures it with strlen before
  // a write or change gets here. A key longer than KEY_SIZE passes that check untouched, which
  // leaves the refusal to the Add call.
  void Add_INT_32(const char* key, const int& value, const COMMENT_LIST& comments);
  void Add_INT_64(const char* key, const long long& value, const COMMENT_LIST& comments);
  // A double argument is rounded to float on the way in: 16777217.0 is stored as 16777216. Use
  // Add_FLT_15 where such digits count.
  void Add_FLT_6(const char* key, const float& value, const COMMENT_LIST& comments);
  void Add_FLT_15(const char* key, const double& value, const COMMENT_LIST& comments);
  // Change_STR2 ends up with the same entry type, because it wraps its C string in a STRING and
  // goes through Change<STR>.
  void Add_STR(const char* key, const STRING& value, const COMMENT_LIST& comments);
  void Add_CPL_6(const char* key, const COMPLEX<float>& value, const COMMENT_LIST& comments);
  void Add_CPL_15(const char* key, const COMPLEX<double>& value, const COMMENT_LIST& comments);
  void Add_INT_32_INT_32(const char* key, const POINT<int>& value, const COMMENT_LIST& comments);
  void Add_INT_64_INT_64(const char* key, const POINT<long long>& value, const COMMENT_LIST& comments);
  void Add_FLT_6_FLT_6(const char* key, const POINT<float>& value, const COMMENT_LIST& comments);
  void Add_FLT_15_FLT_15(const char* key, const POINT<double>& value, const COMMENT_LIST& comments);
  // In the three INDEX forms the first type stays int and only the second one varies.
  void Add_IDX_INT_32(const char* key, const INDEX<int, int>& value, const COMMENT_LIST& comments);
  void Add_IDX_FLT_6(const char* key, const INDEX<int, float>& value, const COMMENT_LIST& comments);
  void Add_IDX_FLT_15(const char* key, const INDEX<int, double>& value, const COMMENT_LIST& comments);
  void Add_STR_STR(const char* key, const TUPLE<STRING>& value, const COMMENT_LIST& comments);
  void Add_BOL_V(const char* key, const ARRAY<bool>& value, const COMMENT_LIST& comments);
  void Add_BYT_V(const char* key, const ARRAY<unsigned char>& value, const COMMENT_LIST& comments);
  void Add_INT_8_V(const char* key, const ARRAY<char>& value, const COMMENT_LIST& comments);
  void Add_INT_16_V(const char* key, const ARRAY<short>& value, const COMMENT_LIST& comments);
  void Add_INT_32_V(const char* key, const ARRAY<int>& value, const COMMENT_LIST& comments);
  void Add_INT_64_V(const char* key, const ARRAY<long long>& value, const COMMENT_LIST& comments);
  void Add_FLT_6_V(const char* key, const ARRAY<float>& value, const COMMENT_LIST& comments);
  void Add_FLT_15_V(const char* key, const ARRAY<double>& value, const COMMENT_LIST& comments);
  void Add_CPL_6_V(const char* key, const ARRAY<COMPLEX<float> >& value, const COMMENT_LIST& comments);
  void Add_CPL_15_V(const char* key, const ARRAY<COMPLEX<double> >& value, const COMMENT_LIST& comments);
  void Add_STR_V(const char* key, const ARRAY<STRING>& value, const COMMENT_LIST& comments);
  void Add_INT_32_INT_32_V(const char* key, const ARRAY<POINT<int> >& value, const COMMENT_LIST& comments);
  void Add_INT_64_INT_64_V(const char* key, const ARRAY<POINT<long long> >& value, const COMMENT_LIST& comments);
  void Add_FLT_6_FLT_6_V(const char* key, const ARRAY<POINT<float> >& value, const COMMENT_LIST& comments);
  void Add_FLT_15_FLT_15_V(const char* key, const ARRAY<POINT<double> >& value, const COMMENT_LIST& comments);
  void Add_IDX_INT_32_V(const char* key, const ARRAY<INDEX<int, int> >& value, const COMMENT_LIST& comments);
  void Add_IDX_FLT_6_V(const char* key, const ARRAY<INDEX<int, float> >& value, const COMMENT_LIST& comments);
  void Add_IDX_FLT_15_V(const char* key, const ARRAY<INDEX<int, double> >& value, const COMMENT_LIST& comments);
  void Add_STR_STR_V(const char* key, const ARRAY<TUPLE<STRING> >& value, const COMMENT_LIST& comments);
  void Add_BYT_M(const char* key, const MATRIX<unsigned char>& value, const COMMENT_LIST& comments);
  void Add_INT_8_M(const char* key, const MATRIX<char>& value, const COMMENT_LIST& comments);
  void Add_INT_16_M(const char* key, const MATRIX<short>& value, const COMMENT_LIST& comments);
  // The widest integer matrix among the named members; long long has scalar, POINT and ARRAY
  // forms.
  void Add_INT_32_M(const char* key, const MATRIX<int>& value, const COMMENT_LIST& comments);
  void Add_FLT_6_M(const char* key, const MATRIX<float>& value, const COMMENT_LIST& comments);
  void Add_FLT_15_M(const char* key, const MATRIX<double>& value, const COMMENT_LIST& comments);
  void Add_CPL_6_M(const char* key, const MATRIX<COMPLEX<float> >& value, const COMMENT_LIST& comments);
  void Add_CPL_15_M(const char* key, const MATRIX<COMPLEX<double> >& value, const COMMENT_LIST& comments);
  void Add_STR_M(const char* key, const MATRIX<STRING>& value, const COMMENT_LIST& comments);
  // The update pool calls the Range members by name instead of going through Add<ID>, and traces
  // the access under the PAIR id that its macro table supplies. A new range type therefore needs
  // its own named member here.
  void Add_INT_32_INT_32_Range(const char* key, const RANGE<int>& value, const COMMENT_LIST& comments);
  void Add_FLT_6_FLT_6_Range(const char* key, const RANGE<float>& value, const COMMENT_LIST& comments);
  void Add_FLT_15_FLT_15_Range(const char* key, const RANGE<double>& value, const COMMENT_LIST& comments);
  void Add_INT_32_INT_32_V_Range(const char* key, const ARRAY<RANGE<int> >& value, const COMMENT_LIST& comments);
  void Add_FLT_6_FLT_6_V_Range(const char* key, const ARRAY<RANGE<float> >& value, const COMMENT_LIST& comments);
  void Add_FLT_15_FLT_15_V_Range(const char* key, const ARRAY<RANGE<double> >& value, const COMMENT_LIST& comments);

  // PARAMETER_KEY_NOT_FOUND for a missing key, WRONG_PARAMETER_TYPE for an
  // entry of another type.
  void Get_BOL(const char* key, bool& value);
  void Get_BYT(const char* key, unsigned char& value);
  void Get_INT_8(const char* key, char& value);
  // No conversion happens on this side: a non-const short& does not bind to an int variable, so a
  // mismatch that Add_INT_16 would accept fails to compile here.
  void Get_INT_16(const char* key, short& value);
  void Get_INT_32(const char* key, int& value);
  // The entry's type decides, not whether the value would fit. A 5 stored with Add_INT_32 is
  // refused here with WRONG_PARAMETER_TYPE.
  void Get_INT_64(const char* key, long long& value);
  void Get_FLT_6(const char* key, float& value);
  void Get_FLT_15(const char* key, double& value);
  void Get_CPL_6(const char* key, COMPLEX<float>& value);
  void Get_CPL_15(const char* key, COMPLEX<double>& value);
  void Get_INT_32_INT_32(const char* key, POINT<int>& value);
  void Get_INT_64_INT_64(const char* key, POINT<long long>& value);
  void Get_FLT_6_FLT_6(const char* key, POINT<float>& value);
  void Get_FLT_15_FLT_15(const char* key, POINT<double>& value);
  void Get_IDX_INT_32(const char* key, INDEX<int, int>& value);
  void Get_IDX_FLT_6(const char* key, INDEX<int, float>& value);
  void Get_IDX_FLT_15(const char* key, INDEX<int, double>& value);
  void Get_BOL_V(const char* key, ARRAY<bool>& value);
  void Get_BYT_V(const char* key, ARRAY<unsigned char>& value);
  void Get_INT_8_V(const char* key, ARRAY<char>& value);
  void Get_INT_16_V(const char* key, ARRAY<short>& value);
  void Get_INT_32_V(const char* key, ARRAY<int>& value);
  void Get_INT_64_V(const char* key, ARRAY<long long>& value);
  void Get_FLT_6_V(const char* key, ARRAY<float>& value);
  void Get_FLT_15_V(const char* key, ARRAY<double>& value);
  void Get_CPL_6_V(const char* key, ARRAY<COMPLEX<float> >& value);
  void Get_CPL_15_V(const char* key, ARRAY<COMPLEX<double> >& value);
  void Get_INT_32_INT_32_V(const char* key, ARRAY<POINT<int> >& value);
  void Get_INT_64_INT_64_V(const char* key, ARRAY<POINT<long long> >& value);
  void Get_FLT_6_FLT_6_V(const char* key, ARRAY<POINT<float> >& value);
  void Get_FLT_15_FLT_15_V(const char* key, ARRAY<POINT<double> >& value);
  void Get_IDX_INT_32_V(const char* key, ARRAY<INDEX<int, int> >& value);
  void Get_IDX_FLT_6_V(const char* key, ARRAY<INDEX<int, float> >& value);
  void Get_IDX_FLT_15_V(const char* key, ARRAY<INDEX<int, double> >& value);
  void Get_BYT_M(const char* key, MATRIX<unsigned char>& value);
  void Get_INT_8_M(const char* key, MATRIX<char>& value);
  void Get_INT_16_M(const char* key, MATRIX<short>& value);
  void Get_INT_32_M(const char* key, MATRIX<int>& value);
  void Get_FLT_6_M(const char* key, MATRIX<float>& value);
  void Get_FLT_15_M(const char* key, MATRIX<double>& value);
  void Get_CPL_6_M(const char* key, MATRIX<COMPLEX<float> >& value);
  void Get_CPL_15_M(const char* key, MATRIX<COMPLEX<double> >& value);
  // POOL_VALUE<ID> names one value type for an ID, so a RANGE is read through its own member.
  void Get_INT_32_INT_32_Range(const char* key, RANGE<int>& value);
  void Get_FLT_6_FLT_6_Range(const char* key, RANGE<float>& value);
  void Get_FLT_15_FLT_15_Range(const char* key, RANGE<double>& value);
  void Get_INT_32_INT_32_V_Range(const char* key, ARRAY<RANGE<int> >& value);
  void Get_FLT_6_FLT_6_V_Range(const char* key, ARRAY<RANGE<float> >& value);
  void Get_FLT_15_FLT_15_V_Range(const char* key, ARRAY<RANGE<double> >& value);

  // The generic forms behind the named members.
  template <int ID>
  void Add(const char* key, const typename pool_types::POOL_VALUE<ID>::type& value,
           const COMMENT_LIST& comments);
  // ID cannot be deduced from the value, since POOL_VALUE<ID>::type is a nested type. Callers of
  // Get and Add must spell it out, as pending.Add<ID> does. Both are declared without a body in
  // the class, so every ID in use has to be instantiated where the body is visible.
  template <int ID>
  void Get(const char* key, typename pool_types::POOL_VALUE<ID>::type& value);
};
