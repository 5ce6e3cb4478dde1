/*
 * Takes paths and names apart and puts them together again, and holds the STRING methods that ask
 * the file system. The name functions rest on STRING::Split, which drops empty pieces, and on
 * JoinWithUnderscore. MakeAbsolutePath combines GetBaseName, GetDirName and MakeAbsoluteDirectory.
 * Throughout, size counts the terminating NUL, so size <= 1 means an empty text.
 */
#include "base/types/path_utils.h"

#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"

// Empty pieces are dropped by Split, so "/a/b/" gives "b"; "/" has no pieces and comes back
// unchanged.
STRING GetBaseName(const STRING& path) {
  ARRAY<STRING> parts;
  path.Split("/", parts);
  if (parts.GetSize() == 0) {
    return path;
  }
  return parts[parts.GetLast()];
}

STRING GetDirName(const STRING& path) {
  char buffer[1000];
  // dirname may modify the text it is given, so it works on a local copy.
  std::strncpy(buffer, path.data != nullptr ? path.data : "", 999);
  buffer[999] = '\0';
  STRING result(dirname(buffer));
  result += STRING("/");
  return result;
}

STRING UnderscoreToCamelCase(const STRING& text) {
  ARRAY<STRING> words;
  text.Split("_", words);
  STRING result;
  for (int i = words.GetFirst(); i <= words.GetLast(); ++i) {
    STRING word(words[i]);
    if (i != words.GetFirst()) {
      // Split yields no empty words, so there is a first character to change. The first word keeps
      // its case.
      word.data[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word.data[0])));
    }
    result += word;
  }
  return result;
}

STRING CamelCaseToUnderscore(const STRING& text) {
  STRING lower(text);
  lower.ToLower();
  const char* given = text.data != nullptr ? text.data : "";
  std::int64_t length = static_cast<std::int64_t>(std::strlen(given));
  ARRAY<STRING> pieces;
  std::int64_t start = 0;
  for (std::int64_t j = 1; j <= length - 2; ++j) {
    bool upper = std::isupper(static_cast<unsigned char>(given[j])) != 0;
    bool lower_before = std::islower(static_cast<unsigned char>(given[j - 1])) != 0;
    bool lower_after = std::islower(static_cast<unsigned char>(given[j + 1])) != 0;
    // A capital starts a new word when a lower-case letter stands on either side. In "PRFValue"
    // the R and F have none, while the V is followed by "a", giving "prf" and "value". The loop
    // stops before the last character, so "valueX" becomes "valuex".
    if (upper && (lower_before || lower_after)) {
      char saved = lower.data[j];
      // The temporary NUL ends the piece here, so that the STRING constructor copies only this
      // word.
      lower.data[j] = '\0';
      pieces.append(STRING(lower.data + start));
      lower.data[j] = saved;
      start = j;
    }
  }
  pieces.append(STRING(lower.data + start));
  return JoinWithUnderscore(pieces);
}

STRING JoinWithUnderscore(const ARRAY<STRING>& words) {
  STRING result;
  const STRING underscore("_");
  for (int i = words.GetFirst(); i <= words.GetLast(); ++i) {
    const STRING& word = words[i];
    if (word.size <= 1) {
      continue;
    }
    if (result.size > 1) {
      result += underscore;
    }
    result += word;
  }
  return result;
}

STRING JoinWordsWithUnderscore(const char* w1, const char* w2, const char* w3, const char* w4,
                               const char* w5, const char* w6, const char* w7) {
  ARRAY<STRING> words(RANGE<int>(0, 7));
  if (words.GetPointer(0) == nullptr) {
    throw ERROR_NO_MEMORY();
  }
  const char* given[7] = {w1, w2, w3, w4, w5, w6, w7};
  for (int i = 0; i < 7; ++i) {
    // Assigning a null pointer stores an empty text, which the join skips; unused arguments may
    // therefore be null.
    words[i] = given[i];
  }
  return JoinWithUnderscore(words);
}

namespace {

// An inode number is unique only within one device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool STRING::IsDirectory() const {
  struct stat info;
  if (data == nullptr || stat(data, &info) != 0) {
    return false;
  }
  return S_ISDIR(info.st_mode);
}

bool STRING::MakeSoftLink(const STRING& target, const STRING& name) const {
  if (size <= 1 || target.size <= 1) {
    return false;
  }
  STRING link(target);
  // For a source that is not a directory, target is the directory to hold the link: "/data/a.txt"
  // with target "/links" and no name gives "/links/a.txt". For a directory source, target is the
  // link path itself.
  if (!IsDirectory()) {
    link += STRING("/");
    link += name.size > 1 ? name : GetBaseName(*this);
  }
  // Never remove the source: a link path that names the source's own entry
  // (the same path, or the source's name in its own directory under any
  // spelling), or the file that a source link leads to, is refused.
  struct stat link_info;
  if (lstat(link.data, &link_info) == 0) {
    struct stat source_info;
    if (lstat(data, &source_info) == 0 && SameFile(source_info, link_info)) {
      return false;
    }
    if (stat(data, &source_info) == 0 && SameFile(source_info, link_info)) {
      return false;
    }
  }
  // symlink fails on an existing path, so an old entry is removed first. The result is not tested:
  // if something remains there, symlink fails and the method returns false.
  unlink(link.data);
  // symlink(2) takes both paths as they are: no shell, no option parsing.
  return symlink(data, link.data) == 0;
}

bool STRING::MakeAbsoluteDirectory() {
  if (data[0] == '/') {
    return false;
  }
  if (size <= 1) {
    *this = ".";
  }
  // realpath gives what entering the directory and asking for the working
  // directory would, without touching the working directory of the process.
  char* resolved = realpath(data, nullptr);
  struct stat info;
  if (resolved == nullptr || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode) ||
      access(resolved, X_OK) != 0) {
    // realpath allocated this buffer with malloc, so each way out frees it; after a failed
    // realpath it is null, which free accepts.
    std::free(resolved);
    global_log << EXCEPTION << "Can not change to directory " << data << "!\n";
    throw ERROR_I_O();
  }
  try {
    *this = resolved;
  } catch (...) {
    std::free(resolved);
    throw;
  }
  std::free(resolved);
  return true;
}

void STRING::MakeAbsolutePath() {
  if (size <= 1 || data[0] == '/') {
    return;
  }
  STRING base = GetBaseName(*this);
  STRING directory = GetDirName(*this);
  directory.MakeAbsoluteDirectory();
  // The character before the NUL is at size - 2. A resolved directory ends in "/" only when it is
  // the root. From "/home/work", "a/b" becomes "/home/work/a" and then "/home/work/a/b"; the
  // directory must exist, or ERROR_I_O is thrown.
  if (directory.data[directory.size - 2] != '/') {
    directory += STRING("/");
  }
  directory += base;
  *this = directory;
}
