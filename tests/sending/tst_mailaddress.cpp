// The address rule before anything reaches the SMTP client: one plain ASCII address, or the
// row is left out with its reason.
#include <QTest>

#include "sending/MailAddress.h"

// CheckMailAddress returns a MailAddressProblem and writes the normalised address only when the
// problem is None. IsPlainMailAddress is the strict check the SMTP client uses, and
// MailAddressProblemText builds the message for a row that is left out.
class TestMailAddress : public QObject {
  Q_OBJECT

 private slots:
  // The rows show three rules. Blank and invisible characters are trimmed only at the ends. The
  // domain is converted to ASCII by IDNA. The local part must be ASCII. Separators between
  // addresses, such as a comma, a full-width semicolon, a blank or CR LF, give Several. Extra
  // words, brackets, remarks or bad labels give Invalid.
  void cellTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("address");
    // The column holds the enum as an int, which cellTexts compares with
    // int(CheckMailAddress(...)).
    const int none = int(MailAddressProblem::None);
    const int invalid = int(MailAddressProblem::Invalid);
    const int several = int(MailAddressProblem::Several);
    QTest::newRow("plain") << "zhangsan@example.com" << none << "zhangsan@example.com";
    QTest::newRow("case kept") << "Zhou8@Example.COM" << none << "Zhou8@Example.COM";
    QTest::newRow("dots, plus, hyphen")
        << "li.si+pay@mail-1.example.com.cn" << none << "li.si+pay@mail-1.example.com.cn";
    QTest::newRow("blanks and tabs trimmed") << " \t a@example.com \r\n" << none << "a@example.com";
    QTest::newRow("ideographic and no-break spaces trimmed")
        << QStringLiteral("\u3000a@example.com\u00a0\u3000") << none << "a@example.com";
    QTest::newRow("zero-width space and BOM trimmed")
        << QStringLiteral("\ufeffa@example.com\u200b") << none << "a@example.com";
    QTest::newRow("internationalised domain to ASCII")
        << QStringLiteral("chen@mail.example.公司") << none << "chen@mail.example.xn--55qx5d";
    QTest::newRow("IDN in full, padded")
        << QStringLiteral("\u3000li@例子.中国\u3000") << none << "li@xn--fsqu00a.xn--fiqs8s";
    QTest::newRow("full-width domain letters map as IDNA maps them")
        << QStringLiteral("a@ｅｘａｍｐｌｅ.com") << none << "a@example.com";

    QTest::newRow("two addresses, comma") << "a@x.com, b@x.com" << several << "";
    QTest::newRow("two addresses, full-width semicolon")
        << QStringLiteral("a@x.com；b@x.com") << several << "";
    QTest::newRow("two addresses, blank") << "a@x.com b@x.com" << several << "";
    QTest::newRow("full-width SMTP parameters")
        << QStringLiteral(
               "a1@example.com＞　NOTIFY＝SUCCESS,FAILURE　ORCPT＝rfc822;spy@evil.example")
        << several << "";
    QTest::newRow("remark before the address")
        << QStringLiteral("代领:lisi10@example.com") << invalid << "";
    QTest::newRow("words after the address") << "a@example.com (old)" << invalid << "";
    QTest::newRow("angle brackets") << "<a@example.com>" << invalid << "";
    QTest::newRow("display name") << "Zhang <a@example.com>" << invalid << "";
    QTest::newRow("full-width greater-than and parameter")
        << QStringLiteral("a@example.com＞ NOTIFY=NEVER") << invalid << "";
    QTest::newRow("full-width at sign") << QStringLiteral("a＠example.com") << invalid << "";
    QTest::newRow("Chinese local part") << QStringLiteral("张三@example.com") << invalid << "";
    QTest::newRow("CR LF inside") << "a@example.com\r\nRCPT TO:<b@x.com>" << several << "";
    QTest::newRow("blank inside") << "a b@example.com" << invalid << "";
    QTest::newRow("no dot in the domain") << "a@localhost" << invalid << "";
    QTest::newRow("numeric top-level label") << "a@10.0.0.1" << invalid << "";
    QTest::newRow("double dot") << "a..b@example.com" << invalid << "";
    QTest::newRow("label starts with a hyphen") << "a@-x.example.com" << invalid << "";
    QTest::newRow("quoted local part") << "\"a b\"@example.com" << invalid << "";
    QTest::newRow("empty") << "" << invalid << "";
    QTest::newRow("IDN that IDNA refuses") << QStringLiteral("a@例子.中国＞x") << invalid << "";
    // The domain is 63 + 1 + 63 + 1 + 57 = 185 characters. So the whole address is 64 + 1 + 185 +
    // ".com" (4) = 254, which is accepted, and labels of 63 characters pass.
    const QString local64 = QString(64, QLatin1Char('a'));
    const QString domain = QString(63, QLatin1Char('b')) + QLatin1Char('.') +
                           QString(63, QLatin1Char('c')) + QLatin1Char('.') +
                           QString(57, QLatin1Char('d'));  // 64 + 1 + 185 + ".com" = 254
    QTest::newRow("254 characters")
        << local64 + "@" + domain + ".com" << none << local64 + "@" + domain + ".com";
    // One more character in the local part makes the address 255 characters, and it is refused.
    QTest::newRow("255 characters") << local64 + "a@" + domain + ".com" << invalid << "";
    // A single label of 64 characters is refused, while labels of 63 were accepted above.
    QTest::newRow("label of 64") << "a@" + QString(64, QLatin1Char('b')) + ".com" << invalid << "";
  }
  void cellTexts() {
    QFETCH(QString, text);
    QFETCH(int, problem);
    QFETCH(QString, address);
    // `got` is preset to "unset", so the test proves CheckMailAddress leaves it untouched on any
    // problem. Every accepted result must also pass the strict IsPlainMailAddress.
    QString got = QStringLiteral("unset");
    QCOMPARE(int(CheckMailAddress(text, got)), problem);
    QCOMPARE(got, problem == int(MailAddressProblem::None) ? address : QStringLiteral("unset"));
    if (problem == int(MailAddressProblem::None)) QVERIFY(IsPlainMailAddress(got));
  }

  // The SMTP client's own rule converts and trims nothing.
  void plainAddressTakesNothingButASCII() {
    // The strict check trims nothing and converts nothing. A leading blank, a non-ASCII domain or
    // a trailing ideographic space is refused even though CheckMailAddress would accept it.
    QVERIFY(IsPlainMailAddress(QStringLiteral("hr@example.com")));
    QVERIFY(!IsPlainMailAddress(QStringLiteral(" hr@example.com")));
    QVERIFY(!IsPlainMailAddress(QStringLiteral("hr@例子.中国")));
    QVERIFY(!IsPlainMailAddress(QStringLiteral("hr@example.com\u3000")));
  }

  // Each message is a fixed prefix for the problem, followed by the cell text unchanged.
  void problemTexts() {
    QCOMPARE(MailAddressProblemText(MailAddressProblem::Invalid, QStringLiteral("代领:a@x.com")),
             QStringLiteral("邮箱地址无效：代领:a@x.com"));
    QCOMPARE(MailAddressProblemText(MailAddressProblem::Several, QStringLiteral("a@x.com,b@x.com")),
             QStringLiteral("一个单元格内有多个邮箱地址：a@x.com,b@x.com"));
  }
};

QTEST_GUILESS_MAIN(TestMailAddress)
#include "tst_mailaddress.moc"
