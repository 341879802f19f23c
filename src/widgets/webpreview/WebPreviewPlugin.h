/*
 * Exports the PreviewEngine interface under its id, so the loader's qobject_cast to PreviewEngine
 * finds it.
 */
#pragma once

#include <QObject>

#include "widgets/PreviewEngine.h"

// The entry of the web preview module.
class WebPreviewPlugin : public QObject, public PreviewEngine {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID KorvanePreviewEngine_iid)
  Q_INTERFACES(PreviewEngine)

 public:
  QWidget *createView(QWidget *parent, QString &errorText) override;
  void showDocument(QWidget *view, const QString &html) override;
};
