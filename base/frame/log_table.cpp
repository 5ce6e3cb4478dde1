/*
 * Keeps table rows as raw text in a temporary file and lays them out only when printed, because
 * the column widths depend on all rows. The adding methods flush after each write, so that Print
 * can read the file through a second handle. Print takes the column count from the first data row,
 * measures the columns, builds one rule and then walks the same text again to log padded lines.
 * Measure must run before Rule and that last walk, which both read widths_.
 */
#include "base/frame/log_table.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/frame/logging.h"

namespace {

// The characters written between cells, and what they become in a printed
// row and in a rule, position by position.
const char input_set[] = "|$#~:*&";
// Indexed by the position in input_set, so the three strings must keep the same length and order:
// "~" is at 3 and becomes "H" in a row, "#" in a rule.
const char row_set[] = "| |H:* ";
const char rule_set[] = "+ +#+* ";

int frame_position(int c) {
  // strchr also finds the terminating zero, which would make a NUL byte a frame character at
  // position 7.
  if (c == '\0') return -1;
  const char* found = strchr(input_set, c);
  return found ? static_cast<int>(found - input_set) : -1;
}

bool is_frame(int c) { return frame_position(c) >= 0; }

// "@" before "@" or a frame character: that character as cell text.
bool is_escape(const std::string& rows, size_t i) {
  return rows[i] == '@' && i + 1 < rows.size() &&
         (rows[i + 1] == '@' || is_frame(static_cast<unsigned char>(rows[i + 1])));
}

// A text longer than width is returned whole. When centring, an odd blank goes to the right: "ab"
// in width 5 has 3 spare, 1 before and 2 after.
std::string aligned(const std::string& text, int width, char alignment) {
  int length = static_cast<int>(text.size());
  int spare = width > length ? width - length : 0;
  if (alignment == 'c' || alignment == 'C') {
    int before = spare / 2;
    return std::string(static_cast<size_t>(before), ' ') + text +
           std::string(static_cast<size_t>(spare - before), ' ');
  }
  if (alignment == 'l' || alignment == 'L') return text + std::string(static_cast<size_t>(spare), ' ');
  return std::string(static_cast<size_t>(spare), ' ') + text;
}

// The position of the first data row: separators and blank lines before it,
// and lines without any frame character, are skipped.
size_t first_data_row(const std::string& rows) {
  size_t start = 0;
  while (start < rows.size()) {
    size_t end = rows.find('\n', start);
    if (end == std::string::npos) end = rows.size();
    size_t i = start;
    while (i < end && rows[i] == '-') ++i;
    for (size_t j = i; j < end; ++j)
      if (is_frame(static_cast<unsigned char>(rows[j]))) return start;
    start = end + 1;
  }
  return std::string::npos;
}

}  // namespace

LOG_TABLE::LOG_TABLE() {
  char name[] = "/tmp/table_XXXXXX";
  int fd = mkstemp(name);
  path_ = name;
  if (fd >= 0) {
    file_ = fdopen(fd, "w");
    // The destructor does not run when a constructor throws, so the file is removed here.
    if (!file_) {
      close(fd);
      unlink(name);
    }
  }
  if (!file_) {
    global_log << EXCEPTION << "LOG_TABLE: can not open tmp file: " << path_.c_str() << "\n";
    throw "can not write to /tmp";
  }
}

LOG_TABLE::~LOG_TABLE() {
  if (file_) fclose(file_);
  if (remove(path_.c_str()) != 0) {
    // Saved at once, since writing the first log line may change errno.
    int error = errno;
    global_log << WARNING << "can not remove tmp file: " << path_.c_str() << "\n";
    global_log << WARNING << "reason: " << strerror(error) << "\n";
  }
}

void LOG_TABLE::SetFrame(char rule, char second) {
  frame_[0] = rule;
  frame_[1] = second;
}

void LOG_TABLE::SetInnerFrame(char third, char fourth) {
  frame_[2] = third;
  frame_[3] = fourth;
}

void LOG_TABLE::AddRow(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(file_, format, args);
  va_end(args);
  fputc('\n', file_);
  fflush(file_);
}

void LOG_TABLE::AddText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(file_, format, args);
  va_end(args);
  fflush(file_);
}

void LOG_TABLE::EndRow() {
  fputc('\n', file_);
  fflush(file_);
}

// Null gives an empty text, and "a|b" becomes "a@|b". A percent sign is not escaped, so pass the
// result to AddRow as a "%s" argument, not as the format.
std::string LOG_TABLE::Literal(const char* text) {
  std::string literal;
  for (const char* c = text ? text : ""; *c != '\0'; ++c) {
    if (*c == '@' || is_frame(static_cast<unsigned char>(*c))) literal += '@';
    literal += *c;
  }
  return literal;
}

// The dash at the start of a line is only a marker. Print puts the rule in its place, so a
// separator can be added before any width is known.
void LOG_TABLE::AddSeparator() {
  fputs("-\n", file_);
  fflush(file_);
}

std::string LOG_TABLE::ReadRows() const {
  FILE* in = fopen(path_.c_str(), "r");
  if (!in) {
    global_log << EXCEPTION << "LOG_TABLE: can not open tmp file: " << path_.c_str() << "\n";
    throw "can not open tmp file";
  }
  std::string rows;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) rows.append(buffer, n);
  fclose(in);
  return rows;
}

int LOG_TABLE::CountColumns(const std::string& rows) const {
  size_t start = first_data_row(rows);
  if (start == std::string::npos) return 0;
  int frames = 0;
  for (size_t i = start; i < rows.size() && rows[i] != '\n'; ++i) {
    if (is_escape(rows, i))
      ++i;
    else if (is_frame(static_cast<unsigned char>(rows[i])))
      ++frames;
  }
  return frames > 0 ? frames - 1 : 0;
}

// The counter restarts at -1 because the frame character itself is then counted, which makes it 0
// before the cell's first character. In "|@lab|" it goes 0, -1, 0, 1, 2, so the width is 2. The
// index goes back to -1 after the last column's closing frame, not at a line end, so each row
// needs as many frames as the first data row.
void LOG_TABLE::Measure(const std::string& rows, int columns) {
  widths_.assign(static_cast<size_t>(columns), 0);
  int index = -1;  // none
  int counter = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    int c = static_cast<unsigned char>(rows[i]);
    if (is_escape(rows, i)) {
      ++counter;
      ++i;
      continue;
    }
    if (is_frame(c)) {
      if (index >= 0 && counter > widths_[static_cast<size_t>(index)])
        widths_[static_cast<size_t>(index)] = counter;
      index = index < 0 ? 0 : index + 1;
      if (index >= columns) index = -1;
      counter = -1;
    }
    // "@" and the letter after it take no room.
    if (c == '@')
      --counter;
    else
      ++counter;
  }
}

std::string LOG_TABLE::Rule(const std::string& rows, int columns) const {
  std::string rule;
  size_t start = first_data_row(rows);
  if (start == std::string::npos) return rule;
  int frames = 0;
  for (size_t i = start; i < rows.size() && rows[i] != '\n'; ++i) {
    if (is_escape(rows, i)) {
      ++i;
      continue;
    }
    int position = frame_position(static_cast<unsigned char>(rows[i]));
    if (position < 0) continue;
    rule += rule_set[position];
    // No cell follows the last frame character, so it adds no width: "|" frames with widths 5 and
    // 1 give "+-----+-+".
    if (frames < columns) rule.append(static_cast<size_t>(widths_[static_cast<size_t>(frames)]), frame_[0]);
    ++frames;
  }
  return rule;
}

void LOG_TABLE::Print(int level) {
  std::string rows = ReadRows();
  // Without a data row there is nothing to measure and no rule to draw.
  if (first_data_row(rows) == std::string::npos) return;
  int columns = CountColumns(rows);
  Measure(rows, columns);
  std::string rule = Rule(rows, columns);
  LOGGING_LEVEL_T at = static_cast<LOGGING_LEVEL_T>(level);

  std::string line, cell;
  char alignment = 'c';
  int index = -1;
  bool row_start = true;
  for (size_t i = 0; i < rows.size(); ++i) {
    int c = static_cast<unsigned char>(rows[i]);
    // row_start stays true after a separator, so one directly below it is recognised too. A dash
    // further along a line is cell text.
    if (c == '-' && row_start) {
      global_log << at << rule.c_str() << "\n";
      if (i + 1 < rows.size() && rows[i + 1] == '\n') ++i;
      continue;
    }
    row_start = false;
    if (c == '\n') {
      global_log << at << line.c_str() << "\n";
      line.clear();
      cell.clear();
      alignment = 'c';
      index = -1;
      row_start = true;
    } else if (c == '@') {
      if (is_escape(rows, i))
        cell += rows[++i];
      else if (i + 1 < rows.size())
        alignment = rows[++i];
    } else if (is_frame(c)) {
      // Text before the first frame character belongs to no column: index is still -1, and the
      // cell is cleared without being printed.
      if (index >= 0) line += aligned(cell, widths_[static_cast<size_t>(index)], alignment);
      line += row_set[frame_position(c)];
      alignment = 'c';
      index = index < 0 ? 0 : index + 1;
      if (index >= columns) index = -1;
      cell.clear();
    } else {
      cell += static_cast<char>(c);
    }
  }
}
