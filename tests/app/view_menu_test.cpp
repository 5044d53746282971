// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the live view's context menu and its shortcuts: the entries and their states, the
// commands they run, the two options in step with their check boxes, and the size list.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <string>
#include <vector>

#include "platform/com/property_frame.h"
#include "tests/app/form_fixture.h"

namespace form_test {
namespace {

// One line of the menu as the user sees it; a separator is "-".
struct Line {
  std::string text;
  std::string shortcut;
  bool enabled = true;
  bool checkable = false;
  // Compares all four fields, so one wrong text, shortcut or state makes the whole list unequal.
  // Whether an entry is checked is not part of a line and has to be tested separately.
  friend bool operator==(const Line&, const Line&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Line.
// Failed list comparisons then print readable entries instead of raw bytes.
void PrintTo(const Line& l, std::ostream* os) {
  *os << "{" << l.text << ", " << l.shortcut << ", " << (l.enabled ? "enabled" : "disabled")
      << (l.checkable ? ", checkable" : "") << "}";
}

// Reads the entries in menu order. A submenu such as "Size" counts as one line, and its own
// entries are not followed.
std::vector<Line> menuLines(QMenu& menu) {
  std::vector<Line> lines;
  for (QAction* a : menu.actions()) {
    if (a->isSeparator()) {
      // Fixed values, so that a separator's own action state cannot affect the comparison.
      lines.push_back({"-", "", true, false});
      continue;
    }
    lines.push_back({a->text().toStdString(), a->shortcut().toString().toStdString(),
                     a->isEnabled(), a->isCheckable()});
  }
  return lines;
}

// The menu with the capture stopped (before the first start and after a stop) or running.
// Saving follows "Save Image", which is always enabled; recording needs a running camera.
std::vector<Line> expectedLines(bool running) {
  // With running false, "Start Video" is enabled while stopping, both options entries, "Size" and
  // "Record video" are disabled; with true these six are reversed. The other entries do not depend
  // on it. The ellipsis is a single character, not three dots.
  return {
      {"Start Video", "Ctrl+R", !running, false},
      {"Stop Video", "Ctrl+T", running, false},
      {"-", "", true, false},
      {"Camera options\u2026", "Ctrl+P", running, false},
      {"Video options\u2026", "Ctrl+O", running, false},
      {"Size", "", running, false},
      {"-", "", true, false},
      {"Add a cross-hair", "Ctrl+H", true, true},
      {"Flip image horizontally", "Ctrl+F", true, true},
      {"Fit picture to window", "Ctrl+W", true, true},
      {"Show frame rate", "Ctrl+I", true, true},
      {"-", "", true, false},
      {"Save actual video image", "Ctrl+S", true, false},
      {"Record video", "Ctrl+E", running, true},
  };
}

using ViewMenuTest = FormTest;

TEST_F(ViewMenuTest, EntriesInOrderWithShortcutsAndTheStatesOfTheirCommands) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  QMenu& menu = OpenViewMenu();
  EXPECT_EQ(menuLines(menu), expectedLines(false)) << "before the first start";
  // The lines compared above carry no checked state, so the options' initial state is tested here.
  for (const char* option :
       {"Add a cross-hair", "Flip image horizontally", "Fit picture to window", "Show frame rate"})
    EXPECT_FALSE(Entry(QString::fromUtf8(option))->isChecked()) << option;
  menu.close();

  form.Button1.click();
  ASSERT_TRUE(Peer::VideoImage(form).VideoRunning());
  // The modifier is passed explicitly because Press with a key alone is how these tests send the
  // Ctrl shortcuts.
  Press(Qt::Key_Menu, Qt::NoModifier);  // the menu key opens it too
  ASSERT_TRUE(processEventsUntil([&] { return menu.isVisible(); }));
  EXPECT_EQ(menuLines(menu), expectedLines(true)) << "while running";
  menu.close();

  form.BitBtn_Stop.click();
  // The result is not needed: the reference from the first opening is used again, which relies on
  // the form keeping one menu object.
  OpenViewMenu();
  EXPECT_EQ(menuLines(menu), expectedLines(false)) << "after a stop";
  menu.close();
}

// A start that fails sets the commands' states as a successful one does, and the entries
// follow the buttons whose commands they run.
TEST_F(ViewMenuTest, AfterAFailedStartTheEntriesFollowTheButtons) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  // This has to follow the form's activation: the form came up with the camera present, and only
  // the start finds it gone.
  UseCameras({});  // unplugged before the start
  form.Button1.click();
  ASSERT_FALSE(Peer::VideoImage(form).VideoRunning()) << "the start did not fail";
  struct Pair {
    const char* entry;
    QAbstractButton* button;
    // The state expected after the failed start. "Stop Video" is enabled although nothing runs, so
    // expectedLines(false) would not fit here.
    bool enabled;
  };
  for (const Pair& p :
       {Pair{"Start Video", &form.BitBtn_Start, false}, Pair{"Stop Video", &form.BitBtn_Stop, true},
        Pair{"Camera options\u2026", &form.BitBtn_Properties, true},
        Pair{"Video options\u2026", &form.BitBtn_StreamProp, true},
        Pair{"Save actual video image", &form.Button2, true}}) {
    SCOPED_TRACE(p.entry);
    QAction* entry = Entry(QString::fromUtf8(p.entry));
    ASSERT_NE(entry, nullptr);
    // Pins the button's state itself; comparing only entry and button would pass if both were
    // wrong in the same way.
    EXPECT_EQ(p.button->isEnabled(), p.enabled);
    EXPECT_EQ(entry->isEnabled(), p.button->isEnabled());
  }
  EXPECT_TRUE(form.BitBtn_SaveBMP.isEnabled());
}

TEST_F(ViewMenuTest, TheMenuOpensOnlyOverTheLiveView) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  // Taken without opening it, so that the test can see it stay hidden.
  QMenu& menu = Peer::ViewMenu(form);
  QTest::mouseClick(form.windowHandle(), Qt::RightButton, Qt::NoModifier,
                    form.Button1.geometry().center());
  // The condition is never true, so events are handled for the full 100 ms, giving a wrongly
  // opened menu time to appear.
  processEventsUntil([] { return false; }, 100);
  EXPECT_FALSE(menu.isVisible()) << "a right-click on a button is the button's";

  const QPoint at(60, 120);
  OpenViewMenu(at);
  // A popup's position is in screen coordinates, hence the mapping from the form's own.
  EXPECT_EQ(menu.pos(), form.mapToGlobal(at));
  menu.close();
}

// How an entry is reached: clicked in the open menu, or by its shortcut.
enum class Route { kMenu, kShortcut };

// Each test of this fixture runs once per route, with Run hiding the difference from the test
// body.
class CommandRouteTest : public FormTest, public ::testing::WithParamInterface<Route> {
 protected:
  // Only one argument matters per run: the key for the shortcut route, the entry's text for the
  // menu route. Both have to name the same command.
  void Run(const char* entry, int key) {
    if (GetParam() == Route::kShortcut) {
      Press(key);
    } else {
      OpenViewMenu();
      Choose(QString::fromUtf8(entry));
    }
    // Lets events still queued by the command run for 20 ms before the caller checks the results.
    processEventsUntil([] { return false; }, 20);
  }
};

TEST_P(CommandRouteTest, EachCommandEntryRunsItsHandler) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  std::vector<PropertyFrameRequest> requests;
  // Records each request for property pages and answers S_OK, so the test can inspect what the
  // handlers asked for.
  ScopedPropertyFramePresenter presenter([&](const PropertyFrameRequest& r) {
    requests.push_back(r);
    return S_OK;
  });
  TVideoImage& image = Peer::VideoImage(form);

  // The order matters: both options entries need a running camera, so the start comes first and
  // the stop last.
  Run("Start Video", Qt::Key_R);
  EXPECT_TRUE(image.VideoRunning());
  EXPECT_FALSE(form.BitBtn_Start.isEnabled());
  EXPECT_TRUE(form.BitBtn_Stop.isEnabled());
  EXPECT_TRUE(processEventsUntil([&] { return !Peer::VideoBitmap(form).Empty(); }));

  Run("Camera options\u2026", Qt::Key_P);
  ASSERT_EQ(requests.size(), 1u);
  Run("Video options\u2026", Qt::Key_O);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].pages, requests[1].pages) << "the camera's pages, then its format's";
  for (const PropertyFrameRequest& r : requests)
    EXPECT_EQ(r.owner, form.Handle());

  Run("Stop Video", Qt::Key_T);
  EXPECT_FALSE(image.VideoRunning());
  EXPECT_TRUE(form.BitBtn_Start.isEnabled());
  EXPECT_FALSE(form.BitBtn_Stop.isEnabled());
  EXPECT_FALSE(form.BitBtn_Properties.isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Routes, CommandRouteTest,
                         ::testing::Values(Route::kMenu, Route::kShortcut), [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // names must be unique within the suite.
                           return info.param == Route::kMenu ? "Menu" : "Shortcut";
                         });

TEST_F(ViewMenuTest, ShortcutsWorkWhileTheMenuIsOpenAndCloseIt) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  QMenu& menu = OpenViewMenu();
  // The open menu has the keyboard.
  QTest::keyClick(menu.windowHandle(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(Peer::VideoImage(form).VideoRunning());
  // The capture is checked at once after the key, but the closing may need further events.
  EXPECT_TRUE(processEventsUntil([&] { return !menu.isVisible(); }));
}

TEST_F(ViewMenuTest, TheOptionEntriesAndTheCheckBoxesStayInStepBothWays) {
  UseCameras({stillCamera(u"Cam A", 320, 240)});
  TForm1& form = CreateAndActivate();
  struct Option {
    QCheckBox* box;
    const char* entry;
    int key;
  };
  for (const Option& o : {Option{&form.CheckBox_Crosshair, "Add a cross-hair", Qt::Key_H},
                          Option{&form.CheckBox_Mirror, "Flip image horizontally", Qt::Key_F}}) {
    SCOPED_TRACE(o.entry);
    // Looked up once and kept across the menu's opening and closing below, so the action has to
    // outlive both.
    QAction* entry = Entry(QString::fromUtf8(o.entry));
    ASSERT_NE(entry, nullptr);
    o.box->setChecked(true);
    EXPECT_TRUE(entry->isChecked()) << "the check box sets the entry";
    o.box->setChecked(false);
    EXPECT_FALSE(entry->isChecked()) << "the check box clears the entry";

    OpenViewMenu();
    // The box was just cleared, so choosing the entry toggles it on and the shortcut after it
    // toggles it off again.
    Choose(QString::fromUtf8(o.entry));
    EXPECT_TRUE(o.box->isChecked()) << "the entry sets the check box";
    EXPECT_TRUE(entry->isChecked());
    Press(o.key);
    EXPECT_FALSE(o.box->isChecked()) << "the shortcut clears the check box";
    EXPECT_FALSE(entry->isChecked());
  }
}

TEST_F(ViewMenuTest, TheOptionEntriesChangeThePicture) {
  constexpr int W = 320;
  constexpr int H = 240;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();
  Press(Qt::Key_H);
  EXPECT_TRUE(
      WaitForBitmap([&](TBitmap& bmp) { return isCrosshairRed(bitmapPixel(bmp, W / 2, H / 2)); }));
  Press(Qt::Key_F);
  // Mirrored, column 0 shows column W - 1, here 319. Row 10 keeps clear of the cross-hair's
  // horizontal line at row 120. The mirror is looked for in the painted picture, the cross-hair in
  // the bitmap.
  EXPECT_TRUE(processEventsUntil(
      [&] { return stillColumn(imagePixel(form.PaintBox1.Picture(), 0, 10)) == W - 1; }));
}

// The checked entries of the size list, and all its texts.
std::vector<std::string> sizeTexts(QMenu& sizes, std::vector<std::string>* checked) {
  std::vector<std::string> texts;
  for (QAction* a : sizes.actions()) {
    texts.push_back(a->text().toStdString());
    if (a->isChecked()) checked->push_back(texts.back());
  }
  return texts;
}

TEST_F(ViewMenuTest, TheSizeListOffersTheRunningCamerasSizesAndSwitchesTheCapture) {
  VirtualCameraConfig camera = stillCamera(u"Cam A", 320, 240);
  // Two formats times two sizes give the four entries expected below.
  camera.codes = {kRgb24, kYuy2};
  camera.sizes = {{320, 240}, {160, 120}};
  camera.initialFormat = 0;  // RGB at 320 × 240
  UseCameras({camera});
  TForm1& form = CreateAndActivate();
  StartAndWaitForFrame();

  OpenViewMenu();
  QAction* size = Entry(QStringLiteral("Size"));
  ASSERT_NE(size, nullptr);
  ASSERT_NE(size->menu(), nullptr);
  QMenu& sizes = *size->menu();
  std::vector<std::string> checked;
  // The list runs from the smaller size to the larger, although the camera names 320 × 240 first.
  // "RGB " is padded to the four characters of a format code.
  EXPECT_EQ(sizeTexts(sizes, &checked),
            (std::vector<std::string>{"160*120  (RGB )", "160*120  (YUY2)", "320*240  (RGB )",
                                      "320*240  (YUY2)"}));
  EXPECT_EQ(checked, std::vector<std::string>{"320*240  (RGB )"});
  ASSERT_NE(sizes.actions()[0]->actionGroup(), nullptr);
  EXPECT_TRUE(sizes.actions()[0]->actionGroup()->isExclusive());

  // Entry 1 is "160*120  (YUY2)", which differs from the initial choice in both size and format,
  // so both parts of the switch are tested.
  sizes.actions()[1]->trigger();
  TVideoImage& image = Peer::VideoImage(form);
  EXPECT_EQ(image.VideoWidth(), 160);
  EXPECT_EQ(image.FourCC(), kYuy2);
  // The new size is reported straight away, but the bitmap changes only with a frame, so this
  // waits.
  EXPECT_TRUE(WaitForBitmap([](TBitmap& bmp) { return bmp.Width() == 160; }));
  EXPECT_TRUE(image.VideoRunning());
  // The action was triggered directly rather than clicked in the menu, so the menu is closed by
  // hand before it is opened again.
  Peer::ViewMenu(form).close();

  OpenViewMenu();
  checked.clear();
  // Fetches the submenu again instead of using `sizes`, so the check does not depend on the same
  // submenu object surviving the reopening.
  sizeTexts(*Entry(QStringLiteral("Size"))->menu(), &checked);
  EXPECT_EQ(checked, std::vector<std::string>{"160*120  (YUY2)"}) << "the list follows the switch";
  Peer::ViewMenu(form).close();
}

}  // namespace
}  // namespace form_test
