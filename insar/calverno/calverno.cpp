// calverno: the Julian date of a date, or the days from a reference date.
#include "base/frame/radar_main.h"
#include "insar/calverno/julian_day.h"

// Only ALARM lines may mix with the result on standard output.
int calverno_log_setup = setup_global_log("", "calverno", ALARM, ALARM);

// No log header and no process id files: the identity texts only. The
// description carries the blank of the tool's fixed error line
// "HVK_MSG|ERROR| calverno terminated with error!".
LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  info.Set(STRING(controller.get_binary_name()), STRING(" calverno"), STRING("0.0.2"),
           STRING("$Date: 2016/12/09 17:32:18 $"),
           STRING("calverno.v0.0.2.linux.gcc4.5.0_64bit.default.20161209173218"), STRING(""));
  return nullptr;
}

int main(int argc, char** argv) {
  PROGRAM_INFO info;
  CONTROLLER_IFC controller;
  run_radar_program(argc, argv, controller, info, version_banner,
                    [&] { CalculateJulianDay(controller); });
}
