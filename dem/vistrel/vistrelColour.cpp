// vistrel: the colour tables, the index of a height, the colour modulation
// and the pixel rules of the processing types.
#include "dem/vistrel/vistrel.h"

#include "dem/lib/output_file.h"
#include "dem/lib/row_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Sixteen colours, each filling sixteen entries: temperature, fringe, class.
const unsigned char kTemp[3][16] = {
    {46, 37, 0, 0, 0, 0, 96, 170, 255, 255, 255, 255, 255, 255, 255, 255},
    {0, 0, 0, 96, 96, 140, 192, 255, 255, 200, 115, 0, 0, 96, 153, 255},
    {57, 96, 192, 255, 67, 52, 0, 0, 0, 0, 0, 0, 160, 192, 255, 255}};
const unsigned char kFringe[3][16] = {
    {255, 255, 255, 255, 255, 255, 255, 100, 0, 0, 0, 0, 0, 125, 175, 255},
    {255, 175, 125, 0, 0, 0, 0, 0, 0, 75, 125, 175, 225, 150, 200, 255},
    {0, 0, 0, 0, 125, 175, 255, 175, 255, 255, 255, 255, 255, 0, 0, 0}};
const unsigned char kClass[3][16] = {
    {0, 50, 50, 30, 180, 255, 230, 30, 50, 255, 120, 110, 100, 220, 240, 255},
    {0, 50, 225, 30, 30, 30, 100, 140, 220, 210, 255, 110, 100, 220, 240, 255},
    {0, 50, 255, 225, 30, 30, 230, 60, 50, 80, 30, 30, 180, 220, 240, 255}};

// The atlas: 0 to 5 sea from deep to shallow, 6 sea level, 7 coast, 8 to
// 30 land from low to high, 31 to 37 ice.
const unsigned char kAtlas[38][3] = {
    {28, 83, 172},   {56, 101, 225},  {64, 137, 255},  {74, 201, 255},  {48, 255, 255},  {83, 255, 255},
    {191, 230, 255}, {50, 255, 96},   {120, 255, 172}, {153, 255, 153}, {221, 255, 153}, {255, 255, 153},
    {255, 233, 153}, {255, 217, 153}, {255, 207, 153}, {255, 212, 101}, {255, 198, 101}, {255, 183, 101},
    {255, 171, 101}, {255, 174, 50},  {255, 159, 50},  {255, 143, 50},  {255, 135, 0},   {245, 115, 0},
    {235, 95, 0},    {212, 56, 0},    {202, 44, 0},    {192, 56, 0},    {183, 69, 27},   {174, 121, 55},
    {168, 196, 196}, {196, 227, 227}, {212, 237, 237}, {225, 243, 243}, {238, 250, 250}, {248, 252, 252},
    {250, 253, 253}, {252, 253, 253}};

// The rainbow's ramps between anchor entries; 0 black, 255 white.
const struct {
  // Anchors come in pairs, the two ends of one ramp, and each ramp starts one entry after the last
  // one ended, so entries 1 to 254 are covered without a gap.
  int entry;
  unsigned char r, g, b;
} kRainbow[] = {{1, 125, 3, 130},   {51, 0, 128, 255},   {52, 3, 130, 255},   {102, 128, 255, 255},
                {103, 128, 255, 250}, {127, 128, 255, 130}, {128, 130, 255, 128}, {153, 255, 255, 128},
                {154, 255, 252, 125}, {204, 255, 128, 0},   {205, 252, 125, 0},   {254, 130, 2, 0}};

// The quantisation of a channel for the colour cube.
int quant(int v) { return v < 50 ? 0 : v < 90 ? 1 : v < 130 ? 2 : v < 170 ? 3 : v < 210 ? 4 : 5; }

// Entries outside 0 to 255 are dropped silently, so callers may let a band or an offset run past
// either end of the table.
void set(COLOURS* c, int i, unsigned char r, unsigned char g, unsigned char b) {
  if (i < 0 || i > 255) return;
  c->r[i] = r;
  c->g[i] = g;
  c->b[i] = b;
}

void setAtlas(COLOURS* c, int i, int k) { set(c, i, kAtlas[k][0], kAtlas[k][1], kAtlas[k][2]); }

// Entry i takes colour i / 16: entries 32 to 47, for example, share column 2.
void sixteen(COLOURS* c, const unsigned char t[3][16]) {
  for (int i = 0; i < 256; ++i) set(c, i, t[0][i / 16], t[1][i / 16], t[2][i / 16]);
}

// Writes the table in layers, a later one covering an earlier: background, land, ice, sea, then
// sea level and coast, and last black at 0 and white at 255. Moving a step changes which colour
// wins where layers overlap.
void atlas(const ARGS& a, COLOURS* c) {
  // The + 1 keeps V finite when hi equals lo. With lo -10, hi 244 and sea 0, V is 255 / 255 = 1,
  // xoffset is 11 and five sea colours give steps = 9 / 5 = 1.8.
  const double lo = a.lolimit, hi = a.hilimit, V = 255 / (hi - lo + 1);
  if (a.sea > lo) {
    c->xoffset = static_cast<int>((a.sea - lo) * V) + 1;
    c->steps = a.snum > 0 ? static_cast<float>(c->xoffset - 2) / static_cast<float>(a.snum) : 1;
  } else {
    c->xoffset = 1;
  }
  const bool ice = a.ice < hi;
  int ci = 0;
  if (ice) {
    // The ice limit is put on the same scale as xoffset, so the land colours share just the
    // entries between the two.
    ci = static_cast<int>((a.ice - lo) * V) + 1;
    c->stepl = static_cast<double>(ci - c->xoffset) / a.lnum;
    c->stepi = (255.0 - ci) / 6;
  } else {
    c->stepl = static_cast<double>(255 - c->xoffset) / a.lnum;
  }
  if (a.lsl > 2)
    printf(" Test: xoffset %d  steps %f  stepl %f  stepi %f  a.sigw %d\n", c->xoffset, c->steps, c->stepl, c->stepi,
           a.sigw);
  for (int i = 0; i < c->xoffset; ++i) setAtlas(c, i, a.snum > 0 ? 0 : 6);
  for (int i = c->xoffset + 1; i < 256; ++i) set(c, i, 0, 0, 0);
  // Band starts are cut to whole entries, so each band is made one entry longer than the cut step
  // and the next band covers the overlap. With stepl 10.6 the starts lie 10 or 11 apart and a band
  // is 11 long, which leaves no black gaps.
  const int nl = static_cast<int>(c->stepl + 1);
  for (int k = 0; k < a.lnum; ++k) {
    const int first = static_cast<int>(k * c->stepl) + c->xoffset + 1;
    for (int i = first; i < first + nl && i <= 255; ++i) setAtlas(c, i, 8 + k);
  }
  if (ice) {
    const int ni = static_cast<int>(c->stepi + 1);
    for (int k = 0; k < 7; ++k) {
      const int first = ci + static_cast<int>(k * c->stepi) + 1;
      for (int i = first; i < first + ni && i <= 255; ++i) setAtlas(c, i, 31 + k);
    }
  }
  if (a.lsl > 2) printf(" Test: sigw %d  a.sea %f  lolimit %f  a.snum %d\n", a.sigw, a.sea, a.lolimit, a.snum);
  if (a.sea > lo && a.snum > 0) {
    const int ns = static_cast<int>(c->steps + 1);
    // Runs downwards from the entry below the sea level, shallow to deep. With xoffset 11, steps
    // 1.8 and snum 5, k = 1 puts colour 4 into entries 9 and 8, and k = 4 puts colour 0 into
    // entries 3 and 2.
    for (int k = 0; k < a.snum; ++k) {
      // A single sea colour is the shallowest one; its own case avoids dividing by snum - 1 = 0.
      const int src = a.snum == 1 ? 5 : 5 - static_cast<int>(5.0 / (a.snum - 1) * k);
      const int top = c->xoffset - static_cast<int>(k * c->steps) - 1;
      for (int i = top; i > top - ns && i > 0; --i) setAtlas(c, i, src);
    }
  }
  // These two must follow the bands: the first land band also starts at xoffset + 1, the entry
  // demIndex gives to heights just above the sea level.
  if (c->xoffset > 0) {
    setAtlas(c, c->xoffset, 6);
    setAtlas(c, c->xoffset + 1, 7);
  }
  set(c, 0, 0, 0, 0);
  set(c, 255, 255, 255, 255);
}

void rainbow(COLOURS* c) {
  set(c, 0, 0, 0, 0);
  set(c, 255, 255, 255, 255);
  // Entry 26 lies halfway between anchors 1 and 51: t = 25 / 50 = 0.5, so red is 125 - 62.5 =
  // 62.5, rounded to 63.
  for (size_t k = 0; k + 1 < sizeof kRainbow / sizeof kRainbow[0]; k += 2) {
    const auto& p = kRainbow[k];
    const auto& q = kRainbow[k + 1];
    const double n = q.entry - p.entry;
    for (int i = p.entry; i <= q.entry; ++i) {
      const double t = (i - p.entry) / n;
      auto lerp = [t](int x, int y) { return static_cast<unsigned char>(std::lround(x + (y - x) * t)); };
      set(c, i, lerp(p.r, q.r), lerp(p.g, q.g), lerp(p.b, q.b));
    }
  }
}

// A triplet is taken over only when all three numbers were read. After a short or unreadable file
// the last good colour therefore fills the remaining entries, and without any file they are all
// black. The handle is cleared after closing so that it cannot be used again.
void fromFile(ARGS* a, COLOURS* c) {
  printf("    Reading used defind input LUT ...\n");
  int r = 0, g = 0, b = 0;
  for (int i = 0; i < 256; ++i) {
    int nr, ng, nb;
    if (a->lut_file && fscanf(a->lut_file, " %d %d %d", &nr, &ng, &nb) == 3) {
      r = nr;
      g = ng;
      b = nb;
    }
    set(c, i, static_cast<unsigned char>(r & 0xff), static_cast<unsigned char>(g & 0xff),
        static_cast<unsigned char>(b & 0xff));
  }
  if (a->lut_file) fclose(a->lut_file);
  a->lut_file = nullptr;
}

inline int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The flags sit above the low byte, which holds the table index; an entry of 0 therefore means an
// invalid value, even though index 0 exists.
constexpr uint16_t kTableValid = 0x100, kTableSea = 0x200;

}  // namespace

void buildColourTable(ARGS* a, const unsigned char* inputMap, int mapLen, COLOURS* c) {
  c->xoffset = 0;
  switch (a->cmap) {
    case 0: {
      for (int i = 0; i < 256; ++i) set(c, i, static_cast<unsigned char>(i), static_cast<unsigned char>(i), static_cast<unsigned char>(i));
      // The map holds all reds, then all greens, then all blues. A map of 300 bytes gives n = 100
      // and leaves the grey ramp in entries 100 to 255; an empty one leaves it everywhere.
      const int n = std::min(256, mapLen / 3);
      for (int i = 0; i < n; ++i) set(c, i, inputMap[i], inputMap[n + i], inputMap[2 * n + i]);
      break;
    }
    case 1: sixteen(c, kTemp); break;
    case 2: atlas(*a, c); break;
    case 3: rainbow(c); break;
    case 4: sixteen(c, kFringe); break;
    case 5: sixteen(c, kClass); break;
    default: fromFile(a, c);
  }
  if (a->lsl > 2) {
    // Beside and renamed at the end: a failed or stopped run keeps the
    // table of an earlier one.
    std::string text;
    // Byte values have at most three digits, so a line is 13 characters and the length snprintf
    // returns is what the buffer really holds.
    char line[32];
    for (int i = 0; i < 256; ++i) text.append(line, static_cast<size_t>(snprintf(line, sizeof line, " %3d %3d %3d\n", c->r[i], c->g[i], c->b[i])));
    const int fd = createOutputFile("vistrel.lut");
    bool made = false;
    if (fd >= 0) {
      // The descriptor goes to exactly one of commit and discard. A failure here changes the
      // message but does not stop the run.
      if (writeFull(fd, text.data(), text.size()))
        made = commitOutputFile(fd) != 0;
      else
        discardOutputFile(fd);
    }
    printf(made ? " Test: LUT file 'vistrel.lut' created\n" : " Test: LUT file 'vistrel.lut' could not be created\n");
  }
}

namespace {

// Turns a valid height into a table entry. The atlas shifts by one and keeps the sea level entry
// apart: with lolimit -10, V 1, sea 0 and xoffset 11, height 0 gives 11, 0.3 gives 12 (coast), 5
// gives 16, -1 gives 11 and -2 gives 9.
inline int demIndex(double v, double sea, int cmap, int xoffset, double lolimit, double V) {
  int i;
  if (cmap != 2) {
    i = static_cast<int>((v - lolimit) * V + 0.5);
  } else if (std::fabs(v - sea) < 1e-6) {
    i = xoffset;
  } else {
    i = static_cast<int>((v - lolimit) * V + 0.5) + 1;
    if (v > sea && i <= xoffset) i = xoffset + 1;  // coast
    if (v < sea && i > xoffset - 2) i = xoffset;   // just below the sea level
  }
  return clampByte(i);
}

// A channel value int(x) kept to 0 .. 255; a reference mean of 0 (an
// intensity image without water or land pixels of its range) gives an
// infinite x, which saturates rather than going through an undefined
// conversion.
inline int channel(double x) { return !(x >= 0) ? 0 : x > 255 ? 255 : static_cast<int>(x); }

// The channels scaled by i / R0 after the mode's pull towards white, each
// as the formula has it.
inline void ihs(int mode, int reduce, double I, double R0, int* r, int* g, int* b) {
  // In mode 0 the 0.75 is applied to both i and R and cancels out; in mode 1 it is applied to i
  // alone and darkens the result to three quarters.
  const double i = reduce ? 0.75 * I : I;
  if (mode == 0) {
    const double R = reduce ? 0.75 * R0 : R0;
    for (int* ch : {r, g, b}) *ch = channel(*ch * i / R + 0.5);
    return;
  }
  // This works out to s = 1 - 0.0015 I, so brighter pixels are pulled further towards white. For I
  // = R0 = 150, s is 0.775 and a channel of 100 becomes 134.875, stored as 135, or as 101 with
  // reduce set.
  const double s = (255 - ((255 - I) * 0.5 + 127.5)) * (-0.003) + 1;
  for (int* ch : {r, g, b}) *ch = channel(((1 - s) * 255 + s * *ch) * i / R0 + 0.5);
}

// Gives 16 to 231. The colour 255, 128, 0 has the levels 5, 2 and 0 and so the index 16 + 180 + 12
// = 208.
inline int cube(int r, int g, int b) { return 16 + 36 * quant(r) + 6 * quant(g) + quant(b); }

}  // namespace

void calcdemval(double v, double sea, int cmap, int xoffset, double lolimit, double V, int* index) {
  *index = demIndex(v, sea, cmap, xoffset, lolimit, V);
}

void ihs_trafo(int mode, int reduce, double I, double R0, int* r, int* g, int* b) { ihs(mode, reduce, I, R0, r, g, b); }

int cubeIndex(int r, int g, int b) { return cube(r, g, b); }

void prepareCompose(const ARGS& a, int depth, COMPOSE* p) {
  // Integer rasters: validity, table index and the sea test of every value.
  p->table.clear();
  // For other depths the table stays empty, which tells composeType to test and index each pixel
  // itself. The entries built below depend on xoffset, so the colour table must be finished first.
  if (depth != 8 && depth != 16) return;
  // The offset moves signed 16-bit values to 0 .. 65535: a height of -9999 is found at 22769.
  p->tableOffset = depth == 8 ? 0 : 32768;
  p->table.assign(depth == 8 ? 256 : 65536, 0);
  const COLOURS& c = *p->colours;
  for (size_t k = 0; k < p->table.size(); ++k) {
    const double v = static_cast<double>(static_cast<long>(k) - p->tableOffset);
    const bool valid = std::fabs(v - a.in_inval) > 1e-6 && v >= a.lolimit && v <= a.hilimit;
    if (!valid) continue;
    const bool sea = a.cmap == 2 && a.sigw == 1 && std::fabs(v - a.sea) < 1e-6;
    p->table[k] = static_cast<uint16_t>(kTableValid | (sea ? kTableSea : 0) |
                                        demIndex(v, a.sea, a.cmap, c.xoffset, a.lolimit, p->V));
  }
}

void outputColourMap(const ARGS& a, const COLOURS& c, unsigned char* map) {
  // This choice must match the one composeType makes for 8-bit pixels: these types store table
  // indices, the others cube indices.
  if (a.type == 0 || a.type > 5) {
    std::memcpy(map, c.r, 256);
    std::memcpy(map + 256, c.g, 256);
    std::memcpy(map + 512, c.b, 256);
    return;
  }
  std::memset(map, 0, 768);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        // The inverse of cube: entry 208 holds 240, 120, 40. Entries outside the cube stay black
        // except 255, which is white.
        const int e = 16 + 36 * r + 6 * g + b;
        map[e] = static_cast<unsigned char>(40 * (r + 1));
        map[256 + e] = static_cast<unsigned char>(40 * (g + 1));
        map[512 + e] = static_cast<unsigned char>(40 * (b + 1));
      }
  map[255] = map[511] = map[767] = 255;
}

namespace {

// The pixel rules of one processing type; the type is a template argument,
// so that the pixel loop does not branch on it.
template <int Type, bool Bits8>
void composeType(const ARGS& a, const COMPOSE& p, const float* window, int cols, const int16_t* intensity,
                 const unsigned char* truecolour, const unsigned char* mask, unsigned char* row8,
                 unsigned char* row24, const float* illumination) {
  const COLOURS& c = *p.colours;
  const float* mid = window + cols;
  const bool seaRule = a.cmap == 2 && a.sigw == 1;
  // The table entry for masked water: types 1, 3 and 4, which can modulate it by the intensity,
  // start from entry 1, the others from the sea level entry.
  const int water = (Type == 1 || Type == 3 || Type == 4) ? 1 : c.xoffset;
  // Lies four land steps below the top of the land colours: xoffset 11, 23 colours and stepl 10.61
  // give 212. Tables other than the atlas leave xoffset and stepl at 0 unless set before.
  const int land100 = static_cast<int>(c.xoffset + (a.lnum - 4) * c.stepl);
  const uint16_t* table = p.table.empty() ? nullptr : p.table.data();
  const long offset = p.tableOffset;
  for (int i = 0; i < cols; ++i) {
    const double v = mid[i];
    // Integer rasters look their values up; the others test them.
    uint16_t entry;
    if (table) {
      // There is no range test here, so the window must hold whole values of the depth that
      // prepareCompose was given.
      entry = table[static_cast<long>(v) + offset];
    } else {
      const bool ok = std::fabs(v - a.in_inval) > 1e-6 && v >= a.lolimit && v <= a.hilimit;
      entry = ok ? static_cast<uint16_t>(kTableValid | (seaRule && std::fabs(v - a.sea) < 1e-6 ? kTableSea : 0)) : 0;
    }
    // Read for every type, so intensity must point to cols values even where the type makes no use
    // of them.
    const double I = intensity[i];
    const bool iValid = std::fabs(I - p.addInval) > 1e-6;
    if (!(entry & kTableValid)) {
      if (Type == 5 && a.fill) {
        // The true-colour pixel itself where it is valid: its three bytes
        // as one number against the image's invalid value.
        const int tb = truecolour[3 * i], tg = truecolour[3 * i + 1], tr = truecolour[3 * i + 2];
        if (std::fabs(static_cast<double>(tb | tg << 8 | tr << 16) - p.addInval) > 1e-6) {
          if (Bits8) {
            row8[i] = static_cast<unsigned char>(cube(tr, tg, tb));
          } else {
            unsigned char* px = row24 + 3 * i;
            px[0] = static_cast<unsigned char>(tb);
            px[1] = static_cast<unsigned char>(tg);
            px[2] = static_cast<unsigned char>(tr);
          }
          continue;
        }
      }
      // With fill set, an invalid height in types 1, 3 and 4 shows the low byte of a valid
      // intensity as grey; otherwise the pixel gets the fixed output value.
      const int fillValue = (Type == 1 || Type == 3 || Type == 4) && a.fill && iValid
                                ? static_cast<int>(static_cast<uint16_t>(intensity[i]) & 0xff)
                                : a.out_inval;
      if (Bits8) {
        row8[i] = static_cast<unsigned char>(fillValue);
      } else {
        unsigned char* px = row24 + 3 * i;
        px[0] = px[1] = px[2] = static_cast<unsigned char>(fillValue);
      }
      continue;
    }
    // Without a mask each pixel counts as 2, which leaves the colour to the height. The codes 0,
    // 1, 100 and 200 replace it by a fixed entry, and reduce = 0 then marks the pixel as flat for
    // the steps below. Type 5 ignores the mask.
    const int m = mask ? mask[i] : 2;
    int index, reduce;
    if (Type == 5) {
      index = 0;
      reduce = 1;
    } else if (m < 2) {
      index = water;
      reduce = 0;
    } else if (m == 100) {
      index = land100;
      reduce = 0;
    } else if (m == 200) {
      index = c.xoffset + 1;
      reduce = 0;
    } else {
      index = table ? (entry & 0xff) : demIndex(v, a.sea, a.cmap, c.xoffset, a.lolimit, p.V);
      reduce = 1;
    }
    // The fixed entries can leave the table too: with lnum 1, land100 is far below 0.
    index = clampByte(index);
    int r = c.r[index], g = c.g[index], b = c.b[index];
    const bool sea = (entry & kTableSea) != 0;
    if (Type == 1) {
      if (iValid) {
        if (sea || reduce == 0)
          ihs(1, 0, I, p.wmean, &r, &g, &b);
        else
          ihs(1, 1, I, p.lmean, &r, &g, &b);
      }
    } else if (Type >= 2 && Type <= 4) {
      double L = illumination[i];
      // Sea and masked pixels show no relief: 150 equals the reference passed to ihs, so the ratio
      // is 1. Type 3 then keeps its colour, while types 2 and 4 still get the pull towards white
      // of mode 1.
      if (sea || reduce == 0) {
        L = 150;
        reduce = 0;
      }
      // Type 3 applies the intensity in mode 1 first and the relief in mode 0 after it, so the
      // colours are pulled towards white once and not twice.
      if (Type == 3 && iValid) {
        if (reduce == 0)
          ihs(1, 0, I, p.wmean, &r, &g, &b);
        else
          ihs(1, 1, I, p.lmean, &r, &g, &b);
      }
      if (Type == 4 && iValid && reduce == 0) ihs(1, 0, I, p.wmean, &r, &g, &b);
      ihs(Type == 3 ? 0 : 1, reduce, L, 150, &r, &g, &b);
    } else if (Type == 5) {
      b = truecolour[3 * i];
      g = truecolour[3 * i + 1];
      r = truecolour[3 * i + 2];
      // Mode 0 scales the image's own colour by illumination / 150: an illumination of 75 turns a
      // channel of 200 into 100.
      ihs(0, 1, illumination[i], 150, &r, &g, &b);
    }
    if (Bits8) {
      row8[i] = static_cast<unsigned char>(Type == 0 || Type > 5 ? index : cube(r, g, b));
    } else {
      unsigned char* px = row24 + 3 * i;
      px[0] = static_cast<unsigned char>(b);
      px[1] = static_cast<unsigned char>(g);
      px[2] = static_cast<unsigned char>(r);
    }
  }
}

template <bool Bits8>
void composeBits(const ARGS& a, const COMPOSE& p, const float* window, int cols, const int16_t* intensity,
                 const unsigned char* truecolour, const unsigned char* mask, unsigned char* row8,
                 unsigned char* row24, const float* scratch) {
  // Types above 5 share instance 6, which, like type 0, writes the plain table colour.
  switch (a.type) {
    case 0: composeType<0, Bits8>(a, p, window, cols, intensity, truecolour, mask, row8, row24, scratch); break;
    case 1: composeType<1, Bits8>(a, p, window, cols, intensity, truecolour, mask, row8, row24, scratch); break;
    case 2: composeType<2, Bits8>(a, p, window, cols, intensity, truecolour, mask, row8, row24, scratch); break;
    case 3: composeType<3, Bits8>(a, p, window, cols, intensity, truecolour, mask, row8, row24, scratch); break;
    case 4: composeType<4, Bits8>(a, p, window, cols, intensity, truecolour, mask, row8, row24, scratch); break;
    case 5: composeType<5, Bits8>(a, p, window, cols, intensity, truecolour, mask, row8, row24, scratch); break;
    default: composeType<6, Bits8>(a, p, window, cols, intensity, truecolour, mask, row8, row24, scratch);
  }
}

}  // namespace

void composeRow(const ARGS& a, const COMPOSE& p, const float* window, int cols, const int16_t* intensity,
                const unsigned char* truecolour, const unsigned char* mask, unsigned char* row8, unsigned char* row24,
                float* scratch) {
  // Must run before the pixel rules, which read scratch as the illumination for these types;
  // scratch needs room for cols values. The other types leave it untouched.
  if (a.type >= 2 && a.type <= 5) illuminationRow(window, cols, a.grad, a.in_inval, a.fak1, a.fak2, scratch);
  // Only the row that is written: the other keeps its image part.
  if (a.out_bits == 8)
    composeBits<true>(a, p, window, cols, intensity, truecolour, mask, row8, row24, scratch);
  else
    composeBits<false>(a, p, window, cols, intensity, truecolour, mask, row8, row24, scratch);
}
