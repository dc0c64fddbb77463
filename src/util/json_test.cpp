/*
 * Pins down how JSON text becomes values and fields. Most tests walk a table, handle each text and
 * compare the outcome; the decoder tests read members through an ObjectDecoder, whose status holds
 * the error while the remaining fields are still read. Several error messages are compared
 * literally, so rewording one means changing it here too. Later tests work on raw text, where the
 * spelling of numbers must survive, and on the two dump forms.
 */
#include "util/json.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct Rec {
  std::string name;
  std::int64_t n = 0;
  bool flag = false;
  std::optional<bool> opt;
  std::vector<std::string> list;
};

// A parse error returns before r is touched; a decoding error comes out at the end, after every
// field has been tried, so r may be partly filled when this fails.
Status DecodeRec(std::string_view text, Rec& r) {
  Result<Json> j = ParseJson(text);
  if (!j.ok()) return j.error();
  ObjectDecoder d(j.value(), "Rec");
  d.String("name", r.name);
  d.Int("n", r.n);
  d.Bool("flag", r.flag);
  d.OptionalBool("opt", r.opt);
  d.StringList("list", r.list);
  return d.status();
}

TEST(ObjectDecoder, ReadsLeniently) {
  // name and n are compared only when ok is true. 9223372036854775808 is 2^63, which the library
  // can hold as unsigned, so the decoder is what must refuse it; 1e3 is refused although its value
  // is whole, because the library stores a number with an exponent as a double.
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    std::int64_t n;
  } cases[] = {
      {R"({"name":"a","n":5})", true, "a", 5},
      {R"({"NAME":"b","N":-7})", true, "b", -7},     // letter case ignored
      {R"({"name":"a","Name":"c"})", true, "c", 0},  // the last match wins
      {R"({"other":1,"name":"d"})", true, "d", 0},   // unknown keys ignored
      {R"({"name":null,"n":null})", true, "", 0},    // null leaves the field
      {"null", true, "", 0},                         // null: no members
      {R"({"n":"5"})", false, "", 0},                // wrong type
      {R"({"n":1.5})", false, "", 0},                // not an integer
      {R"({"n":1e3})", false, "", 0},
      {R"({"n":9223372036854775808})", false, "", 0},  // beyond 64 bits
      {R"({"name":3})", false, "", 0},
      {R"([1])", false, "", 0},  // not an object
      {R"("text")", false, "", 0},
  };
  for (const Case& c : cases) {
    Rec r;
    Status st = DecodeRec(c.text, r);
    EXPECT_EQ(st.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(r.name, c.name) << c.text;
      EXPECT_EQ(r.n, c.n) << c.text;
    }
  }
}

TEST(ObjectDecoder, TypeErrorDoesNotStopLaterFields) {
  Rec r;
  Status st = DecodeRec(R"({"n":"x","name":"kept","flag":true})", r);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(r.name, "kept");
  EXPECT_TRUE(r.flag);
}

TEST(ObjectDecoder, OptionalBoolAndLists) {
  Rec r;
  ASSERT_TRUE(DecodeRec(R"({"opt":false,"list":["a",null,"b"]})", r).ok());
  ASSERT_TRUE(r.opt.has_value());
  EXPECT_FALSE(*r.opt);
  // The null keeps its place as an empty string, so "b" stays at index 2.
  EXPECT_EQ(r.list, (std::vector<std::string>{"a", "", "b"}));
  Rec absent;
  ASSERT_TRUE(DecodeRec(R"({"opt":null,"list":null})", absent).ok());
  EXPECT_FALSE(absent.opt.has_value());
  Rec bad;
  EXPECT_FALSE(DecodeRec(R"({"list":[1]})", bad).ok());
  EXPECT_FALSE(DecodeRec(R"({"list":"a"})", bad).ok());
}

TEST(ObjectDecoder, ArraysAndCustomMembers) {
  struct Case {
    const char* json;
    std::vector<std::int64_t> want;  // the elements read
    const char* error;               // empty: no error
  } cases[] = {
      {R"({"list":[1,2,3]})", {1, 2, 3}, ""},
      {R"({"LIST":null,"n":"x"})", {}, ""},
      {R"({"list":{"a":1}})", {}, "json: no se puede leer object en el campo rec.list de tipo []item"},
      {R"({"list":5})", {}, "json: no se puede leer number en el campo rec.list de tipo []item"},
      // Every element is read; the first error is the one kept.
      {R"({"list":[1,"a",3,true]})", {1, 3}, "elemento a"},
  };
  for (const Case& c : cases) {
    const Json v = ParseJson(c.json).value();
    ObjectDecoder d(v, "rec");
    std::vector<std::int64_t> got;
    // An error returned here does not end the walk: for [1,"a",3,true] the 3 is still pushed, and
    // the error for true is dropped because the one for "a" came first.
    d.Array("list", "item", [&](const Json& e) -> Status {
      if (!e.is_number_integer())
        return MakeError("elemento " + (e.is_string() ? e.get<std::string>() : "otro"));
      got.push_back(e.get<std::int64_t>());
      return Status::Ok();
    });
    EXPECT_EQ(got, c.want) << c.json;
    EXPECT_EQ(d.status().ok() ? "" : d.status().message(), c.error) << c.json;
  }

  const Json v = ParseJson(R"({"who":"ana","bad":1})").value();
  ObjectDecoder d(v, "rec");
  std::string who;
  d.Custom("who", [&](const Json& v) {
    who = v.get<std::string>();
    return Status::Ok();
  });
  d.Custom("absent", [](const Json&) { return Status(MakeError("no se llama")); });
  EXPECT_EQ(who, "ana");
  EXPECT_TRUE(d.status().ok());
  d.Custom("bad", [](const Json&) { return Status(MakeError("malo")); });
  EXPECT_EQ(d.status().message(), "malo");
}

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// {"k0":0,"k1":1,...} with n members.
std::string ManyMembers(std::size_t n) {
  std::string text = "{";
  for (std::size_t i = 0; i < n; ++i)
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

TEST(ParseJson, KeepsTheFirstPlaceAndTheLastValueOfARepeatedName) {
  struct Case {
    std::string text;
    std::string want;  // compact
  } cases[] = {
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"a":{"x":1},"b":[],"a":{"y":2}})", R"({"a":{"y":2},"b":[]})"},
      {R"({"a":1,"A":2})", R"({"a":1,"A":2})"},  // names are exact; decoders fold case
      // Past the size where members are found through an index.
      {ManyMembers(40).substr(0, ManyMembers(40).size() - 1) + R"(,"k3":"x","k39":[1]})",
       [] {
         // The 40 names plus two repeats must give 40 members; assigning to a name already present
         // replaces its value in place, so k3 and k39 stay where they were.
         Json want = ParseJson(ManyMembers(40)).value();
         want["k3"] = "x";
         want["k39"] = Json::array({1});
         return DumpCompact(want);
       }()},
  };
  for (const Case& c : cases) {
    Result<Json> r = ParseJson(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
    EXPECT_EQ(DumpCompact(r.value()), c.want) << c.text;
  }
  // Comparing each new name with all those before it would take about 1.25 billion comparisons
  // here (50000 × 49999 / 2), so a slow lookup would show as well.
  Result<Json> big = ParseJson(ManyMembers(50000));
  ASSERT_TRUE(big.ok());
  ASSERT_EQ(big.value().size(), 50000u);
  EXPECT_EQ(big.value()["k49999"], 49999);
  EXPECT_EQ(big.value().begin().key(), "k0");
}

TEST(ParseJson, RefusesTextBeyondItsLimits) {
  // At most 4 levels and 10 values. A number adds a value but no level; ten members make eleven
  // values with their object.
  const JsonLimits small{4, 10};
  struct Case {
    std::string text;
    const char* error;  // nullptr: parses
  } cases[] = {
      {Nested(4), nullptr},
      {Nested(5), "json: demasiados niveles anidados (más de 4)"},
      {R"({"a":{"b":{"c":{"d":1}}}})", nullptr},
      {R"({"a":{"b":{"c":{"d":{}}}}})", "json: demasiados niveles anidados (más de 4)"},
      {"[1,2,3,4,5,6,7,8,9]", nullptr},  // ten values, the array counted
      {"[1,2,3,4,5,6,7,8,9,10]", "json: demasiados valores (más de 10)"},
      {R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10})",
       "json: demasiados valores (más de 10)"},
  };
  for (const Case& c : cases) {
    Result<Json> r = ParseJson(c.text, small);
    if (c.error == nullptr) {
      // error() needs a failed result; gtest evaluates the streamed message just when the check
      // fails, so a success does not reach it.
      EXPECT_TRUE(r.ok()) << c.text << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error().message, c.error) << c.text;
    }
  }
  // The defaults: deep enough for any ticket, not for a hostile page.
  EXPECT_TRUE(ParseJson(Nested(64)).ok());
  EXPECT_EQ(ParseJson(Nested(1 << 20)).error().message, "json: demasiados niveles anidados (más de 64)");
}

TEST(ParseJson, ReportsMalformedTextAsTheReaderDoes) {
  for (const char* text : {"", "hello", "{\"a\":1} x", "[1,", "{\"a\" 1}", "\"\\x\""}) {
    Result<Json> r = ParseJson(text);
    ASSERT_FALSE(r.ok()) << text;
    // rfind from position 0 can match at the start alone, so this tests the prefix; the library's
    // own number and wording after it are left free.
    EXPECT_EQ(r.error().message.rfind("json: [json.exception.parse_error.", 0), 0u) << r.error().message;
  }
  EXPECT_EQ(ParseJson(" 7 ").value(), 7);
  // This is 2^64 - 1, the largest unsigned 64-bit value: a detour through double would round it to
  // 2^64.
  EXPECT_EQ(ParseJson("18446744073709551615").value().get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(ParseJson("-1.5e1").value().get<double>(), -15.0);
}

TEST(FirstJsonValue, TakesTheFirstValueOnly) {
  // The brace inside "}" and the escaped quote in "s\"q" must not end the value early; text after
  // the value is ignored, but an unfinished value is an error.
  struct Case {
    const char* text;
    const char* want;  // nullptr: an error
  } cases[] = {
      {R"({"a":1} trailing)", R"({"a":1})"},
      {R"(  {"a":"}"}{"b":2})", R"({"a":"}"})"},
      {"[1,[2,3]] x", "[1,[2,3]]"},
      {"null", "null"},
      {"12 13", "12"},
      {R"("s\"q" 1)", R"("s\"q")"},
      {"", nullptr},
      {"   ", nullptr},
      {"hello", nullptr},
      {R"({"a":)", nullptr},
      {R"({"a" 1})", nullptr},
  };
  for (const Case& c : cases) {
    Result<std::string_view> r = FirstJsonValue(c.text);
    if (c.want == nullptr) {
      EXPECT_FALSE(r.ok()) << c.text;
    } else {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(r.value(), c.want);
    }
  }
}

TEST(RawJson, CompactsWithoutTouchingNumbersOrStrings) {
  // Parsing and dumping would give 1.5 here and a rounded double for the 30 digits below, so the
  // text itself must be carried over.
  EXPECT_EQ(CompactRawJson("1.50"), "1.50");
  EXPECT_EQ(CompactRawJson("123456789012345678901234567890"), "123456789012345678901234567890");
  EXPECT_EQ(CompactRawJson("{ \"a b\" : [ 1 ,\n 2.0e3 ] }"), "{\"a b\":[1,2.0e3]}");
  EXPECT_EQ(CompactRawJson(R"(" x \" y ")"), R"(" x \" y ")");
}

TEST(RawJson, ListsTopLevelMembers) {
  auto m = RawObjectMembers(R"({ "id" : 1.50 , "CALL":"x", "params": {"a": [1, 2]} })");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].key, "id");
  EXPECT_EQ(m[0].raw, "1.50");
  EXPECT_EQ(m[1].key, "CALL");
  EXPECT_EQ(m[1].raw, "\"x\"");
  // The raw value is the source text as written: the spaces inside the object stay, as nothing is
  // compacted.
  EXPECT_EQ(m[2].raw, R"({"a": [1, 2]})");
  auto escaped = RawObjectMembers(R"({"\u0069d":true})");
  ASSERT_EQ(escaped.size(), 1u);
  EXPECT_EQ(escaped[0].key, "id");
}

TEST(Dump, IndentedHasNoFinalLineBreak) {
  Json j = Json::object();
  j["a"] = Json::array();
  j["b"] = 1;
  EXPECT_EQ(DumpIndented(j), "{\n  \"a\": [],\n  \"b\": 1\n}");
  EXPECT_EQ(DumpCompact(j), R"({"a":[],"b":1})");
}

}  // namespace
}  // namespace corvane
