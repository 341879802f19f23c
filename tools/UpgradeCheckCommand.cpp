/*
 * Runs CheckForUpgrade for the folder with the clock and an address, taken from --url or
 * UpgradeFileAddress. Its action is printed as one tab-separated word line. The exit status is 1
 * only for a failed download and 0 for the other listed actions.
 */
#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Clock.h"
#include "services/MakerSite.h"
#include "services/RemoteFiles.h"

// korvane-cli upgrade-check --folder DIR [--url URL]: the check the main window runs at start,
// with its outcome printed instead of announced.
int RunUpgradeCheckCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("upgrade-check"));
  int status = 0;
  QString folder;
  if (!line.parse(args, 0, 0, status) || !line.folderValue(folder, status)) return status;
  // An explicit but empty --url is refused rather than replaced by the default address.
  if (line.isSet(QStringLiteral("url")) && line.value(QStringLiteral("url")).isEmpty())
    return line.usageError(QStringLiteral("--url needs an address, not an empty text"));
  const QString url =
      line.isSet(QStringLiteral("url")) ? line.value(QStringLiteral("url")) : UpgradeFileAddress();

  using Action = UpgradeCheckResult::Action;
  const UpgradeCheckResult result = CheckForUpgrade(folder, Clock::instance(), url);
  switch (result.action) {
    case Action::Downloaded:
      WriteOut(QStringLiteral("downloaded\n"));
      return 0;
    case Action::DownloadFailed:
      WriteOut(QStringLiteral("download-failed\n"));
      return 1;
    case Action::NoAddress:
      // No download address was available, so only the version is printed.
      WriteOut(QStringLiteral("no-address\t%1\n").arg(result.version));
      return 0;
    case Action::Announce:
      WriteOut(QStringLiteral("announce\t%1\t%2\n").arg(result.version).arg(result.url));
      return 0;
  }
  // Reached only if result.action holds a value outside the four listed cases.
  return 2;
}
