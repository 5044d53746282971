// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// tarnelo-fake-camera-portal: a stand-in for the desktop's camera portal
// (org.freedesktop.portal.Desktop, org.freedesktop.portal.Camera) on the session bus that
// DBUS_SESSION_BUS_ADDRESS names, for tests.
//
//   --answer granted|refused|ended   the Response to AccessCamera (0, 1 or 2)
//   --no-camera                      IsCameraPresent is false
//   --pipewire-socket PATH           OpenPipeWireRemote hands out a socket connected to PATH
//   --ready-file PATH                written once the portal's name is owned
//
// The Response is sent right after AccessCamera's reply, as a portal that already knows the
// user's choice does: a client that listens only after the reply misses it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <cstdio>
#include <cstring>

namespace {

const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");

struct Options {
  uint answer = 0;
  bool cameraPresent = true;
  QByteArray pipeWireSocket;
  QString readyFile;
};

// A socket connected to the PipeWire daemon's, or -1.
int connectToPipeWire(const QByteArray& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class FakeCameraPortal final : public QDBusVirtualObject {
 public:
  explicit FakeCameraPortal(Options options) : options_(std::move(options)) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    QDBusConnection bus(connection);
    if (member == QLatin1String("Get")) {
      const QString property = message.arguments().value(1).toString();
      if (property != QLatin1String("IsCameraPresent"))
        return bus.send(message.createErrorReply(QDBusError::InvalidArgs, property));
      return bus.send(
          message.createReply(QVariant::fromValue(QDBusVariant(QVariant(options_.cameraPresent)))));
    }
    if (member == QLatin1String("AccessCamera")) {
      const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
      QString sender = message.service().mid(1);
      sender.replace(QLatin1Char('.'), QLatin1Char('_'));
      const QString path = kObject + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                           options.value(QStringLiteral("handle_token")).toString();
      bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
      QDBusMessage response = QDBusMessage::createSignal(
          path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
      response << options_.answer << QVariantMap();
      return bus.send(response);
    }
    if (member == QLatin1String("OpenPipeWireRemote")) {
      const int fd = connectToPipeWire(options_.pipeWireSocket);
      if (fd < 0)
        return bus.send(
            message.createErrorReply(QDBusError::Failed, QStringLiteral("no PipeWire")));
      const QDBusUnixFileDescriptor descriptor(fd);  // keeps a copy
      ::close(fd);
      return bus.send(message.createReply(QVariant::fromValue(descriptor)));
    }
    return false;
  }

 private:
  Options options_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options options;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == QLatin1String("--answer")) {
      options.answer = next == QLatin1String("granted")   ? 0
                       : next == QLatin1String("refused") ? 1
                                                          : 2;
      ++i;
    } else if (a == QLatin1String("--no-camera")) {
      options.cameraPresent = false;
    } else if (a == QLatin1String("--pipewire-socket")) {
      options.pipeWireSocket = next.toLocal8Bit();
      ++i;
    } else if (a == QLatin1String("--ready-file")) {
      options.readyFile = next;
      ++i;
    } else {
      std::fprintf(stderr, "tarnelo-fake-camera-portal: unknown argument %s\n", qPrintable(a));
      return 2;
    }
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  FakeCameraPortal portal(options);
  if (!bus.registerVirtualObject(kObject, &portal) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fprintf(stderr, "tarnelo-fake-camera-portal: cannot take the portal's name\n");
    return 1;
  }
  if (!options.readyFile.isEmpty()) {
    QFile ready(options.readyFile);
    if (!ready.open(QIODevice::WriteOnly)) return 1;
  }
  return app.exec();
}
