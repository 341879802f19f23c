#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "CliCommands.h"
#include "CliOutput.h"
#include "SlipOptionArgs.h"

namespace {
const char kUsage[] =
    "usage: korvane-cli COMMAND [ARGS]   (korvane-cli COMMAND --help for its options)\n"
    "commands:\n"
    "  scramble                     stdin to stdout, line by line\n"
    "  unscramble                   stdin to stdout, line by line\n"
    "  send-mail HOST PORT FROM TO SUBJECT HTML-FILE [--login USER]\n"
    "                               one HTML mail; the password is read from stdin\n"
    "  cells FILE [--sheet N]       a workbook's cells as JSON\n"
    "  inspect FILE                 the layout of each worksheet, as JSON\n"
    "  render FILE --sheet N --row R [--first-data-row F] [--vertical] [--show-email]\n"
    "         [--footer FILE] [--folder DIR]   one row's payslip document on stdout\n"
    "  account add --folder DIR --name NAME --host HOST --port PORT --from ADDRESS\n"
    "          [--user USER] [--password-stdin] [--no-login]   stores a sender account\n"
    "  account list --folder DIR    the sender accounts as JSON, without passwords\n"
    "  send --folder DIR [--account ID | --rotate] [--subject TEXT] [--add-name]\n"
    "       [--interval S] [--random] [--after N] [--pause S] [--limit N] [--dry-run]\n"
    "       [--accept-warnings]     mails the unsent payslips of DIR/payslip.mdb\n"
    "  send --folder DIR --test-to ADDRESS [--account ID]\n"
    "                               the first unsent payslip as a test mail to ADDRESS\n"
    "  convert FILE [--folder DIR] [--sheet N] [--first-data-row F] [--name-col C] [--vertical]\n"
    "         [--email-col N] [--show-email] [--footer FILE] [--subject TEXT]\n"
    "         [--accept-warnings] [--style clear] [--hide-empty] [--mask-col N]...\n"
    "         [--mail-text FILE] [--pdf (--pdf-password-col N [--pdf-password-last N]\n"
    "         | --pdf-password-stdin)]   a worksheet into the batch\n"
    "  check --folder DIR           the check before sending of the stored batch\n"
    "  folder [--create-database]   the program folder (the default of --folder)\n";
}  // namespace

int main(int argc, char *argv[]) {
  // PDFs are laid out with Qt's fonts, which need a QGuiApplication; every other command keeps
  // a QCoreApplication and runs where no display library could be loaded.
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  std::unique_ptr<QCoreApplication> app;
  if (ArgsRenderPdf(raw)) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QStringList args = QCoreApplication::arguments().mid(1);
  const std::map<QString, std::function<int(const QStringList &)>> commands = {
      {QStringLiteral("scramble"), RunScrambleCommand},
      {QStringLiteral("unscramble"), RunUnscrambleCommand},
      {QStringLiteral("send-mail"), RunSendMailCommand},
      {QStringLiteral("cells"), RunCellsCommand},
      {QStringLiteral("inspect"), RunInspectCommand},
      {QStringLiteral("render"), RunRenderCommand},
      {QStringLiteral("account"), RunAccountCommand},
      {QStringLiteral("send"), RunSendCommand},
      {QStringLiteral("convert"), RunConvertCommand},
      {QStringLiteral("check"), RunCheckCommand},
      {QStringLiteral("folder"), RunFolderCommand},
  };
  if (args.isEmpty()) return Fail(QString::fromLatin1(kUsage).trimmed());
  const QString name = args.takeFirst();
  if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
      name == QLatin1String("help")) {
    WriteOut(QString::fromLatin1(kUsage));
    return 0;
  }
  auto it = commands.find(name);
  if (it == commands.end())
    return Fail(QStringLiteral("unknown command: %1\n").arg(name) +
                QString::fromLatin1(kUsage).trimmed());
  return it->second(args);
}
