/*
 * Declares the libgsf compound-file and libxml2 HTML functions that ReadersEntries.cpp packs into
 * the module's entry table; each void* handle from an Open or New call goes back to its Close or
 * Free.
 */
#pragma once

#include "workbook/ReadersModule.h"

// The module's parts, gathered into its one entry (ReadersEntries.cpp).
ReadersEntries::OpenResult OpenCompoundFile(const QByteArray &localPath, void *&file);
ReadersEntries::OpenResult OpenCompoundMemory(const void *data, size_t size, void *&file);
QStringList CompoundStreamNames(void *file);
qint64 CompoundStreamSize(void *file, int index);
bool ReadCompoundStream(void *file, int index, qint64 maxSize, QByteArray &bytes);
void CloseCompoundFile(void *file);

void *NewHtmlParser(HtmlEvents &events);
void ParseHtml(void *parser, const char *data, int size, bool last);
void FreeHtmlParser(void *parser);
