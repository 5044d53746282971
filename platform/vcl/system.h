// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The root object class, the string type and the exception class of the VCL stand-in.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/export.h"

class QString;

// Text as the VCL keeps it: UTF-16.
using String = std::u16string;

// Conversions at the edges: UTF-8 for the C++ library and Qt's own string.
TARNELO_EXPORT std::string toUtf8(const String& s);
TARNELO_EXPORT String fromUtf8(const std::string& s);
TARNELO_EXPORT QString toQString(const String& s);
TARNELO_EXPORT String fromQString(const QString& s);

// The root of the object classes; released by deleting it (Free).
class TARNELO_EXPORT TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
};

// An event that carries only its sender (OnClick, OnChange...). An empty function is "no
// event".
using TNotifyEvent = std::function<void(TObject* Sender)>;

// The VCL's exception class; Message() is the text the error box shows.
class TARNELO_EXPORT Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  explicit Exception(const String& message) : std::runtime_error(toUtf8(message)) {}
  String Message() const { return fromUtf8(what()); }
};
