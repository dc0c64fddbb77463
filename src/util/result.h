// Result<T> and Status: the error values that cross module boundaries.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace corvane {

// Why a call into the system failed, for callers that answer differently by
// cause (a full disk is not a read-only folder); kNone for every error that
// did not come from the system, and for system errors of no cause below.
enum class ErrorCause { kNone, kDiskFull, kReadOnly, kDenied, kNotFound };

// An error is a plain message; context is added as a prefix ("EnumPrinters: ...").
// An error from the system also carries its cause and the system's own text
// for it ("No space left on device"), which the message holds after its context.
struct Error {
  std::string message;
  ErrorCause cause = ErrorCause::kNone;
  std::string system_text{};
};

inline Error MakeError(std::string message) { return Error{std::move(message)}; }

// An error of the system: context, ": " and the system's text.
inline Error MakeSystemError(const std::string& context, ErrorCause cause, std::string system_text) {
  return Error{context + ": " + system_text, cause, std::move(system_text)};
}

// Prefixes an error's text with context, keeping the original text behind it
// and its cause.
inline Error Wrap(const std::string& context, const Error& e) {
  return Error{context + e.message, e.cause, e.system_text};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok().
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // REQUIRES: !ok().
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// The result of an operation that yields nothing but may fail.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT
  static Status Ok() { return Status(); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }
  const std::string& message() const { return error_.message; }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace corvane
