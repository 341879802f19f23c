/*
 * Keeps the factories in function-local statics: one per AppWindow and a single send factory. A
 * later registration replaces an earlier one.
 */
#include "WindowRegistry.h"

#include <QDialog>
#include <map>

#include "Interaction.h"

namespace {
std::map<AppWindow, WindowFactory> &factories() {
  static std::map<AppWindow, WindowFactory> map;
  return map;
}
SendWindowFactory &sendWindow() {
  static SendWindowFactory factory;
  return factory;
}
}  // namespace

void RegisterWindow(AppWindow window, WindowFactory factory) {
  factories()[window] = std::move(factory);
}

WindowFactory RegisteredWindow(AppWindow window) {
  auto it = factories().find(window);
  // An empty factory when unregistered, which callers test.
  return it == factories().end() ? WindowFactory() : it->second;
}

void RegisterSendWindow(SendWindowFactory factory) { sendWindow() = std::move(factory); }

SendWindowFactory RegisteredSendWindow() { return sendWindow(); }

void ClearWindowRegistry() {
  factories().clear();
  sendWindow() = nullptr;
}

bool RunRegisteredWindow(AppWindow window, QWidget *parent) {
  WindowFactory factory = RegisteredWindow(window);
  if (!factory) return false;
  QDialog *dialog = factory(parent);
  // The dialog is deleted below once exec returns; deleting on close as well would free it twice.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  Interaction::current().execModal(dialog);
  delete dialog;
  return true;
}
