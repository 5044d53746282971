// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Changed control ids posted from a device's thread and told on the user-interface thread.
#include "platform/dshow/device/control_change_relay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>

namespace {

const QEvent::Type kControlsChanged = static_cast<QEvent::Type>(QEvent::registerEventType());

// One batch of changed controls, made by the posting thread and handled on the receiver's.
class ControlsChangedEvent : public QEvent {
 public:
  explicit ControlsChangedEvent(std::vector<DWORD> changed)
      : QEvent(kControlsChanged), ids(std::move(changed)) {}
  std::vector<DWORD> ids;
};

}  // namespace

class ControlChangeRelay::Receiver : public QObject {
 public:
  explicit Receiver(ControlChangeRelay& relay) : relay_(relay) {}

  // Called by the posting thread right before it posts a batch it has made. Qt's queue orders
  // the hand-over, but inside uninstrumented libraries; this release, paired with the acquire
  // at the top of event(), states that ordering in our own code so that ThreadSanitizer sees the
  // batch written before it is read.
  void posting() { posts_.fetch_add(1, std::memory_order_release); }

 protected:
  bool event(QEvent* e) override {
    (void)posts_.load(std::memory_order_acquire);  // see posting()
    if (e->type() != kControlsChanged) return QObject::event(e);
    relay_.deliver(static_cast<ControlsChangedEvent*>(e)->ids);
    return true;
  }

 private:
  ControlChangeRelay& relay_;
  std::atomic<unsigned> posts_{0};
};

ControlChangeRelay::ControlChangeRelay() = default;

ControlChangeRelay::~ControlChangeRelay() = default;

HRESULT ControlChangeRelay::add(std::function<void(DWORD id)> changed, DWORD* cookie) {
  if (!changed || !cookie) return E_POINTER;
  *cookie = nextCookie_++;
  callbacks_.emplace(*cookie, std::move(changed));
  return S_OK;
}

HRESULT ControlChangeRelay::remove(DWORD cookie) {
  return callbacks_.erase(cookie) ? S_OK : E_INVALIDARG;
}

void ControlChangeRelay::open() {
  receiver_ = std::make_unique<Receiver>(*this);
}

void ControlChangeRelay::close() {
  receiver_.reset();
}

void ControlChangeRelay::post(std::vector<DWORD> ids) {
  if (ids.empty()) return;
  // Qt owns a posted event and deletes it after handling it, or with the receiver.
  auto* batch = new ControlsChangedEvent(std::move(ids));
  receiver_->posting();
  QCoreApplication::postEvent(receiver_.get(), batch);
}

void ControlChangeRelay::deliver(const std::vector<DWORD>& ids) {
  // A callback may unadvise itself or another: call the ones advised at each step.
  for (DWORD id : ids) {
    const auto callbacks = callbacks_;
    for (const auto& [cookie, changed] : callbacks)
      if (callbacks_.count(cookie)) changed(id);
  }
}
