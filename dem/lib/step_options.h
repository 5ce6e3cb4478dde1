// Values behind the options of the mosaicking steps' command lines: each
// option takes its values from the arguments that follow it; a value that is
// missing or not a decimal number ends the program through perr.
//
//     StepOptions o(argc, argv);
//     while (o.next()) {
//       if (o.is("-pp")) pool = o.text("-pp");
//       else if (o.logOption()) {}
//       else if (o.is("-nr")) nr = o.integer("-nr");
//     }
#pragma once

class StepOptions {
public:
  StepOptions(int argc, char** argv) : argc_(argc), argv_(argv) {}

  // Moves to the next option; false after the last argument. An argument
  // that does not begin with '-' ends the program with "wrong usage (no -
  // sign in front of option)".
  bool next();
  // The current option contains the word (options match by substring).
  bool is(const char* word) const;
  const char* current() const { return argv_[at_]; }
  // The next argument as a value of the named option.
  const char* text(const char* option);
  int integer(const char* option);
  // The log and status options both steps take, in their order of matching:
  // -resultfile, -pid, -lfn, -lfl, -lsl (they set the globals of
  // log_utils.h). True when the current option was one of them.
  bool logOption();

private:
  int argc_;
  char** argv_;
  int at_ = 0;
};

// The key f_working_dir_path of a mosaicking parameter file, read into path
// (room for 258 bytes): a lone "." (the dot followed by the terminator or
// any byte below 32) becomes the working directory, a '/' is appended when
// missing, and the directory is created when nothing of its name exists.
// Each step is logged at level 1 in the mosaicking steps' form.
void settleWorkingDir(char* path);
