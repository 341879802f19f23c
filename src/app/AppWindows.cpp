/*
 * Holds the program's single import command and fills the window registry with one factory per
 * subsystem window, so the main window can open each without depending on those subsystems. The
 * import command lives in a function-local static that the register, read and clear functions all
 * share. RegisterStandardWindows also sets up the provider list address and the inbox tester that
 * the account windows use. ClearRegisteredWindows empties both the registry and the command, so a
 * later RegisteredImportCommand() returns an empty function.
 */
#include "AppWindows.h"

#include "mailservers/InboxTest.h"
#include "mailservers/ProviderDirectoryRefresh.h"
#include "mailservers/UfrmEmailAccountSet.h"
#include "mailservers/UfrmSetSMTPServer.h"
#include "payslip/ImportCommand.h"
#include "sending/ImapInboxReader.h"
#include "sending/InboxAccount.h"
#include "sending/UfrmArchive.h"
#include "sending/UfrmSend.h"
#include "services/About.h"
#include "services/MakerSite.h"
#include "services/UfrmAdmire.h"
#include "services/UfrmSendMeEmail.h"

namespace {
// The static is built on first use; assigning nullptr empties the std::function, and that empty
// state is what the main window tests with a bool cast.
ImportCommand &importCommand() {
  static ImportCommand command;
  return command;
}
}  // namespace

void RegisterImportCommand(ImportCommand command) { importCommand() = std::move(command); }

// Returns a copy, so a caller's command is unaffected by a later register or clear.
ImportCommand RegisteredImportCommand() { return importCommand(); }

void ClearRegisteredWindows() {
  ClearWindowRegistry();
  importCommand() = nullptr;
}

void RegisterStandardWindows() {
  // The account editor's directory update reads the maker's list.
  RegisterProviderListAddress(ProviderListAddress(MakerSiteAddress()));
  // The account windows' test reads the inbox through the sending floor's reader.
  SetInboxTester([](const InboxTestAccount &account, QString &text) {
    // Only the user, password and CA file are taken from the tested account; the other SmtpAccount
    // fields keep their defaults, and the reader gets the inbox part together with this sending
    // account.
    SmtpAccount sending;
    sending.username = account.smtpUser;
    sending.pwd = account.smtpPassword;
    sending.caFile = account.caFile;
    return ImapInboxReader(InboxImapAccount(account.inbox, sending)).test(text);
  });
  // The windows the main window opens, each from its own subsystem.
  RegisterWindow(AppWindow::SetSMTPServer,
                 [](QWidget *parent) -> QDialog * { return new TFormSetSMTPServer(parent); });
  RegisterWindow(AppWindow::EmailAccountSet,
                 [](QWidget *parent) -> QDialog * { return new TFormEmailAccountSet(parent); });
  RegisterWindow(AppWindow::Send,
                 [](QWidget *parent) -> QDialog * { return new TFormSend(parent); });
  // The conversion window's hand-over of a converted batch.
  RegisterSendWindow([](QWidget *parent, const SendHandOver &handOver) -> QDialog * {
    // The hand-over fills the window's e-mail title, window title (the sheet name) and summary
    // text before the caller shows it.
    auto *window = new TFormSend(parent);
    window->EmailTitle = handOver.emailTitle;
    window->setWindowTitle(handOver.sheetName);
    window->setSummaryText(handOver.summary);
    return window;
  });
  RegisterWindow(AppWindow::Archive,
                 [](QWidget *parent) -> QDialog * { return new TFormArchive(parent); });
  // The import is a command, not a dialog: it runs ActionLoadSalaryExcelFile with the main window
  // and is kept apart from the window registry.
  RegisterImportCommand([](QWidget *mainWindow) { ActionLoadSalaryExcelFile(mainWindow); });
  RegisterWindow(AppWindow::Admire,
                 [](QWidget *parent) -> QDialog * { return new TFormAdmire(parent); });
  RegisterWindow(AppWindow::SendMe,
                 [](QWidget *parent) -> QDialog * { return new TFormSendMeEmail(parent); });
  RegisterWindow(AppWindow::About,
                 [](QWidget *parent) -> QDialog * { return new TAboutBox(parent); });
}
