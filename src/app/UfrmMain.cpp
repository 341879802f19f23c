/*
 * The program's main window builds its actions, a settings and help menu, and a fixed-size
 * background panel whose two large buttons mirror the load and continue actions. Each action opens
 * a dialog from the window registry or runs the registered import command, and an action stays
 * disabled when nothing is registered for it. On the first show, the window sets shown_, opens the
 * payslip database and starts a provider-directory refresh; the upgrade-check and ad-download
 * threads started in the constructor wait on whenShown_ first. Continue opens the send window only
 * when unsent payslips or bounced results are found.
 */
#include "UfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "AppWindows.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "data/ProgramFolder.h"
#include "mailservers/ProviderDirectoryUpdate.h"
#include "payslip/PayslipBatch.h"
#include "sending/SendResults.h"
#include "services/MakerSite.h"
#include "services/RemoteFiles.h"
#include "services/UpgradeNotice.h"
#include "threads/BackgroundThread.h"
#include "widgets/BackgroundPanel.h"
#include "widgets/Interaction.h"
#include "widgets/LinkLabel.h"
#include "widgets/ScreenMetrics.h"
#include "widgets/WindowPlacement.h"

// Stored as UTF-8 bytes: both uses convert it with QString::fromUtf8 and append the error, a '\r'
// and kCannotContinue.
const char *const kOpenDatabaseError = "打开数据库错误：";

namespace {
const QString kCannotContinue = QStringLiteral("无法继续操作！");

// The name becomes a resource path, e.g. icon("load") gives ":/icons/load.svg".
QIcon icon(const char *name) {
  return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

// A batch whose every row went out is still unfinished for HR while some of its mails came
// back: the send window is where they are corrected and sent again. Only a folder that keeps
// a record of its mails can know; without one, nothing changes.
bool ResultsLeftToSee() {
  SendResults results(DataModule1->ADOConnectionAccess);
  QList<BatchResult> rows;
  QString error;
  // A folder with no record, or a failed read, counts as nothing left to see, so Continue then
  // rests on the unsent count alone.
  if (!results.recorded() || !results.read(rows, error)) return false;
  return std::any_of(rows.cbegin(), rows.cend(), [](const BatchResult &row) {
    return row.result.status == DeliveryStatus::Bounced;
  });
}
}  // namespace

// The actions must exist before buildMenu and buildContent, which add them to menus and tie
// buttons to them.
TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QApplication::applicationName());
  PlaceOnFirstShow(this, WindowPlacement::DesktopCentre);
  setWindowIcon(icon("app"));
  buildActions();
  buildMenu();
  buildContent();

  // The threads get their folder and clock here: they may outlive a test's program context.
  const QString folder = ProgramFolder();
  // The folder is copied and the clock taken by reference to its singleton, so the thread never
  // reads the program context again; it waits on its copy of whenShown_ before doing any work.
  StartBackgroundThread("upgrade-check", [folder, &clock = Clock::instance(), shown = whenShown_] {
    shown.wait();
    RunUpgradeCheck(folder, clock, UpgradeFileAddress());
  });
  StartBackgroundThread("ad-download", [folder, shown = whenShown_] {
    shown.wait();
    DownloadAdFile(folder);
  });
}

void TFormMain::buildActions() {
  // The slot is generic so that both member-function pointers and lambdas fit; with this as the
  // context object, the connections end when the window is destroyed.
  auto make = [this](QAction *&action, const char *name, const QString &text, auto slot) {
    action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, slot);
  };
  make(ActionLoadSalaryExcelFile, "ActionLoadSalaryExcelFile",
       QStringLiteral("读入工资表开始新的发送&R"), &TFormMain::loadSalaryExcelFile);
  make(ActionContinue, "ActionContinue", QStringLiteral("继续上次未完成发送&C"),
       &TFormMain::continueLastSend);
  make(ActionSetSMTPServer, "ActionSetSMTPServer", QStringLiteral("邮件服务器设置"),
       &TFormMain::setSmtpServer);
  make(ActionArchive, "ActionArchive", QStringLiteral("发送记录"),
       [this] { showRegisteredWindow(AppWindow::Archive); });
  make(ActionHelp, "ActionHelp", QStringLiteral("帮助信息"), &TFormMain::help);
  make(ActionAdmire, "ActionAdmire", QStringLiteral("赞赏&A"),
       [this] { showRegisteredWindow(AppWindow::Admire); });
  make(ActionSendMe, "ActionSendMe", QStringLiteral("问题反馈"),
       [this] { showRegisteredWindow(AppWindow::SendMe); });
  make(ActionAbout, "ActionAbout", QStringLiteral("关于"),
       [this] { showRegisteredWindow(AppWindow::About); });

  // A command without a registered window (a test that registers only some) is shown disabled.
  ActionLoadSalaryExcelFile->setEnabled(static_cast<bool>(RegisteredImportCommand()));
  // Only these and the load action follow a registration; Continue and Help stay enabled, and
  // Continue relies on showRegisteredWindow doing nothing when Send is unregistered.
  ActionSetSMTPServer->setEnabled(static_cast<bool>(RegisteredWindow(AppWindow::SetSMTPServer)));
  ActionAdmire->setEnabled(static_cast<bool>(RegisteredWindow(AppWindow::Admire)));
  ActionSendMe->setEnabled(static_cast<bool>(RegisteredWindow(AppWindow::SendMe)));
  ActionAbout->setEnabled(static_cast<bool>(RegisteredWindow(AppWindow::About)));
}

void TFormMain::buildMenu() {
  QMenu *settings = menuBar()->addMenu(QStringLiteral("设置"));
  settings->setObjectName(QStringLiteral("MenuSettings"));
  settings->addAction(ActionSetSMTPServer);
  // The archive window joins the menu once the folder keeps a record of its mails: until then
  // the menu is as it always was.
  if (RegisteredWindow(AppWindow::Archive)) {
    settings->addAction(ActionArchive);
    // Starts hidden; the aboutToShow handler checks recorded() each time the menu opens, so the
    // entry appears as soon as the folder starts recording, with no restart.
    ActionArchive->setVisible(false);
    connect(settings, &QMenu::aboutToShow, this, [this] {
      ActionArchive->setVisible(SendResults(DataModule1->ADOConnectionAccess).recorded());
    });
  }
  QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("帮助"));
  helpMenu->setObjectName(QStringLiteral("MenuHelp"));
  helpMenu->addAction(ActionHelp);
  helpMenu->addSeparator();
  helpMenu->addAction(ActionAdmire);
  helpMenu->addSeparator();
  helpMenu->addAction(ActionSendMe);
  helpMenu->addAction(ActionAbout);
}

void TFormMain::buildContent() {
  auto *panel = new BackgroundPanel(QStringLiteral(":/pictures/background.svg"), this);
  panel->setObjectName(QStringLiteral("Background"));
  // The panel's fixed size, together with the menu bar and status bar, sets the size hint that the
  // window is later fixed to.
  panel->setFixedSize(784, 542);
  setCentralWidget(panel);

  auto *title = new QLabel(QStringLiteral("Excel工资表秒变工资条"), panel);
  title->setObjectName(QStringLiteral("LabelTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral(
      "color: silver; font-size: 34px; font-weight: bold; background: transparent;"));
  auto *subtitle = new QLabel(QStringLiteral("智能导入   一键发送"), panel);
  subtitle->setObjectName(QStringLiteral("LabelSubtitle"));
  subtitle->setAlignment(Qt::AlignCenter);
  subtitle->setStyleSheet(
      QStringLiteral("color: silver; font-size: 20px; background: transparent;"));

  const QString buttonStyle = QStringLiteral(
      "QPushButton { font-size: 20px; color: #1d3557; background: rgba(255,255,255,235);"
      " border: 1px solid #9fb3c8; border-radius: 10px; padding: 10px 24px; text-align: left; }"
      "QPushButton:hover { background: #ffffff; border-color: #2f6fad; }"
      // The keyboard focus as a thick frame (the padding keeps the text in place), so a user
      // who tabs sees which button Enter presses.
      "QPushButton:focus { border: 3px solid #1f5fa8; padding: 8px 22px; }"
      "QPushButton:pressed { background: #e6eef7; }"
      "QPushButton:disabled { color: #8a98a8; }");
  auto makeButton = [&](QPushButton *&button, const char *name, QAction *action,
                        const char *iconName) {
    button = new QPushButton(action->text(), panel);
    button->setObjectName(QLatin1String(name));
    button->setIcon(icon(iconName));
    button->setIconSize(QSize(48, 48));
    button->setFixedSize(420, 76);
    button->setStyleSheet(buttonStyle);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(true);  // Enter presses the focused button, as in a dialog
    button->setEnabled(action->isEnabled());
    // A click triggers the action, and the action's changed signal copies its enabled state to the
    // button, so enabling or disabling the action later also updates the button.
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, button,
            [button, action] { button->setEnabled(action->isEnabled()); });
  };
  makeButton(ButtonLoad, "ButtonLoad", ActionLoadSalaryExcelFile, "load");
  ButtonLoad->setToolTip(QStringLiteral("从Excel格式工资表自动生成工资条并群发到到电子邮箱。"));
  makeButton(ButtonContinue, "ButtonContinue", ActionContinue, "continue");

  auto *formatLink = new LinkLabel(QStringLiteral("工资表格式要求"), panel);
  formatLink->setObjectName(QStringLiteral("LabelFormatRequirements"));
  connect(formatLink, &LinkLabel::clicked, this, &TFormMain::showFormatRequirements);
  auto *sampleLink = new LinkLabel(QStringLiteral("工资表样例 "), panel);
  sampleLink->setObjectName(QStringLiteral("LabelSampleWorkbook"));
  connect(sampleLink, &LinkLabel::clicked, this, &TFormMain::openSampleWorkbook);

  auto *links = new QHBoxLayout;
  links->addStretch();
  links->addWidget(formatLink);
  links->addSpacing(36);
  links->addWidget(sampleLink);
  links->addStretch();

  auto *layout = new QVBoxLayout(panel);
  layout->setContentsMargins(40, 56, 40, 36);
  layout->addWidget(title);
  layout->addSpacing(6);
  layout->addWidget(subtitle);
  // The stretches 2 and 3 split the free height 2:3 above the buttons and below the links.
  layout->addStretch(2);
  layout->addWidget(ButtonLoad, 0, Qt::AlignHCenter);
  layout->addSpacing(22);
  layout->addWidget(ButtonContinue, 0, Qt::AlignHCenter);
  layout->addSpacing(26);
  layout->addLayout(links);
  layout->addStretch(3);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  setStatusBar(StatusBar1);
  layout->setSizeConstraint(QLayout::SetDefaultConstraint);
  adjustSize();
  // Fixed to its hint so the window cannot be resized; the flags above also give it no maximize
  // button.
  setFixedSize(sizeHint());
}

void TFormMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // The guard keeps a second show, such as after a restore, from opening the database again or
  // setting shown_ a second time.
  if (shownOnce_) return;
  shownOnce_ = true;
  // After the window has painted, so the message (if any) appears over a finished window.
  QTimer::singleShot(0, this, &TFormMain::openDatabaseOnFirstShow);
}

void TFormMain::openDatabaseOnFirstShow() {
  // Set before the database is opened, so the waiting threads start even when the open fails.
  shown_.set_value();
  QString error;
  // A failure only shows a message: the window stays open and the directory refresh below still
  // starts.
  if (!OpenPayslipDatabase(error)) {
    Interaction::current().showMessage(QString::fromUtf8(kOpenDatabaseError) + error +
                                       QLatin1Char('\r') + kCannotContinue);
  }
  StartBackgroundThread("provider-directory", [folder = ProgramFolder()] {
    ProviderDirectoryUpdate(folder, ProviderListAddress(MakerSiteAddress()))
        .refresh(ProviderDirectoryMode::IfEmpty);
  });
}

void TFormMain::showRegisteredWindow(AppWindow window) {
  WindowFactory factory = RegisteredWindow(window);
  if (!factory) return;
  QDialog *dialog = factory(this);
  // Turned off so that the delete below is the only deletion; otherwise closing the dialog would
  // also delete it and the delete would run on a freed object.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  // Only the send window goes through FitTallWindow before it runs modally.
  if (window == AppWindow::Send) FitTallWindow(dialog);
  Interaction::current().execModal(dialog);
  delete dialog;
}

void TFormMain::loadSalaryExcelFile() {
  // An empty command does nothing, matching the disabled action.
  if (ImportCommand command = RegisteredImportCommand()) command(this);
}

void TFormMain::continueLastSend() {
  QString error;
  // ResultsLeftToSee runs only when the count is zero; a batch with bounced mails keeps Continue
  // open even after every row went out.
  if (PayslipBatch(DataModule1->ADOQueryAccessComm).unsentCount(error) == 0 &&
      !ResultsLeftToSee()) {
    Interaction::current().showMessage(QStringLiteral("未发现有上次未完成发送！"));
    return;
  }
  // The count failed or found unsent payslips: the send list shows what there is.
  showRegisteredWindow(AppWindow::Send);
}

void TFormMain::setSmtpServer() {
  QString error;
  // The database is opened again here because the open on first show may have failed; without it,
  // the settings window does not open.
  if (!OpenPayslipDatabase(error)) {
    Interaction::current().showMessage(QString::fromUtf8(kOpenDatabaseError) + error +
                                       QLatin1Char('\r') + kCannotContinue);
    return;
  }
  showRegisteredWindow(AppWindow::SetSMTPServer);
}

namespace {
// A file for the desktop's program of its kind; without one, the user learns where it is.
void openFile(const QUrl &url) {
  // When no program takes the file, the user is shown its path in native form so it can be opened
  // by hand.
  if (Interaction::current().openExternally(url)) return;
  Interaction::current().showMessage(
      QStringLiteral("系统中没有可以打开此文件的程序，请手动打开：") +
      QDir::toNativeSeparators(url.toLocalFile()));
}
}  // namespace

void TFormMain::help() { openFile(HelpPageUrl()); }

void TFormMain::showFormatRequirements() {
  // The two rules are joined with '\r' into one message, and then the format help page opens.
  Interaction::current().showMessage(
      QStringLiteral("1、除表头外，每一行必须包含接收人电子邮箱地址;") + QLatin1Char('\r') +
      QStringLiteral("2、文件格式为Excel格式;"));
  // The help page on payroll layout says the same at length, with examples.
  openFile(HelpPageUrl(QStringLiteral("format.html")));
}

void TFormMain::openSampleWorkbook() {
  // The file name is joined with no separator, so this relies on ProgramFolder() ending in one.
  const QString path = ProgramFolder() + QStringLiteral("工资表样例.xls");
  if (!QFileInfo::exists(path)) {
    Interaction::current().messageBox(QStringLiteral("没有找到工资表样例，请确认软件的完整性！ "),
                                      QStringLiteral("提示"), Interaction::Icon::Error);
    return;
  }
  // The note is shown before the sample opens, since the user's own layout only has to follow the
  // format rules.
  Interaction::current().showMessage(QStringLiteral(
      "注意：此样例只是一个例子，不要求必须和样例表完全相同，只要遵循工资表格式要求就可以！"));
  openFile(QUrl::fromLocalFile(path));
}
