#pragma once

#include <QString>
#include <QtGlobal>

// The libraries that only some operations need (mail and HTTP transport, the older workbook
// formats, the send results' mail and workbook) live in modules beside the executable, loaded on
// the first operation that needs one rather than mapped and relocated at every start.
//
// The entry named symbol in the module fileName of the module folder: loaded once per process
// and kept, from any thread. nullptr with the loader's reason when the module is missing or
// unusable; the reason is kept too, so a missing module is not searched for again.
QFunctionPointer ModuleEntry(const QString &fileName, const char *symbol, QString &errorText);

// The executable's folder, where the modules are shipped; a test names another (an empty
// folder: the executable's again).
QString ModuleFolder();
void SetModuleFolder(const QString &folder);
