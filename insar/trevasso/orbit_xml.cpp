/*
 * Turns the state vector list of an orbit XML into typed arrays through XPath queries, and picks
 * the window of vectors that spans a time interval. ReadCount and ReadUtcList deliver the times,
 * SelectStateVectors derives the positions a and b from them, and these then drive
 * ReadOsvComponent and StateVectorTimes. The UTC array counts from 1 like the XPath positions, the
 * component and time arrays from 0, so element i of the first belongs to element i - a of the
 * others.
 */
#include "insar/trevasso/orbit_xml.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/frame/logging.h"
#include "base/types/number_text.h"

namespace {

const char* const kListPath = "/Earth_Explorer_File/Data_Block/List_of_OSVs";
const std::string kOsvPath = std::string(kListPath) + "/OSV";

// The text of an element: the value of its first text child.
STRING TextOf(const pugi::xpath_node& node) { return STRING(node.node().child_value()); }

size_t CountOf(const pugi::xml_document& document, const std::string& query) {
  return document.select_nodes(query.c_str()).size();
}

// The positions a to b of the OSV elements, as an XPath predicate.
std::string Window(int a, int b) {
  // Both ends belong to the window: a = 3 and b = 5 select three elements.
  return kOsvPath + "[position() >= " + std::to_string(a) + " and position() <= " +
         std::to_string(b) + "]";
}

}  // namespace

int STRING2INT_4(const STRING& text) {
  const char* start = text.data ? text.data : "";
  if (*start == '\0') return 0;
  char* end = nullptr;
  // strtol sets errno on failure but does not clear it on success, so a leftover ERANGE from an
  // earlier call would refuse a good number.
  errno = 0;
  long value = std::strtol(start, &end, 10);
  if (end == start || *end != '\0') throw "STRING2INT_4: failed converting (bad input)\n";
  // A cut to 32 bits would turn an offset of 2^32 + 2 into 2.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    throw "STRING2INT_4: failed converting (out of range)\n";
  }
  return static_cast<int>(value);
}

double STRING2FLOAT_8(const STRING& text) {
  const char* start = text.data ? text.data : "";
  if (*start == '\0') return 0;
  char* end = nullptr;
  double value = QuietStrtod(start, &end);
  // The first test catches a text that does not start with a number, such as "abc", the second a
  // remainder, as in "7.5x".
  if (end == start || *end != '\0') throw "STRING2FLOAT_8: failed converting (bad input)\n";
  return value;
}

bool ORBIT_XML_FILE::Load(const char* path) {
  return static_cast<bool>(document_.load_file(path));
}

int ORBIT_XML_FILE::ReadCount() const {
  pugi::xpath_node list = document_.select_node(kListPath);
  if (!list) throw "Error determining the number of OSV elements";
  return STRING2INT_4(STRING(list.node().attribute("count").value()));
}

void ORBIT_XML_FILE::ReadUtcList(int count, ARRAY<UNIVERSAL_TIME>& utc) const {
  // Element k of the list must be the time of OSV element k, or the
  // positions and the times of a window would belong to different vectors.
  const size_t osv = CountOf(document_, kOsvPath);
  const size_t times = CountOf(document_, kOsvPath + "/UTC");
  // Compared in 64 bits with sign, so a negative count cannot turn into a huge unsigned number;
  // past this test count is zero or more.
  if (static_cast<long long>(osv) != count || static_cast<long long>(times) != count) {
    global_log.Message(ALARM, "count = %d, %zu OSV elements, %zu UTC elements", count, osv, times);
    throw "The count of the OSV list differs from its OSV or UTC elements.";
  }
  // Equal totals do not prove the pairing: of two OSV elements, one with two UTC and one with none
  // also give 2 and 2.
  if (CountOf(document_, kOsvPath + "[count(UTC) != 1]") != 0) {
    throw "An OSV element of the XML does not hold exactly one UTC element.";
  }
  utc.Free();
  if (utc.Resize(RANGE<int>(1, count < 0 ? 0 : count)) != 0) throw "ARRAY : can not copy array";
  pugi::xpath_node_set nodes = document_.select_nodes((kOsvPath + "/UTC").c_str());
  // XPath results come in no guaranteed order; sort() puts them in document order, which makes the
  // k-th node the k-th vector.
  nodes.sort();
  int k = 1;
  for (const pugi::xpath_node& node : nodes) {
    ARRAY<STRING> tokens;
    TextOf(node).Split("=", tokens);
    if (tokens.GetSize() == 0) throw "A UTC element of the XML holds no time.";
    // The nodes come from the query counted above, so k stays within 1 .. count.
    utc[k++] = tokens[tokens.GetLast()].data;
  }
}

void ORBIT_XML_FILE::ReadOsvComponent(int a, int b, const char* component,
                                      ARRAY<double>& values) const {
  const std::string window = Window(a, b);
  // Tested before the values are gathered, because the node set closes up over a gap: one missing
  // X would move every later X to the vector before it.
  if (CountOf(document_, window + "[count(" + component + ") != 1]") != 0) {
    global_log.Message(ALARM, "an OSV element between %d and %d lacks %s or holds it twice", a, b,
                       component);
    throw "Missing or doubled state vector component in the XML.";
  }
  pugi::xpath_node_set nodes = document_.select_nodes((window + "/" + component).c_str());
  nodes.sort();
  values.Free();
  if (values.Resize(RANGE<int>(0, static_cast<int>(nodes.size()))) != 0) {
    throw "ARRAY : can not copy array";
  }
  int i = 0;
  for (const pugi::xpath_node& node : nodes) {
    const double v = STRING2FLOAT_8(TextOf(node));
    // An orbit of "inf" or "nan" would spoil every later evaluation.
    if (!std::isfinite(v)) {
      global_log.Message(ALARM, "%s of an OSV element between %d and %d is %s", component, a, b,
                         node.node().child_value());
      throw "A state vector component of the XML is no finite number.";
    }
    values[i++] = v;
  }
}

void SelectStateVectors(const ARRAY<UNIVERSAL_TIME>& utc, const UNIVERSAL_TIME& first,
                        const UNIVERSAL_TIME& last, int offset, int& a, int& b) {
  const int n = utc.GetSize();
  // Strictly ascending order is required, so equal neighbours are refused too. Both scans below
  // stop at their first mismatch and depend on it.
  for (int i = 1; i < n; ++i) {
    if (utc[i] >= utc[i + 1]) throw "Degenerate / bad ordered state vector elements in the XML.";
  }
  int f = -1;
  // With vectors at 0, 10, 20 and 30 s, first = 12 and last = 18, this scan ends at f = 2 and the
  // one from the far end at l = 3. An offset of 1 then gives 1 .. 4, while an offset of 2 gives wa
  // = 0 and is refused.
  for (int i = 1; i <= n && utc[i] <= first; ++i) f = i;
  global_log << INFO << "first_index = " << f << "\n";
  int l = -1;
  for (int j = n; j >= 1 && utc[j] >= last; --j) l = j;
  global_log << INFO << "last_index = " << l << "\n";
  // The tests for -1 stand first, so that neither index is used on the array unless its scan found
  // a vector.
  if (l == -1 || f == -1 || utc[f] > utc[l]) {
    throw "A problem with the UTC coverage has been encountered, wrong file?";
  }
  // In 64 bits: an offset near the 32-bit limits must not wrap around.
  const long long wa = static_cast<long long>(f) - offset;
  if (wa <= 0) throw "Not enough state vectors (on the early side).";
  const long long wb = static_cast<long long>(l) + offset;
  if (wb > n) throw "Not enough state vectors (on the late side).";
  // Reached by a negative offset: f = 2, l = 3 and offset -1 give wa = 3 and wb = 2.
  if (wa > wb) throw "The extraction offset leaves no state vector.";
  // Here 1 <= wa <= wb <= n holds, so the casts back to int lose nothing.
  a = static_cast<int>(wa);
  b = static_cast<int>(wb);
}

void StateVectorTimes(const ARRAY<UNIVERSAL_TIME>& utc, int a, int b, const UNIVERSAL_TIME& epoch,
                      double reference_offset, ARRAY<double>& times) {
  times.Free();
  if (times.Resize(RANGE<int>(0, b - a + 1)) != 0) throw "ARRAY : can not copy array";
  for (int i = a; i <= b; ++i) {
    const DURATION d = utc[i] - epoch;
    // A difference of 1 day, 500 ms and 250 us with a reference offset of 100 gives 86400 + 0.5 +
    // 0.00025 - 100 = 86300.50025 s.
    times[i - a] = d.days * 24.0 * 60.0 * 60.0 + d.milliseconds / 1000.0 +
                   d.microseconds / 1000000.0 - reference_offset;
  }
}
