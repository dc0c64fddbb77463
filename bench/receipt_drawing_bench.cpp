// The receipt drawing: a 576 x 6000 picture ticket and a 60-line
// text ticket read and drawn, their PNG encoded, and the emulator's status
// answers timed while it draws picture tickets one after another.
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "escpos/builder.h"
#include "percentile.h"
#include "printer-emulator/printer_emulator.h"
#include "printer-emulator/receipt_preview.h"
#include "receipt/escpos_reader.h"
#include "receipt/png_encoder.h"
#include "receipt/receipt_drawing.h"

namespace corvane::receipt {
namespace {

using emulator::EmulatorOptions;
using emulator::OpenReceiptPreview;
using emulator::PrinterEmulator;
using emulator::ReceiptPreview;

constexpr int kPaper = 576;
constexpr int kRows = 6000;

// A whole picture in GS v 0 bands of 128 rows: random dots, as a photo
// dithered to black and white gives.
std::string PictureTicket() {
  std::mt19937 rng(7);
  std::string out = "\x1B\x40";
  for (int top = 0; top < kRows; top += 128) {
    const int rows = std::min(128, kRows - top);
    out += std::string("\x1D\x76\x30\x00", 4) + static_cast<char>(kPaper / 8) + '\0' +
           static_cast<char>(rows) + '\0';
    // No DLE: the emulator, as a printer does, takes DLE EOT n for a status query anywhere.
    for (int i = 0; i < rows * kPaper / 8; ++i) out += static_cast<char>(rng() % 256 | 0x01);
  }
  return out + "\x1D\x56\x42\x03";
}

std::string TextTicket() {
  escpos::Builder b = escpos::NewBuilder(0, kPaper);
  for (int i = 0; i < 60; ++i) {
    b.Style(i % 10 == 0, false, i % 20 == 0 ? 2 : 1);
    b.Text("Línea " + std::to_string(i) + ": 2x Café con leche ........ 3,60 €");
  }
  b.Cut();
  return b.Bytes();
}

std::unique_ptr<ReceiptDrawer> Drawer() {
  return std::move(NewReceiptDrawer(DefaultRegularFont(), DefaultBoldFont())).value();
}

void Draw(benchmark::State& state, const std::string& job) {
  auto drawer = Drawer();
  for (auto _ : state) {
    for (const Receipt& r : ReadJob(job, kPaper).receipts) benchmark::DoNotOptimize(drawer->Draw(r));
  }
}

void BM_DrawPictureTicket(benchmark::State& state) { Draw(state, PictureTicket()); }
void BM_DrawTextTicket(benchmark::State& state) { Draw(state, TextTicket()); }

void BM_EncodePng576x6000(benchmark::State& state) {
  auto drawer = Drawer();
  const Picture p = drawer->Draw(ReadJob(PictureTicket(), kPaper).receipts.at(0));
  for (auto _ : state) benchmark::DoNotOptimize(EncodePng(p).ok());
}

// Status answers (DLE EOT 1) on one connection while another sends a picture
// ticket every 100 ms (a busy till); arg 1 draws them into a preview folder,
// arg 0 does not.
void BM_StatusAnswerWhileDrawing(benchmark::State& state) {
  namespace asio = boost::asio;
  using asio::ip::tcp;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvane-bench-preview";
  std::unique_ptr<ReceiptPreview> preview;
  EmulatorOptions options;
  options.answers[1] = "\x16";
  options.remember = false;
  if (state.range(0) == 1) {
    preview = std::move(OpenReceiptPreview(folder.string(), kPaper)).value();
    options.on_job = [p = preview.get()](std::string job) { p->Add(std::move(job)); };
  }
  PrinterEmulator emulator(options);
  const int port = emulator.Start().value();
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));

  std::atomic<bool> stop{false};
  std::thread sender([&] {
    const std::string job = PictureTicket();
    asio::io_context io;
    while (!stop) {
      tcp::socket s(io);
      s.connect(at);
      asio::write(s, asio::buffer(job));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  asio::io_context io;
  tcp::socket query(io);
  query.connect(at);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    asio::write(query, asio::buffer("\x10\x04\x01", 3));
    char answer = 0;
    asio::read(query, asio::buffer(&answer, 1));
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  stop = true;
  sender.join();
  emulator.Stop();
  if (preview) preview->Flush();
  preview.reset();
  std::filesystem::remove_all(folder);
  state.counters["p50_us"] = bench::Percentile(micros, 0.5);
  state.counters["p99_us"] = bench::Percentile(micros, 0.99);
}

BENCHMARK(BM_DrawPictureTicket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTextTicket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng576x6000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusAnswerWhileDrawing)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace corvane::receipt

BENCHMARK_MAIN();
