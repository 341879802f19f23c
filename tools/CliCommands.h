#pragma once

#include <QStringList>

// Each command takes its arguments (after the command name) and returns the exit status:
// 0 on success, 2 on failure (the reason on stderr).
int RunScrambleCommand(const QStringList &args);
int RunUnscrambleCommand(const QStringList &args);
// One payslip mail through an SMTP account, for trying an account from a shell.
int RunSendMailCommand(const QStringList &args);
// cells FILE [--sheet N]: every sheet's used range, non-empty cells and merges as JSON.
int RunCellsCommand(const QStringList &args);
int RunInspectCommand(const QStringList &args);
int RunRenderCommand(const QStringList &args);
// account add|list --folder DIR …: the sender accounts of a program folder.
int RunAccountAddCommand(const QStringList &args);
int RunAccountListCommand(const QStringList &args);
// send --folder DIR …: the send engine over the unsent payslips of a program folder.
int RunSendCommand(const QStringList &args);
// convert FILE --folder DIR ...: one worksheet into DIR/payslip.mdb, the subject into Mass.ini.
int RunConvertCommand(const QStringList &args);
// folder [--create-database]: the program folder the program uses for this user.
int RunFolderCommand(const QStringList &args);
// check --folder DIR: the findings of the check before sending over the stored batch; exit 1
// when there are some.
int RunCheckCommand(const QStringList &args);
// providers update --folder DIR [--url URL]: the provider directory from a published list.
int RunProvidersUpdateCommand(const QStringList &args);
// upgrade-check --folder DIR [--url URL]: the main window's upgrade check, its outcome printed.
int RunUpgradeCheckCommand(const QStringList &args);
// status --folder DIR: every row of the batch with what became of its mail, as JSON.
int RunStatusCommand(const QStringList &args);
// export --folder DIR --out FILE.xlsx [--only KIND]: the results as a workbook.
int RunExportCommand(const QStringList &args);
// archive --folder DIR [--month M] [--name N] [--purge-older-than YEARS [--yes]]: the archive.
int RunArchiveCommand(const QStringList &args);
// feedback --folder DIR --text-file F: the feedback window's mail to the maker; exit 1 when the
// server refused it.
int RunFeedbackCommand(const QStringList &args);
// inbox --folder DIR [--since DAYS]: bounces, delays, replies and read receipts from the
// sending accounts' inboxes applied to the mails of the folder; exit 1 when an inbox failed.
int RunInboxCommand(const QStringList &args);
