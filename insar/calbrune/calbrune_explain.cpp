// The framed explanations of the spectral shift filter's codes: the
// operator's documentation of them, so every line is kept as it stands,
// its irregular ones included.
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "insar/calbrune/calbrune_run.h"

namespace {

// A line given whole (the frame's irregular lines) starts with '.'.
std::string Framed(const std::string& text) {
  // An empty text is not an irregular line: it falls through and becomes a blank framed row, which
  // Frame uses to set off the title.
  if (!text.empty() && text[0] == '.') return text;
  std::string line = ". " + text;
  // The text area is 80 columns: "- abc" gives 7 characters with the leading ". ", gets 75 spaces,
  // and the closing dot lands in column 83. A longer text is not cut; it pushes its closing dot to
  // the right instead. Tabs count as one character here.
  if (line.size() < 82) line.append(82 - line.size(), ' ');
  return line + ".";
}

// Forty-two dots joined by 41 spaces make 83 characters, the width Framed gives to a padded line.
// The two widths are set separately, so a change of one needs the same change in the other.
std::string Border() {
  std::string b;
  for (int i = 0; i < 42; ++i) b += i ? " ." : ".";
  return b;
}

// Prints border, title, one blank row, the lines and the closing border, all at the one level.
// Title and lines both pass through Framed, so a caller that has already framed one of them gets
// it back untouched because of its leading dot.
void Frame(const std::string& title, const std::vector<std::string>& lines, int level) {
  const LOGGING_LEVEL_T l = static_cast<LOGGING_LEVEL_T>(level);
  global_log << l << Border().c_str() << "\n";
  global_log << l << Framed(title).c_str() << "\n";
  global_log << l << Framed("").c_str() << "\n";
  for (const std::string& line : lines) global_log << l << Framed(line).c_str() << "\n";
  global_log << l << Border().c_str() << "\n";
}

// Builds the list shared by codes 1 and 2. The scene's name is passed twice because it opens some
// sentences and stands inside others; both arguments have to name the same scene.
std::vector<std::string> SceneCauses(const char* upper, const char* lower) {
  return {std::string("- Numerical parameters are not correct numbers."),
          std::string("- ") + upper + " bandwidth is not positive numbers (either range or azimuth).",
          std::string("- ") + upper + " sampling frequency is lower than bandwidth (either range or azimuth).",
          std::string("- ") + upper + " number of samples smaller than 2 (either range or azimuth).",
          std::string("- In Spotlight, ") + lower + " late azimuth doppler polynomial has an azimuth time",
          std::string("  sooner than that of the ") + lower + " early azimuth polynomial."};
}

// Builds the list shared by codes 9 and 10. The heading line comes in whole, since the two codes
// end it with different punctuation, and only the scene's name is put into the rest.
std::vector<std::string> DopplerCauses(const char* first, const char* scene) {
  return {first,
          "  a) Spotlight: i) early azimuth should lie between full scene early azimuth",
          std::string("     and half of the ") + scene + " cropped area; (ii) late azimuth should lie between",
          std::string("     half of the ") + scene + " cropped area and late azimuth of the full scene.",
          "  b) Stripmap: annotation should lie in scene azimuth time."};
}

}  // namespace

// Turns the code from the filter's IsInitialized into its framed text. The code serves both as the
// index into names and as the switch label, so a new code needs an entry in each and a higher
// limit in the check below.
void ExplainInitializeError(unsigned int code, int level) {
  static const char* const names[] = {"",
                                      "input_error_master",
                                      "input_error_slave",
                                      "input_error_flat_earth",
                                      "input_error_coreg_model",
                                      "input_error_master_crop",
                                      "input_error_slave_crop",
                                      "master_crop_out_of_slave",
                                      "slave_crop_out_of_master",
                                      "doppler_master",
                                      "doppler_slave",
                                      "flat_earth_early",
                                      "flat_earth_late",
                                      "initialize_memory_structures",
                                      "initialize_file_input_format",
                                      "initialize_auxiliary_structures"};
  // Zero has no explanation and prints nothing. The parameter is unsigned, so a negative code cast
  // by the caller arrives as a huge value and is turned away here too, before it can index names.
  if (code == 0 || code > 15) return;
  std::vector<std::string> lines;
  switch (code) {
    case 1: lines = SceneCauses("Master", "master"); break;
    case 2: lines = SceneCauses("Slave", "slave"); break;
    case 3:
      lines = {"- Numerical parameters are not correct numbers.",
               "- Late azimuth polynomial has an azimuth time sooner than that of the early",
               "  azimuth polynomial."};
      break;
    case 4:
      // The 0.001 is only wording for the operator; nothing in this function tests it. If the
      // limit used by the filter changes, this text has to be changed by hand.
      lines = {"- Numerical parameters are not correct numbers.",
               "- Calculation of the inverse slave-to-master coregistration model is unstable",
               "  due to a small determinant of the master-to-slave given in input (smaller", "  than 0.001)."};
      break;
    case 5:
      lines = {"- Numerical parameters are not correct numbers.",
               "- The specified master crop lies outside of master scene."};
      break;
    case 6:
      lines = {"- Numerical parameters are not correct numbers.",
               "- The specified slave crop lies outside of slave scene."};
      break;
    case 7:
      lines = {"- Master cropped area lies outside of slave, so that the slave parameters are",
               "  not valid in this region. Moreover no interferogram could be generated."};
      break;
    case 8:
      lines = {"- Slave cropped area lies outside of master, so that the master parameters are",
               "  not valid in this region. Moreover no interferogram could be generated."};
      break;
    case 9: lines = DopplerCauses("- Master Doppler annotation is not correct:", "master"); break;
    case 10: lines = DopplerCauses("- Slave Doppler annotation is not correct.", "slave"); break;
    case 11:
      // The second entry starts with '.' and so passes Framed whole, bringing its own tabs, spaces
      // and closing dot. Without that leading dot it would be padded by character count and closed
      // a second time.
      lines = {"- The azimuth time of the polynomial should lie between full scene early",
               ".   azimuth and half of the master cropped area.\t\t" + std::string(20, ' ') + "."};
      break;
    case 12:
      lines = {"- The azimuth time of the polynomial should lie between half of the master",
               ".   cropped area and late azimuth of the full master scene.\t\t" + std::string(12, ' ') + "."};
      break;
    case 13:
      lines = {"- An error arises during the initialization of block management structures for",
               "  input scenes. If the input is through file, then file opening, reading or",
               "  writing are the causes. If by pointer, memory is to be blamed. Further",
               "  information is provided in the output logging functionality."};
      break;
    case 14:
      lines = {"- An error arises during the identification of the file input format. The",
               "  formats supported formats for file are KAVOR and SUN RASTER FORMAT. The",
               "  formats supported for data are SHORT INT COMPLEX and HALF FLOAT COMPLEX."};
      break;
    case 15:
      lines = {"- Analogous to initialize_memory_structures, but for the auxiliary float output",
               "  when it is activated."};
      break;
  }
  // The title takes the code's name from the table, so the text names the same identifier that the
  // operator finds for the logged number.
  Frame(std::string("Possible causes of ") + names[code], lines, level);
}

// Does for the codes of WriteImages and CommitImages what ExplainInitializeError does for the
// initialization codes. The code is signed here, so the check below needs a lower bound as well as
// an upper one.
void ExplainCalculateError(int code, int level) {
  static const char* const names[] = {"", "initialization_error", "cannot_allocate_memory",
                                      "block_management_error", "non_identified_error"};
  if (code < 1 || code > 4) return;
  std::vector<std::string> lines;
  std::string title = std::string("Explanation of ") + names[code];
  switch (code) {
    case 1: {
      // The title is framed here and given a trailing space, which makes it 84 characters. It now
      // starts with '.', so Frame prints it without padding it again.
      title = Framed(title) + " ";
      std::string named = ". " + std::string("  function \"validate_arguments\" should  be evaluated.");
      // This line is closed in column 81 instead of 83: its 55 characters are filled to 80 and the
      // dot is added in the list below. The subtraction is unsigned, so the text must not grow
      // beyond 80 characters.
      named.append(80 - named.size(), ' ');
      lines = {"- One of the initialization errors given in Table 2.4 has taken place. As a",
               "  consequence, filtering cannot be performed. Thus the processing has not even",
               "  started.",
               "- In order to know the concrete initialization error, the Spectral Shift Filter",
               named + ".",
               "- Nothing has been written to the outputs."};
      break;
    }
    case 2:
      lines = {"- It has not been possible to allocate memory for temporal variables", "  during processing.",
               "- The content of the output variables should be neglected, its state", "  its undetermined."};
      break;
    case 3: {
      // Framed in advance, so that Frame meets a leading dot and leaves the line alone. The text
      // fills all 80 columns, which leaves no padding before the closing dot.
      std::string opening = Framed("  out. If the input is through file, concrete error is logged then file opening,");
      if (opening.size() >= 2 && opening[opening.size() - 2] == ' ') opening.erase(opening.size() - 2, 1);
      lines = {"- Error during block management (decomposition into blocks, weighting and",
               "  recomposition into output scene). These errors are generated by the block",
               "  manager, which has an internal exceptions system. The cause of the",
               opening,
               "  reading or writing are the causes.",
               "- The content of the output variables should be neglected, its state",
               "  its undetermined."};
      break;
    }
    case 4:
      lines = {"- An unexpected error during processing has taken place. Even if not",
               "  known, all the exceptions deriving from std::exception are captured",
               "  and the content of their what_message with some further comments",
               "  is provided in the logging facilities.",
               "- The content of the output variables should be neglected, its", "  state its undetermined."};
      break;
  }
  // The title is passed as a variable, not built here as in ExplainInitializeError, because code 1
  // replaces it with its own framed form.
  Frame(title, lines, level);
}
