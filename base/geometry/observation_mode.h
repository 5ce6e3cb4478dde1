// Observation modes of an interferometric pair: "single_pass" (code 1, both
// images from one pass) and "dual_pass" (code 2).
//
//     OBSERVATION_MODE_ENTRY mode = convert_observation_mode("dual_pass");
//     if (mode.code == 1) { ... }
#pragma once

struct OBSERVATION_MODE_ENTRY {
  int code;
  const char* name;  // the table's text
};

// The entry whose name equals the text exactly (case-sensitive, whole
// text). Any other text logs "can not convert >text< to observation mode"
// at ALARM and throws ERROR_ARGUMENT. Any thread may call it.
OBSERVATION_MODE_ENTRY convert_observation_mode(const char* text);
