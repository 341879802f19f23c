#include <cstddef>
#include <cstdint>

#include "sending/DeliveryMatcher.h"
#include "sending/MailboxMessage.h"
#include "sending/ResultsModule.h"
#include "support/FuzzModule.h"

// Any bytes as a mailbox message; whatever it claims to be about is then looked up among
// mails that carry exactly those Message-IDs and recipients, so that matching runs too.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  RequireModule(Results);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArrayView raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const MailboxMessage message = ClassifyMailboxMessage(raw);
  SentMailIndex sent;
  qint64 key = 1;
  for (const QByteArray &id : message.originalMessageIds)
    sent.add(
        {key++, id, message.recipients.value(0).recipient, message.originalSubject, message.date});
  for (const QString &recipient : message.originalRecipients)
    sent.add({key++, QByteArray(), recipient, message.originalSubject, QDateTime()});
  for (const DeliveryNotice &notice : MatchMailboxMessage(message, sent))
    (void)notice.reason.text();
  return 0;
}
