/*
 * Runs the provider directory update from the command line. It checks the folder's payslip
 * database, takes the list address from --url or from the maker site, and runs
 * ProviderDirectoryUpdate in Always mode. It then counts the rows of smtpservers, on success and
 * on failure alike, so either outcome reports how many providers the directory holds.
 */
#include <QFileInfo>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Data.h"
#include "data/DbConnection.h"
#include "data/DbQuery.h"
#include "mailservers/ProviderDirectoryUpdate.h"
#include "services/MakerSite.h"

namespace {
// A failed count query returns 0, so an unreadable table reports the same as an empty one.
int providerCount(DbConnection &connection) {
  DbQuery query(connection);
  QString error;
  if (!SqlOpen(QStringLiteral("select count(*) from smtpservers"), query, error)) return 0;
  return query.field(0).toInt();
}

}  // namespace

// providers update --folder DIR [--url URL]: the update the windows run at start, at once and
// whatever the directory holds.
int RunProvidersUpdateCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("providers update"));
  int status = 0;
  QString folder;
  // The bounds 0 and 0 admit no positional arguments; --folder supplies the directory.
  if (!line.parse(args, 0, 0, status) || !line.folderValue(folder, status)) return status;
  // An explicit but empty --url is refused rather than silently falling back to the default
  // address.
  if (line.isSet(QStringLiteral("url")) && line.value(QStringLiteral("url")).isEmpty())
    return line.usageError(QStringLiteral("--url needs an address, not an empty text"));
  if (!QFileInfo::exists(PayslipDatabasePath(folder)))
    return Fail(QStringLiteral("no payslip.mdb in ") + folder);
  const QString url = line.isSet(QStringLiteral("url")) ? line.value(QStringLiteral("url"))
                                                        : ProviderListAddress(MakerSiteAddress());

  DbConnection connection;
  connection.setDatabasePath(PayslipDatabasePath(folder));
  const bool updated =
      ProviderDirectoryUpdate(folder, url).run(connection, ProviderDirectoryMode::Always);
  // Counted before the outcome is checked, so the failure message can still state what the
  // directory holds.
  const int count = providerCount(connection);
  if (!updated)
    return Fail(QStringLiteral("korvane-cli providers update: no complete list from %1; the "
                               "directory holds %2 providers")
                    .arg(url)
                    .arg(count));
  WriteOut(QStringLiteral("%1 providers\n").arg(count));
  return 0;
}
