// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TForm1: the viewer's main window, its controls, fields and handlers.
#pragma once

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRect>
#include <QShortcut>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/action_sync.h"
#include "app/bitmap_button.h"
#include "app/frame_latency.h"
#include "app/frame_log.h"
#include "app/screen_labels.h"
#include "frames/video_image.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/paint_box.h"
#include "platform/win/windows.h"
#include "record/recorder.h"

class QCloseEvent;
class QEvent;
class QResizeEvent;
class QShowEvent;

// The main window. The controls are public and carry their names as object names, so that
// tests find them; they are children of the window (or of Panel1), declared in creation
// order, so PaintBox1 lies beneath all the others. The first TForm1 created becomes the
// application's main form; closing the main form terminates the application.
//
// Panel1 is hidden once cameras are listed; the live view's context menu and its shortcuts
// reach the panel's commands and options from then on.
//
// Thread-bound: constructed, used and destroyed on the user-interface thread, which runs
// every handler, NewVideoFrame included.
class TForm1 : public QWidget {
 public:
  TForm1();
  // Finishes a running recording (waiting for its file) while the capture goes on.
  ~TForm1() override;

  TPaintBox PaintBox1{this};
  QLabel Label2{this};
  QFrame Panel1{this};
  QLabel Label1{&Panel1};
  QComboBox ComboBox1{&Panel1};
  BitmapButton BitBtn_Start{&Panel1};
  BitmapButton BitBtn_Stop{&Panel1};
  BitmapButton BitBtn_Properties{&Panel1};
  BitmapButton BitBtn_StreamProp{&Panel1};
  QCheckBox CheckBox_Crosshair{&Panel1};
  QCheckBox CheckBox_Mirror{&Panel1};
  BitmapButton BitBtn_SaveBMP{&Panel1};
  QComboBox ComboBox2{this};
  QPushButton Button1{this};
  QPushButton Button2{this};

  // The window handle that the capture layer sends and posts its messages to.
  HWND Handle() const { return handle_; }

  // The folder "Save Image" writes webcam.bmp into (and "Record video" its recordings) instead
  // of the program's own; empty for the program's folder. The folder is taken as it is: none is
  // created.
  void setSnapshotFolder(const QString& folder) { snapshotFolder_ = folder; }
  QString snapshotFolder() const;

  void FormCreate(QObject* Sender);
  void FormActivate(QObject* Sender);

  void BitBtn_StartClick(QObject* Sender);
  void BitBtn_StopClick(QObject* Sender);
  void BitBtn_PropertiesClick(QObject* Sender);
  void BitBtn_StreamPropClick(QObject* Sender);
  void Button1Click(QObject* Sender);
  void Button2Click(QObject* Sender);
  void BitBtn_SaveBMPClick(QObject* Sender);

  void NewVideoFrame(TObject* Sender, std::int32_t Width, std::int32_t Height, void* DataPtr);
  // Cameras were plugged in or out: both camera lists are rebuilt (main_form_cameras.cpp).
  void DeviceListChanged(TObject* Sender);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend struct TForm1TestPeer;

  // Sets the design-time properties of the window and its controls.
  void Design();
  void ConnectEvents();
  // Runs a handler as the form framework does: an exception goes to the application's
  // default exception handler instead of unwinding through Qt.
  void Dispatch(void (TForm1::*handler)(QObject*), QObject* sender);
  void runGuarded(const std::function<void()>& call);
  // Keeps the client-aligned and top-aligned controls fitted to the client area.
  void AlignControls();

  // The live view's context menu and its shortcuts (main_form_menu.cpp).
  void createViewMenu();
  QAction* addViewMenuEntry(const QString& text, const QKeySequence& shortcut);
  void fillSizeMenu();

  // The picture on the paint box, and what only the screen shows over it (main_form_view.cpp).
  void showWorkingBitmap();
  // How long ago the camera captured the frame just handed to the window system; logged.
  void measureLatency();
  // "Fit picture to window": the picture scaled into the paint box (main_form_fit.cpp).
  void showFittedBitmap();
  void fitToWindowToggled();
  // Where the last picture shows on the paint box, fitted or not.
  QRect pictureOnScreen() const;
  void showFrameRate();
  void showCameraLost();
  void showFailure();
  // The live picture's description for screen readers: the started camera and `size` (none:
  // no picture). Set at a start and when the picture's size changes, never per frame.
  void describePicture(QSize size);

  // "Record video": every frame the camera sends into webcam-YYYYMMDD-HHMMSS.mkv in the
  // snapshot folder, the mark over the live view while it runs (main_form_record.cpp).
  void recordVideoToggled(bool on);
  void startRecording();
  // Ends the recording, if one runs: the tap goes, the file is finished by the recorder's worker
  // (the window does not wait for it), the entry unchecks and the mark goes.
  void endRecording();
  // A recorder's worker said its recording ended: the running one (another format, or a write
  // error, whose cause shows in the middle of the paint box) ends; the ended ones go.
  void recordingEnded();
  void showRecordingMark();
  // The entry is enabled while the camera runs without a failure; a recording ends with the
  // capture.
  void updateRecordEntry();
  // Shows the last failure of the camera, or of the recording when the camera has none.
  void showAnyFailure();

  // ComboBox1 follows the camera chosen in ComboBox2, by name (main_form_cameras.cpp).
  void followChosenCamera(int index);

  // The capture window's messages: the graph reports a lost camera or a failed stream
  // (main_form.cpp).
  void windowProc(TMessage& message);
  void graphNotify();

  bool fActivated = false;
  // The first activation listed cameras: from then on the lists follow the devices.
  bool camerasListed_ = false;
  // Declared after the controls: released before them.
  std::unique_ptr<TBitmap> fVideoBitmap;
  std::unique_ptr<TVideoImage> fVideoImage;

  HWND handle_ = nullptr;
  bool paintBoxAlignedToClient_ = false;
  bool shown_ = false;

  QMenu viewMenu_{this};
  QMenu sizeMenu_{&viewMenu_};
  QActionGroup sizeGroup_{&sizeMenu_};
  QAction* showFrameRate_ = nullptr;  // an entry of viewMenu_
  QAction* fitToWindow_ = nullptr;    // an entry of viewMenu_; off at every start
  QShortcut menuKey_{this};
  // Declared after the menu: stops watching the buttons before the entries go.
  EnabledStateLinks enabledLinks_;
  // The frame rate, the lost camera's message and why the camera failed, over the paint box;
  // the lost camera's message shows from the loss until the next frame, the failure until the
  // next start that works or the next frame of a running capture.
  ScreenLabels screenLabels_{&PaintBox1};
  // The latency of the frame shown last, while the capture runs and the frame's capture time
  // is known; nothing otherwise.
  std::optional<std::int64_t> latency_;
  LatencyLog latencyLog_;
  std::int64_t loggedCaptureTime_ = 0;  // the capture time of the frame logged last
  QString snapshotFolder_;
  FrameLog frameLog_;
  QString startedCamera_;  // the camera the last start asked for
  QSize describedSize_;    // the picture size the live picture's description gives

  QAction* recordVideo_ = nullptr;  // an entry of viewMenu_
  // The running recording, and those ended whose worker still finishes the file: released
  // once their worker says they ended, and at the latest (waiting for them) when the window
  // goes, which ends a running one first.
  std::unique_ptr<record::Recorder> recorder_;
  std::vector<std::unique_ptr<record::Recorder>> endedRecorders_;
  QTimer recordingMark_;
  // Why the last recording failed, shown in the middle until the next start.
  QString recordingFailure_;
};
