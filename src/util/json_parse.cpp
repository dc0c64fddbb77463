// ParseJson: a DOM built from the library's SAX events, so that depth and size
// are checked as the text is read and members are added without the ordered
// map's linear search for an equal name.
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "util/json.h"

namespace corvane {
namespace {

using Members = Json::object_t::Container;

// Objects this small are searched for an equal name; larger ones get an index.
constexpr std::size_t kIndexFrom = 16;

// The member positions of one object under construction, hashed by name. The
// object's member list may move as it grows, so positions are stored, never
// pointers into it.
class NameIndex {
 public:
  explicit NameIndex(const Members& members) : set_(0, Hash{&members}, Equal{&members}) {
    for (std::size_t i = 0; i < members.size(); ++i) set_.insert(i);
  }
  // Adds the last member; returns the position of an earlier member of the
  // same name instead, when there is one (the last member is then not added).
  std::size_t AddLast(const Members& members) { return *set_.insert(members.size() - 1).first; }

 private:
  struct Hash {
    const Members* members;
    std::size_t operator()(std::size_t i) const { return std::hash<std::string>{}((*members)[i].first); }
  };
  struct Equal {
    const Members* members;
    bool operator()(std::size_t a, std::size_t b) const { return (*members)[a].first == (*members)[b].first; }
  };
  std::unordered_set<std::size_t, Hash, Equal> set_;
};

class BoundedBuilder {
 public:
  explicit BoundedBuilder(const JsonLimits& limits) : limits_(limits) {}

  bool null() { return Add(Json(nullptr)) != nullptr; }
  bool boolean(bool v) { return Add(Json(v)) != nullptr; }
  bool number_integer(Json::number_integer_t v) { return Add(Json(v)) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t v) { return Add(Json(v)) != nullptr; }
  bool number_float(Json::number_float_t v, const std::string&) { return Add(Json(v)) != nullptr; }
  bool string(std::string& v) { return Add(Json(std::move(v))) != nullptr; }
  bool binary(Json::binary_t& v) { return Add(Json::binary(std::move(v))) != nullptr; }

  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
    error_ = std::string("json: ") + e.what();
    return false;
  }

  Result<Json> Finish(bool parsed) {
    if (!parsed) return MakeError(error_.empty() ? "json: valor no válido" : error_);
    return std::move(root_);
  }

 private:
  struct Open_ {
    Json* value;
    std::unique_ptr<NameIndex> names;  // objects past kIndexFrom members only
  };

  bool Open(Json container) {
    if (open_.size() >= limits_.max_depth) {
      return Fail("json: demasiados niveles anidados (más de " + std::to_string(limits_.max_depth) + ")");
    }
    Json* placed = Add(std::move(container));
    if (placed == nullptr) return false;
    open_.push_back({placed, nullptr});
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }

  // Places v where the text puts it and returns where it now lives.
  Json* Add(Json v) {
    if (++values_ > limits_.max_values) {
      Fail("json: demasiados valores (más de " + std::to_string(limits_.max_values) + ")");
      return nullptr;
    }
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Open_& top = open_.back();
    if (top.value->is_array()) {
      auto& elements = top.value->get_ref<Json::array_t&>();
      elements.push_back(std::move(v));
      return &elements.back();
    }
    return AddMember(top, std::move(v));
  }

  Json* AddMember(Open_& top, Json v) {
    Members& members = top.value->get_ref<Json::object_t&>();
    if (!top.names) {
      for (auto& m : members) {
        if (m.first == key_) {
          m.second = std::move(v);
          return &m.second;
        }
      }
      members.emplace_back(std::move(key_), std::move(v));
      if (members.size() >= kIndexFrom) top.names = std::make_unique<NameIndex>(members);
      return &members.back().second;
    }
    members.emplace_back(std::move(key_), std::move(v));
    const std::size_t at = top.names->AddLast(members);
    if (at != members.size() - 1) {
      members[at].second = std::move(members.back().second);
      members.pop_back();
    }
    return &members[at].second;
  }

  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  const JsonLimits limits_;
  Json root_;
  std::vector<Open_> open_;
  std::string key_;
  std::size_t values_ = 0;
  std::string error_;
};

}  // namespace

Result<Json> ParseJson(std::string_view text, const JsonLimits& limits) {
  try {
    BoundedBuilder builder(limits);
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.Finish(parsed);
  } catch (const std::bad_alloc&) {
    return MakeError("json: memoria insuficiente");
  } catch (const std::length_error&) {
    return MakeError("json: memoria insuficiente");
  }
}

}  // namespace corvane
