// The whole picture path, encoded bytes in and raster bytes out, timed and
// weighed. Each file is converted as a ticket picture 576 dots wide (threshold
// and dither), and a PNG also as an HTML screenshot is (its blank bottom
// cropped first). Without files it makes its own: a 576 × 6000 receipt PNG and
// a 1200 × 1600 photo JPEG. Beside each it times the floor (picture_floors.h):
// zlib inflating a PNG's image data alone, libjpeg-turbo decoding a JPEG to RGB,
// and prints the path's ratio to it.
//
//   picture_path [FILE...]
//
// One JSON line per file and way: the median of 15 runs after 3 warm-up runs
// (the floor's too), and the peak memory one conversion adds, measured in a
// child process of its own.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "escpos/picture_raster_bytes.h"
#include "percentile.h"
#include "picture_floors.h"
#include "picture_samples.h"
#include "platform/posix/image_decoder.h"

namespace corvane::bench {
namespace {

constexpr int kRuns = 15;
constexpr int kWarmUp = 3;
constexpr std::int64_t kDots = 576;

using Convert = std::function<std::size_t(const std::string&)>;

// The raster bytes of one conversion of data, or 0 when it failed.
std::size_t Raster(platform::ImageDecoder* decoder, const std::string& data, bool dither, bool trim) {
  escpos::PixelBudget budget;
  Result<std::string> r =
      escpos::PictureRasterBytes(*decoder, data, budget, raster::RasterFormat{kDots, dither, trim});
  return r.ok() ? r.value().size() : 0;
}

double MedianMs(const Convert& convert, const std::string& data) {
  std::vector<double> ms;
  for (int i = -kWarmUp; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t bytes = convert(data);
    const auto end = std::chrono::steady_clock::now();
    if (bytes == 0) return -1;
    if (i >= 0) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  return Percentile(ms, 0.5);
}

// A field of /proc/self/status in kB.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

// What one conversion adds to the peak resident memory, in kB, measured in a
// child: its high-water mark is reset (clear_refs 5) just before it converts.
long PeakKb(const Convert& convert, const std::string& data) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    long peak = -1;
    if (std::ofstream("/proc/self/clear_refs") << "5") {
      const long before = StatusKb("VmRSS");
      convert(data);
      peak = StatusKb("VmHWM") - before;
    }
    (void)!write(fds[1], &peak, sizeof peak);
    _exit(0);
  }
  close(fds[1]);
  long peak = -1;
  if (read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

struct Way {
  std::string name;  // the file's
  const char* way;   // "ticket" or "html"
  const std::string* data;
  bool trim;
};

Convert Converter(platform::ImageDecoder* decoder, bool dither, bool trim) {
  return [=](const std::string& d) { return Raster(decoder, d, dither, trim); };
}

bool IsPng(const std::string& data) { return data.rfind("\x89PNG", 0) == 0; }

// The floor's work for the file, as a Convert: what it gives is 0 when it failed.
Convert Floor(const std::string& data) {
  if (IsPng(data)) {
    auto image = std::make_shared<PngImageData>(ImageData(data));
    auto out = std::make_shared<std::vector<unsigned char>>(image->inflated_bound);
    return [=](const std::string&) { return ZlibInflate(*image, *out); };
  }
  auto rows = std::make_shared<std::vector<unsigned char>>();
  return [=](const std::string& d) { return JpegRgbDecode(d, *rows); };
}

}  // namespace
}  // namespace corvane::bench

int main(int argc, char** argv) {
  using namespace corvane::bench;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "no se puede leer %s\n", argv[i]);
      return 2;
    }
    files.emplace_back(argv[i], std::string(std::istreambuf_iterator<char>(in), {}));
  }
  if (files.empty()) {
    files.emplace_back("receipt_576x6000.png (made here)", ReceiptPng());
    files.emplace_back("photo_1200x1600.jpg (made here)", PhotoJpeg());
  }
  std::vector<Way> ways;
  for (const auto& [name, data] : files) {
    ways.push_back({name, "ticket", &data, false});
    if (IsPng(data)) ways.push_back({name, "html", &data, true});
  }
  auto decoder = corvane::platform::MakePosixImageDecoder();
  // Every peak first, each in a child of a process that has not converted
  // anything yet: memory a conversion freed and the allocator kept would hide
  // what the next one takes.
  std::vector<long> peaks;
  for (const Way& w : ways) peaks.push_back(PeakKb(Converter(decoder.get(), false, w.trim), *w.data));
  for (std::size_t i = 0; i < ways.size(); ++i) {
    const Way& w = ways[i];
    const Convert threshold = Converter(decoder.get(), false, w.trim);
    const double thr = MedianMs(threshold, *w.data);
    const double fs = MedianMs(Converter(decoder.get(), true, w.trim), *w.data);
    const double floor = MedianMs(Floor(*w.data), *w.data);
    std::printf(
        "{\"tool\":\"corvane\",\"image\":\"%s\",\"way\":\"%s\",\"reps\":%d,\"e2e_thr_ms\":%.3f,"
        "\"e2e_fs_ms\":%.3f,\"bytes_thr\":%zu,\"peak_kb\":%ld,\"floor\":\"%s\",\"floor_ms\":%.3f,"
        "\"thr_to_floor\":%.2f,\"fs_to_floor\":%.2f}\n",
        w.name.c_str(), w.way, kRuns, thr, fs, threshold(*w.data), peaks[i],
        IsPng(*w.data) ? "zlib inflate" : "libjpeg-turbo rgb", floor, thr / floor, fs / floor);
    std::fflush(stdout);
  }
}
