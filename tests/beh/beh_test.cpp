#include "beh/beh.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "beh/kontrola.h"
#include "beh/kontrola_voleb.h"
#include "beh/metriky.h"
#include "beh/nasazeni.h"
#include "beh/zamek.h"
#include "common/text.h"
#include "platform/nahrady/ini.h"
#include "soubory/pomoc_operaci.h"
#include "support/falesna_platforma.h"
#include "support/http_server.h"
#include "support/neprivilegovany.h"

namespace zevlon {
namespace {

using ::testing::HasSubstr;
constexpr const char* kStazeno =
    "Aktualizace byla stažena, nainstaluje se při příštím spuštění Merka.";

class MainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platforma_.program = s_.Zapsat("program/Zevlon", "#!program");
    platforma_.temp = s_.Vytvorit("temp");
    platforma_.registr = s_ / "registry.reg";
    s_.Zapsat("data/Firma/Merko.ini", "[Merko]\r\nRelease=20140301\r\n");
  }
  void TearDown() override { RezimSystem = false, AktualniPolozka.clear(); }

  // The options file naming the update site, and the data folder when given.
  void Volby(const std::optional<std::string>& slozkaDat, std::string adresa = {}) {
    s_.Zapsat("program/Zevlon.ini",
              "[Server]\r\nAdresa=" + (adresa.empty() ? server_.Adresa() : adresa) +
                  "/aktualizace-online/\r\n" +
                  (slozkaDat ? "[Nastaveni]\r\nSlozkaDat=" + *slozkaDat + "\r\n" : ""));
  }
  // One run in a fresh window that answers boxes and choices from the given lists.
  int Spustit(const std::string& prikaz, std::deque<int> odpovedi = {},
              std::deque<int> volby = {}) {
    ui_.emplace();
    ui_->odpovedi = std::move(odpovedi);
    ui_->odpovediVoleb = std::move(volby);
    ui_->stornoPoHlaseni = stornoPo_;
    setup_.clear();
    return Main(prikaz, [this](const std::string& ini, SouhrnObnovy& souhrn) {
      setup_.push_back(ini);
      souhrn = souhrn_;
      return vysledekSetupu_;
    });
  }
  // The window after a run: the last report's heading and message, its buttons
  // (S Storno, Z Zavřít), and "zavreno" or how often the run waited for it to close.
  std::string Okno() const {
    const auto& h = ui_->hlaseni.back();
    return h.podnadpis + "|" + h.zprava + "|" + (h.stornoZobrazeno ? "S" : "") +
           (h.zavritZobrazeno ? "Z" : "") + "|" +
           (ui_->zavreno ? "zavreno" : "ceka " + std::to_string(ui_->cekaniNaZavreni));
  }
  std::string Zprava() const { return ui_->zpravy.size() == 1 ? ui_->zpravy[0].text : "?"; }
  std::string Stazeno() const { return s_.Cist("temp/download.ini"); }
  std::string Polozka() const {
    return server_.Adresa() + "/aktualizace-online/download.ini->" + (s_ / "temp/download.ini");
  }

  test::Sandbox s_;
  test::FalesnaPlatforma platforma_;
  std::optional<test::FalesneUi> ui_;
  // The site answers the scripted answers in turn, then the release information.
  std::vector<test::OdpovedTestu> skript_;
  std::atomic<std::size_t> dotazu_{0};
  test::TestHttpServer server_{[this](const test::PozadavekHttp&) {
    std::size_t i = dotazu_++;
    return i < skript_.size() ? skript_[i] : test::Telo("[Merko]\r\nRelease=20140331\r\n" + dalsi_);
  }};
  std::string dalsi_;  // further lines of the release information
  const std::string profil_ = s_ / "data/Firma/";
  std::vector<std::string> setup_;
  bool vysledekSetupu_ = true;
  int stornoPo_ = -1;
  SouhrnObnovy souhrn_;  // what the setup step reports
};

// The samples of a metrics file by name, read as strictly as the text format says: every
// line a HELP, a TYPE (gauge) or one sample, of a name whose HELP and TYPE came before it,
// labelled with the profile.
std::map<std::string, std::string> Metriky(const std::string& text, const std::string& profil) {
  static const std::regex help("# HELP ([a-z_]+) \\S.*"), typ("# TYPE ([a-z_]+) gauge"),
      vzorek(R"re(([a-z_]+)\{profil="((?:[^"\\\n]|\\[\\"n])*)"\} (NaN|-?[0-9]+))re");
  std::map<std::string, std::string> m;
  std::set<std::string> popsane, typovane;
  EXPECT_TRUE(text.ends_with("\n"));
  for (const std::string& r : Rozdelit(text.substr(0, text.size() - 1), '\n')) {
    std::smatch v;
    if (std::regex_match(r, v, help) && !popsane.count(v[1])) {
      popsane.insert(v[1]);
    } else if (std::regex_match(r, v, typ) && !typovane.count(v[1])) {
      typovane.insert(v[1]);
    } else {
      EXPECT_TRUE(std::regex_match(r, v, vzorek) && popsane.count(v[1]) && typovane.count(v[1]) &&
                  !m.count(v[1]) &&
                  NahraditVse(NahraditVse(NahraditVse(v[2].str(), "\\\\", "\x01"), "\\\"", "\""),
                              "\\n", "\n") == NahraditVse(profil, "\\", "\x01"))
          << r;
      if (v.size() == 4) m[v[1]] = v[3];
    }
  }
  return m;
}

TEST_F(MainTest, RunsThatEndBeforeAnyUpdateStep) {
  Volby(profil_);
  EXPECT_EQ(Spustit("  hOtOvO "), kNavratUspech);  // in any case, blanks trimmed
  EXPECT_EQ(Okno(), std::string(kStazeno) + "||Z|ceka 1");
  EXPECT_TRUE(server_.Pozadavky().empty());
  stornoPo_ = 1;
  EXPECT_EQ(Spustit(""), kNavratZruseno);
  EXPECT_TRUE(ui_->zpravy.empty() && ui_->zavreno);
  stornoPo_ = -1;
  Volby("");
  EXPECT_EQ(Spustit(""), kNavratUspech);
  EXPECT_THAT(Okno(), HasSubstr("|Nebyla vybrána žádná složka k aktualizaci."));
  Volby(profil_, "http://aktualizace.example.invalid");
  platforma_.pripojeno = false;
  EXPECT_EQ(Spustit(""), kNavratChyba);
  EXPECT_THAT(Zprava(), HasSubstr("protože není připojen internet."));
  platforma_.pripojeno = true;
  dotazu_ = 0;
  skript_ = {test::Telo("[Jine]\r\nX=1\r\n")};  // information without a release
  Volby(profil_);
  EXPECT_EQ(Spustit(""), kNavratChyba);
  EXPECT_EQ(Zprava(), "Nepodařilo se stáhnout informace o aktualizacích.");
  EXPECT_TRUE(setup_.empty());
}

TEST_F(MainTest, UnattendedRunTakesTheDataFolderFromTheOptionsAndLogsAFailure) {
  platforma_.uzivatel = "SYSTEM";
  Volby(s_ / "data/Firma");
  EXPECT_EQ(Spustit(""), kNavratUspech);
  ASSERT_EQ(setup_, std::vector<std::string>{s_ / "temp/download.ini"});
  EXPECT_THAT(Stazeno(), HasSubstr("SlozkaProfilu=" + profil_ + "\r\n"));
  // Nothing shown or asked, no handover.
  EXPECT_TRUE(ui_->zpravy.empty() && ui_->volby.empty() && ui_->zavreno &&
              platforma_.spusteno.empty());

  // A failure writes one log line, shows nothing and ends with an error.
  dotazu_ = 0;
  skript_ = {test::Stav(503, "Service Unavailable")};
  EXPECT_EQ(Spustit(""), kNavratChyba);
  std::string log = s_.Cist("program/online_errors.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_THAT(log,
              HasSubstr("\tserver odpověděl 503 (služba je nedostupná)\t" + Polozka() + "\r\n"));
  EXPECT_TRUE(ui_->zpravy.empty() && ui_->zavreno && setup_.empty());
}

TEST_F(MainTest, ErrorBoxOffersOpakovatAndStornoEndsWithTheMessageInTheWindow) {
  skript_ = {test::Stav(404, "Not Found"), test::Stav(500, "Internal Server Error")};
  Volby(profil_);
  EXPECT_EQ(Spustit("", {mb::kIdStorno}), kNavratChyba);
  EXPECT_EQ(Okno(), "|http error: 404 Not Found\r\nSoubor: " + Polozka() + "|Z|ceka 1");

  EXPECT_EQ(Spustit("", {mb::kIdOpakovat}), kNavratUspech);
  EXPECT_EQ(Zprava(), "http error: 500 Internal Server Error\r\nSoubor: " + Polozka());
  EXPECT_EQ(ui_->zpravy[0].styl, mb::kOpakovatStorno | mb::kKriticka | mb::kSystemoveModalni);
  EXPECT_TRUE(server_.Pozadavky().size() == 3 && setup_.size() == 1);
  // Each error shown is logged as an unattended run logs it, one line each.
  const std::string log = s_.Cist("program/online_errors.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_THAT(log, HasSubstr("\tserver odpověděl 404 (nenalezeno)\t" + Polozka() + "\r\n"));
  EXPECT_THAT(log,
              HasSubstr("\tserver odpověděl 500 (vnitřní chyba serveru)\t" + Polozka() + "\r\n"));
}

TEST_F(MainTest, ChosenProfileIsUpdatedThenTheProgramHandsOverToACopyInTemp) {
  Volby(std::nullopt);  // only the site: the profile list of version 12.0 decides
  s_.Zapsat("registry.reg", "REGEDIT4\r\n[HKLM\\SOFTWARE\\Dunmor\\Merko\\12.0\\Aplikace]\r\n" +
                                ("\"Slozka_Merka\"=\"" + (s_ / "m12")) + "\"\r\n");
  s_.Zapsat("m12/Merko.ini", "[Profily]\r\nFirma=" + profil_ + "\r\n");
  EXPECT_EQ(Spustit("", {}, {0}), kNavratZruseno);  // the choice closed: a cancel
  EXPECT_TRUE(setup_.empty() && ui_->zavreno && ui_->zpravy.empty());

  EXPECT_EQ(Spustit("", {}, {1}), kNavratUspech);
  ASSERT_EQ(setup_, std::vector<std::string>{s_ / "temp/download.ini"});
  EXPECT_THAT(Stazeno(), HasSubstr("SlozkaProfilu=" + profil_));
  EXPECT_EQ(platforma_.spusteno, (decltype(platforma_.spusteno){{s_ / "temp/Zevlon", {"Hotovo"}}}));
  EXPECT_EQ(s_.Cist("temp/Zevlon"), "#!program");

  // The copy in temp ends with the closing heading and never hands over again.
  platforma_.program = s_ / "temp/Zevlon";
  EXPECT_EQ(Spustit(s_ / "temp/download.ini"), kNavratUspech);
  EXPECT_EQ(Okno(), std::string(kStazeno) + "||S|ceka 1");
  EXPECT_EQ(platforma_.spusteno.size(), 1u);
}

TEST_F(MainTest, DeclinedWarningNewUpdaterOrFailedHandoverCopyStartNothing) {
  s_.Zapsat("temp/zmena.ini",
            "[Merko]\r\nReleaseZmenyDat=20140315\r\nSlozkaProfilu=" + profil_ + "\r\n");
  EXPECT_EQ(Spustit(s_ / "temp/zmena.ini", {mb::kIdNe}), kNavratUspech);
  EXPECT_TRUE(setup_.empty() && ui_->zavreno);
  s_.Zapsat("temp/moje.ini", "[Merko]\r\nRelease=1\r\n");
  vysledekSetupu_ = false;  // the setup step started a new updater
  EXPECT_EQ(Spustit(s_ / "temp/moje.ini"), kNavratUspech);
  EXPECT_TRUE(setup_.size() == 1 && ui_->zavreno);
  // A folder stands where the copy would go: its retry question, then the error box.
  vysledekSetupu_ = true;
  s_.Zapsat("temp/Zevlon/soubor", "x");
  EXPECT_EQ(Spustit(s_ / "temp/moje.ini", {mb::kIdNe, mb::kIdStorno}), kNavratChyba);
  ASSERT_EQ(ui_->zpravy.size(), 2u);
  EXPECT_THAT(ui_->zpravy[1].text,
              HasSubstr((s_ / "program/Zevlon") + "->" + (s_ / "temp/Zevlon")));
  EXPECT_TRUE(platforma_.spusteno.empty());
}

// A temp folder where nothing may run (mounted noexec): the copy is there but cannot be
// started, so this process tells the user itself and logs why the handover failed.
TEST_F(MainTest, CopyInTempThatCannotBeStartedLeavesTheClosingMessageHereAndLogsWhy) {
  s_.Zapsat("temp/moje.ini", "[Merko]\r\nRelease=1\r\n");
  platforma_.chybaSpusteni = std::make_error_code(std::errc::permission_denied);
  EXPECT_EQ(Spustit(s_ / "temp/moje.ini"), kNavratUspech);
  ASSERT_EQ(platforma_.spusteno.size(), 1u);
  EXPECT_EQ(s_.Cist("temp/Zevlon"), "#!program");
  EXPECT_EQ(Okno(), std::string(kStazeno) + "||Z|ceka 1");
  EXPECT_TRUE(ui_->zpravy.empty());
  std::string log = s_.Cist("program/online_errors.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_THAT(log,
              HasSubstr("\tDočasnou kopii programu se nepodařilo spustit: Přístup byl odepřen.\t" +
                        (s_ / "temp/Zevlon") + "\r\n"));
}

TEST_F(MainTest, SecondRunAtTheSameTimeEndsAtOnceTouchingNothing) {
  Volby(profil_);
  s_.Zapsat("temp/download.ini", "predchozi");
  int zamek =
      ::open((s_ / ("program/" + std::string(kSouborZamku))).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(zamek, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Spustit(""), kNavratChyba);
  ::close(zamek);
  EXPECT_THAT(Zprava(), HasSubstr("již probíhá v jiném spuštění programu"));
  EXPECT_TRUE(server_.Pozadavky().empty() && Stazeno() == "predchozi");
  EXPECT_EQ(Spustit(""), kNavratUspech);  // released with its holder: the next run goes through
}

// A lock file that others can open (or that is theirs) could be held by them to block
// every run: it is passed over for one in the user's state folder, and with no place
// that only this user controls the run does not go on.
TEST_F(MainTest, ALockFileOthersCanOpenIsPassedOverAndWithoutAPlaceOfItsOwnTheRunStops) {
  Volby(profil_);
  const std::string cizi = s_ / ("program/" + std::string(kSouborZamku));
  int drzeny = ::open(cizi.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(drzeny, 0);
  ::fchmod(drzeny, 0666);
  test::PredatNeprivilegovanemu(cizi);
  ASSERT_EQ(::flock(drzeny, LOCK_EX | LOCK_NB), 0);  // held, as its owner could
  ::setenv("XDG_STATE_HOME", (s_ / "stav").c_str(), 1);

  EXPECT_EQ(Spustit(""), kNavratUspech);
  EXPECT_EQ(setup_.size(), 1u);
  const std::string vlastni = s_ / ("stav/zevlon/" + std::string(kSouborZamku));
  ASSERT_TRUE(test::Existuje(vlastni));
  EXPECT_EQ(test::Stav(vlastni).st_mode & 07777, 0600u);
  EXPECT_EQ(test::Stav(vlastni).st_uid, ::geteuid());
  EXPECT_EQ(test::Stav(cizi).st_mode & 07777, 0666u);
  EXPECT_EQ(test::Stav(cizi).st_uid, test::NeprivilegovanyUid());

  // The state folder open to others as well: a user's run has no lock at all and fetches
  // nothing; root's passes it over for the one in its own home.
  ::chmod((s_ / "stav/zevlon").c_str(), 0777);
  const std::size_t predtim = server_.Pozadavky().size();
  if (::geteuid() == 0) {
    EXPECT_EQ(Spustit(""), kNavratUspech);
    EXPECT_TRUE(test::Existuje(std::string(::getpwuid(0)->pw_dir) + "/.local/state/zevlon/" +
                               kSouborZamku));
  } else {
    EXPECT_EQ(Spustit(""), kNavratChyba);
    EXPECT_THAT(Zprava(), HasSubstr("nepodařilo získat zámek"));
    EXPECT_EQ(server_.Pozadavky().size(), predtim);
    EXPECT_TRUE(setup_.empty());
  }
  ::close(drzeny);
  ::unsetenv("XDG_STATE_HOME");
}

// After every run the profile's metrics file; --stav --nagios by the age of the last success
// and the last run's outcome.
TEST_F(MainTest, EveryRunLeavesTheProfilesMetricsAndNagiosAnswersByTheLastSuccess) {
  platforma_.uzivatel = "SYSTEM";
  Volby(s_ / "data/Firma");
  const std::string prom = "program/" + JmenoSouboruMetrik(profil_);
  // What a command prints, after its exit status.
  auto vystup = [](auto prikaz) {
    char* text = nullptr;
    std::size_t delka = 0;
    std::FILE* f = ::open_memstream(&text, &delka);
    const int kod = prikaz(f);
    std::fclose(f);
    const std::string r = std::to_string(kod) + " " + std::string(text, delka);
    std::free(text);
    return r;
  };
  auto nagios = [&](const PrahyNagios& p) {
    return vystup([&](std::FILE* f) { return StavNagios(p, f); });
  };
  EXPECT_EQ(nagios({}),
            "3 ZEVLON UNKNOWN - žádný běh aktualizace není zaznamenán | stari=U;172800;604800\n");
  const Okamzik t0 = Okamzik{} + std::chrono::seconds(1'800'000'000);
  platforma_.ted = t0;
  souhrn_.vydaniPo = "20140331", souhrn_.bajtu = 4321;
  EXPECT_EQ(Spustit(""), kNavratUspech);
  using M = std::map<std::string, std::string>;
  const M uspech{{"zevlon_last_run_timestamp_seconds", "1800000000"},
                 {"zevlon_last_success_timestamp_seconds", "1800000000"},
                 {"zevlon_last_run_exit_code", "0"},
                 {"zevlon_installed_release", "20140331"},
                 {"zevlon_offered_release", "20140331"},
                 {"zevlon_downloaded_bytes", "4321"},
                 {"zevlon_hold", "0"}};
  EXPECT_EQ(Metriky(s_.Cist(prom), profil_), uspech);
  EXPECT_EQ(test::Stav(s_ / prom).st_mode & 07777, 0644u);
  // A failure a day later keeps the last success; the site had no release to offer.
  platforma_.ted = t0 + std::chrono::hours(24);
  skript_ = {test::Stav(503, "Service Unavailable")};
  dotazu_ = 0;
  EXPECT_EQ(Spustit(""), kNavratChyba);
  M chyba = uspech;
  chyba["zevlon_last_run_timestamp_seconds"] = "1800086400";
  chyba["zevlon_last_run_exit_code"] = "1";
  chyba["zevlon_installed_release"] = chyba["zevlon_offered_release"] = "NaN";
  chyba["zevlon_downloaded_bytes"] = "0";
  EXPECT_EQ(Metriky(s_.Cist(prom), profil_), chyba);
  // A held run, and a profile whose name the format must escape.
  ZaznamBehu drzeny;
  drzeny.profil = "/data/\"Firma\"\\\n/", drzeny.vysledek = "drzeno";
  EXPECT_EQ(Metriky(TextMetrik(drzeny, 5), drzeny.profil)["zevlon_hold"], "1");
  // Nothing but the metrics files in the folder: no temporary name is left.
  for (const auto& e : std::filesystem::directory_iterator(s_ / "program"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();

  struct Pripad {
    int hodin;
    PrahyNagios prahy;
    const char* radek;
  } pripady[] = {
      {0, {}, "1 ZEVLON WARNING - poslední úspěšný běh před 24 h; poslední běh "},
      {0, {3600, 7200}, "2 ZEVLON CRITICAL - poslední úspěšný běh před 24 h; "},
      {154, {}, "2 ZEVLON CRITICAL - poslední úspěšný běh před 178 h; "},
  };
  for (const Pripad& p : pripady) {
    platforma_.ted = t0 + std::chrono::hours(24 + p.hodin);
    EXPECT_THAT(nagios(p.prahy), ::testing::StartsWith(p.radek)) << p.hodin;
  }
  EXPECT_THAT(
      nagios({}),
      ::testing::EndsWith(
          ": chyba: server odpověděl 503 (služba je nedostupná) | stari=640800s;172800;604800\n"));
  // A success an hour ago is OK; a day later WARNING; none ever is CRITICAL.
  platforma_.ted = t0 + std::chrono::hours(30);
  EXPECT_EQ(Spustit(""), kNavratUspech);
  for (auto [hodin, radek] : {std::pair{1, "0 ZEVLON OK - poslední úspěšný běh před 1 h; "},
                              {49, "1 ZEVLON WARNING - poslední úspěšný běh před 49 h; "}}) {
    platforma_.ted = t0 + std::chrono::hours(30 + hodin);
    EXPECT_THAT(nagios({}), ::testing::StartsWith(radek));
  }
  // Off the network, a run that may wait for its chance ends without an error and fails
  // nothing: the last success stays, and only its age makes a warning.
  s_.Zapsat("program/Zevlon.ini", "[Server]\r\nAdresa=" + server_.Adresa() +
                                      "/aktualizace-online/\r\nJenNaSiti=1\r\n[Nastaveni]\r\n"
                                      "SlozkaDat=" +
                                      profil_ + "\r\n");
  platforma_.pripojeno = false;
  platforma_.ted = t0 + std::chrono::hours(31);
  const std::string chyby = s_.Cist("program/online_errors.log");
  EXPECT_EQ(Spustit(""), kNavratUspech);
  EXPECT_EQ(s_.Cist("program/online_errors.log"), chyby);
  EXPECT_EQ(Metriky(s_.Cist(prom), profil_)["zevlon_last_success_timestamp_seconds"], "1800108000");
  EXPECT_THAT(
      nagios({}),
      ::testing::AllOf(::testing::StartsWith("0 ZEVLON OK - poslední úspěšný běh před 1 h; "),
                       HasSubstr(": bez připojení | stari=3600s;")));
  platforma_.ted = t0 + std::chrono::hours(80);
  EXPECT_THAT(nagios({}),
              ::testing::StartsWith("1 ZEVLON WARNING - poslední úspěšný běh před 50 h"));
  // The check of the set-up says so, and finds nothing in the way.
  EXPECT_THAT(vystup([](std::FILE* f) { return Kontrola(f); }),
              ::testing::AllOf(::testing::StartsWith("0 "),
                               HasSubstr("není připojen k síti: běh bez obsluhy skončí")));
  platforma_.pripojeno = true;
  // A folder of its own for the metrics: root's alone, else none is written and the log says so;
  // nor behind a folder others may write, where they could put another in its place.
  ::chmod(s_.Vytvorit("sdilena/metriky").c_str(), 0755);
  ::chmod((s_ / "sdilena").c_str(), 0777);
  for (auto [slozka, prava] :
       {std::pair{"metriky", 0755}, {"metriky", 0777}, {"sdilena/metriky", 0}}) {
    if (prava) {
      std::filesystem::remove_all(s_ / "metriky");
      ::chmod(s_.Vytvorit("metriky").c_str(), static_cast<mode_t>(prava));
    }
    s_.Zapsat("program/Zevlon.ini", "[Server]\r\nAdresa=" + server_.Adresa() +
                                        "/aktualizace-online/\r\nSlozkaMetrik=" + (s_ / slozka) +
                                        "/\r\n[Nastaveni]\r\nSlozkaDat=" + profil_ + "\r\n");
    EXPECT_EQ(Spustit(""), kNavratUspech);
    EXPECT_EQ(test::Existuje(s_ / (slozka + ("/" + JmenoSouboruMetrik(profil_)))), prava == 0755)
        << slozka;
  }
  EXPECT_THAT(s_.Cist("program/online_errors.log"),
              HasSubstr("Metriky běhu se nepodařilo zapsat do " + (s_ / "metriky/")));
  s_.Zapsat("program/stav.json", "{\n  \"vysledek\": \"chyba\"\n}\n");
  EXPECT_THAT(nagios({}),
              ::testing::StartsWith("2 ZEVLON CRITICAL - žádný úspěšný běh není zaznamenán; "));
}

// A packaged build reads its options from the system's configuration folder, logs and
// locks in the system's folders and, since the package manager owns its program file,
// never copies itself to temp: it closes with the message itself.
TEST_F(MainTest, APackagedBuildKeepsItsFilesInTheSystemsFoldersAndHandsOverToNoCopy) {
  platforma_.balicek = true;
  platforma_.voleb = s_.Vytvorit("etc/zevlon");
  platforma_.logy = s_.Vytvorit("log/zevlon");
  platforma_.zamek = s_.Vytvorit("run");
  s_.Zapsat("etc/zevlon/Zevlon.ini",
            "[Server]\r\nAdresa=" + server_.Adresa() +
                "/aktualizace-online/\r\n[Nastaveni]\r\nSlozkaDat=" + profil_ + "\r\n");
  EXPECT_EQ(Spustit(""), kNavratUspech);
  ASSERT_EQ(setup_, std::vector<std::string>{s_ / "temp/download.ini"});
  EXPECT_THAT(Stazeno(), HasSubstr("SlozkaProfilu=" + profil_));
  EXPECT_TRUE(platforma_.spusteno.empty() && platforma_.spustenoNaTerminalu.empty());
  EXPECT_FALSE(test::Existuje(s_ / "temp/Zevlon"));
  EXPECT_EQ(Okno(), std::string(kStazeno) + "||Z|ceka 1");
  EXPECT_TRUE(test::Existuje(s_ / ("run/" + std::string(kSouborZamku))));
  EXPECT_FALSE(test::Existuje(s_ / ("program/" + std::string(kSouborZamku))));

  // Unattended as root, nothing unverified is installed: without a publisher's key (a key
  // whose name was mistyped is no key, and is named) the run ends before any request,
  // until the administrator accepts unverified releases.
  platforma_.uzivatel = "System";
  const std::size_t predKlicem = server_.Pozadavky().size();
  s_.Zapsat("etc/zevlon/Zevlon.ini", "[Server]\r\nAdresa=" + server_.Adresa() +
                                         "/aktualizace-online/\r\nVerejnyKlc=RWQ\r\n"
                                         "[Nastaveni]\r\nSlozkaDat=" +
                                         profil_ + "\r\n");
  EXPECT_EQ(Spustit(""), kNavratChyba);
  EXPECT_EQ(server_.Pozadavky().size(), predKlicem);
  EXPECT_THAT(s_.Cist("log/zevlon/online_errors.log"), HasSubstr("není nastaven veřejný klíč"));
  EXPECT_NE(s_.Cist("log/zevlon/Zevlon.log")
                .find("neznámý klíč VerejnyKlc (myslíte VerejnyKlic?), program jej nepoužívá."),
            std::string::npos);
  EXPECT_TRUE(setup_.empty());
  std::filesystem::remove(s_ / "log/zevlon/online_errors.log");
  ASSERT_TRUE(ini::ZapsatKlic(s_ / "etc/zevlon/Zevlon.ini", "Server", "BezOvereni", "1"));

  // Unattended, an error goes to the system's log folder.
  skript_ = {test::Telo("[Jine]\r\nX=1\r\n")};
  dotazu_ = 0;
  EXPECT_EQ(Spustit(""), kNavratChyba);
  ASSERT_TRUE(test::Existuje(s_ / "log/zevlon/online_errors.log"));
  EXPECT_THAT(s_.Cist("log/zevlon/online_errors.log"),
              HasSubstr("Nepodařilo se stáhnout informace o aktualizacích."));
  EXPECT_FALSE(test::Existuje(s_ / "program/online_errors.log"));

  // Root trusts the options only in a folder that nobody else may change.
  if (::geteuid() != 0) return;
  ::chmod((s_ / "etc/zevlon").c_str(), 0777);
  const std::size_t predtim = server_.Pozadavky().size();
  EXPECT_EQ(Spustit(""), kNavratChyba);
  EXPECT_THAT(s_.Cist("log/zevlon/online_errors.log"),
              HasSubstr("složka voleb '" + (s_ / "etc/zevlon") +
                        "' má právo zápisu pro skupinu nebo ostatní"));
  EXPECT_EQ(server_.Pozadavky().size(), predtim);
}

// Every section and key of the options that the program does not know is named, with the
// known one a slip of the hand would have meant; known names in any letter case are not. A
// key given twice is named with the value that counts (the first).
TEST(NeznameVolby, NameEveryUnknownSectionAndKeyWithTheNameItProbablyMeant) {
  test::Sandbox s;
  const std::string ini = s.Zapsat(
      "Zevlon.ini",
      "[server]\r\nADRESA=http://x/\r\nAdressa=http://y/\r\nVerejnyKlc=RW\r\n"
      "SoubeznaStahovani=4\r\nObnovaOdkazy=1\r\nDelty=0\r\nCokoliv=1\r\nadresa=http://z/\r\n"
      "[Sever]\r\nAdresa=z\r\n[Nastaveni]\r\n"
      "SlozkaDat=/d/\r\nCsa=02:00\r\n[Uloha]\r\nID=3\r\n[Ostatni]\r\n[Nastavení]\r\n");
  const std::string s0 = "Soubor voleb " + ini;
  EXPECT_EQ(NeznameVolby(ini),
            (std::vector<std::string>{
                s0 + " obsahuje v sekci [Server] neznámý klíč Adressa (myslíte Adresa?), program "
                     "jej nepoužívá.",
                s0 + " obsahuje v sekci [Server] neznámý klíč VerejnyKlc (myslíte VerejnyKlic?), "
                     "program jej nepoužívá.",
                s0 + " obsahuje v sekci [Server] neznámý klíč Cokoliv, program jej nepoužívá.",
                s0 + " obsahuje v sekci [Server] klíč adresa podruhé, program použije jeho první "
                     "hodnotu.",
                s0 + " obsahuje neznámou sekci [Sever] (myslíte [Server]?), program ji nepoužívá.",
                s0 + " obsahuje v sekci [Nastaveni] neznámý klíč Csa (myslíte Cas?), program jej "
                     "nepoužívá.",
                s0 + " obsahuje neznámou sekci [Ostatni], program ji nepoužívá.",
                s0 + " obsahuje neznámou sekci [Nastavení] (myslíte [Nastaveni]?), program ji "
                     "nepoužívá.",
            }));
  EXPECT_TRUE(NeznameVolby(s / "chybi.ini").empty());
}

// A user name and password in the site's address never reach the message box or the
// window. (That they are sent, and kept out of the logs and the output: the whole runs
// of root.)
TEST_F(MainTest, CredentialsInTheSiteAddressAreNeverShown) {
  // A site that cannot be reached: its address is part of the description.
  Volby(profil_, "http://uzivatel:TajneHeslo@127.0.0.1:1");
  EXPECT_EQ(Spustit("", {mb::kIdStorno}), kNavratChyba);
  EXPECT_THAT(Zprava(), HasSubstr("http://127.0.0.1:1/aktualizace-online/download.ini"));
  EXPECT_EQ(Zprava().find("TajneHeslo"), std::string::npos) << Zprava();
  EXPECT_EQ(Okno().find("TajneHeslo"), std::string::npos) << Okno();
}

// In a temp folder shared with others, whose private subfolder's name someone else took,
// the run works in a fresh folder beside it. The copy handed over to lies in that folder,
// so the folder stays when this run ends; the copy removes it when it closes. (The rules
// of what counts as such a folder: the private temp folder's own tests.)
TEST_F(MainTest, FreshFolderOfTheRunGoesToTheCopyThatRemovesItWhenItCloses) {
  namespace fs = std::filesystem;
  ::chmod(platforma_.temp.c_str(), 01777);
  const std::string vlastni = "zevlon-" + std::to_string(::geteuid());
  fs::create_directory_symlink(s_.Vytvorit("jinde"), s_ / ("temp/" + vlastni));
  Volby(profil_);
  EXPECT_EQ(Spustit(""), kNavratUspech);
  ASSERT_EQ(platforma_.spusteno.size(), 1u);
  const std::string kopie = platforma_.spusteno[0].first;
  const std::string slozka = kopie.substr(0, kopie.rfind('/'));
  EXPECT_TRUE(
      std::regex_match(kopie, std::regex(s_ / ("temp/" + vlastni + "\\.[A-Za-z0-9]{6}/Zevlon"))))
      << kopie;
  EXPECT_EQ(platforma_.spusteno[0].second, std::vector<std::string>{"Hotovo"});
  EXPECT_EQ(setup_, std::vector<std::string>{slozka + "/download.ini"});
  EXPECT_EQ(test::CistSoubor(kopie), "#!program");
  EXPECT_EQ(test::Stav(slozka).st_mode & 07777, 0700u);
  EXPECT_TRUE(fs::is_empty(s_ / "jinde"));

  // The copy with "Hotovo" takes its folder over: the Options button goes, and so does
  // the folder when the window closes.
  platforma_.program = kopie;
  EXPECT_EQ(Spustit("Hotovo"), kNavratUspech);
  EXPECT_EQ(Okno(), std::string(kStazeno) + "||Z|ceka 1");
  EXPECT_TRUE(ui_->moznostiSkryty);
  EXPECT_FALSE(fs::exists(slozka));
}

// A machine's place in the waves of a release: the first 8 bytes of SHA-256(identity + "\n" +
// release), big-endian, modulo 100 (known answers of another implementation), stable for a
// machine and release and different between releases.
TEST(MistoNasazeni, DrawnFromTheIdentityAndTheRelease) {
  for (auto [identita, vydani, misto] :
       {std::tuple{"3d1219c7c4c5404aaa1f6d2a48adfda4", "20141231", 52},
        {"3d1219c7c4c5404aaa1f6d2a48adfda4", "20150115", 8},
        {"pobocka-brno", "20140331", 4},
        {"pobocka-brno", "20140401", 63},
        {"", "20141231", 69}})
    EXPECT_EQ(MistoNasazeni(identita, vydani), misto) << identita << " " << vydani;
}

// The identity: the office's group, else the machine-id, else a random value that the record
// place keeps for the next runs, the user's alone (a link in its place is replaced).
TEST_F(MainTest, TheMachinesIdentityIsTheGroupTheMachineIdOrAValueKeptInTheRecordPlace) {
  platforma_.zaznamy = s_.Vytvorit("zaznamy");
  std::filesystem::create_symlink(s_.Zapsat("cizi", "x\n"), s_ / "zaznamy/identita_stroje");
  EXPECT_EQ(IdentitaStroje(s_.Zapsat("machine-id", "0123456789abcdef0123456789abcdef\n")),
            "0123456789abcdef0123456789abcdef");
  const std::string vlastni = IdentitaStroje(s_ / "chybi");
  EXPECT_EQ(vlastni.size(), 32u);
  EXPECT_EQ(s_.Cist("zaznamy/identita_stroje"), vlastni + "\n");
  EXPECT_EQ(test::Stav(s_ / "zaznamy/identita_stroje").st_mode & 07777, 0600u);
  EXPECT_EQ(IdentitaStroje(s_ / "chybi"), vlastni);
  EXPECT_EQ(s_.Cist("cizi"), "x\n");
  Volby(profil_);
  ASSERT_TRUE(
      ini::ZapsatKlic(s_ / "program/Zevlon.ini", "Server", "SkupinaNasazeni", "pobocka-brno"));
  EXPECT_EQ(IdentitaStroje(s_ / "machine-id"), "pobocka-brno");
}

// An unattended run installs a release of the site only when the machine's place is below the
// wave ("Nasazeni", missing: all, unreadable: none); otherwise it ends as a success that says the
// wave. A run a person started installs at once, after saying so. The group's place for 20140331
// is 4.
TEST_F(MainTest, AnUnattendedRunInstallsOnlyInItsWaveAndAPersonsRunAtOnce) {
  Volby(profil_);
  ASSERT_TRUE(
      ini::ZapsatKlic(s_ / "program/Zevlon.ini", "Server", "SkupinaNasazeni", "pobocka-brno"));
  platforma_.uzivatel = "SYSTEM";
  for (auto [vlna, instaluje] : {std::pair{"", true},
                                 {"Nasazeni=100\r\n", true},
                                 {"Nasazeni=5\r\n", true},
                                 {"Nasazeni=4\r\n", false},
                                 {"Nasazeni=-1\r\n", false},  // unreadable: not yet
                                 {"Nasazeni=50 %\r\n", false},
                                 {"Nasazeni=0\r\n", false}}) {
    dalsi_ = vlna;
    EXPECT_EQ(Spustit(""), kNavratUspech) << vlna;
    EXPECT_EQ(setup_.size(), instaluje ? 1u : 0u) << vlna;
  }
  const std::string log = s_.Cist("program/Zevlon.log");
  EXPECT_THAT(log.substr(log.rfind("\tBěh\t")),
              HasSubstr("\todloženo, vlna nasazení 0 %\tnávratový kód 0"));
  // Handed over on the command line by the updater that decided: past its wave.
  s_.Zapsat("temp/predane.ini",
            "[Merko]\r\nRelease=20140331\r\nNasazeni=0\r\nSlozkaProfilu=" + profil_ + "\r\n");
  EXPECT_EQ(Spustit(s_ / "temp/predane.ini"), kNavratUspech);
  EXPECT_EQ(setup_.size(), 1u);
  platforma_.uzivatel = "tester";
  EXPECT_EQ(Spustit(""), kNavratUspech);
  EXPECT_EQ(setup_.size(), 1u);
  EXPECT_THAT(Zprava(), HasSubstr("(vlna nasazení 0 %)"));
}

}  // namespace
}  // namespace zevlon
