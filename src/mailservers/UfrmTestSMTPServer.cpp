#include "UfrmTestSMTPServer.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "network/TransportModule.h"
#include "threads/BackgroundThread.h"
#include "widgets/Interaction.h"
#include "widgets/WindowPlacement.h"

TFormTestSMTPServer::TFormTestSMTPServer(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormTestSMTPServer"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("SMTP服务器测试"));
  resize(784, 562);
  // Centred on the desktop, not over the opener.
  PlaceOnFirstShow(this, WindowPlacement::DesktopCentre);
  silence_ = new QTimer(this);
  silence_->setSingleShot(true);
  connect(silence_, &QTimer::timeout, this,
          [this] { appendToLog(QStringLiteral("正在等待服务器响应……")); });

  ActionTest = new QAction(QStringLiteral("测试&T"), this);
  ActionTest->setObjectName(QStringLiteral("ActionTest"));
  connect(ActionTest, &QAction::triggered, this, [this] { DoTest(); });
  ActionStop = new QAction(QStringLiteral("终止测试&S"), this);
  ActionStop->setObjectName(QStringLiteral("ActionStop"));
  connect(ActionStop, &QAction::triggered, this, &TFormTestSMTPServer::stopTest);
  addAction(ActionTest);
  addAction(ActionStop);

  MemoLog = new QPlainTextEdit(this);
  MemoLog->setObjectName(QStringLiteral("MemoLog"));
  MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemoLog->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: lime; }"));
  MemoLog->setFont(QFont(QStringLiteral("宋体")));

  auto bindButton = [this](QPushButton *&button, const char *name, QAction *action) {
    button = new QPushButton(action->text(), this);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
  };
  bindButton(ButtonTest, "ButtonTest", ActionTest);
  bindButton(ButtonStop, "ButtonStop", ActionStop);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonTest);
  buttons->addWidget(ButtonStop);
  buttons->addStretch();
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(MemoLog, 1);
  layout->addLayout(buttons);
}

TFormTestSMTPServer::~TFormTestSMTPServer() { closeConnection(); }

bool TFormTestSMTPServer::DoTest() {
  if (connecting_) return false;  // a second press while the first test still connects
  MemoLog->clear();
  closeConnection();

  QString moduleError;
  if (!transport_) transport_ = Transport(moduleError);
  if (!transport_) {
    Interaction::current().showError(QStringLiteral("连接邮件服务器失败：") + moduleError);
    return false;
  }
  const quint16 port = static_cast<quint16>(Port & 0xFFFF);
  QIODevice *socket =
      transport_->newTestConnection(this, Policy.isImplicitTls(port), Policy.caBundle);
  socket_ = socket;
  connect(socket, &QIODevice::readyRead, this, &TFormTestSMTPServer::IdTelnet1DataAvailable);

  QPointer<TFormTestSMTPServer> self(this);
  const bool connected = waitForConnection(socket, port);
  if (!self) return false;  // the window was closed while it connected
  if (!connected) {
    // Stopped, closed or tested again meanwhile: that socket is gone, and nothing is to say.
    if (socket_ != socket) return false;
    const QString error = timedOut_ ? QStringLiteral("连接邮件服务器超时（%1秒内没有应答）")
                                          .arg(qMax(1, ConnectTimeoutMs / 1000))
                                    : socket->errorString();
    closeConnection();
    Interaction::current().showError(error);
    return false;
  }
  silence_->start(SilenceNoticeMs);
  // Replies that came with the handshake are waiting already.
  if (socket->bytesAvailable() > 0) IdTelnet1DataAvailable();
  return true;
}

bool TFormTestSMTPServer::waitForConnection(QIODevice *socket, quint16 port) {
  // The window thread goes on handling events while a slow server is reached, so the program
  // repaints and answers; a wait cursor says why nothing else happens yet.
  // The window may be closed and freed while it waits: nothing of it is touched after that.
  QPointer<TFormTestSMTPServer> self(this);
  QEventLoop loop;
  connecting_ = &loop;
  timedOut_ = false;
  QTimer timer;
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, &loop, [self, &loop] {
    if (self) self->timedOut_ = true;
    loop.quit();
  });
  // Connected (with the TLS handshake on an implicit-TLS port) or failed.
  transport_->connectTestConnection(socket, Host, port, &loop, [&loop] { loop.quit(); });
  timer.start(ConnectTimeoutMs);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  loop.exec();
  QGuiApplication::restoreOverrideCursor();
  if (!self) return false;
  connecting_ = nullptr;
  if (timedOut_ || socket_ != socket) return false;
  return transport_->testConnectionReady(socket);
}

void TFormTestSMTPServer::IdTelnet1DataAvailable() {
  if (!socket_) return;
  const QByteArray chunk = socket_->readAll();
  if (chunk.isEmpty()) return;
  silence_->stop();

  scrollLogToEnd();
  SmtpDialogueScript script;
  script.NeedLogin = NeedLogin;
  script.LoginName = LoginName;
  script.Password = Password;
  const SmtpDialogueAnswer answer = script.handleChunk(chunk);
  for (const QString &entry : answer.logEntries) appendToLog(entry);
  if (!answer.toSend.isEmpty()) {
    socket_->write(answer.toSend);
    silence_->start(SilenceNoticeMs);
  }
  if (answer.scrollToEnd) scrollLogToEnd();
}

void TFormTestSMTPServer::stopTest() {
  closeConnection();
  close();
}

void TFormTestSMTPServer::closeEvent(QCloseEvent *event) {
  closeConnection();
  QDialog::closeEvent(event);
}

void TFormTestSMTPServer::closeConnection() {
  silence_->stop();
  if (connecting_) connecting_->quit();
  if (!socket_) return;
  QIODevice *socket = socket_;
  socket_ = nullptr;
  socket->disconnect(this);
  transport_->abortTestConnection(socket);
  socket->deleteLater();
}

void TFormTestSMTPServer::appendToLog(const QString &entry) {
  // The server's line breaks are CR LF; the log shows one entry per reply without a blank line.
  QString text = entry;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  MemoLog->appendPlainText(text);
}

void TFormTestSMTPServer::scrollLogToEnd() {
  MemoLog->moveCursor(QTextCursor::End);
  MemoLog->verticalScrollBar()->setValue(MemoLog->verticalScrollBar()->maximum());
}

void TFormTestSMTPServer::TestInboxToo(const InboxTestAccount &account) {
  appendToLog(
      QStringLiteral("正在测试收件服务器%1:%2……").arg(account.inbox.host).arg(account.inbox.port));
  // The outcome goes through the application object, which outlives the window; the pointer is
  // only looked at there, on the window's thread.
  const QPointer<TFormTestSMTPServer> self(this);
  StartBackgroundThread("inbox-test", [self, account] {
    QString text;
    const bool ok = TestInbox(account, text);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, ok, text] {
      if (self)
        self->appendToLog(
            (ok ? QStringLiteral("收件服务器：") : QStringLiteral("收件服务器测试失败：")) + text);
    });
  });
}

void RunAccountTest(QWidget *parent, const SmtpTestAccount &account) {
  // The opener keeps answering while the test connects: a second press meanwhile is ignored.
  static bool running = false;
  if (running) return;
  running = true;
  QPointer<TFormTestSMTPServer> window = new TFormTestSMTPServer(parent);
  window->Host = account.host;
  window->Port = account.port;
  window->NeedLogin = account.needLogin;
  window->LoginName = account.loginName;
  window->Password = account.password;
  if (window->DoTest() && window) {
    if (account.inbox.isSet())
      window->TestInboxToo({account.inbox, account.loginName, account.password, account.caFile});
    Interaction::current().execModal(window);
  }
  delete window.data();  // null when it freed itself on closing
  running = false;
}
