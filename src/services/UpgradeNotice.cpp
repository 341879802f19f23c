/*
 * Runs the upgrade check on a description address and, only when the result is Announce, shows the
 * notice and opens the address in the browser. The notice is always shown on the application's
 * thread. A calling thread waits there until the user is done.
 */
#include "UpgradeNotice.h"

#include <QApplication>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include "MakerSite.h"
#include "RemoteFiles.h"
#include "data/Clock.h"
#include "data/ProgramFolder.h"
#include "widgets/Interaction.h"

const char *const kUpgradeNotice =
    "发现新版本，系统将打开默认浏览器进行下载，请在下载完成后安装新的版本！";

void CheckForUpgrade() {
  RunUpgradeCheck(ProgramFolder(), Clock::instance(), UpgradeFileAddress());
}

// The other results, Downloaded, DownloadFailed and NoAddress, pass silently.
void RunUpgradeCheck(const QString &folder, Clock &clock, const QString &descriptionUrl) {
  const UpgradeCheckResult result = CheckForUpgrade(folder, clock, descriptionUrl);
  if (result.action == UpgradeCheckResult::Action::Announce) AnnounceUpgrade(result.url);
}

// Without an application object, nothing is shown. From another thread the call blocks until the
// lambda has run on the application's thread. On that thread itself it runs directly, since a
// blocking queued call would wait for itself.
void AnnounceUpgrade(const QString &url) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) return;
  const auto announce = [url] {
    Interaction::current().showMessage(QString::fromUtf8(kUpgradeNotice));
    QWidget *owner = QApplication::activeWindow();
    OpenInDefaultBrowser(owner, url);
  };
  if (QThread::currentThread() == app->thread())
    announce();
  else
    QMetaObject::invokeMethod(app, announce, Qt::BlockingQueuedConnection);
}

bool OpenInDefaultBrowser(QWidget *, const QString &url) {
  const QUrl address(url.trimmed(), QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || address.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return false;
  return Interaction::current().openExternally(address);
}
