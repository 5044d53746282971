// String conversions of the VCL stand-in.
#include "platform/vcl/system.h"

#include <QString>

std::string ToUtf8(const String& s) {
  return ToQString(s).toStdString();
}

String FromUtf8(const std::string& s) {
  return QString::fromStdString(s).toStdU16String();
}

QString ToQString(const String& s) {
  return QString::fromStdU16String(s);
}

String FromQString(const QString& s) {
  return s.toStdU16String();
}
