// File URLs.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// "file://" (an empty host), then url_path percent-encoded as a URL path:
// letters, digits and - _ . ~ $ & + , / : ; = @ stay, every other byte becomes
// %XX (upper-case digits). url_path starts with "/" and uses forward slashes:
// "/C:/Caja 1/t.html" gives "file:///C:/Caja%201/t.html".
std::string FileUrl(std::string_view url_path);

}  // namespace corvane
