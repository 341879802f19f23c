/*
 * Drives the account test window TFormTestSMTPServer against servers on loopback and checks three
 * things: its log, the lines the server receives, and any message boxes. ScriptedTcpServer plays
 * fixed replies, ScriptedInteraction records the boxes the window raises, and SmtpTestServer runs
 * a real aiosmtpd server. Each test builds the window with makeWindow and calls DoTest, which
 * returns whether the connection came up. It then waits with the QTRY macros, because the replies
 * are handled later through the event loop. Closing the window frees it, as the QPointer going
 * null shows, and ends its connection.
 */
#include <QAction>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "data/LoadableModule.h"
#include "mailservers/UfrmTestSMTPServer.h"
#include "network/SmtpSecurity.h"
#include "support/ScriptedInteraction.h"
#include "support/ScriptedTcpServer.h"
#include "support/SmtpTestServer.h"

using Step = ScriptedTcpServer::Step;
// Registers the step list as a metatype so QTest can hold it in a data column.
Q_DECLARE_METATYPE(QList<Step>)

namespace {
const QByteArray kGreeting = "220 mail.example.com ESMTP\r\n";
const QByteArray kHelloReply = "250 mail.example.com\r\n";
const QByteArray kUserPrompt = "334 VXNlcm5hbWU6\r\n";
const QByteArray kPasswordPrompt = "334 UGFzc3dvcmQ6\r\n";
const QByteArray kAccepted = "235 2.7.0 Authentication successful\r\n";
// The lines the server receives for the login and the password when encodeCredential needs no line
// break.
const QString kUser = QStringLiteral("aHJAZXhhbXBsZS5jb20=");  // hr@example.com
const QString kPassword = QStringLiteral("c2VjcmV0");          // secret

// The log widget is found by its object name; each log entry is one line of its text.
QString logText(TFormTestSMTPServer *window) {
  return window->findChild<QPlainTextEdit *>(QStringLiteral("MemoLog"))->toPlainText();
}

QAction *action(TFormTestSMTPServer *window, const char *name) {
  return window->findChild<QAction *>(QLatin1String(name));
}

// Sets the fields DoTest reads; the default login and password produce kUser and kPassword. The
// window lives on the heap and is freed when it closes.
TFormTestSMTPServer *makeWindow(quint16 port, bool needLogin = true,
                                const QString &login = QStringLiteral("hr@example.com"),
                                const QString &password = QStringLiteral("secret")) {
  auto *window = new TFormTestSMTPServer;
  window->Host = QStringLiteral("127.0.0.1");
  window->Port = port;
  window->NeedLogin = needLogin;
  window->LoginName = login;
  window->Password = password;
  return window;
}

// Port 0 lets the system pick a free port; once the probe closes nothing listens there, so a
// connection to it is refused.
quint16 unusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();  // closed again when probe goes
}
}  // namespace

// The account test window against servers on loopback.
class TestTestSmtpServer : public QObject {
  Q_OBJECT

 private slots:
  void conversation_data();
  void conversation();
  void silentServerIsWaitedFor();
  void refusedConnectionShowsTheErrorBox();
  void missingTransportModuleShowsTheErrorBox();
  void retestClearsTheLogAndReconnects();
  void stopClosesTheConnectionAndTheWindow();
  void portUsesItsLow16Bits();
  void slowHandshakeKeepsTheEventsFlowing_data();
  void slowHandshakeKeepsTheEventsFlowing();
  void againstAiosmtpd_data();
  void againstAiosmtpd();
};

// As the received lists bear out, the first number of a step counts the client lines received
// before that reply goes out. The greeting comes at 0, the 250 after HELO, and a 334 after "auth
// login". Each later reply comes once both credentials have arrived. With the long password the
// 235 waits for five lines: HELO, auth login, the login, and the password split over two lines.
void TestTestSmtpServer::conversation_data() {
  QTest::addColumn<QList<Step>>("script");
  QTest::addColumn<bool>("needLogin");
  QTest::addColumn<QString>("login");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QStringList>("log");
  QTest::addColumn<QStringList>("received");

  const QString login = QStringLiteral("hr@example.com");
  const QString password = QStringLiteral("secret");
  // The window's first two lines; "HELO /EHLO" is sent literally as written.
  const QStringList helloAndAuth{QStringLiteral("HELO /EHLO"), QStringLiteral("auth login")};

  QTest::newRow("multi-line greeting, login accepted")
      << QList<Step>{{0, "220-mail.example.com ESMTP\r\n220 ready\r\n"},
                     {1, kHelloReply},
                     {2, kUserPrompt},
                     {4, kPasswordPrompt},
                     {6, kAccepted}}
      << true << login << password
      << QStringList{"220-mail.example.com ESMTP",
                     "220 ready",
                     "服务就绪!",
                     "250 mail.example.com",
                     "请求邮件动作正确!",
                     "334 VXNlcm5hbWU6",
                     "开始验证!",
                     "334 UGFzc3dvcmQ6",
                     "开始验证!",
                     "235 2.7.0 Authentication successful",
                     "验证成功!"}
      << helloAndAuth + QStringList{kUser, kPassword, kUser, kPassword};

  QTest::newRow("password refused")
      << QList<Step>{{0, kGreeting},
                     {1, kHelloReply},
                     {2, kUserPrompt},
                     {4, kPasswordPrompt},
                     {6, "535 5.7.8 Authentication failed\r\n"}}
      << true << login << password << QStringList{"220 mail.example.com ESMTP",
                                                  "服务就绪!",
                                                  "250 mail.example.com",
                                                  "请求邮件动作正确!",
                                                  "334 VXNlcm5hbWU6",
                                                  "开始验证!",
                                                  "334 UGFzc3dvcmQ6",
                                                  "开始验证!",
                                                  "535 5.7.8 Authentication failed",
                                                  "授权码或者登陆密码错误!"}
      << helloAndAuth + QStringList{kUser, kPassword, kUser, kPassword};

  // The combined chunk is handled as one 334: both lines are logged, then the 334 notice, and the
  // credentials go out a second time.
  QTest::newRow("334 and 235 in one chunk count as 334")
      << QList<Step>{{0, kGreeting},
                     {1, kHelloReply},
                     {2, kUserPrompt},
                     {4, kPasswordPrompt + kAccepted}}
      << true << login << password
      << QStringList{"220 mail.example.com ESMTP",
                     "服务就绪!",
                     "250 mail.example.com",
                     "请求邮件动作正确!",
                     "334 VXNlcm5hbWU6",
                     "开始验证!",
                     "334 UGFzc3dvcmQ6",
                     "235 2.7.0 Authentication successful",
                     "开始验证!"}
      << helloAndAuth + QStringList{kUser, kPassword, kUser, kPassword};

  // Both steps answer the first line; the 502 leaves no trace in the log, and the later 250 still
  // brings "auth login".
  QTest::newRow("502 is not logged, the next reply is")
      << QList<Step>{{0, kGreeting},
                     {1, "502 5.5.2 Error: command not recognized\r\n"},
                     {1, kHelloReply, 300}}
      << true << login << password
      << QStringList{"220 mail.example.com ESMTP", "服务就绪!", "250 mail.example.com",
                     "请求邮件动作正确!"}
      << helloAndAuth;

  // The 500 is logged on its own line with no notice after it, and the window sends nothing in
  // answer.
  QTest::newRow("500 is logged without an explanation")
      << QList<Step>{{0, kGreeting}, {1, kHelloReply}, {2, "500 5.5.1 Error: bad syntax\r\n"}}
      << true << login << password
      << QStringList{"220 mail.example.com ESMTP", "服务就绪!", "250 mail.example.com",
                     "请求邮件动作正确!", "500 5.5.1 Error: bad syntax"}
      << helloAndAuth;

  // Asking for AUTH anyway ended the log on the server's refusal of the command.
  QTest::newRow("no login: the answer to the greeting is the success")
      << QList<Step>{{0, kGreeting}, {1, kHelloReply}, {2, "500 Error: command not recognized\r\n"}}
      << false << login << password
      << QStringList{"220 mail.example.com ESMTP", "服务就绪!", "250 mail.example.com",
                     "请求邮件动作正确!", "连接测试成功（该服务器无需验证）"}
      << QStringList{QStringLiteral("HELO /EHLO")};

  // GB18030 bytes; 60 bytes of password give 80 base64 characters, broken after 76.
  QTest::newRow("chinese login and a long password")
      << QList<Step>{{0, kGreeting}, {1, kHelloReply}, {2, kUserPrompt}, {5, kAccepted}} << true
      << QStringLiteral("张三@例子.com") << QString(60, QLatin1Char('y'))
      << QStringList{"220 mail.example.com ESMTP",
                     "服务就绪!",
                     "250 mail.example.com",
                     "请求邮件动作正确!",
                     "334 VXNlcm5hbWU6",
                     "开始验证!",
                     "235 2.7.0 Authentication successful",
                     "验证成功!"}
      << helloAndAuth + QStringList{"1cXI/UDA/dfTLmNvbQ==", QString("eXl5").repeated(19), "eXl5"};
}

void TestTestSmtpServer::conversation() {
  QFETCH(QList<Step>, script);
  QFETCH(bool, needLogin);
  QFETCH(QString, login);
  QFETCH(QString, password);
  QFETCH(QStringList, log);
  QFETCH(QStringList, received);

  ScriptedInteraction interaction;
  ScriptedTcpServer server(script);
  QVERIFY(server.listen());
  // Held by QPointer so the test can see the window freed once it closes.
  QPointer<TFormTestSMTPServer> window = makeWindow(server.port(), needLogin, login, password);
  // True only means connected; the conversation is checked afterwards by polling.
  QVERIFY(window->DoTest());
  // Reply lines appear without their CRLF, each followed by its notice where there is one.
  QTRY_COMPARE(logText(window), log.join(QLatin1Char('\n')));
  QTRY_COMPARE(server.lines(), received);
  // Nothing more follows: no QUIT, no further answer.
  QTest::qWait(300);
  QCOMPARE(server.lines(), received);
  QCOMPARE(logText(window), log.join(QLatin1Char('\n')));
  // After the last reply the window keeps the connection open; only closing the window ends it.
  QVERIFY(!server.isClosed());
  // No row raises a message box, not even the refused password.
  QVERIFY(interaction.shown.isEmpty());
  window->close();
  QTRY_VERIFY(window.isNull());
  QTRY_VERIFY(server.isClosed());
}

// A server that takes the connection and says nothing: the log says what the test waits for.
void TestTestSmtpServer::silentServerIsWaitedFor() {
  ScriptedInteraction interaction;
  // The only step waits for one client line, while the window waits for a greeting first, so
  // neither side speaks.
  ScriptedTcpServer server({{1, kHelloReply}});
  QVERIFY(server.listen());
  QPointer<TFormTestSMTPServer> window = makeWindow(server.port());
  // Shortens the wait before the window logs its waiting notice.
  window->SilenceNoticeMs = 200;
  QVERIFY(window->DoTest());
  // That notice is the whole log.
  QTRY_COMPARE(logText(window), QStringLiteral("正在等待服务器响应……"));
  QVERIFY(interaction.shown.isEmpty());
  window->close();
  QTRY_VERIFY(window.isNull());
}

void TestTestSmtpServer::refusedConnectionShowsTheErrorBox() {
  ScriptedInteraction interaction;
  // Nothing listens on this port, so DoTest fails before any conversation.
  QPointer<TFormTestSMTPServer> window = makeWindow(unusedPort());
  QVERIFY(!window->DoTest());
  // Exactly one error box; its text is printed if the check for "refused" fails.
  QCOMPARE(interaction.shown.size(), 1);
  QCOMPARE(interaction.shown.at(0).kind, ScriptedInteraction::Kind::Error);
  QVERIFY2(interaction.shown.at(0).text.contains(QStringLiteral("refused"), Qt::CaseInsensitive),
           qPrintable(interaction.shown.at(0).text));
  // A failed test neither shows nor frees the window, so the test deletes it itself.
  QVERIFY(!window->isVisible());
  QCOMPARE(logText(window), QString());
  delete window;
}

// Without its transport module the test reports that in the error box, as a refused connection.
void TestTestSmtpServer::missingTransportModuleShowsTheErrorBox() {
  // An empty temporary folder, so the transport module cannot be found there.
  QTemporaryDir emptyFolder;
  SetModuleFolder(emptyFolder.path());
  ScriptedInteraction interaction;
  QPointer<TFormTestSMTPServer> window = makeWindow(unusedPort());
  const bool connected = window->DoTest();
  // Reset right after DoTest, before any check can return early and leave the folder set for later
  // tests.
  SetModuleFolder(QString());
  QVERIFY(!connected);
  QCOMPARE(interaction.shown.size(), 1);
  QCOMPARE(interaction.shown.at(0).kind, ScriptedInteraction::Kind::Error);
  const QString text = interaction.shown.at(0).text;
  // The box starts with the connection-failure prefix and names the module file that was looked
  // for.
  QVERIFY2(text.startsWith(QStringLiteral("连接邮件服务器失败：")), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("korvane-transport.so")), qPrintable(text));
  QVERIFY(!window->isVisible());
  delete window;
}

void TestTestSmtpServer::retestClearsTheLogAndReconnects() {
  ScriptedInteraction interaction;
  ScriptedTcpServer server({{0, kGreeting}, {1, kHelloReply}});
  QVERIFY(server.listen());
  QPointer<TFormTestSMTPServer> window = makeWindow(server.port());
  QVERIFY(window->DoTest());
  const QString conversation = QStringLiteral(
      "220 mail.example.com ESMTP\n服务就绪!\n250 mail.example.com\n请求邮件动作正确!");
  QTRY_COMPARE(logText(window), conversation);

  // Triggering the test action again closes the first connection, opens a second one and clears
  // the log, so the log equals one conversation, not two.
  action(window, "ActionTest")->trigger();
  QTRY_COMPARE(server.connectionCount(), 2);
  // isClosed and lines take a connection index, counting from 0.
  QTRY_VERIFY(server.isClosed(0));
  QTRY_COMPARE(server.lines(1), (QStringList{"HELO /EHLO", "auth login"}));
  QTRY_COMPARE(logText(window), conversation);
  // The new connection stays open like the first one did.
  QVERIFY(!server.isClosed(1));
  window->close();
  QTRY_VERIFY(window.isNull());
}

void TestTestSmtpServer::stopClosesTheConnectionAndTheWindow() {
  ScriptedInteraction interaction;
  ScriptedTcpServer server({{0, kGreeting}});
  QVERIFY(server.listen());
  QPointer<TFormTestSMTPServer> window = makeWindow(server.port());
  QVERIFY(window->DoTest());
  window->show();
  QTRY_COMPARE(server.lines(), QStringList{"HELO /EHLO"});
  // The stop action both closes the socket and frees the window.
  action(window, "ActionStop")->trigger();
  QTRY_VERIFY(server.isClosed());
  QTRY_VERIFY(window.isNull());
}

void TestTestSmtpServer::portUsesItsLow16Bits() {
  ScriptedInteraction interaction;
  ScriptedTcpServer server({{0, kGreeting}});
  QVERIFY(server.listen());
  QPointer<TFormTestSMTPServer> window = makeWindow(server.port());
  // For a server on 40000 this sets 105536, and the window still reaches 40000 because only the
  // low 16 bits are used.
  window->Port = 65536 + server.port();
  QVERIFY(window->DoTest());
  QTRY_COMPARE(server.lines(), QStringList{"HELO /EHLO"});
  window->close();
  QTRY_VERIFY(window.isNull());
}

void TestTestSmtpServer::slowHandshakeKeepsTheEventsFlowing_data() {
  QTest::addColumn<int>("ending");  // 0: the time-out, 1: the window closed, 2: freed
  QTest::newRow("time-out") << 0;
  QTest::newRow("window closed meanwhile") << 1;
  QTest::newRow("window freed meanwhile, as with its opener") << 2;
}

// A server on an implicit-TLS port that accepts and never answers the handshake: while the
// window waits, timers and other events of the window thread go on.
void TestTestSmtpServer::slowHandshakeKeepsTheEventsFlowing() {
  QFETCH(int, ending);
  // Cases 1 and 2 end the wait from the ticker, so their time-out is set far above the 10 s bound
  // checked below.
  const bool closeWhileConnecting = ending != 0;
  ScriptedInteraction interaction;
  QTcpServer silent;
  QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
  QPointer<TFormTestSMTPServer> window = makeWindow(silent.serverPort());
  // Listing the port as implicit TLS makes the window start a handshake at once, which the silent
  // server never answers.
  window->Policy.implicitTlsPorts << silent.serverPort();
  window->ConnectTimeoutMs = closeWhileConnecting ? 20000 : 1500;
  int ticks = 0;
  QTimer ticker;
  // Fires every 50 ms; the tenth tick, about 500 ms in, closes or deletes the window. The QPointer
  // check skips a window already gone, and later ticks only keep counting.
  connect(&ticker, &QTimer::timeout, [&] {
    if (++ticks != 10 || !window) return;
    if (ending == 1) window->close();
    if (ending == 2) delete window.data();
  });
  ticker.start(50);
  QElapsedTimer elapsed;
  elapsed.start();
  // DoTest blocks until the handshake ends, yet the ticker's timer events must still run inside
  // it.
  const bool connected = window->DoTest();
  QVERIFY(!connected);
  // At least ten ticks show the event loop kept running during DoTest.
  QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
  if (closeWhileConnecting) {
    // Closing or freeing the window ends the wait well before its 20 s time-out, and no box is
    // shown.
    QVERIFY(elapsed.elapsed() < 10000);
    QVERIFY(interaction.shown.isEmpty());
    QTRY_VERIFY(window.isNull());
    return;
  }
  QCOMPARE(interaction.shown.size(), 1);
  QCOMPARE(interaction.shown.at(0).kind, ScriptedInteraction::Kind::Error);
  // The 1500 ms time-out appears in the text as 1 second.
  QCOMPARE(interaction.shown.at(0).text, QStringLiteral("连接邮件服务器超时（1秒内没有应答）"));
  // After a time-out the window is still alive, so it is freed here.
  delete window.data();
}

void TestTestSmtpServer::againstAiosmtpd_data() {
  QTest::addColumn<bool>("implicitTls");
  QTest::newRow("plain") << false;
  QTest::newRow("implicit TLS") << true;
}

void TestTestSmtpServer::againstAiosmtpd() {
  QFETCH(bool, implicitTls);
  ScriptedInteraction interaction;
  SmtpTestServer server;
  SmtpTestServer::Options options;
  // The default options run the server without TLS.
  if (implicitTls) options.tls = SmtpTestServer::Tls::Implicit;
  QVERIFY(server.start(options));
  QPointer<TFormTestSMTPServer> window = makeWindow(server.port());
  if (implicitTls) {
    // The window must trust the server's certificate through this CA bundle and must know that
    // this port uses TLS from the start.
    window->Policy.caBundle = server.certificatePath();
    window->Policy.implicitTlsPorts << server.port();
  }
  const bool connected = window->DoTest();
  // On failure the texts of any recorded boxes are printed.
  QVERIFY2(connected, qPrintable(interaction.messages().join(QLatin1Char('\n'))));

  // aiosmtpd takes "HELO /EHLO" as a HELO and wants EHLO before AUTH, so the script stops at
  // its answer to "auth login".
  const QString expected = QStringLiteral(
      "220 korvane-test.local Python SMTP %1\n服务就绪!\n250 korvane-test.local\n"
      "请求邮件动作正确!\n500 Error: command 'AUTH' not recognized");
  // Waits for the final reply before reading the whole log.
  QTRY_VERIFY(logText(window).contains(QStringLiteral("500 Error")));
  qInfo("transcript:\n%s", qPrintable(logText(window)));
  const QString log = logText(window);
  // Takes the server's version from the greeting: the first line, split by spaces from field 4
  // onward, after "220", the host, "Python" and "SMTP".
  const QString version = log.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 4);
  QCOMPARE(log, expected.arg(version));
  window->close();
  QTRY_VERIFY(window.isNull());
}

QTEST_MAIN(TestTestSmtpServer)
#include "tst_testsmtpserver.moc"
