/*
 * Drives ProviderListParser with data tables. splitLines breaks text at CR, LF or CR LF.
 * splitFields cuts one line into a fixed number of fields at runs of blanks and control
 * characters, with double-quote quoting. readRow turns the scrambled fields into a Row, a Verdict
 * (Insert, Skip, Stop or Refuse) and the statement text shown in the log. The inbox tests build
 * lines with ScrambleText and check that the two inbox fields after the notes are read only when
 * splitting with kInboxFieldCount. A split with the default count still gives kFieldCount fields.
 */
#include <QTest>

#include "data/Scramble.h"
#include "mailservers/ProviderListParser.h"

// How one line of the provider list falls into fields, and which lines make an insert.
class TestProviderListParser : public QObject {
  Q_OBJECT

 private slots:
  void splitFields_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    // Every expected list has seven entries: missing fields are filled with this empty string, and
    // extra ones are dropped.
    const QString e;
    QTest::newRow("seven tab-separated")
        << "a\tb\tc\td\te\tf\tg" << QStringList{"a", "b", "c", "d", "e", "f", "g"};
    QTest::newRow("missing fields are empty") << "a\tb" << QStringList{"a", "b", e, e, e, e, e};
    QTest::newRow("empty line") << "" << QStringList{e, e, e, e, e, e, e};
    // A run of separators counts once, so two tabs do not make an empty field. Only a quoted pair
    // does that, as in "quoted empty field counts".
    QTest::newRow("two tabs move the rest up")
        << "a\t\tc\td" << QStringList{"a", "c", "d", e, e, e, e};
    // The literal is split after "\x01" because a hex escape takes every following hex digit.
    // Written as one literal, "\x01a" would form a single character.
    QTest::newRow("leading blanks and controls skipped") << " \t\x01"
                                                            "a b"
                                                         << QStringList{"a", "b", e, e, e, e, e};
    // Vertical tab, unit separator and CR separate fields just like blanks and tabs. A mixed run
    // of them counts as one separator.
    QTest::newRow("any control run separates")
        << "a\x1f\x0b b\r c" << QStringList{"a", "b", "c", e, e, e, e};
    // Inside quotes, blanks and tabs belong to the field. The closing quote followed by a tab ends
    // it.
    QTest::newRow("quoted field keeps separators")
        << "\"a b\tc\"\td" << QStringList{"a b\tc", "d", e, e, e, e, e};
    // Within a quoted field a doubled quote stands for one quote character.
    QTest::newRow("doubled quote inside")
        << "\"a\"\"b\" c" << QStringList{"a\"b", "c", e, e, e, e, e};
    // Quotes with nothing between them still make a field, so "b" lands in the second place.
    QTest::newRow("quoted empty field counts") << "\"\" b" << QStringList{e, "b", e, e, e, e, e};
    // A quote that is never closed takes the rest of the line, separators included, into one
    // field.
    QTest::newRow("unclosed quote runs to the end")
        << "a \"b c" << QStringList{"a", "b c", e, e, e, e, e};
    // A closing quote ends the field even with no separator after it, and the following text
    // starts the next field.
    QTest::newRow("text after a closing quote starts a field")
        << "\"a\"b" << QStringList{"a", "b", e, e, e, e, e};
    // A quote opens quoting only at the start of a field. Elsewhere it is kept as an ordinary
    // character.
    QTest::newRow("quote inside an unquoted field")
        << "a\"b c" << QStringList{"a\"b", "c", e, e, e, e, e};
    // Nine fields are given; the default split keeps the first seven and ignores the rest.
    QTest::newRow("more than seven: the rest ignored")
        << "1 2 3 4 5 6 7 8 9" << QStringList{"1", "2", "3", "4", "5", "6", "7"};
  }
  void splitFields() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(ProviderListParser::splitFields(line), fields);
  }

  void splitLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("nothing") << "" << QStringList{};
    // A terminator at the end of the text adds no empty line, and empty text gives no lines. An
    // empty line between two terminators is kept, as the last row shows.
    QTest::newRow("CR LF, last line unterminated") << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("LF and CR") << "a\nb\rc\r\n" << QStringList{"a", "b", "c"};
    QTest::newRow("empty lines kept") << "a\r\n\r\nb\r\n" << QStringList{"a", "", "b"};
  }
  void splitLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(ProviderListParser::splitLines(text), lines);
  }

  void readRow_data() {
    QTest::addColumn<QStringList>("fields");  // scrambled as given; "!" marks a raw field
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("row");        // port|login|type|name|host|domain|memo
    QTest::addColumn<QString>("statement");  // the text shown in the log
    // s scrambles UTF-8 text the way the list does. Fields passed without s stand for text that is
    // not in scrambled form.
    const auto s = [](const char *t) { return ScrambleText(QString::fromUtf8(t)); };
    // The fixed start of the logged statement. Its values follow server_name, host, port, login,
    // email_type, domain_name, memo, which differs from the row column order.
    const QString head = QStringLiteral(
        "insert into smtpservers(server_name,host,port,login,email_type, domain_name,[memo]) "
        "values(");
    // The verdicts are stored as int because the data column is declared as int.
    const int insert = int(ProviderListParser::Verdict::Insert);
    const int skip = int(ProviderListParser::Verdict::Skip);
    const int stop = int(ProviderListParser::Verdict::Stop);
    const int refuse = int(ProviderListParser::Verdict::Refuse);
    // Port, login and type are unscrambled into numbers: "true" becomes login 1. Name, host,
    // domain and memo stay scrambled in the Row. The statement shows the login as written ("true")
    // and quotes the text fields.
    QTest::newRow("full line") << QStringList{s("QQ"), s("smtp.qq.com"), s("465"),   s("true"),
                                              s("1"),  s("qq.com"),      s("授权码")}
                               << insert
                               << QStringLiteral("465|1|1|%1|%2|%3|%4")
                                      .arg(s("QQ"), s("smtp.qq.com"), s("qq.com"), s("授权码"))
                               << head +
                                      QStringLiteral("'%1','%2',465,true,1,'%3','%4')")
                                          .arg(s("QQ"), s("smtp.qq.com"), s("qq.com"), s("授权码"));
    // The name goes into the Row as given, so a field not in scrambled form keeps its quote there.
    // Only the statement text doubles it. Missing domain and memo show as '' in the statement.
    QTest::newRow("quote in a raw field kept, doubled in the shown statement")
        << QStringList{"a'b", s("h"), s("25"), s("0"), s("2"), "", ""} << insert
        << QStringLiteral("25|0|2|a'b|%1||").arg(s("h"))
        << head + QStringLiteral("'a''b','%1',25,0,2,'','')").arg(s("h"));
    // A sign is accepted on port, login and type. "+25" is stored as 25 while the statement keeps
    // "+25". Negative login and type are stored unchanged.
    QTest::newRow("signed numbers read as numbers")
        << QStringList{s("n"), s("h"), s("+25"), s("-1"), s("-2")} << insert
        << QStringLiteral("25|-1|-2|%1|%2||").arg(s("n"), s("h"))
        << head + QStringLiteral("'%1','%2',+25,-1,-2,'','')").arg(s("n"), s("h"));
    // Login accepts true and false in any letter case, stored as 1 and 0, and the integers 1, 0
    // and -1 as written. No statement is given, so it is not checked for these rows.
    for (const auto &[login, stored] : {std::pair{"TRUE", 1}, std::pair{"False", 0},
                                        std::pair{"1", 1}, std::pair{"0", 0}, std::pair{"-1", -1}})
      QTest::addRow("login %s", login)
          << QStringList{s("n"), s("h"), s("25"), s(login), s("1")} << insert
          << QStringLiteral("25|%1|1|%2|%3||").arg(stored).arg(s("n"), s("h")) << QString();
    // A port that unscrambles to text with trailing letters gives Skip: the line is left out and
    // reading goes on.
    QTest::newRow("port not a number")
        << QStringList{s("n"), s("h"), s("25a"), s("1"), s("1")} << skip << QString() << QString();
    // A port field that is not scrambled text gives Skip. A login or type field in the same state
    // gives Stop instead.
    QTest::newRow("port not hex") << QStringList{s("n"), s("h"), "00ZZ", s("1"), s("1")} << skip
                                  << QString() << QString();
    // An empty port counts as no number, so the line is skipped.
    QTest::newRow("port empty") << QStringList{s("n"), s("h"), "", s("1"), s("1")} << skip
                                << QString() << QString();
    QTest::newRow("type not a number")
        << QStringList{s("n"), s("h"), s("25"), s("1"), s("x")} << skip << QString() << QString();
    // With both type and login bad the verdict is Skip, not Refuse: the bad type decides the case.
    QTest::newRow("type not a number, login no literal either")
        << QStringList{s("n"), s("h"), s("25"), s("yes"), s("x")} << skip << QString() << QString();
    // Stop ends reading of the whole list at this line, unlike Skip.
    QTest::newRow("login not hex ends the list")
        << QStringList{s("n"), s("h"), s("25"), "XYZW", s("1")} << stop << QString() << QString();
    // An unreadable type field stops the list just as an unreadable login does.
    QTest::newRow("type not hex ends the list")
        << QStringList{s("n"), s("h"), s("25"), s("1"), "1G00"} << stop << QString() << QString();
    // The login field once went into the statement as it stood.
    QTest::newRow("login no literal: refused")
        << QStringList{s("n"), s("h"), s("25"), s("yes"), s("1")} << refuse << QString()
        << head + QStringLiteral("'%1','%2',25,yes,1,'','')").arg(s("n"), s("h"));
    // The quoted pair is turned into an empty field by readRow below, so this login is empty, and
    // an empty login is refused.
    QTest::newRow("login empty: refused")
        << QStringList{s("n"), s("h"), s("25"), "\"\"", s("1")} << refuse << QString() << QString();
    // A login holding query text is refused rather than placed into the statement.
    QTest::newRow("login a subquery: refused")
        << QStringList{s("n"), s("h"), s("25"), s("(select group_concat(pwd) from smtp_server)"),
                       s("1")}
        << refuse << QString() << QString();
    // "+1" is refused as a login even though a signed port such as "+25" is read.
    QTest::newRow("login +1: refused") << QStringList{s("n"), s("h"), s("25"), s("+1"), s("1")}
                                       << refuse << QString() << QString();
  }
  void readRow() {
    QFETCH(QStringList, fields);
    QFETCH(int, verdict);
    QFETCH(QString, row);
    QFETCH(QString, statement);
    while (fields.size() < ProviderListParser::kFieldCount) fields << QString();
    // A quoted pair marks a field that must reach readRow empty. The table cannot show that next
    // to the padding of short rows.
    for (QString &f : fields)
      if (f == QLatin1String("\"\"")) f.clear();
    ProviderListParser::Row read;
    QString error;
    QCOMPARE(int(ProviderListParser::readRow(fields, read, error)), verdict);
    // Rows with an empty statement skip this check. For a Refuse row the error holds a fixed
    // prefix, then CR LF, a fixed word, CR LF and the refused statement, so the log shows what was
    // not run.
    if (!statement.isEmpty()) QCOMPARE(read.statementText, statement);
    if (verdict == int(ProviderListParser::Verdict::Refuse)) {
      QVERIFY2(error.startsWith(QStringLiteral("登录验证字段无效：")), qPrintable(error));
      QVERIFY(error.endsWith(QStringLiteral("\r\n错误\r\n") + read.statementText));
    }
    // Row values are compared only for inserts that give an expected row. The order is
    // port|login|type|name|host|domain|memo.
    if (verdict != int(ProviderListParser::Verdict::Insert) || row.isEmpty()) return;
    QCOMPARE(QStringList({QString::number(read.port), QString::number(read.login),
                          QString::number(read.emailType), read.serverName, read.host,
                          read.domainName, read.memo})
                 .join(QLatin1Char('|')),
             row);
  }

  // Newer lists carry the inbox after the notes; older ones end with the notes.
  void inboxFields_data() {
    QTest::addColumn<QString>("line");  // plain fields separated by blanks, scrambled here
    QTest::addColumn<QString>("inbox");
    // ":0" means imapHost stayed empty and imapPort stayed 0, that is, no inbox was read.
    QTest::newRow("older list: seven fields") << "QQ smtp.qq.com 465 true 1 qq.com 授权码"
                                              << ":0";
    QTest::newRow("newer list") << "QQ smtp.qq.com 465 true 1 qq.com 授权码 imap.qq.com 993"
                                << "imap.qq.com:993";
    // The quoted pair is left unscrambled, so splitFields reads it as an empty notes field and the
    // inbox stays in the eighth and ninth places.
    QTest::newRow("empty notes before the inbox")
        << "QQ smtp.qq.com 465 true 1 qq.com \"\" imap.qq.com 993"
        << "imap.qq.com:993";
    // A bad inbox port drops only the inbox. The row is still an insert, as inboxFields checks for
    // every row.
    QTest::newRow("port not a number: no inbox")
        << "QQ smtp.qq.com 465 true 1 qq.com 授权码 imap.qq.com x"
        << ":0";
    // 99999 is outside the range of ports, so the inbox is not read.
    QTest::newRow("port out of range: no inbox")
        << "QQ smtp.qq.com 465 true 1 qq.com 授权码 imap.qq.com 99999"
        << ":0";
    // A host that already carries ":port" is not taken as an inbox host, and its port field is
    // dropped with it.
    QTest::newRow("host with a port: no inbox")
        << "QQ smtp.qq.com 465 true 1 qq.com 授权码 imap.qq.com:993 993"
        << ":0";
    // A field after the inbox port is ignored by the split with the inbox count.
    QTest::newRow("a tenth field is ignored")
        << "QQ smtp.qq.com 465 true 1 qq.com 授权码 imap.qq.com 993 later"
        << "imap.qq.com:993";
  }
  void inboxFields() {
    QFETCH(QString, line);
    QFETCH(QString, inbox);
    QStringList scrambled;
    // Each plain field is scrambled on its own. Splitting on single blanks works because no plain
    // field in these rows holds a blank. The quoted pair is left as is so it stays a quoted empty
    // field.
    for (const QString &field : line.split(QLatin1Char(' ')))
      scrambled << (field == QLatin1String("\"\"") ? field : ScrambleText(field));
    const QString listLine = scrambled.join(QLatin1Char('\t'));
    // What an older program reads of the line is unchanged.
    QCOMPARE(ProviderListParser::splitFields(listLine).size(), ProviderListParser::kFieldCount);
    ProviderListParser::Row row;
    QString error;
    // The row must be an insert whether the inbox is read or dropped. The SMTP part of the line
    // does not depend on the inbox fields.
    QCOMPARE(ProviderListParser::readRow(
                 ProviderListParser::splitFields(listLine, ProviderListParser::kInboxFieldCount),
                 row, error),
             ProviderListParser::Verdict::Insert);
    // The host stays scrambled in the Row, so it is unscrambled before comparing.
    QCOMPARE(UnscrambleText(row.host), QStringLiteral("smtp.qq.com"));
    QCOMPARE(row.imapHost + QLatin1Char(':') + QString::number(row.imapPort), inbox);
  }
};

QTEST_APPLESS_MAIN(TestProviderListParser)
#include "tst_provider_list_parser.moc"
