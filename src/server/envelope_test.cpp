/*
 * Pins down how messages are decoded and how replies are written. The decoding table covers what
 * is kept as raw text, how repeated or differently cased member names resolve, and which messages
 * are refused. The reply test compares whole strings, including the closing line feed.
 */
#include "server/envelope.h"

#include <gtest/gtest.h>

namespace corvane::server {
namespace {

// id, call and params are compared only for accepted messages; refused rows leave them empty.
struct DecodeCase {
  const char* message;
  bool ok;
  const char* id;
  const char* call;
  const char* params;
};

TEST(EnvelopeTest, Decode) {
  // Number ids keep their exact spelling, even 30 digits that no 64-bit integer holds. White space
  // is dropped from an id but kept inside params, as in "[1, 2]". Null params give the text
  // "null", while absent params give an empty string. Text after the first complete value is
  // ignored, but an object that is cut short fails.
  const DecodeCase cases[] = {
      {R"({"id":1,"call":"getVersion"})", true, "1", "getVersion", ""},
      {R"({"id":1.50,"call":"x"})", true, "1.50", "x", ""},
      {R"({"id":123456789012345678901234567890,"call":"x"})", true, "123456789012345678901234567890", "x",
       ""},
      {R"({"id":-0.0e+10,"call":"x"})", true, "-0.0e+10", "x", ""},
      {R"({"id": "a b\n" , "call":"x"})", true, R"("a b\n")", "x", ""},
      {"{\"id\": { \"k\" : [ 1 , \"x y\" ] } }", true, R"({"k":[1,"x y"]})", "", ""},
      {R"({"id":null,"call":"x"})", true, "null", "x", ""},
      {R"({"call":"x"})", true, "null", "x", ""},
      {R"({"id":"\u00e9"})", true, R"("\u00e9")", "", ""},
      {R"({"id":true,"call":null})", true, "true", "", ""},
      {R"({"ID":7,"CALL":"print","Params":{"a":1}})", true, "7", "print", R"({"a":1})"},
      {R"({"call":"a","call":"b","id":1,"id":2})", true, "2", "b", ""},
      {R"({"call":"a","Call":null})", true, "null", "", ""},
      {R"({"call":"x","params":null})", true, "null", "x", "null"},
      {R"({"call":"x","params":  [1, 2] })", true, "null", "x", "[1, 2]"},
      {R"({"call":"x","other":[{"call":5}]})", true, "null", "x", ""},
      {R"(  {"call":"x"} trailing text {)", true, "null", "x", ""},
      {R"({"call":"x"}{"call":"y"})", true, "null", "x", ""},
      {"null", true, "null", "", ""},
      {" null ", true, "null", "", ""},
      {R"({})", true, "null", "", ""},
      // Not an envelope: the connection ends.
      {"hello", false, "", "", ""},
      {"", false, "", "", ""},
      {"   ", false, "", "", ""},
      {"[]", false, "", "", ""},
      {"\"call\"", false, "", "", ""},
      {"42", false, "", "", ""},
      {"true", false, "", "", ""},
      {R"({"call":5})", false, "", "", ""},
      {R"({"call":["x"]})", false, "", "", ""},
      {R"({"call":{}})", false, "", "", ""},
      {R"({"call":"x")", false, "", "", ""},
      {R"({"call":"x",})", false, "", "", ""},
  };
  for (const DecodeCase& c : cases) {
    Result<Request> r = DecodeRequest(c.message);
    // A wrong outcome ends the test here, before fields are read from a result that may hold an
    // error.
    ASSERT_EQ(r.ok(), c.ok) << c.message;
    if (!r.ok()) continue;
    EXPECT_EQ(r->id, c.id) << c.message;
    EXPECT_EQ(r->call, c.call) << c.message;
    EXPECT_EQ(r->params, c.params) << c.message;
  }
}

TEST(EnvelopeTest, Replies) {
  EXPECT_EQ(ResultReply("1.50", Json{{"a", nullptr}}), "{\"id\":1.50,\"result\":{\"a\":null}}\n");
  EXPECT_EQ(ResultReply("null", Json()), "{\"id\":null,\"result\":null}\n");
  // The message's own line feed must come out as a backslash and an n, so the one real line feed
  // is the reply's end.
  EXPECT_EQ(ErrorReply(R"({"k":[1]})", "método desconocido: \"x\"\n"),
            "{\"id\":{\"k\":[1]},\"error\":\"método desconocido: \\\"x\\\"\\n\"}\n");
}

}  // namespace
}  // namespace corvane::server
