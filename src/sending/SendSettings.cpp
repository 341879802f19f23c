/*
 * Holds the send settings of one program folder. The constructor reads Mass.ini once and falls
 * back to builtIn, which writes SendOptions' defaults in the file's text form. optionTexts hands
 * those texts on to a send pass.
 */
#include "SendSettings.h"

MassIniValues SendSettings::builtIn() {
  const SendOptions options;
  MassIniValues values;
  values.inTurn = FlagText(options.inTurn);
  values.interval = QString::number(options.sendInterval);
  values.randWaitSecond = FlagText(options.waitSecondRandom);
  values.sendCnt = QString::number(options.afterSendCnt);
  values.waitSecond = QString::number(options.waitSecond);
  values.addName = FlagText(options.addNameToTitle);
  return values;
}

SendSettings::SendSettings(const QString &folder) {
  fromFile_ = ReadMassIni(folder, values_);
  // A failed read replaces whatever values_ holds with the built-in set as a whole.
  if (!fromFile_) values_ = builtIn();
}

SendOptionTexts SendSettings::optionTexts() const {
  SendOptionTexts t;
  t.interval = values_.interval;
  t.inTurn = InTurnIsOn(values_.inTurn);
  t.sendCnt = values_.sendCnt;
  t.waitSecond = values_.waitSecond;
  t.serverId = values_.server;
  t.random = FlagIsOn(values_.randWaitSecond);
  t.addName = FlagIsOn(values_.addName);
  t.emailTitle = values_.title;
  return t;
}
