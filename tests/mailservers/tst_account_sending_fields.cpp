/*
 * Checks that the account editor's sending fields (daily limit, minimum interval, relay,
 * certificate file) and its inbox fields are saved, read back, edited and listed. Each case opens
 * a fresh program folder and a ScriptedInteraction that answers file dialogs and records messages.
 * A case drives TFormEmailAccountSet to save an account, then TFormSetSMTPServer to read and post
 * it, then checks the result through the database helpers or the command-line "account list" JSON.
 * The helpers in the anonymous namespace find widgets by object name, so both forms must use the
 * same names for the same fields.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AccountsFixture.h"
#include "ProviderListFixture.h"
#include "mailservers/UfrmEmailAccountSet.h"
#include "mailservers/UfrmSetSMTPServer.h"
#include "support/CliRun.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

namespace {
// A seven-field provider directory row that AddDirectoryRow stores. An address whose domain
// matches its sixth field makes the editor propose settings from it.
const QStringList kGmail{"Gmail", "smtp.gmail.com", "465", "1", "1", "gmail.com", ""};

// The sending widgets both forms have. fieldsOf can read them from either window because the
// lookup goes by object name only.
struct Fields {
  QLineEdit *daily, *interval, *caFile;
  QCheckBox *relay;
  QPushButton *browse;
};
Fields fieldsOf(QWidget *w) {
  return {Child<QLineEdit>(w, "EditDailyLimit"), Child<QLineEdit>(w, "EditMinInterval"),
          Child<QLineEdit>(w, "EditCaFile"), Child<QCheckBox>(w, "CheckBoxRelay"),
          Child<QPushButton>(w, "ButtonBrowseCaFile")};
}

// Fills only address, login, box name and SMTP host. emptyFieldsStoreNothing shows these are
// enough for ActionSave to report success. The box name is typed into the combo's edit text rather
// than picked from its list.
void fillServer(TFormEmailAccountSet &d, const QString &host) {
  Child<QLineEdit>(&d, "LabeledEditEmail")->setText("hr@example.cn");
  Child<QLineEdit>(&d, "LabeledEditLoginName")->setText("hr@example.cn");
  Child<QComboBox>(&d, "ComboBoxEmailBoxName")->setEditText("公司");
  Child<QLineEdit>(&d, "LabeledEditSMTP")->setText(host);
}

// The table name is pasted into the statement as text, so callers pass only fixed literals.
int count(const char *table) {
  return Scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt();
}
// Looks the name up in sqlite_master, so an index, view or trigger with that name would also count
// as existing.
bool tableExists(const char *table) {
  return Scalar(QStringLiteral("select count(*) from sqlite_master where name='") +
                QLatin1String(table) + QLatin1Char('\''))
             .toInt() > 0;
}
}  // namespace

// The account editor's sending fields: day limit, least interval, relay and certificate file.
class TestAccountSendingFields : public QObject {
  Q_OBJECT

 private slots:
  // Covers the round trip: save in the editor, read and edit in the settings window, read again in
  // a reopened window, and finally list through the command line.
  void savedFieldsReadBackAndListed() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    ScriptedInteraction ui;
    const QString ca = folder.file("company-ca.pem");
    QFile file(ca);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A single header line is enough. Saving only needs the file to be readable, as
    // unreadableCertificateFileIsRefused shows for a missing one.
    file.write("-----BEGIN CERTIFICATE-----\n");
    file.close();
    // Queued before the browse click, so the scripted file dialog returns this path.
    ui.fileNames.push_back(ca);
    {
      // Scoped so the dialog is gone before the settings window reads the saved account.
      TFormEmailAccountSet dialog;
      fillServer(dialog, "mail.example.cn");
      const Fields f = fieldsOf(&dialog);
      QTest::keyClicks(f.daily, "8x0");  // only digits get in
      QCOMPARE(f.daily->text(), QStringLiteral("80"));
      QTest::keyClicks(f.interval, "15");
      f.relay->setChecked(true);
      f.browse->click();
      QCOMPARE(f.caFile->text(), ca);
      // The first recorded interaction must be the file dialog, so browsing opened nothing before
      // it.
      QCOMPARE(ui.shown.first().kind, ScriptedInteraction::Kind::FileDialog);
      Child<QAction>(&dialog, "ActionSave")->trigger();
      QCOMPARE(ui.messages(), QStringList{"保存成功!"});
    }
    {
      // The server settings window shows them with the account, and edits them.
      TFormSetSMTPServer window;
      const Fields r = fieldsOf(&window);
      QCOMPARE(r.daily->text(), QStringLiteral("80"));
      QCOMPARE(r.interval->text(), QStringLiteral("15"));
      QVERIFY(r.relay->isChecked());
      QCOMPARE(r.caFile->text(), ca);
      // Without clearing, keyClicks would append and give "1520".
      r.interval->clear();
      QTest::keyClicks(r.interval, "20");
      // A disabled QAction ignores trigger(), so this makes sure the post below really runs.
      QVERIFY(Child<QAction>(&window, "ActionPost")->isEnabled());
      Child<QAction>(&window, "ActionPost")->trigger();
    }
    // A new window reloads from storage: 20 shows the post was written, and 80 shows the field
    // left alone kept its value.
    TFormSetSMTPServer reopened;
    QCOMPARE(fieldsOf(&reopened).interval->text(), QStringLiteral("20"));
    QCOMPARE(fieldsOf(&reopened).daily->text(), QStringLiteral("80"));

    const CliRun list = RunCli({"account", "list", "--folder", folder.path()});
    QCOMPARE(list.status, 0);
    // Taking element 0 relies on this folder holding exactly one account.
    const QJsonObject account = QJsonDocument::fromJson(list.out).array().at(0).toObject();
    QCOMPARE(account.value("daily_limit").toInt(), 80);
    QCOMPARE(account.value("min_interval").toInt(), 20);
    QCOMPARE(account.value("relay").toBool(), true);
    QCOMPARE(account.value("ca_file").toString(), ca);
  }

  // A save with every sending field empty writes the smtp_server row but does not even create the
  // side tables.
  void emptyFieldsStoreNothing() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    ScriptedInteraction ui;
    TFormEmailAccountSet dialog;
    fillServer(dialog, "mail.example.cn");
    Child<QAction>(&dialog, "ActionSave")->trigger();
    QCOMPARE(ui.messages(), QStringList{"保存成功!"});
    QCOMPARE(count("smtp_server"), 1);
    QVERIFY(!tableExists("account_limit"));
    QVERIFY(!tableExists("account_option"));
    QVERIFY(!tableExists("account_imap"));
    {
      // Nor does an edit posted in the server settings window.
      TFormSetSMTPServer window;
      // Appends to the name saved earlier, giving "公司2", so the query below proves the post
      // reached the database.
      QTest::keyClicks(Child<QLineEdit>(&window, "EditName"), "2");
      Child<QAction>(&window, "ActionPost")->trigger();
      QCOMPARE(Scalar("select server_name from smtp_server").toString(), QStringLiteral("公司2"));
      QVERIFY(!tableExists("account_limit"));
      QVERIFY(!tableExists("account_option"));
      QVERIFY(!tableExists("account_imap"));
    }
    // Beside an account that has limits, still no row for this one.
    QVERIFY(
        Exec("create table account_limit(server_id integer primary key, daily_limit "
             "integer, min_interval integer)"));
    // With both tables created by hand, a second save can no longer skip them just because they
    // are missing. Zero rows below therefore means empty fields write nothing.
    QVERIFY(
        Exec("create table account_option(server_id integer primary key, relay bit default "
             "0, ca_file text)"));
    TFormEmailAccountSet second;
    fillServer(second, "mail.example.cn");
    Child<QAction>(&second, "ActionSave")->trigger();
    // A second account on the same host is added, not merged into the first.
    QCOMPARE(count("smtp_server"), 2);
    QCOMPARE(count("account_limit"), 0);
    QCOMPARE(count("account_option"), 0);
  }

  void unreadableCertificateFileIsRefused() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    ScriptedInteraction ui;
    TFormEmailAccountSet dialog;
    fillServer(dialog, "mail.example.cn");
    // The path lies in the folder but the file is never created.
    fieldsOf(&dialog).caFile->setText(folder.file("missing.pem"));
    Child<QAction>(&dialog, "ActionSave")->trigger();
    QCOMPARE(ui.messages(),
             QStringList{"保存失败!无法读取证书文件：" + folder.file("missing.pem")});
    // No smtp_server row is written, so the certificate check runs before anything is stored.
    QCOMPARE(count("smtp_server"), 0);
  }

  void knownProviderIsProposed() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    ScriptedInteraction ui;
    RecordedThreads threads;
    QVERIFY(AddDirectoryRow(kGmail));
    TFormEmailAccountSet dialog;
    const Fields f = fieldsOf(&dialog);
    // Filled from the directory: Gmail's day limit, no interval known.
    Child<QLineEdit>(&dialog, "LabeledEditEmail")->setText("hr@gmail.com");
    // setText does not leave the field, so the exit handler is called directly to trigger the
    // lookup.
    dialog.LabeledEditEmailExit();
    QCOMPARE(Child<QLineEdit>(&dialog, "LabeledEditSMTP")->text(),
             QStringLiteral("smtp.gmail.com"));
    QCOMPARE(f.daily->text(), QStringLiteral("500"));
    QCOMPARE(f.interval->text(), QString());
    // Another known server replaces the proposal; what the user typed stays.
    QTest::keyClicks(f.interval, "7");
    // Only the host text changes here, and no exit handler is called. Editing the host alone
    // re-runs the proposal.
    Child<QLineEdit>(&dialog, "LabeledEditSMTP")->setText("smtp.office365.com");
    QCOMPARE(f.daily->text(), QStringLiteral("10000"));
    // The interval the user typed is not overwritten by the proposal.
    QCOMPARE(f.interval->text(), QStringLiteral("7"));
    // An unknown server withdraws the proposal.
    Child<QLineEdit>(&dialog, "LabeledEditSMTP")->setText("mail.example.cn");
    // The proposed limit is cleared while the user's interval stays.
    QCOMPARE(f.daily->text(), QString());
    QCOMPARE(f.interval->text(), QStringLiteral("7"));
    QTest::keyClicks(f.daily, "3");
    Child<QLineEdit>(&dialog, "LabeledEditSMTP")->setText("smtp.gmail.com");
    // Once the user has typed a limit, a known host no longer replaces it. Only proposed values
    // are withdrawn or swapped.
    QCOMPARE(f.daily->text(), QStringLiteral("3"));
  }

  // The inbox: proposed from the provider directory, saved by the editor, shown and edited in
  // the server settings window, removed by emptying its server.
  void inboxProposedSavedAndEdited() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    ScriptedInteraction ui;
    RecordedThreads threads;
    QVERIFY(AddDirectoryRow(kGmail));
    // The inbox part of the directory lives in its own table, keyed by the same domain as the
    // kGmail row.
    QVERIFY(
        Exec("create table provider_imap(domain_name varchar(100) primary key, host "
             "varchar(100), port integer)"));
    QVERIFY(Exec("insert into provider_imap values('gmail.com', 'imap.gmail.com', 993)"));
    // Flattens the first listed account's "imap" object to "host port security username". Missing
    // keys give empty strings and port 0, so an account without an inbox reads " 0  ": empty host,
    // space, "0", space, empty security, space, empty user.
    const auto listedInbox = [&folder] {
      const CliRun list = RunCli({"account", "list", "--folder", folder.path()});
      const QJsonObject imap =
          QJsonDocument::fromJson(list.out).array().at(0).toObject().value("imap").toObject();
      return QStringList{imap.value("host").toString(), QString::number(imap.value("port").toInt()),
                         imap.value("security").toString(), imap.value("username").toString()}
          .join(' ');
    };
    {
      TFormEmailAccountSet dialog;
      Child<QLineEdit>(&dialog, "LabeledEditEmail")->setText("hr@gmail.com");
      dialog.LabeledEditEmailExit();
      QCOMPARE(Child<QLineEdit>(&dialog, "EditImapHost")->text(), QStringLiteral("imap.gmail.com"));
      QCOMPARE(Child<QLineEdit>(&dialog, "EditImapPort")->text(), QStringLiteral("993"));
      // STARTTLS moves the usual port along.
      auto *security = Child<QComboBox>(&dialog, "ComboBoxImapSecurity");
      security->setCurrentIndex(1);
      // setCurrentIndex does not emit activated, which Qt sends only on user choice, so it is
      // emitted by hand to reach the handler that moves the port from 993 to 143.
      emit security->activated(1);
      QCOMPARE(Child<QLineEdit>(&dialog, "EditImapPort")->text(), QStringLiteral("143"));
      QTest::keyClicks(Child<QLineEdit>(&dialog, "EditImapUser"), "imap-hr");
      Child<QAction>(&dialog, "ActionSave")->trigger();
      QCOMPARE(ui.messages(), QStringList{"保存成功!"});
    }
    QCOMPARE(listedInbox(), QStringLiteral("imap.gmail.com 143 starttls imap-hr"));
    {
      TFormSetSMTPServer window;
      auto *host = Child<QLineEdit>(&window, "EditImapHost");
      QCOMPARE(host->text(), QStringLiteral("imap.gmail.com"));
      // Index 1 is the security choice saved above and listed as "starttls".
      QCOMPARE(Child<QComboBox>(&window, "ComboBoxImapSecurity")->currentIndex(), 1);
      // A server with a port in it is refused, as for sending.
      host->selectAll();
      QTest::keyClicks(host, "imap.gmail.com:993");
      Child<QAction>(&window, "ActionPost")->trigger();
      QVERIFY2(
          ui.messages().join('\n').contains(QStringLiteral("服务器地址无效：imap.gmail.com:993")),
          qPrintable(ui.messages().join('\n')));
      // The refused post leaves the stored inbox unchanged.
      QCOMPARE(listedInbox(), QStringLiteral("imap.gmail.com 143 starttls imap-hr"));
      // The host is emptied before posting. The final listing shows this removes the whole inbox,
      // port and user included.
      host->clear();
      QTest::keyClick(host, Qt::Key_Backspace);
      Child<QAction>(&window, "ActionPost")->trigger();
    }
    QCOMPARE(listedInbox(), QStringLiteral(" 0  "));
  }
};

QTEST_MAIN(TestAccountSendingFields)
#include "tst_account_sending_fields.moc"
