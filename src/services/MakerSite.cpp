/*
 * Holds the site and feedback address as constants and derives download addresses and help-page
 * URLs from them.
 */
#include "MakerSite.h"

#include "data/ProgramFolder.h"

namespace {
const QString kMakerSite = QStringLiteral("https://www.korvane.cn");
const QString kFeedbackAddress = QStringLiteral("feedback@korvane.cn");

// Chops every trailing '/'. For example, "site//" becomes "site", so "/download/..." is never
// doubled.
QString withoutSlash(QString site) {
  while (site.endsWith(QLatin1Char('/'))) site.chop(1);
  return site;
}
}  // namespace

QString MakerSiteAddress() { return kMakerSite; }

QString MakerHomePage() { return kMakerSite; }

QString AdFileAddress(const QString &site) {
  return withoutSlash(site) + QStringLiteral("/download/ad.txt");
}

QString UpgradeFileAddress(const QString &site) {
  return withoutSlash(site) + QStringLiteral("/download/payslip_upgrade.txt");
}

QString AdFileAddress() { return AdFileAddress(kMakerSite); }

QString UpgradeFileAddress() { return UpgradeFileAddress(kMakerSite); }

QString MakerFeedbackAddress() { return kFeedbackAddress; }

// The page name is appended to the shipped files' help/ directory as is, then turned into a file
// URL.
QUrl HelpPageUrl(const QString &page) {
  return QUrl::fromLocalFile(ShippedFilesFolder() + QStringLiteral("help/") + page);
}
