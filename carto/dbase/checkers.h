// Checkers of typed input texts, and the conversion of angle texts
// (degrees:minutes:seconds and a hemisphere letter) to radians.
#pragma once

#include "carto/dbase/vkdstring.h"

class VKDStringChecker {
 public:
  // Accepts any non-empty text.
  virtual int isOk(VKDString s);
  // Virtual: the owner of a checker from makeChecker deletes it through this type.
  virtual ~VKDStringChecker() = default;
};

class DoubleValueChecker : public VKDStringChecker {
 public:
  int isOk(VKDString s) override;
};

class GeoCooChecker : public VKDStringChecker {
 public:
  int isOk(VKDString s) override;

  int deg = 0;
  int min = 0;
  double sec = 0.0;
  int sign = 1;
};

int string2rad(VKDString s, double& r);
double string2rad(VKDString s);

// A new checker for the type name "String", "Double" or "GeoCoo" (any letter
// case); any other name gets a plain checker and the answer 0.
int makeChecker(VKDStringChecker*& checker, VKDString type);
