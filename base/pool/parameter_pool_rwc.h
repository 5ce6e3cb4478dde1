// PARAMETER_POOL_READ_WRITE_CHANGE: a parameter pool file opened for update.
//
//     PARAMETER_POOL_READ_WRITE_CHANGE out("result.pool");
//     out.Change_FLT_15("range_distance", r, COMMENT_LIST(" Range distance [m]"));
//     out.Write_INT_32("new_key", 5);
//     out.Commit();  // writes the file; throws on failure
//
// Write_ adds a key that must be new (neither pending nor in the file),
// Change_ sets a key whether or not it exists. The values are held in
// memory until Commit; reads through the object see the file as it was.
//
// Commit merges the pending entries into the file: under an exclusive lock
// on the pool, the current file is read, each pending key's entry is put in
// place of the file's entry of that key, the others are appended, and the
// result is written to a temporary file beside the pool's resolved path,
// synced and renamed onto it. A kill or a full disk at any moment leaves the
// old or the new content whole, and concurrent updates of one pool by
// several processes keep each other's changes. A signal from outside that
// comes once the temporary file exists waits until it has replaced the pool
// or is removed (SIGNAL_HOLD, base/frame/signal_hold.h), so that the
// frame's handlers, which end the process at once, leave none behind.
//
// A program that commits inside a SIGNAL_HOLD of its own (its outputs'
// renames and its pools together) takes the pools' locks before the hold
// begins, with PARAMETER_POOL_LOCKS below: the wait for another process's
// commit is then open to an ending signal, which ends the run with nothing
// committed, and the commits inside the hold wait for nothing. A Commit
// without them takes its pool's lock itself, before its own hold.
//
// A pool for update is a regular file: a FIFO, device or other special
// file is refused when opened (CAN_NOT_OPEN_POOL), without waiting for it,
// since reading it could wait without end and the update would replace it.
//
// The destructor commits what was not committed yet, but never throws: a
// failure there is logged at ALARM only. While the stack unwinds from an
// error (an exception is in flight), the destructor discards the pending
// entries instead, so a failed run leaves the pool as it was. Programs call
// Commit at their normal end to let main take the error end on a failure.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_list.h"

class PARAMETER_POOL_LOCKS;
struct HELD_POOL_LOCK;

class PARAMETER_POOL_READ_WRITE_CHANGE : public PARAMETER_POOL {
public:
  PARAMETER_POOL_LIST pending;

  // No file; Write_ throws ERROR_ALGORITHM, Commit writes nothing.
  PARAMETER_POOL_READ_WRITE_CHANGE();
  // Opens the pool file for reading and writing, creating it empty when it
  // does not exist. A file that can only be read: CAN_NOT_OPEN_POOL.
  explicit PARAMETER_POOL_READ_WRITE_CHANGE(const char* path);
  PARAMETER_POOL_READ_WRITE_CHANGE(const char* path, int kind);
  ~PARAMETER_POOL_READ_WRITE_CHANGE() override;

  // Opens the pool file of a default-built object as the constructor with
  // a path does (a missing file is created, a read-only one refused).
  void Open(const char* path);

  // Writes the pending entries into the pool file (see above) and empties
  // the list; the object stays open for further changes. Throws the pool
  // errors (NO_UPDATE_PERMISSION_FOR_POOL, CORRUPTED_PARAMETER_POOL,
  // CAN_NOT_RENAME_POOL, ERROR_I_O); the pool file is then unchanged and the
  // entries stay pending.
  void Commit();
  // Same as Commit, under the name the pool format's documents use.
  void Update();

  void Write_BOL(const char* key, const bool& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_BYT(const char* key, const unsigned char& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_8(const char* key, const char& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_16(const char* key, const short& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_32(const char* key, const int& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_64(const char* key, const long long& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_6(const char* key, const float& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_15(const char* key, const double& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_STR(const char* key, const STRING& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_CPL_6(const char* key, const COMPLEX<float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_CPL_15(const char* key, const COMPLEX<double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_32_INT_32(const char* key, const POINT<int>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_64_INT_64(const char* key, const POINT<long long>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_6_FLT_6(const char* key, const POINT<float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_15_FLT_15(const char* key, const POINT<double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_IDX_INT_32(const char* key, const INDEX<int, int>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_IDX_FLT_6(const char* key, const INDEX<int, float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_IDX_FLT_15(const char* key, const INDEX<int, double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_STR_STR(const char* key, const TUPLE<STRING>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_BOL_V(const char* key, const ARRAY<bool>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_BYT_V(const char* key, const ARRAY<unsigned char>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_8_V(const char* key, const ARRAY<char>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_16_V(const char* key, const ARRAY<short>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_32_V(const char* key, const ARRAY<int>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_64_V(const char* key, const ARRAY<long long>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_6_V(const char* key, const ARRAY<float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_15_V(const char* key, const ARRAY<double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_CPL_6_V(const char* key, const ARRAY<COMPLEX<float> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_CPL_15_V(const char* key, const ARRAY<COMPLEX<double> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_STR_V(const char* key, const ARRAY<STRING>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_32_INT_32_V(const char* key, const ARRAY<POINT<int> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_64_INT_64_V(const char* key, const ARRAY<POINT<long long> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_6_FLT_6_V(const char* key, const ARRAY<POINT<float> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_15_FLT_15_V(const char* key, const ARRAY<POINT<double> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_IDX_INT_32_V(const char* key, const ARRAY<INDEX<int, int> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_IDX_FLT_6_V(const char* key, const ARRAY<INDEX<int, float> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_IDX_FLT_15_V(const char* key, const ARRAY<INDEX<int, double> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_STR_STR_V(const char* key, const ARRAY<TUPLE<STRING> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_BYT_M(const char* key, const MATRIX<unsigned char>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_8_M(const char* key, const MATRIX<char>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_16_M(const char* key, const MATRIX<short>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_32_M(const char* key, const MATRIX<int>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_6_M(const char* key, const MATRIX<float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_15_M(const char* key, const MATRIX<double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_CPL_6_M(const char* key, const MATRIX<COMPLEX<float> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_CPL_15_M(const char* key, const MATRIX<COMPLEX<double> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_STR_M(const char* key, const MATRIX<STRING>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_32_INT_32_Range(const char* key, const RANGE<int>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_6_FLT_6_Range(const char* key, const RANGE<float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_15_FLT_15_Range(const char* key, const RANGE<double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_INT_32_INT_32_V_Range(const char* key, const ARRAY<RANGE<int> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_6_FLT_6_V_Range(const char* key, const ARRAY<RANGE<float> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Write_FLT_15_FLT_15_V_Range(const char* key, const ARRAY<RANGE<double> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);

  void Change_BOL(const char* key, const bool& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_BYT(const char* key, const unsigned char& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_8(const char* key, const char& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_16(const char* key, const short& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_32(const char* key, const int& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_64(const char* key, const long long& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_6(const char* key, const float& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_15(const char* key, const double& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_STR(const char* key, const STRING& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_CPL_6(const char* key, const COMPLEX<float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_CPL_15(const char* key, const COMPLEX<double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_32_INT_32(const char* key, const POINT<int>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_64_INT_64(const char* key, const POINT<long long>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_6_FLT_6(const char* key, const POINT<float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_15_FLT_15(const char* key, const POINT<double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_IDX_INT_32(const char* key, const INDEX<int, int>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_IDX_FLT_6(const char* key, const INDEX<int, float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_IDX_FLT_15(const char* key, const INDEX<int, double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_STR_STR(const char* key, const TUPLE<STRING>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_BOL_V(const char* key, const ARRAY<bool>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_BYT_V(const char* key, const ARRAY<unsigned char>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_8_V(const char* key, const ARRAY<char>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_16_V(const char* key, const ARRAY<short>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_32_V(const char* key, const ARRAY<int>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_64_V(const char* key, const ARRAY<long long>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_6_V(const char* key, const ARRAY<float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_15_V(const char* key, const ARRAY<double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_CPL_6_V(const char* key, const ARRAY<COMPLEX<float> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_CPL_15_V(const char* key, const ARRAY<COMPLEX<double> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_STR_V(const char* key, const ARRAY<STRING>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_32_INT_32_V(const char* key, const ARRAY<POINT<int> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_64_INT_64_V(const char* key, const ARRAY<POINT<long long> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_6_FLT_6_V(const char* key, const ARRAY<POINT<float> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_15_FLT_15_V(const char* key, const ARRAY<POINT<double> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_IDX_INT_32_V(const char* key, const ARRAY<INDEX<int, int> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_IDX_FLT_6_V(const char* key, const ARRAY<INDEX<int, float> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_IDX_FLT_15_V(const char* key, const ARRAY<INDEX<int, double> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_STR_STR_V(const char* key, const ARRAY<TUPLE<STRING> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_BYT_M(const char* key, const MATRIX<unsigned char>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_8_M(const char* key, const MATRIX<char>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_16_M(const char* key, const MATRIX<short>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_32_M(const char* key, const MATRIX<int>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_6_M(const char* key, const MATRIX<float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_15_M(const char* key, const MATRIX<double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_CPL_6_M(const char* key, const MATRIX<COMPLEX<float> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_CPL_15_M(const char* key, const MATRIX<COMPLEX<double> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_STR_M(const char* key, const MATRIX<STRING>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_32_INT_32_Range(const char* key, const RANGE<int>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_6_FLT_6_Range(const char* key, const RANGE<float>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_15_FLT_15_Range(const char* key, const RANGE<double>& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_INT_32_INT_32_V_Range(const char* key, const ARRAY<RANGE<int> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_6_FLT_6_V_Range(const char* key, const ARRAY<RANGE<float> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_FLT_15_FLT_15_V_Range(const char* key, const ARRAY<RANGE<double> >& value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  // The forms some callers use: a text given as characters, a flag given
  // by its address (a null address is refused with ERROR_ARGUMENT).
  void Change_STR2(const char* key, const char* text, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);
  void Change_BOL(const char* key, const bool* value, const COMMENT_LIST& comments = EMPTY_COMMENT_LIST);

  template <int ID>
  void Write(const char* key, const typename pool_types::POOL_VALUE<ID>::type& value,
             const COMMENT_LIST& comments);
  template <int ID>
  void Change(const char* key, const typename pool_types::POOL_VALUE<ID>::type& value,
              const COMMENT_LIST& comments);

private:
  typedef PARAMETER_POOL_LIST::NODE NODE_T;
  int exceptions_at_construction;  // exceptions in flight when built
  bool committed;
  std::string resolved_path;  // the pool file with links resolved, as opened
  std::string resolved_from;  // the path it was resolved from
  PARAMETER_POOL_LOCKS* locks = nullptr;  // the set that holds this pool's lock
  HELD_POOL_LOCK* held = nullptr;         // its lock in that set
  void OpenForUpdate(const char* path);
  void ResolvePath();
  void ReopenAt(const std::string& at);
  void CommitLocked();
  void BeginWrite(const char* key);
  void BeginChange(const char* key);
  friend class PARAMETER_POOL_LOCKS;
};

// PARAMETER_POOL_LOCKS: the locks of the pools that one commit updates,
// taken before the commit's SIGNAL_HOLD and released when the object goes.
//
//     PARAMETER_POOL_LOCKS locks({&insar_pool, &log_pool});  // may wait
//     SIGNAL_HOLD hold;
//     outputs.Commit();
//     insar_pool.Commit();  // waits for nothing
//     log_pool.Commit();
//
// Taking them waits while another process commits to one of the pools (or
// holds it locked for a commit of its own); an ending signal meanwhile ends
// the run through the frame's handler, nothing committed. The pools are
// locked in the order of their resolved paths, the same in every process,
// so that two runs that commit to the same pools never wait for each other
// in turn. Each lock is on the file that the pool's path names once it is
// held (a pool replaced meanwhile is opened anew, as Commit would); objects
// of one file share its lock. A Commit inside the set reads the locked file
// and, when it has renamed its new file onto the pool, holds that one
// locked instead, so that a later commit of the set, or of another object
// of the same file, finds it locked still. Pools without file and null
// pointers are passed over. The pools outlive the object or leave the set
// when they go.
class PARAMETER_POOL_LOCKS {
public:
  explicit PARAMETER_POOL_LOCKS(std::initializer_list<PARAMETER_POOL_READ_WRITE_CHANGE*> pools);
  ~PARAMETER_POOL_LOCKS();
  PARAMETER_POOL_LOCKS(const PARAMETER_POOL_LOCKS&) = delete;
  PARAMETER_POOL_LOCKS& operator=(const PARAMETER_POOL_LOCKS&) = delete;

private:
  std::vector<std::unique_ptr<HELD_POOL_LOCK> > held_;
  std::vector<PARAMETER_POOL_READ_WRITE_CHANGE*> pools_;
  void Take(PARAMETER_POOL_READ_WRITE_CHANGE& pool);
  void Leave(PARAMETER_POOL_READ_WRITE_CHANGE& pool);
  friend class PARAMETER_POOL_READ_WRITE_CHANGE;
};
