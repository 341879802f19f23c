/*
 * Checks the four-part version helpers, the About dialog, the appreciation window and the main
 * window actions that open these windows. aboutBox compares the dialog's labels with the version
 * helpers and the build's version macro, then accepts the dialog through its OK button.
 * appreciationShowsItsPicture grabs the shown picture and samples one pixel row.
 * mainWindowOpensThem registers the standard windows and uses ScriptedInteraction to record, in
 * order, the modal windows the actions open.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/AppWindows.h"
#include "app/Application.h"
#include "app/UfrmMain.h"
#include "services/About.h"
#include "services/BuildInfo.h"
#include "services/UfrmAdmire.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "threads/BackgroundThread.h"

class TestAboutAdmire : public QObject {
  Q_OBJECT

 private slots:
  void fourPartVersion_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << ""
                          << "0.0.0.0";
    QTest::newRow("major only") << "3"
                                << "3.0.0.0";
    QTest::newRow("three parts") << "0.1.0"
                                 << "0.1.0.0";
    QTest::newRow("four parts") << "1.0.0.29"
                                << "1.0.0.29";
    QTest::newRow("beyond 16 bits") << "70000.1"
                                    << "65535.1.0.0";
  }
  void fourPartVersion() {
    QFETCH(QString, version);
    QFETCH(QString, text);
    QCOMPARE(FourPartVersion(version), text);
  }

  void aboutBox() {
    // The file version text must be the build's version passed through the same four-part
    // formatting.
    QCOMPARE(FileVersionText(), FourPartVersion(QStringLiteral(KORVANE_PROJECT_VERSION)));
    // VersionText joins "Version", the given text and "(12)" with no spaces in between.
    QCOMPARE(TAboutBox::VersionText(QStringLiteral("1.0.0.29")),
             QStringLiteral("Version1.0.0.29(12)"));
    QCOMPARE(TAboutBox::VersionText(QStringLiteral("0.0.0.0")),
             QStringLiteral("Version0.0.0.0(12)"));

    TAboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), QSize(325, 213));
    auto *version = box.findChild<QLabel *>("Version");
    QVERIFY(version);
    QCOMPARE(version->text(),
             QStringLiteral("Version") + FileVersionText() + QStringLiteral("(12)"));
    auto *productName = box.findChild<QLabel *>("ProductName");
    QVERIFY(productName);
    QCOMPARE(productName->text(), QStringLiteral("Korvane"));
    auto *comments = box.findChild<QLabel *>("Comments");
    QVERIFY(comments);
    QCOMPARE(comments->text(), QStringLiteral("All Rights Reserved."));
    auto *programIcon = box.findChild<QLabel *>("ProgramIcon");
    QVERIFY(programIcon);
    QVERIFY(!programIcon->pixmap().isNull());
    auto *ok = box.findChild<QPushButton *>("OKButton");
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // OK is the default button, and clicking it must hide the dialog with the Accepted result.
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Accepted));
  }

  // The JPEG compiled into the program fills the window, centred and in proportion.
  void appreciationShowsItsPicture() {
    TFormAdmire window;
    QCOMPARE(window.windowTitle(), QStringLiteral("赞赏"));
    QCOMPARE(window.size(), QSize(635, 663));
    QVERIFY(!window.picture().isNull());
    QCOMPARE(window.picture().size(), QSize(620, 620));
    auto *statusPanel = window.findChild<QLabel *>("StatusPanel");
    QVERIFY(statusPanel);
    QCOMPARE(statusPanel->text(), QStringLiteral("微信扫码即可赞赏，谢谢！"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *image = window.findChild<QWidget *>("Image1");
    QVERIFY(image);
    // The grab holds the widget's painted pixels at its shown size, which must be over 500 in each
    // direction.
    const QImage shot = image->grab().toImage();
    QVERIFY(shot.width() > 500 && shot.height() > 500);
    // Dark modules of the code are painted across the middle, white margins at the sides.
    int dark = 0;
    // Counts dark pixels (grey below 80) along the middle row. More than a tenth of the width must
    // be dark, for example over 50 in a 500-pixel row.
    for (int x = 0; x < shot.width(); ++x)
      if (qGray(shot.pixel(x, shot.height() / 2)) < 80) ++dark;
    QVERIFY2(dark > shot.width() / 10, qPrintable(QString::number(dark)));
    // A pixel two in from the left edge must be bright (grey above 200), which is the margin
    // beside the centred picture.
    QVERIFY(qGray(shot.pixel(2, shot.height() / 2)) > 200);
  }

  // The main window's help menu opens the three windows of this subsystem.
  void mainWindowOpensThem() {
    TestProgramFolder folder;
    // Installs a starter that ignores every background job, so building the main window starts no
    // thread work.
    SetBackgroundStarter([](const char *, std::function<void()>) {});
    // Clears and then re-registers the standard windows, so the actions find their targets
    // whatever an earlier test left behind.
    ClearRegisteredWindows();
    RegisterStandardWindows();
    ScriptedInteraction ui;
    {
      TFormMain window;
      // Triggers the actions in this order; the recorded modal windows must come in the same
      // order.
      for (const char *name : {"ActionAdmire", "ActionSendMe", "ActionAbout"}) {
        auto *action = window.findChild<QAction *>(QLatin1String(name));
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
      }
    }
    QCOMPARE(ui.modalWindows(), (QStringList{"TFormAdmire", "TFormSendMeEmail", "TAboutBox"}));
    // Sets the starter back to null so the ignoring lambda does not carry over to later tests.
    SetBackgroundStarter(nullptr);
  }
};

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  SetUpApplication(app);
  TestAboutAdmire test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_about_admire.moc"
