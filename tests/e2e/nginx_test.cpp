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

// Through the nginx the package ships (its port, the vendor's address, its cache folder and
// the certificate it trusts put in), the office's second run takes every package from the
// cache: the vendor serves it only the release information and its signature. A mirror that
// fails for a file is left for the rest of the run: that file and the rest come from the
// vendor, Zevlon.log says so once (never with the mirror's password), and the installation
// is the vendor's release. An http mirror of an https site is refused without the key.
TEST_F(Nginx, PackagesComeFromTheOfficesCacheAndAMirrorThatFailsIsLeftForTheVendor) {
  std::string k = test::CistSoubor(std::string(ZEVLON_ZDROJE) + "/balicek/zevlon-mezipamet.conf");
  for (auto [co, cim] :
       {std::pair<std::string, std::string>{"listen 8080;", "listen 127.0.0.1:@P;"},
        {"https://aktualizace.dunmor.cz", nginx_->Adresa()},
        {"/var/cache/nginx/zevlon", s_ / "mezipamet/data"},
        {"/etc/ssl/certs/ca-certificates.crt", nginx_->Certifikat()}})
    for (std::size_t i; (i = k.find(co)) != std::string::npos;)
      k.replace(i, co.size(), cim);
  test::TestNginx mezipamet("", s_ / "mezipamet", k);
  std::size_t videno = 0;
  auto uVydavatele = [&] {  // below the site, since the last look
    std::multiset<std::string> c;
    const auto z = nginx_->Zaznamy();  // (nginx writes each line as the request ends)
    for (; videno < z.size(); ++videno)
      c.insert(z[videno].cesta.substr(std::string(kWeb).size()));
    return c;
  };
  Moduly(5);
  s_.Vytvorit("klice");
  const std::string klic = test::KlicMinisign(s_, "vydavatel");
  web_ = nginx_->Adresa() + kWeb;
  Volby();
  Publikovat("20141231", {"--klic", s_ / "klice/vydavatel.key"});
  test::VytvoritZip(s_ / "spatny.zip", {{"Merko.exe", "Merko 20141232"}});
  const std::string jinyBajt = s_.Cist("spatny.zip");
  enum Zrcadlo { kNginx, kNginxZnovu, kBajt, k404, kPryc, kBezKlice };
  std::multiset<std::string> balicky;
  for (Zrcadlo p : {kNginx, kNginxZnovu, kBajt, k404, kPryc, kBezKlice}) {
    SCOPED_TRACE(p);
    std::atomic<int> n{0};
    test::TestHttpServer zrcadlo([&, soubory = test::TestHttpServer::SlozkaSouboru(s_ / "www")](
                                     const test::PozadavekHttp& r) {
      auto o = soubory(r);
      if (p == kPryc && ++n > 2) o.utnoutPo = 0;  // gone from the third request on
      if (!r.cesta.ends_with("/Merko.exe.zip") || (p != kBajt && p != k404)) return o;
      return p == kBajt ? test::Telo(jinyBajt) : test::Stav(404, "Not Found");
    });
    const int port = p <= kNginxZnovu ? mezipamet.Port() : zrcadlo.Port();
    Volby((p != kBezKlice ? "VerejnyKlic=" + klic + "\r\n" : "") +
          "Zrcadlo=http://uzivatel:heslo@127.0.0.1:" + std::to_string(port) + kWeb + "\r\n");
    Instalace();
    const auto pred = ZiveSlozky();
    std::filesystem::remove(s_ / "program/Zevlon.log");
    const auto v = Spustit();
    const std::string log = test::LogProgramu(s_, "Zevlon.log");
    EXPECT_EQ(log.find("heslo"), std::string::npos) << log;
    const auto vydavatel = uVydavatele();
    if (p == kBezKlice) {
      EXPECT_NE(v.kod, 0);
      EXPECT_NE(PosledniBeh().find("Zrcadlo=http://127.0.0.1:"), std::string::npos) << log;
      EXPECT_NE(PosledniBeh().find("(VerejnyKlic v sekci Server)"), std::string::npos) << log;
      EXPECT_EQ(zrcadlo.Pozadavky().size(), 0u);
      Nezmeneno(pred);
      continue;
    }
    ASSERT_EQ(v.kod, 0) << v.vystup << Chyby();
    Obnoveno();
    EXPECT_EQ(log.find("\tZrcadlo http://127.0.0.1:" + std::to_string(port) + kWeb + " selhalo") <
                  log.size(),
              p > kNginxZnovu);
    EXPECT_EQ(log.find("Zrcadlo ", log.find("Zrcadlo ") + 1), std::string::npos) << log;
    const auto merko = std::count_if(vydavatel.begin(), vydavatel.end(), [](const std::string& c) {
      return c.ends_with("/Merko.exe.zip");
    });
    EXPECT_TRUE(p == kPryc || merko == (p != kNginxZnovu)) << merko;
    EXPECT_EQ(vydavatel.count("download.ini") + vydavatel.count("download.ini.minisig"), 2u);
    if (p == kNginx) balicky = vydavatel;
    EXPECT_TRUE(p != kNginxZnovu || vydavatel.size() == 2u) << vydavatel.size();
  }
  // Each package came from the vendor once, and from the cache to both runs.
  EXPECT_EQ(std::set<std::string>(balicky.begin(), balicky.end()).size(), balicky.size());
  std::size_t zeZrcadla = 0;
  for (const auto& z : mezipamet.Zaznamy())
    zeZrcadla += z.cesta.starts_with(std::string(kWeb) + "vydani/") && z.status == 200;
  EXPECT_EQ(zeZrcadla, 2 * (balicky.size() - 2));
  // The check asks the mirror as a run would, and names one that does not answer.
  Volby("VerejnyKlic=" + klic + "\r\nZrcadlo=http://127.0.0.1:" + std::to_string(mezipamet.Port()) +
        kWeb + "\r\n");
  for (bool zije : {true, false}) {
    if (!zije) mezipamet.Zastavit();
    const auto v = test::Spustit({s_ / "program/Zevlon", "--kontrola"}, Prostredi());
    EXPECT_EQ(v.vystup.find("  zrcadlo http://127.0.0.1:") != std::string::npos, zije) << v.vystup;
    EXPECT_EQ(v.vystup.find("Varování: Zrcadlo http://127.0.0.1:") != std::string::npos, !zije);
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
