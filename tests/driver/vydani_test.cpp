#include "driver/vydani.h"

#include <gtest/gtest.h>

#include "common/chyba.h"
#include "driver/stav.h"
#include "support/falesna_platforma.h"
#include "support/falesne_ui.h"
#include "support/sandbox.h"
#include "ui/volba.h"

namespace zevlon {
namespace {

using test::Sandbox;

TEST(PorovnatVydani, LeadingNumberWithBlanksSkippedAndOneDecimalPoint) {
  EXPECT_EQ(PorovnatVydani("20140331", "20140301"), 1);
  EXPECT_EQ(PorovnatVydani("20140331a", "20140331"), 0);
  EXPECT_EQ(PorovnatVydani("12.5", "12.10"), 1);
  EXPECT_EQ(PorovnatVydani("12.50", "12.5"), 0);
  EXPECT_EQ(PorovnatVydani(" 2014 0331", "20140331"), 0);
  EXPECT_EQ(PorovnatVydani("2014\t03\n31", "20140331"), 0);
  EXPECT_EQ(PorovnatVydani("1.2.3", "1.2"), 0);  // a second "." ends the number
  EXPECT_EQ(PorovnatVydani("", "0"), 0);
  EXPECT_EQ(PorovnatVydani("abc", ""), 0);
  EXPECT_EQ(PorovnatVydani("", "1"), -1);
  EXPECT_EQ(PorovnatVydani("007", "7"), 0);
  EXPECT_EQ(PorovnatVydani("99999999999999999999", "99999999999999999998"), 1);  // exact
  EXPECT_EQ(PorovnatVydani(".5", "0.4"), 1);
}

TEST(HostitelAdresy, TakesTheHostOfAnAddress) {
  EXPECT_EQ(HostitelAdresy("http://127.0.0.1:8080/aktualizace-online/"), "127.0.0.1");
  EXPECT_EQ(HostitelAdresy("https://uzivatel:heslo@www.dunmor.cz/a"), "www.dunmor.cz");
  EXPECT_EQ(HostitelAdresy("http://[::1]:80/"), "[::1]");
  EXPECT_EQ(HostitelAdresy("http://localhost"), "localhost");
}

class VyberProfilu : public ::testing::Test {
 protected:
  void SetUp() override {
    RezimSystem = false;
    platforma_.registr = s_ / "registry.reg";
  }
  void TearDown() override { RezimSystem = false; }

  void Instalace(const std::vector<std::pair<std::string, std::string>>& profily12,
                 const std::vector<std::pair<std::string, std::string>>& profily14 = {}) {
    std::string reg = "REGEDIT4\r\n";
    auto verze = [&](const char* v, const std::vector<std::pair<std::string, std::string>>& p) {
      std::string m = std::string("m") + v;
      reg += std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dunmor\\Merko\\") + v +
             ".0\\Aplikace]\r\n\"Slozka_Merka\"=\"" + (s_ / m) + "\"\r\n";
      std::string ini = "[Profily]\r\n";
      for (auto& [jmeno, vydani] : p) {
        s_.Zapsat("data/" + jmeno + "/Merko.ini",
                  vydani.empty() ? "" : "[Merko]\r\nRelease=" + vydani + "\r\n");
        ini += jmeno + "=" + (s_ / "data/" + jmeno) + "\r\n";
      }
      s_.Zapsat(m + "/Merko.ini", ini);
    };
    verze("12", profily12);
    if (!profily14.empty()) verze("14", profily14);
    s_.Zapsat("registry.reg", reg);
  }

  Sandbox s_;
  test::FalesnaPlatforma platforma_;
  test::FalesneUi ui_;
};

TEST_F(VyberProfilu, CurrentProfileIsReportedAndAnOlderOneIsOffered) {
  Instalace({{"Aktualni", "20140331"}, {"Stary", "20140301"}});
  ui_.odpovediVoleb = {1};
  VolbaProfilu v = VybratProfil("20140331");
  EXPECT_EQ(v.druh, VolbaProfilu::Druh::kSlozka);
  EXPECT_EQ(v.slozka, s_ / "data/Stary/");

  ASSERT_EQ(ui_.zpravy.size(), 1u);
  EXPECT_EQ(ui_.zpravy[0].text, "Vydání v profilu Aktualni  20140331 je aktuální.");
  EXPECT_EQ(ui_.zpravy[0].styl, mb::kInformace | mb::kSystemoveModalni);
  ASSERT_EQ(ui_.volby.size(), 1u);
  EXPECT_EQ(ui_.volby[0].zprava,
            "Aktualizovat Merko v profilu Stary?@Vydání v profilu 20140301. Na internetu je "
            "vydání 20140331.");
  EXPECT_EQ(ui_.volby[0].volby, "Ano - stáhnout aktualizaci;Ne - nyní nestahovat");
  EXPECT_EQ(ui_.volby[0].titulek, "");
}

TEST_F(VyberProfilu, NewerProfileWarnsAndMissingReleaseCountsAsZero) {
  Instalace({{"Novy", "20150101"}, {"BezVydani", ""}});
  ui_.odpovediVoleb = {2};  // Ne
  VolbaProfilu v = VybratProfil("20140331");
  EXPECT_EQ(v.druh, VolbaProfilu::Druh::kZadna);
  ASSERT_EQ(ui_.zpravy.size(), 1u);
  EXPECT_EQ(ui_.zpravy[0].text,
            "Vydání v profilu Novy je novější než vydání na internetu. \r\nVydání v profilu: "
            "20150101\r\nNa internetu je vydání: 20140331");
  EXPECT_EQ(ui_.zpravy[0].styl, mb::kVykricnik | mb::kSystemoveModalni);
  EXPECT_EQ(ui_.volby.size(), 1u);  // the profile without a release was offered
}

TEST_F(VyberProfilu, ClosingTheDialogCancelsAndUnattendedRunsNeverPick) {
  Instalace({{"A", "1"}, {"B", "1"}});
  ui_.odpovediVoleb = {0};
  EXPECT_EQ(VybratProfil("2").druh, VolbaProfilu::Druh::kZruseno);
  EXPECT_EQ(ui_.volby.size(), 1u);

  RezimSystem = true;
  EXPECT_EQ(VybratProfil("2").druh, VolbaProfilu::Druh::kZadna);
  EXPECT_EQ(ui_.volby.size(), 1u);
}

TEST_F(VyberProfilu, Version14AloneOffersNothingAndNoProfileAtAllRaises) {
  Instalace({}, {{"Jen14", "1"}});
  EXPECT_EQ(VybratProfil("2").druh, VolbaProfilu::Druh::kZadna);
  EXPECT_TRUE(ui_.volby.empty());

  s_.Zapsat("m14/Merko.ini", "[Profily]\r\n");
  try {
    VybratProfil("2");
    FAIL();
  } catch (const Chyba& c) {
    EXPECT_EQ(c.Popis(),
              "Nepodařilo se nalézt složku aplikací Dunmor Merko na cestě " + (s_ / "m14"));
  }
}

TEST_F(VyberProfilu, DataStructureWarningOnlyForOlderProfilesAndAttendedRuns) {
  Instalace({{"P", "20140101"}});
  std::string ini = s_.Zapsat(
      "download.ini", "[Merko]\r\nRelease=20140331\r\nReleaseZmenyDat=20140201\r\nSlozkaProfilu=" +
                          (s_ / "data/P/") + "\r\n");
  ui_.odpovedi = {mb::kIdNe, mb::kIdAno};
  EXPECT_FALSE(VarovaniZmenyDat(ini));
  EXPECT_TRUE(VarovaniZmenyDat(ini));
  ASSERT_EQ(ui_.zpravy.size(), 2u);
  EXPECT_EQ(ui_.zpravy[0].styl, mb::kAnoNe | mb::kVykricnik | mb::kSystemoveModalni);
  EXPECT_NE(ui_.zpravy[0].text.find("obsahuje změnu datové struktury"), std::string::npos);
  EXPECT_NE(ui_.zpravy[0].text.find("\r\n\r\nPřejte si pokračovat ve stahování aktualizace?"),
            std::string::npos);

  RezimSystem = true;
  EXPECT_TRUE(VarovaniZmenyDat(ini));
  RezimSystem = false;
  s_.Zapsat("data/P/Merko.ini", "[Merko]\r\nRelease=20140201\r\n");  // already past the change
  EXPECT_TRUE(VarovaniZmenyDat(ini));
  std::string bez = s_.Zapsat("bez.ini", "[Merko]\r\nRelease=20140331\r\n");
  EXPECT_TRUE(VarovaniZmenyDat(bez));
  EXPECT_EQ(ui_.zpravy.size(), 2u);
}

TEST(ModelVolby, MessageRowsTitleAndTheTickedBoxResult) {
  ParametryVolby p;
  p.zprava = "Hlavní@Vedlejší";
  p.volby = "Ano - stáhnout@druhý řádek@třetí;Ne";
  ModelVolby m(p);
  EXPECT_EQ(m.hlavniInstrukce, "Hlavní");
  EXPECT_EQ(m.sekundarniInstrukce, "Vedlejší");
  EXPECT_EQ(m.titulek, "Dunmor Merko");
  ASSERT_EQ(m.radky.size(), 2u);
  EXPECT_EQ(m.radky[0][2], "třetí");
  EXPECT_EQ(m.radky[1][0], "Ne");
  EXPECT_EQ(m.radky[1][1], "");
  EXPECT_FALSE(m.zaskrtavatkoViditelne);
  EXPECT_EQ(m.Vysledek(), 0);

  p.zprava = "a@b@c";
  p.volby = "jediná";
  p.titulek = "Titul";
  p.textZaskrtavatka = "Pamatovat";
  p.zaskrtnuto = true;
  ModelVolby d(p);
  EXPECT_EQ(d.hlavniInstrukce, "a");
  EXPECT_EQ(d.sekundarniInstrukce, "");
  EXPECT_EQ(d.titulek, "Titul");
  EXPECT_EQ(d.radky.size(), 1u);
  EXPECT_EQ(d.Vysledek(), 10);
  d.Zvolit(2);
  EXPECT_EQ(d.Vysledek(), 12);
  d.zaskrtnuto = false;
  EXPECT_EQ(d.Vysledek(), 2);
}

TEST(ZobrazVolbu, UnattendedAnswersTheDefaultWithoutAsking) {
  test::FalesneUi ui;
  ui.odpovediVoleb = {2};
  RezimSystem = true;
  EXPECT_EQ(ZobrazVolbu(ParametryVolby{}, 7), 7);
  RezimSystem = false;
  EXPECT_EQ(ZobrazVolbu(ParametryVolby{}, 7), 2);
  EXPECT_EQ(ui.volby.size(), 1u);
}

}  // namespace
}  // namespace zevlon
