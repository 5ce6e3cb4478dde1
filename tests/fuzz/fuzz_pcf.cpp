// Fuzz target: a control file (PCF) read by the radar frame's controller:
// initialised on it, then every key the file holds (the first word of each
// line, up to a bound) and a few it may not hold looked up, optional and
// mandatory, with small and full value buffers, and the values read as the
// programs' integers and floats. The run's own keys (pid, status, pcf, lfn,
// lfl, lsl) are given on the command line, which wins over the file, so
// that the file cannot move the status or log files out of the work
// directory. The controller's signal handlers are taken back after each
// initialisation, so that libFuzzer still sees a crash.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "support/fp_traps.h"

namespace {

// Lookups per input; enough for every line of a seed.
const int kMaxKeys = 200;

using fuzz::Try;

// The first word of each line, as the controller reads keys.
std::vector<std::string> KeysOf(const std::string& text) {
  std::vector<std::string> keys;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line) && keys.size() < static_cast<size_t>(kMaxKeys);) {
    std::istringstream words(line);
    std::string key;
    if (words >> key) keys.push_back(key);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  // A lookup that reaches the keyboard finds the end of input at once.
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("pcf.fuzz", data, size);
  const std::string status = fuzz::PathOf("status") + "/";
  fuzz::WriteFile("status/.keep", std::string());
  const std::string log = fuzz::PathOf("log.fuzz");
  std::vector<std::string> arguments = {"fuzz_pcf", "-pid", "fuzz", "-status", status, "-pcf", path,
                                        "-lfn",     log,    "-lfl", "NO_MESSAGE", "-lsl", "NO_MESSAGE"};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  struct sigaction saved[NSIG];
  for (int s = 1; s < NSIG; ++s) sigaction(s, nullptr, &saved[s]);
  FpTraps traps;
  {
    CONTROLLER_IFC controller;
    Try([&] { controller.init(static_cast<int>(arguments.size()), argv.data(), 0); });
    for (int s = 1; s < NSIG; ++s) {
      if (s != SIGKILL && s != SIGSTOP) sigaction(s, &saved[s], nullptr);
    }
    std::vector<std::string> keys = KeysOf(fuzz::Text(data, size));
    keys.push_back("absent_key");
    keys.push_back("");
    const std::vector<std::string> present(keys.begin(), keys.end() - 2);
    for (const std::string& key : keys) {
      Try([&] {
        char value[CONTROLLER_IFC::VALUE_SIZE];
        if (controller.GetOptionalParameter(key.c_str(), value)) {
          (void)ParameterInt(value);
          Try([&] { (void)ParameterFloat(key.c_str(), value); });
        }
      });
      Try([&] {
        char small[8];
        (void)controller.LookupParameter(key.c_str(), small, true, false, sizeof small);
      });
      Try([&] {
        char secret[CONTROLLER_IFC::VALUE_SIZE];
        (void)controller.GetOptionalSecretParameter(key.c_str(), secret);
      });
    }
    // Mandatory lookups only of keys the file holds: others would wait at
    // the keyboard.
    for (const std::string& key : present) {
      Try([&] { (void)GetParameterText(controller, key.c_str()); });
    }
    controller.ClosePcf();
  }
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  std::remove(log.c_str());
  return 0;
}
