#pragma once

#include <QString>

// A certificate authority of the test's own and a server certificate it signed for 127.0.0.1 and
// localhost, made by openssl in a folder: clients verify the server against caPath only.
struct TestCertificate {
  QString caPath;    // the authority's certificate, for the client's CA setting
  QString certPath;  // the server's certificate
  QString keyPath;   // the server's key (no passphrase)

  // Makes the three files in dir; false (error says why) when openssl failed.
  bool make(const QString &dir, QString *error);
};
