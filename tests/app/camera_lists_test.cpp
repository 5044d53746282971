// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the camera lists following cameras plugged in and out after the first activation:
// both lists rebuilt together, the choice carried by name, and a start of a camera that is
// gone.
#include <gtest/gtest.h>

#include <QStringList>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/form_fixture.h"

namespace form_test {
namespace {

using Cameras = std::vector<std::u16string>;

// One row of the table: the cameras at activation, the choice made, the changes that follow and
// the choice expected at the end. The test reads the last element of changes, so a row needs at
// least one change.
struct ListCase {
  const char* name;
  Cameras atActivation;
  const char16_t* chosen;        // chosen in the visible list before the changes
  std::vector<Cameras> changes;  // the cameras present after each change, in turn
  const char16_t* selected;      // selected in both lists at the end; null for none
};

// The braces {{}} mean one change that leaves no cameras, not an absence of changes. In the last
// row the list passes through that empty state, so the choice of A is lost and D, the first of the
// new cameras, is taken.
const ListCase kListCases[] = {
    {"CameraArrivesTheChosenOneStaysChosen", {u"A", u"B"}, u"B", {{u"A", u"B", u"C"}}, u"B"},
    {"CameraArrivesInFrontTheChoiceFollowsTheName", {u"A", u"B"}, u"B", {{u"C", u"A", u"B"}}, u"B"},
    {"AnotherCameraLeavesTheChosenOneStaysChosen", {u"A", u"B", u"C"}, u"C", {{u"B", u"C"}}, u"C"},
    {"ChosenCameraLeavesTheFirstRemainingIsChosen", {u"A", u"B", u"C"}, u"B", {{u"A", u"C"}}, u"A"},
    {"EveryCameraLeavesNothingIsChosen", {u"A", u"B"}, u"A", {{}}, nullptr},
    {"FirstCameraToArriveInAnEmptyListIsChosen", {u"A"}, u"A", {{}, {u"D", u"E"}}, u"D"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ListCase's namespace;
// without it a failure would print the struct's raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

QStringList items(const QComboBox& list) {
  QStringList texts;
  for (int i = 0; i < list.count(); ++i)
    texts.append(list.itemText(i));
  return texts;
}

// Keeps the order of the cameras, so comparing with items() checks the order of a list as well as
// its content.
QStringList qNames(const Cameras& cameras) {
  QStringList names;
  for (const auto& c : cameras)
    names.append(QString::fromStdU16String(c));
  return names;
}

std::vector<VirtualCameraConfig> configs(const Cameras& cameras) {
  std::vector<VirtualCameraConfig> list;
  for (const auto& c : cameras)
    list.push_back(stillCamera(c, 64, 48));
  return list;
}

// FormTest is already a fixture, so only the parameter interface is added; TestWithParam would
// bring in a second ::testing::Test base.
class CameraListTest : public FormTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(CameraListTest, BothListsFollowTheCamerasAndKeepTheChoiceByName) {
  const ListCase& c = GetParam();
  UseCameras(configs(c.atActivation));
  TForm1& form = CreateAndActivate();
  // The choice is made in one list and checked in the other, which shows that the two are in step
  // before any camera changes.
  form.ComboBox2.setCurrentIndex(form.ComboBox2.findText(QString::fromStdU16String(c.chosen)));
  ASSERT_EQ(form.ComboBox1.currentText(), QString::fromStdU16String(c.chosen));

  for (const Cameras& change : c.changes) {
    UseCameras(configs(change));
    // The lists follow a change only while events are processed. Waiting here for each change
    // makes the form go through every state of the row, the empty one included, before the next
    // begins.
    ASSERT_TRUE(processEventsUntil([&] { return items(form.ComboBox2) == qNames(change); }))
        << "the visible list still holds " << items(form.ComboBox2).join(',').toStdString();
  }
  // A null choice becomes an empty string, which is also the current text of a combo box with
  // nothing selected; the index expected is then -1.
  const QString selected = c.selected ? QString::fromStdU16String(c.selected) : QString();
  for (QComboBox* list : {&form.ComboBox1, &form.ComboBox2}) {
    SCOPED_TRACE(list->objectName().toStdString());
    EXPECT_EQ(items(*list), qNames(c.changes.back()));
    EXPECT_EQ(list->currentText(), selected);
    EXPECT_EQ(list->currentIndex(), selected.isEmpty() ? -1 : list->findText(selected));
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, CameraListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

using CameraListStartUpTest = FormTest;

TEST_F(CameraListStartUpTest, CamerasPluggedInBeforeTheFirstActivationWaitForIt) {
  // Built but not shown, so the form is not yet activated when the camera appears.
  form_ = std::make_unique<TForm1>();
  UseCameras(configs({u"A"}));
  // The condition never holds, so this gives the form time to react wrongly; its result is of no
  // interest.
  processEventsUntil([] { return false; }, 1500);  // the notification comes meanwhile
  EXPECT_EQ(form_->ComboBox1.count(), 0);
  EXPECT_EQ(form_->ComboBox2.count(), 0);
  form_->show();
  ASSERT_TRUE(processEventsUntil([&] { return Peer::Activated(*form_); }));
  EXPECT_EQ(items(form_->ComboBox2), QStringList{QStringLiteral("A")});
}

// The virtual cameras without one of them, which goes without a word to the device monitor.
class CamerasWithout final : public DeviceProvider {
 public:
  explicit CamerasWithout(std::u16string gone) : gone_(std::move(gone)) {}
  // Asks a fresh virtual provider on each call and filters by name, so the listing follows the
  // cameras configured at that moment.
  std::vector<std::shared_ptr<const DeviceEntry>> listDevices() override {
    std::vector<std::shared_ptr<const DeviceEntry>> kept;
    for (auto& entry : makeVirtualCameraProvider()->listDevices()) {
      std::u16string name;
      entry->friendlyName(&name);
      if (name != gone_) kept.push_back(entry);
    }
    return kept;
  }

 private:
  std::u16string gone_;
};

TEST_F(CameraListStartUpTest, CameraGoneBeforeTheListFollowsIsAFailedStart) {
  UseCameras(configs({u"A", u"B"}));
  TForm1& form = CreateAndActivate();
  // The lists keep the cameras' order, so index 1 is B.
  form.ComboBox2.setCurrentIndex(1);
  // Put in place after activation, so the lists were filled while B was still there. It must stay
  // in scope until the click has been handled.
  ScopedDeviceProviders bGone(DeviceProviderRank::kVirtual,
                              {std::make_shared<CamerasWithout>(u"B")});
  // No events are processed between the exchange of providers and this click, so the form still
  // offers B and has to find out during the start that it is gone.
  form.Button1.click();
  EXPECT_FALSE(Peer::VideoImage(form).VideoRunning()) << "A, still there, must not start";
  EXPECT_FALSE(form.BitBtn_Start.isEnabled()) << "the buttons are as after any start";
  EXPECT_TRUE(form.BitBtn_Stop.isEnabled());
  // The failed start leaves the choice on B rather than moving it to A.
  EXPECT_EQ(form.ComboBox1.currentText(), QStringLiteral("B"));
}

}  // namespace
}  // namespace form_test
