// What every korvane-cli command asks of the arguments they share.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "mailservers/SmtpHostName.h"
#include "support/CliRun.h"
#include "support/HostTexts.h"
#include "support/TestPaths.h"

namespace {
// A real workbook from the source tree, so that in the refusal rows the file itself is in order.
QString workbook() { return SourceDir() + QStringLiteral("/resources/工资表样例.xls"); }

// The long options a help text names, in order, without --help.
QStringList optionNames(const QString &text) {
  QStringList names;
  // Matches an indented line that begins with a long option, optionally after "-h, ": "  -h,
  // --help" gives help, dropped below, and "    --folder DIR" gives folder. MultilineOption makes
  // ^ match at each line start, so option names that appear inside description text are not
  // counted.
  static const QRegularExpression option(QStringLiteral("^\\s+(?:-h, )?--([a-z-]+)"),
                                         QRegularExpression::MultilineOption);
  // Matches come in text order, so the comparison below also checks the order of options.
  for (auto it = option.globalMatch(text); it.hasNext();) {
    const QString name = it.next().captured(1);
    if (name != QLatin1String("help")) names << name;
  }
  return names;
}
}  // namespace

// Runs korvane-cli through RunCli and checks its help texts, its exit statuses (0 for help, 2 for
// usage errors) and which stream each text goes to.
class TestCliArguments : public QObject {
  Q_OBJECT

 private slots:
  // korvane-cli --help lists each command with the same options, in the same order, as the
  // command's own --help; convert's options the old hand-written overview had missed included.
  void overviewListsEveryOption_data() {
    // command holds the words before --help; mustList names options that must be listed, which
    // catches the overview and the command's help losing an option alike.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QStringList>("mustList");
    QTest::newRow("scramble") << QStringList{"scramble"} << QStringList{};
    QTest::newRow("send-mail") << QStringList{"send-mail"} << QStringList{"login"};
    QTest::newRow("cells") << QStringList{"cells"} << QStringList{"sheet"};
    QTest::newRow("render") << QStringList{"render"} << QStringList{"footer", "folder"};
    QTest::newRow("account add") << QStringList{"account", "add"}
                                 << QStringList{"password-stdin", "ca-file"};
    QTest::newRow("account list") << QStringList{"account", "list"} << QStringList{"folder"};
    QTest::newRow("send") << QStringList{"send"} << QStringList{"test-to", "unconfirmed"};
    QTest::newRow("convert") << QStringList{"convert"}
                             << QStringList{"allow-large", "timings", "pdf-password-stdin"};
    QTest::newRow("check") << QStringList{"check"} << QStringList{"folder"};
    QTest::newRow("providers update")
        << QStringList{"providers", "update"} << QStringList{"folder", "url"};
    QTest::newRow("upgrade-check") << QStringList{"upgrade-check"} << QStringList{"url"};
    QTest::newRow("folder") << QStringList{"folder"} << QStringList{"create-database"};
    QTest::newRow("status") << QStringList{"status"} << QStringList{"folder"};
    QTest::newRow("export") << QStringList{"export"} << QStringList{"out", "only"};
    QTest::newRow("archive") << QStringList{"archive"}
                             << QStringList{"month", "name", "purge-older-than", "yes"};
  }
  void overviewListsEveryOption() {
    QFETCH(QStringList, command);
    QFETCH(QStringList, mustList);
    const CliRun overview = RunCli({"--help"});
    QCOMPARE(overview.status, 0);
    // The command's section: from its line to the next command's.
    const QString text = overview.outText();
    // The command's line is two spaces, the words and a space: "\n  send " does not match the "\n
    // send-mail" line, because a '-' follows there.
    const qsizetype start =
        text.indexOf(QStringLiteral("\n  ") + command.join(QLatin1Char(' ')) + QLatin1Char(' '));
    QVERIFY2(start >= 0, qPrintable(text));
    // A command line has a lowercase letter right after two spaces; option lines begin with '-' or
    // are indented further, so they do not end the section.
    static const QRegularExpression nextCommand(QStringLiteral("\n  [a-z]"));
    // Searching from start + 1 skips the section's own newline; -1 means the command comes last,
    // and mid then takes the rest of the text.
    const qsizetype end = text.indexOf(nextCommand, start + 1);
    const QStringList listed = optionNames(text.mid(start, end < 0 ? -1 : end - start));

    // The command's own help is the reference the overview's section must equal.
    const CliRun help = RunCli(command + QStringList{"--help"});
    QCOMPARE(help.status, 0);
    QCOMPARE(listed, optionNames(help.outText()));
    for (const QString &name : mustList) QVERIFY2(listed.contains(name), qPrintable(name));
  }

  // The overview goes to stdout after --help, and to stderr with status 2 when no or an unknown
  // command is given.
  void overviewStreams_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::newRow("--help") << QStringList{"--help"} << 0;
    QTest::newRow("help") << QStringList{"help"} << 0;
    QTest::newRow("nothing") << QStringList{} << 2;
    QTest::newRow("unknown") << QStringList{"nope"} << 2;
  }
  void overviewStreams() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, status);
    // Help goes to stdout with status 0 and usage errors go to stderr with status 2; the other
    // stream must stay empty.
    const QString text = status == 0 ? run.outText() : run.errText();
    QVERIFY2(text.contains(QStringLiteral("usage: korvane-cli COMMAND")), qPrintable(text));
    // --allow-large is one of convert's options, so the overview lists options and not only
    // command names.
    QVERIFY2(text.contains(QStringLiteral("--allow-large")), qPrintable(text));
    QCOMPARE(status == 0 ? run.err : run.out, QByteArray());
    // Only the unknown command is named on the first line.
    if (args == QStringList{"nope"})
      QVERIFY(text.startsWith(QStringLiteral("unknown command: nope")));
  }

  // A command of actions names them when none or an unknown one is given, in the words it
  // always used.
  void actions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");  // on stdout with status 0, else on stderr
    // The usage lines are compared whole, trailing newline included.
    const QString account = QStringLiteral(
        "usage: korvane-cli account add|list [options]; see korvane-cli account add --help\n");
    const QString providers = QStringLiteral(
        "usage: korvane-cli providers update [options]; see korvane-cli providers update "
        "--help\n");
    // A missing or unknown action gives an error line followed by the usage, on stderr with status
    // 2.
    QTest::newRow("account") << QStringList{"account"} << 2
                             << "korvane-cli account: missing add or list\n" + account;
    // --help and -h print the usage alone, on stdout with status 0.
    QTest::newRow("account --help") << QStringList{"account", "--help"} << 0 << account;
    QTest::newRow("account remove") << QStringList{"account", "remove"} << 2
                                    << "korvane-cli account: unknown action: remove\n" + account;
    QTest::newRow("providers") << QStringList{"providers"} << 2
                               << "korvane-cli providers: missing update\n" + providers;
    QTest::newRow("providers -h") << QStringList{"providers", "-h"} << 0 << providers;
  }
  void actions() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, text);
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, status);
    QCOMPARE(status == 0 ? run.outText() : run.errText(), text);
    QCOMPARE(status == 0 ? run.err : run.out, QByteArray());
  }

  // An empty --folder would pass for the current folder with some commands: every command
  // refuses it alike, before it touches anything.
  void emptyFolderIsRefused_data() {
    // Each row passes an empty --folder, as a separate argument or as --folder=, together with
    // further arguments the command takes.
    QTest::addColumn<QStringList>("args");
    const QString file = workbook();
    QTest::newRow("render") << QStringList{"render", file, "--sheet",  "1",
                                           "--row",  "3",  "--folder", ""};
    QTest::newRow("convert") << QStringList{"convert", file, "--folder", ""};
    // The joined form gives an empty value as well and must be refused the same way.
    QTest::newRow("convert, --folder=") << QStringList{"convert", file, "--folder="};
    QTest::newRow("send") << QStringList{"send", "--folder", "", "--dry-run"};
    QTest::newRow("account add") << QStringList{"account", "add", "--folder", "",
                                                "--name",  "n",   "--host",   "h",
                                                "--port",  "25",  "--from",   "a@b.cn"};
    QTest::newRow("account list") << QStringList{"account", "list", "--folder", ""};
    QTest::newRow("check") << QStringList{"check", "--folder", ""};
    QTest::newRow("providers update") << QStringList{"providers", "update", "--folder", ""};
    QTest::newRow("upgrade-check") << QStringList{"upgrade-check", "--folder", ""};
    QTest::newRow("status") << QStringList{"status", "--folder", ""};
    QTest::newRow("export") << QStringList{"export", "--folder", "", "--out", "x.xlsx"};
    QTest::newRow("archive") << QStringList{"archive", "--folder", "", "--purge-older-than",
                                            "2",       "--yes"};
  }
  // The refusal is a usage error: status 2, the message on stderr and nothing on stdout.
  void emptyFolderIsRefused() {
    QFETCH(QStringList, args);
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.errText().contains(QStringLiteral("--folder needs a folder, not an empty text")),
             qPrintable(run.errText()));
    QCOMPARE(run.out, QByteArray());
  }

  // account add refuses what the account windows refuse as a server, with their reason, and
  // leaves the folder without a database.
  void accountHostForms_data() { HostTextRows("saved"); }
  // HostTextRows supplies the host column and a bool column named saved.
  void accountHostForms() {
    QFETCH(QString, host);
    QFETCH(bool, saved);
    // A fresh empty folder for each row, so a payslip.mdb found there afterwards can only come
    // from this run.
    QTemporaryDir dir;
    const CliRun run = RunCli({"account", "add", "--folder", dir.path(), "--name", "n", "--host",
                               host, "--port", "465", "--from", "hr@qq.com", "--no-login"});
    // An accepted host is shown to be saved by reading it back from account list's output.
    if (saved) {
      QCOMPARE(run.status, 0);
      const CliRun list = RunCli({"account", "list", "--folder", dir.path()});
      QVERIFY2(list.errText().isEmpty(), qPrintable(list.errText()));
      QVERIFY2(list.outText().contains(QStringLiteral("\"host\": \"%1\"").arg(host)),
               qPrintable(list.outText()));
      return;
    }
    // A refused host gets exactly the windows' message as one line, and no database file is
    // created.
    QCOMPARE(run.status, 2);
    QCOMPARE(run.errText(), InvalidHostText(host) + QLatin1Char('\n'));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("payslip.mdb"))));
  }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without windows.
QTEST_GUILESS_MAIN(TestCliArguments)
#include "tst_cli_arguments.moc"
