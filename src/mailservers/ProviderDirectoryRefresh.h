#pragma once

#include <QString>

#include "ProviderDirectoryUpdate.h"

// The windows' update: the program folder's directory from the list address the program
// registers at start (the maker's site lives on a higher floor than these windows).
void RegisterProviderListAddress(const QString &address);
QString RegisteredProviderListAddress();

// Thread body: the program folder's update, from the registered address.
void RefreshProviderDirectory(ProviderDirectoryMode mode);
