#include <QTest>
#include <atomic>
#include <new>
#include <numeric>

#include "payslip/DocumentsAhead.h"

// The payslips built ahead on a thread of their own: handed over in row order, the thread
// stopped when the caller stops early, a failed build thrown again where the document is taken.
class TestDocumentsAhead : public QObject {
  Q_OBJECT

  static std::vector<int> rows(int count) {
    std::vector<int> out(static_cast<size_t>(count));
    std::iota(out.begin(), out.end(), 3);
    return out;
  }

 private slots:
  void documentsComeInRowOrder() {
    // Handed over in UTF-8, as they are stored.
    auto text = [](int row) { return QStringLiteral("第%1行").arg(row); };
    DocumentsAhead ahead(text, rows(500));
    for (int row = 3; row < 503; ++row) QCOMPARE(ahead.next(), text(row).toUtf8());
  }

  void stoppingEarlyBuildsNoMore() {
    std::atomic<int> built{0};
    {
      DocumentsAhead ahead(
          [&](int row) {
            ++built;
            return QString::number(row);
          },
          rows(100'000));
      QCOMPARE(ahead.next(), QByteArray("3"));
    }
    QVERIFY2(built < 100, qPrintable(QString::number(built)));  // a few ahead, not the rest
  }

  void aFailedBuildIsThrownWhereItsDocumentIsTaken() {
    DocumentsAhead ahead(
        [](int row) {
          if (row == 10) throw std::bad_alloc();
          return QString::number(row);
        },
        rows(20));
    for (int row = 3; row < 10; ++row) QCOMPARE(ahead.next(), QByteArray::number(row));
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, ahead.next());
  }
};

QTEST_GUILESS_MAIN(TestDocumentsAhead)
#include "tst_documents_ahead.moc"
