// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The desktop's camera portal: how a sandboxed program is given its connection to PipeWire.
#pragma once

#include <chrono>
#include <string>

// Whether cameras are reached through the camera portal: inside a Flatpak sandbox (the file
// /.flatpak-info exists) or when TARNELO_USE_PORTAL=1.
bool cameraPortalInUse();

// How long the user may take to answer the portal's question about the camera. The portal
// answers at once when the desktop already knows the user's choice; otherwise it shows a
// dialog, and half a minute lets a user read and answer it while a portal that never answers
// still lets the program go on (with no camera).
inline constexpr std::chrono::seconds kPortalAnswerWait{30};

// A descriptor of a connection to the PipeWire daemon that the portal handed out, or why
// there is none. Owns the descriptor. Move-only.
class CameraPortalRemote {
 public:
  CameraPortalRemote() = default;
  explicit CameraPortalRemote(int fd) : fd_(fd) {}
  explicit CameraPortalRemote(std::string cause) : cause_(std::move(cause)) {}
  ~CameraPortalRemote();
  CameraPortalRemote(CameraPortalRemote&& other) noexcept;
  CameraPortalRemote& operator=(CameraPortalRemote&& other) noexcept;

  bool granted() const { return fd_ >= 0; }
  // Hands the descriptor over (pw_context_connect_fd takes it); -1 when there is none.
  int release();
  // Why access failed, in words for the user ("camera access refused by the desktop's camera
  // portal"); empty when granted.
  const std::string& cause() const { return cause_; }

 private:
  int fd_ = -1;
  std::string cause_;
};

// Asks the portal (org.freedesktop.portal.Camera of org.freedesktop.portal.Desktop on the
// session bus) for access to the cameras and, granted, for the PipeWire connection
// (OpenPipeWireRemote). Every call uses a private connection to the session bus that
// DBUS_SESSION_BUS_ADDRESS names, closed before returning. Needs a QCoreApplication (the
// portal's answer is a signal, received on a thread of its own). Blocks the calling thread:
// each call on the bus at most kPipeWireWait, the user's answer at most kPortalAnswerWait.
// Any thread but the one the answer arrives on.
CameraPortalRemote openCameraPortalRemote();
