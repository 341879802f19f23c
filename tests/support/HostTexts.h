#pragma once

#include <QString>
#include <QTest>

// The server texts a user may type into an account, and whether each is a bare host name or IP
// address; the data rows of a test with the columns "host" and the given bool column.
inline void HostTextRows(const char *acceptedColumn) {
  QTest::addColumn<QString>("host");
  QTest::addColumn<bool>(acceptedColumn);
  QTest::newRow("name") << "smtp.qq.com" << true;
  QTest::newRow("upper case") << "SMTP.QQ.COM" << true;
  QTest::newRow("single label") << "localhost" << true;
  QTest::newRow("underscore and hyphen") << "mail_relay-1.corp" << true;
  QTest::newRow("internationalised name") << "smtp.例子.公司" << true;
  QTest::newRow("IPv4 address") << "127.0.0.1" << true;
  QTest::newRow("IPv6 address") << "::1" << true;
  QTest::newRow("with a port") << "smtp.qq.com:465" << false;
  QTest::newRow("with a full-width colon and port") << "smtp.qq.com：465" << false;
  QTest::newRow("with a path") << "smtp.qq.com/mail" << false;
  QTest::newRow("with a slash at the end") << "smtp.qq.com/" << false;
  QTest::newRow("with a scheme") << "smtp://smtp.qq.com" << false;
  QTest::newRow("blank inside") << "smtp .qq.com" << false;
  QTest::newRow("blank before") << " smtp.qq.com" << false;
  QTest::newRow("blank after") << "smtp.qq.com " << false;
  QTest::newRow("empty label") << "smtp..qq.com" << false;
  QTest::newRow("an e-mail address") << "hr@qq.com" << false;
  QTest::newRow("IPv6 in brackets") << "[::1]" << false;
  QTest::newRow("IPv6 with a zone") << "fe80::1%eth0" << false;
}
