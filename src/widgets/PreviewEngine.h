#pragma once

#include <QString>
#include <QtPlugin>

class QWidget;

// What the web preview module offers. The module links the browser engine, which creates a
// graphics context and loads its renderer as soon as it is linked; loaded on the first preview
// instead, the program starts without it.
class PreviewEngine {
 public:
  virtual ~PreviewEngine() = default;
  // A view that runs no script of the document and fetches nothing from the network; it emits
  // loadFinished(bool) after each document. nullptr with the reason when the engine cannot run.
  virtual QWidget *createView(QWidget *parent, QString &errorText) = 0;
  virtual void showDocument(QWidget *view, const QString &html) = 0;
};

#define KorvanePreviewEngine_iid "org.korvane.PreviewEngine/1"
Q_DECLARE_INTERFACE(PreviewEngine, KorvanePreviewEngine_iid)
