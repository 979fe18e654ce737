#include "tvare/qt/moznosti_okno.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "tvare/moznosti_pripravka.h"
#include "tvare/qt/qt_rozhrani.h"

namespace zevlon {
namespace {

class MoznostiOknoTest : public test::MoznostiPripravka {
 protected:
  void SetUp() override {
    MoznostiPripravka::SetUp();
    NastavitUi(&ui_);
  }
  void TearDown() override {
    okno_.reset();
    NastavitUi(nullptr);
    MoznostiPripravka::TearDown();
  }

  // Opens a new window, which reads the saved settings.
  void Otevrit() {
    okno_ = std::make_unique<MoznostiAktualizace>();
    okno_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(okno_.get()));
  }
  QComboBox* Seznam(const char* jmeno) { return okno_->findChild<QComboBox*>(jmeno); }
  void Klik(const char* jmeno) {
    QTest::mouseClick(okno_->findChild<QWidget*>(jmeno), Qt::LeftButton);
  }

  QtRozhrani ui_;
  std::unique_ptr<MoznostiAktualizace> okno_;
};

TEST_F(MoznostiOknoTest, ARefusalKeepsTheWindowOpenStornoSavesNothingOkSavesAndRegisters) {
  s_.Zapsat("program/Zevlon.ini", "[Nastaveni]\r\nSlozkaDat=\r\nCas=24:00\r\nCetnost=Denně\r\n");
  Otevrit();
  QString zprava;
  // OK answered by a message, which is read and closed.
  auto odmitnuto = [&] {
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      zprava = box->text();
      QTest::keyClick(box, Qt::Key_Return);
    });
    Klik("cmdOK");
    EXPECT_TRUE(okno_->isVisible());
  };
  odmitnuto();
  EXPECT_EQ(zprava, "Chyba. Vyplňte možnosti.");

  // Storno closes without saving what would now be accepted.
  Seznam("comProfily")->setEditText(QString::fromStdString(firmaA_));
  Seznam("comHodiny")->setCurrentIndex(1);
  Klik("cmdStorno");
  EXPECT_FALSE(okno_->isVisible());
  EXPECT_EQ(ini::CistKlic(Ini(), "Nastaveni", "Cas"), "24:00");
  EXPECT_TRUE(Ulohy().empty());

  // Opened again: the options by mouse and keyboard; one step down the frequency list
  // is "Týdně", and the day list becomes the weekdays.
  Otevrit();
  Klik("OptNeaktualizovat");
  EXPECT_FALSE(Seznam("comHodiny")->isEnabled() || Seznam("comMoznosti")->isEnabled());
  Klik("OptAktualizovat");
  Seznam("comMoznosti")->setFocus();
  QTest::keyClick(Seznam("comMoznosti"), Qt::Key_Down);
  Seznam("comProfily")->setCurrentIndex(1);
  Seznam("comHodiny")->setCurrentIndex(6);
  Seznam("comDen")->setCurrentIndex(2);
  // The office's mirror: what is no address is refused with a message.
  auto* zrcadlo = okno_->findChild<QLineEdit*>("txtZrcadlo");
  zrcadlo->setText("mezipamet:8080");
  odmitnuto();
  EXPECT_EQ(zprava.left(25), "Zrcadlo webu mezipamet:80");
  zrcadlo->setText(" http://mezipamet:8080/aktualizace-online/");
  // A proxy with a password in it is refused, naming where the password goes.
  auto* proxy = okno_->findChild<QLineEdit*>("txtProxy");
  proxy->setText("http://spravce:heslo@proxy:3128/");
  odmitnuto();
  EXPECT_NE(zprava.toStdString().find("Proxy http://proxy:3128/ není úplná adresa"),
            std::string::npos)
      << zprava.toStdString();
  proxy->setText("spravce:heslo@proxy:3128");  // without its scheme, the password is not shown
  odmitnuto();
  EXPECT_EQ(zprava.toStdString().find("heslo@"), std::string::npos) << zprava.toStdString();
  proxy->setText("http://proxy:3128/");
  okno_->findChild<QLineEdit*>("txtBezProxy")->setText("localhost");
  Klik("cmdOK");
  EXPECT_FALSE(okno_->isVisible());
  EXPECT_EQ(Sekce("Server"),
            (std::vector<std::string>{"Zrcadlo=http://mezipamet:8080/aktualizace-online/",
                                      "Proxy=http://proxy:3128/", "BezProxy=localhost"}));
  EXPECT_EQ(Sekce("Nastaveni"), (std::vector<std::string>{"SlozkaDat=" + firmaB_, "Cas=06:00",
                                                          "Cetnost=Týdně", "Den=Středa"}));
  EXPECT_EQ(Cron(1), "0 6 * * 3 " + spusteni_);
  Otevrit();
  EXPECT_EQ(okno_->findChild<QLineEdit*>("txtZrcadlo")->text(),
            "http://mezipamet:8080/aktualizace-online/");
}

}  // namespace
}  // namespace zevlon
