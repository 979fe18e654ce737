// Whole runs of the real Zevlon against a site that Debian's nginx serves over https with
// HTTP/2, as a publisher would serve it: every download of a run shares one connection,
// and a connection lost in the middle of a large package costs only the rest of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "e2e/pripravka.h"
#include "support/archivy.h"
#include "support/http_server.h"
#include "support/nginx.h"
#include "support/prostrednik.h"

namespace zevlon {
namespace {

using test::Cesty;

class Nginx : public test::CelyBeh {
 protected:
  void SetUp() override {
    if (!test::TestNginx::Nainstalovan())
      GTEST_SKIP() << test::TestNginx::kProgram << " is not installed (Debian package nginx)";
    test::CelyBeh::SetUp();
    nginx_.emplace(s_ / "www", s_ / "nginx");
    prostredi_ = {"SSL_CERT_FILE=" + nginx_->Certifikat()};
  }
  // The release published for a site at this address (nginx's own, or a relay's).
  void PublikovatNa(const std::string& adresa, const std::string& vydani) {
    web_ = adresa + "/aktualizace-online/";
    Volby();
    Publikovat(vydani);
  }
  // Small modules beside the release's Merko.
  void Moduly(int pocet) {
    for (int i = 0; i < pocet; ++i)
      s_.Zapsat("vydani/Setup/Merko/moduly/m" + std::to_string(i) + ".dll",
                "modul " + std::to_string(i) + std::string(2000 + 100 * i, 'm'));
  }
  // The installation renewed, its program folder exactly as published.
  void Obnoveno() {
    test::CelyBeh::Obnoveno();
    EXPECT_EQ(test::CistStrom(profil_ + "Setup/Merko"), test::CistStrom(s_ / "vydani/Setup/Merko"));
  }
  // nginx's record of the run, complete once nginx has stopped.
  std::vector<test::ZaznamNginx> Zaznamy() {
    nginx_->Zastavit();
    return nginx_->Zaznamy();
  }

  std::optional<test::TestNginx> nginx_;
};

constexpr const char* kWeb = "/aktualizace-online/";

// The office's cache as the package ships it, in front of the publisher's nginx: its port,
// the vendor's address, its cache folder and the certificate it trusts put in.
class Mezipamet : public Nginx {
 protected:
  void SetUp() override {
    Nginx::SetUp();
    if (IsSkipped()) return;
    s_.Vytvorit("klice");
    klic_ = test::KlicMinisign(s_, "vydavatel");
    std::string k = test::CistSoubor(std::string(ZEVLON_ZDROJE) + "/balicek/zevlon-mezipamet.conf");
    for (auto [co, cim] :
         {std::pair<std::string, std::string>{"listen 8080;", "listen 127.0.0.1:@P;"},
          {"https://aktualizace.dunmor.cz", nginx_->Adresa()},
          {"/var/cache/nginx/zevlon", s_ / "mezipamet"},
          {"/etc/ssl/certs/ca-certificates.crt", nginx_->Certifikat()}})
      for (std::size_t i; (i = k.find(co)) != std::string::npos;)
        k.replace(i, co.size(), cim);
    std::string server = k.substr(k.find("proxy_cache_path"));
    for (std::size_t i; (i = server.find('#')) != std::string::npos;)
      server.erase(i, server.find('\n', i) - i);
    zrcadlo_.emplace("", s_ / "zrcadlo", server);
  }
  // Signed by the vendor, read through the mirror at this address.
  void Zrcadlit(const std::string& zrcadlo, bool klic = true) {
    web_ = nginx_->Adresa() + kWeb;
    Volby((klic ? "VerejnyKlic=" + klic_ + "\r\n" : std::string()) + "Zrcadlo=" + zrcadlo + "\r\n");
    Publikovat("20141231", {"--klic", s_ / "klice/vydavatel.key"});
  }
  // The vendor's requests since the last look, below the site (nginx writes each line as
  // the request ends).
  std::multiset<std::string> UVydavatele() {
    std::multiset<std::string> c;
    const auto z = nginx_->Zaznamy();
    for (; videnoVydavatelem_ < z.size(); ++videnoVydavatelem_)
      c.insert(z[videnoVydavatelem_].cesta.substr(std::string(kWeb).size()));
    return c;
  }
  std::size_t RadkuZrcadla() {
    const std::string log = test::LogProgramu(s_, "Zevlon.log");
    std::size_t n = 0;
    for (std::size_t i = 0; (i = log.find("Zrcadlo ", i)) != std::string::npos; ++i)
      ++n;
    return n;
  }

  std::string klic_;
  std::optional<test::TestNginx> zrcadlo_;
  std::size_t videnoVydavatelem_ = 0;
};

// The second run of the office takes every package from the cache: the vendor serves only
// the release information and its signature.
TEST_F(Mezipamet, SecondRunTakesEveryPackageFromTheCache) {
  Moduly(5);
  Zrcadlit("http://127.0.0.1:" + std::to_string(zrcadlo_->Port()) + kWeb);
  for (int beh = 1; beh <= 2; ++beh) {
    Instalace();
    const auto v = Spustit();
    ASSERT_EQ(v.kod, 0) << beh << v.vystup << Chyby();
    Obnoveno();
    EXPECT_EQ(Chyby(), "");
    EXPECT_EQ(RadkuZrcadla(), 0u) << test::LogProgramu(s_, "Zevlon.log");
    if (beh == 1) continue;
    std::multiset<std::string> vydavatel;
    for (const auto& z : nginx_->Zaznamy())
      vydavatel.insert(z.cesta.substr(std::string(kWeb).size()));
    // The first run's packages came from the vendor once each, through the cache.
    EXPECT_EQ(vydavatel.count("download.ini"), 2u);
    EXPECT_EQ(vydavatel.count("download.ini.minisig"), 2u);
    std::size_t balicku = 0;
    for (const auto& c : vydavatel)
      if (c.starts_with("vydani/")) {
        ++balicku;
        EXPECT_EQ(vydavatel.count(c), 1u) << c;
      }
    EXPECT_EQ(balicku + 4, vydavatel.size());
    std::size_t zeZrcadla = 0;
    for (const auto& z : zrcadlo_->Zaznamy())
      zeZrcadla += z.cesta.starts_with(std::string(kWeb) + "vydani/") && z.status == 200;
    EXPECT_EQ(zeZrcadla, 2 * balicku);
  }
  // The check asks the mirror as a run would, and names one that does not answer.
  for (bool zije : {true, false}) {
    if (!zije) zrcadlo_->Zastavit();
    const auto v = test::Spustit({s_ / "program/Zevlon", "--kontrola"}, Prostredi());
    EXPECT_EQ(v.vystup.find("  zrcadlo http://127.0.0.1:") != std::string::npos, zije) << v.vystup;
    EXPECT_EQ(v.vystup.find("Varování: Zrcadlo http://127.0.0.1:") != std::string::npos, !zije)
        << v.vystup;
  }
}

// A mirror that fails for a file is left for the rest of the run: that file and the rest
// come from the vendor, Zevlon.log says so once (without the mirror's password), and the
// installation is the vendor's release. An http mirror of an https site needs the key.
TEST_F(Mezipamet, FailingMirrorFallsBackToTheVendor) {
  struct Pripad {
    const char* nazev;
    bool klic;
    // The mirror's answer for a file of the release (`n`: the mirror's requests so far).
    std::function<test::OdpovedTestu(const std::string& cesta, int n, test::OdpovedTestu o)>
        zrcadlo;
  };
  const std::string spatny = s_ / "spatny.zip";
  test::VytvoritZip(spatny, {{"Merko.exe", "Merko 20141232"}});
  const std::string jinyBajt = test::CistSoubor(spatny);
  const Pripad pripady[] = {
      {"wrong byte", true,
       [&](const std::string& c, int, test::OdpovedTestu o) {
         return c.ends_with("/Merko.exe.zip") ? test::Telo(jinyBajt) : o;
       }},
      {"404", true,
       [](const std::string& c, int, test::OdpovedTestu o) {
         return c.ends_with("/Merko.exe.zip") ? test::Stav(404, "Not Found") : o;
       }},
      {"gone mid-run", true,
       [](const std::string&, int n, test::OdpovedTestu o) {
         if (n > 2) o.utnoutPo = 0;
         return o;
       }},
      {"http mirror without the key", false,
       [](const std::string&, int, test::OdpovedTestu o) { return o; }},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.nazev);
    std::atomic<int> n{0};
    test::TestHttpServer zrcadlo(
        [&, soubory = test::TestHttpServer::SlozkaSouboru(s_ / "www")](
            const test::PozadavekHttp& r) { return p.zrcadlo(r.cesta, ++n, soubory(r)); });
    const std::string adresa =
        "http://uzivatel:heslo@127.0.0.1:" + std::to_string(zrcadlo.Port()) + kWeb;
    Zrcadlit(adresa, p.klic);
    Instalace();
    const auto pred = ZiveSlozky();
    std::filesystem::remove(s_ / "program/Zevlon.log");
    std::filesystem::remove(s_ / "program/online_errors.log");
    const auto v = Spustit();
    const std::string log = test::LogProgramu(s_, "Zevlon.log");
    EXPECT_EQ(log.find("heslo"), std::string::npos) << log;
    if (!p.klic) {
      EXPECT_NE(v.kod, 0);
      EXPECT_NE(PosledniBeh().find("Zrcadlo=http://127.0.0.1:"), std::string::npos) << log;
      EXPECT_NE(PosledniBeh().find("VerejnyKlic"), std::string::npos) << log;
      EXPECT_EQ(n.load(), 0);
      Nezmeneno(pred);
      continue;
    }
    ASSERT_EQ(v.kod, 0) << v.vystup << Chyby();
    Obnoveno();
    EXPECT_EQ(RadkuZrcadla(), 1u) << log;
    EXPECT_NE(log.find("Zrcadlo http://127.0.0.1:" + std::to_string(zrcadlo.Port())),
              std::string::npos)
        << log;
    const auto vydavatel = UVydavatele();
    EXPECT_GE(vydavatel.size(), 3u);
    if (std::string(p.nazev) != "gone mid-run") {
      EXPECT_EQ(std::count_if(vydavatel.begin(), vydavatel.end(),
                              [](const std::string& c) { return c.ends_with("/Merko.exe.zip"); }),
                1);
    }
  }
}

TEST_F(Nginx, WholeUpdateOverHttp2TakesEveryFileOverOneConnection) {
  Moduly(30);
  PublikovatNa(nginx_->Adresa(), "20141231");
  const auto v = Spustit();
  ASSERT_EQ(v.kod, 0) << v.vystup << Chyby();
  Obnoveno();
  EXPECT_EQ(Chyby(), "");

  // Each file once, whole, over HTTP/2 on the run's one connection.
  Cesty stazene;
  std::set<std::string> protokoly, odpovedi;
  std::set<long> spojeni;
  for (const auto& z : Zaznamy()) {
    protokoly.insert(z.protokol);
    odpovedi.insert(std::to_string(z.status) + " " + z.rozsah);
    spojeni.insert(z.spojeni);
    ASSERT_TRUE(z.cesta.starts_with(kWeb)) << z.cesta;
    std::string c = z.cesta.substr(std::string(kWeb).size());
    c.erase(0, c.starts_with("vydani/") ? c.find('/', 7) + 1 : 0);  // the release's folder
    if (c.ends_with(".zip") && !c.ends_with("master.snapshot.zip")) stazene.push_back(c);
  }
  EXPECT_EQ(protokoly, std::set<std::string>{"HTTP/2.0"});
  EXPECT_EQ(odpovedi, std::set<std::string>{"200 "});
  EXPECT_EQ(spojeni.size(), 1u);
  std::sort(stazene.begin(), stazene.end());
  Cesty cekane{"SetupCommon/System/spolecne.dll.zip", "Setup/Merko/Merko.exe.zip",
               "Setup/Merko/Merko.ini.zip", "Upravy/Doplnky/Fakturace/fakturace.dll.zip"};
  for (int i = 0; i < 30; ++i)
    cekane.push_back("Setup/Merko/moduly/m" + std::to_string(i) + ".dll.zip");
  std::sort(cekane.begin(), cekane.end());
  EXPECT_EQ(stazene, cekane);
}

// The relay drops the connection once 2 MiB came from nginx: well inside the large
// package's 8 MiB, since everything else of the run is far smaller. Every download in
// flight on the connection is lost with it and repeated once.
TEST_F(Nginx, ConnectionLostInTheMiddleOfALargePackageIsResumedWithARange) {
  std::string velky(8 << 20, '\0');
  std::mt19937_64 nahoda(20141231);
  for (std::size_t i = 0; i < velky.size(); i += 8) {
    const std::uint64_t x = nahoda();
    std::copy_n(reinterpret_cast<const char*>(&x), 8, velky.data() + i);
  }
  s_.Zapsat("vydani/Setup/Merko/velky.dat", velky);
  Moduly(10);
  test::TcpProstrednik rele(nginx_->Port(), std::size_t{2} << 20);
  PublikovatNa(rele.Adresa("https"), "20141231");
  const std::string soubor = NaWebu("Setup/Merko/velky.dat.zip");
  const std::string archiv = soubor.substr((s_ / "www").size());
  const auto velikost = static_cast<long long>(std::filesystem::file_size(soubor));

  const auto v = Spustit();
  ASSERT_EQ(v.kod, 0) << v.vystup << Chyby();
  EXPECT_TRUE(rele.Utnuto());
  Obnoveno();
  EXPECT_TRUE(Profil("Setup/Merko/velky.dat") == velky);

  // All over HTTP/2, each download asked for twice at most. (Transfers whose request had
  // not gone out yet may be started again by libcurl itself, each on a new connection of
  // its own: how many connections follow the cut is not fixed.)
  std::vector<test::ZaznamNginx> velkeho;
  std::set<std::string> protokoly;
  std::map<std::string, int> pokusu;
  for (const auto& z : Zaznamy()) {
    protokoly.insert(z.protokol);
    if (++pokusu[z.cesta] > 2) ADD_FAILURE() << z.cesta << " asked for a third time";
    if (z.cesta == archiv) velkeho.push_back(z);
  }
  EXPECT_EQ(protokoly, std::set<std::string>{"HTTP/2.0"});
  ASSERT_EQ(velkeho.size(), 2u);
  std::sort(velkeho.begin(), velkeho.end(), [](auto& a, auto& b) { return a.spojeni < b.spojeni; });
  // The first answer broke off with its connection; on a new one, the second sent the
  // rest from where the client's part ended.
  EXPECT_LT(velkeho[0].spojeni, velkeho[1].spojeni);
  EXPECT_EQ(velkeho[0].status, 200);
  EXPECT_EQ(velkeho[0].rozsah, "");
  ASSERT_TRUE(velkeho[1].rozsah.starts_with("bytes=")) << velkeho[1].rozsah;
  const std::string od = velkeho[1].rozsah.substr(6);
  ASSERT_TRUE(od.ends_with("-")) << velkeho[1].rozsah;
  const long long n = std::stoll(od);
  EXPECT_GT(n, 0);
  EXPECT_EQ(velkeho[1].status, 206);
  EXPECT_EQ(velkeho[1].bajtu, velikost - n);
}

}  // namespace
}  // namespace zevlon
