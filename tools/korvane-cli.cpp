#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <memory>

#include "CliCommandTable.h"
#include "CliOutput.h"
#include "SlipOptionArgs.h"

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
  if (args.isEmpty()) return Fail(CliOverview().trimmed());
  const QString name = args.takeFirst();
  if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
      name == QLatin1String("help")) {
    WriteOut(CliOverview());
    return 0;
  }
  return RunCliCommand(name, args);
}
