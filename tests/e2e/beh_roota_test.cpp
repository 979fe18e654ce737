// The real Zevlon run as root beside a hostile local user (uid 65534): settings and
// program only from places that only root can change, a run lock that nobody else can
// hold, logs that are never written through someone else's file and never show the
// site's user name and password. The site fails every request, so that each run ends
// right after its first request, or, when refused, before any.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "beh/zamek.h"
#include "e2e/pripravka.h"
#include "soubory/pomoc_operaci.h"
#include "support/http_server.h"
#include "support/neprivilegovany.h"

namespace fs = std::filesystem;

namespace zevlon {
namespace {

using test::Cesty;
constexpr const char* kOdmitnuto =
    "Aktualizace nebyla spuštěna, protože program běží pod účtem root";

class BehRoota : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "these checks belong to a run as root; the suite runs as another user";
    ::chmod(s_.Cesta().c_str(), 0755);
    s_.Vytvorit("temp");
    test::PripravitProgram(s_, server_.Adresa() + "/aktualizace-online/", s_ / "data/Firma/");
  }
  void TearDown() override { pustit_ = true; }

  void Volby(const std::string& web) {
    test::ZapsatVolby(s_, web + "/aktualizace-online/", s_ / "data/Firma/");
  }
  test::VysledekProcesu Spustit(Cesty pred = {}, Cesty prostredi = {}) {
    pred.push_back(s_ / "program/Zevlon");
    prostredi.insert(prostredi.end(),
                     {"TEMP=" + (s_ / "temp"), "DUNMOR_REGISTRY=" + (s_ / "registry.reg"),
                      "XDG_STATE_HOME=" + (s_ / "stav-roota")});
    return test::Spustit(pred, prostredi);
  }
  std::string Log(const char* jmeno = "online_errors.log") { return test::LogProgramu(s_, jmeno); }
  // A run of root that went as far as its first request, which the site failed.
  void DosahlServeru(const test::VysledekProcesu& v, std::size_t pozadavku) {
    EXPECT_EQ(v.kod, 1) << v.vystup;
    EXPECT_EQ(server_.Pozadavky().size(), pozadavku);
    EXPECT_NE(Log().find("\tserver odpověděl 404 (nenalezeno)\t"), std::string::npos) << Log();
  }

  test::Sandbox s_;
  // The next `zadrzet_` requests wait until the test lets them go.
  std::atomic<int> zadrzet_{0};
  std::atomic<bool> zadrzen_{false}, pustit_{false};
  test::TestHttpServer server_{[this](const test::PozadavekHttp&) {
    int n = zadrzet_.load();
    while (n > 0 && !zadrzet_.compare_exchange_weak(n, n - 1)) {
    }
    if (n > 0) {
      zadrzen_ = true;
      while (!pustit_)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test::Stav(404, "Not Found");
  }};
};

TEST_F(BehRoota, ProgramFolderOptionsOrProgramThatOthersCanChangeStopTheRunBeforeAnyRequest) {
  const std::string program = s_ / "program/Zevlon", slozka = s_ / "program",
                    volby = s_ / "program/Zevlon.ini";
  const std::string jeho = s_.Zapsat("jeho.ini", "[Server]\r\nAdresa=http://127.0.0.1:1/\r\n");
  test::PredatNeprivilegovanemu(jeho);
  struct Pripad {
    const char* popis;
    std::function<void()> zmena, navrat;
  };
  const auto prava = [](const std::string& p, mode_t m) { return [=] { ::chmod(p.c_str(), m); }; };
  const auto vlastnik = [](const std::string& p, uid_t u) {
    return [=] { ASSERT_EQ(::lchown(p.c_str(), u, u), 0); };
  };
  const Pripad pripady[] = {
      {"program folder writable by others", prava(slozka, 0777), prava(slozka, 0755)},
      {"program folder writable by its group", prava(slozka, 0775), prava(slozka, 0755)},
      {"program folder of another user", vlastnik(slozka, 65534), vlastnik(slozka, 0)},
      {"options writable by others", prava(volby, 0646), prava(volby, 0644)},
      {"options writable by their group", prava(volby, 0664), prava(volby, 0644)},
      {"options of another user", vlastnik(volby, 65534), vlastnik(volby, 0)},
      {"options as a link to another user's file",
       [&] {
         fs::rename(volby, volby + ".bak");
         fs::create_symlink(jeho, volby);
       },
       [&] { fs::rename(volby + ".bak", volby); }},
      {"program writable by others", prava(program, 0757), prava(program, 0755)},
      {"program of another user", vlastnik(program, 65534), vlastnik(program, 0)},
  };
  DosahlServeru(Spustit(), 1);
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.popis);
    fs::remove(s_ / "program/online_errors.log");
    p.zmena();
    auto v = Spustit();
    EXPECT_EQ(v.kod, 1) << v.vystup;
    EXPECT_EQ(server_.Pozadavky().size(), 1u);
    EXPECT_NE(Log().find(kOdmitnuto), std::string::npos) << Log();
    p.navrat();
  }
  DosahlServeru(Spustit(), 2);
}

// The lock lies in root's folder and only root can open it: another user can neither
// take it to block root's runs nor does that user's own run stand in root's way.
TEST_F(BehRoota, AnotherUserCanNeitherHoldRootsLockNorBlockRootsRunWithItsOwn) {
  DosahlServeru(Spustit(), 1);
  const std::string zamek = s_ / ("program/" + std::string(kSouborZamku));
  ASSERT_TRUE(test::Existuje(zamek));
  EXPECT_EQ(test::Stav(zamek).st_mode & 07777, 0600u);
  EXPECT_EQ(test::Stav(zamek).st_uid, 0u);

  Cesty flock = test::JakoNeprivilegovany();
  flock.insert(flock.end(), {"/usr/bin/flock", "-n", zamek, "/bin/sleep", "600"});
  int nic = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t utocnik = test::SpustitNaPozadi(flock, {}, nic);
  int stav = 0;
  // Until the other user either holds the lock or gave up.
  for (bool drzi = false; !drzi && ::waitpid(utocnik, &stav, WNOHANG) == 0;) {
    int fd = ::open(zamek.c_str(), O_RDONLY | O_CLOEXEC);
    drzi = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto v = Spustit();
  if (::waitpid(utocnik, &stav, WNOHANG) == 0) {
    ADD_FAILURE() << "the other user holds root's lock";
    ::kill(utocnik, SIGKILL);
    ::waitpid(utocnik, &stav, 0);
  }
  EXPECT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) != 0);  // it could not even open the file
  DosahlServeru(v, 2);
  EXPECT_EQ(Log().find(kUzBezi), std::string::npos) << Log();

  // The other user's own run, waiting for the site, beside root's run.
  for (const char* slozka : {"temp-utocnika", "stav-utocnika"})
    test::PredatNeprivilegovanemu(s_.Vytvorit(slozka));
  zadrzet_ = 1;
  Cesty jehoBeh = test::JakoNeprivilegovany();
  jehoBeh.push_back(s_ / "program/Zevlon");
  utocnik = test::SpustitNaPozadi(
      jehoBeh,
      {"TEMP=" + (s_ / "temp-utocnika"), "XDG_STATE_HOME=" + (s_ / "stav-utocnika"),
       "DUNMOR_REGISTRY=" + (s_ / "registry.reg")},
      nic);
  ::close(nic);
  while (!zadrzen_ && ::waitpid(utocnik, &stav, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(zadrzen_);
  v = Spustit();
  EXPECT_EQ(::waitpid(utocnik, &stav, WNOHANG), 0);  // still running, its lock still held
  pustit_ = true;
  ::waitpid(utocnik, &stav, 0);
  DosahlServeru(v, 4);
}

TEST_F(BehRoota, CredentialsInTheSiteAddressReachNeitherTheLogsNorTheOutput) {
  const std::string web = server_.Adresa();
  Volby("http://uzivatel:TajneHeslo@" + web.substr(7));
  auto v = Spustit();
  DosahlServeru(v, 1);
  // They are sent to the site, as basic authentication.
  ASSERT_FALSE(server_.Pozadavky().empty());
  EXPECT_EQ(server_.Pozadavky()[0].hlavicky["authorization"], "Basic dXppdmF0ZWw6VGFqbmVIZXNsbw==");
  EXPECT_NE(Log().find(web + "/aktualizace-online/download.ini->"), std::string::npos) << Log();
  // A site that cannot be reached: the address is also part of the description.
  Volby("http://uzivatel:TajneHeslo@127.0.0.1:1");
  const auto v2 = Spustit();
  EXPECT_EQ(v2.kod, 1);
  EXPECT_NE(Log().find("http://127.0.0.1:1/aktualizace-online/download.ini"), std::string::npos)
      << Log();
  for (const std::string& text : {Log(), Log("Zevlon.log"), v.vystup, v2.vystup}) {
    EXPECT_EQ(text.find("TajneHeslo"), std::string::npos) << text;
    EXPECT_EQ(text.find("uzivatel"), std::string::npos) << text;
  }
  struct stat st = test::Stav(s_ / "program/online_errors.log");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(BehRoota, ALogLaidAsALinkOrAsAnotherUsersFileIsNeverWrittenThrough) {
  const std::string cil = s_.Zapsat("cil", "cizí"), log = s_ / "program/online_errors.log";
  for (const auto& polozit : std::vector<std::function<void()>>{
           [&] { fs::create_symlink(cil, log); }, [&] { fs::create_hard_link(cil, log); },
           [&] {
             s_.Zapsat("program/online_errors.log", "jeho");
             test::PredatNeprivilegovanemu(log);
           }}) {
    fs::remove(log);
    polozit();
    const std::string predtim = s_.Cist("program/online_errors.log");
    EXPECT_EQ(Spustit().kod, 1);
    EXPECT_EQ(s_.Cist("program/online_errors.log"), predtim);
    EXPECT_EQ(s_.Cist("cil"), "cizí");
  }
  EXPECT_EQ(server_.Pozadavky().size(), 3u);
}

}  // namespace
}  // namespace zevlon
