// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// String conversions of the VCL stand-in.
#include "platform/vcl/system.h"

#include <QString>

std::string toUtf8(const String& s) {
  return toQString(s).toStdString();
}

String fromUtf8(const std::string& s) {
  return QString::fromStdString(s).toStdU16String();
}

QString toQString(const String& s) {
  return QString::fromStdU16String(s);
}

String fromQString(const QString& s) {
  return s.toStdU16String();
}
