#include "common/adresa.h"

#include <gtest/gtest.h>

namespace zevlon {
namespace {

TEST(Adresa, UserNameAndPasswordLeaveEveryAddressInATextAndNothingElseChanges) {
  EXPECT_EQ(BezPristupovychUdaju("http://uzivatel:heslo@web.cz/aktualizace-online/"),
            "http://web.cz/aktualizace-online/");
  EXPECT_EQ(BezPristupovychUdaju("https://jen-jmeno@web.cz:8443/a?b=c"),
            "https://web.cz:8443/a?b=c");
  EXPECT_EQ(BezPristupovychUdaju("ftp://u:p@ftp.cz"), "ftp://ftp.cz");
  // An unencoded "@" in the password: the address's host follows the last one.
  EXPECT_EQ(BezPristupovychUdaju("http://u:p@ss@web.cz/x"), "http://web.cz/x");
  EXPECT_EQ(BezPristupovychUdaju("Soubor: http://u:p@web.cz/d.ini->/tmp/d.ini\r\n"
                                 "(ftp://a:b@[::1]:21/x) a dál"),
            "Soubor: http://web.cz/d.ini->/tmp/d.ini\r\n(ftp://[::1]:21/x) a dál");
  // An "@" past the host (path, query, fragment) or outside any address stays.
  for (const char* beze : {"http://web.cz/cesta@x", "http://web.cz?q=a@b", "http://web.cz#a@b",
                           "uzivatel@web.cz", "http://web.cz a@b", "", "http://"})
    EXPECT_EQ(BezPristupovychUdaju(beze), beze);
  EXPECT_EQ(BezPristupovychUdaju("http://@web.cz/"), "http://web.cz/");
}

}  // namespace
}  // namespace zevlon
