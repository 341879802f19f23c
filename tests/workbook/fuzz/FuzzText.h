#pragma once

#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "FuzzRead.h"

// Reads the fuzzer's bytes as a text file through read(device, sheets, reason), without
// copying them, and does with a workbook what callers do.
template <typename Read>
void ReadTextBytes(const std::uint8_t *data, std::size_t size, Read read) {
  QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return;
  std::vector<Worksheet> sheets;
  QString reason;
  if (read(buffer, sheets, reason)) TouchEverything(sheets);
}
