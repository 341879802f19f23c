/*
 * Checks how SmtpDialogueScript answers one received chunk of server reply and how it encodes a
 * login or password for sending. Each answersEachChunkByItsCode row gives a chunk and the
 * NeedLogin setting. It then expects three things: the log entries, the bytes to send back, and
 * whether the log should scroll to its end. credentialsInTheCodePage compares the static
 * encodeCredential against fixed base64 text for GB18030 bytes, including where it breaks lines.
 */
#include <QTest>

#include "data/CodePage.h"
#include "mailservers/SmtpDialogueScript.h"

// The account test's answers, one chunk at a time.
class TestSmtpDialogueScript : public QObject {
  Q_OBJECT

 private slots:
  void answersEachChunkByItsCode_data();
  void answersEachChunkByItsCode();
  void credentialsInTheCodePage_data();
  void credentialsInTheCodePage();
};

void TestSmtpDialogueScript::answersEachChunkByItsCode_data() {
  QTest::addColumn<QByteArray>("chunk");
  QTest::addColumn<bool>("needLogin");
  QTest::addColumn<QStringList>("log");
  QTest::addColumn<QByteArray>("sent");
  QTest::addColumn<bool>("scroll");

  const QByteArray credentials = "aHQHJGrelFAcUR8td78=\r\nw1FglpL5\r\n";
  QTest::newRow("greeting") << QByteArray("220 mail.example.com ESMTP\r\n") << true
                            << QStringList{"220 mail.example.com ESMTP\r\n", "服务就绪!"}
                            << QByteArray("HELO /EHLO\r\n") << false;
  // The code is read from the start of the chunk, so a continuation line "220-" still selects the
  // greeting answer, and the whole chunk is logged as a single entry.
  QTest::newRow("multi-line greeting counts as 220")
      << QByteArray("220-mail.example.com ESMTP\r\n220 ready\r\n") << true
      << QStringList{"220-mail.example.com ESMTP\r\n220 ready\r\n", "服务就绪!"}
      << QByteArray("HELO /EHLO\r\n") << false;
  QTest::newRow("250") << QByteArray("250 mail.example.com\r\n") << true
                       << QStringList{"250 mail.example.com\r\n", "请求邮件动作正确!"}
                       << QByteArray("auth login\r\n") << false;
  // Without login the 250 ends the dialogue: a third entry announces success, nothing is sent and
  // the log scrolls to its end.
  QTest::newRow("250 without login ends the test in words")
      << QByteArray("250 mail.example.com\r\n") << false
      << QStringList{"250 mail.example.com\r\n", "请求邮件动作正确!",
                     "连接测试成功（该服务器无需验证）"}
      << QByteArray() << true;
  QTest::newRow("334 sends both credentials")
      << QByteArray("334 VXNlcm5hbWU6\r\n") << true
      << QStringList{"334 VXNlcm5hbWU6\r\n", "开始验证!"} << credentials << false;
  // With NeedLogin false a 334 is logged but gets neither a notice nor credentials.
  QTest::newRow("334 without login is only logged")
      << QByteArray("334 VXNlcm5hbWU6\r\n") << false << QStringList{"334 VXNlcm5hbWU6\r\n"}
      << QByteArray() << false;
  // Only the leading code counts, so the 235 on the second line is logged with the chunk but
  // neither announced nor treated as the end.
  QTest::newRow("334 and 235 in one chunk is a 334")
      << QByteArray("334 UGFzc3dvcmQ6\r\n235 2.7.0 Authentication successful\r\n") << true
      << QStringList{"334 UGFzc3dvcmQ6\r\n235 2.7.0 Authentication successful\r\n", "开始验证!"}
      << credentials << false;
  // Both 235 and 535 end the dialogue: nothing is sent and scrollToEnd is set.
  QTest::newRow("235") << QByteArray("235 2.7.0 Authentication successful\r\n") << true
                       << QStringList{"235 2.7.0 Authentication successful\r\n", "验证成功!"}
                       << QByteArray() << true;
  QTest::newRow("535") << QByteArray("535 5.7.8 Authentication failed\r\n") << true
                       << QStringList{"535 5.7.8 Authentication failed\r\n",
                                      "授权码或者登陆密码错误!"}
                       << QByteArray() << true;
  // A 502 leaves all three parts of the answer empty.
  QTest::newRow("502 is not logged") << QByteArray("502 5.5.2 Error: command not recognized\r\n")
                                     << true << QStringList{} << QByteArray() << false;
  QTest::newRow("500 is logged without a word")
      << QByteArray("500 Error: command \"AUTH\" not recognized\r\n") << true
      << QStringList{"500 Error: command \"AUTH\" not recognized\r\n"} << QByteArray() << false;
  // The reply arrives as code-page bytes from ToAnsiCodePage and must come back in the log as the
  // same text.
  QTest::newRow("a code-page reply is decoded")
      << ToAnsiCodePage(QStringLiteral("554 拒绝\r\n")) << true << QStringList{"554 拒绝\r\n"}
      << QByteArray() << false;
  // A chunk shorter than a code is still logged as it came, and nothing is sent.
  QTest::newRow("a short chunk") << QByteArray("22") << true << QStringList{"22"} << QByteArray()
                                 << false;
}

void TestSmtpDialogueScript::answersEachChunkByItsCode() {
  QFETCH(QByteArray, chunk);
  QFETCH(bool, needLogin);
  QFETCH(QStringList, log);
  QFETCH(QByteArray, sent);
  QFETCH(bool, scroll);

  // The login and password match the credentials constant, so the 334 rows can compare the sent
  // bytes exactly.
  SmtpDialogueScript script;
  script.NeedLogin = needLogin;
  script.LoginName = QStringLiteral("hr@example.com");
  script.Password = QStringLiteral("secret");
  const SmtpDialogueAnswer answer = script.handleChunk(chunk);
  QCOMPARE(answer.logEntries, log);
  QCOMPARE(answer.toSend, sent);
  QCOMPARE(answer.scrollToEnd, scroll);
}

void TestSmtpDialogueScript::credentialsInTheCodePage_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("encoded");
  // Expected values from Python's base64.encodebytes over the GB18030 bytes.
  QTest::newRow("ascii") << QStringLiteral("hr@example.com") << QByteArray("aHJAZXhhbXBsZS5jb20=");
  // Each of the four CJK characters takes two GB18030 bytes, giving 13 bytes in all: five base64
  // groups, 20 characters, the last two of them padding.
  QTest::newRow("chinese login") << QStringLiteral("张三@例子.com")
                                 << QByteArray("1cXI/UDA/dfTLmNvbQ==");
  // 2+2+3 = 7 bytes, so three groups and 12 characters with two padding signs.
  QTest::newRow("chinese password") << QStringLiteral("密码123") << QByteArray("w9zC6zEyMw==");
  // One letter but two bytes in GB18030, so four characters with one padding sign.
  QTest::newRow("latin letter outside ascii") << QStringLiteral("é") << QByteArray("qKY=");
  // 57 bytes are 19 groups of 3, exactly 76 characters, and the break still follows that full
  // line.
  QTest::newRow("57 bytes end in a line break")
      << QString(57, QLatin1Char('x')) << QByteArray("eHh4").repeated(19) + "\r\n";
  // 60 bytes are 20 groups, 80 characters: 76 on the first line, then CRLF, then 4, with no break
  // after the short last line.
  QTest::newRow("60 bytes run onto a second line")
      << QString(60, QLatin1Char('y')) << QByteArray("eXl5").repeated(19) + "\r\neXl5";
  // A null string encodes to an empty array.
  QTest::newRow("empty") << QString() << QByteArray();
}

void TestSmtpDialogueScript::credentialsInTheCodePage() {
  QFETCH(QString, text);
  QFETCH(QByteArray, encoded);
  QCOMPARE(SmtpDialogueScript::encodeCredential(text), encoded);
}

QTEST_GUILESS_MAIN(TestSmtpDialogueScript)
#include "tst_smtpdialoguescript.moc"
