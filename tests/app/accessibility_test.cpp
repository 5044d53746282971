// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of what screen readers get through Qt's accessibility interface: the controls' names,
// the described live picture, the hidden panel left out, and the announced messages.
//
// Qt passes accessibility events on only while its platform's accessibility is active, which
// the offscreen platform never is: these tests run on an X server (xvfb-run) inside a private
// session bus (dbus-run-session) with QT_LINUX_ACCESSIBILITY_ALWAYS_ON set. The events then go
// to the tests' handler instead of the bus.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/screen_labels.h"
#include "tests/app/form_fixture.h"

namespace form_test {
namespace {

// What the accessibility interface was told, recorded while a test runs: assistive
// technologies only hear of changes through these events.
struct Told {
  QObject* object;
  QAccessible::Event type;
  QString name;  // the object's accessible name when it was told
};

std::vector<Told>* gTold = nullptr;

void record(QAccessibleEvent* event) {
  if (gTold == nullptr) return;
  QAccessibleInterface* iface = event->accessibleInterface();
  gTold->push_back(
      {event->object(), event->type(), iface ? iface->text(QAccessible::Name) : QString()});
}

// Starts the session's accessibility bus (at-spi2-core's launcher, activated on demand), which
// Qt waits for before it becomes active.
bool accessibilityActive() {
  static const bool active = [] {
    QProcess bus;
    bus.setStandardOutputFile(QProcess::nullDevice());
    bus.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"),
               QStringLiteral("--print-reply"), QStringLiteral("/org/a11y/bus"),
               QStringLiteral("org.a11y.Bus.GetAddress")});
    bus.waitForFinished();
    return processEventsUntil([] { return QAccessible::isActive(); }, 10000);
  }();
  return active;
}

class AccessibilityTest : public FormTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(accessibilityActive())
        << "Qt's accessibility is not active: run under dbus-run-session and xvfb-run, with "
           "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and QT_QPA_PLATFORM=xcb";
    gTold = &told_;
    previous_ = QAccessible::installUpdateHandler(record);
  }
  void TearDown() override {
    QAccessible::installUpdateHandler(previous_);
    gTold = nullptr;
  }

  static QAccessibleInterface* Interface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
  }

  // The names of every interface under `root`, depth first.
  static QStringList TreeNames(QAccessibleInterface* root) {
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i) {
      QAccessibleInterface* child = root->child(i);
      if (child == nullptr) continue;
      EXPECT_EQ(root->indexOfChild(child), i);
      names << child->text(QAccessible::Name) << TreeNames(child);
    }
    return names;
  }

  // How often `object` was told of a change of kind `type` since `from`.
  int TimesTold(QObject* object, QAccessible::Event type, std::size_t from = 0) const {
    int times = 0;
    for (std::size_t i = from; i < told_.size(); ++i)
      if (told_[i].object == object && told_[i].type == type) ++times;
    return times;
  }

  // Waits until `count` more frames have reached the window.
  bool WaitForFrames(int count) {
    TVideoImage& image = Peer::VideoImage(*form_);
    std::int64_t last = image.FrameCaptureTime();
    int seen = 0;
    return processEventsUntil([&] {
      if (image.FrameCaptureTime() != last) {
        last = image.FrameCaptureTime();
        ++seen;
      }
      return seen >= count;
    });
  }

  ScreenLabels& Labels(TForm1& form) {
    auto* labels = form.PaintBox1.findChild<ScreenLabels*>(QStringLiteral("ScreenLabels"));
    EXPECT_NE(labels, nullptr);
    return *labels;
  }

  std::vector<Told> told_;
  QAccessible::UpdateHandler previous_ = nullptr;
};

TEST_F(AccessibilityTest, EveryControlIsNamedExactlyWithItsCaption) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  struct Case {
    QWidget* control;
    const char* name;
    QAccessible::Role role;
  };
  const Case cases[] = {
      {&form.Label2, "Select Your Camera", QAccessible::StaticText},
      {&form.Button1, "Start Camera", QAccessible::Button},
      {&form.Button2, "Save Image", QAccessible::Button},
      {&form.Label1, "Cameras", QAccessible::StaticText},
      {&form.BitBtn_Start, "Start Video", QAccessible::Button},
      {&form.BitBtn_Stop, "Stop Video", QAccessible::Button},
      {&form.BitBtn_Properties, "Camera options", QAccessible::Button},
      {&form.BitBtn_StreamProp, "Video options", QAccessible::Button},
      {&form.CheckBox_Crosshair, "Add a cross-hair", QAccessible::CheckBox},
      {&form.CheckBox_Mirror, "Flip image horizontally", QAccessible::CheckBox},
      {&form.BitBtn_SaveBMP, "Save actual video image", QAccessible::Button},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* iface = Interface(c.control);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromLatin1(c.name));
    EXPECT_EQ(iface->role(), c.role);
  }
  // A list is read with the caption of its label, which Qt on Linux gives as the list's
  // label relation (its name is the camera chosen).
  for (auto [list, label] : {std::pair<QComboBox*, QLabel*>{&form.ComboBox2, &form.Label2},
                             std::pair<QComboBox*, QLabel*>{&form.ComboBox1, &form.Label1}}) {
    SCOPED_TRACE(label->text().toStdString());
    QAccessibleInterface* iface = Interface(list);
    EXPECT_EQ(iface->role(), QAccessible::ComboBox);
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("Cam A"));
    const auto labelled = iface->relations(QAccessible::Label);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled[0].first->object(), label);
  }

  // The menu's entries are read as they are written.
  QAccessibleInterface* menu = Interface(&Peer::ViewMenu(form));
  ASSERT_NE(menu, nullptr);
  QStringList entries;
  QStringList names;
  for (QAction* action : Peer::ViewMenu(form).actions())
    if (!action->isSeparator()) entries << action->text();
  for (int i = 0; i < menu->childCount(); ++i)
    if (QAccessibleInterface* item = menu->child(i); item->role() != QAccessible::Separator)
      names << item->text(QAccessible::Name);
  EXPECT_EQ(names, entries);
  EXPECT_TRUE(entries.contains(QStringLiteral("Start Video")));
}

TEST_F(AccessibilityTest, TheHiddenPanelAndItsControlsAreLeftOutUntilShown) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  QAccessibleInterface* window = Interface(&form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  const QStringList visible = TreeNames(window);
  for (const char* name : {"Live picture", "Select Your Camera", "Start Camera", "Save Image"})
    EXPECT_TRUE(visible.contains(QString::fromLatin1(name))) << name;
  for (const char* name :
       {"Cameras", "Start Video", "Stop Video", "Camera options", "Video options",
        "Add a cross-hair", "Flip image horizontally", "Save actual video image"})
    EXPECT_FALSE(visible.contains(QString::fromLatin1(name))) << name << " is on the hidden panel";
  EXPECT_EQ(window->indexOfChild(Interface(&form.Panel1)), -1);

  form.Panel1.show();
  const QStringList withPanel = TreeNames(window);
  EXPECT_TRUE(withPanel.contains(QStringLiteral("Start Video")));
  EXPECT_TRUE(withPanel.contains(QStringLiteral("Flip image horizontally")));
}

TEST_F(AccessibilityTest, ThePictureIsDescribedWithItsCameraAndSizeAtAStartAndASizeSwitchOnly) {
  VirtualCameraConfig camera = stillCamera(u"Cam A", 320, 240);
  camera.sizes = {{320, 240}, {160, 120}};
  UseCameras({camera});
  TForm1& form = CreateAndActivate();
  QAccessibleInterface* picture = Interface(&form.PaintBox1);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->role(), QAccessible::Graphic);
  EXPECT_EQ(picture->text(QAccessible::Name), QStringLiteral("Live picture"));
  EXPECT_FALSE(picture->state().focusable) << "still out of the tab order";

  StartAndWaitForFrame();
  EXPECT_EQ(picture->text(QAccessible::Description), QStringLiteral("Cam A, 320 \u00d7 240"));
  EXPECT_EQ(TimesTold(&form.PaintBox1, QAccessible::DescriptionChanged), 1);
  // Frames keep coming: nothing more is told.
  const std::size_t afterStart = told_.size();
  ASSERT_TRUE(WaitForFrames(5));
  EXPECT_EQ(TimesTold(&form.PaintBox1, QAccessible::DescriptionChanged, afterStart), 0);

  // A size switch: told once, with the new size.
  Peer::VideoImage(form).SetResolutionByIndex(0);  // 160 × 120, the smaller comes first
  ASSERT_TRUE(WaitForBitmap([](TBitmap& bmp) { return bmp.Width() == 160; }));
  ASSERT_TRUE(WaitForFrames(5));
  EXPECT_EQ(picture->text(QAccessible::Description), QStringLiteral("Cam A, 160 \u00d7 120"));
  EXPECT_EQ(TimesTold(&form.PaintBox1, QAccessible::DescriptionChanged, afterStart), 1);
}

TEST_F(AccessibilityTest, AFailedStartsCauseIsAnnouncedOnceAndTheFrameRateNever) {
  VirtualCameraConfig busy = stillCamera(u"Cam A", 320, 240);
  busy.bindResult = HRESULT_DEVICE_BUSY;
  UseCameras({busy, stillCamera(u"Cam B", 320, 240)});
  TForm1& form = CreateAndActivate();
  ScreenLabels& labels = Labels(form);
  QAccessibleInterface* window = Interface(&form);
  EXPECT_EQ(Interface(&labels)->role(), QAccessible::AlertMessage);
  EXPECT_TRUE(Interface(&labels)->state().invisible) << "no message yet";

  const std::size_t beforeClick = told_.size();
  form.Button1.click();
  const QString cause = QStringLiteral("Cam A: the camera is in use by another program.");
  ASSERT_EQ(Peer::Failure(form), cause);
  EXPECT_EQ(TimesTold(&labels, QAccessible::Alert, beforeClick), 1);
  EXPECT_EQ(TimesTold(&labels, QAccessible::ObjectShow, beforeClick), 1);
  for (const Told& t : told_)
    if (t.object == &labels && t.type == QAccessible::Alert) {
      EXPECT_EQ(t.name, cause);
    }
  EXPECT_TRUE(TreeNames(window).contains(cause)) << "readable while it shows";

  // A start that works takes it away, told once; the frame rate, switched on, is never told.
  form.ComboBox2.setCurrentIndex(1);
  Entry(QStringLiteral("Show frame rate"))->setChecked(true);
  const std::size_t beforeStart = told_.size();
  StartAndWaitForFrame();
  ASSERT_TRUE(WaitForFrames(5));
  ASSERT_FALSE(Peer::FrameRateText(form).isEmpty());
  EXPECT_EQ(TimesTold(&labels, QAccessible::ObjectHide, beforeStart), 1);
  for (QAccessible::Event type :
       {QAccessible::Alert, QAccessible::ObjectShow, QAccessible::NameChanged})
    EXPECT_EQ(TimesTold(&labels, type, beforeStart), 0) << type;
  EXPECT_TRUE(Interface(&labels)->state().invisible);
  EXPECT_FALSE(TreeNames(window).join(QLatin1Char('\n')).contains(QStringLiteral("fps")));
}

TEST_F(AccessibilityTest, ALostCameraIsAnnouncedOnce) {
  UseCameras({unpluggedCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  ScreenLabels& labels = Labels(form);
  const std::size_t beforeClick = told_.size();
  form.Button1.click();
  ASSERT_TRUE(processEventsUntil([&] { return Peer::CameraLost(form); }));
  processEventsUntil([] { return false; }, 300);  // whatever else comes, comes now
  EXPECT_EQ(TimesTold(&labels, QAccessible::Alert, beforeClick), 1);
  EXPECT_EQ(TimesTold(&labels, QAccessible::ObjectShow, beforeClick), 1);
  EXPECT_EQ(Interface(&labels)->text(QAccessible::Name), QStringLiteral("Camera disconnected"));
  EXPECT_FALSE(Interface(&labels)->state().invisible);
}

// A recording's start and its end are announced once each, with the file's name; the mark's
// ticking time and size never are.
TEST_F(AccessibilityTest, ARecordingsStartAndEndAreAnnouncedOnceAndItsTickingMarkNever) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  QTemporaryDir dir;
  TForm1& form = CreateAndActivate();
  form.setSnapshotFolder(dir.path());
  ScreenLabels& labels = Labels(form);
  StartAndWaitForFrame();
  QAction* record = Entry(QStringLiteral("Record video"));
  ASSERT_TRUE(record->isEnabled());

  const std::size_t beforeStart = told_.size();
  record->trigger();
  ASSERT_TRUE(record->isChecked());
  const QString started = Interface(&labels)->text(QAccessible::Name);
  EXPECT_TRUE(started.startsWith(QStringLiteral("Recording video: webcam-")))
      << started.toStdString();
  EXPECT_FALSE(Interface(&labels)->state().invisible);
  ASSERT_TRUE(processEventsUntil(
      [&] { return labels.recordingText().startsWith(QStringLiteral("0:02")); }));
  EXPECT_EQ(TimesTold(&labels, QAccessible::Alert, beforeStart), 1);
  EXPECT_EQ(TimesTold(&labels, QAccessible::NameChanged, beforeStart), 1);

  const std::size_t beforeEnd = told_.size();
  record->trigger();
  ASSERT_FALSE(record->isChecked());
  EXPECT_EQ(TimesTold(&labels, QAccessible::Alert, beforeEnd), 1);
  EXPECT_EQ(Interface(&labels)->text(QAccessible::Name),
            QStringLiteral("Recording ended: ") +
                started.mid(QStringLiteral("Recording video: ").size()));
  processEventsUntil([] { return false; }, 300);  // the worker finishes the file meanwhile
}

}  // namespace
}  // namespace form_test
