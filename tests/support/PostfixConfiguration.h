#pragma once

#include <QString>

#include "PostfixServer.h"

// The users with a mailbox: the options' users and postmaster.
QStringList MailboxUsers(const PostfixServer::Options &options);

// The configuration of one test Postfix (main.cf, master.cf and the table of mailboxes in
// <folder>/config), with every path inside its folder: nothing of /etc/postfix is used.
struct PostfixConfiguration {
  QString folder;        // the instance's folder: config/, queue/, data/, mail/, maillog
  QString instanceName;  // unique among the instances running: names the log lines
  QString tlsFolder;     // TestCertificate's files
  quint16 port = 0;
  uint mailboxUid = 0;  // the owner of the delivered mail
  uint mailboxGid = 0;

  bool write(const PostfixServer::Options &options, QString *error) const;

 private:
  QString mainCf(const PostfixServer::Options &options) const;
  QString masterCf(const PostfixServer::Options &options) const;
  QString mailboxTable(const PostfixServer::Options &options) const;
};
