// Values behind the options of the mosaicking steps' command lines: each
// option takes its values from the arguments that follow it; a value that is
// missing or not a decimal number ends the program through perr.
//
//     StepOptions o(argc, argv);
//     while (o.next()) {
//       if (o.is("-pp")) pool = o.text("-pp");
//       else if (o.is("-lsl")) lsl = o.integer("-lsl");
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

private:
  int argc_;
  char** argv_;
  int at_ = 0;
};
