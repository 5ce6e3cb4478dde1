// PARAMETER_POOL: one parameter pool file opened for typed reading by key.
//
//     PARAMETER_POOL pool("scene.pool");
//     int lines;
//     pool.Read_INT_32("number_of_lines", lines);
//
// Every lookup rewinds the file and scans it for the first entry line of the
// key. Failures are logged at ALARM ("parameter pool: parameter key >> " key
// " << " reason) and thrown as the pool errors of pool_errors.h; every
// successful read writes one trace line "PP.Read <file> <key> <type>".
// One object belongs to one thread at a time.
#pragma once

#include <cstdio>

#include "base/frame/logging.h"
#include "base/pool/comment_list.h"
#include "base/pool/pool_errors.h"
#include "base/pool/pool_types.h"

class PARAMETER_POOL {
public:
  enum { LINE_SIZE = 1024, KEY_SIZE = 100 };
  // Access kinds of the trace line.
  enum { ACCESS_READ = 1, ACCESS_WRITE = 2, ACCESS_CHANGE = 3 };

  STRING path;            // as given to Open; "xxx.dat" after Init, empty after Close
  STRING base_name;       // last component of path, for the trace line
  char line[LINE_SIZE + 1];   // last line read, line end included
  char token[LINE_SIZE];      // last token read
  long scan_position;     // where the next token scan starts in line
  char key[104];          // key of the last entry line looked at
  unsigned long indent;   // block indentation of the entry writer
  bool writable;          // false when the file could only be opened for reading
  LOGGING_LEVEL_T trace_level;      // level of the access trace lines
  LOGGING_LEVEL_T not_found_level;  // level of the message for a missing key
  FILE* file;             // the open pool file, null when none
  int kind;               // the pool's kind, a PoolType id

  PARAMETER_POOL();
  // Opens an existing pool file (read-write, else read-only). A file that
  // does not exist is not created: CAN_NOT_OPEN_POOL.
  explicit PARAMETER_POOL(const char* path);
  PARAMETER_POOL(const char* path, int kind);
  virtual ~PARAMETER_POOL();

  PARAMETER_POOL(const PARAMETER_POOL&) = delete;
  // A pool is never copied with its file: assigning takes the settings of
  // a pool without open file (so that arrays of pools can be sized before
  // their pools are opened); an open file on either side throws
  // ERROR_NOT_IMPLEMENTED and changes nothing.
  PARAMETER_POOL& operator=(const PARAMETER_POOL& other);

  void Init();
  // Opens the pool file; throws CAN_NOT_OPEN_POOL for a directory, a missing
  // file or a file that opens in no mode.
  void Open(const char* path);
  void Close();

  // True when the file holds an entry of the key; logs nothing.
  bool KeyExists(const char* key);
  // Type id of the key's entry (0 for a type name not in the table).
  int GetType(const char* key);
  STRING GetFileName(bool base_name_only) const;
  // The same into the caller's text.
  void GetFileName(STRING& name, bool base_name_only) const;
  void SetTraceLevel(const LOGGING_LEVEL_T& level);
  void SetNotFoundLevel(const LOGGING_LEVEL_T& level);

  // Typed reads: find the key, check the entry's type, parse the value.
  // On failure a scalar target is unchanged; a vector or matrix target may
  // already be resized and partly filled.
  void Read_BOL(const char* key, bool& value);
  void Read_BYT(const char* key, unsigned char& value);
  void Read_INT_8(const char* key, char& value);
  void Read_INT_16(const char* key, short& value);
  void Read_INT_32(const char* key, int& value);
  void Read_INT_64(const char* key, long long& value);
  void Read_FLT_6(const char* key, float& value);
  void Read_FLT_15(const char* key, double& value);
  void Read_STR(const char* key, STRING& value);
  void Read_CPL_6(const char* key, COMPLEX<float>& value);
  void Read_CPL_15(const char* key, COMPLEX<double>& value);
  void Read_INT_32_INT_32(const char* key, POINT<int>& value);
  void Read_INT_64_INT_64(const char* key, POINT<long long>& value);
  void Read_FLT_6_FLT_6(const char* key, POINT<float>& value);
  void Read_FLT_15_FLT_15(const char* key, POINT<double>& value);
  void Read_IDX_INT_32(const char* key, INDEX<int, int>& value);
  void Read_IDX_FLT_6(const char* key, INDEX<int, float>& value);
  void Read_IDX_FLT_15(const char* key, INDEX<int, double>& value);
  void Read_STR_STR(const char* key, TUPLE<STRING>& value);
  void Read_BOL_V(const char* key, ARRAY<bool>& value);
  void Read_BYT_V(const char* key, ARRAY<unsigned char>& value);
  void Read_INT_8_V(const char* key, ARRAY<char>& value);
  void Read_INT_16_V(const char* key, ARRAY<short>& value);
  void Read_INT_32_V(const char* key, ARRAY<int>& value);
  void Read_INT_64_V(const char* key, ARRAY<long long>& value);
  void Read_FLT_6_V(const char* key, ARRAY<float>& value);
  void Read_FLT_15_V(const char* key, ARRAY<double>& value);
  void Read_CPL_6_V(const char* key, ARRAY<COMPLEX<float> >& value);
  void Read_CPL_15_V(const char* key, ARRAY<COMPLEX<double> >& value);
  void Read_STR_V(const char* key, ARRAY<STRING>& value);
  void Read_INT_32_INT_32_V(const char* key, ARRAY<POINT<int> >& value);
  void Read_INT_64_INT_64_V(const char* key, ARRAY<POINT<long long> >& value);
  void Read_FLT_6_FLT_6_V(const char* key, ARRAY<POINT<float> >& value);
  void Read_FLT_15_FLT_15_V(const char* key, ARRAY<POINT<double> >& value);
  void Read_IDX_INT_32_V(const char* key, ARRAY<INDEX<int, int> >& value);
  void Read_IDX_FLT_6_V(const char* key, ARRAY<INDEX<int, float> >& value);
  void Read_IDX_FLT_15_V(const char* key, ARRAY<INDEX<int, double> >& value);
  void Read_STR_STR_V(const char* key, ARRAY<TUPLE<STRING> >& value);
  void Read_BYT_M(const char* key, MATRIX<unsigned char>& value);
  void Read_INT_8_M(const char* key, MATRIX<char>& value);
  void Read_INT_16_M(const char* key, MATRIX<short>& value);
  void Read_INT_32_M(const char* key, MATRIX<int>& value);
  void Read_FLT_6_M(const char* key, MATRIX<float>& value);
  void Read_FLT_15_M(const char* key, MATRIX<double>& value);
  void Read_CPL_6_M(const char* key, MATRIX<COMPLEX<float> >& value);
  void Read_CPL_15_M(const char* key, MATRIX<COMPLEX<double> >& value);
  void Read_STR_M(const char* key, MATRIX<STRING>& value);
  // The RANGE forms of the pair types: first index, then size.
  void Read_INT_32_INT_32(const char* key, RANGE<int>& value);
  void Read_FLT_6_FLT_6(const char* key, RANGE<float>& value);
  void Read_FLT_15_FLT_15(const char* key, RANGE<double>& value);
  void Read_INT_32_INT_32_V(const char* key, ARRAY<RANGE<int> >& value);
  void Read_FLT_6_FLT_6_V(const char* key, ARRAY<RANGE<float> >& value);
  void Read_FLT_15_FLT_15_V(const char* key, ARRAY<RANGE<double> >& value);

  // Line and token scanning, shared by the reads, the writer and the update.
  bool ReadLine();
  bool IsEntryLine() const;
  bool IsCommentLine() const;
  // False at the end of the file (the key is then empty).
  bool NextEntryKey(char* key_out);
  bool FindKey(const char* key);
  bool NextToken();
  void ReadTypeId(int& type_id);
  void SeekValue(const char* key, int type_id);
  void TraceRead(const char* key, int type_id);
  void TraceAccess(const char* key, int type_id, int access_kind);

  // Entry writer: writes one whole entry (comment lines, entry line, value
  // block, closing empty line) at the file's current position. Refuses
  // (INVALID_PARAMETER_VALUE) a text holding LF or CR and any line that
  // would not fit the 1024 characters a reader takes.
  void WriteEntry_BOL(const char* key, const bool& value, const COMMENT_LIST& comments);
  void WriteEntry_BYT(const char* key, const unsigned char& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_8(const char* key, const char& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_16(const char* key, const short& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_32(const char* key, const int& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_64(const char* key, const long long& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_6(const char* key, const float& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_15(const char* key, const double& value, const COMMENT_LIST& comments);
  void WriteEntry_STR(const char* key, const STRING& value, const COMMENT_LIST& comments);
  void WriteEntry_CPL_6(const char* key, const COMPLEX<float>& value, const COMMENT_LIST& comments);
  void WriteEntry_CPL_15(const char* key, const COMPLEX<double>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_32_INT_32(const char* key, const POINT<int>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_64_INT_64(const char* key, const POINT<long long>& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_6_FLT_6(const char* key, const POINT<float>& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_15_FLT_15(const char* key, const POINT<double>& value, const COMMENT_LIST& comments);
  void WriteEntry_IDX_INT_32(const char* key, const INDEX<int, int>& value, const COMMENT_LIST& comments);
  void WriteEntry_IDX_FLT_6(const char* key, const INDEX<int, float>& value, const COMMENT_LIST& comments);
  void WriteEntry_IDX_FLT_15(const char* key, const INDEX<int, double>& value, const COMMENT_LIST& comments);
  void WriteEntry_STR_STR(const char* key, const TUPLE<STRING>& value, const COMMENT_LIST& comments);
  void WriteEntry_BOL_V(const char* key, const ARRAY<bool>& value, const COMMENT_LIST& comments);
  void WriteEntry_BYT_V(const char* key, const ARRAY<unsigned char>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_8_V(const char* key, const ARRAY<char>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_16_V(const char* key, const ARRAY<short>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_32_V(const char* key, const ARRAY<int>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_64_V(const char* key, const ARRAY<long long>& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_6_V(const char* key, const ARRAY<float>& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_15_V(const char* key, const ARRAY<double>& value, const COMMENT_LIST& comments);
  void WriteEntry_CPL_6_V(const char* key, const ARRAY<COMPLEX<float> >& value, const COMMENT_LIST& comments);
  void WriteEntry_CPL_15_V(const char* key, const ARRAY<COMPLEX<double> >& value, const COMMENT_LIST& comments);
  void WriteEntry_STR_V(const char* key, const ARRAY<STRING>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_32_INT_32_V(const char* key, const ARRAY<POINT<int> >& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_64_INT_64_V(const char* key, const ARRAY<POINT<long long> >& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_6_FLT_6_V(const char* key, const ARRAY<POINT<float> >& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_15_FLT_15_V(const char* key, const ARRAY<POINT<double> >& value, const COMMENT_LIST& comments);
  void WriteEntry_IDX_INT_32_V(const char* key, const ARRAY<INDEX<int, int> >& value, const COMMENT_LIST& comments);
  void WriteEntry_IDX_FLT_6_V(const char* key, const ARRAY<INDEX<int, float> >& value, const COMMENT_LIST& comments);
  void WriteEntry_IDX_FLT_15_V(const char* key, const ARRAY<INDEX<int, double> >& value, const COMMENT_LIST& comments);
  void WriteEntry_STR_STR_V(const char* key, const ARRAY<TUPLE<STRING> >& value, const COMMENT_LIST& comments);
  void WriteEntry_BYT_M(const char* key, const MATRIX<unsigned char>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_8_M(const char* key, const MATRIX<char>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_16_M(const char* key, const MATRIX<short>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_32_M(const char* key, const MATRIX<int>& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_6_M(const char* key, const MATRIX<float>& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_15_M(const char* key, const MATRIX<double>& value, const COMMENT_LIST& comments);
  void WriteEntry_CPL_6_M(const char* key, const MATRIX<COMPLEX<float> >& value, const COMMENT_LIST& comments);
  void WriteEntry_CPL_15_M(const char* key, const MATRIX<COMPLEX<double> >& value, const COMMENT_LIST& comments);
  void WriteEntry_STR_M(const char* key, const MATRIX<STRING>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_32_INT_32(const char* key, const RANGE<int>& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_6_FLT_6(const char* key, const RANGE<float>& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_15_FLT_15(const char* key, const RANGE<double>& value, const COMMENT_LIST& comments);
  void WriteEntry_INT_32_INT_32_V(const char* key, const ARRAY<RANGE<int> >& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_6_FLT_6_V(const char* key, const ARRAY<RANGE<float> >& value, const COMMENT_LIST& comments);
  void WriteEntry_FLT_15_FLT_15_V(const char* key, const ARRAY<RANGE<double> >& value, const COMMENT_LIST& comments);
  template <class T>
  void WriteEntry(const char* key, int type_id, const T& value, const COMMENT_LIST& comments);

  void ShiftIndent(long step);
  void SetIndent(unsigned long width);

  // Number of characters of the last line read (line may hold NULs).
  long LineLength() const { return line_length; }

protected:
  // Opening with create also creates a missing file (the update does), and
  // opens none but a regular file (pool_text::OpenRegularFile).
  void OpenPool(const char* path, bool create);
  // Takes over an open stream (the update's temporary file).
  void Attach(FILE* stream, const char* path);

private:
  void OpenForUpdateOrCreate(const char* path);
  long line_length;
  long line_used;  // characters of the output line built in line

  template <int ID>
  void ReadValue(const char* key, typename pool_types::POOL_VALUE<ID>::type& value);
  template <class R, class P>
  void ReadPairRange(const char* key, int type_id, R& value);
  template <class R, class P>
  void ReadPairRangeVector(const char* key, int type_id, ARRAY<R>& value);

  friend struct POOL_PARSER;
  friend struct POOL_WRITER;
};
