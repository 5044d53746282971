// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Window handles over Qt objects: posting, sending and the send block.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/win/window_proc_errors.h"
#include "platform/win/windows.h"

namespace {

constexpr QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 101);
constexpr QEvent::Type kSentMessage = static_cast<QEvent::Type>(QEvent::User + 102);
constexpr const char* kHandleProperty = "tarnelo_hwnd";

// A thread's queue holds at most this many posted messages; a post beyond it fails, as on the
// platform, so a sender faster than the receiving thread cannot grow a backlog that takes that
// thread seconds to work through before it reaches its timers and input again.
constexpr int kPostedMessageQuota = 10000;

// One message sent from another thread, shared by the sender and the receiving thread.
struct PendingSend {
  enum class State { Queued, Running, Done, Refused };
  HWND wnd = nullptr;
  TMessage message;
  State state = State::Queued;
};

// Guards the state of every cross-thread send; `changed` wakes waiting senders.
struct SendTable {
  std::mutex mutex;
  std::condition_variable changed;
  int blocks = 0;
  std::list<std::shared_ptr<PendingSend>> queued;

  // Refuses queued sends (all, or those for one window). Caller holds `mutex`.
  void RefuseQueued(HWND onlyFor) {
    for (auto it = queued.begin(); it != queued.end();) {
      if (!onlyFor || (*it)->wnd == onlyFor) {
        (*it)->state = PendingSend::State::Refused;
        it = queued.erase(it);
      } else {
        ++it;
      }
    }
    changed.notify_all();
  }
};

SendTable& sends() {
  static SendTable table;
  return table;
}

class Receiver;
class PostedQueue;
void postOwed(PostedQueue& queue);

struct HandleTable {
  std::mutex mutex;
  std::uintptr_t next = 1;
  std::unordered_map<std::uintptr_t, Receiver*> receivers;
  // The posted-message queue of each receiving thread, shared by that thread's receivers (a
  // thread's address may be reused by a later thread; the count stays balanced because each
  // event gives back what it took).
  std::unordered_map<const QThread*, std::shared_ptr<PostedQueue>> queues;
};

HandleTable& handles() {
  static HandleTable table;
  return table;
}

std::uintptr_t key(HWND wnd) {
  return reinterpret_cast<std::uintptr_t>(wnd);
}

// A notification refused by a full queue, to be posted once that queue has room.
struct OwedPost {
  const NotificationPoster* poster = nullptr;
  HWND wnd = nullptr;
  TMessage message;
};

// One thread's posted messages: how many are queued (each event holds the count up from its
// post until it is delivered or dropped with its receiver), and the notifications owed to the
// thread's windows. `queued` is atomic because events are deleted without the table lock;
// `owed` is guarded by handles().mutex.
class PostedQueue {
 public:
  std::atomic<int> queued{0};
  std::list<OwedPost> owed;
};

// Counts the posted messages queued for one thread: each event holds its thread's count up
// from its post until it is delivered or dropped with its receiver.
class MessageEvent : public QEvent {
 public:
  MessageEvent(const TMessage& m, std::shared_ptr<PostedQueue> queue)
      : QEvent(kPostedMessage), message(m), queue_(std::move(queue)) {
    queue_->queued.fetch_add(1, std::memory_order_relaxed);
  }
  ~MessageEvent() override { queue_->queued.fetch_sub(1, std::memory_order_relaxed); }
  MessageEvent(const MessageEvent&) = delete;
  MessageEvent& operator=(const MessageEvent&) = delete;
  TMessage message;

 private:
  std::shared_ptr<PostedQueue> queue_;
};

class SendEvent : public QEvent {
 public:
  explicit SendEvent(std::shared_ptr<PendingSend> s) : QEvent(kSentMessage), send(std::move(s)) {}
  std::shared_ptr<PendingSend> send;
};

// The object behind a handle. Lives on the thread that created it; removes its handle from
// the table when destroyed, before Qt drops its queued events.
class Receiver : public QObject {
 public:
  Receiver(TWndMethod method, QWidget* widget)
      : QObject(widget), method_(std::move(method)), widget_(widget) {
    HandleTable& t = handles();
    std::lock_guard lock(t.mutex);
    handle_ = reinterpret_cast<HWND>(t.next++);
    t.receivers.emplace(key(handle_), this);
    std::shared_ptr<PostedQueue>& queue = t.queues[thread()];
    if (!queue) queue = std::make_shared<PostedQueue>();
    queue_ = queue;
  }

  ~Receiver() override {
    {
      HandleTable& t = handles();
      std::lock_guard lock(t.mutex);
      t.receivers.erase(key(handle_));
    }
    {
      SendTable& s = sends();
      std::lock_guard lock(s.mutex);
      s.RefuseQueued(handle_);
    }
    // Dropping this window's queued messages makes room in its thread's queue (QObject's
    // destructor would drop them too, but then nothing could post what the thread is owed).
    QCoreApplication::removePostedEvents(this);
    postOwed(*queue_);
  }

  HWND handle() const { return handle_; }
  QWidget* widget() const { return widget_; }
  // The posted-message queue of this receiver's thread (never moved to another).
  const std::shared_ptr<PostedQueue>& queue() const { return queue_; }

  // Called by a thread right before it posts to this receiver. Qt's queue orders the
  // hand-over, but inside uninstrumented libraries; this release, paired with the acquire at
  // the top of event(), states that ordering in our own code so ThreadSanitizer sees that
  // whatever the poster wrote before posting happens before the handling.
  void Posting() { posts_.fetch_add(1, std::memory_order_release); }

  void Dispatch(TMessage& m) {
    try {
      if (method_)
        method_(m);
      else
        m.Result = DefWindowProc(handle_, m.Msg, m.WParam, m.LParam);
    } catch (...) {
      // Nothing may unwind through the event loop; the application decides what to show.
      reportWindowProcException(std::current_exception());
    }
  }

 protected:
  bool event(QEvent* e) override {
    (void)posts_.load(std::memory_order_acquire);  // see Posting()
    if (e->type() == kPostedMessage) {
      Dispatch(static_cast<MessageEvent*>(e)->message);
      postOwed(*queue_);  // this message's place is free
      return true;
    }
    if (e->type() == kSentMessage) {
      std::shared_ptr<PendingSend> send = static_cast<SendEvent*>(e)->send;
      SendTable& s = sends();
      {
        std::lock_guard lock(s.mutex);
        if (send->state != PendingSend::State::Queued) return true;  // refused meanwhile
        send->state = PendingSend::State::Running;
        s.queued.remove(send);
      }
      Dispatch(send->message);
      {
        std::lock_guard lock(s.mutex);
        send->state = PendingSend::State::Done;
      }
      s.changed.notify_all();
      return true;
    }
    return QObject::event(e);
  }

 private:
  TWndMethod method_;
  QPointer<QWidget> widget_;
  HWND handle_ = nullptr;
  std::atomic<unsigned> posts_{0};
  std::shared_ptr<PostedQueue> queue_;
};

// Finds a receiver; the caller holds handles().mutex.
Receiver* findLocked(HWND wnd) {
  auto& map = handles().receivers;
  auto it = map.find(key(wnd));
  return it == map.end() ? nullptr : it->second;
}

// Queues a posted message for `r`; the caller holds handles().mutex, which keeps the receiver
// alive until Qt has queued the event.
void postLocked(Receiver* r, const TMessage& m) {
  auto* event = new MessageEvent(m, r->queue());
  r->Posting();
  QCoreApplication::postEvent(r, event);
}

bool queueFull(const PostedQueue& queue) {
  return queue.queued.load(std::memory_order_relaxed) >= kPostedMessageQuota;
}

// Posts what a thread's windows are owed, in the order the notifications were refused. Called
// on that thread each time a posted message leaves its queue, so an owed notification waits
// only for the place one message frees; it is posted even when a sender on another thread has
// meanwhile taken that place, so frames at full rate cannot hold it back for ever (the queue
// may then hold as many messages above the quota as there are notifications owed, one per
// poster and message). Entries whose window has gone are dropped.
void postOwed(PostedQueue& queue) {
  std::lock_guard lock(handles().mutex);
  while (!queue.owed.empty()) {
    const OwedPost owed = queue.owed.front();
    queue.owed.pop_front();
    if (Receiver* r = findLocked(owed.wnd)) postLocked(r, owed.message);
  }
}

}  // namespace

HWND AllocateHWnd(TWndMethod method) {
  return (new Receiver(std::move(method), nullptr))->handle();
}

void DeallocateHWnd(HWND wnd) {
  if (!wnd) return;
  Receiver* r = nullptr;
  {
    std::lock_guard lock(handles().mutex);
    r = findLocked(wnd);
  }
  delete r;  // its destructor unregisters the handle
}

HWND attachHWnd(QWidget* widget, TWndMethod method) {
  QVariant existing = widget->property(kHandleProperty);
  if (existing.isValid()) return reinterpret_cast<HWND>(existing.value<quintptr>());
  auto* r = new Receiver(std::move(method), widget);  // owned by the widget
  widget->setProperty(kHandleProperty, QVariant::fromValue<quintptr>(key(r->handle())));
  return r->handle();
}

QWidget* widgetOfHWnd(HWND wnd) {
  std::lock_guard lock(handles().mutex);
  Receiver* r = findLocked(wnd);
  return r ? r->widget() : nullptr;
}

BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(handles().mutex);
  Receiver* r = findLocked(wnd);
  if (!r || queueFull(*r->queue())) return FALSE;
  postLocked(r, TMessage{msg, wParam, lParam, 0});
  return TRUE;
}

NotificationPoster::~NotificationPoster() {
  forget();
}

BOOL NotificationPoster::post(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(handles().mutex);
  Receiver* r = findLocked(wnd);
  if (!r) return FALSE;
  const TMessage message{msg, wParam, lParam, 0};
  PostedQueue& queue = *r->queue();
  auto mine = [&](const OwedPost& o) { return o.poster == this; };
  // While this poster owes the thread anything, a new message waits behind it, in order.
  if (!queueFull(queue) && std::none_of(queue.owed.begin(), queue.owed.end(), mine)) {
    postLocked(r, message);
    return TRUE;
  }
  auto same = [&](const OwedPost& o) {
    return mine(o) && o.wnd == wnd && o.message.Msg == msg && o.message.WParam == wParam &&
           o.message.LParam == lParam;
  };
  if (std::none_of(queue.owed.begin(), queue.owed.end(), same))
    queue.owed.push_back(OwedPost{this, wnd, message});
  return TRUE;
}

void NotificationPoster::forget() {
  HandleTable& t = handles();
  std::lock_guard lock(t.mutex);
  for (auto& [thread, queue] : t.queues)
    queue->owed.remove_if([&](const OwedPost& o) { return o.poster == this; });
}

LRESULT SendMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<PendingSend> send;
  {
    std::unique_lock handlesLock(handles().mutex);
    Receiver* r = findLocked(wnd);
    if (!r) return 0;
    if (r->thread() == QThread::currentThread()) {
      handlesLock.unlock();
      TMessage m{msg, wParam, lParam, 0};
      r->Dispatch(m);
      return m.Result;
    }
    SendTable& s = sends();
    std::lock_guard lock(s.mutex);
    if (s.blocks > 0) return 0;
    send = std::make_shared<PendingSend>();
    send->wnd = wnd;
    send->message = TMessage{msg, wParam, lParam, 0};
    s.queued.push_back(send);
    auto* event = new SendEvent(send);
    r->Posting();
    QCoreApplication::postEvent(r, event);
  }
  SendTable& s = sends();
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] {
    return send->state == PendingSend::State::Done || send->state == PendingSend::State::Refused;
  });
  return send->state == PendingSend::State::Done ? send->message.Result : 0;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

BOOL GetClientRect(HWND wnd, RECT* rect) {
  if (!rect) return FALSE;
  QPointer<QWidget> widget;
  {
    std::lock_guard lock(handles().mutex);
    Receiver* r = findLocked(wnd);
    if (!r) return FALSE;
    widget = r->widget();
  }
  *rect = RECT{};
  if (widget) {
    rect->right = widget->width();
    rect->bottom = widget->height();
  }
  return TRUE;
}

ScopedSendBlock::ScopedSendBlock() {
  SendTable& s = sends();
  std::lock_guard lock(s.mutex);
  ++s.blocks;
  s.RefuseQueued(nullptr);
}

ScopedSendBlock::~ScopedSendBlock() {
  SendTable& s = sends();
  std::lock_guard lock(s.mutex);
  --s.blocks;
}
