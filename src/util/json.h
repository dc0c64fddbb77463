// Lenient JSON decoding into records, and raw JSON text handling.
//
// The decoding rules: object keys match field names without regard to ASCII
// letter case (the last matching member wins), unknown keys are ignored, an
// absent member or a null leaves the field as it was, and a value of the wrong
// type is an error. Like a struct decoder, a type error does not stop the
// remaining fields from being read; the first error is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace corvane {

using Json = nlohmann::ordered_json;

// What one parse may build. Every text the agent reads comes from outside
// (pages, files anyone can edit), so its cost is bounded by more than its size.
struct JsonLimits {
  std::size_t max_depth = 64;          // arrays and objects inside one another
  std::size_t max_values = 1'000'000;  // values of every kind, members and elements
};

// Parses exactly one JSON value (surrounding white space allowed). Each
// member is added in constant time, so a large object costs no more than its
// size; a name given twice keeps its first place and its last value. Fails
// with "json: ..." on malformed text, on text beyond the limits, and when
// memory runs out.
Result<Json> ParseJson(std::string_view text, const JsonLimits& limits = {});

// Writes v compact, the way every message and job file is written.
std::string DumpCompact(const Json& v);
// Writes v indented by two spaces, with no final line break.
std::string DumpIndented(const Json& v);

// The JSON type name used in error texts ("string", "number", ...).
std::string JsonTypeName(const Json& v);

// Decodes the members of one JSON object into fields.
class ObjectDecoder {
 public:
  // v must outlive the decoder. A null v decodes as an object without members;
  // any other non-object is an error (reported by status()).
  ObjectDecoder(const Json& v, std::string what);

  // Each reader leaves out unchanged when the member is absent or null.
  void String(std::string_view key, std::string& out);
  void Int(std::string_view key, std::int64_t& out);
  void Bool(std::string_view key, bool& out);
  // Absent or null leaves nullopt; true or false set it.
  void OptionalBool(std::string_view key, std::optional<bool>& out);
  void StringList(std::string_view key, std::vector<std::string>& out);
  // Reads the member (when present and not null) with read, which returns a
  // Status; its error is recorded.
  void Custom(std::string_view key, const std::function<Status(const Json&)>& read);
  // Reads an array member element by element with read; any other type is an
  // error naming the field's type as "[]" + element_type. Every element is
  // read, and the first error is recorded.
  void Array(std::string_view key, std::string_view element_type,
             const std::function<Status(const Json&)>& read);
  // Returns the member (not null) for a custom reader, or nullptr.
  const Json* Member(std::string_view key) const;
  // Records an error found by a custom reader (the first one is kept).
  void Fail(const Error& e);

  Status status() const { return status_; }

 private:
  Error TypeError(std::string_view key, const Json& v, std::string_view want) const;
  const Json* obj_ = nullptr;
  std::string what_;
  Status status_;
};

// Reads a JSON integer (no fraction, no exponent, within 64 bits).
Result<std::int64_t> JsonToInt(const Json& v);

// The span of the first JSON value in text, leading white space skipped.
// Fails on empty input and on a value that is not well formed.
Result<std::string_view> FirstJsonValue(std::string_view text);

// The text of a well-formed JSON value with insignificant white space removed;
// numbers and strings keep their exact characters.
std::string CompactRawJson(std::string_view raw);

// The top-level members of a well-formed JSON object text, in order, each with
// its decoded key and the raw text of its value.
struct RawMember {
  std::string key;
  std::string_view raw;
};
std::vector<RawMember> RawObjectMembers(std::string_view object_text);

// Whether two keys are equal when ASCII letter case is ignored.
bool KeyEquals(std::string_view a, std::string_view b);

}  // namespace corvane
