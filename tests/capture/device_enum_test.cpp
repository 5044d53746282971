// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of capture device enumeration: the list of names and the selection by request.
#include "capture/device_enum.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/device_request.h"
#include "tests/support/fake_dshow.h"

namespace {

using fake_dshow::FakeCaptureRig;
using fake_dshow::FakeDevice;
using fake_dshow::FakeFilter;

// Copies the names in list order, so that one EXPECT_EQ checks content, order and number together;
// an empty list gives an empty vector.
std::vector<String> items(const TStringList& list) {
  std::vector<String> r;
  for (int i = 0; i < list.Count(); ++i)
    r.push_back(list[i]);
  return r;
}

// A list that raises when it is cleared. Add still works, so a test can put a name in first and
// see whether it survives.
class ThrowingClearList : public TStringList {
 public:
  void Clear() override { throw Exception(std::string("cannot clear")); }
};

// A list that raises on each Add while Clear keeps working, so GetListOfCaptureDevices gets past
// clearing and fails at the first device's name, with its enumerators already open.
class ThrowingAddList : public TStringList {
 public:
  int Add(const String&) override { throw Exception(std::string("cannot add")); }
};

// A rig whose device enumerator lists devices named as given, each with a filter of its own.
class DevicesTest : public ::testing::Test {
 public:
  // Replaces devices and filters together, so that the same position in both means the same
  // device. A reference taken from Device() before this call is no longer valid after it.
  void SetDevices(const std::vector<String>& names) {
    rig_.deviceEnum->devices.clear();
    filters_.clear();
    for (const String& name : names) {
      filters_.push_back(makeComObject<FakeFilter>("device", rig_.log));
      FakeDevice d;
      d.friendlyName = name;
      // The device and filters_ refer to the same object, which lets a test recognise the bound
      // filter by its address.
      d.filter = ComPtr<IBaseFilter>(filters_.back().Get());
      rig_.deviceEnum->devices.push_back(d);
    }
  }
  // Positions count from 1, as in the "#n" requests: Device(2) is element 1. Position 0 or one
  // beyond the last device makes at() throw std::out_of_range.
  FakeDevice& Device(int position) { return rig_.deviceEnum->devices.at(position - 1); }
  // The pointer is borrowed: filters_ holds the reference, until the next SetDevices at the
  // latest.
  IBaseFilter* Filter(int position) { return filters_.at(position - 1).Get(); }

  FakeCaptureRig rig_;
  // Declared after rig_ and therefore destroyed before it.
  std::vector<ComPtr<FakeFilter>> filters_;
};

// ---- GetListOfCaptureDevices -----------------------------------------------------------

TEST_F(DevicesTest, ListIsCreatedForAnEmptyReferenceAndHoldsNamesAsRead) {
  // Blanks around a name and equal names must both survive in the list. Selection differs: it
  // reports the name trimmed.
  SetDevices({u"USB Camera", u"  Padded \t", u"Twin", u"Twin"});
  TStringList* list = nullptr;
  EXPECT_EQ(GetListOfCaptureDevices(list), S_OK);
  ASSERT_NE(list, nullptr);
  // A list created by the function belongs to the caller. It is taken over right after the null
  // check, so it is freed however the test ends.
  std::unique_ptr<TStringList> owned(list);
  EXPECT_EQ(items(*list), (std::vector<String>{u"USB Camera", u"  Padded \t", u"Twin", u"Twin"}));
  EXPECT_EQ(rig_.log->count("devenum.CreateClassEnumerator video flags=0"), 1);
}

TEST_F(DevicesTest, ListGivenByTheCallerIsClearedAndFilled) {
  SetDevices({u"A"});
  TStringList list;
  list.Add(u"old");
  TStringList* ref = &list;
  EXPECT_EQ(GetListOfCaptureDevices(ref), S_OK);
  // The parameter is a reference to a pointer, so the function could put another list in its
  // place; a list that was passed in must stay the same object.
  EXPECT_EQ(ref, &list);
  EXPECT_EQ(items(list), std::vector<String>{u"A"});
}

// One way for the enumeration to go wrong. The arrange function runs after three devices have been
// set, so it may spoil one of them, replace them all or make the rig itself fail.
struct ListFailureCase {
  const char* situation;
  std::function<void(DevicesTest&, FakeCaptureRig&)> arrange;
  HRESULT result;
  std::vector<String> names;
};

class ListFailureTest : public DevicesTest,
                        public ::testing::WithParamInterface<ListFailureCase> {};

// The "stale" entry is in none of the expected lists, so each case also proves that the list was
// cleared, even when the device enumerator could not be created.
TEST_P(ListFailureTest, ReportsTheResultWithTheListInADefinedState) {
  SetDevices({u"First", u"Second", u"Third"});
  GetParam().arrange(*this, rig_);
  TStringList list;
  list.Add(u"stale");
  TStringList* ref = &list;
  EXPECT_EQ(GetListOfCaptureDevices(ref), GetParam().result);
  EXPECT_EQ(items(list), GetParam().names);
}

// Errors raised before the first device are returned as they are. A device that cannot be read
// only ends the list, with S_OK: when the second fails, the result is {First}, and Third is left
// out although it is readable. When the first has no name the list is empty, still with S_OK.
INSTANTIATE_TEST_SUITE_P(
    Situations, ListFailureTest,
    ::testing::Values(
        ListFailureCase{"enumerator cannot be created",
                        [](DevicesTest&, FakeCaptureRig& rig) {
                          rig.createFailures[CLSID_SystemDeviceEnum] = REGDB_E_CLASSNOTREG;
                        },
                        REGDB_E_CLASSNOTREG,
                        {}},
        ListFailureCase{"class enumerator fails",
                        [](DevicesTest&, FakeCaptureRig& rig) {
                          rig.deviceEnum->results.set("CreateClassEnumerator", E_OUTOFMEMORY);
                        },
                        E_OUTOFMEMORY,
                        {}},
        ListFailureCase{
            "no devices", [](DevicesTest& t, FakeCaptureRig&) { t.SetDevices({}); }, S_FALSE, {}},
        ListFailureCase{
            "property bag of the second cannot be bound",
            [](DevicesTest& t, FakeCaptureRig&) { t.Device(2).storageResult = E_ACCESSDENIED; },
            S_OK,
            {u"First"}},
        ListFailureCase{"name of the second cannot be read",
                        [](DevicesTest& t, FakeCaptureRig&) { t.Device(2).readResult = E_FAIL; },
                        S_OK,
                        {u"First"}},
        ListFailureCase{"second has no name",
                        [](DevicesTest& t, FakeCaptureRig&) { t.Device(2).friendlyName.reset(); },
                        S_OK,
                        {u"First"}},
        ListFailureCase{"first has no name",
                        [](DevicesTest& t, FakeCaptureRig&) { t.Device(1).friendlyName.reset(); },
                        S_OK,
                        {}},
        ListFailureCase{"all devices read",
                        [](DevicesTest&, FakeCaptureRig&) {},
                        S_OK,
                        {u"First", u"Second", u"Third"}}),
    [](const auto& info) {
      std::string name = info.param.situation;
      // googletest accepts only letters, digits and underscores in these names, so "no devices"
      // becomes "no_devices". The cast is needed because isalnum is undefined for negative char
      // values.
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Clearing comes before any enumeration. An exception from Clear is turned into S_FALSE, unlike
// one from Add, which reaches the caller.
TEST_F(DevicesTest, ListThatCannotBeClearedIsLeftAsItWasAndNothingIsEnumerated) {
  SetDevices({u"A"});
  ThrowingClearList list;
  list.Add(u"kept");
  TStringList* ref = &list;
  EXPECT_EQ(GetListOfCaptureDevices(ref), S_FALSE);
  EXPECT_EQ(items(list), std::vector<String>{u"kept"});
  EXPECT_TRUE(rig_.log->callsStartingWith("devenum.").empty());
}

TEST_F(DevicesTest, ExceptionWhileAddingReachesTheCallerAfterTheEnumeratorsAreReleased) {
  SetDevices({u"A", u"B"});
  ThrowingAddList list;
  TStringList* ref = &list;
  EXPECT_THROW(GetListOfCaptureDevices(ref), Exception);
  EXPECT_EQ(rig_.deviceEnum->RefCount(), 1u);  // only the rig's own reference is left
  ASSERT_TRUE(rig_.deviceEnum->lastEnumerator);
  // The remaining reference is the one lastEnumerator holds, so a count of 1 shows that the
  // function dropped its own while the exception passed through.
  EXPECT_EQ(rig_.deviceEnum->lastEnumerator->RefCount(), 1u);
}

// ---- Device requests -------------------------------------------------------------------

TEST(DeviceRequestTest, TrimmingRemovesCodesUpTo32Only) {
  // The length is given because the text starts with a null character, where a plain literal would
  // end. Ten characters are written and the eleventh is the literal's closing null, so codes 0 are
  // trimmed at both ends.
  EXPECT_EQ(trimControlChars(String(u"\0\x1f \tcam\r\n ", 11)), u"cam");
  EXPECT_EQ(trimControlChars(u"!cam!"), u"!cam!");
  EXPECT_EQ(trimControlChars(u"\u00a0cam\u00a0"), u"\u00a0cam\u00a0");  // code 160 stays
  EXPECT_EQ(trimControlChars(u" \t "), u"");
  EXPECT_EQ(trimControlChars(u"a b"), u"a b");
}

// The selection table below expects the same rule: "KAMERA ä" finds "Kamera ä", but "KAMERA Ä"
// does not.
TEST(DeviceRequestTest, UpperCasingTouchesAsciiLettersOnly) {
  EXPECT_EQ(asciiUpperCase(u"usb camera äé 1#"), u"USB CAMERA äé 1#");
}

// ---- SelectCaptureDevice ---------------------------------------------------------------

struct SelectCase {
  const char* what;
  std::vector<String> devices;
  String request;
  // S_OK when a device was bound, S_FALSE when none fits the request.
  HRESULT result;
  int selected;  // position of the device bound, 0 for none
  // The device's own name, trimmed and in its own spelling rather than the request's; empty when
  // nothing was selected.
  String deviceSelected;
};

class SelectTest : public DevicesTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectTest, SelectsByNameOrPosition) {
  const SelectCase& c = GetParam();
  SetDevices(c.devices);
  // Both outputs start with recognisable values, so the test can tell an output that was
  // overwritten or emptied from one that was left alone.
  auto sentinel = makeComObject<FakeFilter>("sentinel", rig_.log);
  ComPtr<IBaseFilter> source(sentinel.Get());
  String selected = u"previous";
  EXPECT_EQ(SelectCaptureDevice(c.request, selected, &source), c.result);
  EXPECT_EQ(selected, c.deviceSelected);
  // Comparing addresses tells twins apart, which their equal names cannot. Position 0 must not
  // reach Filter(), where it would throw.
  if (c.selected)
    EXPECT_EQ(source.Get(), Filter(c.selected));
  else
    EXPECT_EQ(source.Get(), sentinel.Get());  // not touched
}

// Ten devices, so that a tenth one exists and "#10" is refused for its form and not for lack of a
// device.
const std::vector<String> kTen = {u"Cam 1", u"Cam 2", u"Cam 3", u"Cam 4", u"Cam 5",
                                  u"Cam 6", u"Cam 7", u"Cam 8", u"Cam 9", u"Cam 10"};

// A name is tried before a position: with devices "#2" and "B", the request "#2" selects the
// first. Of two twins the name finds only the first, and the second needs "#2". A request that is
// blank after trimming selects the first device.
INSTANTIATE_TEST_SUITE_P(
    Requests, SelectTest,
    ::testing::Values(
        SelectCase{"padded lower case name",
                   {u"Other", u"USB Camera"},
                   u"  usb camera  ",
                   S_OK,
                   2,
                   u"USB Camera"},
        SelectCase{"exact name", {u"Other", u"USB Camera"}, u"USB Camera", S_OK, 2, u"USB Camera"},
        SelectCase{"non-ASCII letter differs in case", {u"Kamera ä"}, u"KAMERA Ä", S_FALSE, 0, u""},
        SelectCase{"non-ASCII letter equal, ASCII differ",
                   {u"Other", u"Kamera ä"},
                   u"KAMERA ä",
                   S_OK,
                   2,
                   u"Kamera ä"},
        SelectCase{"empty request", {u"A", u"B"}, u"", S_OK, 1, u"A"},
        SelectCase{"blank request", {u"A", u"B"}, u" \t \r\n", S_OK, 1, u"A"},
        SelectCase{"#2", {u"A", u"B", u"C"}, u"#2", S_OK, 2, u"B"},
        SelectCase{"padded #3", {u"A", u"B", u"C"}, u"  #3 ", S_OK, 3, u"C"},
        SelectCase{"#0", {u"A", u"B"}, u"#0", S_FALSE, 0, u""},
        SelectCase{"#4 beyond the devices", {u"A", u"B"}, u"#4", S_FALSE, 0, u""},
        SelectCase{"#10 of ten devices", kTen, u"#10", S_FALSE, 0, u""},
        SelectCase{"#10 as a name", {u"A", u"B", u"#10"}, u"#10", S_OK, 3, u"#10"},
        SelectCase{"name before position", {u"#2", u"B"}, u"#2", S_OK, 1, u"#2"},
        SelectCase{"twins by name", {u"Twin", u"Twin"}, u"twin", S_OK, 1, u"Twin"},
        SelectCase{"twins by #2", {u"Twin", u"Twin"}, u"#2", S_OK, 2, u"Twin"},
        SelectCase{"padded friendly name", {u" \tPadded  "}, u"padded", S_OK, 1, u"Padded"},
        SelectCase{"no match", {u"A", u"B"}, u"C", S_FALSE, 0, u""}),
    [](const auto& info) {
      // The names must also stay unique after the replacement: "#2" becomes "_2", so another case
      // called "-2" would clash with it.
      std::string name = info.param.what;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The name is emptied even though the missing pointer is refused, so a caller never keeps the
// previous device's name after a failed call.
TEST_F(DevicesTest, SelectingWithoutAPlaceForTheFilterFailsBeforeEnumerating) {
  SetDevices({u"A"});
  String selected = u"previous";
  EXPECT_EQ(SelectCaptureDevice(u"A", selected, nullptr), E_POINTER);
  EXPECT_EQ(selected, u"");
  EXPECT_TRUE(rig_.log->callsStartingWith("devenum.").empty());
}

struct SelectFailureCase {
  const char* situation;
  std::function<void(DevicesTest&, FakeCaptureRig&)> arrange;
  String request;
  HRESULT result;
  // Filled only where a device had been chosen before the failure, which here means that binding
  // it failed.
  String deviceSelected;
  bool sourceEmptied;  // otherwise not touched
};

class SelectFailureTest : public DevicesTest,
                          public ::testing::WithParamInterface<SelectFailureCase> {};

// Selection is stricter than listing about unreadable devices. With E_ACCESSDENIED on the second
// property bag, the list still returns S_OK with {First}, while the request "#3" fails with
// E_ACCESSDENIED.
TEST_P(SelectFailureTest, ReportsTheFailure) {
  const SelectFailureCase& c = GetParam();
  SetDevices({u"First", u"Second", u"Third"});
  c.arrange(*this, rig_);
  auto sentinel = makeComObject<FakeFilter>("sentinel", rig_.log);
  ComPtr<IBaseFilter> source(sentinel.Get());
  String selected = u"previous";
  EXPECT_EQ(SelectCaptureDevice(c.request, selected, &source), c.result);
  EXPECT_EQ(selected, c.deviceSelected);
  EXPECT_EQ(source.Get(), c.sourceEmptied ? nullptr : sentinel.Get());
}

// Until a device is chosen, a failure empties the name and leaves the filter pointer alone. Once
// binding is tried, the name is already set and the pointer becomes null. An exception while
// reading a name comes back as E_FAIL, and so does a search without devices, even for the empty
// request.
INSTANTIATE_TEST_SUITE_P(
    Situations, SelectFailureTest,
    ::testing::Values(
        SelectFailureCase{"enumerator cannot be created",
                          [](DevicesTest&, FakeCaptureRig& rig) {
                            rig.createFailures[CLSID_SystemDeviceEnum] = E_OUTOFMEMORY;
                          },
                          u"First", E_OUTOFMEMORY, u"", false},
        SelectFailureCase{"class enumerator fails",
                          [](DevicesTest&, FakeCaptureRig& rig) {
                            rig.deviceEnum->results.set("CreateClassEnumerator", E_ACCESSDENIED);
                          },
                          u"First", E_ACCESSDENIED, u"", false},
        SelectFailureCase{"no devices", [](DevicesTest& t, FakeCaptureRig&) { t.SetDevices({}); },
                          u"", E_FAIL, u"", false},
        SelectFailureCase{
            "property bag of the second cannot be bound",
            [](DevicesTest& t, FakeCaptureRig&) { t.Device(2).storageResult = E_ACCESSDENIED; },
            u"#3", E_ACCESSDENIED, u"", false},
        SelectFailureCase{"name of the second cannot be read",
                          [](DevicesTest& t, FakeCaptureRig&) {
                            // The literal is too large for a signed 32-bit HRESULT, hence the
                            // explicit cast. The same code must come back unchanged.
                            t.Device(2).readResult = static_cast<HRESULT>(0x80070002u);
                          },
                          u"Third", static_cast<HRESULT>(0x80070002u), u"", false},
        SelectFailureCase{
            "binding fails",
            [](DevicesTest& t, FakeCaptureRig&) { t.Device(2).bindResult = HRESULT_DEVICE_BUSY; },
            u" second ", HRESULT_DEVICE_BUSY, u"Second", true},
        SelectFailureCase{"reading the name raises",
                          [](DevicesTest& t, FakeCaptureRig&) { t.Device(1).readThrows = true; },
                          u"Second", E_FAIL, u"", false}),
    [](const auto& info) {
      std::string name = info.param.situation;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The third device is readable and "#3" would fit it, but the error of the second ends the search,
// and no device is bound.
TEST_F(DevicesTest, UnreadableDeviceStopsTheSearchBeforeLaterDevicesAreTried) {
  SetDevices({u"First", u"Second", u"Third"});
  Device(2).readResult = E_FAIL;
  ComPtr<IBaseFilter> source;
  String selected;
  EXPECT_EQ(SelectCaptureDevice(u"#3", selected, &source), E_FAIL);
  EXPECT_TRUE(rig_.log->callsStartingWith("moniker.BindToObject").empty());
}

TEST_F(DevicesTest, SelectionBindsOnlyTheChosenDeviceAndUsesFlagsZero) {
  SetDevices({u"First", u"Second", u"Third"});
  ComPtr<IBaseFilter> source;
  String selected;
  EXPECT_EQ(SelectCaptureDevice(u"#2", selected, &source), S_OK);
  // The log entry ends in the device's name, so this one comparison proves both that a single
  // device was bound and that it was the right one.
  EXPECT_EQ(rig_.log->callsStartingWith("moniker.BindToObject"),
            std::vector<std::string>{"moniker.BindToObject Second"});
  EXPECT_EQ(rig_.log->count("devenum.CreateClassEnumerator video flags=0"), 1);
}

// Positions in the list and in requests must count the same devices, otherwise a user's choice
// from the list would open another camera. The twins make sure that position, not name, decides.
TEST_F(DevicesTest, NthNameOfTheListIsTheDeviceThatHashNSelects) {
  SetDevices({u"Twin", u" Twin ", u"Other"});
  TStringList list;
  TStringList* ref = &list;
  ASSERT_EQ(GetListOfCaptureDevices(ref), S_OK);
  for (int n = 1; n <= list.Count(); ++n) {
    ComPtr<IBaseFilter> source;
    String selected;
    // Builds a single digit, so it works for n from 1 to 9 only; the list has three names here,
    // and n = 2 gives "#2".
    String request = u"#" + String(1, static_cast<char16_t>(u'0' + n));
    ASSERT_EQ(SelectCaptureDevice(request, selected, &source), S_OK);
    EXPECT_EQ(source.Get(), Filter(n));
    // The list keeps " Twin " as read while the selection reports "Twin", so the list's name is
    // trimmed before comparing.
    EXPECT_EQ(selected, trimControlChars(list[n - 1]));
  }
}

}  // namespace
