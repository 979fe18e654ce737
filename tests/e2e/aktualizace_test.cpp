// Whole runs of the real Zevlon, from a program folder of its own with TEMP and the
// registry inside the sandbox, against a site that the publisher writes and that is
// served on loopback: complete updates, refused writes and kills at any moment.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "common/text.h"
#include "e2e/pripravka.h"
#include "instalace/navrat.h"
#include "instalace/vymena.h"
#include "platform/nahrady/ini.h"
#include "platform/soubory/znacka_slozky.h"
#include "rozhrani/prubeh.h"
#include "soubory/pomoc_operaci.h"
#include "soubory/pravo.h"
#include "support/archivy.h"
#include "support/http_server.h"
#include "support/neprivilegovany.h"

namespace fs = std::filesystem;

namespace zevlon {
namespace {

using test::Cesty;
using test::kDrive;
using test::kZive;
using test::Stromy;
using ::testing::HasSubstr;

class Aktualizace : public test::CelyBeh {
 protected:
  // Zevlon --vratit with the given options.
  test::VysledekProcesu Vratit(Cesty volby = {"--ano"}) {
    volby.insert(volby.begin(), {s_ / "program/Zevlon", "--vratit"});
    return test::Spustit(volby, Prostredi());
  }
  // The profile's files outside the backups, the records and the locks, with their times.
  test::Strom Zive() {
    test::Strom z;
    for (const auto& [cesta, obsah] : test::CistStrom(profil_))
      if (cesta.find("_old") == std::string::npos && cesta.find("~aktualizace.") != 0 &&
          cesta.find("/~aktualizace.") == std::string::npos &&
          cesta.find(".zevlon.lock") == std::string::npos)
        z[cesta] = obsah + " @" + std::to_string(test::Stav(profil_ + cesta).st_mtim.tv_sec);
    return z;
  }
};

// Going back from the last update installs nothing: the live folders and the setup folder's
// top-level files (those it replaced and those it added) are as before the update, byte for
// byte and with their times, and going back once more brings the update again. Refused with
// nothing changed: a missing or foreign backup, a record naming a folder that no update
// swaps, an unfinished update, a record that does not
// say whether the data structure changed (without --i-pres-zmenu-dat), and an unattended way
// back without --ano. The release gone back from is not installed again, until going forward
// to it, a newer release or --uvolnit.
TEST_F(Aktualizace, GoingBackUndoesTheLastUpdateAndGoingBackAgainRedoesIt) {
  s_.Zapsat("vydani/Setup/cti.txt", "čti 20141231");
  s_.Zapsat("vydani/Setup/novy.txt", "nový");
  Publikovat("20141231");
  test::NastavitCas(s_.Zapsat("data/Firma/Setup/cti.txt", "čti 20140301"), kDrive, 0);
  // The program's release beside it, as the update before left it.
  test::NastavitCas(s_.Zapsat("data/Firma/Setup/Merko.ini", "[Merko]\r\nRelease=20140301\r\n"),
                    kDrive, 0);
  const auto pred = Zive();
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  const auto po = Zive();
  ASSERT_NE(pred, po);

  const std::string setup = "data/Firma/Setup/", znacka = setup + "Merko_old/" + kZnackaSlozky;
  const std::string posledni = s_.Cist(setup + kZaznamPosledni), puvodniZnacka = s_.Cist(znacka);
  const auto nic = [] {};
  const std::vector<std::tuple<std::string, Cesty, std::function<void()>, std::function<void()>>>
      pripady = {
          {"záloha " + profil_ + "Setup/Merko_old/ chybí",
           {"--ano"},
           [&] { fs::rename(profil_ + "Setup/Merko_old", s_ / "jinam"); },
           [&] { fs::rename(s_ / "jinam", profil_ + "Setup/Merko_old"); }},
          {"záloha " + profil_ + "Setup/Merko_old/ není ta, kterou uvádí záznam",
           {"--ano"},
           [&] { s_.Zapsat(znacka, "0123456789abcdef0123456789abcdef\n"); },
           [&] { s_.Zapsat(znacka, puvodniZnacka); }},
          {"aktualizace ve složce " + profil_ + "Setup/ není dokončena",
           {"--ano"},
           [&] { s_.Zapsat(setup + kZaznamNedokoncene, "[Merko]\r\nRelease=20141231\r\n"); },
           [&] { fs::remove(profil_ + "Setup/" + kZaznamNedokoncene); }},
          {"uvádí složku " + (s_ / "jinde/") + ", kterou aktualizace nemění",
           {"--ano"},
           [&] {
             s_.Zapsat(
                 setup + kZaznamPosledni,
                 NahraditVse(posledni, "=" + profil_ + "Setup/Upravy\r", "=" + (s_ / "jinde\r")));
           },
           [&] { s_.Zapsat(setup + kZaznamPosledni, posledni); }},
          {"potvrdit volbou --ano", {}, nic, nic},
          {"změnit datová struktura (ReleaseZmenyDat neuvedeno)",
           {"--ano"},
           [&] {
             const std::size_t i = posledni.find("ReleaseZmenyDat=");
             s_.Zapsat(setup + kZaznamPosledni,
                       posledni.substr(0, i) + posledni.substr(posledni.find('\n', i) + 1));
           },
           nic},
      };
  for (const auto& [duvod, volby, zmenit, vratit] : pripady) {
    SCOPED_TRACE(duvod);
    zmenit();
    const auto strom = test::CistStrom(profil_);
    EXPECT_EQ(Vratit(volby).kod, 1);
    EXPECT_THAT(Chyby(), HasSubstr(duvod));
    EXPECT_EQ(test::CistStrom(profil_), strom);
    vratit();
  }
  ASSERT_EQ(Vratit({"--ano", "--i-pres-zmenu-dat"}).kod, 0) << Chyby();
  EXPECT_EQ(Zive(), pred);
  EXPECT_THAT(PosledniBeh(), HasSubstr("vydání 20141231 → 20140301\tobnoveno 3 složky"));
  EXPECT_TRUE(PosledniBeh().ends_with("\tvráceno na vydání 20140301\tnávratový kód 0"))
      << PosledniBeh();
  const std::string odmitnuti = profil_ + "Setup/" + kZaznamOdmitnuti;
  const std::string ceka = "vydání 20141231 bylo vráceno, čeká se na novější";
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(Zive(), pred);
  EXPECT_TRUE(PosledniBeh().ends_with("\t" + ceka + "\tnávratový kód 0")) << PosledniBeh();
  const auto stav = test::Spustit({s_ / "program/Zevlon", "--stav"}, Prostredi());
  EXPECT_EQ(stav.kod, 0);
  for (const std::string& t : {ceka, "Odmítnuté vydání:      " + odmitnuti})
    EXPECT_THAT(stav.vystup, HasSubstr(t));
  const auto kontrola = test::Spustit({s_ / "program/Zevlon", "--kontrola"}, Prostredi());
  EXPECT_EQ(kontrola.kod, 0);
  EXPECT_THAT(kontrola.vystup, HasSubstr("V" + ceka.substr(1) + "; aktualizace nic neprovede."));
  ASSERT_EQ(Vratit({"--ano", "--i-pres-zmenu-dat"}).kod, 0) << Chyby();
  EXPECT_EQ(Zive(), po);
  EXPECT_FALSE(test::Existuje(odmitnuti));
  // Back once more, and a newer release is installed as usual and lifts the refusal; what
  // users changed in the customisation under the release gone back from is kept aside.
  s_.Zapsat(setup + "Upravy/Doplnky/Fakturace/mistni.txt", "upraveno");
  ASSERT_EQ(Vratit({"--ano", "--i-pres-zmenu-dat"}).kod, 0) << Chyby();
  ASSERT_TRUE(test::Existuje(odmitnuti));
  // --uvolnit lifts it too (put back for what follows).
  const std::string zaznamOdmitnuti = s_.Cist(setup + kZaznamOdmitnuti);
  const auto uvolneni = test::Spustit({s_ / "program/Zevlon", "--uvolnit"}, Prostredi());
  EXPECT_EQ(uvolneni.kod, 0) << uvolneni.vystup;
  EXPECT_THAT(uvolneni.vystup, HasSubstr("Odmítnutí vydání 20141231 v profilu " + profil_));
  EXPECT_FALSE(test::Existuje(odmitnuti));
  s_.Zapsat(setup + kZaznamOdmitnuti, zaznamOdmitnuti);
  Publikovat("20150115");
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_THAT(Profil("Setup/Merko/Merko.ini"), HasSubstr("Release=20150115"));
  EXPECT_FALSE(test::Existuje(odmitnuti));
  EXPECT_EQ(Profil("Setup/Upravy_vraceno_20141231/Doplnky/Fakturace/mistni.txt"), "upraveno");
}

// Download folders that killed runs left in the private temp folder go as well.
TEST_F(Aktualizace, FirstRunRenewsEveryFolderWithBackupsAndLaterRunsFetchOnlyChanges) {
  s_.Zapsat("temp/dwnld_2014123112000000.8/Merko.exe.zip", std::string(1000, 'z'));
  // A top-level file of the package replaces the setup folder's own, which is kept.
  s_.Zapsat("vydani/Setup/cti.txt", "čti 20141231");
  Publikovat("20141231");
  test::NastavitCas(s_.Zapsat("data/Firma/Setup/cti.txt", "čti 20140301"), kDrive, 0);
  // What the release does not bring stays in the backup only, and the log says so.
  s_.Zapsat("data/Firma/Setup/Merko/licence.dat", "licence");
  s_.Zapsat("data/Firma/SetupCommon/Moje/a.txt", "a");
  s_.Zapsat("data/Firma/SetupCommon/Moje/b.txt", "b");
  ASSERT_EQ(Spustit().kod, 0);
  EXPECT_FALSE(test::Existuje(s_ / "temp/dwnld_2014123112000000.8"));
  Obnoveno();
  const std::string log = test::LogProgramu(s_, "Zevlon.log");
  for (auto [zivy, zaloha] : {std::pair{"Setup/Merko/licence.dat", "Setup/Merko_old/licence.dat"},
                              {"SetupCommon/Moje", "SetupCommon_old/Moje"}})
    EXPECT_THAT(log, HasSubstr("Položka " + profil_ + zivy +
                               " není součástí nového vydání, proto je nyní jen v záloze " +
                               profil_ + zaloha + "; příští aktualizace zálohu nahradí."));
  EXPECT_EQ(log.find("Moje/a.txt"), std::string::npos) << log;
  EXPECT_EQ(log.find("Upravy/Doplnky/Fakturace/mistni.txt"), std::string::npos) << log;
  EXPECT_EQ(Profil("Setup/cti.txt"), "čti 20141231");
  EXPECT_EQ(test::CistStrom(profil_ + "Setup/Soubory_old"),
            (test::Strom{{"cti.txt", "čti 20140301"}}));
  EXPECT_EQ(Stazene(), (Cesty{"Setup/Merko/Merko.exe.zip", "Setup/Merko/Merko.ini.zip",
                              "Setup/cti.txt.zip", "SetupCommon/System/spolecne.dll.zip",
                              "Upravy/Doplnky/Fakturace/fakturace.dll.zip"}));

  // Right after, everything is current: the snapshots only, every file copied.
  ASSERT_EQ(Spustit().kod, 0);
  EXPECT_TRUE(Stazene().empty());
  EXPECT_FALSE(test::Existuje(s_ / "program/online_errors.log"));

  s_.Zapsat("vydani/Setup/Merko/Merko.dll", "knihovna opravená");
  Publikovat("20150115", {"--bez-delt"});  // whole files, as from a site without deltas
  ASSERT_EQ(Spustit().kod, 0);
  EXPECT_EQ(Stazene(), (Cesty{"Setup/Merko/Merko.dll.zip", "Setup/Merko/Merko.ini.zip"}));
  EXPECT_EQ(Profil("Setup/Merko/Merko.dll"), "knihovna opravená");
  EXPECT_EQ(Profil("Setup/Merko_old/Merko.dll"), "knihovna");
  EXPECT_EQ(Profil("Setup/Soubory_old/cti.txt"), "čti 20141231");

  // Killed at the first swap after that backup took its place (the customisation's comes
  // before it, the program folder's right after): the run that finishes the update keeps it.
  Instalace();
  test::NastavitCas(s_.Zapsat("data/Firma/Setup/cti.txt", "čti 20140301"), kDrive, 0);
  ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_ZABIT_PO=2"));
  EXPECT_EQ(Spustit().kod, 128 + SIGKILL);
  BezZasahu();
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(Profil("Setup/cti.txt"), "čti 20141231");
  EXPECT_EQ(Profil("Setup/Soubory_old/cti.txt"), "čti 20140301");
}

// Only a higher updater version starts a self-update; anything else is no newer updater.
// A new updater that cannot be started is an error of the run, with its reason in the log;
// one that starts gets the release information and the setup folders wait for it.
TEST_F(Aktualizace, OnlyAHigherUpdaterVersionIsDownloadedAndStartedAndTheSetupFoldersWait) {
  s_.Zapsat("novy/Zevlon", "toto neni program");
  for (const char* verze : {"0", "08", "devet", "-9"}) {
    SCOPED_TRACE(verze);
    Instalace();
    Publikovat("20141231", {"--verze-zevlonu", verze, "--zevlon", s_ / "novy/Zevlon"});
    ASSERT_EQ(Spustit().kod, 0);
    EXPECT_FALSE(test::Existuje(s_ / "program/ZevlonNew"));
    EXPECT_EQ(Profil("Setup/Merko/Merko.exe"), "Merko 20141231");
  }
  Instalace();
  const auto predtim = ZiveSlozky();
  Publikovat("20141231", {"--verze-zevlonu", "9", "--zevlon", s_ / "novy/Zevlon"});
  EXPECT_EQ(Spustit().kod, 1);
  EXPECT_THAT(Chyby(), HasSubstr("se nepodařilo spustit"));
  Nezmeneno(predtim);

  s_.Zapsat("novy/Zevlon",  // answers with its arguments, in a file that appears whole
            "#!/bin/sh\ncd \"$(dirname \"$0\")\" && echo \"$@\" >s.tmp && mv s.tmp spusten.txt\n");
  ::chmod((s_ / "novy/Zevlon").c_str(), 0755);
  Publikovat("20141231", {"--verze-zevlonu", "10", "--zevlon", s_ / "novy/Zevlon"});
  Stazene();
  ASSERT_EQ(Spustit().kod, 0);
  EXPECT_EQ(Stazene(), Cesty{"SetupCommon/Zevlon.zip"});
  EXPECT_EQ(s_.Cist("program/ZevlonNew"), s_.Cist("novy/Zevlon"));
  for (int i = 0; i < 100 && !test::Existuje(s_ / "program/spusten.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(s_.Cist("program/spusten.txt"), s_ / "temp/download.ini\n");
  Nezmeneno(predtim);
}

// The names of the sibling folders that runs starting in the next minute will make.
Cesty NazvyBehu(const std::string& slozka, const std::string& jmeno) {
  Cesty n;
  for (time_t t = ::time(nullptr), i = 0; i < 60; ++i) {
    const time_t kdy = t + i;
    struct tm m {};
    ::localtime_r(&kdy, &m);
    char b[32];
    std::strftime(b, sizeof b, "%Y%m%d%H%M", &m);
    char s[16];
    std::strftime(s, sizeof s, "%M%S", &m);
    n.push_back(slozka + jmeno + "dwnld_" + b + s + ".8");
  }
  return n;
}

// Root writes only where root decided and reads nothing through a link: a folder outside
// the profile named by a Merko.ini that another user may change, a path through another
// user's link (however it is spelt), links laid under the names of the run's sibling
// folders, or a link in a live folder that poses as an installed file. Whatever the run's
// outcome, what lies outside the profile stays byte for byte as it was.
TEST_F(Aktualizace, RootNeitherWritesNorReadsThroughAnotherUsersFoldersOrLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root is guarded this way";
  const uid_t on = test::NeprivilegovanyUid();
  const gid_t jeho = test::NeprivilegovanaGid();
  const std::string obet = s_ / "systemova/", ini = profil_ + "Merko.ini";
  s_.Zapsat("systemova/SetupCommon/System/dulezite.conf", "systemove");
  s_.Zapsat("systemova/Setup/Merko/Merko.exe", "Merko 20140301");
  s_.Zapsat("systemova/Setup/Merko/Merko.ini", "[Merko]\r\nRelease=20140301\r\n");
  s_.Zapsat("systemova/Setup/" + std::string(kZaznamOdmitnuti), "[Merko]\r\nRelease=2014\r\n");
  const std::string tajne = s_.Zapsat("systemova/tajne.dll", "TAJNE123");  // Merko.dll's size
  test::NastavitCas(tajne, kDrive, 0);
  const auto odkaz = [&](const std::string& cil, const std::string& kde) {
    ASSERT_EQ(::symlink(cil.c_str(), kde.c_str()), 0) << kde;
    ASSERT_EQ(::lchown(kde.c_str(), on, jeho), 0);
  };
  // A user with a home folder, whose process root's run really starts.
  const test::UzivatelSDomovem vlastnik = *test::VlastnikProfilu();
  ::chmod(s_.Cesta().c_str(), 0755);
  struct Pripad {
    const char* popis;
    std::function<void()> pripravit;
    int kod;
    const char* chyba;  // in online_errors.log
  };
  const Pripad pripady[] = {
      {"a folder outside the profile from another user's Merko.ini",
       [&] {
         s_.Zapsat("data/Firma/Merko.ini", "[Merko]\r\nRelease=20140301\r\nSlozka_Setup_Common=" +
                                               obet + "SetupCommon/\r\n");
         ASSERT_EQ(::chown(ini.c_str(), on, jeho), 0);
       },
       1, "leží mimo složku profilu"},
      {"the same from a Merko.ini of root's that everybody may write",
       [&] {
         s_.Zapsat("data/Firma/Merko.ini", "[Merko]\r\nRelease=20140301\r\nSlozka_Setup_Common=" +
                                               obet + "SetupCommon/\r\n");
         ::chmod(ini.c_str(), 0666);
       },
       1, "leží mimo složku profilu"},
      {"the profile's Setup as another user's link to a folder of the system",
       [&] {
         fs::remove_all(profil_ + "Setup");
         odkaz(obet + "Setup", profil_ + "Setup");
       },
       1, "vede přes symbolický odkaz"},
      {"a setup folder spelt inside the profile through another user's link",
       [&] {
         odkaz(obet, profil_ + "l");
         s_.Zapsat("data/Firma/Merko.ini",
                   "[Merko]\r\nRelease=20140301\r\nSlozka_Setup=" + profil_ + "l/Setup/\r\n");
       },
       1, "vede přes symbolický odkaz"},
      {"links under the names of the run's sibling folders in another user's profile",
       [&] {
         for (const std::string& n : NazvyBehu(profil_ + "Setup/", "Merko"))
           odkaz(obet + "Setup", n);
         for (const std::string& n : NazvyBehu(profil_ + "Setup/", "Upravy"))
           odkaz(obet + "Setup", n);
         for (const std::string& n : NazvyBehu(profil_, "SetupCommon"))
           odkaz(obet + "SetupCommon", n);
         test::PredatVlastnikovi(vlastnik, profil_);
       },
       -1, nullptr},
  };
  const test::Strom systemova = test::CistStrom(obet);
  const std::string program = s_.Cist("program/Zevlon");
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.popis);
    Instalace();
    fs::remove(s_ / "program/online_errors.log");
    p.pripravit();
    const auto v = Spustit();
    if (p.kod >= 0) {
      EXPECT_EQ(v.kod, p.kod) << v.vystup;
      // --uvolnit neither lifts the refusal through another user's way.
      EXPECT_EQ(test::Spustit({s_ / "program/Zevlon", "--uvolnit"}, Prostredi()).kod, p.kod);
    }
    if (p.chyba) {
      EXPECT_THAT(Chyby(), HasSubstr(p.chyba));
    }
    EXPECT_EQ(test::CistStrom(obet), systemova);
    EXPECT_FALSE(test::Existuje(obet + "Setup/Merko_old"));
    EXPECT_EQ(s_.Cist("program/Zevlon"), program);
    for (const auto& e : fs::recursive_directory_iterator(obet))
      EXPECT_EQ(test::Stav(e.path()).st_uid, 0u) << e.path();
  }

  // A link in the live program folder with the size and time of the snapshot's line is no
  // installed file: the file is downloaded, the link's target is never read.
  Instalace();
  fs::remove(profil_ + "Setup/Merko/Merko.dll");
  ASSERT_EQ(::symlink(tajne.c_str(), (profil_ + "Setup/Merko/Merko.dll").c_str()), 0);
  Stazene();
  const auto v = Spustit();
  ASSERT_EQ(v.kod, 0) << v.vystup << Chyby();
  EXPECT_EQ(Profil("Setup/Merko/Merko.dll"), "knihovna");
  const Cesty stazene = Stazene();
  EXPECT_NE(std::find(stazene.begin(), stazene.end(), "Setup/Merko/Merko.dll.zip"), stazene.end());
  EXPECT_EQ(test::CistStrom(obet), systemova);
}

// The new folder is built through descriptors that never follow a link, and only a folder
// the run made takes a live folder's place: a link laid in it while it is built (by another
// process of the same user) is never written through nor swapped in.
TEST_F(Aktualizace, ALinkLaidInTheNewFolderWhileItIsBuiltIsNeitherWrittenThroughNorSwappedIn) {
  const std::string obet = s_.Vytvorit("obet");
  std::atomic<int> stazeni{0};
  test::TestHttpServer podstrkavajici([&](const test::PozadavekHttp& p) {
    // (The run goes on building meanwhile: retried until the link stands.)
    if (p.cesta.find("Merko.exe") != std::string::npos && stazeni++ == 0)
      for (const auto& e : fs::directory_iterator(profil_ + "Setup"))
        if (e.path().filename().string().starts_with("Merkodwnld_"))
          for (std::error_code chyba; !fs::is_symlink(e.path() / "Merko");) {
            fs::remove_all(e.path() / "Merko", chyba);
            fs::create_directory_symlink(obet, e.path() / "Merko", chyba);
          }
    return test::TestHttpServer::SlozkaSouboru(s_ / "www")(p);
  });
  const std::string web = podstrkavajici.Adresa() + "/aktualizace-online/";
  test::Publikovat(s_, web, "20141231");
  test::ZapsatVolby(s_, web, profil_);
  const auto predtim = ZiveSlozky();
  EXPECT_EQ(Spustit().kod, 1);
  EXPECT_EQ(stazeni, 1);
  EXPECT_TRUE(fs::is_empty(obet));
  EXPECT_FALSE(fs::is_symlink(profil_ + "Setup/Merko"));
  Nezmeneno(predtim);
}

// Downloads run several at once over kept-alive connections, as many as Zevlon.ini
// allows; with one, every request of the run goes over one connection.
TEST_F(Aktualizace, DownloadsInFlightUseAsManyConnectionsAsTheOptionsAllow) {
  // Each file's answer takes a moment, so that downloads in flight overlap.
  test::TestHttpServer pomaly([&](const test::PozadavekHttp& p) {
    auto o = test::TestHttpServer::SlozkaSouboru(s_ / "www")(p);
    if (p.cesta.find("/modul") != std::string::npos) o.zpozdeni = std::chrono::milliseconds(30);
    return o;
  });
  const std::string web = pomaly.Adresa() + "/aktualizace-online/";
  for (int i = 0; i < 24; ++i)
    s_.Zapsat("vydani/Setup/Merko/modul" + std::to_string(i) + ".dll", "nový " + std::to_string(i));
  test::Publikovat(s_, web, "20141231");
  test::ZapsatVolby(s_, web, profil_, "SoubeznaStahovani=1\r\n");
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(Profil("Setup/Merko/modul23.dll"), "nový 23");
  EXPECT_EQ(pomaly.PocetSpojeni(), 1);

  Instalace();
  test::ZapsatVolby(s_, web, profil_);
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(Profil("Setup/Merko/modul23.dll"), "nový 23");
  EXPECT_GT(pomaly.PocetSpojeni() - 1, 1);
  EXPECT_LE(pomaly.PocetSpojeni() - 1, 8);
}

// The shared components' snapshot is asked for while the program folder's downloads are
// still under way, not a round trip after them; when it cannot be had, the run fails at
// its turn as it always did, with no live folder swapped.
TEST_F(Aktualizace, TheSharedFoldersSnapshotComesWhileTheProgramFoldersDownloadsFinish) {
  std::mutex m;
  std::condition_variable cv;
  bool pozadan = false, chybi = false;
  int vcas = 0, pozde = 0;
  test::TestHttpServer server([&](const test::PozadavekHttp& p) {
    if (p.cesta.find("/SetupCommon/master.snapshot.zip") != std::string::npos) {
      {
        std::lock_guard<std::mutex> z(m);
        pozadan = true;
      }
      cv.notify_all();
      if (chybi) return test::Stav(404, "Not Found");
    } else if (p.cesta.find("/Setup/Merko/") != std::string::npos) {
      // A file of the program folder is answered once the shared snapshot was asked for.
      std::unique_lock<std::mutex> z(m);
      ++(cv.wait_for(z, std::chrono::seconds(5), [&] { return pozadan; }) ? vcas : pozde);
    }
    return test::TestHttpServer::SlozkaSouboru(s_ / "www")(p);
  });
  const std::string web = server.Adresa() + "/aktualizace-online/";
  test::Publikovat(s_, web, "20141231");
  test::ZapsatVolby(s_, web, profil_);
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  Obnoveno();
  EXPECT_EQ(vcas, 2);  // Merko.exe and Merko.ini
  EXPECT_EQ(pozde, 0);

  Instalace();
  chybi = true;
  pozadan = false;
  const auto predtim = ZiveSlozky();
  EXPECT_EQ(Spustit().kod, 1);
  EXPECT_THAT(Chyby(),
              ::testing::AllOf(HasSubstr("server odpověděl 404 (nenalezeno)\t" + web + "vydani/"),
                               HasSubstr("/SetupCommon/master.snapshot.zip->")));
  Nezmeneno(predtim);
  EXPECT_EQ(pozde, 0);
}

// A site that offers an older release than the installed one installs nothing (a replayed
// or frozen site), unless the options allow it.
TEST_F(Aktualizace, OlderSiteReleaseIsRefusedUnlessAllowed) {
  Publikovat("20100101");
  Stazene();
  const auto predtim = ZiveSlozky();
  ASSERT_EQ(Spustit().kod, 0);
  EXPECT_TRUE(Stazene().empty());
  Nezmeneno(predtim);
  // One line for the refusal and, the site being unsigned, one saying so; then the run's
  // record.
  const std::string log = s_.Cist("program/Zevlon.log");
  EXPECT_THAT(log, HasSubstr("20100101"));
  EXPECT_THAT(log, HasSubstr("nejsou ověřována"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  for (const char* pole : {"\tvydání 20140301 → 20140301\tobnoveno 0 složek\t",
                           "\tstarší vydání na webu odmítnuto\tnávratový kód 0"})
    EXPECT_NE(PosledniBeh().find(pole), std::string::npos) << pole << "\n" << log;

  Volby("PovolitStarsi=1\r\n");
  ASSERT_EQ(Spustit().kod, 0);
  EXPECT_EQ(Profil("Setup/Merko/Merko.exe"), "Merko 20141231");
}

// A machine held on a release installs nothing above it, in one record line that --stav
// shows; at or above the site's release the update goes on. --drzet holds the profile's
// release or the one given, --uvolnit lets go; a text that is no release number, or no
// release to take, is refused; a user may not change root's options.
TEST_F(Aktualizace, AHeldMachineInstallsNothingAboveTheHeldRelease) {
  auto zevlon = [&](Cesty a) {
    a.insert(a.begin(), s_ / "program/Zevlon");
    return test::Spustit(a, Prostredi());
  };
  auto drzeno = [&] {
    return ini::CistKlic(s_ / "program/Zevlon.ini", "Server", "DrzetVydani").value_or("-");
  };
  for (const Cesty& spatne : {Cesty{"--drzet", "2014"},
                              {"--drzet", "20141301"},
                              {"--drzet", "x"},
                              {"--drzet", "20141231", "1"},
                              {"--uvolnit", "1"}})
    EXPECT_EQ(zevlon(spatne).kod, 64) << spatne[1];
  EXPECT_EQ(drzeno(), "-");
  ASSERT_EQ(zevlon({"--drzet"}).kod, 0);
  EXPECT_EQ(drzeno(), "20140301");
  const auto predtim = ZiveSlozky();
  ASSERT_EQ(Spustit().kod, 0);
  Nezmeneno(predtim);
  const std::string log = s_.Cist("program/Zevlon.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_THAT(PosledniBeh(), HasSubstr("\tdrženo na vydání 20140301\tnávratový kód 0"));
  auto v = zevlon({"--stav"});
  EXPECT_EQ(v.kod, 0);
  EXPECT_THAT(v.vystup, HasSubstr("Výsledek:              drženo na vydání 20140301 ("));
  if (::geteuid() == 0) {
    Cesty jako = test::JakoNeprivilegovany();
    jako.insert(jako.end(), {s_ / "program/Zevlon", "--uvolnit"});
    EXPECT_EQ(test::Spustit(jako, Prostredi()).kod, 1);
    EXPECT_EQ(drzeno(), "20140301");
  }
  for (const char* vydani : {"20141231", "20150101"}) {
    ASSERT_EQ(zevlon({"--drzet", vydani}).kod, 0);
    EXPECT_EQ(drzeno(), vydani);
    Instalace();
    ASSERT_EQ(Spustit().kod, 0);
    EXPECT_EQ(Profil("Setup/Merko/Merko.exe"), "Merko 20141231") << vydani;
  }
  std::string volby = s_.Cist("program/Zevlon.ini");  // a key written twice by hand
  s_.Zapsat("program/Zevlon.ini", volby.insert(volby.find("DrzetVydani"), "DrzetVydani=2014\n"));
  ASSERT_EQ(zevlon({"--uvolnit"}).kod, 0);
  EXPECT_EQ(drzeno(), "-");
  fs::remove(profil_ + "Merko.ini");
  EXPECT_EQ(zevlon({"--drzet"}).kod, 64);
  EXPECT_EQ(drzeno(), "-");
}

// An add-on's section may carry a wave of its own: an unattended run outside it renews the
// release and leaves the add-on as it is; in its wave (here: the installation laid out anew)
// the add-on is renewed with the release.
TEST_F(Aktualizace, AnAddOnOutsideItsWaveStaysAsItIs) {
  const std::string ini = NaWebu("download.ini");
  ASSERT_TRUE(ini::ZapsatKlic(ini, "Upravy\\Doplnky\\Fakturace\\", "Nasazeni", "0"));
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(Profil("Setup/Merko/Merko.exe"), "Merko 20141231");
  EXPECT_EQ(Profil("Setup/Upravy/Doplnky/Fakturace/fakturace.dll"), "fakturace 2014");
  EXPECT_THAT(s_.Cist("program/Zevlon.log"), HasSubstr("vlnu nasazení 0 %"));
  ASSERT_TRUE(ini::ZapsatKlic(ini, "Upravy\\Doplnky\\Fakturace\\", "Nasazeni", "100"));
  Instalace();
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(Profil("Setup/Upravy/Doplnky/Fakturace/fakturace.dll"), "fakturace 20141231");
}

// A site whose download.ini announces another release than its packages hold (an unsigned
// site edited by hand, a mirror half copied) installs nothing, run after run, so that the
// installed release stays live and no run replaces its backup; the site put right, the
// update goes through once and a rerun keeps the backup.
TEST_F(Aktualizace, ASiteAnnouncingOneReleaseAndServingAnotherSwapsNothing) {
  const std::string ini = s_.Cist("www/aktualizace-online/download.ini");
  ASSERT_NE(ini.find("Release=20141231"), std::string::npos) << ini;
  s_.Zapsat("www/aktualizace-online/download.ini",
            NahraditVse(ini, "Release=20141231", "Release=20150315"));
  const auto predtim = ZiveSlozky();
  for (int beh = 1; beh <= 2; ++beh) {
    SCOPED_TRACE(beh);
    EXPECT_EQ(Spustit().kod, 1);
    EXPECT_THAT(PosledniBeh(), HasSubstr("\tchyba: Web ohlásil vydání 20150315, ale jeho balíčky "
                                         "obsahují vydání 20141231; nic nebylo vyměněno.\t"));
    Nezmeneno(predtim);
  }
  s_.Zapsat("www/aktualizace-online/download.ini", ini);
  for (int beh = 1; beh <= 2; ++beh) {
    ASSERT_EQ(Spustit().kod, 0) << Chyby();
    Obnoveno();
  }
}

// A package of an unsigned site that is not what its snapshot line says is refused, and the
// message names where the checksum came from.
TEST_F(Aktualizace, AnUnsignedPackageThatIsNotWhatItsSnapshotSaysIsRefused) {
  test::VytvoritZip(NaWebu("Setup/Merko/Merko.exe.zip"), {{"Merko.exe", "Merko 20141299"}});
  const auto predtim = ZiveSlozky();
  EXPECT_EQ(Spustit().kod, 1);
  Nezmeneno(predtim);
  EXPECT_THAT(Chyby(), HasSubstr("Merko.exe.zip neodpovídá kontrolnímu součtu ze seznamu souborů "
                                 "master.snapshot, který web nepodepsal."));
}

// A file changed in place between the scan and its placing, its time put back (an edit that
// neither size nor time shows), is never placed as the release's: neither copied nor, with
// ObnovaOdkazy=1, linked; the release's bytes are downloaded, the edit stays in the backup.
TEST_F(Aktualizace, AFileChangedInPlaceBeforeItIsPlacedIsDownloaded) {
  for (const char* odkazy : {"", "ObnovaOdkazy=1\r\n"}) {
    SCOPED_TRACE(odkazy);
    Instalace();
    Volby(odkazy);
    BezZasahu();
    ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_PREPSAT=" + profil_ + "Setup/Merko/Merko.dll"));
    Stazene();
    ASSERT_EQ(Spustit().kod, 0) << Chyby();
    EXPECT_EQ(Profil("Setup/Merko/Merko.dll"), "knihovna");
    EXPECT_EQ(Profil("Setup/Merko_old/Merko.dll"), "knihovnX");
    const Cesty stazene = Stazene();
    EXPECT_NE(std::find(stazene.begin(), stazene.end(), "Setup/Merko/Merko.dll.zip"),
              stazene.end());
  }
  BezZasahu();
}

// --stav while a run goes on names it and answers by the last finished run; a second run
// that finds the lock taken leaves the state alone; once the run is killed on its way
// (in a download, before any swap), --stav says it was interrupted, exit 1.
TEST_F(Aktualizace, StateTellsARunGoingOnFromOneKilledOnItsWay) {
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  Instalace();
  std::unique_ptr<test::TestHttpServer> web;
  const pid_t pid = PomalyBeh(web, std::chrono::milliseconds(200));
  auto stav = [&](Cesty dalsi = {}) {
    dalsi.insert(dalsi.begin(), {s_ / "program/Zevlon", "--stav"});
    return test::Spustit(dalsi, Prostredi());
  };
  auto v = stav();
  EXPECT_EQ(v.kod, 0) << v.vystup;
  for (const std::string& t :
       {"  Probíhá:               běh procesu " + std::to_string(pid) + " od ",
        std::string("  Výsledek:              aktualizováno")})
    EXPECT_NE(v.vystup.find(t), std::string::npos) << t << "\n" << v.vystup;
  EXPECT_THAT(stav({"--json"}).vystup, HasSubstr("\"stav_behu\": \"probiha\""));
  const std::string behem = s_.Cist("program/stav.json");
  EXPECT_EQ(Spustit().kod, 1);  // the lock is taken
  EXPECT_EQ(s_.Cist("program/stav.json"), behem);

  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  v = stav();
  EXPECT_EQ(v.kod, 1) << v.vystup;
  for (const char* t : {"  Výsledek:              přerušeno: běh zahájený ",
                        "Předchozí dokončený běh:\n  Výsledek:              aktualizováno"})
    EXPECT_NE(v.vystup.find(t), std::string::npos) << t << "\n" << v.vystup;
  v = stav({"--json"});
  EXPECT_EQ(v.kod, 1);
  for (const char* t : {"\"stav_behu\": \"preruseno\"", "\"vysledek\": \"aktualizovano\""})
    EXPECT_NE(v.vystup.find(t), std::string::npos) << t << "\n" << v.vystup;
}

// A release published while a client downloads the one before through a slow server: the
// client finishes the release it began, whole, from its folder, which stays; the next run
// takes the new one. Every package comes from where download.ini's Url points.
TEST_F(Aktualizace, AReleasePublishedDuringARunLeavesThatRunItsWholeRelease) {
  std::unique_ptr<test::TestHttpServer> web;
  const pid_t pid = PomalyBeh(web, std::chrono::milliseconds(20));
  s_.Zapsat("vydani/Setup/Merko/Merko.exe", "Merko 20150115");
  s_.Zapsat("vydani/SetupCommon/System/spolecne.dll", "společné 20150115");
  Publikovat("20150115");
  int stav = 0;
  ASSERT_EQ(::waitpid(pid, &stav, 0), pid);
  EXPECT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 0) << Chyby();
  Obnoveno();
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(Profil("Setup/Merko/Merko.exe"), "Merko 20150115");
  EXPECT_EQ(Profil("SetupCommon/System/spolecne.dll"), "společné 20150115");
  for (const auto& p : web->Pozadavky())
    EXPECT_TRUE(p.cesta.starts_with("/aktualizace-online/download.ini?") ||
                p.cesta.starts_with("/aktualizace-online/vydani/"))
        << p.cesta;
}

// A site of the former layout (packages beside download.ini) is read; the next vydat puts
// the release into a folder of its own and keeps the former folders for runs under way;
// the vydat after it removes them.
TEST_F(Aktualizace, ASiteOfTheFormerLayoutIsReadConvertedAndItsFoldersGoOneVydatLater) {
  const std::string w = s_ / "www/aktualizace-online";
  std::filesystem::rename(NaWebu(""), s_ / "stary");
  std::filesystem::remove_all(w);
  std::filesystem::rename(s_ / "stary", w);
  ini::ZapsatKlic(w + "/download.ini", "Merko", "Url", web_);
  ini::ZapsatKlic(w + "/download.ini", "Upravy\\Doplnky\\Fakturace\\", "Url",
                  web_ + "Upravy/Doplnky/Fakturace/");
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  Obnoveno();
  Instalace();
  Publikovat("20150115");
  EXPECT_EQ(s_.Cist("www/aktualizace-online/Setup/Merko/Merko.exe.zip").empty(), false);
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(ini::CistKlic(profil_ + "Setup/Merko/Merko.ini", "Merko", "Release"), "20150115");
  Publikovat("20150116");
  for (const char* slozka : {"Setup", "SetupCommon", "Upravy"})
    EXPECT_FALSE(test::Existuje(w + "/" + slozka)) << slozka;
  EXPECT_TRUE(test::Existuje(NaWebu("Setup/Merko/Merko.exe.zip")));
}

// --kontrola says what a run would do and what stands in its way, and changes nothing: no
// live folder, option, log, record or state file, and nothing is left in the temp folder.
TEST_F(Aktualizace, CheckOfTheSetUpNamesWhatWouldFailAndChangesNothing) {
  auto kontrola = [&](int kod, const std::vector<std::string>& texty) {
    const auto predtim = ZiveSlozky();
    const test::Strom program = test::CistStrom(s_ / "program");
    auto v = test::Spustit({s_ / "program/Zevlon", "--kontrola"}, Prostredi());
    EXPECT_EQ(v.kod, kod) << v.vystup;
    for (const std::string& t : texty)
      EXPECT_NE(v.vystup.find(t), std::string::npos) << t << "\n" << v.vystup;
    EXPECT_EQ(v.vystup.find("Tajne-Heslo"), std::string::npos) << v.vystup;
    EXPECT_EQ(ZiveSlozky(), predtim);
    EXPECT_EQ(test::CistStrom(s_ / "program"), program);
    EXPECT_EQ(test::CistStrom(s_ / "temp/zevlon-0"), test::Strom{});
  };
  struct Pripad {
    const char* popis;
    std::string volby;  // further [Server] lines
    int kod;
    std::vector<std::string> texty;
  };
  const Pripad pripady[] = {
      {"a good set-up",
       "",
       0,
       {":\n  v pořádku\n", "informace o vydání staženy, vydání 20141231, podpis neověřen",
        "Profil " + profil_ + ": aktualizuje root\nNainstalované vydání: 20140301\n",
        "  " + profil_ + "Setup/Merko/: zkopírovat 1 soubor, stáhnout 2 soubory (",
        "  " + profil_ + "SetupCommon/: zkopírovat 0 souborů, stáhnout 1 soubor (",
        "  celkem 3 složky: zkopírovat 1 soubor, stáhnout 4 soubory (",
        "Výsledek: aktualizace by proběhla."}},
      {"a misspelled key and values the run replaces by their defaults",
       "Adressa=x\r\nSoubeznaStahovani=0\r\nDelty=ano\r\nLhutaTicha=4\r\n",
       0,
       {"  Varování: Soubor voleb " + (s_ / "program/Zevlon.ini") +
            " obsahuje v sekci [Server] neznámý klíč Adressa (myslíte Adresa?), program jej "
            "nepoužívá. (běh pokračuje)\n",
        "  Varování: Hodnotu SoubeznaStahovani=0 v sekci [Server] souboru voleb ",
        " nelze použít: musí být celé číslo od 1 do 8. (běh pokračuje s výchozí hodnotou 8)\n",
        "  Varování: Hodnotu Delty=ano v sekci [Server]",
        "musí být 0 nebo 1. (běh pokračuje s výchozí hodnotou 1)\n",
        "  Varování: Hodnotu LhutaTicha=4 v sekci [Server]",
        "musí být celé číslo od 5 do 2147483647. (běh pokračuje s hodnotou 5)\n",
        "Výsledek: aktualizace by proběhla; 4 varování."}},
      {"a value the run stops on",
       "PodpisPlatnyDni=0\r\nDrzetVydani=2014\r\n",
       1,
       {"  Chyba: Hodnotu PodpisPlatnyDni=0 v sekci [Server]",
        "musí být celé číslo od 1 do 36500. (běh se zastaví)\n",
        "  Chyba: Hodnotu DrzetVydani=2014 v sekci [Server]",
        "není to číslo vydání (datum RRRRMMDD a číslice). (běh se zastaví)\n",
        "chyby, aktualizace by neproběhla."}},
      // Zevlon.ini is readable by all: a proxy's password belongs in a file of root's alone.
      {"credentials in the proxy's address",
       "Proxy=http://spravce:Tajne-Heslo@127.0.0.1:9/\r\n",
       1,
       {"  Chyba: Hodnotu Proxy=http://127.0.0.1:9/ v sekci [Server]",
        "nelze použít: obsahuje uživatele nebo heslo, které do souboru voleb čitelného všemi "
        "nepatří; uveďte je v souboru, který jmenuje ProxyUdaje."}},
      // The run's bound under twice the minimum speed would break its transfers off.
      {"a bound below twice the minimum speed",
       "MaxRychlost=2\r\nMinRychlost=1500\r\n",
       1,
       {"  Chyba: Hodnotu MaxRychlost=2 v sekci [Server]",
        "nelze použít: je menší než dvojnásobek MinRychlost (1500 bajtů za sekundu)"}},
      {"a bound's hours that are no span of the day",
       "MaxRychlost=100\r\nMaxRychlostOkno=8-17\r\n",
       1,
       {"  Chyba: Hodnotu MaxRychlostOkno=8-17 v sekci [Server]"}},
      {"a proxy that does not answer",
       "Proxy=http://127.0.0.1:9/\r\nBezProxy=example.cz\r\n",
       1,
       {"  přes proxy http://127.0.0.1:9/, bez proxy pro example.cz\n  Chyba: "}},
      {"a proxy's credentials that others can read",
       "Proxy=http://127.0.0.1:9/\r\nProxyUdaje=" + s_.Zapsat("udaje", "spravce:Tajne-Heslo\n") +
           "\r\n",
       1,
       {"  Chyba: Soubor " + (s_ / "udaje") +
        " s přihlašovacími údaji proxy (ProxyUdaje v sekci "
        "[Server]) nelze použít: musí to být obyčejný soubor rootův nebo uživatele běhu, který "
        "může číst jen jeho vlastník, a má práva 0644."}},
      {"credentials in a proxy's address without its scheme",
       "Proxy=spravce:Tajne-Heslo@127.0.0.1:9\r\n",
       1,
       {"  Chyba: Hodnotu Proxy=127.0.0.1:9 v sekci [Server]", "obsahuje uživatele nebo heslo"}},
      // A folder on the way that others may change could lay another file under the name.
      {"a proxy's credentials behind a folder others can write",
       "Proxy=http://127.0.0.1:9/\r\nProxyUdaje=" +
           s_.Zapsat("sdilena/tajna/udaje", "spravce:Tajne-Heslo\n") + "\r\n",
       1,
       {"  Chyba: Soubor " + (s_ / "sdilena/tajna/udaje") + " s přihlašovacími údaji proxy",
        " a neleží ve složce, do které smí zapisovat i jiní."}},
  };
  ::chmod((s_ / "udaje").c_str(), 0644);
  ::chmod((s_ / "sdilena").c_str(), 0777);
  ::chmod((s_ / "sdilena/tajna").c_str(), 0700);
  ::chmod((s_ / "sdilena/tajna/udaje").c_str(), 0600);
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.popis);
    Volby(p.volby);
    kontrola(p.kod, p.texty);
    EXPECT_EQ(test::LogProgramu(s_, "Zevlon.log").find("Tajne-Heslo"), std::string::npos);
  }
  Volby();
  // An unreachable site.
  fs::rename(s_ / "www/aktualizace-online", s_ / "www/jinde");
  kontrola(1, {"  Chyba: server odpověděl 404 (nenalezeno)", "Výsledek: 1 chyba"});
  fs::rename(s_ / "www/jinde", s_ / "www/aktualizace-online");
  // Once updated there is nothing to do; a bad day of the schedule is named.
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  const std::string log = s_.Cist("program/Zevlon.log");
  kontrola(0, {"  " + profil_ + "Setup/Merko/: aktuální\n", "Výsledek: není co aktualizovat."});
  EXPECT_EQ(s_.Cist("program/Zevlon.log"), log);
  s_.Zapsat("program/Zevlon.ini",
            s_.Cist("program/Zevlon.ini") + "Cas=25:00\r\nCetnost=Týdně\r\nDen=15.\r\n");
  kontrola(0, {"Hodnotu Cas=25:00 v sekci [Nastaveni]", "Hodnotu Den=15. v sekci [Nastaveni]",
               "týdenní běh potřebuje den v týdnu (Pondělí až Neděle). (běh pokračuje, úloha "
               "zůstává naplánovaná, jak byla)",
               "Výsledek: není co aktualizovat; 2 varování."});
}

// A user's own job (cron, a systemd user unit) has no terminal, no display and is not the
// superuser: nobody can be asked, so it runs unattended. The program folder is not the
// user's, so the logs go to the user's state folder.
TEST_F(Aktualizace, UsersRunWithoutTerminalOrDisplayIsUnattendedAndLogsInItsStateFolder) {
  ::chmod(s_.Cesta().c_str(), 0755);
  ::chmod((s_ / "program").c_str(), 0555);
  test::PredatNeprivilegovanemu(s_ / "temp");
  test::PredatNeprivilegovanemu(s_.Vytvorit("stav"));
  for (const auto& e : fs::recursive_directory_iterator(profil_))
    test::PredatNeprivilegovanemu(e.path());
  test::PredatNeprivilegovanemu(profil_);
  prostredi_ = {"XDG_STATE_HOME=" + (s_ / "stav")};

  // A release that changes the data structure: no warning to decline, the update goes on.
  Publikovat("20141231", {"--zmena-dat", "20141231"});
  auto v = Spustit(test::JakoNeprivilegovany());
  EXPECT_EQ(v.kod, 0) << v.vystup;
  EXPECT_EQ(Profil("Setup/Merko/Merko.exe"), "Merko 20141231");

  // A site that fails: the error is logged and the run ends with an error.
  fs::rename(s_ / "www/aktualizace-online", s_ / "www/jinde");
  v = Spustit(test::JakoNeprivilegovany());
  EXPECT_EQ(v.kod, 1) << v.vystup;
  EXPECT_FALSE(test::Existuje(s_ / "program/online_errors.log"));
  const std::string log = s_.Cist("stav/zevlon/online_errors.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_THAT(log, HasSubstr("\tserver odpověděl 404 (nenalezeno)\t" + web_ + "download.ini->" +
                             (s_ / "temp/download.ini") + "\r\n"));
  struct stat st {};
  ASSERT_EQ(::stat((s_ / "stav/zevlon").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, test::NeprivilegovanyUid());
  // So do the run's record and state, which the user's --stav reads.
  EXPECT_FALSE(test::Existuje(s_ / "program/stav.json"));
  EXPECT_THAT(s_.Cist("stav/zevlon/Zevlon.log"), HasSubstr("\tbez obsluhy\tprofil " + profil_));
  Cesty stav = test::JakoNeprivilegovany();
  stav.insert(stav.end(), {s_ / "program/Zevlon", "--stav"});
  v = test::Spustit(stav, prostredi_);
  EXPECT_EQ(v.kod, 1) << v.vystup;
  EXPECT_THAT(v.vystup, HasSubstr("(" + (s_ / "stav/zevlon/stav.json") + ")"));
  // The same for Nagios, with its thresholds in hours: the last run failed, a success is
  // recent.
  stav.insert(stav.end(), {"--nagios", "--varovani", "1", "--kriticke", "2"});
  v = test::Spustit(stav, prostredi_);
  EXPECT_EQ(v.kod, 1) << v.vystup;
  EXPECT_THAT(v.vystup, ::testing::StartsWith("ZEVLON WARNING - poslední úspěšný běh před 0 h; "));
  EXPECT_TRUE(v.vystup.ends_with("s;3600;7200\n")) << v.vystup;
  stav.back() = "x";
  EXPECT_EQ(test::Spustit(stav, prostredi_).kod, 64);  // a mistake of the command line
  stav.back() = "1", stav[stav.size() - 3] = "2";      // a warning later than the critical age
  EXPECT_EQ(test::Spustit(stav, prostredi_).kod, 64);
}

// Where the file system cannot exchange two folders, a swap is two renames; a run killed
// between them leaves the add-ons only in their backup, beside the run's new folder.
TEST_F(Aktualizace, AddOnsLeftOnlyInTheirBackupByAnInterruptedSwapAreRestoredAndRenewed) {
  fs::rename(profil_ + "Setup/Upravy", profil_ + "Setup/Upravy_old");
  s_.Zapsat("data/Firma/Setup/Upravydwnld_2014123112000000.8/Doplnky/Fakturace/fakturace.dll",
            "fakturace 20141231");
  // Putting the backup back fails at first: the leftover that shows the add-ons were being
  // renewed stays, so the next run still puts it back.
  ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_SELHAT=Setup/Upravy:5"));
  EXPECT_EQ(Spustit().kod, 1);
  BezZasahu();
  EXPECT_TRUE(test::Existuje(profil_ + "Setup/Upravydwnld_2014123112000000.8"));
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(ZiveSlozky()[2], (test::Strom{{"Doplnky/Fakturace/fakturace.dll", "fakturace 20141231"},
                                          {"Doplnky/Fakturace/mistni.txt", "jen tady"}}));
  EXPECT_EQ(Profil("Setup/Upravy_old/Doplnky/Fakturace/fakturace.dll"), "fakturace 2014");
  EXPECT_FALSE(test::Existuje(profil_ + "Setup/Upravydwnld_2014123112000000.8"));
  EXPECT_THAT(Chyby(), HasSubstr("Upravy/ chyběla po přerušené"));
}

// A process file-size limit fails each write beyond it as a full disk would.
TEST_F(Aktualizace, FailedWritesWhileBuildingLeaveTheLiveFoldersAndNoSiblings) {
  s_.Zapsat("vydani/Setup/Merko/velky.dll", std::string(3 << 20, 'n'));
  Publikovat("20141231");
  const auto predtim = ZiveSlozky();
  EXPECT_NE(Spustit({"/usr/bin/prlimit", "--fsize=1048576", "--"}).kod, 0);
  Nezmeneno(predtim);
  for (const auto& e : fs::recursive_directory_iterator(s_ / "temp"))
    EXPECT_EQ(e.path().string().find("velky"), std::string::npos) << e.path();
  EXPECT_THAT(Chyby(), HasSubstr("velky.dll"));
  ASSERT_EQ(Spustit().kod, 0);  // without the limit the installation is renewed
  EXPECT_EQ(Profil("Setup/Merko/Merko.exe"), "Merko 20141231");
}

// The shared folder on another file system than the profile: its backup is kept beside
// it, so that the swap never has to move the old content across file systems.
TEST_F(Aktualizace, SharedFolderOnAnotherFileSystemKeepsItsBackupBesideIt) {
  test::CestaJinde jinde{"/dev/shm/zevlon-sdilena-" + std::to_string(::getpid())};
  fs::create_directories(jinde.cesta);
  if (test::Stav(jinde.cesta).st_dev == test::Stav(profil_).st_dev)
    GTEST_SKIP() << "the sandbox and /dev/shm lie on one file system";
  const std::string sdilena = jinde.cesta + "/SetupCommon/";
  fs::remove_all(profil_ + "SetupCommon");
  test::NastavitCas(test::ZapsatSoubor(sdilena + "System/spolecne.dll", "společné 20140301"),
                    kDrive, 0);
  s_.Zapsat("data/Firma/Merko.ini",
            "[Merko]\r\nRelease=20140301\r\nSlozka_Setup_Common=" + sdilena + "\r\n");
  const std::string data(2 << 20, 'u');
  test::ZapsatSoubor(sdilena + "System/uzivatel.dat", data);

  ASSERT_EQ(Spustit().kod, 0);
  EXPECT_EQ(test::CistStrom(sdilena), (test::Strom{{"System/spolecne.dll", "společné 20141231"}}));
  EXPECT_EQ(test::CistSoubor(jinde.cesta + "/SetupCommon_old/System/uzivatel.dat"), data);
  EXPECT_FALSE(test::Existuje(profil_ + "SetupCommon_old"));
  // The next update makes the backup anew in the same place.
  s_.Zapsat("vydani/SetupCommon/System/spolecne.dll", "společné 20150115 opravené");
  Publikovat("20150115");
  ASSERT_EQ(Spustit().kod, 0);
  EXPECT_EQ(test::CistSoubor(sdilena + "System/spolecne.dll"), "společné 20150115 opravené");
  EXPECT_EQ(test::CistStrom(jinde.cesta + "/SetupCommon_old"),
            (test::Strom{{"System/spolecne.dll", "společné 20141231"}}));
  for (const auto& e : fs::recursive_directory_iterator(jinde.cesta))
    EXPECT_EQ(e.path().string().find("dwnld_"), std::string::npos) << e.path();
}

// A backup that cannot be made (a full disk here) fails the run but loses nothing: the
// shared folder keeps its content, and the next run completes the whole update, though
// the program folder was already renewed.
TEST_F(Aktualizace, FailedBackupLosesNothingAndTheNextRunCompletesTheUpdate) {
  s_.Zapsat("data/Firma/SetupCommon/System/uzivatel.dat", "moje data");
  Zasah("ZASAH_SELHAT=SetupCommon_old:28");
  EXPECT_EQ(Spustit().kod, 1);
  EXPECT_EQ(Profil("Setup/Merko/Merko.exe"), "Merko 20141231");
  EXPECT_EQ(Profil("SetupCommon/System/uzivatel.dat"), "moje data");
  EXPECT_EQ(Profil("SetupCommon/System/spolecne.dll"), "společné 20140301");

  BezZasahu();
  ASSERT_EQ(Spustit().kod, 0);
  for (auto [cesta, obsah] :
       {std::pair{"Setup/Merko/Merko.exe", "Merko 20141231"},
        {"SetupCommon/System/spolecne.dll", "společné 20141231"},
        {"SetupCommon_old/System/uzivatel.dat", "moje data"},
        {"Setup/Upravy/Doplnky/Fakturace/fakturace.dll", "fakturace 20141231"}})
    EXPECT_EQ(Profil(cesta), obsah) << cesta;
}

// A run killed at any moment never leaves a live folder half renewed, nor missing unless
// its backup holds the old content (only where two renames make a swap), and the next
// run completes the update.
class Zabiti : public Aktualizace, public ::testing::WithParamInterface<bool> {
 protected:
  // The record of the last complete update of "Setup": the release before, the release
  // after, the folders swapped.
  Cesty PosledniAktualizace() {
    const std::string z = profil_ + "Setup/" + kZaznamPosledni;
    Cesty r{ini::CistKlic(z, "Merko", "Predchozi").value_or("?"),
            ini::CistKlic(z, "Merko", "Release").value_or("?")};
    for (int i = 1; auto s = ini::CistKlic(z, "Vymeneno", "Slozka" + std::to_string(i)); ++i)
      r.push_back(*s);
    return r;
  }
  // The number under which a record names a folder ("" when it does not).
  static std::string Cislo(const std::string& zaznam, const std::string& slozka) {
    for (int i = 1; auto s = ini::CistKlic(zaznam, "Vymeneno", "Slozka" + std::to_string(i)); ++i)
      if (*s == slozka) return std::to_string(i);
    return "";
  }
  // The customisation is swapped first, then the program folder, then the shared one.
  static constexpr int kPoradi[] = {2, 0, 1};
  static constexpr int kPoVymeneProgramu = 2;
  // With the parameter false, a file system that cannot exchange two folders (as NFS).
  void BezVymeny() {
    if (GetParam()) return;
    ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_BEZ_VYMENY=1"));
  }
};

TEST_P(Zabiti, AtTwentyFiveMomentsLeavesOldOrNewAndTheNextRunFinishes) {
  const bool vymena = GetParam();
  ASSERT_NO_FATAL_FAILURE(BezVymeny());
  // Many files spread the run, so that the kills land in every stage of it.
  for (int i = 0; i < 100; ++i)
    s_.Zapsat("vydani/Setup/Merko/m" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".dll",
              "nová " + std::to_string(i) + std::string(2000, 'x'));
  Publikovat("20141231");
  const auto stare = ZiveSlozky();
  // The new content, from a complete run; the run's length from the shorter of two.
  std::chrono::microseconds doba = std::chrono::minutes(1);
  for (int i = 0; i < 2; ++i) {
    Instalace();
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Spustit().kod, 0) << Chyby();
    doba = std::min(doba, std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - t0));
  }
  const auto nove = ZiveSlozky();
  ASSERT_NE(stare, nove);

  // The moments spread over the whole run: the k-th kill after k/26 of its length. A run
  // that ends before its kill shows the runs got shorter than measured.
  int zabito = 0;
  for (int pokus = 1; zabito < 25 && pokus <= 60; ++pokus) {
    SCOPED_TRACE("a kill at moment " + std::to_string(zabito + 1));
    Instalace();
    int nic = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = test::SpustitNaPozadi({s_ / "program/Zevlon"}, Prostredi(), nic);
    ::close(nic);
    std::this_thread::sleep_for(doba * (zabito + 1) / 26);
    bool bezi = ::waitpid(pid, nullptr, WNOHANG) == 0;
    if (bezi) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    zabito += bezi;
    doba = bezi ? doba : doba * 4 / 5;
    auto po = ZiveSlozky();  // a missing folder reads as empty
    for (int i = 0; i < 3; ++i) {
      // The write-right check's marker lives for a moment in the shared folder, and a
      // folder's new mark under a hidden name in the folder; a kill then leaves it, and
      // the next run removes it.
      po[i].erase(kZnackaPrava);
      std::erase_if(po[i], [](const auto& p) {
        return p.first.starts_with(std::string(kPredponaRozepsanych) + "znacka.");
      });
      const bool chybi = !vymena && !test::Existuje(profil_ + kZive[i]) &&
                         test::CistStrom(profil_ + kZive[i] + "_old") == stare[i];
      EXPECT_TRUE(po[i] == stare[i] || po[i] == nove[i] || chybi)
          << kZive[i] << " is missing or mixed";
    }
    auto dokonceni = Spustit();
    ASSERT_EQ(dokonceni.kod, 0) << dokonceni.vystup << Chyby();
    EXPECT_EQ(ZiveSlozky(), nove);
  }
  EXPECT_EQ(zabito, 25);
}
// The disk attached anew after a kill that followed the first swap, as a copy of what
// reached it, on another loop device (the first stays attached, so the device number
// differs): the finishing run knows the swapped folder by its mark, not by the device,
// completes the update and keeps every backup.
TEST_P(Zabiti, AfterARemountOnAnotherDeviceTheFinishingRunCompletesTheUpdate) {
  if (::geteuid() != 0) GTEST_SKIP() << "a loop mount needs root";
  const std::string obraz = s_ / "disk.img", kopie = s_ / "kopie.img", bod = s_ / "data";
  fs::remove_all(bod);
  fs::create_directory(bod);
  test::Pripojeni puvodni, po;
  if (test::Spustit({"/usr/sbin/mkfs.ext4", "-q", "-F", obraz, "32M"}).kod != 0 ||
      !puvodni.Pripojit({"-o", "loop", obraz}, bod))
    GTEST_SKIP() << "this machine cannot mount a loop device";
  const dev_t prve = test::Stav(bod).st_dev;
  Instalace();
  s_.Zapsat("data/Firma/Setup/Merko/licence.dat", "licence");
  ASSERT_NO_FATAL_FAILURE(BezVymeny());
  ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_ZABIT_PO=" + std::to_string(kPoVymeneProgramu)));
  EXPECT_EQ(Spustit().kod, 128 + SIGKILL);
  BezZasahu();
  ::sync();  // the swap reached the disk, as the run's own flush makes sure
  fs::copy_file(obraz, kopie);
  ASSERT_TRUE(po.Pripojit({"-o", "loop", kopie}, bod));  // over the first
  if (test::Stav(bod).st_dev == prve) GTEST_SKIP() << "the copy lies on the same device";
  ASSERT_TRUE(test::Existuje(profil_ + "Setup/" + kZaznamNedokoncene));
  const auto v = Spustit();
  ASSERT_EQ(v.kod, 0) << v.vystup << Chyby();
  Obnoveno();
  EXPECT_EQ(Profil("Setup/Merko_old/licence.dat"), "licence");
  EXPECT_FALSE(test::Existuje(profil_ + "Setup/Merko/licence.dat"));
  EXPECT_FALSE(test::Existuje(profil_ + "Setup/" + kZaznamNedokoncene));
  // The record of the last update names the folder and its backup by their marks.
  const std::string posledni = profil_ + "Setup/" + kZaznamPosledni;
  const std::string n = Cislo(posledni, profil_ + "Setup/Merko");
  for (auto [klic, slozka] :
       {std::pair{"Znacka", "Setup/Merko/"}, {"ZnackaZalohy", "Setup/Merko_old/"}})
    EXPECT_EQ(ini::CistKlic(posledni, "Vymeneno", klic + n).value_or("?") + "\n",
              Profil(slozka + std::string(kZnackaSlozky)))
        << klic;
}

// A swapped folder whose mark is missing or another's, or named by a record of the older
// form ("Uzel", device and inode) with another device: nothing tells whether it was swapped,
// so the finishing run changes nothing, keeps every backup and says so. An older record
// whose device matches is honoured.
TEST_P(Zabiti, AFolderWhoseIdentityCannotBeDecidedIsKeptWithItsBackup) {
  const std::string zaznam = profil_ + "Setup/" + kZaznamNedokoncene;
  const std::string znacka = profil_ + "Setup/Merko/" + kZnackaSlozky;
  // The record of the older form: the folder named by its device and inode, no mark.
  const auto starsiZaznam = [&](long posun) {
    const std::string n = Cislo(zaznam, profil_ + "Setup/Merko");
    const struct stat st = test::Stav(profil_ + "Setup/Merko");
    ASSERT_TRUE(ini::ZapsatKlic(zaznam, "Vymeneno", "Znacka" + n, "") &&
                ini::ZapsatKlic(zaznam, "Vymeneno", "Uzel" + n,
                                std::to_string(static_cast<long>(st.st_dev) + posun) + ":" +
                                    std::to_string(st.st_ino)));
  };
  const std::vector<std::pair<std::string, std::function<void()>>> pripady = {
      {"a mark of another folder",
       [&] {
         s_.Zapsat(znacka.substr(s_.Cesta().size() + 1), "0123456789abcdef0123456789abcdef\n");
       }},
      {"no mark", [&] { fs::remove(znacka); }},
      {"an older record on another device", [&] { starsiZaznam(1); }},
      {"an older record on this device", [&] { starsiZaznam(0); }},
  };
  for (const auto& [pripad, zmenit] : pripady) {
    SCOPED_TRACE(pripad);
    Instalace();
    BezZasahu();
    ASSERT_NO_FATAL_FAILURE(BezVymeny());
    s_.Zapsat("data/Firma/Setup/Merko/licence.dat", "licence");
    const auto predtim = prostredi_;
    ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_ZABIT_PO=" + std::to_string(kPoVymeneProgramu)));
    EXPECT_EQ(Spustit().kod, 128 + SIGKILL);
    prostredi_ = predtim;
    ASSERT_TRUE(test::Existuje(znacka));
    EXPECT_EQ(ini::CistKlic(zaznam, "Vymeneno", "Znacka" + Cislo(zaznam, profil_ + "Setup/Merko"))
                      .value_or("") +
                  "\n",
              test::CistSoubor(znacka));
    zmenit();
    const auto po = ZiveSlozky();
    const auto v = Spustit();
    EXPECT_EQ(Profil("Setup/Merko_old/licence.dat"), "licence");
    if (pripad.ends_with("this device")) {
      EXPECT_EQ(v.kod, 0) << v.vystup << Chyby();
      Obnoveno();
      continue;
    }
    EXPECT_EQ(v.kod, 1);
    EXPECT_THAT(Chyby(),
                HasSubstr("Nelze rozhodnout, zda složku " + profil_ + "Setup/Merko už vyměnila"));
    EXPECT_EQ(ZiveSlozky(), po);
    EXPECT_TRUE(test::Existuje(zaznam));
  }
}

// The check after the update gets the profile folder: one that passes keeps the update; one
// that fails, or hangs past its bound, goes back at once and refuses the release, with its
// last line of output in the log, and the next run installs that release no more.
TEST_F(Aktualizace, ACheckAfterTheUpdateKeepsItOrGoesBackAndRefusesTheRelease) {
  const struct {
    const char *skript, *lhuta;
    int kod;
    const char* zprava;
    mode_t rezim = 0755;
  } pripady[] = {
      {"echo v pořádku", "", 0, "prošla."},
      {"echo první; echo 'databáze\tneodpovídá'; exit 3", "", 1,
       "skončila s návratovým kódem 3 (databáze neodpovídá); aktualizace se vrací."},
      {"echo čekám; sleep 60", "LhutaKontroly=1\r\n", 1,
       "neskončila do 1 s a byla ukončena (čekám); aktualizace se vrací."},
      // A program that others may change is not run.
      {"echo v pořádku", "", 1,
       "se nepodařilo spustit: program nebo složku na cestě k němu smí měnit i jiný uživatel; "
       "aktualizace se vrací.",
       0757},
  };
  const std::string kontrola = s_ / "kontroly/kontrola.sh", argument = s_ / "kontroly/argument";
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.skript);
    Instalace();
    const auto stare = ZiveSlozky();
    s_.Zapsat(
        "kontroly/kontrola.sh",
        std::string("#!/bin/sh\necho \"$1\" >\"$(dirname \"$0\")/argument\"\n") + p.skript + "\n");
    ::unlink(argument.c_str());
    ::chmod(kontrola.c_str(), p.rezim);
    Volby("KontrolaPoAktualizaci=" + kontrola + "\r\n" + p.lhuta);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Spustit().kod, p.kod) << Chyby();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_THAT(test::LogProgramu(s_, "Zevlon.log"),
                HasSubstr("Kontrola po aktualizaci " + kontrola + " " + p.zprava));
    EXPECT_EQ(test::Existuje(argument) ? test::CistSoubor(argument) : "",
              p.rezim == 0755 ? profil_ + "\n" : "");
    if (p.kod == 0) {
      Obnoveno();
      continue;
    }
    EXPECT_EQ(ZiveSlozky(), stare);
    EXPECT_THAT(Chyby(), HasSubstr(". Profil " + profil_ +
                                   " byl vrácen na vydání 20140301 a vydání 20141231 se nebude "
                                   "instalovat, dokud nevyjde novější."));
    ASSERT_EQ(Spustit().kod, 0);
    EXPECT_THAT(PosledniBeh(), HasSubstr("\tvydání 20141231 bylo vráceno"));
    EXPECT_EQ(ZiveSlozky(), stare);
  }
  // A run killed while its check runs leaves the update unchecked: the next run checks it.
  Instalace();
  const auto stare = ZiveSlozky();
  ::chmod(s_.Zapsat("kontroly/kontrola.sh", "#!/bin/sh\nkill -9 $PPID\n").c_str(), 0755);
  EXPECT_EQ(Spustit().kod, 128 + SIGKILL);
  ::chmod(s_.Zapsat("kontroly/kontrola.sh", "#!/bin/sh\necho vadné\nexit 1\n").c_str(), 0755);
  EXPECT_EQ(Spustit().kod, 1);
  EXPECT_THAT(Chyby(), HasSubstr("skončila s návratovým kódem 1 (vadné). Profil " + profil_));
  EXPECT_EQ(ZiveSlozky(), stare);
  // An older release that the options allow, failing its check, is refused all the same.
  Instalace();
  s_.Zapsat("data/Firma/Setup/Merko/Merko.ini", "[Merko]\r\nRelease=20150101\r\n");
  const auto novejsi = ZiveSlozky();
  Volby("PovolitStarsi=1\r\nKontrolaPoAktualizaci=" + kontrola + "\r\n");
  EXPECT_EQ(Spustit().kod, 1);
  EXPECT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_THAT(PosledniBeh(), HasSubstr("\tvydání 20141231 bylo vráceno"));
  EXPECT_EQ(ZiveSlozky(), novejsi);
}

// A way back killed right after each of its exchanges (the shared folder first, then the
// program folder, then the customisation) leaves whole folders, and the next run completes
// it with nothing lost and installs the release gone back from no more. Where the file system
// cannot exchange two folders, the way back is refused with nothing changed.
TEST_P(Zabiti, AWayBackKilledAfterEachSwapIsCompletedByTheNextRun) {
  const auto stare = ZiveSlozky();
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  const auto nove = ZiveSlozky();
  const std::string nedokoncena = profil_ + "Setup/" + kZaznamNedokoncene;
  if (!GetParam()) {
    ASSERT_NO_FATAL_FAILURE(BezVymeny());
    const auto strom = test::CistStrom(profil_);
    EXPECT_EQ(Vratit().kod, 1);
    EXPECT_EQ(test::CistStrom(profil_), strom);
    EXPECT_FALSE(test::Existuje(nedokoncena));
    return;
  }
  constexpr int kZpet[] = {1, 0, 2};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("killed after exchange " + std::to_string(n));
    ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_ZABIT_PO=" + std::to_string(n)));
    EXPECT_EQ(Vratit().kod, 128 + SIGKILL);
    BezZasahu();
    const auto po = ZiveSlozky();
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(po[kZpet[k]], k < n ? stare[kZpet[k]] : nove[kZpet[k]]) << kZive[kZpet[k]];
    EXPECT_TRUE(test::Existuje(nedokoncena));
    ASSERT_EQ(Spustit().kod, 0) << Chyby();
    EXPECT_THAT(test::LogProgramu(s_, "Zevlon.log"),
                HasSubstr("Vrácení aktualizace profilu " + profil_ +
                          ", které přerušený běh nedokončil, bylo dokončeno."));
    EXPECT_THAT(PosledniBeh(), HasSubstr("\tvydání 20141231 bylo vráceno"));
    EXPECT_EQ(ZiveSlozky(), stare);
    EXPECT_EQ(test::CistStrom(profil_ + "Setup/Merko_old"), nove[0]);
    EXPECT_FALSE(test::Existuje(nedokoncena));
    ASSERT_EQ(Vratit().kod, 0) << Chyby();  // forward again, for the next kill
    EXPECT_EQ(ZiveSlozky(), nove);
  }
}

// Asked to stop (SIGTERM) right after any of its swaps, the run first completes the others
// and the record: it says the stop came too late and reports the update, exit 0.
TEST_P(Zabiti, AStopAskedDuringTheSwapsWaitsForThemAndTheRunReportsTheUpdate) {
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("stopped after swap " + std::to_string(n));
    Instalace();
    BezZasahu();
    ASSERT_NO_FATAL_FAILURE(BezVymeny());
    ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_ZASTAVIT_PO=" + std::to_string(n)));
    const auto v = Spustit();
    EXPECT_EQ(v.kod, 0) << v.vystup << Chyby();
    Obnoveno();
    EXPECT_FALSE(test::Existuje(profil_ + "Setup/" + kZaznamNedokoncene));
    EXPECT_THAT(test::LogProgramu(s_, "Zevlon.log"), HasSubstr(kStopPozde));
    EXPECT_TRUE(PosledniBeh().ends_with("\taktualizováno\tnávratový kód 0")) << PosledniBeh();
  }
  BezZasahu();
}

// A run stopped right after any of its swaps (program folder, shared folder) leaves the
// rest old, and the next run completes every folder.
TEST_P(Zabiti, RightAfterEachSwapLeavesWholeFoldersAndTheNextRunCompletesTheUpdate) {
  ASSERT_NO_FATAL_FAILURE(BezVymeny());
  const auto stare = ZiveSlozky();
  ASSERT_EQ(Spustit().kod, 0);
  const auto nove = ZiveSlozky();
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(stare[i], nove[i]) << kZive[i];

  // The backups of a finished update hold what was there before it, files the snapshot
  // does not list included, however many runs it took.
  const auto zalohy = [&] {
    return Stromy{test::CistStrom(profil_ + "Setup/Merko_old"),
                  test::CistStrom(profil_ + "SetupCommon_old"),
                  test::CistStrom(profil_ + "Setup/Upravy_old")};
  };
  auto predUpdatem = stare;
  predUpdatem[0]["licence.dat"] = "licence";
  predUpdatem[1]["System/uzivatel.dat"] = "uživatel";
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("killed after swap " + std::to_string(n));
    Instalace();
    s_.Zapsat("data/Firma/Setup/Merko/licence.dat", "licence");
    s_.Zapsat("data/Firma/SetupCommon/System/uzivatel.dat", "uživatel");
    const auto predtim = prostredi_;
    ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_ZABIT_PO=" + std::to_string(n)));
    EXPECT_EQ(Spustit().kod, 128 + SIGKILL);
    prostredi_ = predtim;
    const auto po = ZiveSlozky();
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(po[kPoradi[k]], k < n ? nove[kPoradi[k]] : predUpdatem[kPoradi[k]])
          << kZive[kPoradi[k]];
    // The state says the run never ended, and where it left an update unfinished.
    const auto stav = test::Spustit({s_ / "program/Zevlon", "--stav"}, Prostredi());
    EXPECT_EQ(stav.kod, 1) << stav.vystup;
    for (const std::string& t : {std::string("přerušeno: běh zahájený "),
                                 "Nedokončená aktualizace: " + profil_ + "Setup/"})
      EXPECT_NE(stav.vystup.find(t), std::string::npos) << t << "\n" << stav.vystup;
    ASSERT_EQ(Spustit().kod, 0);
    EXPECT_EQ(ZiveSlozky(), nove);
    EXPECT_EQ(zalohy(), predUpdatem);
    EXPECT_FALSE(test::Existuje(profil_ + "Setup/" + kZaznamNedokoncene));
    // The last update: what it swapped, over however many runs, and from which release.
    EXPECT_EQ(PosledniAktualizace(), (Cesty{"20140301", "20141231", profil_ + "Setup/Upravy",
                                            profil_ + "Setup/Merko", profil_ + "SetupCommon"}));
  }

  // The site moved on before the finishing run: the folder already swapped is renewed
  // again, and its backup still holds what was there before the first update.
  Instalace();
  s_.Zapsat("data/Firma/Setup/Merko/licence.dat", "licence");
  const auto predtim = prostredi_;
  ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_ZABIT_PO=" + std::to_string(kPoVymeneProgramu)));
  EXPECT_EQ(Spustit().kod, 128 + SIGKILL);
  prostredi_ = predtim;
  // (Files of the same size as the installed ones carry the new release's time.)
  for (auto [cesta, obsah] :
       {std::pair{"Merko.exe", "Merko 20150115"}, {"Merko.ini", "[Merko]\r\nRelease=20150115\r\n"}})
    test::NastavitCas(s_.Zapsat(std::string("vydani/Setup/Merko/") + cesta, obsah), 1421280000, 0);
  Publikovat("20150115");
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(Profil("Setup/Merko/Merko.exe"), "Merko 20150115");
  EXPECT_EQ(Profil("Setup/Merko_old/Merko.exe"), "Merko 20140301");
  EXPECT_EQ(Profil("Setup/Merko_old/licence.dat"), "licence");
  EXPECT_EQ(Profil("SetupCommon/System/spolecne.dll"), "společné 20141231");
  EXPECT_EQ(PosledniAktualizace(), (Cesty{"20140301", "20150115", profil_ + "Setup/Upravy",
                                          profil_ + "Setup/Merko", profil_ + "SetupCommon"}));
}

// A power cut right after a successful run: what reached the disk of a loop-mounted ext4
// (commits only when flushed) is copied at the run's exit and mounted in its place. The
// update is complete there, and the next run keeps every backup.
TEST_P(Zabiti, PowerCutRightAfterASuccessfulRunLeavesTheCompleteUpdate) {
  if (::geteuid() != 0) GTEST_SKIP() << "a loop mount needs root";
  ASSERT_NO_FATAL_FAILURE(BezVymeny());
  const std::string obraz = s_ / "disk.img", kopie = s_ / "kopie.img", bod = s_ / "data";
  fs::remove_all(bod);
  fs::create_directory(bod);
  test::Pripojeni puvodni;
  if (test::Spustit({"/usr/sbin/mkfs.ext4", "-q", "-F", obraz, "32M"}).kod != 0 ||
      !puvodni.Pripojit({"-o", "loop,commit=600", obraz}, bod))
    GTEST_SKIP() << "this machine cannot mount a loop device";
  Instalace();
  s_.Zapsat("data/Firma/Setup/Merko/licence.dat", "licence");
  s_.Zapsat("data/Firma/SetupCommon/System/uzivatel.dat", "uživatel");
  ::sync();
  const auto predtim = ZiveSlozky();
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  fs::copy_file(obraz, kopie);
  const auto nove = ZiveSlozky();
  puvodni.Odpojit();
  test::Pripojeni po;
  ASSERT_TRUE(po.Pripojit({"-o", "loop,commit=600", kopie}, bod));
  EXPECT_EQ(ZiveSlozky(), nove);
  EXPECT_FALSE(test::Existuje(profil_ + "Setup/" + kZaznamNedokoncene));
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(ZiveSlozky(), nove);
  EXPECT_EQ(test::CistStrom(profil_ + "Setup/Merko_old"), predtim[0]);
  EXPECT_EQ(test::CistStrom(profil_ + "SetupCommon_old"), predtim[1]);
  EXPECT_EQ(test::CistStrom(profil_ + "Setup/Upravy_old"), predtim[2]);
}

// On XFS the copies of unchanged files share the live files' extents: renewing a folder
// that holds a large unchanged file takes next to no room.
TEST_F(Aktualizace, OnXfsUnchangedFilesAreCopiedWithoutTheirBytes) {
  if (::geteuid() != 0) GTEST_SKIP() << "a loop mount needs root";
  const std::string obraz = s_ / "xfs.img", bod = s_ / "data";
  fs::remove_all(bod);
  fs::create_directory(bod);
  test::Pripojeni xfs;
  ::close(::open(obraz.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (::truncate(obraz.c_str(), 320 << 20) != 0 ||
      test::Spustit({"/usr/sbin/mkfs.xfs", "-q", "-f", obraz}).kod != 0 ||
      !xfs.Pripojit({"-o", "loop", obraz}, bod))
    GTEST_SKIP() << "this machine cannot mount a loop device with XFS (xfsprogs, the xfs module)";
  Instalace();
  std::string velky(40 << 20, '\0');
  std::mt19937_64 nahoda(7);
  for (char& c : velky)
    c = static_cast<char>(nahoda());
  for (const char* kde : {"vydani/Setup/Merko/velky.bin", "data/Firma/Setup/Merko/velky.bin"})
    test::NastavitCas(s_.Zapsat(kde, velky), kDrive, 0);
  Publikovat("20141231");
  ::sync();
  auto volno = [&] {
    struct statvfs v {};
    EXPECT_EQ(::statvfs(bod.c_str(), &v), 0);
    return static_cast<std::int64_t>(v.f_bfree) * static_cast<std::int64_t>(v.f_frsize);
  };
  const std::int64_t pred = volno();
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  ::sync();
  const Cesty stazene = Stazene();
  EXPECT_EQ(std::count(stazene.begin(), stazene.end(), "Setup/Merko/velky.bin.zip"), 0);
  EXPECT_EQ(Profil("Setup/Merko/velky.bin"), velky);
  EXPECT_LT(pred - volno(), std::int64_t{4} << 20);
}

// Everything is prepared before anything live changes: a flush that fails before the
// swaps, or a customisation merge that cannot read a file of the user's, stops the run
// with every live folder as it was, and says why.
TEST_F(Aktualizace, AFailedFlushOrMergeBeforeTheSwapsChangesNothingLive) {
  const struct {
    const char* zasah;
    const char* chyba;
  } pripady[] = {
      {"ZASAH_SYNCFS=5", "Nové soubory se nepodařilo zapsat na disk"},
      {"ZASAH_OTEVRIT=mistni.txt:5",
       "Upravy/Doplnky/Fakturace/mistni.txt: Chyba vstupu nebo výstupu zařízení."},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.zasah);
    Instalace();
    std::filesystem::remove(s_ / "program/online_errors.log");
    const auto predtim = ZiveSlozky();
    ASSERT_NO_FATAL_FAILURE(Zasah(p.zasah));
    EXPECT_EQ(Spustit().kod, 1);
    BezZasahu();
    Nezmeneno(predtim);
    EXPECT_THAT(Chyby(), HasSubstr(p.chyba));
  }
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  Obnoveno();
}
// A user working in the live customisation while the run flushes its merge and swaps:
// what changed there since the merge read it reaches the new customisation (a file the
// merge copied, anew; a release file the user changed, under a name of its own; a new
// folder and file, as they are), and each is named in Zevlon.log.
TEST_P(Zabiti, EditsInTheCustomisationDuringTheSwapsReachTheNewOneAndAreNamed) {
  ASSERT_NO_FATAL_FAILURE(BezVymeny());
  const std::string upravy = profil_ + "Setup/Upravy/", stare = profil_ + "Setup/Upravy_old/";
  ASSERT_NO_FATAL_FAILURE(Zasah("ZASAH_PRIPSAT=" + upravy +
                                "Doplnky/Fakturace/mistni.txt:" + upravy +
                                "Doplnky/Fakturace/fakturace.dll:" + upravy + "Sablony/nova.dot"));
  const auto v = Spustit();
  ASSERT_EQ(v.kod, 0) << v.vystup << Chyby();
  BezZasahu();
  EXPECT_EQ(test::CistStrom(upravy),
            (test::Strom{{"Doplnky/Fakturace/fakturace.dll", "fakturace 20141231"},
                         {"Doplnky/Fakturace/fakturace.dll.uzivatel", "fakturace 2014za běhu\n"},
                         {"Doplnky/Fakturace/mistni.txt", "jen tadyza běhu\n"},
                         {"Sablony/nova.dot", "za běhu\n"}}));
  EXPECT_EQ(Profil("Setup/Upravy_old/Doplnky/Fakturace/mistni.txt"), "jen tadyza běhu\n");
  // (The tree holds nothing else: no half-carried file under a hidden name either.)
  const std::string log = test::LogProgramu(s_, "Zevlon.log");
  for (auto [z, na] :
       {std::pair{"Doplnky/Fakturace/mistni.txt", "Doplnky/Fakturace/mistni.txt"},
        {"Doplnky/Fakturace/fakturace.dll", "Doplnky/Fakturace/fakturace.dll.uzivatel"},
        {"Sablony/nova.dot", "Sablony/nova.dot"}})
    EXPECT_THAT(log, HasSubstr("Soubor " + stare + z +
                               " se změnil během aktualizace, proto byl přenesen do nové verze " +
                               "jako " + upravy + na + "."));
}
INSTANTIATE_TEST_SUITE_P(Aktualizace, Zabiti, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "Vymenou" : "DvemaPrejmenovanimi"; });

// Bounds on what the site sends: modes, sizes, time and the protocol of a run.
class Hranice : public Aktualizace {
 protected:
  // Runs Zevlon and answers its exit status, or -1 when it had not ended by itself
  // after 45 seconds (it is killed then).
  int SpustitSHlidacem() {
    int nic = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = test::SpustitNaPozadi({s_ / "program/Zevlon"}, Prostredi(), nic);
    ::close(nic);
    int stav = 0;
    for (int i = 0; i < 450 && ::waitpid(pid, &stav, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (::waitpid(pid, &stav, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    return WIFEXITED(stav) ? WEXITSTATUS(stav) : 128 + WTERMSIG(stav);
  }
};

// SIGTERM, and SIGINT where no terminal takes it, stop a run in the middle of a download
// that would take minutes: the transfer is broken off, the run says so and ends with 2,
// nothing live changed and nothing is left in the temp folder.
TEST_F(Hranice, AStopAskedDuringADownloadEndsTheRunAtOnce) {
  std::atomic<bool> zacato{false};
  const auto pomaly = PomalyWeb(std::chrono::milliseconds(500), &zacato,
                                "LhutaPrenosu=3600\r\nMinRychlost=1\r\nDobaMinRychlosti=3600\r\n");
  const auto predtim = ZiveSlozky();
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    zacato = false;
    std::filesystem::remove(s_ / "program/online_errors.log");
    int nic = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = test::SpustitNaPozadi({s_ / "program/Zevlon"}, Prostredi(), nic);
    ::close(nic);
    for (int i = 0; i < 300 && !zacato; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(zacato);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto od = std::chrono::steady_clock::now();
    ::kill(pid, signal);
    int stav = 0;
    for (int i = 0; i < 300 && ::waitpid(pid, &stav, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto trvalo = std::chrono::steady_clock::now() - od;
    if (::waitpid(pid, &stav, WNOHANG) == 0) ::kill(pid, SIGKILL), ::waitpid(pid, &stav, 0);
    // The file alone would take over a minute more; the stop comes within moments.
    EXPECT_LT(trvalo, std::chrono::seconds(3));
    EXPECT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 2) << stav;
    Nezmeneno(predtim);
    EXPECT_EQ(test::CistStrom(s_ / "temp/zevlon-0"), test::Strom{});
    EXPECT_THAT(Chyby(), HasSubstr("\tAktualizace byla přerušena.\t"));
    EXPECT_TRUE(PosledniBeh().ends_with("\tzrušeno\tnávratový kód 2")) << PosledniBeh();
  }
}

// A run waiting out its random delay holds nothing: another run meanwhile takes the lock
// and updates; a stop ends the wait at once, and "--zpozdeni 0" runs at once.
TEST_F(Hranice, ARandomDelayHoldsNoLockAndDoesNothingUntilItEnds) {
  int nic = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t ceka =
      test::SpustitNaPozadi({s_ / "program/Zevlon", "--zpozdeni", "1440"}, Prostredi(), nic);
  ::close(nic);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server_.Pozadavky().size(), 0u);
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  Obnoveno();
  EXPECT_EQ(::waitpid(ceka, nullptr, WNOHANG), 0);  // still waiting
  ::kill(ceka, SIGTERM);
  int stav = 0;
  EXPECT_EQ(::waitpid(ceka, &stav, 0), ceka);
  EXPECT_TRUE(WIFSIGNALED(stav) && WTERMSIG(stav) == SIGTERM) << stav;

  Instalace();
  auto v = test::Spustit({s_ / "program/Zevlon", "--zpozdeni", "0"}, Prostredi());
  EXPECT_EQ(v.kod, 0) << v.vystup;
  Obnoveno();
  for (const Cesty& chybne : {Cesty{"--zpozdeni"}, Cesty{"--zpozdeni", "x"},
                              Cesty{"--zpozdeni", "1441"}, Cesty{"--zpozdeni", "5", "--stav"}}) {
    Cesty a{s_ / "program/Zevlon"};
    a.insert(a.end(), chybne.begin(), chybne.end());
    v = test::Spustit(a, Prostredi());
    EXPECT_EQ(v.kod, 64) << v.vystup;
    EXPECT_THAT(v.vystup, HasSubstr("--zpozdeni"));
  }
}

// Whatever mode a package gives its file, and whatever umask it was started with (here 0),
// a run of root installs nothing that group or others may write: no file, no folder.
TEST_F(Hranice, PackageModesNeverLetOthersWriteTheInstalledFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule for root needs root";
  ::chmod((s_ / "vydani/Setup/Merko/Merko.exe").c_str(), 0777);
  ::chmod((s_ / "vydani/SetupCommon/System/spolecne.dll").c_str(), 0666);
  Publikovat("20141231");
  ASSERT_EQ(Spustit({"/bin/sh", "-c", "umask 0 && exec \"$0\""}).kod, 0) << Chyby();
  EXPECT_EQ(test::Stav(profil_ + "Setup/Merko/Merko.exe").st_mode & 07777, 0755u);
  EXPECT_EQ(test::Stav(profil_ + "SetupCommon/System/spolecne.dll").st_mode & 07777, 0644u);
  for (const char* slozka : {"Setup/Merko", "SetupCommon", "SetupCommon/System"})
    EXPECT_EQ(test::Stav(profil_ + slozka).st_mode & 022, 0u) << slozka;
}

// A site that trickles a few bytes a second ends the run at the deadline or the
// minimum speed that Zevlon.ini sets, with the reason in the log.
TEST_F(Hranice, TricklingSiteEndsTheRunAtTheBoundsOfZevlonIni) {
  std::mutex zamek;
  std::string pomalu = "/nic";  // the path that trickles
  test::TestHttpServer server([&](const test::PozadavekHttp& p) {
    auto o = test::TestHttpServer::SlozkaSouboru(s_ / "www")(p);
    std::lock_guard<std::mutex> z(zamek);
    if (p.cesta.find(pomalu) != std::string::npos) o.kapka = std::chrono::milliseconds(500);
    return o;
  });
  web_ = server.Adresa() + "/aktualizace-online/";
  Publikovat("20141231");
  const auto predtim = ZiveSlozky();
  const struct {
    std::string pomalu, volby, chyba;
  } kPripady[] = {
      {"/download.ini", "LhutaPrenosu=2\r\nMinRychlost=1\r\nDobaMinRychlosti=3600\r\n",
       "Vypršel časový limit operace. Přenos nebyl dokončen do 2 s od svého začátku."},
      {"/Merko.exe.zip", "LhutaPrenosu=3600\r\nMinRychlost=1024\r\nDobaMinRychlosti=2\r\n",
       "Vypršel časový limit operace. Server posílal data pomaleji než 1024 bajtů za sekundu po "
       "dobu 2 s."},
      // Within every bound of a transfer, but past the whole run's.
      {"/Merko.exe.zip",
       "LhutaPrenosu=3600\r\nMinRychlost=1\r\nDobaMinRychlosti=3600\r\nLhutaBehu=3\r\n",
       "Vypršel časový limit operace. Aktualizace nebyla dokončena do 3 s od začátku běhu "
       "(LhutaBehu v Zevlon.ini)"},
  };
  for (const auto& p : kPripady) {
    SCOPED_TRACE(p.pomalu);
    {
      std::lock_guard<std::mutex> z(zamek);
      pomalu = p.pomalu;
    }
    Volby(p.volby);
    std::filesystem::remove(s_ / "program/online_errors.log");
    EXPECT_EQ(SpustitSHlidacem(), 1);
    Nezmeneno(predtim);
    EXPECT_THAT(Chyby(), HasSubstr(p.chyba));
  }
}

// Downloads ahead of their turn never fill a small temp folder: they keep its disk's free
// space; a package larger than that disk is reported as a full disk, nothing live changed.
TEST_F(Hranice, ASmallTempFolderIsNeverFilledByDownloadsAheadAndAFullDiskIsSaidSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "a small file system needs root to mount";
  test::Pripojeni temp;
  if (!temp.Pripojit({"-t", "tmpfs", "-o", "size=3m,mode=0700", "tmpfs"}, s_ / "temp"))
    GTEST_SKIP() << "this machine cannot mount a tmpfs";
  std::mt19937 nahoda(7);
  auto nahodne = [&](std::size_t n) {
    std::string b(n, '\0');
    for (char& c : b)
      c = static_cast<char>(nahoda());
    return b;
  };
  for (int i = 0; i < 6; ++i)
    s_.Zapsat("vydani/Setup/Merko/velky" + std::to_string(i) + ".dll", nahodne(700 << 10));
  Publikovat("20141231");
  ASSERT_EQ(Spustit().kod, 0) << Chyby();
  EXPECT_EQ(Profil("Setup/Merko/velky5.dll").size(), 700u << 10);

  Instalace();
  s_.Zapsat("vydani/Setup/Merko/obri.dll", nahodne(4 << 20));
  Publikovat("20141231");
  const auto predtim = ZiveSlozky();
  fs::remove(s_ / "program/online_errors.log");
  EXPECT_EQ(Spustit().kod, 1);
  Nezmeneno(predtim);
  EXPECT_THAT(Chyby(), HasSubstr("Na disku není dost místa ve složce " + (s_ / "temp/")));
}

// A run whose site is on https takes nothing over http: not the packages when
// download.ini gives an http Url, nor an add-on whose section or manifest does.
TEST_F(Hranice, RunOnHttpsRefusesTheHttpUrlsOfItsReleaseAndAddOns) {
  test::TestHttpServer https(test::TestHttpServer::SlozkaSouboru(s_ / "www"),
                             test::TestHttpServer::Protokol::kHttps);
  prostredi_ = {"SSL_CERT_FILE=" + https.Certifikat()};
  web_ = https.Adresa() + "/aktualizace-online/";
  Volby();
  const std::string ini = s_ / "www/aktualizace-online/download.ini";
  const std::string http = server_.Adresa() + "/aktualizace-online/";
  const std::string doplnek = "Upravy\\Doplnky\\Fakturace\\";
  const std::string httpDoplnku = http + "Upravy/Doplnky/Fakturace/";
  s_.Zapsat("data/Firma/Setup/Upravy/Doplnky/Fakturace/fakturace.manifest.xml",
            "<?xml version=\"1.0\"?><a><updateOnLine url=\"" + http + "manifest/\"/></a>");
  const auto predtim = ZiveSlozky();
  auto Znovu = [&] {  // the site altered below is no site of the publisher's any more
    std::filesystem::remove_all(s_ / "www/aktualizace-online");
    Publikovat("20141231");
  };
  const struct {
    std::string sekce, url, odmitnuta;
  } kPripady[] = {
      {"Merko", http, http},                // the release's Url
      {doplnek, httpDoplnku, httpDoplnku},  // an add-on's Url
      {doplnek, "", http + "manifest/"},    // no Url: the add-on's manifest
  };
  for (const auto& p : kPripady) {
    SCOPED_TRACE(p.sekce + "=" + p.url);
    Znovu();
    ASSERT_TRUE(ini::ZapsatKlic(ini, p.sekce, "Url", p.url));
    std::filesystem::remove(s_ / "program/online_errors.log");
    EXPECT_EQ(Spustit().kod, 1);
    Nezmeneno(predtim);
    EXPECT_THAT(Chyby(), HasSubstr("Aktualizace začala na zabezpečeném spojení (https), "
                                   "nezabezpečenou adresu " +
                                   p.odmitnuta));
    EXPECT_TRUE(server_.Pozadavky().empty());
  }
  // The same bound holds in the process that renews another user's profile, which also
  // reaches the site the way root does.
  const std::optional<test::UzivatelSDomovem> vlastnik = test::VlastnikProfilu();
  if (vlastnik) {
    ::chmod(s_.Cesta().c_str(), 0755);
    ::chmod(std::filesystem::path(https.Certifikat()).parent_path().c_str(), 0755);
    test::PredatVlastnikovi(*vlastnik, profil_);
    Znovu();
    ASSERT_TRUE(ini::ZapsatKlic(ini, "Merko", "Url", http));
    std::filesystem::remove(s_ / "program/online_errors.log");
    EXPECT_EQ(Spustit().kod, 1);
    Nezmeneno(predtim);
    EXPECT_THAT(Chyby(), HasSubstr("nezabezpečenou adresu " + http));
    EXPECT_TRUE(server_.Pozadavky().empty());
  }
  Znovu();
  ASSERT_EQ(Spustit().kod, 0) << Chyby();  // all of it on https
  EXPECT_EQ(Profil("Setup/Merko/Merko.exe"), "Merko 20141231");
  EXPECT_EQ(Profil("Setup/Upravy/Doplnky/Fakturace/fakturace.dll"), "fakturace 20141231");
  EXPECT_TRUE(server_.Pozadavky().empty());
  if (vlastnik) {
    EXPECT_EQ(test::Stav(profil_ + "Setup/Merko/Merko.exe").st_uid, vlastnik->uid);
  }
}

}  // namespace
}  // namespace zevlon
