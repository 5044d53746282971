// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TForm1's context menu on the live view: the commands and options of the hidden panel, the
// capture sizes and the frame rate, each with a shortcut.
#include <QCursor>
#include <QKeySequence>

#include "app/main_form.h"
#include "platform/vcl/string_list.h"

namespace {

// The text the size list gives the running format: width*height, two blanks, the FourCC in
// parentheses ("RGB " for uncompressed RGB, whose code is 0).
QString currentSizeText(TVideoImage& image) {
  QString code = QStringLiteral("RGB ");
  if (const DWORD fourCC = image.FourCC(); fourCC != 0) {
    code.clear();
    for (int shift = 0; shift < 32; shift += 8) {
      const char c = static_cast<char>((fourCC >> shift) & 0xFF);
      if (c == 0) break;
      code += QLatin1Char(c);
    }
  }
  return QStringLiteral("%1*%2  (%3)").arg(image.VideoWidth()).arg(image.VideoHeight()).arg(code);
}

}  // namespace

void TForm1::createViewMenu() {
  viewMenu_.setObjectName(QStringLiteral("ViewMenu"));
  // An entry that runs a command of the window, enabled while the command's button is.
  const auto command = [this](const QString& text, const QKeySequence& shortcut,
                              QAbstractButton& button, void (TForm1::*handler)(QObject*)) {
    QAction* entry = addViewMenuEntry(text, shortcut);
    enabledLinks_.link(button, *entry);
    connect(entry, &QAction::triggered, this, [this, entry, handler] { Dispatch(handler, entry); });
  };
  const auto option = [this](const QString& text, const QKeySequence& shortcut, QCheckBox& box) {
    syncCheckedState(box, *addViewMenuEntry(text, shortcut));
  };

  command(QStringLiteral("Start Video"), QKeySequence(Qt::CTRL | Qt::Key_R), BitBtn_Start,
          &TForm1::BitBtn_StartClick);
  command(QStringLiteral("Stop Video"), QKeySequence(Qt::CTRL | Qt::Key_T), BitBtn_Stop,
          &TForm1::BitBtn_StopClick);
  viewMenu_.addSeparator();
  command(QStringLiteral("Camera options\u2026"), QKeySequence(Qt::CTRL | Qt::Key_P),
          BitBtn_Properties, &TForm1::BitBtn_PropertiesClick);
  command(QStringLiteral("Video options\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O),
          BitBtn_StreamProp, &TForm1::BitBtn_StreamPropClick);
  sizeMenu_.setTitle(QStringLiteral("Size"));
  sizeMenu_.menuAction()->setEnabled(false);
  viewMenu_.addMenu(&sizeMenu_);
  viewMenu_.addSeparator();
  option(QStringLiteral("Add a cross-hair"), QKeySequence(Qt::CTRL | Qt::Key_H),
         CheckBox_Crosshair);
  option(QStringLiteral("Flip image horizontally"), QKeySequence(Qt::CTRL | Qt::Key_F),
         CheckBox_Mirror);
  fitToWindow_ =
      addViewMenuEntry(QStringLiteral("Fit picture to window"), QKeySequence(Qt::CTRL | Qt::Key_W));
  fitToWindow_->setCheckable(true);
  connect(fitToWindow_, &QAction::toggled, this, [this] { fitToWindowToggled(); });
  showFrameRate_ =
      addViewMenuEntry(QStringLiteral("Show frame rate"), QKeySequence(Qt::CTRL | Qt::Key_I));
  showFrameRate_->setCheckable(true);
  connect(showFrameRate_, &QAction::toggled, this, [this] { showFrameRate(); });
  viewMenu_.addSeparator();
  // Follows "Save Image", which stays enabled, rather than the panel's button, which is
  // disabled until a start: a snapshot can be saved whenever the visible button saves one.
  command(QStringLiteral("Save actual video image"), QKeySequence(Qt::CTRL | Qt::Key_S), Button2,
          &TForm1::Button2Click);
  // Enabled while the camera runs without a failure (updateRecordEntry); unchecks when the
  // recording ends by itself.
  recordVideo_ =
      addViewMenuEntry(QStringLiteral("Record video"), QKeySequence(Qt::CTRL | Qt::Key_E));
  recordVideo_->setCheckable(true);
  recordVideo_->setEnabled(false);
  connect(recordVideo_, &QAction::toggled, this,
          [this](bool on) { runGuarded([&] { recordVideoToggled(on); }); });
  connect(&recordingMark_, &QTimer::timeout, this, [this] { showRecordingMark(); });

  connect(&viewMenu_, &QMenu::aboutToShow, this, [this] { fillSizeMenu(); });
  PaintBox1.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&PaintBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { viewMenu_.popup(PaintBox1.mapToGlobal(at)); });
  // The menu key opens the menu at the pointer when it is over the live view, else at the
  // view's top-left corner.
  menuKey_.setKey(QKeySequence(Qt::Key_Menu));
  connect(&menuKey_, &QShortcut::activated, this, [this] {
    const QPoint pointer = PaintBox1.mapFromGlobal(QCursor::pos());
    viewMenu_.popup(PaintBox1.mapToGlobal(PaintBox1.rect().contains(pointer) ? pointer : QPoint()));
  });
}

// The shortcut works while the window or its open menu is active (an application shortcut:
// the open menu takes the keyboard, and a window shortcut would not see the keys then) and not
// while a modal dialog is open. Triggering an entry closes the menu first, as a click does.
QAction* TForm1::addViewMenuEntry(const QString& text, const QKeySequence& shortcut) {
  QAction* entry = viewMenu_.addAction(text);
  entry->setShortcut(shortcut);
  entry->setShortcutContext(Qt::ApplicationShortcut);
  addAction(entry);
  connect(entry, &QAction::triggered, &viewMenu_, &QMenu::close);
  return entry;
}

// The running camera's sizes, the current one checked; disabled while no camera runs.
void TForm1::fillSizeMenu() {
  sizeMenu_.clear();
  const bool running = fVideoImage->VideoRunning();
  sizeMenu_.menuAction()->setEnabled(running);
  if (!running) return;
  TStringList sizes;
  fVideoImage->GetListOfSupportedVideoSizes(&sizes);
  const QString current = currentSizeText(*fVideoImage);
  bool checked = false;
  for (int i = 0; i < sizes.Count(); ++i) {
    QAction* entry = sizeMenu_.addAction(toQString(sizes[i]));
    entry->setCheckable(true);
    entry->setActionGroup(&sizeGroup_);
    if (!checked && entry->text() == current) {
      entry->setChecked(true);
      checked = true;  // a size listed twice (two codes giving one text) is checked once
    }
    connect(entry, &QAction::triggered, this, [this, i] {
      runGuarded([&] {
        fVideoImage->SetResolutionByIndex(i);
        updateRecordEntry();
      });
    });
  }
}
