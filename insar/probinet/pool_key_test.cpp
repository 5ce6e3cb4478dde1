#include "insar/probinet/pool_key_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pool_key_test {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsSkipped(char first) {
  return first == '\t' || first == '\n' || first == '\r' || first == ' ' || first == '#';
}

// Lines of the file as the pool format cuts them: through a line feed or a
// carriage return, at most LINE_SIZE characters, a last line without end.
class LINE_READER {
public:
  explicit LINE_READER(int fd) : fd_(fd) {}

  // False at the end of the file; throws nothing, a read error ends the
  // lines and is reported by Failed.
  bool Next(const char*& line, std::size_t& length) {
    if (end_ - position_ < LINE_SIZE && !at_end_) Fill();
    if (position_ == end_) return false;
    std::size_t available = end_ - position_;
    std::size_t limit = available < LINE_SIZE ? available : LINE_SIZE;
    const char* start = buffer_ + position_;
    // memchr runs in wide steps; the carriage return is looked for only
    // within the line that the line feed ends.
    const void* feed = std::memchr(start, '\n', limit);
    std::size_t n = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) : limit;
    if (const void* cr = std::memchr(start, '\r', n)) n = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
    length = n < limit ? n + 1 : limit;
    line = start;
    position_ += length;
    return true;
  }
  bool Failed() const { return failed_; }

private:
  void Fill() {
    std::memmove(buffer_, buffer_ + position_, end_ - position_);
    end_ -= position_;
    position_ = 0;
    while (end_ < LINE_SIZE && !at_end_) {
      ssize_t n = read(fd_, buffer_ + end_, sizeof buffer_ - end_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        at_end_ = true;
        failed_ = n < 0;
      } else {
        end_ += static_cast<std::size_t>(n);
      }
    }
  }

  int fd_;
  char buffer_[64 * 1024];
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
};

}  // namespace

bool GetNextWord(const char* line, std::size_t length, std::size_t start, char* word,
                 std::size_t& end) {
  std::size_t limit = length < LINE_SIZE ? length : LINE_SIZE;
  std::size_t i = start;
  while (i < limit && IsSpace(line[i])) ++i;
  if (i >= limit || line[i] == '\n') {
    end = i;
    return false;
  }
  std::size_t n = 0;
  while (i < limit && !IsSpace(line[i]) && line[i] != '\n') word[n++] = line[i++];
  word[n] = '\0';
  end = i;
  return true;
}

bool SplitEntryLine(const char* line, std::size_t length, char* key, char* type, char* value) {
  std::size_t end = 0;
  if (!GetNextWord(line, length, 0, key, end)) return false;
  if (!GetNextWord(line, length, end + 1, type, end)) return false;
  return GetNextWord(line, length, end + 1, value, end);
}

OUTCOME TestKey(const char* path, const char* key, std::string& word) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CANNOT_OPEN;
  // Large on purpose and off the stack: one reader per call.
  struct STATE {
    LINE_READER reader;
    char key[LINE_SIZE + 1], type[LINE_SIZE + 1], value[LINE_SIZE + 1];
    explicit STATE(int fd) : reader(fd) {}
  };
  STATE* state = new STATE(fd);
  const std::size_t key_length = std::strlen(key);
  OUTCOME outcome = NOT_FOUND;
  const char* line;
  std::size_t length;
  while (state->reader.Next(line, length)) {
    if (IsSkipped(line[0])) continue;
    // Most lines differ from the key in their first characters.
    if (length < key_length || std::memcmp(line, key, key_length) != 0) continue;
    if (!SplitEntryLine(line, length, state->key, state->type, state->value)) continue;
    if (std::strcmp(state->key, key) != 0) continue;
    if (std::strcmp(state->type, "BOL") != 0) {
      outcome = WRONG_TYPE;
      word = state->type;
    } else if (std::strcmp(state->value, "TRUE") == 0) {
      outcome = FOUND_TRUE;
    } else if (std::strcmp(state->value, "FALSE") == 0) {
      outcome = FOUND_FALSE;
    } else {
      outcome = UNRECOGNISED;
      word = state->value;
    }
    break;
  }
  // A file that cannot be read (a directory, an I/O error) before the
  // entry was found is one that could not be opened for reading.
  if (outcome == NOT_FOUND && state->reader.Failed()) outcome = CANNOT_OPEN;
  delete state;
  close(fd);
  return outcome;
}

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "ALARM : probinet : %s\n", text.c_str());
  std::fflush(stderr);
  return 255;
}

}  // namespace

int Run(int argc, char** argv) {
  if (argc < 3) return Fail("Missing parameters");
  std::string word;
  const char* digit = nullptr;
  switch (TestKey(argv[1], argv[2], word)) {
    case FOUND_TRUE:
      digit = "0";  // the shell's success
      break;
    case FOUND_FALSE:
      digit = "1";
      break;
    case CANNOT_OPEN:
      return Fail("Cannot open file");
    case NOT_FOUND:
      return Fail(std::string("Parameter ") + argv[2] + " not found");
    case WRONG_TYPE:
      return Fail("Wrong data type : " + word);
    case UNRECOGNISED:
      return Fail("Non recognised value : " + word);
  }
  std::printf("%s\n", digit);
  return std::fflush(stdout) == 0 ? 0 : 255;
}

}  // namespace pool_key_test
