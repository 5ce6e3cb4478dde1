/*
 * Builds the description of a program run from its name, texts and version-control keywords, and
 * turns it into a log header or a one-line version text. The constructor cuts the keywords down to
 * a plain revision and date and takes the start time. MakeLogHeader also leaves the process ids in
 * two small files. The compiler label is put together by the preprocessor and depends on nothing
 * at run time.
 */
#include "base/frame/program_info.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/types/errors.h"

namespace {

std::string text_of(const STRING& s) { return s.data ? s.data : ""; }

}  // namespace

// Cuts by position and does not compare the head: "$Revision: 1.23 $" becomes "1.23 $" and then
// "1.23".
STRING RevisionFromKeyword(const STRING& keyword) {
  std::string text = text_of(keyword);
  // The head "$Revision: " is 11 characters.
  if (text.size() < 11) {
    global_log << ALARM << "no version keyword: " << text.c_str() << "\n";
    throw ERROR_ARGUMENT();
  }
  text.erase(0, 11);
  std::string::size_type dollar = text.find('$');
  // The blank before the closing dollar goes with it. In "$Revision: $" nothing is left before the
  // dollar, so only that one character is removed and the result is empty.
  if (dollar != std::string::npos) text.erase(dollar == 0 ? 0 : dollar - 1, dollar == 0 ? 1 : 2);
  return STRING(text.c_str());
}

STRING DateFromKeyword(const STRING& keyword) {
  std::string text = text_of(keyword);
  // "$Date: " is 7 characters, then yyyy/mm/dd.
  if (text.size() < 7 + 8) {
    global_log << ALARM << "no date keyword: " << text.c_str() << "\n";
    throw ERROR_ARGUMENT();
  }
  text.erase(0, 7);
  // The size check left at least 8 characters, so positions 4 and 7, the two slashes, exist.
  text[4] = '-';
  text[7] = '-';
  std::string::size_type dollar = text.find('$');
  if (dollar != std::string::npos) {
    // Below 10 the dollar stands inside the date, and the unsigned dollar - 10 further down would
    // wrap around.
    if (dollar < 10) {
      global_log << ALARM << "no date keyword: " << text_of(keyword).c_str() << "\n";
      throw ERROR_ARGUMENT();
    }
    // In "2010/05/06 12:34:56 $" the dollar is at 20: positions 19 and 20 go, and the blank at 10
    // becomes the T, giving "2010-05-06T12:34:56". The offset counts on a time of 8 characters
    // before the closing blank.
    text.erase(dollar - 1, 2);
    text[dollar - 10] = 'T';
  }
  return STRING(text.c_str());
}

PROGRAM_INFO::PROGRAM_INFO(const STRING& name_, const STRING& description_,
                           const STRING& version_, const STRING& date_,
                           const STRING& full_version_, const STRING& title_prefix_) {
  name = name_;
  description = description_;
  if (version_.data && version_.data[0] == '$')
    version = RevisionFromKeyword(version_);
  else
    version = version_;
  // Unlike the version, the date is cut as a keyword in every case; a text shorter than 15
  // characters ends the construction with ERROR_ARGUMENT.
  date = DateFromKeyword(date_);
  LOG_TIME now;
  start = now.GetTime();
  start_text = now.AsIsoText();
  // The end equals the start, with a run time of 0, until PROCESSING_HISTORY::Update sets both.
  end_text = start_text;
  execution = 0;
  full_version = full_version_;
  title_prefix = title_prefix_;
}

void PROGRAM_INFO::Set(const STRING& name_, const STRING& description_, const STRING& version_,
                       const STRING& date_, const STRING& full_version_,
                       const STRING& title_prefix_) {
  *this = PROGRAM_INFO(name_, description_, version_, date_, full_version_, title_prefix_);
}

LOG_HEADER* PROGRAM_INFO::MakeLogHeader(const STRING& compiler_label,
                                        const STRING& pcf_name) const {
  std::string title = text_of(description);
  if (!text_of(title_prefix).empty()) title = text_of(title_prefix) + " " + title;

  // The names are relative, so the files land in the working directory and replace those of an
  // earlier run there. If one can't be opened, no header is made.
  const char* const files[2] = {"current_process.pid", "parent_process.pid"};
  const int ids[2] = {static_cast<int>(getpid()), static_cast<int>(getppid())};
  for (int i = 0; i < 2; ++i) {
    FILE* file = fopen(files[i], "w");
    if (!file) {
      global_log << ALARM << "Error opening file " << files[i] << "\n";
      throw ERROR_CAN_NOT_OPEN_FILE();
    }
    fprintf(file, "%d\n", ids[i]);
    fclose(file);
  }
  // The header comes from new and no pointer to it is kept here.
  return new LOG_HEADER(title.c_str(), version.data, date.data, compiler_label.data,
                        pcf_name.data, full_version.data);
}

void FormatVersionLine(char* buffer, size_t size, const PROGRAM_INFO& info,
                       const STRING& compiled_by) {
  std::string day = text_of(info.date);
  // Keeps the day alone: "2010-05-06T12:34:56" gives "2010-05-06". Without a T, find returns npos
  // and the whole text stays.
  day = day.substr(0, day.find('T'));
  snprintf(buffer, size, "%s %s  %s compiled by %s", text_of(info.description).c_str(),
           text_of(info.version).c_str(), day.c_str(), text_of(compiled_by).c_str());
}

// Takes the raw keywords; one that is too short throws before anything is written to the buffer.
void FormatVersionLine(char* buffer, size_t size, const STRING& name,
                       const STRING& revision_keyword, const STRING& date_keyword,
                       const STRING& compiled_by) {
  std::string day = text_of(DateFromKeyword(date_keyword));
  day = day.substr(0, day.find('T'));
  snprintf(buffer, size, "%s %s  %s compiled by %s", text_of(name).c_str(),
           text_of(RevisionFromKeyword(revision_keyword)).c_str(), day.c_str(),
           text_of(compiled_by).c_str());
}

#define IQOV_TEXT(x) #x
// The extra step expands x before # quotes it; IQOV_TEXT(__GNUC__) alone would give the text
// "__GNUC__" instead of the number.
#define IQOV_NUMBER(x) IQOV_TEXT(x)

#if defined(__x86_64__)
#define IQOV_INSTRUCTION_SET "x86-64"
#elif defined(__aarch64__)
#define IQOV_INSTRUCTION_SET "aarch64"
#else
#define IQOV_INSTRUCTION_SET "generic"
#endif

// Clang is tested first because it defines __GNUC__ too. Adjacent literals join into one static
// string, such as "gcc12.2.0_x86-64_64bit", which the caller must not free.
const char* CompilerLabel() {
#if defined(__clang__)
  return "clang" IQOV_NUMBER(__clang_major__) "." IQOV_NUMBER(__clang_minor__) "." IQOV_NUMBER(
      __clang_patchlevel__) "_" IQOV_INSTRUCTION_SET "_64bit";
#elif defined(__GNUC__)
  return "gcc" IQOV_NUMBER(__GNUC__) "." IQOV_NUMBER(__GNUC_MINOR__) "." IQOV_NUMBER(
      __GNUC_PATCHLEVEL__) "_" IQOV_INSTRUCTION_SET "_64bit";
#else
  return "cc_" IQOV_INSTRUCTION_SET "_64bit";
#endif
}
