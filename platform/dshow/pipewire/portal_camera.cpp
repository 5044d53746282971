// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The camera portal's exchange: is a camera present, may the program use it, and the PipeWire
// connection it hands out.
#include "platform/dshow/pipewire/portal_camera.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <utility>

#include "platform/dshow/pipewire/pipewire_session.h"
#include "platform/dshow/pipewire/portal_response.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kCamera = QStringLiteral("org.freedesktop.portal.Camera");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

std::atomic<unsigned> exchanges{0};

// A private connection to the session bus, for one exchange: the bus is found anew each time
// (never the process's shared session connection), and left when the object goes.
class PrivateBus {
 public:
  explicit PrivateBus(const QString& address)
      : name_(QStringLiteral("tarnelo-camera-portal-%1").arg(exchanges.fetch_add(1))),
        bus_(QDBusConnection::connectToBus(address, name_)) {}
  ~PrivateBus() { QDBusConnection::disconnectFromBus(name_); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  QDBusConnection& bus() { return bus_; }

  // A call to the portal object, waiting at most kPipeWireWait for its reply.
  QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kObject, interface, method);
    message.setArguments(args);
    return bus_.call(message, QDBus::Block, int(kPipeWireWait.count()));
  }

 private:
  QString name_;
  QDBusConnection bus_;
};

// The cause for a call to the portal that failed.
std::string callFailure(const QDBusMessage& reply, const char* what) {
  const QString error = reply.errorName();
  if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
    return "the desktop has no camera portal";
  if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
      error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
    return std::string("the desktop's camera portal did not answer ") + what;
  return std::string("the desktop's camera portal failed ") + what + " (" +
         reply.errorMessage().toStdString() + ")";
}

// The path of the request object the portal makes for `token`: known before the call, so the
// program listens for its answer before asking (an answer given at once is not missed).
QString requestPath(const QDBusConnection& bus, const QString& token) {
  QString sender = bus.baseService().mid(1);  // ":1.42" -> "1_42"
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// Listens on its own thread for the Response signal of one request object.
class ResponseListener {
 public:
  ResponseListener(QDBusConnection& bus, const QString& path) : bus_(bus), path_(path) {
    receiver_.moveToThread(&thread_);
    thread_.start();
    listening_ = bus_.connect(kService, path_, kRequest, QStringLiteral("Response"), &receiver_,
                              SLOT(response(uint, QVariantMap)));
  }
  ~ResponseListener() {
    if (listening_)
      bus_.disconnect(kService, path_, kRequest, QStringLiteral("Response"), &receiver_,
                      SLOT(response(uint, QVariantMap)));
    thread_.quit();
    thread_.wait();
  }
  ResponseListener(const ResponseListener&) = delete;
  ResponseListener& operator=(const ResponseListener&) = delete;

  bool listening() const { return listening_; }
  std::optional<uint> wait(std::chrono::milliseconds limit) { return receiver_.wait(limit); }

 private:
  QDBusConnection& bus_;
  QString path_;
  // The destructor ends the thread before the receiver, which lives on it, goes.
  QThread thread_;
  PortalResponse receiver_;
  bool listening_ = false;
};

// Asks for access to the cameras; empty when granted, the cause otherwise.
std::string accessCamera(PrivateBus& portal) {
  // Unique and not guessable: the program's prefix and a random number.
  const QString token =
      QStringLiteral("tarnelo_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
  QString path = requestPath(portal.bus(), token);
  auto listener = std::make_unique<ResponseListener>(portal.bus(), path);
  if (!listener->listening()) return "cannot listen for the desktop's camera portal's answer";
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  const QDBusMessage reply = portal.call(kCamera, QStringLiteral("AccessCamera"), {options});
  if (reply.type() != QDBusMessage::ReplyMessage) return callFailure(reply, "the camera request");
  // A portal that does not take the token names another request object: its answer is
  // listened for there (given at once, it may be missed, and the wait then runs out).
  const QString given = reply.arguments().value(0).value<QDBusObjectPath>().path();
  if (!given.isEmpty() && given != path) {
    listener.reset();
    path = given;
    listener = std::make_unique<ResponseListener>(portal.bus(), path);
  }
  const std::optional<uint> answer =
      listener->wait(std::chrono::duration_cast<std::chrono::milliseconds>(kPortalAnswerWait));
  if (!answer) {
    // Withdraws the question so that no dialog stays on the screen.
    portal.bus().call(
        QDBusMessage::createMethodCall(kService, path, kRequest, QStringLiteral("Close")),
        QDBus::Block, int(kPipeWireWait.count()));
    return "the desktop's camera portal gave no answer within " +
           std::to_string(kPortalAnswerWait.count()) + " seconds";
  }
  switch (*answer) {
    case 0:
      return {};
    case 1:
      return "camera access refused by the desktop's camera portal";
    default:
      return "camera access not given by the desktop's camera portal (the request was ended)";
  }
}

}  // namespace

bool cameraPortalInUse() {
  std::error_code ignored;
  return qEnvironmentVariable("TARNELO_USE_PORTAL") == QLatin1String("1") ||
         std::filesystem::exists("/.flatpak-info", ignored);
}

CameraPortalRemote::~CameraPortalRemote() {
  if (fd_ >= 0) ::close(fd_);
}

CameraPortalRemote::CameraPortalRemote(CameraPortalRemote&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), cause_(std::move(other.cause_)) {}

CameraPortalRemote& CameraPortalRemote::operator=(CameraPortalRemote&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    cause_ = std::move(other.cause_);
  }
  return *this;
}

int CameraPortalRemote::release() {
  return std::exchange(fd_, -1);
}

CameraPortalRemote openCameraPortalRemote() {
  if (!QCoreApplication::instance())
    return CameraPortalRemote("the desktop's camera portal needs a Qt application object");
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (address.isEmpty())
    return CameraPortalRemote("no session bus (DBUS_SESSION_BUS_ADDRESS), so no camera portal");
  PrivateBus portal(address);
  if (!portal.bus().isConnected())
    return CameraPortalRemote("cannot connect to the session bus for the desktop's camera portal");

  // A portal that sees no camera is not asked for one: no dialog for nothing.
  const QDBusMessage present =
      portal.call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                  {kCamera, QStringLiteral("IsCameraPresent")});
  if (present.type() != QDBusMessage::ReplyMessage)
    return CameraPortalRemote(callFailure(present, "whether a camera is present"));
  if (!present.arguments().value(0).value<QDBusVariant>().variant().toBool())
    return CameraPortalRemote(std::string("the desktop's camera portal reports no camera"));

  if (std::string refused = accessCamera(portal); !refused.empty())
    return CameraPortalRemote(std::move(refused));

  const QDBusMessage remote =
      portal.call(kCamera, QStringLiteral("OpenPipeWireRemote"), {QVariantMap()});
  if (remote.type() != QDBusMessage::ReplyMessage)
    return CameraPortalRemote(callFailure(remote, "the PipeWire connection"));
  const auto descriptor = remote.arguments().value(0).value<QDBusUnixFileDescriptor>();
  // The message keeps its own descriptor: the session takes a copy.
  const int fd = descriptor.isValid() ? fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
  if (fd < 0)
    return CameraPortalRemote(
        std::string("the desktop's camera portal handed out no PipeWire connection"));
  return CameraPortalRemote(fd);
}
