#include "util/json.h"

#include <cctype>

#include "util/json_syntax.h"

namespace corvane {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns the index just past the string starting at s[pos] == '"', or npos.
std::size_t SkipString(std::string_view s, std::size_t pos) {
  // Quote by quote (a fast search: strings run to tens of MB); a quote after
  // an odd number of backslashes is escaped.
  for (std::size_t i = s.find('"', pos + 1); i != std::string_view::npos; i = s.find('"', i + 1)) {
    std::size_t backslashes = 0;
    while (i - backslashes > pos + 1 && s[i - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return i + 1;
  }
  return std::string_view::npos;
}

// Returns the index just past the value starting at s[pos], or npos. Only the
// structure is followed; validation is left to the parser.
std::size_t SkipValue(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return std::string_view::npos;
  const char c = s[pos];
  if (c == '"') return SkipString(s, pos);
  if (c == '{' || c == '[') {
    // Braces and brackets share one count, so "[}" passes as closed here; FirstJsonValue refuses
    // it afterwards with a full check.
    int depth = 0;
    for (std::size_t i = pos; i < s.size(); ++i) {
      if (s[i] == '"') {
        i = SkipString(s, i);
        if (i == std::string_view::npos) return i;
        // SkipString returns the index past the closing quote; stepping back one lets the loop's
        // ++i land there.
        --i;
      } else if (s[i] == '{' || s[i] == '[') {
        ++depth;
      } else if (s[i] == '}' || s[i] == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return std::string_view::npos;
  }
  // Numbers, true, false and null have no closing mark, so they run up to white space or a
  // structural character. An empty run, as at a stray ',', is no value.
  std::size_t i = pos;
  while (i < s.size() && !IsSpace(s[i]) && s[i] != ',' && s[i] != ']' && s[i] != '}' && s[i] != '{' &&
         s[i] != '[' && s[i] != '"') {
    ++i;
  }
  return i == pos ? std::string_view::npos : i;
}

}  // namespace

// With the replace handler, invalid UTF-8 in a string is written as U+FFFD; the library's default
// would throw.
std::string DumpCompact(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string DumpIndented(const Json& v) { return v.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string JsonTypeName(const Json& v) {
  if (v.is_number()) return "number";
  // The library calls this type "boolean"; the error texts say "bool".
  if (v.is_boolean()) return "bool";
  return v.type_name();
}

bool KeyEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

ObjectDecoder::ObjectDecoder(const Json& v, std::string what) : what_(std::move(what)) {
  // For null and for a wrong type obj_ stays nullptr, so each later reader finds no member and
  // leaves its field alone. The message uses what_, as what has been moved from.
  if (v.is_object()) {
    obj_ = &v;
  } else if (!v.is_null()) {
    status_ = MakeError("json: no se puede leer " + JsonTypeName(v) + " como objeto " + what_);
  }
}

const Json* ObjectDecoder::Member(std::string_view key) const {
  if (obj_ == nullptr) return nullptr;
  const Json* found = nullptr;
  // Runs to the end instead of stopping at the first match, so the last one wins. Null is tested
  // only afterwards: {"a":1,"A":null} counts as absent.
  for (auto it = obj_->begin(); it != obj_->end(); ++it) {
    if (KeyEquals(it.key(), key)) found = &it.value();
  }
  if (found != nullptr && found->is_null()) return nullptr;
  return found;
}

void ObjectDecoder::Fail(const Error& e) {
  if (status_.ok()) status_ = e;
}

// For a string in field n of "Rec" the text is "json: no se puede leer string en el campo Rec.n de
// tipo int64".
Error ObjectDecoder::TypeError(std::string_view key, const Json& v, std::string_view want) const {
  return MakeError("json: no se puede leer " + JsonTypeName(v) + " en el campo " + what_ + "." +
                   std::string(key) + " de tipo " + std::string(want));
}

void ObjectDecoder::Custom(std::string_view key, const std::function<Status(const Json&)>& read) {
  const Json* m = Member(key);
  if (m == nullptr) return;
  if (Status s = read(*m); !s.ok()) Fail(s.error());
}

void ObjectDecoder::Array(std::string_view key, std::string_view element_type,
                          const std::function<Status(const Json&)>& read) {
  const Json* m = Member(key);
  if (m == nullptr) return;
  if (!m->is_array()) return Fail(TypeError(key, *m, "[]" + std::string(element_type)));
  for (const Json& e : *m) {
    // No early return: the remaining elements are still read, and Fail keeps only the first error.
    if (Status s = read(e); !s.ok()) Fail(s.error());
  }
}

void ObjectDecoder::String(std::string_view key, std::string& out) {
  const Json* m = Member(key);
  if (m == nullptr) return;
  if (!m->is_string()) return Fail(TypeError(key, *m, "string"));
  out = m->get<std::string>();
}

void ObjectDecoder::Int(std::string_view key, std::int64_t& out) {
  const Json* m = Member(key);
  if (m == nullptr) return;
  Result<std::int64_t> r = JsonToInt(*m);
  // JsonToInt's own message is dropped for one that names the field.
  if (!r.ok()) return Fail(TypeError(key, *m, "int64"));
  out = r.value();
}

void ObjectDecoder::Bool(std::string_view key, bool& out) {
  const Json* m = Member(key);
  if (m == nullptr) return;
  if (!m->is_boolean()) return Fail(TypeError(key, *m, "bool"));
  out = m->get<bool>();
}

void ObjectDecoder::OptionalBool(std::string_view key, std::optional<bool>& out) {
  const Json* m = Member(key);
  if (m == nullptr) return;
  if (!m->is_boolean()) return Fail(TypeError(key, *m, "bool"));
  out = m->get<bool>();
}

void ObjectDecoder::StringList(std::string_view key, std::vector<std::string>& out) {
  const Json* m = Member(key);
  if (m == nullptr) return;
  if (!m->is_array()) return Fail(TypeError(key, *m, "[]string"));
  // Filled apart from out, so a bad element leaves the caller's list unchanged. A null element
  // becomes an empty string.
  std::vector<std::string> list;
  for (const Json& e : *m) {
    if (e.is_null()) {
      list.emplace_back();
    } else if (e.is_string()) {
      list.push_back(e.get<std::string>());
    } else {
      return Fail(TypeError(key, e, "string"));
    }
  }
  out = std::move(list);
}

Result<std::int64_t> JsonToInt(const Json& v) {
  if (v.is_number_integer()) {
    // Checked before the conversion: 9223372036854775808 fits an unsigned 64-bit value but not a
    // signed one. Numbers such as 1.5 or 1e3 are parsed as floating point and fall through to the
    // last error.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return MakeError("json: número fuera de rango");
    }
    return v.get<std::int64_t>();
  }
  return MakeError("json: se esperaba un número entero");
}

Result<std::string_view> FirstJsonValue(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  if (pos == text.size()) return MakeError("json: entrada vacía");
  // Checked without building it: a message may hold strings of 32 MiB.
  const std::size_t end = ScanFirstJsonValue(text, pos);
  if (end == std::string_view::npos) return MakeError("json: valor no válido");
  return text.substr(pos, end - pos);
}

std::string CompactRawJson(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '"') {
      std::size_t end = SkipString(raw, i);
      // An unclosed string is copied through to the end of the text.
      if (end == std::string_view::npos) end = raw.size();
      out.append(raw.substr(i, end - i));
      i = end - 1;
    } else if (!IsSpace(raw[i])) {
      // White space outside strings goes without a check, so the input must be well formed: "1 2"
      // would become "12".
      out += raw[i];
    }
  }
  return out;
}

std::vector<RawMember> RawObjectMembers(std::string_view s) {
  std::vector<RawMember> members;
  std::size_t i = 0;
  auto skip_ws = [&] {
    while (i < s.size() && IsSpace(s[i])) ++i;
  };
  skip_ws();
  if (i >= s.size() || s[i] != '{') return members;
  ++i;
  while (true) {
    skip_ws();
    // An empty object ends here, at its '}'. Malformed text also ends the loop, and the members
    // found so far are returned.
    if (i >= s.size() || s[i] != '"') break;
    const std::size_t key_end = SkipString(s, i);
    if (key_end == std::string_view::npos) break;
    // The key goes through the parser to resolve its escapes, while the value stays raw text.
    // Repeated keys are each listed.
    Result<Json> key = ParseJson(s.substr(i, key_end - i));
    i = key_end;
    skip_ws();
    if (i >= s.size() || s[i] != ':') break;
    ++i;
    skip_ws();
    const std::size_t value_end = SkipValue(s, i);
    if (value_end == std::string_view::npos) break;
    members.push_back(
        {key.ok() ? key.value().get<std::string>() : std::string(), s.substr(i, value_end - i)});
    i = value_end;
    skip_ws();
    if (i >= s.size() || s[i] != ',') break;
    ++i;
  }
  return members;
}

}  // namespace corvane
