/*
 * Asks fontconfig how it would render a font nobody specified. An empty pattern goes through the
 * configuration's rules, then the library's defaults, then font matching, and the hinting values
 * are read from the result.
 */
#include "platform/posix/font_hinting.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace corvane::platform {
namespace {

struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

std::string HintStyleName(int style) {
  switch (style) {
    case FC_HINT_NONE:
      return "none";
    case FC_HINT_SLIGHT:
      return "slight";
    case FC_HINT_MEDIUM:
      return "medium";
    default:
      return "full";
  }
}

}  // namespace

std::optional<std::string> DefaultFontHinting() {
  ConfigPtr config(FcInitLoadConfigAndFonts());
  if (!config) return std::nullopt;
  PatternPtr pattern(FcPatternCreate());
  if (!pattern || !FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern)) return std::nullopt;
  // Comes after the configuration's rules because it fills in only what they left unset.
  FcDefaultSubstitute(pattern.get());
  // Rules aimed at fonts apply to the font the default pattern matches.
  FcResult result = FcResultNoMatch;
  PatternPtr font(FcFontMatch(config.get(), pattern.get(), &result));
  const FcPattern* settled = font ? font.get() : pattern.get();
  // A property the pattern lacks leaves the variable as it is, so silence means hinting on and,
  // below, full style.
  FcBool hinting = FcTrue;
  (void)FcPatternGetBool(settled, FC_HINTING, 0, &hinting);
  if (!hinting) return "none";
  int style = FC_HINT_FULL;
  (void)FcPatternGetInteger(settled, FC_HINT_STYLE, 0, &style);
  return HintStyleName(style);
}

}  // namespace corvane::platform
