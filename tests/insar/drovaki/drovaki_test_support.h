// Helpers of the import's whole-program tests: a run of drovaki with its PCF
// in a temporary directory, the log lines, the pools and the Sun raster
// files it writes.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "support/test_support.h"

struct RASTER {
  std::uint32_t width = 0, height = 0, depth = 0, type = 0;
  std::string pixels;

  const char* Row(int line) const { return pixels.data() + static_cast<std::size_t>(line) * width * depth / 8; }
  int Byte(int column, int line) const { return static_cast<unsigned char>(Row(line)[column]); }
  // Real and imaginary part of a c_int_16 pixel (type 97).
  void Complex(int column, int line, int& re, int& im) const {
    std::int16_t parts[2];
    std::memcpy(parts, Row(line) + 4 * column, 4);
    re = parts[0];
    im = parts[1];
  }
};

inline RASTER ReadRaster(const std::string& path) {
  const std::string bytes = testsupport::readFile(path);
  RASTER r;
  std::uint32_t h[8];
  std::memcpy(h, bytes.data(), 32);
  for (std::uint32_t& word : h) word = ntohl(word);
  EXPECT_EQ(h[0], 0x59a66a95u) << path;
  r.width = h[1];
  r.height = h[2];
  r.depth = h[3];
  r.type = h[5];
  r.pixels = bytes.substr(32);
  EXPECT_EQ(r.pixels.size(), static_cast<std::size_t>(r.width) * r.height * r.depth / 8) << path;
  return r;
}

inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names in a directory, sorted; empty for none or no directory.
inline std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One run of drovaki in a directory of its own: the PCF keys (in order,
// empty values allowed), the run and what it left.
class IMPORT_RUN {
public:
  testsupport::TempDir dir;
  std::vector<std::pair<std::string, std::string>> pcf;

  // Keys for the product in "P.SAFE" of the directory, with rasters in
  // out/cplx/b_<n> and masks in out/mask/m_<n>.
  void DefaultPcf(const std::string& product_name) {
    pcf = {{"log_pp", "log.pool"},
           {"maskout", "mask/m"},
           {"PPool", "scene.pool"},
           {"L1B_product", "P.SAFE/" + product_name},
           {"SRFout", "cplx/b"},
           {"dcMethod_use", "dcMethod"},
           {"orbit_interpolation", "localhermite_0_4"},
           {"path_prefix_SAFE", ""},
           {"path_prefix_CPLX", "out"},
           {"path_prefix_MASK", "out"},
           {"ps_logging_format", "default"},
           {"ps_logging_precision", "6"},
           {"suffix_separator", "_"}};
    mkdir(dir.file("out").c_str(), 0777);
  }
  void Set(const std::string& key, const std::string& value) {
    for (auto& entry : pcf) {
      if (entry.first == key) {
        entry.second = value;
        return;
      }
    }
    pcf.push_back({key, value});
  }

  testsupport::RunResult Start(const std::vector<std::string>& arguments = {}) {
    std::string text;
    for (const auto& entry : pcf) text += entry.first + (entry.second.empty() ? "" : " " + entry.second) + "\n";
    testsupport::writeFile(dir.file("pcf.drovaki"), text);
    mkdir(dir.file("status").c_str(), 0755);
    testsupport::RunOptions options;
    options.cwd = dir.path();
    options.unsetEnv = {"PROC_NAME", "SECONDS_ON_PARAMETER_INPUT"};
    // A key missing from the PCF must not wait at the keyboard.
    options.env = {"SECONDS_ON_PARAMETER_INPUT=1"};
    std::vector<std::string> argv = {testsupport::program("drovaki"), "-status", "status", "-lsl", "NO_MESSAGE"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testsupport::run(argv, options);
  }

  std::string Log() const { return testsupport::readFile(dir.file("log.drovaki")); }
  bool Logged(const std::string& line) const {
    const std::vector<std::string> lines = TextLines(Log());
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The lines of one level ("ALARM", "WARN ", "INFO ", "DEBUG") without
  // their head.
  std::vector<std::string> Texts(const std::string& label) const {
    std::vector<std::string> texts;
    const std::string head = label + " : drovaki : ";
    for (const std::string& line : TextLines(Log())) {
      if (line.compare(0, head.size(), head) == 0) texts.push_back(line.substr(head.size()));
    }
    return texts;
  }
  bool LoggedText(const std::string& label, const std::string& text) const {
    const std::vector<std::string> texts = Texts(label);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // The normal end: exit 0, OK "0", no ERROR file.
  void ExpectNormalEnd(const testsupport::RunResult& r) const {
    EXPECT_EQ(r.exitCode, 0) << r.err << Log();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::readFile(dir.file("status/OK.drovaki")), "0");
    EXPECT_FALSE(testsupport::fileExists(dir.file("status/ERROR.drovaki")));
  }
  // The error end with the failure's ALARM text: exit 1, ERROR "1", no OK.
  void ExpectErrorEnd(const testsupport::RunResult& r, const std::string& failure) const {
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(testsupport::readFile(dir.file("status/ERROR.drovaki")), "1");
    EXPECT_FALSE(testsupport::fileExists(dir.file("status/OK.drovaki")));
    EXPECT_TRUE(LoggedText("ALARM", failure)) << failure << "\n" << Log();
    EXPECT_TRUE(LoggedText("ALARM", "HVK_MSG|ERROR|Drovaki terminated with error!"));
  }
};

// Pool values through the base library's reader.
class SCENE_POOL {
public:
  explicit SCENE_POOL(const std::string& path) : pool_(path.c_str()) {
    global_log.SetScreenLevel(NO_MESSAGE);
    global_log.SetFileLevel(NO_MESSAGE);
  }
  bool Has(const char* key) { return pool_.KeyExists(key); }
  std::string Text(const char* key) {
    STRING value;
    pool_.Read_STR(key, value);
    return value.data;
  }
  int Int(const char* key) {
    int value = 0;
    pool_.Read_INT_32(key, value);
    return value;
  }
  double Double(const char* key) {
    double value = 0;
    pool_.Read_FLT_15(key, value);
    return value;
  }
  float Float(const char* key) {
    float value = 0;
    pool_.Read_FLT_6(key, value);
    return value;
  }
  std::vector<double> Doubles(const char* key) {
    ARRAY<double> values;
    pool_.Read_FLT_15_V(key, values);
    return std::vector<double>(values.data, values.data + values.GetSize());
  }
  std::vector<int> Ints(const char* key) {
    ARRAY<int> values;
    pool_.Read_INT_32_V(key, values);
    return std::vector<int>(values.data, values.data + values.GetSize());
  }
  std::vector<std::string> Texts(const char* key) {
    ARRAY<STRING> values;
    pool_.Read_STR_V(key, values);
    std::vector<std::string> texts;
    for (int i = 0; i < values.GetSize(); ++i) texts.push_back(values.data[i].data);
    return texts;
  }
  // Rows of a matrix.
  std::vector<std::vector<double>> Matrix(const char* key) {
    MATRIX<double> m;
    pool_.Read_FLT_15_M(key, m);
    std::vector<std::vector<double>> rows(m.Height(), std::vector<double>(m.Width()));
    for (int j = 0; j < m.Height(); ++j) {
      for (int i = 0; i < m.Width(); ++i) rows[j][i] = m.data[static_cast<std::size_t>(j) * m.Width() + i];
    }
    return rows;
  }
  // (first index, pairs) of an IDX_FLT_15_V entry.
  std::pair<int, std::vector<std::pair<int, double>>> Indexed(const char* key) {
    ARRAY<INDEX<int, double>> values;
    pool_.Read_IDX_FLT_15_V(key, values);
    std::vector<std::pair<int, double>> pairs;
    for (int i = 0; i < values.GetSize(); ++i) pairs.push_back({values.data[i].index, values.data[i].value});
    return {values.GetFirst(), pairs};
  }
  // The keys in the order of the file.
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    char key[104];
    rewind(pool_.file);
    while (pool_.NextEntryKey(key)) keys.push_back(key);
    return keys;
  }

private:
  PARAMETER_POOL pool_;
};
