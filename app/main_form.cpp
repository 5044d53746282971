// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TForm1: construction, the creation and activation handlers, alignment and closing.
#include "app/main_form.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QShowEvent>

#include "app/accessibility.h"
#include "platform/dshow/dshow_types.h"
#include "platform/vcl/application.h"
#include "platform/vcl/string_list.h"

TForm1::TForm1() {
  installViewerAccessibility();
  Design();
  // The capture layer sends and posts to the main form's handle; the default window procedure
  // answers those messages, after a look at the graph's notifications.
  handle_ = attachHWnd(this, [this](TMessage& message) { windowProc(message); });
  FormCreate(this);
  // Creation has finished: the first form becomes the application's main form.
  if (Application) Application->SetMainForm(this, handle_);
  ConnectEvents();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
  endRecording();
  endedRecorders_.clear();  // waits for their files to be finished
}

void TForm1::ConnectEvents() {
  const auto click = [this](QAbstractButton& button, void (TForm1::*handler)(QObject*)) {
    connect(&button, &QAbstractButton::clicked, this,
            [this, &button, handler] { Dispatch(handler, &button); });
  };
  click(BitBtn_Start, &TForm1::BitBtn_StartClick);
  click(BitBtn_Stop, &TForm1::BitBtn_StopClick);
  click(BitBtn_Properties, &TForm1::BitBtn_PropertiesClick);
  click(BitBtn_StreamProp, &TForm1::BitBtn_StreamPropClick);
  click(BitBtn_SaveBMP, &TForm1::BitBtn_SaveBMPClick);
  click(Button1, &TForm1::Button1Click);
  click(Button2, &TForm1::Button2Click);
  // The visible list chooses the camera: the hidden list, which the start reads, follows it.
  connect(&ComboBox2, &QComboBox::currentIndexChanged, this,
          [this](int index) { followChosenCamera(index); });
  createViewMenu();
}

void TForm1::Dispatch(void (TForm1::*handler)(QObject*), QObject* sender) {
  runGuarded([&] { (this->*handler)(sender); });
}

void TForm1::runGuarded(const std::function<void()>& call) {
  try {
    call();
  } catch (...) {
    if (Application) Application->HandleException(nullptr, std::current_exception());
  }
}

void TForm1::windowProc(TMessage& message) {
  if (message.Msg == kGraphNotifyMessage) graphNotify();
  message.Result = DefWindowProc(handle_, message.Msg, message.WParam, message.LParam);
}

// A camera unplugged while capturing ends its stream and the graph reports the loss. The
// window then stops the capture as the Stop command does, so that the commands are in their
// stopped states and "Start Camera" can start the camera again once it is back, and says on
// the last picture what happened. A stream that failed otherwise (one the device could not
// start, after a start or a size switch) leaves the commands as the start set them, as a
// failed start does, and says why over the paint box.
void TForm1::graphNotify() {
  bool lost = false;
  bool failed = false;
  LONG code = 0;
  while (fVideoImage->nextGraphEvent(code)) {
    lost = lost || code == EC_DEVICE_LOST;
    failed = failed || code == EC_ERRORABORT;
  }
  if (lost) {
    BitBtn_StopClick(this);
    showCameraLost();
  } else if (failed) {
    showFailure();
  }
  updateRecordEntry();
}

void TForm1::FormCreate(QObject*) {
  paintBoxAlignedToClient_ = true;
  AlignControls();
  fActivated = false;
  fVideoBitmap = std::make_unique<TBitmap>();
  fVideoImage = std::make_unique<TVideoImage>();
  fVideoImage->SetOnNewVideoFrame(
      [this](TObject* Sender, std::int32_t Width, std::int32_t Height, void* DataPtr) {
        NewVideoFrame(Sender, Width, Height, DataPtr);
      });
  fVideoImage->SetOnDeviceListChanged(
      [this](TObject* Sender) { runGuarded([&] { DeviceListChanged(Sender); }); });
  setWindowTitle(QStringLiteral("Tarnelo"));
}

void TForm1::FormActivate(QObject*) {
  if (fActivated) return;
  fActivated = true;

  TStringList devices;
  fVideoImage->GetListOfDevices(&devices);
  if (devices.Count() < 1) {
    setWindowTitle(QStringLiteral("Tarnelo  [No Camera found]"));
    Application->MessageBox(u"No Camera found.\nApplication will Close.", u"Tarnelo",
                            MB_OK | MB_ICONERROR);
    Application->Terminate();
    return;
  }

  QStringList names;
  for (int i = 0; i < devices.Count(); ++i)
    names.append(toQString(devices[i]));
  Panel1.hide();
  ComboBox1.clear();
  ComboBox1.addItems(names);
  ComboBox1.setCurrentIndex(0);
  BitBtn_Start.setEnabled(true);
  ComboBox2.clear();
  ComboBox2.addItems(names);
  ComboBox2.setCurrentIndex(0);
  Button1.setEnabled(true);
  camerasListed_ = true;
}

bool TForm1::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) Dispatch(&TForm1::FormActivate, this);
  return QWidget::event(event);
}

// The activation work must not depend on a window manager. Qt's offscreen platform activates a
// shown window by itself; an X server without a window manager (Xvfb) activates it only when
// asked, and a window manager may decline. So the first show asks for activation and then runs
// the activation handler from the event loop; whichever comes first does the work, and
// fActivated makes the other return at once.
void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        activateWindow();
        Dispatch(&TForm1::FormActivate, this);
      },
      Qt::QueuedConnection);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignControls();
}

void TForm1::AlignControls() {
  Panel1.setGeometry(0, 0, width(), Panel1.height());
  if (paintBoxAlignedToClient_) PaintBox1.setGeometry(rect());
  screenLabels_.setGeometry(PaintBox1.rect());
}

void TForm1::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // The file is finished; the capture goes on, as closing the window leaves it.
  endRecording();
  // Closing the main form ends the application.
  if (Application && Application->MainForm() == this && !Application->Terminated())
    Application->Terminate();
}
