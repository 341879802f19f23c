#pragma once

#include <functional>

#include "widgets/WindowRegistry.h"

class QWidget;

// The windows and commands the program opens: RegisterStandardWindows() registers each
// subsystem's own; the main window shows a command without a registration disabled.

// The workbook import command, run with the main window as parent.
using ImportCommand = std::function<void(QWidget *mainWindow)>;

void RegisterImportCommand(ImportCommand command);
ImportCommand RegisteredImportCommand();
// Forgets the windows and the import command.
void ClearRegisteredWindows();

// Registers the program's windows and the import command.
void RegisterStandardWindows();
