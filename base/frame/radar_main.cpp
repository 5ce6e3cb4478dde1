/*
 * Runs a program's steps between controller start-up and one of two process ends, and formats the
 * step headings of the log. Control goes from init through the banner, which fills info, to the
 * header, the steps and the trailer; a throw anywhere on that path drops to one shared error end.
 * The banner must follow init, since it reads the run and pcf names from the controller.
 */
#include "base/frame/radar_main.h"

#include <string>

#include "base/types/errors.h"

namespace {
const char* const stars = "***********************************************************";
}

LOG_HEADER* MakeVersionBanner(CONTROLLER_IFC& controller, PROGRAM_INFO& info,
                              const PROGRAM_TEXTS& texts) {
  const char* name = controller.get_binary_name();
  // Replaces the whole record, so whatever info held before is lost and the run's clock starts
  // here.
  info = PROGRAM_INFO(STRING(name ? name : ""), STRING(texts.description), STRING(texts.version),
                      STRING(texts.date_keyword), STRING(texts.full_version),
                      STRING(texts.title_prefix));
  const char* pcf = controller.GetPcfName();
  return info.MakeLogHeader(STRING(texts.compiler_label), STRING(pcf ? pcf : ""));
}

// A 21-character title gets one space and 37 stars; one of 59 or more is logged uncut. Null or
// empty gives stars alone.
void log_step(const char* title) {
  std::string line = title ? title : "";
  if (line.size() < 59) {
    if (!line.empty() && line.back() != ' ' && line.back() != '*') line += ' ';
    line.append(59 - line.size(), '*');
  }
  global_log.Message(INFO, " ");
  global_log.Message(INFO, "%s", line.c_str());
  global_log.Message(INFO, " ");
}

void log_end_of_steps() {
  global_log.Message(INFO, " ");
  global_log.Message(INFO, "%s", stars);
}

void run_radar_program(int argc, char** argv, CONTROLLER_IFC& controller, PROGRAM_INFO& info,
                       VERSION_BANNER banner, const std::function<void()>& steps,
                       const char* error_prefix, const char* fatal_text, void (*before_error_end)(),
                       bool name_in_error_line) {
  const char* prefix = error_prefix ? error_prefix : "";
  const char* fatal = fatal_text ? fatal_text : "program aborted due to FATAL ERROR";
  try {
    controller.init(argc, argv, 1);
    global_log.WriteHeader(banner(controller, info));
    steps();
    global_log.WriteTrailer();
    // Does not return; otherwise control would leave the try and reach the error lines below.
    controller.NormalEnd();
  } catch (const RADAR_ERROR_END&) {
  } catch (const BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE& error) {
    global_log << ALARM << prefix << error.GetText() << "\n";
    global_log << ALARM << error.GetValidNames().data << "\n";
  } catch (const ERROR_EXCEPTION& error) {
    global_log << ALARM << prefix << error.GetText() << "\n";
  } catch (const char* text) {
    global_log << ALARM << prefix << (text ? text : "") << "\n";
  } catch (...) {
    global_log << ALARM << fatal << "\n";
  }
  // If init threw, the banner has not filled info yet, hence the null check on the text.
  const STRING& who = name_in_error_line ? info.name : info.description;
  global_log << ALARM << "HVK_MSG|ERROR|" << (who.data ? who.data : "") << " terminated with error!\n";
  // The steps' local objects are already destroyed here: the stack was unwound before the catch
  // clause ran.
  if (before_error_end) before_error_end();
  controller.ErrorEnd();
}

void radar_main(int argc, char** argv, VERSION_BANNER banner, RADAR_STEPS steps, const char* error_prefix,
                const char* fatal_text) {
  PROGRAM_INFO info;
  PROCESSING_HISTORY history;
  CONTROLLER_IFC controller;
  run_radar_program(
      argc, argv, controller, info, banner, [&] { steps(controller, info, history); }, error_prefix, fatal_text);
}
