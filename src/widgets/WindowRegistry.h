#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

// The windows one subsystem opens from another. Windows of different subsystems never include
// each other: app/ registers the factories at start (RegisterStandardWindows), and a window asks
// the registry by name. A window without a registration is not opened.
enum class AppWindow { Send, SetSMTPServer, Admire, SendMe, About, EmailAccountSet, Archive };

using WindowFactory = std::function<QDialog *(QWidget *parent)>;

void RegisterWindow(AppWindow window, WindowFactory factory);
WindowFactory RegisteredWindow(AppWindow window);

// What the conversion window hands the send window: the subject, the worksheet's name for the
// title and the summary line.
struct SendHandOver {
  QString emailTitle;
  QString sheetName;
  QString summary;
};
using SendWindowFactory = std::function<QDialog *(QWidget *parent, const SendHandOver &)>;
void RegisterSendWindow(SendWindowFactory factory);
SendWindowFactory RegisteredSendWindow();

// Forgets every window factory.
void ClearWindowRegistry();

// Shows a registered window modally through the interaction seam and frees it; false when the
// window is not registered.
bool RunRegisteredWindow(AppWindow window, QWidget *parent);
