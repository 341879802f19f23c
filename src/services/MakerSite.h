#pragma once

#include <QString>
#include <QUrl>

// The maker's addresses in one place: the web site that serves the downloads, the feedback
// mailbox and the offline help pages shipped beside the program.
QString MakerSiteAddress();

// The site as the About box names it.
QString MakerHomePage();

// The files the program fetches from a site (the maker's, or a test's loopback server); a
// trailing '/' of the site is ignored.
QString AdFileAddress(const QString &site);       // <site>/download/ad.txt
QString UpgradeFileAddress(const QString &site);  // <site>/download/payslip_upgrade.txt
// The same on the maker's site.
QString AdFileAddress();
QString UpgradeFileAddress();

// Recipient of the feedback mail, also quoted in the feedback window's status bar.
QString MakerFeedbackAddress();

// A page of the offline help in the help/ folder beside the executable; index.html is the
// table of contents.
QUrl HelpPageUrl(const QString &page = QStringLiteral("index.html"));
