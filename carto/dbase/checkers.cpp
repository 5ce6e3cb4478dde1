/*
 * Tests typed input texts and turns angle texts into radians. GeoCooChecker::isOk leaves the
 * parsed degrees, minutes, seconds and sign in the checker, and string2rad reads them after a
 * successful check. makeChecker picks a checker by type name and hands its ownership to the
 * caller.
 */
#include "carto/dbase/checkers.h"

#include <cstdlib>

int VKDStringChecker::isOk(VKDString s) { return s.length(); }

int DoubleValueChecker::isOk(VKDString s) {
  if (s.length() == 0) return 0;
  char* end = nullptr;
  std::strtod(s.chars(), &end);
  return end != s.chars();
}

int GeoCooChecker::isOk(VKDString s) {
  const int n = s.length();
  if (s.freq(':') != 2) return 0;
  const int c1 = s.index(':', 0);
  if (c1 < 0 || c1 > 3) return 0;
  const int p = s.index(':', c1 + 1);
  if (p > 6) return 0;
  // The length between the second colon and the final letter: 7:30:15.5E has n = 10 and p = 4,
  // which leaves the 4 characters 15.5.
  const int nsec = n - p - 2;
  if (nsec < 0) return 0;

  // Empty degree, minute or second fields count as 0.
  VKDString degPart = s.at(0, c1);
  VKDString minPart = s.at(c1 + 1, p - c1 - 1);
  VKDString secPart = s.at(p + 1, nsec);
  const char letter = s.lastchar();
  if (degPart.contains('.') || minPart.contains('.') || secPart.freq('.') > 1) return 0;

  deg = std::atoi(degPart);
  min = std::atoi(minPart);
  sec = std::strtod(secPart, nullptr);
  // The negated test also refuses NaN, which strtod returns for the text nan.
  if (deg < 0 || deg > 180 || min < 0 || min > 59 || !(sec >= 0.0) || sec >= 60.0) return 0;

  switch (letter) {
    case 'E':
    case 'e':
    case 'W':
    case 'w':
    case 'N':
    case 'n':
    case 'S':
    case 's':
      break;
    default:
      return 0;
  }
  if (deg == 180 && (min > 0 || sec > 0.0)) return 0;
  const bool latitude = letter == 'N' || letter == 'n' || letter == 'S' || letter == 's';
  if (latitude && deg > 90) return 0;
  sign = (letter == 'W' || letter == 'w' || letter == 'S' || letter == 's') ? -1 : 1;
  return 1;
}

// A refused text leaves r untouched; 12:30:36W is 12.51 degrees west and gives about -0.21834.
int string2rad(VKDString s, double& r) {
  GeoCooChecker c;
  if (!c.isOk(s)) return 0;
  double v = c.deg;
  v += c.min / 60.0;
  v += c.sec / 3600.0;
  r = c.sign * (v * 3.141592653589793 / 180.0);
  return 1;
}

double string2rad(VKDString s) {
  double r = 0.0;
  string2rad(s, r);
  return r;
}

int makeChecker(VKDStringChecker*& checker, VKDString type) {
  if (type == "String") {
    checker = new VKDStringChecker;
    return 1;
  }
  if (type == "Double") {
    checker = new DoubleValueChecker;
    return 1;
  }
  if (type == "GeoCoo") {
    checker = new GeoCooChecker;
    return 1;
  }
  // An unknown name still sets the pointer, so the caller has a checker to delete either way.
  checker = new VKDStringChecker;
  return 0;
}
