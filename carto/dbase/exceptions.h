// The few errors the map data base throws.
#pragma once

#include <ostream>

class Exception {
 public:
  // Virtual, so deleting through a base pointer also frees a derived object's name.
  virtual ~Exception() = default;
};

class KGTException : public Exception {
 public:
  // Virtual so that the stream operator, which sees only the base, prints the derived text.
  virtual void toString(std::ostream& os) const;
};

class FileNotFoundException : public KGTException {
 public:
  explicit FileNotFoundException(const char* name);
  FileNotFoundException(const FileNotFoundException& other);
  FileNotFoundException& operator=(const FileNotFoundException&) = delete;
  ~FileNotFoundException() override;
  void toString(std::ostream& os) const override;
  // The pointer is valid only as long as this exception lives.
  const char* fileName() const { return file_name; }

 private:
  char* file_name;
};

std::ostream& operator<<(std::ostream& os, const KGTException& e);
