#include "driver/vydani.h"

#include <gtest/gtest.h>

#include "common/chyba.h"
#include "driver/profily.h"
#include "driver/stav.h"
#include "support/falesna_platforma.h"
#include "support/falesne_ui.h"
#include "support/sandbox.h"
#include "ui/volba.h"

namespace zevlon {
namespace {

TEST(PorovnatVydani, LeadingNumberWithBlanksSkippedAndOneDecimalPoint) {
  // A second "." ends the number; long numbers compare exactly.
  using Dvojice = std::pair<const char*, const char*>;
  const Dvojice kStejna[] = {{"20140331a", "20140331"},  {"12.50", "12.5"}, {"1.2.3", "1.2"},
                             {" 2014 0331", "20140331"}, {"abc", "0"},      {"007", "7"}};
  const Dvojice kNovejsi[] = {{"20140331", "20140301"},
                              {"12.5", "12.10"},
                              {".5", "0.4"},
                              {"1", "0"},
                              {"1", "abc"},
                              {"0.1", "0"}};
  for (const auto& [a, b] : kStejna)
    EXPECT_EQ(PorovnatVydani(a, b), 0) << a << " = " << b;
  for (const auto& [a, b] : kNovejsi) {
    EXPECT_EQ(PorovnatVydani(a, b), 1) << a << " > " << b;
    EXPECT_EQ(PorovnatVydani(b, a), -1) << b << " < " << a;
  }
  EXPECT_EQ(PorovnatVydani("2014\t03\n31", "20140331"), 0);
  EXPECT_EQ(PorovnatVydani("", "0"), 0);
  EXPECT_EQ(PorovnatVydani("", "1"), -1);
  EXPECT_EQ(PorovnatVydani("99999999999999999999", "99999999999999999998"), 1);
  EXPECT_EQ(HostitelAdresy("http://127.0.0.1:8080/aktualizace-online/"), "127.0.0.1");
  EXPECT_EQ(HostitelAdresy("https://uzivatel:heslo@www.dunmor.cz/a"), "www.dunmor.cz");
  EXPECT_EQ(HostitelAdresy("http://[::1]:80/"), "[::1]");
  EXPECT_EQ(HostitelAdresy("http://localhost"), "localhost");
}

using Profily = std::vector<std::pair<std::string, std::string>>;  // name, release ("": none)

class ProfilyTest : public ::testing::Test {
 protected:
  void SetUp() override { platforma_.registr = s_ / "registry.reg"; }
  void TearDown() override { RezimSystem = false; }

  // The registry naming m12 and m14 as the application folders of the versions given,
  // each suite INI listing its profiles (folders data/<name>) and each profile's INI.
  void Instalace(const std::optional<Profily>& p12, const std::optional<Profily>& p14 = {}) {
    std::string reg = "REGEDIT4\r\n";
    for (const auto& [verze, profily] : {std::pair{"12", &p12}, std::pair{"14", &p14}}) {
      if (!*profily) continue;
      const std::string m = std::string("m") + verze;
      reg += std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dunmor\\Merko\\") + verze +
             ".0\\Aplikace]\r\n\"Slozka_Merka\"=\"" + (s_ / m) + "\"\r\n";
      std::string ini = "[Profily]\r\n";
      for (const auto& [jmeno, vydani] : **profily) {
        s_.Zapsat("data/" + jmeno + "/Merko.ini",
                  vydani.empty() ? "" : "[Merko]\r\nRelease=" + vydani + "\r\n");
        ini += jmeno + "=" + Data(jmeno) + "\r\n";
      }
      s_.Zapsat(m + "/Merko.ini", ini);
    }
    s_.Zapsat("registry.reg", reg);
  }
  std::string Data(const std::string& jmeno) const { return s_ / ("data/" + jmeno); }
  static std::vector<std::string> Seznam() {
    std::vector<std::string> out;
    for (auto& p : SeznamProfilu())
      out.push_back(p.hodnota->SlozkaDat + "|" + p.hodnota->Nazev + "|" + p.hodnota->Vydani);
    return out;
  }

  test::Sandbox s_;
  test::FalesnaPlatforma platforma_;
  test::FalesneUi ui_;
};

TEST_F(ProfilyTest, ListTakesEachDataFolderOnceVersion12First) {
  Instalace(Profily{{"A", "20140301"}, {"B", ""}}, Profily{{"C", "20131201"}});
  s_.Zapsat("m12/Merko.ini",
            "[Profily]\r\nStara A=" + Data("A") + "\r\nPrázdný=\r\nB=" + Data("B") + "/\r\n");
  s_.Zapsat("m14/Merko.ini", "[Profily]\r\nNova A=" + Data("A") + "/\r\nC=" + Data("C") + "\r\n");
  EXPECT_EQ(Seznam(), (std::vector<std::string>{Data("A/|Stara A|20140301"), Data("B/|B|"),
                                                Data("C/|C|20131201")}));

  Instalace(std::nullopt, Profily{{"A", "20140301"}});
  EXPECT_EQ(SlozkaAplikace(kKlicMerko14), s_ / "m14/");
  EXPECT_EQ(SlozkaAplikace(kKlicMerko12), "");
  EXPECT_EQ(Seznam(), std::vector<std::string>{Data("A/|A|20140301")});

  Instalace(Profily{});
  try {
    SeznamProfilu();
    ADD_FAILURE() << "no error";
  } catch (const Chyba& c) {
    EXPECT_EQ(c.Popis(), "Nepodařilo se nalézt složku aplikací Dunmor Merko.");
  }
  s_.Zapsat("registry.reg", "nesmysl \x01\x02");
  EXPECT_THROW(SeznamProfilu(), Chyba);
}

TEST_F(ProfilyTest, RegistryValuesAsText) {
  s_.Zapsat("registry.reg",
            "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\r\n\"Cislo\"=dword:00000005\r\n"
            "\"Text\"=\"  /opt/merko  \"\r\n\"Binarni\"=hex:01,02\r\n");
  EXPECT_EQ(CistRegistr(kKoren, "SOFTWARE\\Test", "Cislo"), "5");
  EXPECT_EQ(CistRegistr(kKoren, "software\\test", "TEXT"), "/opt/merko");
  EXPECT_EQ(CistRegistr(kKoren, "SOFTWARE\\Test", "Binarni"), "");
  EXPECT_EQ(CistRegistr(kKoren, "SOFTWARE\\Test", "Chybi"), "");
}

TEST_F(ProfilyTest, ChoiceReportsCurrentAndNewerProfilesAndOffersOlderOnes) {
  Instalace(Profily{
      {"Aktualni", "20140331"}, {"Novy", "20150101"}, {"BezVydani", ""}, {"Stary", "20140301"}});
  ui_.odpovediVoleb = {2, 1};  // Ne for the profile without a release, Ano for the old one
  VolbaProfilu v = VybratProfil("20140331");
  EXPECT_EQ(v.druh, VolbaProfilu::Druh::kSlozka);
  EXPECT_EQ(v.slozka, Data("Stary/"));
  ASSERT_EQ(ui_.zpravy.size(), 2u);
  EXPECT_EQ(ui_.zpravy[0].text, "Vydání v profilu Aktualni  20140331 je aktuální.");
  EXPECT_EQ(ui_.zpravy[0].styl, mb::kInformace | mb::kSystemoveModalni);
  EXPECT_EQ(ui_.zpravy[1].text,
            "Vydání v profilu Novy je novější než vydání na internetu. \r\nVydání v profilu: "
            "20150101\r\nNa internetu je vydání: 20140331");
  EXPECT_EQ(ui_.zpravy[1].styl, mb::kVykricnik | mb::kSystemoveModalni);
  ASSERT_EQ(ui_.volby.size(), 2u);
  EXPECT_EQ(ui_.volby[1].zprava,
            "Aktualizovat Merko v profilu Stary?@Vydání v profilu 20140301. Na internetu je "
            "vydání 20140331.");
  EXPECT_EQ(ui_.volby[1].volby, "Ano - stáhnout aktualizaci;Ne - nyní nestahovat");
  EXPECT_EQ(ui_.volby[1].titulek, "");

  ui_.odpovediVoleb = {2, 2};
  EXPECT_EQ(VybratProfil("20140331").druh, VolbaProfilu::Druh::kZadna);
  ui_.odpovediVoleb = {0};  // the dialog closed
  EXPECT_EQ(VybratProfil("20140331").druh, VolbaProfilu::Druh::kZruseno);
  EXPECT_EQ(ui_.volby.size(), 5u);
  RezimSystem = true;  // unattended runs never pick
  EXPECT_EQ(VybratProfil("20140331").druh, VolbaProfilu::Druh::kZadna);
  EXPECT_EQ(ui_.volby.size(), 5u);
}

TEST_F(ProfilyTest, Version14AloneOffersNothingAndNoProfileAtAllRaises) {
  Instalace(std::nullopt, Profily{{"Jen14", "1"}});
  EXPECT_EQ(VybratProfil("2").druh, VolbaProfilu::Druh::kZadna);
  EXPECT_TRUE(ui_.volby.empty());

  s_.Zapsat("m14/Merko.ini", "[Profily]\r\n");
  try {
    VybratProfil("2");
    ADD_FAILURE() << "no error";
  } catch (const Chyba& c) {
    EXPECT_EQ(c.Popis(),
              "Nepodařilo se nalézt složku aplikací Dunmor Merko na cestě " + (s_ / "m14"));
  }
}

TEST_F(ProfilyTest, DataStructureWarningOnlyForOlderProfilesAndAttendedRuns) {
  Instalace(Profily{{"P", "20140101"}});
  std::string ini = s_.Zapsat(
      "download.ini", "[Merko]\r\nRelease=20140331\r\nReleaseZmenyDat=20140201\r\nSlozkaProfilu=" +
                          Data("P/") + "\r\n");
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
  EXPECT_TRUE(VarovaniZmenyDat(s_.Zapsat("bez.ini", "[Merko]\r\nRelease=20140331\r\n")));
  EXPECT_EQ(ui_.zpravy.size(), 2u);
}

// The dialog as text: main|secondary instruction|title|rows (";" between rows, "/"
// between a row's lines).
std::string Text(const ModelVolby& m) {
  std::string radky;
  for (const auto& r : m.radky)
    radky += (radky.empty() ? "" : ";") + r[0] + "/" + r[1] + "/" + r[2];
  return m.hlavniInstrukce + "|" + m.sekundarniInstrukce + "|" + m.titulek + "|" + radky;
}

TEST(ModelVolby, MessageRowsTitleTheTickedBoxResultAndTheUnattendedDefault) {
  ParametryVolby p;
  p.zprava = "Hlavní@Vedlejší";
  p.volby = "Ano - stáhnout@druhý řádek@třetí;Ne";
  ModelVolby m(p);
  EXPECT_EQ(Text(m), "Hlavní|Vedlejší|Dunmor Merko|Ano - stáhnout/druhý řádek/třetí;Ne//");
  EXPECT_FALSE(m.zaskrtavatkoViditelne);
  EXPECT_EQ(m.Vysledek(), 0);

  p = {"a@b@c", "Titul", "jediná", "", 0, "Pamatovat", true};
  ModelVolby d(p);
  EXPECT_EQ(Text(d), "a||Titul|jediná//");
  EXPECT_EQ(d.Vysledek(), 10);  // the ticked box adds 10
  d.Zvolit(2);
  EXPECT_EQ(d.Vysledek(), 12);
  d.zaskrtnuto = false;
  EXPECT_EQ(d.Vysledek(), 2);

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
