/*
 * Checks ChooseProgramFolder, which keeps the folder beside the executable when it may be written.
 * Otherwise it moves to a user folder seeded with copies of the shipped files. The helpers that
 * test writability and name the default folders are checked too. beside_ holds the shipped files,
 * set up once in initTestCase, with mass.txt made read-only. Each slot uses its own path under
 * home_, so the slots rely only on that setup, not on each other. Every expected folder ends in a
 * slash.
 */
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "data/ProgramContext.h"
#include "data/ProgramFolder.h"

namespace {
// True only when the file opens and all of content is written.
bool writeFile(const QString &path, const QByteArray &content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
// Empty when the file cannot be opened, so a missing copy fails the comparison.
QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

// Where the program keeps its files: beside the executable when it may write there, else in
// the user's data folder, seeded with the shipped files.
class TestProgramFolderChoice : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(beside_.isValid() && home_.isValid());
    QVERIFY(writeFile(beside_.filePath("mass.txt"), "shipped list"));
    QVERIFY(writeFile(beside_.filePath("工资表样例.xls"), "sample"));
    // mass.txt becomes read-only for everyone, like an installed file.
    QVERIFY(QFile::setPermissions(beside_.filePath("mass.txt"),
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  }

  void writableFolderStaysTheProgramFolder() {
    const QString user = home_.filePath("writable/Korvane");
    // true reports the executable's folder as writable: the user folder is neither returned nor
    // created.
    QCOMPARE(ChooseProgramFolder(beside_.path(), true, user), beside_.path() + '/');
    QVERIFY(!QFile::exists(user));
  }

  void installedFolderMovesToTheUserFolder() {
    const QString user = home_.filePath("first/.local/share/Korvane");
    QCOMPARE(ChooseProgramFolder(beside_.path(), false, user), user + '/');
    QCOMPARE(readAll(user + "/mass.txt"), QByteArray("shipped list"));
    QCOMPARE(readAll(user + "/工资表样例.xls"), QByteArray("sample"));
    // The copy of a read-only installed file can be replaced by the provider update.
    QVERIFY(QFile::permissions(user + "/mass.txt") & QFileDevice::WriteOwner);
    // Only the two shipped files end up there, with nothing else left beside them.
    QCOMPARE(QDir(user).entryList(QDir::Files), (QStringList{"mass.txt", "工资表样例.xls"}));
  }

  // A later start keeps what the user's folder holds: the downloaded list is newer.
  void laterStartsKeepTheUsersFiles() {
    const QString user = home_.filePath("later/Korvane");
    QVERIFY(QDir().mkpath(user));
    QVERIFY(writeFile(user + "/mass.txt", "downloaded list"));
    // The existing mass.txt is kept, while the missing sample is still copied in.
    QCOMPARE(ChooseProgramFolder(beside_.path(), false, user), user + '/');
    QCOMPARE(readAll(user + "/mass.txt"), QByteArray("downloaded list"));
    QCOMPARE(readAll(user + "/工资表样例.xls"), QByteArray("sample"));
  }

  void userFolderThatCannotBeMade() {
    QVERIFY(writeFile(home_.filePath("a-file"), "x"));
    // A plain file sits where a parent folder of the user folder should be, so the user folder
    // cannot be made. The choice then falls back to the executable's folder, even though that
    // folder was reported unwritable.
    QCOMPARE(ChooseProgramFolder(beside_.path(), false, home_.filePath("a-file/Korvane")),
             beside_.path() + '/');
  }

  // The last check looks, hidden files included, for any name containing .korvane-write.
  void writableTest() {
    QVERIFY(IsWritableFolder(beside_.path()));
    QVERIFY(!IsWritableFolder(beside_.filePath("missing")));
    QVERIFY(!IsWritableFolder(beside_.filePath("mass.txt")));
    QCOMPARE(QDir(beside_.path()).entryList(QDir::Hidden | QDir::Files).filter(".korvane-write"),
             QStringList());  // the probe leaves nothing behind
  }

  // The same folder for the program and korvane-cli: AppDataLocation of "Korvane".
  void userDataFolderIsTheProgramsAppData() {
    // The application name is global, so it is set for this check and restored afterwards.
    const QString previous = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    QCOMPARE(UserDataFolder(),
             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + '/');
    QCoreApplication::setApplicationName(previous);
    // Under another application name, UserDataFolder still gives the Korvane folder in the generic
    // data location.
    QCOMPARE(UserDataFolder(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Korvane/");
  }

  // ProgramContext sets ProgramFolder only while it exists; once its scope ends, ProgramFolder is
  // back to DefaultProgramFolder.
  void defaultIsBesideAWritableExecutable() {
    QCOMPARE(DefaultProgramFolder(), QCoreApplication::applicationDirPath() + '/');
    QCOMPARE(ShippedFilesFolder(), QCoreApplication::applicationDirPath() + '/');
    {
      const ProgramContext context(beside_.path());
      QCOMPARE(ProgramFolder(), beside_.path() + '/');
    }
    QCOMPARE(ProgramFolder(), DefaultProgramFolder());
  }

 private:
  QTemporaryDir beside_;
  QTemporaryDir home_;
};

QTEST_GUILESS_MAIN(TestProgramFolderChoice)
#include "tst_program_folder.moc"
