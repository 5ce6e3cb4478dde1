// The geocoding worker: every cell's radar position from the coarse
// polynomials, at a known height (passive mode) or at the height found
// from the phase (two-scene mode), with the layover steps.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "base/frame/logging.h"
#include "insar/geocode/geocoder.h"

namespace {

void StoreByte(unsigned char* at, unsigned char value) { __atomic_store_n(at, value, __ATOMIC_RELAXED); }

// Bilinear blend of a node quantity over the four nodes around a cell.
struct CELL_WEIGHTS {
  size_t n00, n01, n10, n11;
  double fl, fs;
  double Blend(double q00, double q01, double q10, double q11) const {
    return ((1 - fs) * q00 + fs * q01) * (1 - fl) + ((1 - fs) * q10 + fs * q11) * fl;
  }
  NODE_POLY Blend(const NODE_POLY_GRID& grid) const {
    NODE_POLY p;
    for (int k = 0; k < 3; ++k) p.c[k] = Blend(grid[n00].c[k], grid[n01].c[k], grid[n10].c[k], grid[n11].c[k]);
    return p;
  }
};

CELL_WEIGHTS CellWeights(const GEOCODER& g, int L, int S) {
  const int s = g.CoarseGrid, u = L / s, v = S / s;
  CELL_WEIGHTS w;
  w.n00 = g.Node(u, v), w.n01 = g.Node(u, v + 1), w.n10 = g.Node(u + 1, v), w.n11 = g.Node(u + 1, v + 1);
  w.fl = static_cast<double>(L % s) / s;
  w.fs = static_cast<double>(S % s) / s;
  return w;
}

// A double as an int, clamped first so that far-off vertices never reach
// a conversion out of range.
int Vertex(double v) {
  if (!(v > -1e6)) return -1000000;
  if (v > 1e6) return 1000000;
  return static_cast<int>(v);
}

struct WORKER {
  GEOCODER& g;
  GEO_THREAD_ARGUMENT& arg;
  int first = 0;
  std::vector<double> range_buffer[2], azimuth_buffer[2];
  std::vector<SPAN> spans;
  double direct = 0, clean = 0, passive = 0;
  HEIGHT_STATISTICS stats;
  int next_step = 0;  // the next progress line to report from the shared counter
  int dealt = 0;      // the place in the dealing order of the line being done

  WORKER(GEOCODER& geo, GEO_THREAD_ARGUMENT& a) : g(geo), arg(a) {
    if (g.DoLayoverDetection) {
      for (int q = 0; q < 2; ++q) {
        range_buffer[q].assign(static_cast<size_t>(g.n_east), 0.0);
        azimuth_buffer[q].assign(static_cast<size_t>(g.n_east), 0.0);
      }
      spans.assign(static_cast<size_t>(g.n_samples_interferogram), SPAN());
    }
  }

  CELL_WEIGHTS Weights(int L, int S) const { return CellWeights(g, L, S); }

  void Passive(int L, int S) {
    const CELL_WEIGHTS w = Weights(L, S);
    const NODE_POLY az = w.Blend(g.azimuth_poly), rg = w.Blend(g.range_poly);
    double h;
    if (g.UseEllipsoid) {
      h = g.LocalHeight;
    } else {
      const double northing = g.upper_northing - L * g.dem_resolution_lat;
      const double easting = S * g.dem_resolution_lon + g.left_easting;
      h = g.dem_source.Sample<short>((g.dem_upper_northing - northing) / g.dem_northing_spacing,
                                     (easting - g.dem_left_easting) / g.dem_easting_spacing);
    }
    h = std::trunc(h);
    const double a = EvalPolynomial(az, h), r = EvalPolynomial(rg, h);
    if (!g.layover_pass) ResampleGtcFiles(g, L, S, a, r);
    if (g.DoLayoverDetection) {
      if (g.layover_pass) {
        PassiveLayover(L, S, a, r);
      } else {
        DirectLayover(L, S, a, r);
      }
    }
  }

  void DirectLayover(int L, int S, double a, double r) {
    const int q = (L - first) % 2, p = 1 - q;
    std::vector<double>& G = range_buffer[q];
    std::vector<double>& A = azimuth_buffer[q];
    const std::vector<double>& Gp = range_buffer[p];
    const std::vector<double>& Ap = azimuth_buffer[p];
    G[S] = r, A[S] = a;
    if (S == 0 || L == first) return;
    const double det = (G[S] - Gp[S]) * (A[S] - A[S - 1]) - (G[S] - G[S - 1]) * (A[S] - Ap[S]);
    if (!(det < 0)) {
      clean += 1;
      return;
    }
    direct += 1;
    StoreByte(g.ground_layover_mask.Row<unsigned char>(L) + S, 0xff);
    if (a >= 0 && a < g.n_lines_interferogram && r >= 0 && r < g.n_samples_interferogram) {
      unsigned char** mask = reinterpret_cast<unsigned char**>(g.slant_layover_mask.GetRows());
      const int w = g.n_samples_interferogram, h = g.n_lines_interferogram;
      FillTriangle(Vertex(G[S]), Vertex(A[S]), Vertex(Gp[S]), Vertex(Ap[S]), Vertex(G[S - 1]), Vertex(A[S - 1]), spans,
                   mask, w, h, 0xff);
      FillTriangle(Vertex(G[S - 1]), Vertex(A[S - 1]), Vertex(Gp[S]), Vertex(Ap[S]), Vertex(Gp[S - 1]),
                   Vertex(Ap[S - 1]), spans, mask, w, h, 0xff);
    }
  }

  void PassiveLayover(int L, int S, double a, double r) {
    if (!(a >= 0 && a < g.n_lines_interferogram && r >= 0 && r < g.n_samples_interferogram)) return;
    const unsigned char slant = __atomic_load_n(g.slant_layover_mask.Row<unsigned char>(static_cast<int>(a)) +
                                                    static_cast<int>(r),
                                                __ATOMIC_RELAXED);
    unsigned char* ground = g.ground_layover_mask.Row<unsigned char>(L) + S;
    if (slant == 0xff && __atomic_load_n(ground, __ATOMIC_RELAXED) != 0xff) {
      StoreByte(ground, 0x80);
      passive += 1;
    }
  }

  void Line(int L) {
    for (int S = 0; S < g.n_east; ++S) {
      if (g.PassiveOnly) {
        Passive(L, S);
      } else {
        HeightFromPhase(g, L, S, stats);
      }
    }
    // Interleaved, thread 0 reports the steps among its lines. From the
    // shared counter thread 0 reports every step up to its line's place in
    // the dealing order, in order: the lines dealt before its own were
    // taken by then, whoever has them.
    if (arg.thread_number != 0) return;
    if (Shared()) {
      ReportTakenSteps(dealt);
    } else if (L % Step() == 0) {
      Progress(L);
    }
  }

  int Step() const { return g.n_north / 10 > 0 ? g.n_north / 10 : 1; }

  void Progress(int L) const {
    global_log.Message(INFO, "%2d %c done ",
                       static_cast<int>(static_cast<float>(L) * 100.0 / static_cast<float>(g.n_north)), '%');
  }

  // The steps not yet reported up to v lines dealt (and below n_north).
  void ReportTakenSteps(int v) {
    for (; next_step <= v && next_step < g.n_north; next_step += Step()) Progress(next_step);
  }

  // The next block from the shared counter: block_lines, or near the end
  // a share of what is left down to one line, so that the workers end
  // within about a line of each other. False when every line is taken.
  // The counter counts lines in the order they are dealt (see DealtLine);
  // a block never leaves its chunk, so its lines are consecutive and
  // [begin, end) are grid lines.
  bool TakeLines(int& begin, int& end) {
    const int block = arg.block_lines > 0 ? arg.block_lines : 1;
    const int share = 2 * std::max(1, arg.parts);
    int v = arg.next_line->load(std::memory_order_relaxed);
    for (;;) {
      if (v >= g.n_north) return false;
      const int size = std::min(std::max(1, std::min(block, (g.n_north - v) / share)), block - v % block);
      if (arg.next_line->compare_exchange_weak(v, v + size, std::memory_order_relaxed)) {
        begin = DealtLine(v);
        end = begin + size;
        dealt = v;
        return true;
      }
    }
  }

  // The grid line dealt v-th. The lines go in chunks of block_lines, the
  // chunks of `parts` consecutive regions of the grid in turn (the first
  // chunk of every region, then the second, ...; the regions at the end
  // have one more when the chunks do not divide, so the grid's last chunk,
  // which may be short, is dealt last): workers that take chunks one after
  // the other write different large pages of the outputs, whose first
  // writes (the kernel clears each page, the writers of the same page
  // waiting for it) then go on side by side instead of one after the other.
  int DealtLine(int v) const {
    const int block = arg.block_lines > 0 ? arg.block_lines : 1;
    const int regions = std::max(1, arg.parts);
    const int chunks = (g.n_north + block - 1) / block;
    const int per = chunks / regions, longer = chunks % regions;
    const int k = v / block;
    int r, i;
    if (k < per * regions) {
      r = k % regions, i = k / regions;
    } else {
      r = regions - longer + (k - per * regions), i = per;
    }
    const int chunk = r * per + std::max(0, r - (regions - longer)) + i;
    return chunk * block + v % block;
  }

  // Blocks from the shared counter (never with layover detection, whose
  // direct pass needs each part's lines in order).
  bool Shared() const { return arg.next_line != nullptr && !g.DoLayoverDetection; }

  void Run() {
    first = static_cast<int>(arg.range.first);
    if (Shared()) {
      int begin, end;
      while (TakeLines(begin, end))
        for (int L = begin; L < end; ++L, ++dealt) Line(L);
      // The counter has passed the last line: every line is taken.
      if (arg.thread_number == 0) ReportTakenSteps(g.n_north - 1);
    } else if (!g.DoLayoverDetection) {
      for (int L = arg.thread_number; L < g.n_north; L += arg.parts) Line(L);
    } else {
      const int last = std::min(first + static_cast<int>(arg.range.size), g.n_north - 1);
      for (int L = first; L <= last; ++L) Line(L);
    }
    arg.error = 0;
    global_log.Message(DEBUG, "finished thread number %d , started at %d , length = %d", arg.thread_number,
                       static_cast<int>(arg.range.first), static_cast<int>(arg.range.size));
    if (g.DoLayoverDetection) {
      if (g.layover_pass) {
        global_log.Message(INFO, "Passive layover pixels (ground range): %lf ", passive);
      } else {
        global_log.Message(INFO, "Direct layover pixels (ground range): %lf, clean pixels : %lf", direct, clean);
      }
    }
    if (!g.PassiveOnly) stats.Log();
  }
};

}  // namespace

void HeightFromPhase(const GEOCODER& g, int L, int S, HEIGHT_STATISTICS& stats) {
  const CELL_WEIGHTS w = CellWeights(g, L, S);
  const NODE_POLY az = w.Blend(g.azimuth_poly), ph = w.Blend(g.phase_poly), ht = w.Blend(g.height_poly);
  const double a0 = az.c[0];
  if (a0 < 3.0 || a0 >= static_cast<double>(g.n_lines) / g.if_sub_azimuth - g.if_sub_azimuth - 3.0)
    return WriteFill(g, L, S, g.BoundaryFillValue);
  const int top = g.height_levels - 1;
  const NODE_SAMPLES_GRID& hs = g.height_samples;
  const double high = w.Blend(hs[w.n00].v[top].x, hs[w.n01].v[top].x, hs[w.n10].v[top].x, hs[w.n11].v[top].x);
  const double low = w.Blend(hs[w.n00].v[0].x, hs[w.n01].v[0].x, hs[w.n10].v[0].x, hs[w.n11].v[0].x);
  // The same tests as on the truncated positions, made before a conversion.
  if (!(low > 2.0 && low < 2e9 && high > -2e9 && high < g.n_samples - 2.0))
    return WriteFill(g, L, S, g.BoundaryFillValue);
  const int r_high = static_cast<int>(high), r_low = static_cast<int>(low);
  if (r_low <= 2 || r_high >= g.n_samples - 2) return WriteFill(g, L, S, g.BoundaryFillValue);
  auto P = [&](double a, double x) { return g.geo_phase.Sample<float>(a, x); };
  const double p_high = P(a0, r_high), p_low = P(a0, r_low);
  const double m_high = EvalPolynomial(ph, r_high), m_low = EvalPolynomial(ph, r_low);
  const double d_high = p_high - m_high, d_low = p_low - m_low;
  if (d_high * d_low > 0 && p_high != 0 && p_low != 0) return WriteFill(g, L, S, g.BoundaryFillValue);
  double anchor, step;
  if (d_high < 0) {
    anchor = r_high, step = r_low - r_high;
  } else {
    anchor = r_low, step = r_high - r_low;
  }
  int rule = 3;
  if (m_high > 0 && m_low > 0 && m_low > m_high) {
    rule = 1, anchor = r_high, step = r_low - r_high;
  } else if (m_high < 0 && m_low < 0 && m_high > m_low) {
    rule = 2, anchor = r_low, step = r_high - r_low;
  }
  double x = r_low, d = d_low, a = a0;
  for (int trial = 0; trial < 101; ++trial) {
    if (std::fabs(d) <= kPhaseTolerance || anchor < r_high || anchor > r_low) break;
    step *= 0.5;
    x = anchor + step;
    a = EvalPolynomial(az, EvalPolynomial(ht, x));
    const double p = P(a, x);
    d = p - EvalPolynomial(ph, x);
    bool move;
    if (rule == 1) {
      move = p != 0 ? d >= 0 : (d >= 0 || x < 1);
    } else if (rule == 2) {
      move = p != 0 ? d >= 0 : (d >= 0 && x >= 1);
    } else {
      move = p != 0 ? d <= 0 : ((x > 1 && step < 0) || (x < 1 && step > 0));
    }
    if (move) anchor = x;
  }
  const bool inside = x > 2.0 && x < g.n_samples - 2.0;
  if (std::fabs(d) > kPhaseTolerance) return WriteFill(g, L, S, inside ? g.NonConvergenceValue : g.BoundaryFillValue);
  if (!inside) return WriteFill(g, L, S, g.BoundaryFillValue);
  if (g.UseRegionMaskFlag) {
    // A position outside the mask has no region: a boundary cell.
    if (!(a + 0.5 >= 0 && a + 0.5 < g.region_mask.GetHeight() && x + 0.5 < g.region_mask.GetWidth()))
      return WriteFill(g, L, S, g.BoundaryFillValue);
    if (g.region_mask.Row<unsigned char>(static_cast<int>(a + 0.5))[static_cast<int>(x + 0.5)] == 0)
      return WriteFill(g, L, S, g.InvalidValue);
  }
  const double stored = WriteHeight(g, L, S, EvalPolynomial(ht, x));
  ResampleGtcFiles(g, L, S, a, x);
  stats.Add(stored);
}

void geocoding_thread(GEO_THREAD_ARGUMENT* arg) {
  try {
    WORKER worker(*arg->geocoder, *arg);
    worker.Run();
  } catch (const std::bad_alloc&) {
    global_log.Message(ALARM, "not enough memory in thread %d", arg->thread_number);
    arg->error = 1;
  }
}

namespace {

// The large pages of the outputs' mappings. A release that ends inside one
// splits it into small pages first, under the one lock of the mapping's
// page table that every worker's release takes.
const std::uintptr_t kLargePage = std::uintptr_t(2) << 20;

// Piece `index` of `parts` of a mapped raster (header and lines), cut at
// large-page boundaries, its page table entries dropped; its bytes stay in
// the file. A raster in memory keeps its pages.
void ReleasePiece(const MEM_MGR& image, int index, int parts) {
  if (image.GetState() != MEM_MGR::MAPPED || parts < 1 || index < 0 || index >= parts) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(image.GetFileStart());
  const std::uintptr_t size = (image.GetHeaderBytes() + image.GetLength() + page - 1) / page * page;
  auto cut = [&](int t) {
    if (t >= parts) return start + size;
    return std::max(start, (start + size / static_cast<std::uintptr_t>(parts) * t) / kLargePage * kLargePage);
  };
  const std::uintptr_t from = cut(index), to = cut(index + 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace

void release_thread(GEO_THREAD_ARGUMENT* arg) {
  const GEOCODER& g = *arg->geocoder;
  const int index = arg->thread_number, parts = arg->parts;
  for (const auto& list : g.gtc)
    for (const auto& f : list) ReleasePiece(f->output, index, parts);
  if (!g.PassiveOnly) ReleasePiece(g.height_raster, index, parts);
  if (g.DoLayoverDetection) ReleasePiece(g.ground_layover_mask, index, parts);
}

void HEIGHT_STATISTICS::Log() const {
  global_log.Message(DEBUG, "Number of valid height points: %d", static_cast<int>(count));
  if (count > 0) {
    const double variance = sum_sq / count - sum * sum / (count * count);
    global_log.Message(DEBUG, "average value: %lf", sum / count);
    global_log.Message(DEBUG, "std. deviation: %lf", std::sqrt(variance > 0 ? variance : 0.0));
  } else {
    global_log.Message(WARNING, "No valid height points for statistics");
  }
}

double WriteHeight(const GEOCODER& g, int L, int S, double h) {
  if (g.FloatingPointHeight) {
    float* cell = g.height_raster.Row<float>(L) + S;
    *cell = static_cast<float>(h);
    return *cell;
  }
  // Half away from zero, then the low 16 bits.
  double rounded = h > 0 ? std::trunc(h + 0.5) : std::trunc(h - 0.5);
  if (!(rounded > -2147483648.0)) rounded = -2147483648.0;
  if (rounded > 2147483647.0) rounded = 2147483647.0;
  short* cell = g.height_raster.Row<short>(L) + S;
  *cell = static_cast<short>(static_cast<unsigned short>(static_cast<unsigned int>(static_cast<int>(rounded))));
  return *cell;
}

void WriteFill(const GEOCODER& g, int L, int S, int value) {
  if (g.FloatingPointHeight) {
    g.height_raster.Row<float>(L)[S] = static_cast<float>(value);
  } else {
    g.height_raster.Row<short>(L)[S] = static_cast<short>(static_cast<unsigned short>(static_cast<unsigned int>(value)));
  }
}

void TraceEdge(int xa, int ya, int xb, int yb, std::vector<SPAN>& spans) {
  const bool steep = std::abs(yb - ya) > std::abs(xb - xa);
  if (steep) std::swap(xa, ya), std::swap(xb, yb);
  if (xa > xb) std::swap(xa, xb), std::swap(ya, yb);
  const int dx = xb - xa, dy = std::abs(yb - ya), ystep = ya < yb ? 1 : -1;
  const int columns = static_cast<int>(spans.size());
  int err = 0, y = ya;
  for (int x = xa; x <= xb; ++x) {
    const int r = steep ? y : x, z = steep ? x : y;
    if (r >= 0 && r < columns) {
      if (z > spans[r].last) spans[r].last = z;
      if (z < spans[r].first) spans[r].first = z;
    }
    err += dy;
    if (2 * err > dx) y += ystep, err -= dx;
  }
}

void FillTriangle(int xa, int ya, int xb, int yb, int xc, int yc, std::vector<SPAN>& spans, unsigned char** mask,
                  int mask_width, int mask_height, unsigned char value) {
  int xmin = std::min(xa, std::min(xb, xc)), xmax = std::max(xa, std::max(xb, xc));
  const int ymin = std::min(ya, std::min(yb, yc)), ymax = std::max(ya, std::max(yb, yc));
  // Clipped to the mask, which the span table covers column by column.
  if (xmin < 0) xmin = 0;
  if (xmax > mask_width - 1) xmax = mask_width - 1;
  for (int x = xmin; x <= xmax; ++x) spans[x].first = ymax, spans[x].last = ymin;
  TraceEdge(xa, ya, xb, yb, spans);
  TraceEdge(xa, ya, xc, yc, spans);
  TraceEdge(xb, yb, xc, yc, spans);
  for (int x = xmin; x <= xmax; ++x) {
    const int from = std::max(spans[x].first, 0), to = std::min(spans[x].last, mask_height - 1);
    for (int y = from; y <= to; ++y) StoreByte(mask[y] + x, value);
  }
}
