#include "insar/kontrava/control_lookup.h"

#include <cstdio>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"
#include "base/types/errors.h"

void PrintControlUsage() {
  std::printf("use inside a csh:\n");
  std::printf("set pid = `kontrava $* -pid`\n");
  std::printf("kontrava $* -parameter_name\n");
  std::fflush(stdout);
}

int RunControlLookup(int argc, char** argv) {
  if (argc < 2) {
    PrintControlUsage();
    return 255;
  }
  const char* name = argv[1];
  CONTROLLER_IFC controller;
  // The run name's source takes the place of a program path and the
  // options follow it. With the parameter name alone the run is this
  // tool's own, without options.
  if (argc == 2)
    controller.init(1, argv, 0);
  else
    controller.init(argc - 2, argv + 2, 0);
  try {
    if (!controller.HasParameter(name)) {
      std::printf("\n");
      std::fflush(stdout);
      return 254;
    }
    char value[CONTROLLER_IFC::VALUE_SIZE];
    controller.GetParameter(name, value);
    std::printf("%s\n", value);
    // A value the script never receives (a full disk) is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      global_log << ALARM << "parameter " << name << ": value not written to standard output\n";
      return 255;
    }
    return 0;
  } catch (const ERROR_EXCEPTION& error) {
    global_log << ALARM << "parameter " << name << ": " << error.GetText() << "\n";
    return 255;
  }
}
