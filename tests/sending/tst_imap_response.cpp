// The IMAP responses the inbox reader takes apart, and the words it puts into commands.
#include <QTest>

#include "sending/ImapResponse.h"

// Exercises the IMAP parsing and quoting helpers on plain byte strings, with no server involved.
// Each parse helper takes an untagged response as a line plus its literal payloads in order of
// appearance. The fetch cases show a {n} marker in the line being filled from that list. The
// damaged rows expect the parse to report failure. The date rows pair a raw INTERNALDATE with its
// ISO form, or with an empty string meaning "must be invalid". The last slot checks quoting,
// mailbox-name encoding and sequence-set compression for outgoing commands.
class TestImapResponse : public QObject {
  Q_OBJECT

 private slots:
  void fetch();
  void damagedFetch_data();
  void damagedFetch();
  void searchExistsAndCodes();
  void dates_data();
  void dates();
  void commandWords();
};

void TestImapResponse::fetch() {
  // The two literals fill the markers in order: "abc" is the {3} inside X-GM-LABELS, and the 11
  // bytes "Hi\r\n\r\nthere" are the {11} of BODY[]<0>, which also equals RFC822.SIZE 11.
  const ImapUntagged response{
      "* 12 FETCH (UID 40 RFC822.SIZE 11 INTERNALDATE \"10-May-2024 09:00:05 +0800\" FLAGS "
      "(\\Seen $Label1) X-GM-LABELS (\"a b\" {3}) BODY[]<0> {11})",
      {"abc", "Hi\r\n\r\nthere"}};
  ImapFetch fetch;
  QVERIFY(ParseImapFetch(response, fetch));
  QCOMPARE(fetch.sequence, 12u);
  QCOMPARE(fetch.uid, 40u);
  QCOMPARE(fetch.size, 11);
  QCOMPARE(fetch.internalDate,
           QDateTime::fromString(QStringLiteral("2024-05-10T09:00:05+08:00"), Qt::ISODate));
  QCOMPARE(fetch.flags, (QStringList{"\\Seen", "$Label1"}));
  QVERIFY(fetch.hasBody);
  QCOMPARE(fetch.body, QByteArray("Hi\r\n\r\nthere"));

  ImapFetch quotedBody;
  // A body may also arrive as a quoted string; the backslash escape is undone to give a"b, and the
  // UID after the body is still read.
  QVERIFY(ParseImapFetch({"* 1 FETCH (BODY[] \"a\\\"b\" UID 2)", {}}, quotedBody));
  QCOMPARE(quotedBody.body, QByteArray("a\"b"));
  QCOMPARE(quotedBody.uid, 2u);
  ImapFetch nil;
  // NIL counts as a body that is present but empty, so hasBody tells NIL apart from a fetch that
  // has no BODY[] item.
  QVERIFY(ParseImapFetch({"* 1 FETCH (UID 3 BODY[] NIL)", {}}, nil));
  QVERIFY(nil.hasBody && nil.body.isEmpty());
}

void TestImapResponse::damagedFetch_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<int>("literals");
  QTest::newRow("not a fetch") << QByteArray("* 3 EXISTS") << 0;
  QTest::newRow("unclosed list") << QByteArray("* 1 FETCH (UID 4 FLAGS (\\Seen") << 0;
  // {5} promises a literal, but the literal list is empty, so the parse has to fail rather than
  // read past the list.
  QTest::newRow("literal missing") << QByteArray("* 1 FETCH (UID 4 BODY[] {5})") << 0;
  QTest::newRow("UID not a number") << QByteArray("* 1 FETCH (UID x)") << 0;
  // The list is nested 100 deep; a parse this deep must fail.
  QTest::newRow("deep lists") << QByteArray("* 1 FETCH (X " + QByteArray(100, '(') +
                                            QByteArray(100, ')') + ")")
                              << 0;
}

void TestImapResponse::damagedFetch() {
  QFETCH(QByteArray, line);
  QFETCH(int, literals);
  ImapFetch fetch;
  // QList<QByteArray>(literals) supplies that many empty literals; every row here passes 0.
  QVERIFY(!ParseImapFetch({line, QList<QByteArray>(literals)}, fetch));
}

void TestImapResponse::searchExistsAndCodes() {
  QCOMPARE(ParseImapSearch({"* SEARCH 3 7 19", {}}), (QList<quint32>{3, 7, 19}));
  QCOMPARE(ParseImapSearch({"* SEARCH", {}}), QList<quint32>());
  // The trailing (MODSEQ 917) group is not a message number and is left out of the result.
  QCOMPARE(ParseImapSearch({"* SEARCH 4 (MODSEQ 917)", {}}), QList<quint32>{4});
  QCOMPARE(ParseImapSearch({"* 3 EXISTS", {}}), QList<quint32>());
  QCOMPARE(ParseImapExists({"* 23 EXISTS", {}}), 23);
  // Only EXISTS yields a count; any other response gives -1.
  QCOMPARE(ParseImapExists({"* 23 RECENT", {}}), -1);
  // 3857529045 is above INT_MAX, so the code value must be read as an unsigned 32-bit number.
  QCOMPARE(ParseImapResponseCode({"* OK [UIDVALIDITY 3857529045] UIDs valid", {}}, "UIDVALIDITY"),
           3857529045u);
  // A different code than the one asked for gives 0.
  QCOMPARE(ParseImapResponseCode({"* OK [UIDNEXT 4392] Predicted", {}}, "UIDVALIDITY"), 0u);
}

void TestImapResponse::dates_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("iso");
  QTest::newRow("east") << QByteArray("10-May-2024 09:00:05 +0800") << "2024-05-10T09:00:05+08:00";
  QTest::newRow("west, one digit day")
      << QByteArray(" 1-Jul-1996 02:44:25 -0700") << "1996-07-01T02:44:25-07:00";
  QTest::newRow("bad month") << QByteArray("10-Foo-2024 09:00:05 +0800") << "";
  // Without a zone the text is rejected instead of being taken as local time.
  QTest::newRow("no zone") << QByteArray("10-May-2024 09:00:05") << "";
}

void TestImapResponse::dates() {
  QFETCH(QByteArray, text);
  QFETCH(QString, iso);
  const QDateTime parsed = ParseImapDate(text);
  if (iso.isEmpty()) {
    QVERIFY(!parsed.isValid());
  } else {
    QCOMPARE(parsed, QDateTime::fromString(iso, Qt::ISODate));
    // QDateTime equality compares only the instant, so the kept UTC offset is checked on its own.
    QCOMPARE(parsed.offsetFromUtc(), QDateTime::fromString(iso, Qt::ISODate).offsetFromUtc());
  }
}

void TestImapResponse::commandWords() {
  // Backslash and double quote are each escaped with a backslash, and the whole word is wrapped in
  // double quotes.
  QCOMPARE(ImapQuoted("a\"b\\c"), QByteArray("\"a\\\"b\\\\c\""));
  QCOMPARE(ImapMailboxName(QStringLiteral("INBOX")), QByteArray("\"INBOX\""));
  // RFC 3501's own examples of modified UTF-7.
  QCOMPARE(ImapMailboxName(QStringLiteral("~peter/mail/台北/日本語")),
           QByteArray("\"~peter/mail/&U,BTFw-/&ZeVnLIqe-\""));
  // A literal & is written as &- in modified UTF-7.
  QCOMPARE(ImapMailboxName(QStringLiteral("A&B")), QByteArray("\"A&-B\""));
  // Runs of consecutive numbers collapse to first:last: 3,4,5 becomes 3:5, 9 stays alone, and
  // 11,12 becomes 11:12.
  QCOMPARE(ImapSequenceSet({3, 4, 5, 9, 11, 12}), QByteArray("3:5,9,11:12"));
  QCOMPARE(ImapSequenceSet({}), QByteArray());
}

QTEST_GUILESS_MAIN(TestImapResponse)
#include "tst_imap_response.moc"
