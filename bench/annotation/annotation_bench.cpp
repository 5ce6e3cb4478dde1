// Parsing a 5 MB annotation-like document of the scene generator (a
// 100 x 100 geolocation grid) and reading 10,000 typed values from it,
// against xmllint --noout on the same file in the same run (goal: within
// 2 times). At the end the ratio and the peak resident memory of both.
//
//   build/bench/annotation_bench
//
// The document lives in a fresh directory under $TMPDIR (or /tmp), removed
// at the end, also when a run fails.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "annotation/xml_read.h"
#include "annotation_doc.h"
#include "base/frame/logging.h"
#include "bench/support/ratio_reporter.h"

extern char** environ;

namespace {

const char* const kXmllint = "/usr/bin/xmllint";
const int kValues = 10000;

class DOCUMENT {
public:
  DOCUMENT() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/annotation_bench_XXXXXX";
    if (mkdtemp(&templ[0]) == nullptr) throw "can not create the directory of the document";
    directory_ = templ;
    path_ = directory_ + "/annotation.xml";
    ANNOTATION_DOC doc;
    doc.grid_lines = 100;
    doc.grid_pixels = 100;
    if (!WriteAnnotationDocument(path_, doc)) throw "can not write the document";
  }
  ~DOCUMENT() {
    std::remove(path_.c_str());
    rmdir(directory_.c_str());
  }
  const std::string& path() const { return path_; }

private:
  std::string directory_, path_;
};

const DOCUMENT& Document() {
  static std::unique_ptr<DOCUMENT> document(new DOCUMENT());
  return *document;
}

int ReadValues(const DOMDocument* document);

// Peak resident memory of one parse and read, and of one xmllint run, each
// in a child of a small process forked before the benchmarks grow: a
// child's peak counts the memory it starts with, which is then a few
// megabytes and not this process's.
class PEAK_PROBE {
public:
  explicit PEAK_PROBE(const std::string& path) {
    if (pipe(ask_) != 0 || pipe(answer_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      Serve(path);  // never returns
    }
  }
  ~PEAK_PROBE() {
    if (pid_ > 0) {
      char quit = 'q';
      if (write(ask_[1], &quit, 1) == 1) waitpid(pid_, nullptr, 0);
    }
  }
  // 'o' for ours, 'x' for xmllint: megabytes, or -1.
  double Measure(char what) {
    double mb = -1;
    if (pid_ <= 0 || write(ask_[1], &what, 1) != 1 || read(answer_[0], &mb, sizeof(mb)) != sizeof(mb)) return -1;
    return mb;
  }

private:
  [[noreturn]] void Serve(const std::string& path) {
    for (char what; read(ask_[0], &what, 1) == 1 && what != 'q';) {
      double mb = -1;
      pid_t child = fork();
      if (child == 0) {
        if (what == 'x') {
          execl(kXmllint, kXmllint, "--noout", path.c_str(), static_cast<char*>(nullptr));
          _exit(127);
        }
        bool ok = false;
        try {
          XML_ACCESS in(path.c_str(), false);
          ok = ReadValues(in.document) == kValues;
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
      }
      int status = 0;
      rusage usage;
      if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        mb = usage.ru_maxrss / 1024.0;
      }
      if (write(answer_[1], &mb, sizeof(mb)) != sizeof(mb)) break;
    }
    _exit(0);  // the parent's objects are the parent's to end
  }

  int ask_[2] = {-1, -1}, answer_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Grid points in document order: azimuth time, slant range time, line,
// pixel, latitude, longitude, height, incidence and elevation angle.
int ReadValues(const DOMDocument* document) {
  static const XML_STRING point("geolocationGridPoint"), azimuth("azimuthTime"), range("slantRangeTime"),
      line("line"), pixel("pixel"), latitude("latitude"), longitude("longitude"), height("height"),
      incidence("incidenceAngle"), elevation("elevationAngle");
  XERCES_CPP_NAMESPACE::DOMNodeList* points = document->getElementsByTagName(point.xml);
  // The list is live: its length walks the whole document, so once.
  const XMLSize_t count = points->getLength();
  int read = 0;
  UNIVERSAL_TIME t;
  double d = 0;
  int n = 0;
  for (XMLSize_t k = 0; k < count && read < kValues; ++k) {
    for (DOMNode* c = points->item(k)->getFirstChild(); c != nullptr && read < kValues; c = c->getNextSibling()) {
      if (c->getNodeType() != DOMNode::ELEMENT_NODE) continue;
      bool ok = XML::readValueFromNode(c, azimuth, t) || XML::readValueFromNode(c, line, n) ||
                XML::readValueFromNode(c, pixel, n) || XML::readValueFromNode(c, range, d) ||
                XML::readValueFromNode(c, latitude, d) || XML::readValueFromNode(c, longitude, d) ||
                XML::readValueFromNode(c, height, d) || XML::readValueFromNode(c, incidence, d) ||
                XML::readValueFromNode(c, elevation, d);
      read += ok ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(d);
  return read;
}

void BM_ParseAndRead(benchmark::State& state) {
  const std::string& path = Document().path();
  for (auto _ : state) {
    XML_ACCESS in(path.c_str(), false);
    if (ReadValues(in.document) != kValues) {
      state.SkipWithError("fewer values than asked for");
      break;
    }
  }
}

void BM_Xmllint(benchmark::State& state) {
  const std::string& path = Document().path();
  if (access(kXmllint, X_OK) != 0) {
    state.SkipWithError("xmllint not installed");
    return;
  }
  for (auto _ : state) {
    char* const argv[] = {const_cast<char*>(kXmllint), const_cast<char*>("--noout"), const_cast<char*>(path.c_str()),
                          nullptr};
    pid_t pid;
    if (posix_spawn(&pid, kXmllint, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("can not start xmllint");
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("xmllint failed");
      break;
    }
  }
}

BENCHMARK(BM_ParseAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Xmllint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    Document();
  } catch (const char* text) {
    std::fprintf(stderr, "annotation_bench: %s\n", text);
    return 1;
  }
  PEAK_PROBE probe(Document().path());
  RATIO_REPORTER reporter;
  reporter.AddRatio("parse and read / xmllint --noout (goal within 2)", "BM_ParseAndRead/real_time",
                    "BM_Xmllint/real_time", RATIO_REPORTER::TIME);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("peak resident memory: parse and read %.1f MB, xmllint %.1f MB\n", probe.Measure('o'),
              probe.Measure('x'));
  benchmark::Shutdown();
  return 0;
}
