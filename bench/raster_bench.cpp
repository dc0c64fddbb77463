// Pictures to raster bytes at receipt size: a 576 × 6000 picture, as tall as
// the HTML screenshots, converted at its own width with threshold and dither,
// the blank bottom of a screenshot cropped, and PNG bytes all the way to raster.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "escpos/picture_raster_bytes.h"
#include "picture_samples.h"
#include "platform/posix/image_decoder.h"
#include "raster/gray.h"
#include "raster/raster_bytes.h"
#include "raster/trim.h"
#include "testing/posix/image_encoder.h"

namespace corvane::raster {
namespace {

constexpr int kWidth = bench::kReceiptWidth;
constexpr int kHeight = bench::kReceiptHeight;
using bench::ReceiptRgba;

// Noise in every channel, with alpha: nothing repeats.
std::vector<std::uint16_t> NoiseRgba16() {
  std::mt19937 rng(2);
  std::vector<std::uint16_t> px(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    const std::uint16_t a = static_cast<std::uint16_t>(rng() | 0x8000);
    for (int c = 0; c < 3; ++c) px[i + c] = static_cast<std::uint16_t>(rng() % (a + 1u));
    px[i + 3] = a;
  }
  return px;
}

Picture Widen(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint16_t> px(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); ++i) px[i] = static_cast<std::uint16_t>(rgba[i] * 257);
  return Picture(0, 0, kWidth, kHeight, std::move(px));
}

const Picture& Receipt() {
  static const Picture pic = Widen(ReceiptRgba(kHeight));
  return pic;
}

const Picture& Noise() {
  static const Picture pic(0, 0, kWidth, kHeight, NoiseRgba16());
  return pic;
}

void GrayAndRaster(benchmark::State& state, const Picture& pic, bool dither) {
  for (auto _ : state) {
    GrayImg g = ToGray(pic, kWidth);
    std::string bytes = RasterBytes(g, dither);
    benchmark::DoNotOptimize(bytes.data());
  }
}

void BM_ThresholdReceipt(benchmark::State& s) { GrayAndRaster(s, Receipt(), false); }
void BM_DitherReceipt(benchmark::State& s) { GrayAndRaster(s, Receipt(), true); }
void BM_ThresholdNoise(benchmark::State& s) { GrayAndRaster(s, Noise(), false); }
void BM_DitherNoise(benchmark::State& s) { GrayAndRaster(s, Noise(), true); }

// Half width: every sample the mean of a 2 × 2 box.
void BM_HalfWidthReceipt(benchmark::State& state) {
  for (auto _ : state) {
    std::string bytes = RasterBytes(ToGray(Receipt(), kWidth / 2), false);
    benchmark::DoNotOptimize(bytes.data());
  }
}

// Receipt content down to row 700 (a black rule), white below.
std::vector<std::uint8_t> MostlyWhiteRgba() {
  std::vector<std::uint8_t> rgba = ReceiptRgba(700);
  for (int x = 0; x < kWidth; ++x) std::fill_n(rgba.begin() + (700 * kWidth + x) * 4, 3, 0);
  return rgba;
}

// A screenshot printed as an HTML print is: decoded a few rows at a time, its
// blank bottom cropped on the way (the opaque white rows only counted).
void BM_TrimMostlyWhite(benchmark::State& state) {
  static const std::string png = testing::EncodeRgbaPng(kWidth, kHeight, MostlyWhiteRgba());
  auto decoder = platform::MakePosixImageDecoder();
  for (auto _ : state) {
    escpos::PixelBudget budget;
    Result<std::string> bytes =
        escpos::PictureRasterBytes(*decoder, png, budget, RasterFormat{kWidth, false, true});
    benchmark::DoNotOptimize(bytes.value().data());
  }
}

// The same pixels held whole: every white row is read to find the crop.
void BM_TrimMostlyWhiteWhole(benchmark::State& state) {
  const Picture pic = Widen(MostlyWhiteRgba());
  for (auto _ : state) {
    Picture t = TrimBottom(pic);
    benchmark::DoNotOptimize(t.Height());
  }
  state.counters["rows_kept"] = TrimBottom(pic).Height();
}

// What an HTML print does with its screenshot: decode, crop, convert.
void BM_PngToRaster(benchmark::State& state) {
  static const std::string png = testing::EncodeRgbaPng(kWidth, kHeight, ReceiptRgba(2500));
  auto decoder = platform::MakePosixImageDecoder();
  for (auto _ : state) {
    escpos::PixelBudget budget;
    Result<std::string> bytes =
        escpos::PictureRasterBytes(*decoder, png, budget, RasterFormat{kWidth, false, true});
    benchmark::DoNotOptimize(bytes.value().data());
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}

BENCHMARK(BM_ThresholdReceipt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherReceipt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThresholdNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfWidthReceipt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimMostlyWhite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimMostlyWhiteWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngToRaster)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::raster

BENCHMARK_MAIN();
