/*
 * Checks the offline help pages that the build copies beside the program. The shipped files must
 * match the sources, every link and anchor must resolve locally, and the accounts page must agree
 * with the provider directory. It also checks that the main window opens these pages. The helpers
 * read files as UTF-8 and pull attribute values out of tags with regular expressions.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "app/AppWindows.h"
#include "app/Application.h"
#include "app/UfrmMain.h"
#include "data/ProgramFolder.h"
#include "services/MakerSite.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"
#include "threads/BackgroundThread.h"
#include "widgets/LinkLabel.h"

namespace {
// The help as the build lays it out beside the program.
const QString kHelpFolder = QStringLiteral(KORVANE_BINARY_DIR "/bin/help/");

// Returns an empty string when the file cannot be opened, so a missing page fails the later
// contains checks.
QString readText(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Matches each opening tag, then each double-quoted value of the attribute, preceded by
// whitespace, inside it. For <a class="x" href="b.html#c"> with "href" it yields "b.html#c".
// Closing tags never match, because a letter must follow '<'.
QStringList attributeValues(const QString &html, const QString &attribute) {
  static const QRegularExpression tag(QStringLiteral("<[a-zA-Z][^>]*>"));
  const QRegularExpression value(QStringLiteral("\\s%1\\s*=\\s*\"([^\"]*)\"").arg(attribute));
  QStringList out;
  for (auto tags = tag.globalMatch(html); tags.hasNext();) {
    const QString t = tags.next().captured(0);
    for (auto values = value.globalMatch(t); values.hasNext();) out << values.next().captured(1);
  }
  return out;
}

// Lists only the .html files in the help folder, sorted by name.
QStringList pages() {
  return QDir(kHelpFolder).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}
}  // namespace

class TestHelp : public QObject {
  Q_OBJECT

 private slots:
  void pagesShipBesideTheProgram() {
    // The names and their sorted order must match the sources; then each file's contents must be
    // identical.
    const QStringList shipped = QDir(kHelpFolder).entryList(QDir::Files, QDir::Name);
    const QStringList sources =
        QDir(SourceDir() + QStringLiteral("/resources/help")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(shipped, sources);
    for (const char *page : {"index.html", "format.html", "import.html", "accounts.html",
                             "pacing.html", "troubleshooting.html"})
      QVERIFY2(pages().contains(QLatin1String(page)), page);
    for (const QString &name : shipped)
      QCOMPARE(readText(kHelpFolder + name),
               readText(SourceDir() + QStringLiteral("/resources/help/") + name));
  }

  // Every relative link and stylesheet resolves offline, down to the anchor; every page is
  // reachable from the table of contents.
  void linksResolveOffline() {
    QSet<QString> linkedFromIndex;
    for (const QString &page : pages()) {
      const QString html = readText(kHelpFolder + page);
      QVERIFY2(html.contains(QStringLiteral("<meta charset=\"utf-8\">")), qPrintable(page));
      QVERIFY2(html.contains(QStringLiteral("lang=\"zh-CN\"")), qPrintable(page));
      const QStringList targets = attributeValues(html, QStringLiteral("href")) +
                                  attributeValues(html, QStringLiteral("src"));
      QVERIFY(!targets.isEmpty());
      for (const QString &target : targets) {
        const QString where = page + QStringLiteral(" → ") + target;
        // Rejects any target with a scheme separator or a leading "//".
        QVERIFY2(
            !target.contains(QStringLiteral("://")) && !target.startsWith(QStringLiteral("//")),
            qPrintable(where + QStringLiteral(": help must work offline")));
        // Splits at the first '#': "format.html#cols" gives file "format.html" and anchor "cols",
        // while "#top" has no file and resolves within the same page.
        const qsizetype hash = target.indexOf(QLatin1Char('#'));
        const QString file = hash < 0 ? target : target.left(hash);
        const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
        const QString targetPage = file.isEmpty() ? page : file;
        QVERIFY2(QFile::exists(kHelpFolder + targetPage), qPrintable(where));
        if (!anchor.isEmpty()) {
          const QStringList ids = attributeValues(readText(kHelpFolder + targetPage), "id");
          QVERIFY2(ids.contains(anchor), qPrintable(where + QStringLiteral(": no such anchor")));
        }
        // Only targets linked from index.html count as being in the table of contents.
        if (page == QLatin1String("index.html")) linkedFromIndex << targetPage;
      }
    }
    for (const QString &page : pages())
      QVERIFY2(page == QLatin1String("index.html") || linkedFromIndex.contains(page),
               qPrintable(page + QStringLiteral(" is not in the table of contents")));
  }

  // The account page names the same server and port as the provider directory fills in.
  void accountPageAgreesWithTheDirectory() {
    const QString accounts = readText(kHelpFolder + QStringLiteral("accounts.html"));
    const QString directory =
        readText(SourceDir() + QStringLiteral("/resources/providers/providers.tsv"));
    for (const char *domain : {"qq.com", "163.com", "126.com", "exmail.qq.com", "qiye.163.com",
                               "outlook.com", "gmail.com"}) {
      QString host, port;
      // Field 5 is the domain and fields 1 and 2 are the host and port. Lines with six or fewer
      // fields are skipped, and a later matching line overrides an earlier one.
      for (const QString &line : directory.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 5 && fields[5] == QLatin1String(domain)) {
          host = fields[1];
          port = fields[2];
        }
      }
      QVERIFY2(!host.isEmpty(), domain);
      QVERIFY2(accounts.contains(host), qPrintable(host));
      // The host must be followed, on the same line, by a cell containing the port as a whole
      // word. For example, the host and then "<td>465" matches, since '.' does not cross a newline
      // by default.
      const QRegularExpression row(QRegularExpression::escape(host) + QStringLiteral(".*?") +
                                   QStringLiteral("<td>[^<]*\\b%1\\b").arg(port));
      QVERIFY2(row.match(accounts).hasMatch(), qPrintable(host + QLatin1Char(':') + port));
    }
    for (const char *word : {"授权码", "客户端专用密码", "客户端授权密码", "应用专用密码",
                             "两步验证", "STARTTLS", "基本身份验证"})
      QVERIFY2(accounts.contains(QString::fromUtf8(word)), word);
  }

  // "帮助信息" and the format link open the offline pages in the browser.
  void mainWindowOpensTheOfflinePages() {
    TestProgramFolder folder;
    // A starter that drops background jobs, so the main window starts no thread work.
    SetBackgroundStarter([](const char *, std::function<void()>) {});
    ScriptedInteraction ui;
    TFormMain window;
    auto *actionHelp = window.findChild<QAction *>("ActionHelp");
    QVERIFY(actionHelp);
    actionHelp->trigger();
    // ScriptedInteraction records the opened URLs instead of starting a browser.
    QCOMPARE(ui.opened(), QList<QUrl>{HelpPageUrl()});
    QCOMPARE(HelpPageUrl(),
             QUrl::fromLocalFile(ShippedFilesFolder() + QStringLiteral("help/index.html")));

    ui.clear();
    auto *link = window.findChild<LinkLabel *>("LabelFormatRequirements");
    QVERIFY(link);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(link, Qt::LeftButton);
    // The link first shows the format rules and then opens format.html; the last recorded entry
    // being External confirms that order.
    QCOMPARE(ui.messages(), QStringList{"1、除表头外，每一行必须包含接收人电子邮箱地址;\r"
                                        "2、文件格式为Excel格式;"});
    QCOMPARE(ui.opened(), QList<QUrl>{HelpPageUrl(QStringLiteral("format.html"))});
    QCOMPARE(ui.shown.last().kind, ScriptedInteraction::Kind::External);  // after the message
    QVERIFY(QFile::exists(kHelpFolder + QStringLiteral("format.html")));

    // No browser on this desktop: the message names the page's file.
    ui.clear();
    // Makes the recorded external open fail, so the window falls back to a message naming the
    // page's local file.
    ui.externalOpenSucceeds = false;
    actionHelp->trigger();
    QCOMPARE(ui.messages(),
             QStringList{QStringLiteral("系统中没有可以打开此文件的程序，请手动打开：") +
                         HelpPageUrl().toLocalFile()});
    SetBackgroundStarter(nullptr);
  }
};

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  SetUpApplication(app);
  TestHelp test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_help.moc"
