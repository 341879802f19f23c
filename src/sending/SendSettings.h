#pragma once

#include <QString>

#include "MassIni.h"
#include "SendOptions.h"

// The send settings as Mass.ini keeps them and the send window shows them. A program folder
// without Mass.ini sends with the built-in settings, those of SendOptions; a file the program
// creates holds them too, so that creating it changes nothing but what it was written for.
// (A key missing from an existing file reads as MassIniValues' default, which for the interval
// is 3, not 7.)
class SendSettings {
 public:
  // The built-in settings: no account, rotation, random waits and the name in the subject off,
  // SendOptions' interval, mail count and pause, no subject.
  static MassIniValues builtIn();

  // Reads folder's Mass.ini once; without the file, the built-in settings.
  explicit SendSettings(const QString &folder);

  bool fromFile() const { return fromFile_; }
  const MassIniValues &values() const { return values_; }
  // The texts a pass's options are read from (ReadSendOptions).
  SendOptionTexts optionTexts() const;

 private:
  MassIniValues values_;
  bool fromFile_ = false;
};
