// The frame of a radar program's main: start-up, the catch clauses and the
// two ends. A program's main is then
//
//     int main(int argc, char** argv) {
//       PROGRAM_INFO info;
//       PROCESSING_HISTORY history;
//       CONTROLLER_IFC controller;
//       run_radar_program(argc, argv, controller, info, version_banner, [&] {
//         log_step("A. READ CONFIGURATION");
//         ...
//         log_end_of_steps();
//         history.Update(output_pool, info);
//       });  // the pools of the steps are closed when the steps return
//     }
#pragma once

#include <functional>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

// The compiled-in texts of one program.
struct PROGRAM_TEXTS {
  const char* description;
  const char* version;
  const char* date_keyword;  // "$Date: yyyy/mm/dd hh:mm:ss $"
  const char* full_version;
  const char* compiler_label;
  const char* title_prefix;
};

// The version banner that every program's version_banner calls with its own
// texts: fills info under the controller's run name and returns the log
// header for LOGGING::WriteHeader.
LOG_HEADER* MakeVersionBanner(CONTROLLER_IFC& controller, PROGRAM_INFO& info,
                              const PROGRAM_TEXTS& texts);

// One per program, with that program's texts; main calls it right after
// CONTROLLER_IFC::init and hands the result to LOGGING::WriteHeader.
LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info);

typedef LOG_HEADER* (*VERSION_BANNER)(CONTROLLER_IFC& controller, PROGRAM_INFO& info);

// Initialises the controller (monitor messages on), writes the log header
// made by the banner, runs the steps, writes the trailer and ends normally
// (exit code 0). Whatever the steps throw is logged at ALARM, followed by
// "HVK_MSG|ERROR|", the program's description and " terminated with
// error!", and the run takes the error end (exit code 1). A program whose
// error line reads "FATAL ERROR: " and the text of the error object or
// thrown text passes that prefix as error_prefix; anything else thrown is
// "program aborted due to FATAL ERROR" either way, or the program's own
// fatal_text where it words that line otherwise. A program with an error end
// of its own passes before_error_end: it runs after the monitor line, and
// the frame's error end follows when it returns.
// With name_in_error_line the "HVK_MSG|ERROR|" line carries the program's
// run name in place of its description. Steps that have logged why they
// fail throw RADAR_ERROR_END: the error end without a line of its own.
struct RADAR_ERROR_END {};
[[noreturn]] void run_radar_program(int argc, char** argv, CONTROLLER_IFC& controller,
                                    PROGRAM_INFO& info, VERSION_BANNER banner,
                                    const std::function<void()>& steps,
                                    const char* error_prefix = "", const char* fatal_text = nullptr,
                                    void (*before_error_end)() = nullptr,
                                    bool name_in_error_line = false);

// The whole main of a program whose steps take its controller, identity and
// processing history, all living in main's frame (error_prefix and
// fatal_text as for run_radar_program):
//
//     int main(int argc, char** argv) { radar_main(argc, argv, version_banner, AltaventSteps); }
typedef void (*RADAR_STEPS)(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
[[noreturn]] void radar_main(int argc, char** argv, VERSION_BANNER banner, RADAR_STEPS steps,
                             const char* error_prefix = "", const char* fatal_text = nullptr);

// A step's announcement: " ", the title padded with stars to 59
// characters, " ".
void log_step(const char* title);
// After the last step: " " and a line of 59 stars.
void log_end_of_steps();
