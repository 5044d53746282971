// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the main window: layout, first activation with and without cameras, and the
// capture commands' effect on the controls.
#include "app/main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <optional>

#include "platform/com/property_frame.h"
#include "tests/app/form_fixture.h"

namespace form_test {
namespace {

// Builds real TForm1 windows and compares their widgets with expected values. The layout tests
// look at the form as constructed. The activation and command tests first install virtual cameras
// with UseCameras, because the camera lists are filled at the first activation, then send events
// or click buttons and read the form's private state through Peer. Scoped presenters stand in for
// the message box and the property frames, so no user is needed to answer them. Tests that enter
// application_->Run() first queue a ten-second timer that exits the loop, so a loop that never
// ends shows as a failed check and not as a hang.
struct ControlCase {
  const char* name;
  const char* parent;
  QRect geometry;
  const char* caption;
  bool enabled;
};

// The design as created, before the first activation. Labels grow to their caption, so only
// their position is fixed.
const ControlCase kControls[] = {
    {"Label2", "Form1", {640, 95, 0, 0}, "Select Your Camera", true},
    {"Panel1", "Form1", {0, 0, 784, 89}, nullptr, true},
    {"Label1", "Panel1", {8, 8, 0, 0}, "Cameras", true},
    {"ComboBox1", "Panel1", {8, 24, 217, 21}, nullptr, true},
    {"BitBtn_Start", "Panel1", {232, 10, 113, 33}, "Start Video", false},
    {"BitBtn_Stop", "Panel1", {352, 10, 113, 33}, "Stop Video", false},
    {"BitBtn_Properties", "Panel1", {472, 10, 121, 33}, "Camera options", false},
    {"BitBtn_StreamProp", "Panel1", {600, 10, 121, 33}, "Video options", false},
    {"CheckBox_Crosshair", "Panel1", {232, 48, 145, 17}, "Add a cross-hair", true},
    {"CheckBox_Mirror", "Panel1", {232, 64, 145, 17}, "Flip image horizontally", true},
    {"BitBtn_SaveBMP", "Panel1", {472, 49, 249, 33}, "Save actual video image", false},
    {"ComboBox2", "Form1", {640, 112, 144, 21}, nullptr, true},
    {"Button1", "Form1", {640, 160, 75, 25}, "Start Camera", true},
    {"Button2", "Form1", {640, 216, 75, 25}, "Save Image", true},
};

using FormLayoutTest = FormTest;

// Walks the table and finds each control by its object name. The tables' names are therefore part
// of the test: a renamed object fails at the lookup, before its place is compared.
TEST_F(FormLayoutTest, ControlsHaveTheirDesignedPlaceCaptionAndState) {
  TForm1 form;
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.name);
    auto* control = form.findChild<QWidget*>(QString::fromLatin1(c.name));
    // The control is dereferenced from here on, so a missing one ends the test at once and the
    // rows after it go unchecked.
    ASSERT_NE(control, nullptr);
    // findChild searches the whole tree below the form, so finding a control does not show where
    // it sits; the direct parent is compared as well. The positions in the table are relative to
    // that parent.
    EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    EXPECT_EQ(control->pos(), c.geometry.topLeft());
    // A width of 0 marks a label that sizes itself. Label2 with {640, 95, 0, 0} has only its
    // position (640, 95) compared, while Button1 with {640, 160, 75, 25} has its size compared
    // too.
    if (c.geometry.width() > 0) {
      EXPECT_EQ(control->size(), c.geometry.size());
    }
    // A null caption means that the row makes no claim about text, as for the panel and the combo
    // boxes.
    if (c.caption) {
      const QString caption = QString::fromLatin1(c.caption);
      if (auto* label = qobject_cast<QLabel*>(control)) {
        EXPECT_EQ(label->text(), caption);
        EXPECT_GE(label->width(), label->sizeHint().width()) << "the caption is cut";
      } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // Check boxes are abstract buttons in Qt too, so this branch covers them along with the
        // push buttons.
        EXPECT_EQ(button->text(), caption);
      }
    }
    EXPECT_EQ(control->isEnabled(), c.enabled);
  }
  EXPECT_FALSE(form.CheckBox_Crosshair.isChecked());
  EXPECT_FALSE(form.CheckBox_Mirror.isChecked());
  EXPECT_FALSE(form.ComboBox1.isEditable());
  EXPECT_FALSE(form.ComboBox2.isEditable());
}

TEST_F(FormLayoutTest, WindowIsTarneloAndThePaintBoxFillsItBeneathTheControls) {
  TForm1 form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarnelo"));
  EXPECT_EQ(form.size(), QSize(784, 507));
  EXPECT_EQ(form.font().pixelSize(), 11);
  EXPECT_EQ(form.PaintBox1.objectName(), QStringLiteral("PaintBox1"));
  EXPECT_EQ(form.PaintBox1.geometry(), QRect(0, 0, 784, 507));
  // childAt returns the topmost child at a point, so this checks the stacking order. Button1 spans
  // x 640 to 714 and y 160 to 184, with its centre at (677, 172); the paint box covers the same
  // point and must lie beneath.
  EXPECT_EQ(form.childAt(677, 172), &form.Button1);
  EXPECT_EQ(form.childAt(300, 300), &form.PaintBox1);
  // This point is in the column of the right-hand controls but below Button2, which ends at y 240,
  // so the paint box must show through there.
  EXPECT_EQ(form.childAt(700, 400), &form.PaintBox1);

  // Qt holds back the resize event of a hidden widget until it is shown, so the form is shown
  // first. The paint box then follows both dimensions, while the panel follows the width and keeps
  // its height of 89.
  form.show();
  form.resize(900, 600);
  EXPECT_EQ(form.PaintBox1.geometry(), QRect(0, 0, 900, 600));
  EXPECT_EQ(form.Panel1.geometry(), QRect(0, 0, 900, 89));
}

TEST_F(FormLayoutTest, WindowIsCentredOnTheScreen) {
  TForm1 form;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // One pixel of difference is allowed because halving an odd remainder rounds: a window 507 high
  // on an area 600 high leaves 93, which splits into 46 and 47.
  EXPECT_LE(std::abs(form.geometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(form.geometry().center().y() - screen.center().y()), 1);
}

TEST_F(FormLayoutTest, TabOrderRunsThroughThePanelThenTheWindowsControls) {
  TForm1 form;
  const std::vector<QWidget*> expected = {&form.ComboBox1,
                                          &form.BitBtn_Start,
                                          &form.BitBtn_Stop,
                                          &form.BitBtn_Properties,
                                          &form.BitBtn_StreamProp,
                                          &form.CheckBox_Crosshair,
                                          &form.CheckBox_Mirror,
                                          &form.BitBtn_SaveBMP,
                                          &form.ComboBox2,
                                          &form.Button1,
                                          &form.Button2};
  std::vector<QWidget*> chain;
  QWidget* w = &form.ComboBox1;
  // The focus chain is a ring that also holds widgets outside the expected list, so those are
  // skipped. The walk begins at ComboBox1, which is also its end mark, so the test must come after
  // the first step. It stops early once all 11 expected widgets are found.
  do {
    if (std::find(expected.begin(), expected.end(), w) != expected.end()) chain.push_back(w);
    w = w->nextInFocusChain();
  } while (w != &form.ComboBox1 && chain.size() < expected.size());
  EXPECT_EQ(chain, expected);
}

TEST_F(FormLayoutTest, TheFirstFormBecomesTheMainFormWithAHandle) {
  TForm1 first;
  TForm1 second;
  // Checked while the second form exists, so constructing another form must not take over the
  // role.
  EXPECT_EQ(application_->MainForm(), &first);
  EXPECT_EQ(application_->MainFormHandle(), first.Handle());
  EXPECT_EQ(widgetOfHWnd(first.Handle()), &first);
  EXPECT_EQ(widgetOfHWnd(second.Handle()), &second);
}

// What the no-camera message box saw.
struct BoxShown {
  String text;
  String caption;
  UINT flags = 0;
  // Taken while the box is up. A title read after the loop could not tell whether the change came
  // before the box or after it.
  QString windowTitle;
  bool terminatedBefore = false;
};

using NoCameraTest = FormTest;

TEST_F(NoCameraTest, CaptionChangesThenTheErrorBoxThenTheProgramEnds) {
  std::vector<BoxShown> boxes;
  // Declared ahead of the window because the presenter must be in place before the window exists.
  // While it is null, a box records an empty title, which fails the title check below.
  TForm1* form = nullptr;
  ScopedMessageBoxPresenter presenter([&](const String& text, const String& caption, UINT flags) {
    boxes.push_back(
        {text, caption, flags, form ? form->windowTitle() : QString(), application_->Terminated()});
    // Answers as if OK had been pressed, which lets the form carry on to end the program.
    return IDOK;
  });
  TForm1 window;
  form = &window;
  window.show();
  bool timedOut = false;
  QTimer::singleShot(10000, &window, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  application_->Run();  // returns when the program ends

  ASSERT_FALSE(timedOut) << "the message loop did not end";
  // The checks below index boxes[0], so the count is asserted first; it also rules out a second
  // box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"No Camera found.\nApplication will Close.");
  EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONERROR);
  EXPECT_EQ(boxes[0].windowTitle, QStringLiteral("Tarnelo  [No Camera found]"));
  EXPECT_FALSE(boxes[0].terminatedBefore) << "the program must end only after OK";
  EXPECT_TRUE(application_->Terminated());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.ComboBox1.count(), 0);
  EXPECT_EQ(window.ComboBox2.count(), 0);
  EXPECT_FALSE(window.BitBtn_Start.isEnabled());
}

using ActivationTest = FormTest;

TEST_F(ActivationTest, TwoCamerasFillBothListsInOrderAndHideThePanel) {
  UseCameras({stillCamera(u"Cam A", 320, 240), stillCamera(u"Cam B", 160, 120)});
  form_ = std::make_unique<TForm1>();
  TForm1& form = *form_;
  EXPECT_FALSE(form.BitBtn_Start.isEnabled());
  EXPECT_TRUE(form.Button1.isEnabled());
  EXPECT_TRUE(form.Button2.isEnabled());

  form.show();
  // Activation after show() arrives through the event loop, so the lists may be read only once the
  // flag is set.
  ASSERT_TRUE(processEventsUntil([&] { return Peer::Activated(form); }));
  for (QComboBox* list : {&form.ComboBox1, &form.ComboBox2}) {
    SCOPED_TRACE(list->objectName().toStdString());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Cam A"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("Cam B"));
    EXPECT_EQ(list->currentIndex(), 0);
  }
  EXPECT_TRUE(form.Panel1.isHidden());
  // A child of a hidden parent is not visible, yet it keeps its own enabled state. Start is
  // therefore ready although the panel hides it.
  EXPECT_FALSE(form.BitBtn_Start.isVisible());
  EXPECT_TRUE(form.BitBtn_Start.isEnabled());
  EXPECT_TRUE(form.Button1.isEnabled());
  EXPECT_TRUE(form.Button2.isEnabled());
  // The element type is spelled out because the addresses have different pointer types, from which
  // none can be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{&form.Label2, &form.ComboBox2, &form.Button1,
                                                    &form.Button2, &form.PaintBox1})
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarnelo"));
}

TEST_F(ActivationTest, ASecondActivationNeitherListsAgainNorChangesTheSelection) {
  UseCameras({stillCamera(u"Cam A", 320, 240), stillCamera(u"Cam B", 160, 120)});
  TForm1& form = CreateAndActivate();
  form.ComboBox2.setCurrentIndex(1);
  // Swaps the cameras so that a second listing would show: the lists would then hold one entry,
  // Cam C, in place of two.
  UseCameras({stillCamera(u"Cam C", 320, 240)});

  // sendEvent delivers before it returns, so the lists can be checked straight after the pair
  // without waiting.
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&form, &deactivate);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &activate);

  for (QComboBox* list : {&form.ComboBox1, &form.ComboBox2}) {
    SCOPED_TRACE(list->objectName().toStdString());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Cam A"));
    // Only ComboBox2 was set to 1, so this also shows that ComboBox1 followed it and that the
    // activation did not reset either to 0.
    EXPECT_EQ(list->currentIndex(), 1);
  }
}

TEST_F(ActivationTest, TheActivationHandlerRunsOnWindowActivationToo) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1 form;  // never shown
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &activate);
  EXPECT_TRUE(Peer::Activated(form));
  EXPECT_EQ(form.ComboBox2.count(), 1);
}

using CommandTest = FormTest;

// The enabled state of the bitmap buttons, Start first.
std::vector<bool> bitButtonStates(TForm1& form) {
  // The expected vectors rely on this order: Start, Stop, Properties, StreamProp, SaveBMP.
  return {form.BitBtn_Start.isEnabled(), form.BitBtn_Stop.isEnabled(),
          form.BitBtn_Properties.isEnabled(), form.BitBtn_StreamProp.isEnabled(),
          form.BitBtn_SaveBMP.isEnabled()};
}

TEST_F(CommandTest, StartAndStopSwitchTheButtons) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  const std::vector<bool> stopped = {true, false, false, false, false};
  const std::vector<bool> started = {false, true, true, true, true};
  EXPECT_EQ(bitButtonStates(form), stopped);

  form.Button1.click();
  EXPECT_TRUE(Peer::VideoImage(form).VideoRunning());
  EXPECT_EQ(bitButtonStates(form), started);
  // Button1 and Button2 stay enabled throughout, unlike the bitmap buttons.
  EXPECT_TRUE(form.Button1.isEnabled());
  EXPECT_TRUE(form.Button2.isEnabled());

  form.BitBtn_Stop.click();
  EXPECT_FALSE(Peer::VideoImage(form).VideoRunning());
  EXPECT_EQ(bitButtonStates(form), stopped);

  form.BitBtn_Start.click();
  EXPECT_TRUE(Peer::VideoImage(form).VideoRunning());
  EXPECT_EQ(bitButtonStates(form), started);
}

// The buttons follow the command and not its outcome: with the bind failing, no video runs, yet
// Start is disabled and Stop enabled. VideoRunning() therefore cannot be inferred from the
// buttons.
TEST_F(CommandTest, AFailedStartSwitchesTheButtonsAllTheSame) {
  VirtualCameraConfig broken = stillCamera(u"Cam A", 320, 240);
  broken.bindResult = E_FAIL;
  UseCameras({broken});
  TForm1& form = CreateAndActivate();
  form.Button1.click();
  EXPECT_FALSE(Peer::VideoImage(form).VideoRunning());
  EXPECT_EQ(bitButtonStates(form), std::vector<bool>({false, true, true, true, true}));
}

TEST_F(CommandTest, StartShowsTheHourglassAndTheDisabledButtonWhileMessagesAreHandled) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  // Empty optionals tell a timer that never fired during the click from one that fired and saw a
  // value, so they are asserted before being read.
  std::optional<TCursor> cursorMeanwhile;
  std::optional<bool> startEnabledMeanwhile;
  std::optional<bool> runningMeanwhile;
  // Queued before the click: handled by the start's own message processing.
  QTimer::singleShot(0, &form, [&] {
    cursorMeanwhile = Screen->Cursor();
    startEnabledMeanwhile = form.BitBtn_Start.isEnabled();
    runningMeanwhile = Peer::VideoImage(form).VideoRunning();
  });
  form.Button1.click();
  ASSERT_TRUE(cursorMeanwhile.has_value());
  EXPECT_EQ(*cursorMeanwhile, crHourGlass);
  EXPECT_FALSE(*startEnabledMeanwhile);
  // Together with the check above, this fixes the order: the button is disabled first, then
  // messages are handled, and only then does the video count as running.
  EXPECT_FALSE(*runningMeanwhile);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(CommandTest, TheVisibleListChoosesTheCameraThatStartCameraStarts) {
  UseCameras({stillCamera(u"Cam A", 320, 240), stillCamera(u"Cam B", 160, 120)});
  TForm1& form = CreateAndActivate();
  form.ComboBox2.setCurrentIndex(1);
  EXPECT_EQ(form.ComboBox1.currentIndex(), 1);
  form.Button1.click();
  // The cameras differ in size, so the width tells which one was started: 160 for Cam B, 320 for
  // Cam A.
  EXPECT_EQ(Peer::VideoImage(form).VideoWidth(), 160);

  form.ComboBox2.setCurrentIndex(0);
  form.Button1.click();  // a second click restarts with the camera now chosen
  EXPECT_TRUE(Peer::VideoImage(form).VideoRunning());
  EXPECT_EQ(Peer::VideoImage(form).VideoWidth(), 320);
}

TEST_F(CommandTest, OptionButtonsOpenTheCamerasPagesOwnedByTheMainForm) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  std::vector<PropertyFrameRequest> requests;
  // Records the request and reports success without opening a dialog, so both clicks return at
  // once.
  ScopedPropertyFramePresenter presenter([&](const PropertyFrameRequest& r) {
    requests.push_back(r);
    return S_OK;
  });
  form.Button1.click();
  form.BitBtn_Properties.click();
  form.BitBtn_StreamProp.click();
  ASSERT_EQ(requests.size(), 2u);
  for (const PropertyFrameRequest& r : requests) {
    EXPECT_EQ(r.owner, form.Handle());
    EXPECT_FALSE(r.pages.empty());
  }
  // The two buttons must ask for different pages; equal lists would mean that both open the same
  // dialog.
  EXPECT_NE(requests[0].pages, requests[1].pages);
  EXPECT_TRUE(Peer::VideoImage(form).VideoRunning());
  EXPECT_EQ(Peer::VideoImage(form).VideoWidth(), 320);
}

TEST_F(CommandTest, ClosingTheMainFormWhileVideoRunsEndsTheMessageLoop) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  // Run() blocks, so the close is queued beforehand and happens once the loop handles its timers.
  QTimer::singleShot(0, &form, [&] { form.close(); });
  bool timedOut = false;
  // Should closing not end the loop, this ends it, and the flag tells the two endings apart.
  QTimer::singleShot(10000, &form, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  application_->Run();
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(application_->Terminated());
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace form_test
