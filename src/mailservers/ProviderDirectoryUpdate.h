#pragma once

#include <QByteArray>
#include <QString>

class DbConnection;

// When the provider directory update runs: only on an empty table, or always.
enum class ProviderDirectoryMode { IfEmpty, Always };

// Refreshes the smtpservers table of the payslip.mdb in a folder from a provider list published
// at an address; the folder also keeps the list's last copy (mass.txt) and the log (Err.txt).
class ProviderDirectoryUpdate {
 public:
  ProviderDirectoryUpdate(QString folder, QString listUrl);

  // One run on a connection to the folder's database; true when a list was read to its end.
  bool run(DbConnection &connection, ProviderDirectoryMode mode) const;
  // Thread body: one run on a connection of its own. Runs never overlap, whatever update they
  // belong to: a request while one runs waits for it and then runs; with one already waiting, a
  // further request is dropped.
  void refresh(ProviderDirectoryMode mode) const;

 private:
  QString folder_;
  QString listUrl_;
};

// Where a maker's site publishes the list.
QString ProviderListAddress(const QString &site);

// The provider list shipped with the program (resources/providers/mass.txt), compiled in.
QByteArray ShippedProviderList();
