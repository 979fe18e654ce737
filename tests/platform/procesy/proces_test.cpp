#include "platform/procesy/proces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/keyctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/procesy/proces_vlastnika.h"
#include "platform/soubory/soubor.h"
#include "support/neprivilegovany.h"

namespace zevlon {
namespace {

TEST(ProvestPrikaz, PassesTheInputCollectsBothOutputsAndTheStatus) {
  // More input than a pipe holds, read back whole while the error output is written.
  const std::string vstup(300'000, 'x');
  VysledekPrikazu v = ProvestPrikaz({"sh", "-c", "echo chyba >&2; wc -c; exit 3"}, vstup);
  EXPECT_EQ(v.chybaSpusteni, 0);
  EXPECT_EQ(v.kod, 3);
  EXPECT_EQ(v.vystup, "300000\n");
  EXPECT_EQ(v.chyby, "chyba\n");

  // A program that ends without reading its input does not end the caller.
  v = ProvestPrikaz({"true"}, vstup);
  EXPECT_EQ(v.kod, 0);
  v = ProvestPrikaz({"sh", "-c", "kill -TERM $$"});
  EXPECT_EQ(v.kod, 128 + 15);
  v = ProvestPrikaz({"/nonexistent/program"});
  EXPECT_EQ(v.chybaSpusteni, ENOENT);
}

// A program run with a bound inherits no descriptor beyond its output and no variable
// beyond the few that name its user: not the channel to root, not a proxy's credentials.
TEST(ProvestSLhutou, PassesNoDescriptorAndNoSecretOfTheCaller) {
  ASSERT_EQ(::dup2(STDIN_FILENO, 57), 57);
  ASSERT_EQ(::setenv("https_proxy", "http://u:tajne@proxy:3128", 1), 0);
  const VysledekPrikazu v =
      ProvestSLhutou({"/bin/sh", "-c", "ls /proc/self/fd | tr '\\n' ' '; echo; env"},
                     std::chrono::seconds(10), 4096);
  ::close(57);
  ::unsetenv("https_proxy");
  EXPECT_EQ(v.kod, 0);
  EXPECT_EQ(v.vystup.substr(0, v.vystup.find('\n')), "0 1 2 3 ");  // 3: the folder ls reads
  EXPECT_EQ(v.vystup.find("tajne"), std::string::npos) << v.vystup;
  EXPECT_NE(v.vystup.find("PATH=/usr/local/bin:/usr/bin:/bin"), std::string::npos) << v.vystup;
}

// A program started as another user gets a session keyring of its own, not the starter's
// (whose keys the user could read by tracing it), and no core dumps.
TEST(SpustitJakoUcet, GivesANewKeyringAndNoCoreDump) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root starts a program as another user";
  const long nase = ::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0);
  if (nase < 0) GTEST_SKIP() << "no keyring here: " << std::strerror(errno);
  const test::UzivatelSDomovem u = *test::VlastnikProfilu();
  int roura[2];
  ASSERT_EQ(::pipe2(roura, O_CLOEXEC), 0);
  Popisovac cteni(roura[0]), zapis(roura[1]);
  const SpustenyUcet s = SpustitJakoUcet(
      {*NajitUcet(u.uid), test::CestaPomocnika(), {"klicenka"}, {"HOME=" + u.domov}, {zapis.Fd()}});
  zapis.Zavrit();
  char o[128] = {};
  long jeho = 0, mekky = -1, tvrdy = -1;
  ASSERT_GT(::read(cteni.Fd(), o, sizeof o - 1), 0);
  ASSERT_EQ(std::sscanf(o, "%ld %ld %ld", &jeho, &mekky, &tvrdy), 3) << o;
  ASSERT_EQ(::waitpid(s.pid, nullptr, 0), s.pid);
  EXPECT_EQ(s.chybaKlicenky, 0);
  EXPECT_GT(jeho, 0);
  EXPECT_NE(jeho, nase);
  EXPECT_EQ(mekky + tvrdy, 0);
}

}  // namespace
}  // namespace zevlon
