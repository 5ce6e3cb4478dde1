// LOG_TABLE: an aligned, framed text table for the log. Rows are written
// printf-style with frame characters between the cells; Print measures the
// columns and writes every row as one log line:
//
//     LOG_TABLE table;
//     table.AddSeparator();
//     table.AddRow("|t [s]|x [m]|");
//     table.AddSeparator();
//     table.AddRow("| %f | %e |", t, x);
//     table.AddSeparator();
//     table.Print(INFO);
//
// Frame characters of a row: "|" (a rule "+"), "$" (blank), "#" ("|", rule
// "+"), "~" ("H", rule "#"), ":" (":", rule "+"), "*" and "&" (blank). In a
// cell, "@" and the letter after it align the cell: c centred (the
// default), l left, any other letter right; "@" before "@" or a frame
// character stands for that character (free texts such as e-mail addresses
// and names go through Literal). A separator becomes a rule.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class LOG_TABLE {
public:
  // Creates the table's own temporary file under /tmp. Throws the text
  // "can not write to /tmp" when it cannot.
  LOG_TABLE();
  ~LOG_TABLE();
  LOG_TABLE(const LOG_TABLE&) = delete;
  LOG_TABLE& operator=(const LOG_TABLE&) = delete;

  // The rule character (the first) and the second frame character; the
  // third and the fourth. Only the rule character is used in the output.
  void SetFrame(char rule, char second);
  void SetInnerFrame(char third, char fourth);

  void AddRow(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A row in pieces: texts, then EndRow.
  void AddText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void EndRow();
  void AddSeparator();

  // The text with "@" before every "@" and frame character, to stand in a
  // cell as written.
  static std::string Literal(const char* text);

  // Writes every row added so far at the level (an int of LOGGING_LEVEL_T).
  // Throws the text "can not open tmp file" when the rows cannot be read.
  void Print(int level);

  const std::string& GetPath() const { return path_; }
  // Column widths measured by the last Print.
  const std::vector<int>& GetWidths() const { return widths_; }

private:
  std::string ReadRows() const;
  int CountColumns(const std::string& rows) const;
  void Measure(const std::string& rows, int columns);
  std::string Rule(const std::string& rows, int columns) const;

  char frame_[4] = {'-', '+', '-', '+'};
  std::string path_;
  FILE* file_ = nullptr;
  std::vector<int> widths_;
};
