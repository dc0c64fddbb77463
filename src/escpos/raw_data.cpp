/*
 * Turns the raw-print members of a request into printer bytes. DecodePrintParams reads the JSON
 * into pieces, and DecodeAll then runs each through Decode and joins the results in order, so one
 * command may span several pieces. DrawerJob stands apart and builds its bytes with a Builder.
 */
#include "escpos/raw_data.h"

#include "escpos/builder.h"
#include "escpos/cp858.h"
#include "util/base64.h"
#include "util/hex.h"
#include "util/unicode_lower.h"

namespace corvane::escpos {
namespace {

std::string ByteName(unsigned char c) {
  std::string name = "0x" + HexByteUpper(c);
  // Quotes printable characters only, so G reads 0x47 'G' while a line feed reads just 0x0A.
  if (c >= 0x21 && c < 0x7F) name += std::string(" '") + static_cast<char>(c) + "'";
  return name;
}

// Only spaces are skipped, even inside a pair, so "1 B" gives 1B; a line break or tab is an error.
Result<std::string> DecodeHex(std::string_view data) {
  std::string out;
  out.reserve(data.size() / 2);
  int high = -1;  // the first digit of a pair, while waiting for the second
  std::size_t first_of_pair = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == ' ') continue;
    const int v = HexDigitValue(data[i]);
    if (v < 0) {
      return MakeError("hex no válido: carácter " + ByteName(static_cast<unsigned char>(data[i])) +
                       " en la posición " + std::to_string(i));
    }
    if (high < 0) {
      high = v;
      first_of_pair = i;
    } else {
      out += static_cast<char>((high << 4) | v);
      high = -1;
    }
  }
  // A digit is left without its partner: "1B 4" fails and names position 3.
  if (high >= 0) {
    return MakeError("hex no válido: falta la segunda cifra del par que empieza en la posición " +
                     std::to_string(first_of_pair));
  }
  return out;
}

}  // namespace

Result<PrintParams> DecodePrintParams(const Json& v) {
  PrintParams p;
  ObjectDecoder d(v, "printParams");
  d.Custom("printer", [&](const Json& m) { return target::ReadTarget(m, p.Printer); });
  d.Array("data", "rawData", [&](const Json& e) {
    RawData piece;
    ObjectDecoder pd(e, "rawData");
    pd.String("type", piece.Type);
    pd.String("format", piece.Format);
    pd.String("data", piece.Data);
    p.Data.push_back(std::move(piece));
    return pd.status();
  });
  d.Int("copies", p.Copies);
  d.String("job", p.Job);
  if (!d.status().ok()) return d.status().error();
  return p;
}

// The type is ignored, and the format's case does not matter. Any format other than hex or base64,
// the empty one included, is taken as text.
Result<std::string> Decode(std::string_view /*type*/, std::string_view format, std::string_view data) {
  const std::string f = UnicodeLower(format);
  if (f == "hex") return DecodeHex(data);
  if (f == "base64") return Base64Decode(data);
  return EncodeCP858(data);
}

Result<std::string> DecodeAll(const std::vector<RawData>& pieces) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Result<std::string> bytes = Decode(pieces[i].Type, pieces[i].Format, pieces[i].Data);
    // The first bad piece ends the whole job, so no partial stream is returned.
    if (!bytes.ok()) return Wrap("data[" + std::to_string(i) + "]: ", bytes.error());
    out += bytes.value();
  }
  return out;
}

std::string DrawerJob(std::int64_t width_dots) {
  Builder b = NewBuilder(0, width_dots);
  b.Drawer();
  // TakeBytes can be called only on an rvalue, hence the move.
  return std::move(b).TakeBytes();
}

}  // namespace corvane::escpos
