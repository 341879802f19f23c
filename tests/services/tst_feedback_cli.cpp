// korvane-cli feedback against the aiosmtpd test server: the feedback window's mail from the
// command line.
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include "data/Data.h"
#include "sending/MailOperations.h"
#include "sending/MimeMessage.h"
#include "services/FeedbackMail.h"
#include "services/MakerSite.h"
#include "support/CliRun.h"
#include "support/SmtpTestServer.h"

namespace {
// Mixes CR LF, LF and a final LF with markup and an ampersand, to test the line splitting and that
// markup passes through.
const QString kText = QStringLiteral("第一行 <b>粗</b>\r\n二 & 三\n第三行\n");

// The mail without the two headers that differ on every sending.
QByteArray withoutDateAndId(const QByteArray &mail) {
  // Splitting on '\n' and adding it back keeps any '\r' at line ends, so both sides are treated
  // the same way. The last piece gains an extra newline, which trimmed() removes before the
  // comparison.
  QByteArray out;
  for (const QByteArray &line : mail.split('\n'))
    if (!line.startsWith("Date:") && !line.startsWith("Message-ID:")) out += line + '\n';
  return out;
}

// A temporary folder for one test, removed together with the QTemporaryDir. writeText returns
// false if the file cannot be opened or written.
struct Folder {
  QTemporaryDir dir;
  QString path() const { return dir.path(); }
  QString textFile() const { return dir.filePath(QStringLiteral("problem.txt")); }
  bool writeText(const QString &text) const {
    QFile file(textFile());
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
  }
  // Adds an account through the command line with login off; succeeds only on exit status 0.
  bool addAccount(const SmtpTestServer &server) const {
    return RunCli({"account", "add", "--folder", path(), "--name", "甲", "--host", server.host(),
                   "--port", QString::number(server.port()), "--from", "hr@example.com",
                   "--no-login"})
               .status == 0;
  }
  CliRun feedback() const {
    return RunCli({"feedback", "--folder", path(), "--text-file", textFile()});
  }
};
}  // namespace

class TestFeedbackCli : public QObject {
  Q_OBJECT

 private slots:
  // The maker receives the window's mail: the subject, every line followed by "<br>", HTML in
  // UTF-8, byte for byte as the window builds it.
  void sendsTheWindowsMail() {
    SmtpTestServer smtp;
    QVERIFY(smtp.start());
    Folder folder;
    QVERIFY(folder.addAccount(smtp));
    QVERIFY(folder.writeText(kText));
    const CliRun run = folder.feedback();
    QCOMPARE(run.status, 0);
    QCOMPARE(run.outText(), QStringLiteral("提交成功！\n"));
    QCOMPARE(smtp.received().size(), 1);
    const QJsonObject mail = smtp.received().first();
    QCOMPARE(mail["mail_from"].toString(), QStringLiteral("hr@example.com"));
    // Exactly one recipient: the maker's feedback address.
    QCOMPARE(mail["rcpt_tos"].toArray(), QJsonArray{MakerFeedbackAddress()});
    QCOMPARE(mail["subject"].toString(), QStringLiteral("payslip问题反馈"));
    QCOMPARE(mail["content_type"].toString(), QStringLiteral("text/html"));
    QCOMPARE(mail["body"].toString(), QStringLiteral("第一行 <b>粗</b><br>二 & 三<br>第三行<br>"));
    // Only the sender address is set. Prepare builds the mail, which is rendered with a null
    // QDateTime; once Date and Message-ID are dropped, it must match the raw mail the server
    // received.
    SmtpAccount account;
    account.emailAddress = QStringLiteral("hr@example.com");
    const QByteArray built = FeedbackMail::Prepare(account, kText).render(QDateTime());
    QCOMPARE(withoutDateAndId(smtp.rawMessage(mail)).trimmed(), withoutDateAndId(built).trimmed());
  }

  // The window's texts for a refusal of the server and for a folder without accounts.
  void failures() {
    SmtpTestServer::Options options;
    options.replyToData = QStringLiteral("554 5.7.1 Message rejected");
    SmtpTestServer refusing;
    QVERIFY(refusing.start(options));
    Folder folder;
    QVERIFY(folder.writeText(kText));
    {
      // Opening the database creates it in the folder with no accounts, so the command finds a
      // database but no account. The connection closes at the end of the block.
      DbConnection connection;
      QString error;
      QVERIFY2(OpenPayslipDatabase(connection, folder.path() + QLatin1Char('/'), error),
               qPrintable(error));
    }
    const CliRun none = folder.feedback();
    // Exit status 2 means there is no account; a refused send gives 1 with nothing on standard
    // output.
    QCOMPARE(none.status, 2);
    QCOMPARE(none.errText(),
             QStringLiteral("您没有设置邮件服务器信息，请设置。 (korvane-cli account add)\n"));

    QVERIFY(folder.addAccount(refusing));
    const CliRun refused = folder.feedback();
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.errText().startsWith(QStringLiteral("提交失败！554 5.7.1 Message rejected")),
             qPrintable(refused.errText()));
    QCOMPARE(refused.outText(), QString());
  }

  void usage() {
    Folder folder;
    // A missing --text-file gives status 2, and so does a text file that does not exist, with an
    // error starting "cannot read ".
    QCOMPARE(RunCli({"feedback", "--folder", folder.path()}).status, 2);
    const CliRun missing = RunCli({"feedback", "--folder", folder.path(), "--text-file",
                                   folder.dir.filePath(QStringLiteral("none.txt"))});
    QCOMPARE(missing.status, 2);
    QVERIFY(missing.errText().startsWith(QStringLiteral("cannot read ")));
  }
};

QTEST_GUILESS_MAIN(TestFeedbackCli)
#include "tst_feedback_cli.moc"
