#include "TestCertificate.h"

#include "ServerProcesses.h"

bool TestCertificate::make(const QString &dir, QString *error) {
  // The authority's key is written into dir but kept in no member, since only its certificate is
  // needed afterwards.
  const QString caKey = dir + QStringLiteral("/test-ca.key");
  caPath = dir + QStringLiteral("/test-ca.pem");
  certPath = dir + QStringLiteral("/server.pem");
  keyPath = dir + QStringLiteral("/server.key");
  // P-256 keys: made in milliseconds, where RSA would cost a tenth of a second per server.
  const QStringList newKey{QStringLiteral("-newkey"),  QStringLiteral("ec"),
                           QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                           QStringLiteral("-nodes"),   QStringLiteral("-days"),
                           QStringLiteral("2")};
  // openssl is run from this fixed path, not looked up on the PATH.
  const QString openssl = QStringLiteral("/usr/bin/openssl");
  QString output;
  // The || makes the second call run only after the first succeeded, as it signs with caPath and
  // caKey; both calls share output, which goes into error on failure.
  if (!RunTool(openssl,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")}
                   << newKey
                   << QStringList{QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), caPath,
                                  QStringLiteral("-subj"), QStringLiteral("/CN=Korvane test CA"),
                                  QStringLiteral("-addext"),
                                  QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                  QStringLiteral("-addext"),
                                  QStringLiteral("keyUsage=critical,keyCertSign")},
               &output) ||
      !RunTool(
          openssl,
          QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-CA"), caPath,
                      QStringLiteral("-CAkey"), caKey}
              << newKey
              << QStringList{QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                             QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                             QStringLiteral("-addext"),
                             QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                             QStringLiteral("-addext"), QStringLiteral("basicConstraints=CA:FALSE"),
                             QStringLiteral("-addext"),
                             QStringLiteral("extendedKeyUsage=serverAuth")},
          &output)) {
    *error = QStringLiteral("openssl could not make the test certificate: ") + output;
    return false;
  }
  return true;
}
