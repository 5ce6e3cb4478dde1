/*
 * Fills the raster settings from option values and precomputes what the pixel loop needs for each
 * hill. readConfig loads the file into one zero-terminated buffer and looks for a minus sign
 * followed by a known letter. A CfgValues cursor then takes that option's values in order from the
 * text. Hills and destinations go through addHill and setDestination, which the command line uses
 * as well, so both sources obey the same rules.
 */
#include "dem/fabrosco/fabroscoConfig.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// The shape factors put the height 0.5 at the given radii, which needs a top
// above 0.5 and radii that are not 0.
void addHill(Settings* s, double top, double xpos, double ypos, double maxr, double minr,
             double dir) {
  // Written as a negation so that NaN is refused too.
  if (!(top > 0.5)) perr("ERROR: Given hill top height must be above 0.5");
  if (maxr == 0 || minr == 0) perr("ERROR: Given hill radii must not be 0");
  ++s->hillsGiven;
  if (static_cast<int>(s->hills.size()) >= kMaxHills) return;
  Hill h{top, xpos, ypos, maxr, minr, dir, 0, 0, 0, 0};
  // Solves top * exp(-l * l) = 0.5. For top 8, l is sqrt(ln 16) = 1.665; with maxr 10, a is
  // 0.1665, and 10 pixels along the axis the height is 8/16 = 0.5.
  const double l = std::sqrt(-std::log(0.5 / top));
  h.a = l / maxr;
  h.b = l / minr;
  const double rad = dir * 3.141592654 / 180.0;
  h.cosd = std::cos(rad);
  h.sind = std::sin(rad);
  s->hills.push_back(h);
}

void setDestination(Settings* s, const char* geocode, const char* unit, double west, double north,
                    double res_e, double res_n) {
  s->dest = true;
  // Longer words are cut to 16 and 2 characters. Case and separators are left as given; main
  // normalises them.
  snprintf(s->geocode, sizeof s->geocode, "%s", geocode);
  snprintf(s->unit, sizeof s->unit, "%s", unit);
  s->west = west;
  s->north = north;
  s->res_e = res_e;
  s->res_n = res_n;
}

namespace {

// Values of a key in the configuration text: the first right after the key
// (white space skipped), each further one at the next blank.
class CfgValues {
public:
  CfgValues(const char* text, const char* msg) : p_(text), msg_(msg) {}
  const char* next() {
    if (first_) {
      first_ = false;
      while (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r') ++p_;
    } else {
      // p_ rests on the blank found for the previous value, so the search starts one further on,
      // but never beyond the terminator.
      const char* b = strchr(p_ + (*p_ ? 1 : 0), ' ');
      if (!b) perr(msg_);
      p_ = b;
    }
    if (!*p_) perr(msg_);
    return p_;
  }
  // The next value: a number up to the white space that follows it.
  double number(const char* option) { return numberOption(option, token().c_str()); }
  // The same truncated, for the file's sizes; within the range of int.
  int truncated(const char* option) {
    const std::string t = token();
    const double v = numberOption(option, t.c_str());
    // The range is tested before the cast, which is undefined outside int; NaN fails as well. The
    // open bounds let 2147483647.5 through, as it truncates to INT_MAX.
    if (!(v > INT_MIN - 1.0 && v < INT_MAX + 1.0)) perrf(" option %s needs a whole number, not '%s'", option, t.c_str());
    return static_cast<int>(v);
  }
  const char* at() const { return p_; }
  void moveTo(const char* p) { p_ = p; }

private:
  // Copies the word at the cursor without moving p_ past it; the following next() does that.
  std::string token() {
    const char* p = next();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* e = p;
    while (*e && !std::isspace(static_cast<unsigned char>(*e))) ++e;
    return std::string(p, e);
  }

  // Points into the caller's text, which must outlive this object.
  const char* p_;
  const char* msg_;
  bool first_ = true;
};

}  // namespace

void readConfig(Settings* s) {
  const int fd = open(s->cfg, O_RDONLY);
  if (fd < 0) perr("can't open ASCII list input file");
  // The extra zero byte terminates the text even when the read fills kCfgBytes, as strchr and the
  // cursor rely on it.
  std::vector<char> buf(kCfgBytes + 1, '\0');
  const ssize_t n = read(fd, buf.data(), kCfgBytes);
  close(fd);
  if (n < 0) perr("can't read ASCII list input file");
  printf("    Reading input cfg file: %s\n", s->cfg);
  printf("    %d bytes\n", static_cast<int>(n));
  const char* text = buf.data();
  // The scan does not skip the values it has used. The minus of a value such as -32767 is met
  // again, but its key is then a digit and falls to the default.
  for (ssize_t i = 0; i + 1 < n; ++i) {
    if (text[i] != '-') continue;
    const char key = text[i + 1];
    const char* after = text + i + 2;
    switch (key) {
      case 's': {
        CfgValues v(after, " option -s needs 3 parameters");
        s->cols = v.truncated("-s");
        s->rows = v.truncated("-s");
        s->bpp = v.truncated("-s");
        break;
      }
      case 'i': {
        CfgValues v(after, " option -i needs three parameters");
        s->base = v.number("-i");
        s->addx = v.number("-i");
        s->addy = v.number("-i");
        break;
      }
      case 'h': {
        CfgValues v(after, " option -h needs six parameters");
        double h[6];
        for (double& x : h) x = v.number("-h");
        addHill(s, h[0], h[1], h[2], h[3], h[4], h[5]);
        break;
      }
      case 'o': {
        CfgValues v(after, " option -o needs one parameter");
        s->inval = v.number("-o");
        break;
      }
      case 'd': {
        const char* msg = " option -d needs 6 parameters";
        // The geocode starts one character after the key, so that position must lie within the
        // bytes read.
        if (i + 3 >= n) perr(msg);
        char geocode[17] = "";
        const char* g = text + i + 3;
        int k = 0;
        while (k < 16 && static_cast<unsigned char>(g[k]) > ' ') {
          geocode[k] = g[k];
          ++k;
        }
        geocode[k] = '\0';
        const char* blank = strchr(g, ' ');
        if (!blank || !blank[1]) perr(msg);
        // blank[1] is known not to be the terminator, so blank[2] is still inside the buffer.
        char unit[3] = {blank[1], blank[2], '\0'};
        CfgValues v(blank + 1, msg);
        // Uses up the cursor's first value, so that the number calls below start at the blank
        // after the unit.
        v.next();  // the unit
        // Separate declarators are evaluated left to right. As arguments of one call these reads
        // would have no fixed order, and the values could be mixed up.
        const double west = v.number("-d"), north = v.number("-d");
        const double re = v.number("-d"), rn = v.number("-d");
        setDestination(s, geocode, unit, west, north, re, rn);
        break;
      }
      default:
        break;
    }
  }
}
