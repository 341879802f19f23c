// The keyboard goes back to the window that opened a modal window, and to its control.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "widgets/FocusReturn.h"

class TestFocusReturn : public QObject {
  Q_OBJECT

 private slots:
  void backToTheOpenerAndItsControl() {
    QWidget opener;
    auto *first = new QLineEdit(&opener);
    auto *second = new QLineEdit(&opener);
    auto *layout = new QVBoxLayout(&opener);
    layout->addWidget(first);
    layout->addWidget(second);
    opener.show();
    opener.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&opener));
    second->setFocus();
    QWidget elsewhere;  // where a window manager may leave the focus
    {
      const FocusReturn focusReturn;
      QDialog modal(&opener);
      modal.show();
      modal.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&modal));
      modal.hide();
      elsewhere.show();
      elsewhere.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    }
    QTRY_COMPARE(QApplication::activeWindow(), &opener);
    QCOMPARE(QApplication::focusWidget(), second);
  }
};

QTEST_MAIN(TestFocusReturn)
#include "tst_focus_return.moc"
