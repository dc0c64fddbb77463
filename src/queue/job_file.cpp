#include "queue/job_file.h"

#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

#include "util/base64.h"

namespace corvane::queue {
namespace {

// Reads an RFC 3339 time member of record; absent or null leaves out unchanged.
void ReadTime(ObjectDecoder& d, std::string_view record, std::string_view key, Time& out) {
  const Json* m = d.Member(key);
  if (m == nullptr) return;
  if (!m->is_string()) {
    return d.Fail(MakeError("json: no se puede leer " + JsonTypeName(*m) + " en el campo " +
                            std::string(record) + "." + std::string(key) + " de tipo Time"));
  }
  Result<Time> t = Time::ParseRfc3339(m->get_ref<const std::string&>());
  if (!t.ok()) return d.Fail(t.error());
  out = t.value();
}

bool Contains(std::string_view s, char c) { return std::memchr(s.data(), c, s.size()) != nullptr; }

// A job file's top-level members: every value decoded but that of a string
// member named data (in any case), whose Base64 text is only located, for it
// is nearly all of the file and decoding it into a JSON value is what made
// loading slow. Such a member stands in the object as an empty string.
struct ScannedFile {
  Json members = Json::object();
  std::unordered_map<std::string, std::string_view> data;  // by key: the Base64 text
  std::deque<std::string> unescaped;                       // data texts that had escapes
};

// Takes the data strings out of the text and parses the rest, which checks
// the whole file but for those strings' characters (Base64 checks them).
Status Scan(std::string_view text, ScannedFile& out) {
  std::string rest;
  std::size_t copied = 0;
  for (const RawMember& m : RawObjectMembers(text)) {
    if (!KeyEquals(m.key, "data") || m.raw.size() < 2 || m.raw.front() != '"') continue;
    const std::string_view inner = m.raw.substr(1, m.raw.size() - 2);
    // Base64 needs no escapes, and a raw line break is not JSON: a string
    // without either is taken as it stands; any other is parsed.
    if (!Contains(inner, '\\') && !Contains(inner, '\n') && !Contains(inner, '\r')) {
      out.data[m.key] = inner;
    } else {
      Result<Json> v = ParseJson(m.raw);
      if (!v.ok()) return v.error();
      out.data[m.key] = out.unescaped.emplace_back(v.value().get<std::string>());
    }
    const std::size_t at = static_cast<std::size_t>(inner.data() - text.data());
    rest.append(text.substr(copied, at - copied));
    copied = at + inner.size();
  }
  rest.append(text.substr(copied));
  Result<Json> v = ParseJson(rest);
  if (!v.ok()) return v.error();
  out.members = std::move(v).value();
  return Status::Ok();
}

// The Base64 text of the data member that d reads (the last of its
// spellings), or nullopt when it is absent or null; any other type is
// recorded in d as a type error.
std::optional<std::string_view> DataText(const ScannedFile& file, ObjectDecoder& d) {
  const Json* m = d.Member("data");
  if (m == nullptr) return std::nullopt;
  for (auto it = file.members.begin(); it != file.members.end(); ++it) {
    if (&it.value() != m) continue;
    auto text = file.data.find(it.key());
    if (text != file.data.end()) return text->second;
    break;
  }
  d.Fail(MakeError("json: no se puede leer " + JsonTypeName(*m) + " en el campo Job.data de tipo []byte"));
  return std::nullopt;
}

DataCheck CheckOf(std::string_view base64, std::size_t size) {
  return DataCheck{size, std::hash<std::string_view>{}(base64)};
}

}  // namespace

std::string EncodeJobFile(const Job& job, std::string_view data, const JobProgress& progress,
                          DataCheck& check) {
  // The members around the data are written by the JSON writer; the data's
  // Base64 goes straight into the text, which is nearly all of it.
  Json head = Json::object();
  head["id"] = job.ID;
  head["target"] = target::TargetToJson(job.Target);
  head["name"] = job.Name;
  Json tail = Json::object();
  tail["attempts"] = progress.Attempts;
  tail["created"] = job.Created.Rfc3339();
  tail["next_try"] = progress.NextTry.Rfc3339();
  tail["last_error"] = progress.LastError;
  tail["state"] = StateName(JobState::kQueued);
  const std::string before = DumpCompact(head);
  const std::string after = DumpCompact(tail);
  std::string text;
  text.reserve(before.size() + after.size() + (data.size() + 2) / 3 * 4 + 16);
  text.append(before, 0, before.size() - 1);  // all but its closing brace
  text += R"(,"data":")";
  const std::size_t start = text.size();
  Base64Append(text, data);
  check = CheckOf(std::string_view(text).substr(start), data.size());
  text += R"(",)";
  text.append(after, 1, std::string::npos);  // all but its opening brace
  return text;
}

Status DecodeJobFile(std::string_view text, Job& job, DataCheck& check) {
  ScannedFile file;
  if (Status st = Scan(text, file); !st.ok()) return st;
  ObjectDecoder d(file.members, "Job");
  d.String("id", job.ID);
  if (const Json* target = d.Member("target")) {
    Status st = target::ReadTarget(*target, job.Target);
    if (!st.ok()) d.Fail(st.error());
  }
  d.String("name", job.Name);
  const std::string_view data = DataText(file, d).value_or("");
  d.Int("attempts", job.Attempts);
  ReadTime(d, "Job", "created", job.Created);
  ReadTime(d, "Job", "next_try", job.NextTry);
  d.String("last_error", job.LastError);
  std::string stored_state;
  d.String("state", stored_state);
  Result<std::size_t> size = Base64DecodedSize(data);
  if (!size.ok()) {
    d.Fail(size.error());
  } else {
    check = CheckOf(data, size.value());
    job.Size = size.value();
  }
  return d.status();
}

Result<std::string> DecodeJobData(std::string_view text, const DataCheck& want) {
  ScannedFile file;
  if (Status st = Scan(text, file); !st.ok()) return st.error();
  ObjectDecoder d(file.members, "Job");
  const std::string_view data = DataText(file, d).value_or("");
  if (!d.status().ok()) return d.status().error();
  const Error other = MakeError("el archivo guarda otros datos que los del trabajo");
  if (CheckOf(data, want.size).hash != want.hash) return other;
  Result<std::string> bytes = Base64Decode(data);
  if (!bytes.ok()) return bytes.error();
  if (bytes.value().size() != want.size) return other;
  return bytes;
}

std::string EncodeProgressFile(const JobProgress& progress) {
  Json j = Json::object();
  j["attempts"] = progress.Attempts;
  j["next_try"] = progress.NextTry.Rfc3339();
  j["last_error"] = progress.LastError;
  return DumpCompact(j);
}

Status DecodeProgressFile(std::string_view text, JobProgress& progress) {
  Result<Json> v = ParseJson(text);
  if (!v.ok()) return v.error();
  JobProgress read = progress;
  ObjectDecoder d(v.value(), "Progress");
  d.Int("attempts", read.Attempts);
  ReadTime(d, "Progress", "next_try", read.NextTry);
  d.String("last_error", read.LastError);
  if (!d.status().ok()) return d.status();
  progress = std::move(read);
  return Status::Ok();
}

}  // namespace corvane::queue
