#pragma once

#include "sending/ResultsModule.h"

// The module's parts, gathered into its one entry (ResultsEntries.cpp).
ParsedMail ParseMailWithGmime(QByteArrayView raw, const MailTextDecoders &decoders);
QString DecodeHeaderTextWithGmime(const QByteArray &text);
bool WriteTableWorkbook(const QString &path, const TableWorkbook &table, QString &errorText);
