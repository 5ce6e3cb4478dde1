/*
 * Implements the printable errors; the file error carries its own copy of the file name.
 */
#include "carto/dbase/exceptions.h"

#include <cstring>

namespace {
// Null becomes an empty string, so the result can be streamed and measured without a test.
char* dup(const char* s) {
  if (!s) s = "";
  char* p = new char[std::strlen(s) + 1];
  std::strcpy(p, s);
  return p;
}
}  // namespace

void KGTException::toString(std::ostream& os) const { os << "class: KGTException\n"; }

FileNotFoundException::FileNotFoundException(const char* name) : file_name(dup(name)) {}
// Each object needs its own array, because throwing may copy the exception and each destructor
// deletes its name.
FileNotFoundException::FileNotFoundException(const FileNotFoundException& other)
    : KGTException(other), file_name(dup(other.file_name)) {}
FileNotFoundException::~FileNotFoundException() { delete[] file_name; }
void FileNotFoundException::toString(std::ostream& os) const {
  os << "class: FileNotFoundException\n"
     << "       file_name = " << file_name << "\n";
}

std::ostream& operator<<(std::ostream& os, const KGTException& e) {
  e.toString(os);
  return os;
}
