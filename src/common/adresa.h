// Addresses (URLs) as the program shows and logs them: never with the user name and
// password that an address may carry for the server.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zevlon {

// The text with the user information ("user:password@") taken out of every address in
// it ("scheme://user:password@host/..." becomes "scheme://host/..."); a single address
// or a whole message or log line. Everything else stays as it is.
std::string BezPristupovychUdaju(std::string_view text);

// Whether the text is an absolute address of one of the schemes given ("http://", ...;
// letter case ignored) with a host, and holds no blank or control character.
bool JeAbsolutniAdresa(std::string_view adresa, std::initializer_list<std::string_view> schemata);

}  // namespace zevlon
