// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the COM stand-in: reference counts, object creation, apartments, GUIDs.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/com/com_api.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/property_frame.h"

namespace {

// ITestThing and IOtherThing get ids that differ in the first field and the last byte, so a query
// can tell them apart.
inline constexpr IID IID_ITestThing{
    0x1b2c3d4e, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa}};
inline constexpr IID IID_IOtherThing{
    0x1b2c3d4f, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xab}};
inline constexpr CLSID CLSID_TestThing{
    0x5b2c3d4e, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa}};

struct ITestThing : IUnknown {
  virtual int Value() = 0;
};
struct IOtherThing : IUnknown {
  virtual int Other() = 0;
};
}  // namespace
// The anonymous namespace is closed around these two lines so that the macro expands at global
// scope. Below, uuidof<ITestThing>() names the interface by its type alone.
TARNELO_INTERFACE_IID(ITestThing, IID_ITestThing);
TARNELO_INTERFACE_IID(IOtherThing, IID_IOtherThing);
namespace {

// Both interfaces derive from IUnknown, so a Thing has two IUnknown bases and a plain conversion
// to IUnknown* is ambiguous. That is why the tests cast to ITestThing first. Other() negates the
// value to show which interface answered: 7 gives -7.
class Thing : public ComObject<ITestThing, IOtherThing> {
 public:
  Thing(int value, bool* destroyed) : value_(value), destroyed_(destroyed) {}
  ~Thing() override {
    // The flag is optional. When given, it must outlive the object, because the last release
    // writes through it.
    if (destroyed_) *destroyed_ = true;
  }
  int Value() override { return value_; }
  int Other() override { return -value_; }

 private:
  int value_;
  bool* destroyed_;
};

// Each call of the factory makes a new Thing. The local pointer drops its reference on return, so
// the caller is left with the one QueryInterface added, and a failed query destroys the object.
ClassFactory thingFactory(int value) {
  return [value](REFIID riid, void** ppv) {
    ComPtr<Thing> thing = makeComObject<Thing>(value, nullptr);
    return static_cast<ITestThing*>(thing.Get())->QueryInterface(riid, ppv);
  };
}

// Returns the value or the failure code through one int. The two can't be confused, as failure
// codes are negative and the factories here use 1 to 5.
int createThingValue() {
  ComPtr<ITestThing> thing;
  HRESULT hr = CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER,
                                uuidof<ITestThing>(), thing.ReleaseAndGetVoidAddress());
  return SUCCEEDED(hr) ? thing->Value() : hr;
}

TEST(ComObjectTest, ReferenceCountsBalanceAndTheLastReleaseDestroys) {
  bool destroyed = false;
  {
    ComPtr<Thing> thing = makeComObject<Thing>(7, &destroyed);
    EXPECT_EQ(thing->RefCount(), 1u);
    ComPtr<IOtherThing> other;
    ASSERT_EQ(thing.As(other), S_OK);
    EXPECT_EQ(other->Other(), -7);
    // Each further pointer adds one reference, whichever interface it holds: thing 1, other 2,
    // unknown 3, copy 4.
    EXPECT_EQ(thing->RefCount(), 2u);
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(other.As(unknown), S_OK);
    EXPECT_EQ(thing->RefCount(), 3u);
    ComPtr<IUnknown> copy = unknown;
    EXPECT_EQ(thing->RefCount(), 4u);
    // Clear and assigning null both release: the count goes from 4 to 3, 2 and then 1.
    copy.Clear();
    unknown = nullptr;
    other.Clear();
    EXPECT_EQ(thing->RefCount(), 1u);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

TEST(ComObjectTest, QueryForAnUnknownInterfaceFailsAndAddsNoReference) {
  ComPtr<Thing> thing = makeComObject<Thing>(1, nullptr);
  // Starts as a non-null value, so that the null check below proves the failed query wrote to it.
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(static_cast<ITestThing*>(thing.Get())->QueryInterface(GUID_NULL, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(static_cast<ITestThing*>(thing.Get())->QueryInterface(IID_IUnknown, nullptr),
            E_POINTER);
  EXPECT_EQ(thing->RefCount(), 1u);
}

TEST(ComObjectTest, IUnknownIsTheSameObjectThroughEveryInterface) {
  ComPtr<Thing> thing = makeComObject<Thing>(1, nullptr);
  ComPtr<IOtherThing> other;
  ASSERT_EQ(thing.As(other), S_OK);
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(other.As(a), S_OK);
  ASSERT_EQ(ComPtr<ITestThing>(thing.Get()).As(b), S_OK);
  // COM identity: a query for IUnknown must give the same pointer from any interface, even though
  // the interface pointers themselves may differ.
  EXPECT_EQ(a.Get(), b.Get());
}

TEST(CoCreateInstanceTest, UnregisteredClassIsReported) {
  // Holds only while no registration is left behind, so tests that register the class must also
  // remove it.
  EXPECT_EQ(createThingValue(), REGDB_E_CLASSNOTREG);
}

TEST(CoCreateInstanceTest, OverrideIsUsedForItsScopeAndThenRestored) {
  CoRegisterClass(CLSID_TestThing, thingFactory(1));
  EXPECT_EQ(createThingValue(), 1);
  {
    ScopedClassOverride outer(CLSID_TestThing, thingFactory(2));
    EXPECT_EQ(createThingValue(), 2);
    {
      ScopedClassOverride inner(CLSID_TestThing, thingFactory(3));
      EXPECT_EQ(createThingValue(), 3);
    }
    EXPECT_EQ(createThingValue(), 2);
  }
  EXPECT_EQ(createThingValue(), 1);
  // With the registration gone, the next override has nothing beneath it, and its end must leave
  // the class unregistered.
  CoUnregisterClass(CLSID_TestThing);
  {
    ScopedClassOverride only(CLSID_TestThing, thingFactory(4));
    EXPECT_EQ(createThingValue(), 4);
  }
  EXPECT_EQ(createThingValue(), REGDB_E_CLASSNOTREG);
}

TEST(CoCreateInstanceTest, RefusesAggregationAndNullOutput) {
  // The class is registered here, so the failures below come from the arguments and not from an
  // unknown class.
  ScopedClassOverride thing(CLSID_TestThing, thingFactory(1));
  void* p = nullptr;
  ComPtr<Thing> outer = makeComObject<Thing>(0, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, static_cast<ITestThing*>(outer.Get()),
                             CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
            E_POINTER);
}

TEST(ApartmentTest, InitialisationIsPerThreadAndCounted) {
  // A new thread starts without an apartment, which the main thread already has.
  std::thread([] {
    ScopedClassOverride thing(CLSID_TestThing, thingFactory(5));
    EXPECT_FALSE(CoIsInitialized());
    EXPECT_EQ(createThingValue(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    // A refused change of mode isn't counted. Two calls succeeded, S_OK and S_FALSE, so exactly
    // two CoUninitialize calls balance them.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(createThingValue(), 5);
    CoUninitialize();
    EXPECT_TRUE(CoIsInitialized());
    CoUninitialize();
    EXPECT_FALSE(CoIsInitialized());
  }).join();
  EXPECT_TRUE(CoIsInitialized());  // the test's main thread keeps its apartment
}

TEST(GuidTest, HasThePublishedLayoutAndText) {
  // Comparing raw memory checks the field order and that the struct has no padding, which a field
  // by field comparison would miss.
  const unsigned char expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  EXPECT_EQ(std::memcmp(&IID_IUnknown, expected, 16), 0);
  constexpr GUID g{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  EXPECT_EQ(guidToString(g), "{73646976-0000-0010-8000-00AA00389B71}");
  const unsigned char bytes[4] = {'v', 'i', 'd', 's'};  // Data1 is little-endian
  // The low byte of Data1, 0x76 or 'v', must come first in memory.
  EXPECT_EQ(std::memcmp(&g, bytes, 4), 0);
  EXPECT_FALSE(g == GUID_NULL);
  EXPECT_TRUE(GuidLess{}(GUID_NULL, g));
}

TEST(PropertyFrameTest, RequestReachesThePresenterWithItsObjectsAndPages) {
  ComPtr<Thing> thing = makeComObject<Thing>(9, nullptr);
  IUnknown* objects[] = {static_cast<ITestThing*>(thing.Get())};
  const CLSID pages[] = {CLSID_TestThing, IID_ITestThing};
  PropertyFrameRequest seen;
  {
    ScopedPropertyFramePresenter presenter([&](const PropertyFrameRequest& r) {
      seen = r;
      // A success code other than S_OK, so the check below shows that the presenter's own answer
      // is returned.
      return S_FALSE;
    });
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"Video Capture", 1, objects, 2, pages, 0, 0,
                                     nullptr),
              S_FALSE);
  }
  // The copy is read after the presenter is gone, so it must hold its own caption, objects and
  // pages.
  EXPECT_EQ(seen.caption, u"Video Capture");
  ASSERT_EQ(seen.objects.size(), 1u);
  EXPECT_EQ(seen.objects[0].Get(), objects[0]);
  ASSERT_EQ(seen.pages.size(), 2u);
  EXPECT_EQ(seen.pages[1], IID_ITestThing);
  // The copied request still holds a reference to the Thing. Without this reset the count below
  // would be 2.
  seen = {};
  EXPECT_EQ(thing->RefCount(), 1u);  // the request's references went with it
}

}  // namespace
