// A module beside the executable that is missing, is no library, or lacks its entry fails only
// the operation that needs it, with that operation's Chinese error text naming the loader's
// reason, and never crashes the program.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "data/Clock.h"
#include "data/LoadableModule.h"
#include "network/Download.h"
#include "sending/ImapSession.h"
#include "sending/InboxCheck.h"
#include "sending/MimeMessage.h"
#include "sending/SendResultsWorkbook.h"
#include "sending/SmtpClient.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"
#include "workbook/HtmlReader.h"
#include "workbook/XlsReader.h"

namespace {
// One operation that needs a module: its error text, given a scratch folder for its files.
using Operation = std::function<QString(const QString &scratch)>;

QString sendMail(const QString &) {
  SmtpClient client(Clock::instance());
  client.Host = QStringLiteral("127.0.0.1");
  client.Port = 2525;
  MimeMessage message;
  message.From = QStringLiteral("hr@korvane.test");
  message.setRecipientsText(QStringLiteral("zhangsan@korvane.test"));
  QString error;
  return client.send(message, error) ? QString() : error;
}

QString openInbox(const QString &) {
  ImapSession session;
  ImapAccount account;
  account.host = QStringLiteral("127.0.0.1");
  QString error;
  return session.open(account, DefaultImapPolicy(), error) ? QString() : error;
}

QString download(const QString &scratch) {
  QString error;
  return DownloadUrlToFile(QStringLiteral("http://127.0.0.1:9/upgrade.txt"),
                           scratch + QStringLiteral("/upgrade.txt"), error)
             ? QString()
             : error;
}

QString readXls(const QString &) {
  std::vector<Worksheet> sheets;
  QString reason;
  return ReadXlsWorkbook(SourceDir() + QStringLiteral("/resources/工资表样例.xls"), sheets, reason)
             ? QString()
             : reason;
}

QString readHtml(const QString &) {
  QByteArray page("<table><tr><td>姓名</td><td>邮箱</td></tr></table>");
  QBuffer in(&page);
  in.open(QIODevice::ReadOnly);
  std::vector<Worksheet> sheets;
  QString reason;
  return ReadHtmlWorkbook(in, QStringLiteral("工资"), sheets, reason) ? QString() : reason;
}

QString writeResults(const QString &scratch) {
  SendResultRow row;
  row.name = QStringLiteral("张三");
  row.address = QStringLiteral("zhangsan@korvane.test");
  QString error;
  return WriteSendResultsWorkbook(scratch + QStringLiteral("/结果.xlsx"), {row}, error) ? QString()
                                                                                        : error;
}

// Without the mail parser the check must stop before it reads (and moves past) any message.
QString checkInboxes(const QString &) {
  TestProgramFolder folder;
  if (!folder.open()) return QStringLiteral("no database");
  InboxCheck check(DataModule1->ADOConnectionAccess, Clock::instance());
  InboxCheckSummary summary;
  QString error;
  return check.run(summary, error) ? QString() : error;
}

// How a module is broken: what stands in the module folder under its name.
enum class Broken { Missing, NotALibrary, WithoutEntry };
}  // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Broken)

class TestMissingModules : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { SetModuleFolder(QString()); }

  void operationFailsWithItsOwnText_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("expectedStart");
    QTest::addColumn<Broken>("broken");
    const struct {
      const char *name;
      const char *module;
      Operation operation;
      QString expectedStart;
    } operations[] = {
        {"SMTP send", "korvane-transport.so", sendMail, QStringLiteral("连接邮件服务器失败：")},
        {"IMAP inbox", "korvane-transport.so", openInbox, QStringLiteral("连接收件服务器失败：")},
        {"download", "korvane-transport.so", download, QStringLiteral("下载失败：")},
        {".xls", "korvane-readers.so", readXls, QStringLiteral("无法加载读取此类文件的组件（")},
        {"HTML table", "korvane-readers.so", readHtml,
         QStringLiteral("无法加载读取此类文件的组件（")},
        {"results workbook", "korvane-results.so", writeResults, QStringLiteral("无法写入文件：")},
        {"inbox check", "korvane-results.so", checkInboxes, QStringLiteral("无法读取退信和回执：")},
    };
    const struct {
      const char *name;
      Broken broken;
    } ways[] = {{"missing", Broken::Missing},
                {"not a library", Broken::NotALibrary},
                {"without its entry", Broken::WithoutEntry}};
    for (const auto &o : operations)
      for (const auto &w : ways)
        QTest::addRow("%s, module %s", o.name, w.name)
            << QString::fromLatin1(o.module) << o.operation << o.expectedStart << w.broken;
  }

  void operationFailsWithItsOwnText() {
    QFETCH(QString, module);
    QFETCH(Operation, operation);
    QFETCH(QString, expectedStart);
    QFETCH(Broken, broken);
    // A folder of its own for each case: the loader keeps what it found under each path.
    QTemporaryDir modules;
    QTemporaryDir scratch;
    QVERIFY(modules.isValid() && scratch.isValid());
    const QString path = modules.filePath(module);
    if (broken == Broken::NotALibrary) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("not a shared library\n");
    } else if (broken == Broken::WithoutEntry) {
      // A real module, loadable, but another one's.
      QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/korvane-pdfcrypt.so", path));
    }
    SetModuleFolder(modules.path());

    const QString error = operation(scratch.path());
    QVERIFY2(error.startsWith(expectedStart), qPrintable(error));
    // The loader's reason names the module it could not use.
    QVERIFY2(error.contains(module), qPrintable(error));
    QVERIFY2(QDir(scratch.path()).isEmpty(), "a failed operation leaves no file behind");
  }

  // The modules shipped beside the executable are found by default: the operations get past
  // the loader (and fail, if at all, for reasons of their own).
  void shippedModulesLoad() {
    for (const Operation &operation :
         {Operation(readXls), Operation(readHtml), Operation(writeResults), Operation(sendMail)}) {
      QTemporaryDir scratch;
      const QString error = operation(scratch.path());
      QVERIFY2(!error.contains(QStringLiteral(".so")), qPrintable(error));
    }
  }
};

QTEST_GUILESS_MAIN(TestMissingModules)
#include "tst_missing_modules.moc"
