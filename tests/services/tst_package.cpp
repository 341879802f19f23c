/*
 * Builds the Debian package once with CPack and unpacks it with dpkg-deb into a root inside one
 * temporary folder. It then checks the package's control fields, its files and launcher links, and
 * that the installed command-line tool loads its modules. It also checks that both programs,
 * started from the unwritable unpacked folder, keep their files in the user's data folder. The
 * later slots use deb_ and root_, which only initTestCase sets. Every outside program goes through
 * run(), which turns a timeout or a crash into exit code -1. A missing tool is handed to
 * KORVANE_REQUIRE.
 */
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestRequirement.h"

namespace {
// Outcome of one child process. exitCode keeps -1 unless the process ended by a normal exit, so a
// timeout or a crash never reads as a real exit code.
struct Run {
  int exitCode = -1;
  QString out;
  QString err;
};

// Starts program with args in env and waits up to timeoutMs, which is one minute by default. On
// timeout it kills the child and waits for it to end, so no process is left running. It then
// returns -1 with only a note in err and no captured output. Output is read only after the process
// has ended.
Run run(const QString &program, const QStringList &args, int timeoutMs = 60000,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, args);
  Run result;
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    result.err = QStringLiteral("timed out: ") + program;
    return result;
  }
  // After a crash the exit code means nothing, so -1 is kept.
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

// Gives path mode 0755. QTemporaryDir makes its folder for the owner alone; opening it lets
// another user, such as nobody in startsFromAReadOnlyFolder, reach the files below it.
bool makeTraversable(const QString &path) {
  return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther);
}

// Counts the rows of smtpservers in the SQLite file at database. The file is opened read-only, so
// polling never creates it. Returns -1 when the file cannot be opened or the query fails; the
// caller's "<= 0" test treats that the same as an empty table.
int smtpServerRows(const QString &database) {
  int rows = -1;
  {
    // A named connection, so the default connection is left alone and removeDatabase can drop
    // exactly this one.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pkg"));
    db.setDatabaseName(database);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (db.open()) {
      QSqlQuery query(db);
      if (query.exec(QStringLiteral("select count(*) from smtpservers")) && query.next())
        rows = query.value(0).toInt();
    }
  }
  // Runs only after the inner block has destroyed db and query. Removing a connection that is
  // still in use makes Qt warn. Because each call adds and removes the name, repeated polls can
  // reuse it.
  QSqlDatabase::removeDatabase(QStringLiteral("pkg"));
  return rows;
}
}  // namespace

// The Debian package: built with CPack, unpacked into a scratch root, and started from its
// read-only folder by an ordinary user, whose data folder then holds the program's files.
class TestPackage : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    KORVANE_REQUIRE(MissingProgram(QStringLiteral("dpkg-deb"),
                                   QStringLiteral("no Debian package can be checked")));
    if (!QFile::exists(QStringLiteral(KORVANE_CPACK_COMMAND)))
      KORVANE_REQUIRE(QStringLiteral("cpack is not installed: no package can be built"));
    QVERIFY(scratch_.isValid());
    // Other users must be able to traverse the scratch folder, because startsFromAReadOnlyFolder
    // runs the programs as nobody below it.
    QVERIFY(makeTraversable(scratch_.path()));

    const Run built =
        run(QStringLiteral(KORVANE_CPACK_COMMAND),
            {"-G", "DEB", "--config", KORVANE_CPACK_CONFIG, "-B", scratch_.filePath("out")});
    QVERIFY2(built.exitCode == 0, qPrintable(built.out + built.err));
    const QStringList debs = QDir(scratch_.filePath("out")).entryList({"korvane_*.deb"});
    // Exactly one korvane_*.deb must come out, so there is no doubt which file the later checks
    // read.
    QCOMPARE(debs.size(), 1);
    deb_ = scratch_.filePath("out/" + debs.first());
    root_ = scratch_.filePath("root");
    // dpkg-deb -x only extracts the archive's files into root_. It installs nothing and runs no
    // package scripts, so the test needs no rights over the system.
    const Run unpacked = run(QStringLiteral("dpkg-deb"), {"-x", deb_, root_});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.err));
  }

  // dpkg-deb -f prints just the named fields as "Field: value" lines, so substring checks suffice.
  // The trailing space in "libqt6sql6 " makes that entry match the library package itself, not
  // only libqt6sql6-sqlite, which starts with the same text.
  void controlFields() {
    const Run fields =
        run(QStringLiteral("dpkg-deb"), {"-f", deb_, "Package", "Version", "Depends"});
    QCOMPARE(fields.exitCode, 0);
    QVERIFY(fields.out.contains(QStringLiteral("Package: korvane")));
    QVERIFY(fields.out.contains(QStringLiteral("Version: " KORVANE_PROJECT_VERSION)));
    // Found by dpkg-shlibdeps from the programs' libraries, beside the plug-ins named by hand.
    for (const char *dependency : {"libqt6widgets6", "libqt6sql6 ", "libcurl4", "libgsf-1-114",
                                   "libqt6sql6-sqlite", "ca-certificates"})
      QVERIFY2(fields.out.contains(QLatin1String(dependency)), dependency);
  }

  void contents() {
    // The shipped data, including a file with a non-ASCII name, the help pages and each plug-in
    // module, must sit under usr/lib/korvane.
    for (const char *path :
         {"usr/lib/korvane/korvane", "usr/lib/korvane/korvane-cli", "usr/lib/korvane/mass.txt",
          "usr/lib/korvane/工资表样例.xls", "usr/lib/korvane/help/index.html",
          "usr/lib/korvane/help/troubleshooting.html", "usr/lib/korvane/korvane-webpreview.so",
          "usr/lib/korvane/korvane-pdfcrypt.so", "usr/lib/korvane/korvane-transport.so",
          "usr/lib/korvane/korvane-readers.so", "usr/lib/korvane/korvane-results.so",
          "usr/share/icons/hicolor/scalable/apps/korvane.svg"})
      QVERIFY2(QFile::exists(root_ + '/' + QString::fromUtf8(path)), path);
    // Each launcher in usr/bin must be a symlink. symLinkTarget resolves a relative link against
    // the link's folder, so the link must be relative: an absolute /usr/lib/korvane target would
    // point outside root_ and fail the comparison.
    for (const char *program : {"korvane", "korvane-cli"}) {
      const QFileInfo link(root_ + "/usr/bin/" + program);
      QVERIFY2(link.isSymLink(), program);
      QCOMPARE(link.symLinkTarget(), QFileInfo(root_ + "/usr/lib/korvane/" + program).filePath());
    }
    QFile desktop(root_ + "/usr/share/applications/korvane.desktop");
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(desktop.readAll());
    // Each key is matched with a newline on both sides, so the whole line must be exactly this,
    // and it cannot be the file's first or last line.
    QVERIFY(entry.contains(QStringLiteral("\nName=Korvane 工资条群发\n")));
    QVERIFY(entry.contains(QStringLiteral("\nExec=korvane\n")));
    QVERIFY(entry.contains(QStringLiteral("\nIcon=korvane\n")));
    // desktop-file-validate is optional; without it only the three lines above are checked.
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
      const Run valid = run(QStringLiteral("desktop-file-validate"), {desktop.fileName()});
      QVERIFY2(valid.exitCode == 0, qPrintable(valid.out + valid.err));
    }
  }

  // The installed korvane-cli loads the libraries of .xls files, of the results workbook and of
  // mail from the modules beside it: each operation gets past loading its module.
  void installedModulesLoad() {
    // Started through the usr/bin link, the way an installed command is run.
    const QString cli = root_ + "/usr/bin/korvane-cli";
    const QString folder = scratch_.filePath("modules");
    QVERIFY(QDir().mkpath(folder));
    const QString workbook = root_ + "/usr/lib/korvane/工资表样例.xls";
    // cells reads the shipped sample; convert and export then share folder, and export must leave
    // 结果.xlsx there.
    const Run cells = run(cli, {"cells", workbook});
    QVERIFY2(cells.exitCode == 0, qPrintable(cells.err));
    const Run converted = run(cli, {"convert", workbook, "--folder", folder});
    QVERIFY2(converted.exitCode == 0, qPrintable(converted.err));
    const Run exported = run(cli, {"export", "--folder", folder, "--out", folder + "/结果.xlsx"});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    QVERIFY(QFile::exists(folder + "/结果.xlsx"));
    // Nothing listens on the discard port: the send fails at the connection, after the load.
    QFile page(folder + "/mail.html");
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<p>测试</p>");
    page.close();
    // Loopback port 9: stderr must begin with the connection-failure message and must not name the
    // korvane-transport module.
    const Run mailed = run(cli, {"send-mail", "127.0.0.1", "9", "hr@korvane.test",
                                 "zhangsan@korvane.test", "测试", page.fileName()});
    QVERIFY2(mailed.err.startsWith(QStringLiteral("连接邮件服务器失败：")), qPrintable(mailed.err));
    QVERIFY2(!mailed.err.contains(QStringLiteral("korvane-transport")), qPrintable(mailed.err));
  }

  // korvane-cli and the program, started by a user who cannot write the installed folder,
  // keep everything in that user's data folder.
  void startsFromAReadOnlyFolder() {
    // Stands in for the user's HOME; the expected data folder below is built from it.
    const QString home = scratch_.filePath("home");
    QVERIFY(QDir().mkpath(home));
    QStringList asUser;
    // Root ignores write permissions, so as root the test gives home to nobody and runs the
    // programs through setpriv. As an ordinary user it instead removes write permission from the
    // whole unpacked usr tree.
    if (geteuid() == 0) {
      KORVANE_REQUIRE(
          MissingProgram(QStringLiteral("setpriv"),
                         QStringLiteral("cannot start the program as an ordinary user")));
      const Run owner = run(QStringLiteral("chown"), {"nobody:nogroup", home});
      QVERIFY2(owner.exitCode == 0, qPrintable(owner.err));
      // A prefix that runs the rest of the line as nobody:nogroup with no supplementary groups.
      asUser = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    } else {
      const Run readOnly = run(QStringLiteral("chmod"), {"-R", "a-w", root_ + "/usr"});
      QCOMPARE(readOnly.exitCode, 0);
    }
    // With HOME set to home, the data folder is home/.local/share/Korvane/; the folder command
    // must print it with its trailing slash.
    const QString data = home + "/.local/share/Korvane/";
    const QString installed = root_ + "/usr/lib/korvane/";
    // Snapshot of the installed folder, hidden files included, so the end of the test can show
    // nothing was written there.
    const QStringList installedBefore = QDir(installed).entryList(QDir::Files | QDir::Hidden);

    // A fresh environment, not the system one. HOME decides the data folder, LC_ALL fixes the
    // locale, and the offscreen platform lets the window program start without a display.
    QProcessEnvironment env;
    env.insert("HOME", home);
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Splits a command line into program and arguments. If asUser is empty the line is used as is;
    // otherwise setpriv is the program. For example, {cli, "folder"} as root gives ("setpriv",
    // {"--reuid=nobody", "--regid=nogroup", "--clear-groups", cli, "folder"}).
    const auto command = [&](const QStringList &line) {
      QStringList args = asUser.mid(1) + line;
      return asUser.isEmpty() ? std::pair(line.first(), line.mid(1))
                              : std::pair(asUser.first(), args);
    };

    const auto [cli, cliArgs] = command({root_ + "/usr/bin/korvane-cli", "folder"});
    const Run folder = run(cli, cliArgs, 30000, env);
    QVERIFY2(folder.exitCode == 0, qPrintable(folder.err));
    // trimmed drops the printed newline; what remains must equal data exactly.
    QCOMPARE(folder.out.trimmed(), data);
    // The first start seeds the data folder with copies of the shipped files.
    QVERIFY(QFile::exists(data + "mass.txt"));
    QVERIFY(QFile::exists(data + "工资表样例.xls"));

    // The program itself, in a network namespace of its own so its downloads reach nothing:
    // its first show creates payslip.mdb, and the provider directory is filled from the
    // shipped list the folder was seeded with.
    QStringList gui;
    // Only root can make a new network namespace with unshare --net; otherwise the case is handed
    // to KORVANE_REQUIRE.
    if (geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
      gui << "unshare"
          << "--net";
    else
      KORVANE_REQUIRE(QStringLiteral(
          "the program is started only where it can be kept off the network (root)"));
    // The order matters: unshare creates the namespace as root, setpriv then drops to nobody
    // inside it, and the program starts last.
    gui << asUser << root_ + "/usr/bin/korvane";
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(gui.first(), gui.mid(1));
    QVERIFY(program.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // Polls every 200 ms for up to 30 s until payslip.mdb holds at least one smtpservers row, and
    // stops early if the program exits. QTest::qWait keeps the event loop turning while it waits.
    while (clock.elapsed() < 30000 && smtpServerRows(data + "payslip.mdb") <= 0 &&
           program.state() == QProcess::Running)
      QTest::qWait(200);
    // Read before terminate: a program that quit by itself during the wait fails the test, with
    // its stderr as the message.
    const bool running = program.state() == QProcess::Running;
    program.terminate();
    // Sends a kill if the program has not ended 5 s after terminate.
    if (!program.waitForFinished(5000)) {
      program.kill();
      program.waitForFinished();
    }
    QVERIFY2(running, qPrintable(QString::fromUtf8(program.readAllStandardError())));
    QVERIFY(QFile::exists(data + "payslip.mdb"));
    QVERIFY(smtpServerRows(data + "payslip.mdb") > 0);
    // Compares names only: no file may be added to or removed from the installed folder.
    QCOMPARE(QDir(installed).entryList(QDir::Files | QDir::Hidden), installedBefore);
  }

 private:
  // One temporary tree for the whole run: out holds the .deb, root the unpacked files, and modules
  // and home the data of single tests. It is removed together with the test object.
  QTemporaryDir scratch_;
  QString deb_;
  QString root_;
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
