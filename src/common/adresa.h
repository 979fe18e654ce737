// Addresses (URLs) as the program shows and logs them: never with the user name and
// password that an address may carry for the server.
#pragma once

#include <string>
#include <string_view>

namespace zevlon {

// The text with the user information ("user:password@") taken out of every address in
// it ("scheme://user:password@host/..." becomes "scheme://host/..."); a single address
// or a whole message or log line. Everything else stays as it is.
std::string BezPristupovychUdaju(std::string_view text);

}  // namespace zevlon
