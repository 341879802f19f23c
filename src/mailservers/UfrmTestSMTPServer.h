#pragma once

#include <QDialog>
#include <QString>

#include "InboxTest.h"
#include "SmtpDialogueScript.h"
#include "network/SmtpSecurity.h"

struct TransportEntries;

class QAction;
class QEventLoop;
class QPlainTextEdit;
class QPushButton;
class QIODevice;
class QTimer;

// Tries a sender account against its SMTP server without sending mail: a short fixed script
// answers the server's replies, and every reply is logged with a Chinese explanation.
class TFormTestSMTPServer : public QDialog {
  Q_OBJECT

 public:
  explicit TFormTestSMTPServer(QWidget *parent = nullptr);
  ~TFormTestSMTPServer() override;

  QString Host;
  int Port = 25;
  bool NeedLogin = true;
  QString LoginName;
  QString Password;
  // How long the connection (with its TLS handshake on an implicit-TLS port) may take.
  int ConnectTimeoutMs = 15000;
  // After this long without a reply the log says that the test waits for the server.
  int SilenceNoticeMs = 3000;
  // Which ports speak TLS from the first byte and what their certificates are checked against.
  SmtpPolicy Policy;

  // Runs the test command; false when the connection failed (the error was shown in the
  // general error box via Interaction::current().showError) or the window was closed while it
  // connected. Events are handled during the wait.
  bool DoTest();
  // Tries the account's inbox beside the conversation, on a background thread; the log gets a
  // line when it starts and one with the outcome.
  void TestInboxToo(const InboxTestAccount &account);

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  bool waitForConnection(QIODevice *socket, quint16 port);
  void IdTelnet1DataAvailable();
  void stopTest();
  void closeConnection();
  void appendToLog(const QString &entry);
  void scrollLogToEnd();

  QAction *ActionTest = nullptr;
  QAction *ActionStop = nullptr;
  QPlainTextEdit *MemoLog = nullptr;
  QPushButton *ButtonTest = nullptr;
  QPushButton *ButtonStop = nullptr;
  const TransportEntries *transport_ = nullptr;  // loaded by the first test
  QIODevice *socket_ = nullptr;
  QEventLoop *connecting_ = nullptr;  // while DoTest waits for the connection
  QTimer *silence_ = nullptr;         // runs while a reply is awaited
  bool timedOut_ = false;
};

// The account an account window tests.
struct SmtpTestAccount {
  QString host;
  int port = 25;
  bool needLogin = true;
  QString loginName;
  QString password;
  AccountInbox inbox;  // tried too when set
  QString caFile;
};

// The test as the server settings window and the account editor start it: a fresh test window
// with the account's fields connects at once (DoTest) and only then is shown modally; when the
// connection fails, the error has been shown and no window opens.
void RunAccountTest(QWidget *parent, const SmtpTestAccount &account);
