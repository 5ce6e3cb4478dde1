// The look direction of a scene: "left" or "right" as its pools write it,
// -1 or +1 as the geometry takes it.
//
//     int look = ConvertLookDirection(text.data);          // "right" gives +1
//     LogLookDirection(INFO, "Sensor look direction is: ", look);
//
// Texts compare exactly (byte by byte, case-sensitive): callers that read a
// pool text remove its blanks and tabs first. A text or value of neither
// direction is logged at ALARM and throws ERROR_ARGUMENT.
#pragma once

int ConvertLookDirection(const char* text);
// "left" for -1.0, "right" for +1.0; only these two values match.
const char* LookDirectionName(double value);
// The caption, one blank and the name, as one line at the level.
void LogLookDirection(int level, const char* caption, double value);

// The look sign of a scene or beam pool's text, compared whole: "right"
// +1.0, "left" -1.0; any other text ALARM "Error: Unkown antenna look
// direction <text>" and ERROR_PARAMETER.
double LookSignOfText(const char* text);
