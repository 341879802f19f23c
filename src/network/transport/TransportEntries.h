#pragma once

#include "network/TransportModule.h"

// The module's parts, gathered into its one entry (TransportEntries.cpp).
bool DownloadOverCurl(const QString &url, const QString &path, QString &errorText);
bool LookUpHost(const QString &host, QStringList &addresses);

void *NewSmtpConnection();
void DropSmtpConnection(void *connection);
SmtpSessionOutcome RunSmtpSession(const SmtpSessionRequest &request);

void *OpenImapConnection(const ImapConnectRequest &request, QString &primaryIp, QString &errorText);
bool ImapSend(void *connection, const QByteArray &bytes, int timeoutMs, QString &errorText);
bool ImapReceive(void *connection, QByteArray &buffer, int timeoutMs, QString &errorText);
void CloseImapConnection(void *connection);

QIODevice *NewTestConnection(QObject *parent, bool implicitTls, const QString &caBundle);
void ConnectTestConnection(QIODevice *socket, const QString &host, quint16 port, QObject *context,
                           std::function<void()> settled);
bool TestConnectionReady(QIODevice *socket);
void AbortTestConnection(QIODevice *socket);
