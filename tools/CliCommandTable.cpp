/*
 * Holds the table of command-line subcommands and dispatches to them. Each entry pairs a name, a
 * hint for its positional arguments, a one-line summary and a longer help text. It also carries a
 * function that registers the command's options on a CommandLine, and the function that runs the
 * command. FindCliCommand looks up an exact name. RunCliCommand also handles two-word names by
 * treating the first word as a group and the first argument as the action. CliOverview builds the
 * general usage text from the same list, so a command added to the table shows up in dispatch and
 * help alike.
 */
#include "CliCommandTable.h"

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "SlipOptionArgs.h"

// The list is a function-local static: it is built once, on the first call, and lives until the
// program ends. This is why FindCliCommand can hand out plain pointers into it, and why
// RunCliCommand can keep and use them.
const QList<CliCommand> &CliCommandList() {
  // The order is the order of korvane-cli --help.
  static const QList<CliCommand> commands = {
      {QStringLiteral("scramble"), QString(), QStringLiteral("stdin to stdout, line by line"),
       QStringLiteral("Scrambles stdin to stdout, line by line."), [](CommandLine &) {},
       RunScrambleCommand},
      {QStringLiteral("unscramble"), QString(), QStringLiteral("stdin to stdout, line by line"),
       QStringLiteral("Unscrambles stdin to stdout, line by line."), [](CommandLine &) {},
       RunUnscrambleCommand},
      {QStringLiteral("send-mail"), QStringLiteral("HOST PORT FROM TO SUBJECT HTML-FILE"),
       QStringLiteral("one HTML mail; with --login the password is read from stdin"),
       QStringLiteral("Sends HTML-FILE (UTF-8) as one payslip mail. With --login the "
                      "password is the first line of stdin."),
       [](CommandLine &line) {
         // Option names are registered without leading dashes; CliOverview adds the -- when it
         // lists them. addValue takes the name, a placeholder for the value and a description.
         line.addValue(QStringLiteral("login"), QStringLiteral("USER"),
                       QStringLiteral("log in (AUTH LOGIN) as USER"));
       },
       RunSendMailCommand},
      {QStringLiteral("cells"), QStringLiteral("FILE"),
       QStringLiteral("a workbook's cells as JSON"),
       QStringLiteral("Prints every sheet's used range, cells and merges as JSON."),
       [](CommandLine &line) {
         // RunCellsCommand reads this value with intValue into an int that starts at 0. It treats
         // 0 as every sheet and refuses a number above the workbook's sheet count.
         line.addValue(QStringLiteral("sheet"), QStringLiteral("N"),
                       QStringLiteral("only sheet N"));
       },
       RunCellsCommand},
      {QStringLiteral("inspect"), QStringLiteral("FILE"),
       QStringLiteral("the layout of each worksheet, as JSON"),
       QStringLiteral("Prints the layout of each worksheet as JSON."), [](CommandLine &) {},
       RunInspectCommand},
      {QStringLiteral("render"), QStringLiteral("FILE"),
       QStringLiteral("one row's payslip document on stdout"),
       QStringLiteral("Prints the payslip document of one row of a workbook."),
       [](CommandLine &line) {
         line.addValue(QStringLiteral("sheet"), QStringLiteral("N"),
                       QStringLiteral("worksheet, from 1"));
         line.addValue(QStringLiteral("row"), QStringLiteral("R"),
                       QStringLiteral("the employee's row"));
         line.addValue(QStringLiteral("first-data-row"), QStringLiteral("F"),
                       QStringLiteral("first employee row (default: as detected)"));
         // addFlag takes a name and a description but no placeholder, while each addValue option
         // carries one, such as N or F here. CliOverview prints a placeholder after the option
         // name only when it is not empty.
         line.addFlag(QStringLiteral("vertical"), QStringLiteral("one table row per column"));
         line.addFlag(QStringLiteral("show-email"), QStringLiteral("keep the e-mail column"));
         line.addValue(QStringLiteral("footer"), QStringLiteral("FILE"),
                       QStringLiteral("footer lines, UTF-8"));
         // addFolder takes only a description, so each command words its --folder text to name the
         // files it uses in that folder.
         line.addFolder(
             QStringLiteral("program folder holding ad.txt (default: the program's own)"));
       },
       RunRenderCommand},
      {QStringLiteral("account add"), QString(), QStringLiteral("stores a sender account"),
       QStringLiteral("Stores a sender account in DIR/payslip.mdb (created when "
                      "missing), as the account editor does, and prints its "
                      "server_id. With --password-stdin the password is the first "
                      "line of stdin."),
       [](CommandLine &line) {
         // The account and send commands also register --folder first; their options are all added
         // in this one lambda, and nothing else in this table adds options to them.
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
         line.addValue(QStringLiteral("name"), QStringLiteral("NAME"),
                       QStringLiteral("account name"));
         line.addValue(QStringLiteral("host"), QStringLiteral("HOST"),
                       QStringLiteral("SMTP server"));
         line.addValue(QStringLiteral("port"), QStringLiteral("PORT"), QStringLiteral("SMTP port"));
         line.addValue(QStringLiteral("from"), QStringLiteral("ADDRESS"),
                       QStringLiteral("sender address"));
         line.addValue(QStringLiteral("user"), QStringLiteral("USER"),
                       QStringLiteral("login name (default: the sender address)"));
         line.addFlag(QStringLiteral("password-stdin"),
                      QStringLiteral("read the password from stdin"));
         line.addFlag(QStringLiteral("no-login"), QStringLiteral("the server needs no login"));
         line.addValue(QStringLiteral("daily-limit"), QStringLiteral("N"),
                       QStringLiteral("send at most N mails a day through this account"));
         line.addValue(QStringLiteral("min-interval"), QStringLiteral("S"),
                       QStringLiteral("at least S seconds between two mails of this account"));
         // The description is one long string. CliOverview puts it on the same line after a
         // 26-column option field and never wraps it, so long texts make long help lines.
         line.addFlag(
             QStringLiteral("relay"),
             QStringLiteral("the company's own server or a sending service: mails share one "
                            "connection, paced only by the account's own limits"));
         line.addValue(
             QStringLiteral("ca-file"), QStringLiteral("FILE"),
             QStringLiteral("a certificate file to trust besides the system's (证书文件)"));
         line.addValue(QStringLiteral("imap-host"), QStringLiteral("HOST"),
                       QStringLiteral("the account's inbox (IMAP), read for bounces and replies"));
         line.addValue(QStringLiteral("imap-port"), QStringLiteral("PORT"),
                       QStringLiteral("IMAP port (default: 993 with TLS, else 143)"));
         line.addFlag(QStringLiteral("imap-tls"),
                      QStringLiteral("IMAP with TLS from the first byte (the default)"));
         line.addFlag(QStringLiteral("imap-starttls"), QStringLiteral("IMAP with STARTTLS"));
         line.addFlag(QStringLiteral("imap-plain"),
                      QStringLiteral("IMAP without TLS (only on this computer or a private "
                                     "network)"));
         line.addValue(QStringLiteral("imap-user"), QStringLiteral("USER"),
                       QStringLiteral("IMAP login (default: the SMTP login)"));
         line.addFlag(QStringLiteral("imap-password-stdin"),
                      QStringLiteral("read the IMAP password from stdin (after the SMTP one); "
                                     "default: the SMTP password"));
       },
       RunAccountAddCommand},
      {QStringLiteral("account list"), QString(),
       QStringLiteral("the sender accounts as JSON, without passwords"),
       QStringLiteral("Prints the sender accounts of DIR/payslip.mdb as JSON, "
                      "without their passwords."),
       [](CommandLine &line) {
         // Commands that need only the program folder register just --folder; list, check, status
         // and folder-creating runs all follow this pattern.
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
       },
       RunAccountListCommand},
      {QStringLiteral("send"), QString(),
       QStringLiteral(
           "mails the unsent payslips of DIR/payslip.mdb, or one test mail with --test-to"),
       QStringLiteral("Mails the unsent payslips of DIR/payslip.mdb with the options "
                      "of DIR/Mass.ini (or the send window's defaults), each flag "
                      "overriding one. Exit status 0 when no mail failed, 1 when "
                      "some failed, 2 on a usage or set-up error."),
       [](CommandLine &line) {
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
         line.addValue(QStringLiteral("account"), QStringLiteral("ID"),
                       QStringLiteral("send every mail through this server_id"));
         line.addFlag(QStringLiteral("rotate"),
                      QStringLiteral("draw an account at random per mail"));
         line.addValue(QStringLiteral("subject"), QStringLiteral("TEXT"),
                       QStringLiteral("mail subject"));
         line.addFlag(QStringLiteral("add-name"),
                      QStringLiteral("put the name in front of the subject"));
         line.addValue(QStringLiteral("interval"), QStringLiteral("S"),
                       QStringLiteral("seconds after every mail"));
         line.addFlag(QStringLiteral("random"), QStringLiteral("wait a random 1..29 s instead"));
         line.addValue(
             QStringLiteral("after"), QStringLiteral("N"),
             QStringLiteral("the long pause follows every mail once more than N went out"));
         line.addValue(QStringLiteral("pause"), QStringLiteral("S"),
                       QStringLiteral("seconds of the long pause"));
         line.addValue(QStringLiteral("limit"), QStringLiteral("N"),
                       QStringLiteral("send at most N mails"));
         line.addFlag(
             QStringLiteral("defer-on-limits"),
             QStringLiteral("when a provider limits an account, rest it and send its mail later "
                            "in the pass (Mass.ini LIMITS/DeferOnLimits)"));
         line.addFlag(
             QStringLiteral("parallel"),
             QStringLiteral("with --rotate: the accounts send side by side, each with its own "
                            "pacing (Mass.ini LIMITS/Parallel)"));
         line.addFlag(QStringLiteral("read-receipt"),
                      QStringLiteral("each mail asks for a read receipt to its sender, which "
                                     "korvane-cli inbox reads (Mass.ini INBOX/ReadReceipt)"));
         line.addValue(
             QStringLiteral("unconfirmed"), QStringLiteral("resend|sent"),
             QStringLiteral("what to do with the mails an interrupted pass left unconfirmed "
                            "(待确认): send them again, or mark them sent"));
         line.addFlag(
             QStringLiteral("dry-run"),
             QStringLiteral("print recipient, account and subject of each mail, and on stderr "
                            "how long the batch takes and what the accounts can still send "
                            "today; send nothing"));
         line.addFlag(QStringLiteral("accept-warnings"),
                      QStringLiteral("send even when the check before sending finds something"));
         // Like every other option here, --test-to is only declared in this table; what the value
         // does is up to the command's run function.
         line.addValue(
             QStringLiteral("test-to"), QStringLiteral("ADDRESS"),
             QStringLiteral("mail the first unsent payslip, its subject after \"[测试]\", to "
                            "ADDRESS only; no row, archive or count changes"));
       },
       RunSendCommand},
      {QStringLiteral("convert"), QStringLiteral("FILE"),
       QStringLiteral("a worksheet into the batch"),
       QStringLiteral("Converts one worksheet into the payslip batch of "
                      "DIR/payslip.mdb, as the conversion window does."),
       [](CommandLine &line) {
         line.addFolder(
             QStringLiteral("program folder: payslip.mdb, Mass.ini, tail.txt, ad.txt "
                            "(default: the program's own)"));
         line.addValue(QStringLiteral("sheet"), QStringLiteral("N"),
                       QStringLiteral("worksheet, from 1 (default: the first holding an address)"));
         line.addValue(QStringLiteral("first-data-row"), QStringLiteral("F"),
                       QStringLiteral("first employee row (default: as detected)"));
         line.addValue(QStringLiteral("name-col"), QStringLiteral("C"),
                       QStringLiteral("column of the names (default: as detected, else 2)"));
         line.addValue(
             QStringLiteral("email-col"), QStringLiteral("N"),
             QStringLiteral("column of the employees' own addresses (default: the column of "
                            "the first address)"));
         line.addFlag(QStringLiteral("accept-warnings"),
                      QStringLiteral("store the batch even when the check before sending finds "
                                     "something (the findings are printed)"));
         line.addFlag(QStringLiteral("vertical"), QStringLiteral("one table row per column"));
         line.addFlag(QStringLiteral("show-email"), QStringLiteral("keep the e-mail column"));
         line.addValue(
             QStringLiteral("footer"), QStringLiteral("FILE"),
             QStringLiteral("footer lines, UTF-8 (default: DIR/tail.txt when it exists)"));
         line.addValue(QStringLiteral("subject"), QStringLiteral("TEXT"),
                       QStringLiteral("mail subject (default: the proposed one)"));
         line.addFlag(QStringLiteral("allow-large"),
                      QStringLiteral("convert even when a payslip is larger than 2 MB"));
         line.addFlag(
             QStringLiteral("timings"),
             QStringLiteral("print the time of read, analysis, check, build and store on stderr"));
         // Further options come from the shared helper in SlipOptionArgs.h and are registered
         // after the convert-specific ones above.
         AddSlipOptionArgs(line);
       },
       RunConvertCommand},
      {QStringLiteral("providers update"), QString(),
       QStringLiteral("the provider directory from the published list"),
       QStringLiteral("Replaces the provider directory of DIR/payslip.mdb with the provider list "
                      "published at URL, as the windows' update does, and prints how many "
                      "providers it holds. The list's copy goes to DIR/mass.txt, the lines it "
                      "refused to DIR/Err.txt. Exit status 0 when the list was read to its end, "
                      "2 otherwise (the directory keeps what it held)."),
       [](CommandLine &line) {
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
         line.addValue(QStringLiteral("url"), QStringLiteral("URL"),
                       QStringLiteral("address of the list (default: the maker's site)"));
       },
       RunProvidersUpdateCommand},
      {QStringLiteral("upgrade-check"), QString(),
       QStringLiteral("the upgrade check of the main window, its outcome printed"),
       QStringLiteral("Runs the upgrade check the main window runs at start on DIR and prints "
                      "its outcome instead of announcing it: \"announce\", the build number and "
                      "the download address when DIR/upgrade_file.txt names a newer build; "
                      "\"no-address\" and the build number when it names one without an "
                      "address; otherwise \"downloaded\" when a fresh description was fetched "
                      "from URL for the next check, or \"download-failed\" with exit status 1."),
       [](CommandLine &line) {
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
         line.addValue(QStringLiteral("url"), QStringLiteral("URL"),
                       QStringLiteral("address of the upgrade description (default: the "
                                      "maker's site)"));
       },
       RunUpgradeCheckCommand},
      {QStringLiteral("feedback"), QString(),
       QStringLiteral("mails a problem description to the maker"),
       QStringLiteral("Mails the text of FILE (UTF-8) to the maker, as the feedback window "
                      "does, through one of the accounts of DIR/payslip.mdb drawn at random. "
                      "Exit status 0 when it was sent, 1 when the server refused it, 2 on a "
                      "usage or set-up error."),
       [](CommandLine &line) {
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
         line.addValue(QStringLiteral("text-file"), QStringLiteral("FILE"),
                       QStringLiteral("the problem description, UTF-8"));
       },
       RunFeedbackCommand},
      {QStringLiteral("check"), QString(),
       QStringLiteral("the check before sending of the stored batch"),
       QStringLiteral("Lists what the check before sending finds in the batch of "
                      "DIR/payslip.mdb, one line each: row (- for the worksheet), "
                      "name and finding, separated by tabs. Exit status 0 when it "
                      "finds nothing, 1 when it finds something, 2 on a usage or "
                      "set-up error."),
       [](CommandLine &line) {
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
       },
       RunCheckCommand},
      {QStringLiteral("status"), QString(),
       QStringLiteral("what became of each payslip mail of the batch, as JSON"),
       QStringLiteral("Prints the summary and every row of the batch of DIR/payslip.mdb as JSON: "
                      "row (of the worksheet), name, address, status (unsent, sent, failed, "
                      "deferred, bounced, confirmed), reason and time."),
       [](CommandLine &line) {
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
       },
       RunStatusCommand},
      {QStringLiteral("export"), QString(),
       QStringLiteral("the results of the batch as an .xlsx workbook"),
       QStringLiteral("Writes the results of the batch of DIR/payslip.mdb to FILE.xlsx: name, "
                      "address, status, time, account, reason and advice, and prints how many "
                      "rows it holds. A file of the failed rows, corrected, imports again as a "
                      "new batch."),
       [](CommandLine &line) {
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
         line.addValue(QStringLiteral("out"), QStringLiteral("FILE.xlsx"),
                       QStringLiteral("the workbook to write"));
         line.addValue(
             QStringLiteral("only"), QStringLiteral("failed|bounced|unconfirmed"),
             QStringLiteral("only the rows not delivered (failed or bounced), only the bounced, "
                            "or only the sent ones neither confirmed nor returned"));
       },
       RunExportCommand},
      {QStringLiteral("archive"), QString(),
       QStringLiteral("the sent payslips and the record of mails, as JSON"),
       QStringLiteral("Prints the archive of DIR/payslip.mdb as JSON: the sent payslips (slip) "
                      "and the record of mails with what their mailboxes said, newest first. "
                      "With --purge-older-than it prints what is older instead, and removes it "
                      "only with --yes (exit status 1 without)."),
       [](CommandLine &line) {
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
         // RunArchiveCommand passes this value as the month of its ArchiveFilter and refuses any
         // non-empty value that IsArchiveMonth rejects.
         line.addValue(QStringLiteral("month"), QStringLiteral("YYYY-MM"),
                       QStringLiteral("only this month"));
         // This becomes the second field of the same ArchiveFilter, used for both the payslip
         // query and the mail query.
         line.addValue(QStringLiteral("name"), QStringLiteral("NAME"),
                       QStringLiteral("only entries whose name (or subject) holds NAME"));
         // RunArchiveCommand reads this as an integer only when the option is present. Otherwise
         // it keeps SendArchive::kDefaultKeepYears and lists the archive instead of purging.
         line.addValue(QStringLiteral("purge-older-than"), QStringLiteral("YEARS"),
                       QStringLiteral("the entries older than YEARS years (payroll records are "
                                      "kept for 2)"));
         // RunArchiveCommand looks at this flag only inside its purge branch; without
         // --purge-older-than it has no effect.
         line.addFlag(QStringLiteral("yes"),
                      QStringLiteral("with --purge-older-than: remove them"));
       },
       RunArchiveCommand},
      {QStringLiteral("inbox"), QString(),
       QStringLiteral("bounces and replies from the sending accounts' inboxes"),
       QStringLiteral("Reads the new messages of every sending account's inbox (IMAP, read-only: "
                      "nothing is deleted, moved or marked read) and applies the bounces, delays, "
                      "replies and read receipts to the mails DIR sent, as \"检查退信和回执\" "
                      "does; prints what it found as JSON. Exit status 0 when every inbox was "
                      "read, 1 when one could not be, 2 on a usage or set-up error (no account "
                      "has an inbox)."),
       [](CommandLine &line) {
         line.addFolder(QStringLiteral("program folder (default: the program's own)"));
         line.addValue(QStringLiteral("since"), QStringLiteral("DAYS"),
                       QStringLiteral("only messages of the last DAYS days"));
       },
       RunInboxCommand},
      {QStringLiteral("folder"), QString(),
       QStringLiteral("the program folder (the default of --folder)"),
       QStringLiteral("Prints the program folder, the default of every --folder."),
       [](CommandLine &line) {
         line.addFlag(
             QStringLiteral("create-database"),
             QStringLiteral("also open payslip.mdb there, creating it as a first start does"));
       },
       RunFolderCommand},
  };
  // Every call returns the same static list, built on the first call.
  return commands;
}

// A linear scan in table order comparing whole names, so "account" alone does not match "account
// add". It returns nullptr when nothing matches. The pointer refers into the static list and stays
// valid for the program's run.
const CliCommand *FindCliCommand(const QString &name) {
  for (const CliCommand &command : CliCommandList())
    if (command.name == name) return &command;
  return nullptr;
}

// Tries an exact match first, then falls back to group handling. For example, name "account" with
// args [add, --name, x] has no exact entry. The actions become [add, list], and "account add" then
// runs with [--name, x].
int RunCliCommand(const QString &name, const QStringList &args) {
  if (const CliCommand *command = FindCliCommand(name)) return command->run(args);
  // A command of actions ("account add", "account list"): the action is the next word.
  QStringList actions;
  // Collects the second word of every entry whose name starts with name and a space. For "account"
  // this gives add and list, in table order.
  for (const CliCommand &command : CliCommandList())
    if (command.name.startsWith(name + QLatin1Char(' ')))
      actions << command.name.section(QLatin1Char(' '), 1);
  // No entry starts with this word, so the name is unknown. The error carries the full overview,
  // trimmed so that it does not end in a blank line.
  if (actions.isEmpty())
    return Fail(QStringLiteral("unknown command: %1\n").arg(name) + CliOverview().trimmed());
  // For "account" this reads: usage: korvane-cli account add|list [options]; see korvane-cli
  // account add --help. The first action found serves as the example.
  const QString usage =
      QStringLiteral("usage: korvane-cli %1 %2 [options]; see korvane-cli %1 %3 --help")
          .arg(name, actions.join(QLatin1Char('|')), actions.first());
  // A group name with no arguments at all gets "korvane-cli account: missing add or list" followed
  // by the usage line.
  if (args.isEmpty())
    return Fail(QStringLiteral("korvane-cli %1: missing %2\n")
                    .arg(name, actions.join(QStringLiteral(" or "))) +
                usage);
  const QString action = args.first();
  if (actions.contains(action))
    return FindCliCommand(name + QLatin1Char(' ') + action)->run(args.mid(1));
  // Help asked for in place of an action goes to stdout with status 0, not through Fail.
  if (action == QLatin1String("--help") || action == QLatin1String("-h")) {
    WriteOut(usage + QLatin1Char('\n'));
    return 0;
  }
  // Any other first argument is an unknown action for this group.
  return Fail(QStringLiteral("korvane-cli %1: unknown action: %2\n").arg(name, action) + usage);
}

// Lists every command in table order: a line with its name, its positional hint and its summary,
// followed by one indented line per option.
QString CliOverview() {
  QString text = QStringLiteral(
      "usage: korvane-cli COMMAND [ARGS]   (korvane-cli COMMAND --help for its options)\n"
      "commands:\n");
  for (const CliCommand &command : CliCommandList()) {
    // A CommandLine constructed with the command's name supplies the options listed under it. The
    // lambdas in the table are not called here.
    CommandLine line(command.name);
    text += QStringLiteral("  ") + command.name;
    // Commands with an empty positional hint get no extra space after their name.
    if (!command.positional.isEmpty()) text += QLatin1Char(' ') + command.positional;
    text += QStringLiteral("   ") + command.summary + QLatin1Char('\n');
    for (const CommandLine::Option &option : line.options()) {
      QString usage = QStringLiteral("--") + option.name;
      if (!option.valueName.isEmpty()) usage += QLatin1Char(' ') + option.valueName;
      // The option column is padded to 26 characters. For example, "--sheet N" is 9 characters and
      // gets 17 spaces and then one more before its description; a longer option name is not cut.
      text += QStringLiteral("      ") + usage.leftJustified(26) + QLatin1Char(' ') +
              option.description + QLatin1Char('\n');
    }
  }
  return text;
}
