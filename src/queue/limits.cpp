#include "queue/limits.h"

namespace corvane::queue {
namespace {

constexpr char kWait[] = "; espere a que se impriman o cancele alguno";

}  // namespace

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = 1024 * 1024;
  if (bytes < kKiB) return std::to_string(bytes) + " bytes";
  const std::size_t unit = bytes < kMiB ? kKiB : kMiB;
  const char* name = bytes < kMiB ? " KiB" : " MiB";
  std::string text = std::to_string(bytes / unit);
  if (bytes % unit != 0) {
    // Appended piece by piece: mingw's GCC 12 sees an overlapping copy in
    // "," + std::string at -O3 that is not there (GCC bug 105329).
    text += ',';
    text += std::to_string(bytes % unit * 10 / unit);
  }
  return text + name;
}

Status RoomFor(std::size_t max_jobs, std::size_t max_bytes, std::size_t jobs, std::size_t bytes,
               std::size_t size) {
  if (jobs >= max_jobs) {
    const std::string pending =
        jobs == 1 ? "1 trabajo pendiente" : std::to_string(jobs) + " trabajos pendientes";
    return MakeError("la cola está llena: " + pending + kWait);
  }
  if (size > max_bytes || bytes > max_bytes - size) {
    return MakeError("la cola está llena: los trabajos pendientes ocupan " + SizeText(bytes) + " de " +
                     SizeText(max_bytes) + " y este ocupa " + SizeText(size) + kWait);
  }
  return Status::Ok();
}

}  // namespace corvane::queue
