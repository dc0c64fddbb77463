/*
 * Jobs pass from the caller's thread to one drawing thread through a bounded queue under a mutex.
 * Add queues a job or counts it as skipped, Run takes jobs in order and draws each outside the
 * lock, and Flush waits until the drawn count reaches the added count. A job leaves one PNG per
 * receipt and, if there is something to tell, a text file of notes with the same stem. The index
 * is then rebuilt from what the folder holds, so it also covers earlier runs.
 */
#include "printer-emulator/receipt_preview.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/native_env.h"
#include "receipt/escpos_reader.h"
#include "receipt/png_encoder.h"
#include "receipt/receipt_drawing.h"

namespace corvane::emulator {
namespace {

namespace fs = std::filesystem;

platform::Env& Disk() {
  static platform::NativeEnv disk;
  return disk;
}

// Jobs waiting to be drawn beyond this are listed as not drawn rather than
// kept in memory without end.
constexpr std::size_t kMaxWaiting = 64;
// The index lists this many jobs, the newest.
constexpr std::size_t kListedJobs = 50;

// Covers HTML text and double-quoted attributes, the two places where WriteIndex puts names and
// notes.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "20261216-081502-0007": when the job was drawn and its number in this run,
// so that names sort from oldest to newest.
std::string JobStem(int number) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char out[48];
  // Four digits keep jobs of the same second in order up to 9999. The stamp takes 15 characters,
  // so the name fits in 48 with any int.
  std::snprintf(out, sizeof out, "%s-%04d", stamp, number);
  return out;
}

class FolderPreview : public ReceiptPreview {
 public:
  FolderPreview(std::string folder, int paper, std::unique_ptr<receipt::ReceiptDrawer> drawer)
      : folder_(std::move(folder)), paper_(paper), drawer_(std::move(drawer)) {
    // Started in the body, once every member the thread uses, the mutex and queue included, is
    // built.
    thread_ = std::thread([this] { Run(); });
  }
  // Run leaves only when the queue is empty, so jobs still waiting are drawn before the join
  // returns.
  ~FolderPreview() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void Add(std::string job) override {
    std::lock_guard<std::mutex> lock(mu_);
    // The job being drawn has already left the queue, so up to 65 can be in memory. A job turned
    // away is not counted in added_, or Flush would wait for it forever.
    if (waiting_.size() >= kMaxWaiting) {
      ++skipped_;
      return;
    }
    waiting_.push_back(std::move(job));
    ++added_;
    wake_.notify_all();
  }

  void Flush() override {
    std::unique_lock<std::mutex> lock(mu_);
    done_cv_.wait(lock, [this] { return drawn_ == added_; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mu_);
    while (true) {
      wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
      // Tests the queue rather than stop_, so that a stop still drains what is waiting.
      if (waiting_.empty()) return;
      std::string job = std::move(waiting_.front());
      waiting_.pop_front();
      const int skipped = std::exchange(skipped_, 0);  // told once, with the next job drawn
      // Drawing without the lock lets Add and its caller go on meanwhile.
      lock.unlock();
      DrawJob(job, skipped);
      lock.lock();
      // Counted only after DrawJob has written the index, so Flush returns with the job listed as
      // well as drawn.
      ++drawn_;
      done_cv_.notify_all();
    }
  }

  void DrawJob(const std::string& job, int skipped) {
    const std::string stem = JobStem(++number_);
    receipt::Reading reading = receipt::ReadJob(job, paper_);
    if (skipped > 0)
      reading.notes.push_back(std::to_string(skipped) + " trabajos sin dibujar: llegaron más deprisa");
    int k = 0;
    for (const receipt::Receipt& paper : reading.receipts) {
      const std::string name = stem + "-" + std::to_string(++k) + ".png";
      // A receipt that cannot be encoded or written becomes a note, and the ones after it are
      // still drawn.
      Result<std::string> png = receipt::EncodePng(drawer_->Draw(paper));
      Status s = png.ok() ? Disk().ReplaceFile(folder_ + "/" + name, png.value(), 0644) : Status(png.error());
      if (!s.ok()) reading.notes.push_back(name + ": " + s.error().message);
    }
    std::string notes;
    for (const std::string& n : reading.notes) notes += n + "\n";
    if (!notes.empty()) (void)Disk().ReplaceFile(folder_ + "/" + stem + ".txt", notes, 0644);
    for (const std::string& n : reading.notes)
      std::cerr << "corvane-printer-emulator: " << stem << ": " << n << "\n";
    WriteIndex();
  }

  // Lists the newest jobs of the folder (this run's and earlier ones).
  void WriteIndex() {
    std::map<std::string, std::vector<std::string>, std::greater<>> jobs;  // stem -> pictures
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
      const std::string name = entry.path().filename().string();
      // Cuts off the receipt's number: 20261216-081502-0007-2.png belongs to job
      // 20261216-081502-0007.
      const std::size_t dash = name.rfind('-');
      if (entry.path().extension() == ".png" && dash != std::string::npos)
        jobs[name.substr(0, dash)].push_back(name);
      // Creates an entry without pictures, so that a job with nothing but notes is listed too.
      if (entry.path().extension() == ".txt") jobs[entry.path().stem().string()];
    }
    std::string html =
        "<!doctype html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"refresh\" content=\"2\">\n<title>Recibos impresos</title>\n"
        "<style>body{background:#ccc;font-family:sans-serif;margin:16px}section{margin-bottom:24px}"
        "h2{font-size:15px;margin:4px 0}ul{color:#a00;margin:4px 0}figure{display:inline-block;"
        "vertical-align:top;margin:0 12px 12px 0}img{background:#fff;box-shadow:0 1px 4px #666}"
        "figcaption{font-size:12px}</style></head><body>\n<h1>Recibos impresos</h1>\n";
    std::size_t listed = 0;
    for (auto& [stem, pictures] : jobs) {
      if (++listed > kListedJobs) break;
      // By length first, so that -10.png comes after -9.png; the names share their stem.
      std::sort(pictures.begin(), pictures.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
      });
      html += "<section><h2>Trabajo " + Escape(stem) + "</h2>\n";
      Result<std::string> notes = Disk().ReadFile(folder_ + "/" + stem + ".txt");
      if (notes.ok() && !notes->empty()) {
        html += "<ul>";
        std::size_t start = 0;
        // DrawJob ends each note with a newline, so the last one is not lost here.
        for (std::size_t end; (end = notes->find('\n', start)) != std::string::npos; start = end + 1) {
          html += "<li>" + Escape(notes->substr(start, end - start)) + "</li>";
        }
        html += "</ul>\n";
      }
      for (const std::string& p : pictures) {
        html += "<figure><img src=\"" + Escape(p) + "\" alt=\"" + Escape(p) + "\"><figcaption>" + Escape(p) +
                "</figcaption></figure>\n";
      }
      html += "</section>\n";
    }
    html += "</body></html>\n";
    (void)Disk().ReplaceFile(folder_ + "/index.html", html, 0644);
  }

  const std::string folder_;
  const int paper_;
  std::unique_ptr<receipt::ReceiptDrawer> drawer_;
  int number_ = 0;  // drawing thread only

  // Guards the queue, the counters and stop_; the members above it are fixed or belong to the
  // drawing thread.
  std::mutex mu_;
  std::condition_variable wake_, done_cv_;
  std::deque<std::string> waiting_;
  std::size_t added_ = 0, drawn_ = 0;
  int skipped_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<ReceiptPreview>> OpenReceiptPreview(const std::string& folder, int paper_dots) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error from create_directories is not looked at; this check decides, and a folder that
  // already exists passes.
  if (!fs::is_directory(folder, ec)) return MakeError("no se puede usar la carpeta " + folder);
  auto drawer = receipt::NewReceiptDrawer(receipt::DefaultRegularFont(), receipt::DefaultBoldFont());
  if (!drawer.ok()) return drawer.error();
  return std::unique_ptr<ReceiptPreview>(
      std::make_unique<FolderPreview>(folder, paper_dots, std::move(drawer).value()));
}

}  // namespace corvane::emulator
