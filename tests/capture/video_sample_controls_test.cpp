// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the device's dialogs and controls: property pages, amplifier, kernel-streaming
// properties and the grabber's buffer copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "capture/video_sample.h"
#include "platform/com/property_frame.h"
#include "tests/capture/video_sample_fixture.h"

namespace {

using fake_dshow::FakeKsPropertySet;
using fake_dshow::FakeProcAmp;
using fake_dshow::FakePropertyPages;
using fake_dshow::FakeVfwDialogs;

// Runs a TVideoSample against a rig of fake DirectShow objects and checks what its dialogs,
// amplifier, kernel-streaming and buffer-copy calls send to the device and hand back to the
// caller. A test arranges the fakes by exposing or hiding interfaces and setting results, starts
// the graph with Started(), calls an operation and compares its result with what the fakes
// recorded. Property frames go to a presenter callback, so no window has to be answered. Where the
// order of graph calls matters, the shared log is cleared after the start, so that ControlCalls()
// shows the tested operation alone.
constexpr CLSID kPageA{0x11111111, 0x1, 0x1, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from kPageA, so that comparing a list of both also notices a wrong order.
constexpr CLSID kPageB{0x22222222, 0x2, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// Records the property frames asked for; answers with `result`.
class FrameRecorder {
 public:
  // The callback holds `this`, so a recorder has to stay at its address while its presenter is in
  // use.
  explicit FrameRecorder(HRESULT result = S_OK)
      : scope_([this, result](const PropertyFrameRequest& r) {
          // Keeps a copy, which the test can examine after the dialog call has returned.
          requests.push_back(r);
          return result;
        }) {}
  // Declared before `scope_`: members are built in this order and destroyed in reverse, so the
  // vector exists for as long as the presenter that writes to it.
  std::vector<PropertyFrameRequest> requests;

 private:
  ScopedPropertyFramePresenter scope_;
};

using ControlsTest = VideoSampleFixture;

// ---- Property pages --------------------------------------------------------------------

TEST_F(ControlsTest, SourcePagesOpenOwnedByTheCaptureWindowWithTheFiltersNameWhileRunning) {
  auto pages = makeComObject<FakePropertyPages>();
  pages->pages = {kPageA, kPageB};
  // The interface is answered by a separate object, so the check of `objects` below can tell the
  // filter itself from the object that lists its pages.
  rig_.source->expose(IID_ISpecifyPropertyPages, ComPtr<IUnknown>(pages.Get()));
  auto vs = Started();
  // A success code other than S_OK shows that the presenter's own result is returned, not a fixed
  // S_OK.
  FrameRecorder frames(0x00040555);
  // Drops the calls logged during the start; otherwise they would be among the control calls
  // checked at the end.
  rig_.log->clear();
  EXPECT_EQ(vs->ShowPropertyDialog(), 0x00040555);
  ASSERT_EQ(frames.requests.size(), 1u);
  const PropertyFrameRequest& r = frames.requests[0];
  EXPECT_EQ(r.owner, handle_);
  EXPECT_EQ(r.x, 0u);
  EXPECT_EQ(r.y, 0u);
  EXPECT_EQ(r.caption, u"Video Capture");
  ASSERT_EQ(r.objects.size(), 1u);
  // The frame gets the source filter as its object, not the fake that supplied the page ids.
  EXPECT_EQ(r.objects[0].Get(), static_cast<IUnknown*>(rig_.source.Get()));
  EXPECT_EQ(r.pages, (std::vector<CLSID>{kPageA, kPageB}));
  EXPECT_TRUE(ControlCalls().empty());  // the graph keeps running
}

// One way in which the source's dialog does not open. Each row disturbs one step of the path: the
// query for the interface, GetPages, the page list, or reading the filter's name for the caption.
struct PagesCase {
  const char* situation;
  bool exposePages;
  HRESULT getPagesResult;
  // Leaves the list empty while GetPages still succeeds.
  bool noPages;
  HRESULT queryFilterInfoResult;
  // What ShowPropertyDialog must return; it is the result of the step that ended the attempt.
  HRESULT result;
};

class SourcePagesNotShownTest : public VideoSampleFixture,
                                public ::testing::WithParamInterface<PagesCase> {};

TEST_P(SourcePagesNotShownTest, ReturnsTheResultWithoutADialog) {
  const PagesCase& c = GetParam();
  auto pages = makeComObject<FakePropertyPages>();
  if (!c.noPages) pages->pages = {kPageA};
  pages->results.set("GetPages", c.getPagesResult);
  if (c.exposePages) rig_.source->expose(IID_ISpecifyPropertyPages, ComPtr<IUnknown>(pages.Get()));
  // In force during Started() too, whose own check for S_OK shows that the graph starts even when
  // the filter's name cannot be read.
  rig_.source->results.set("QueryFilterInfo", c.queryFilterInfoResult);
  auto vs = Started();
  FrameRecorder frames;
  EXPECT_EQ(vs->ShowPropertyDialog(), c.result);
  EXPECT_TRUE(frames.requests.empty());
}

// Only an exact S_OK from GetPages leads on: S_FALSE is a success code, yet it is returned and no
// frame is asked for. With an empty page list the caller gets S_OK although nothing was shown, so
// S_OK alone does not prove that a dialog opened. The situation becomes part of the test's name,
// where GoogleTest accepts no spaces.
INSTANTIATE_TEST_SUITE_P(
    Situations, SourcePagesNotShownTest,
    ::testing::Values(PagesCase{"NoSpecifyPropertyPages", false, S_OK, false, S_OK, E_NOINTERFACE},
                      PagesCase{"PagesUnreadable", true, E_OUTOFMEMORY, false, S_OK, E_OUTOFMEMORY},
                      PagesCase{"PagesNotExactlyOk", true, S_FALSE, false, S_OK, S_FALSE},
                      PagesCase{"EmptyPageList", true, S_OK, true, S_OK, S_OK},
                      PagesCase{"FilterInfoUnreadable", true, S_OK, false, E_UNEXPECTED,
                                E_UNEXPECTED}),
    [](const auto& info) { return std::string(info.param.situation); });

TEST_F(ControlsTest, StreamPageOpensWithAnEmptyCaptionWhileTheGraphIsStopped) {
  auto pages = makeComObject<FakePropertyPages>();
  pages->pages = {kPageB};
  rig_.streamConfig->expose(IID_ISpecifyPropertyPages, ComPtr<IUnknown>(pages.Get()));
  auto vs = Started();
  // Pausing first lets the end of the test tell a kept play state from one that was reset to
  // running.
  ASSERT_EQ(vs->PauseVideo(), S_OK);
  // A copy of the control calls taken while the dialog is open; the log read afterwards could not
  // show on which side of the dialog the graph was stopped.
  std::vector<std::string> callsAtDialog;
  ScopedPropertyFramePresenter presenter([&](const PropertyFrameRequest& r) {
    callsAtDialog = ControlCalls();
    EXPECT_EQ(r.caption, u"");
    // at() throws on an empty list, where operator[] would be undefined behaviour.
    EXPECT_EQ(r.objects.at(0).Get(), static_cast<IUnknown*>(rig_.streamConfig.Get()));
    EXPECT_EQ(r.owner, handle_);
    return S_OK;
  });
  rig_.log->clear();
  EXPECT_EQ(vs->ShowPropertyDialog_CaptureStream(), S_OK);
  // At this moment the graph has been stopped and not yet run again.
  EXPECT_EQ(callsAtDialog, std::vector<std::string>{"graph.Stop"});
  // The graph is restarted with Run, not Pause, although the play state was PS_Paused and stays
  // so.
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"graph.Stop", "graph.Run"}));
  EXPECT_EQ(vs->GetPlayState(), PS_Paused);
}

TEST_F(ControlsTest, StreamConfigWithoutPagesReturnsTheQueryFailureAndRunsAgain) {
  auto vs = Started();
  FrameRecorder frames;
  rig_.log->clear();
  // The graph is stopped before the pages are asked for, so this early failure must still lead to
  // graph.Run, or the picture would stay frozen.
  EXPECT_EQ(vs->ShowPropertyDialog_CaptureStream(), E_NOINTERFACE);
  EXPECT_TRUE(frames.requests.empty());
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"graph.Stop", "graph.Run"}));
}

TEST_F(ControlsTest, MissingStreamConfigReturnsItsResultAndRunsAgain) {
  auto vs = Started();
  // Set after the start, so that the lookup made for the dialog is the one that meets the failure.
  rig_.builder->results.set("FindInterface", E_FAIL);
  rig_.log->clear();
  EXPECT_EQ(vs->ShowPropertyDialog_CaptureStream(), E_FAIL);
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"graph.Stop", "graph.Run"}));
}

// ---- Video-for-Windows dialog ----------------------------------------------------------

struct VfwCase {
  const char* where;  // "pin", "builder", "graph" or "none"
  // Only S_OK counts as having the dialog; S_FALSE and E_NOTIMPL both lead to no ShowDialog call.
  HRESULT hasDialog;
  // The dialog's own result if it was shown, S_OK if the interface was found but has no such
  // dialog, E_NOINTERFACE if no place offered the interface.
  HRESULT result;
  bool shown;
};

class VfwDialogTest : public VideoSampleFixture, public ::testing::WithParamInterface<VfwCase> {};

// Each row offers the interface in one place at most, so a row passes only if the search gets as
// far as that place.
TEST_P(VfwDialogTest, LooksInTurnAndShowsTheSourceDialogOnly) {
  const VfwCase& c = GetParam();
  auto dialogs = makeComObject<FakeVfwDialogs>();
  dialogs->results.set("HasDialog", c.hasDialog);
  // A success code other than S_OK, so that a shown dialog's result differs from the S_OK of a
  // missing one.
  dialogs->results.set("ShowDialog", 0x00040777);
  ComPtr<IUnknown> itf(dialogs.Get());
  std::string where = c.where;
  // The pin's interface is what the builder's FindInterface hands out.
  if (where == "pin") rig_.builder->interfaces[IID_IAMVfwCaptureDialogs] = itf;
  // For the other places FindInterface has to fail first, which sends the search on to the builder
  // itself and then to the graph.
  if (where != "pin") rig_.builder->results.set("FindInterface", E_FAIL);
  if (where == "builder") rig_.builder->expose(IID_IAMVfwCaptureDialogs, itf);
  if (where == "graph") rig_.graph->expose(IID_IAMVfwCaptureDialogs, itf);
  auto vs = Started();  // a failing FindInterface leaves the format list empty, no more
  rig_.log->clear();

  EXPECT_EQ(vs->ShowVfWCaptureDlg(), c.result);
  // One place is asked, once; with no interface there is nobody to ask.
  EXPECT_EQ(dialogs->hasDialogCalls.size(), where == "none" ? 0u : 1u);
  // 1 is DirectShow's VfwCaptureDialog_Source, so neither the query nor the dialog may concern the
  // format or display dialogs.
  for (int dialog : dialogs->hasDialogCalls)
    EXPECT_EQ(dialog, 1);
  // An assertion that ends the test, because `showCalls[0]` is read next.
  ASSERT_EQ(dialogs->showCalls.size(), c.shown ? 1u : 0u);
  if (c.shown) {
    EXPECT_EQ(dialogs->showCalls[0].dialog, 1);
    EXPECT_EQ(dialogs->showCalls[0].parent, handle_);
  }
  // Holds for all the rows: even a search that finds nothing stops the graph and has to run it
  // again.
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"graph.Stop", "graph.Run"}));
  EXPECT_EQ(vs->GetPlayState(), PS_Running);
}

INSTANTIATE_TEST_SUITE_P(Lookups, VfwDialogTest,
                         ::testing::Values(VfwCase{"pin", S_OK, 0x00040777, true},
                                           VfwCase{"builder", S_OK, 0x00040777, true},
                                           VfwCase{"graph", S_OK, 0x00040777, true},
                                           VfwCase{"pin", S_FALSE, S_OK, false},
                                           VfwCase{"graph", E_NOTIMPL, S_OK, false},
                                           VfwCase{"none", S_OK, E_NOINTERFACE, false}),
                         [](const auto& info) {
                           // "pin" and "graph" occur twice and GoogleTest needs unique names, so
                           // the index is added: pin_0 and pin_3.
                           return std::string(info.param.where) + "_" + std::to_string(info.index);
                         });

// ---- Amplifier -------------------------------------------------------------------------

class AmplifierTest : public VideoSampleFixture {
 protected:
  // Returns a reference into the rig, so a test can change the property while the graph runs.
  FakeProcAmp::Property& Brightness() { return rig_.procAmp->properties[VideoProcAmp_Brightness]; }
};

TEST_F(AmplifierTest, RangeAndCurrentValueWithTheCurrentFlags) {
  FakeProcAmp::Property& p = Brightness();
  // The order is minimum, maximum, step, default, capability flags, current value, current flags.
  // Current value and default differ (30 and 10), and so do the two sets of flags, so a mix-up
  // would show.
  p = {-64,
       64,
       2,
       10,
       VideoProcAmp_Flags_Auto | VideoProcAmp_Flags_Manual,
       30,
       VideoProcAmp_Flags_Auto};
  auto vs = Started();
  LONG mn = 0, mx = 0, st = 0, df = 0, fl = 0, ac = 0;
  EXPECT_EQ(vs->GetVideoPropAmpEx(VideoProcAmp_Brightness, mn, mx, st, df, fl, ac), S_OK);
  EXPECT_EQ(mn, -64);
  EXPECT_EQ(mx, 64);
  EXPECT_EQ(st, 2);
  EXPECT_EQ(df, 10);
  EXPECT_EQ(fl, VideoProcAmp_Flags_Auto);  // the current flags replace the capability flags
  EXPECT_EQ(ac, 30);
}

TEST_F(AmplifierTest, RangeNotExactlyOkIsReturnedWithActualEqualToDefault) {
  // S_FALSE is a success code, but here it is treated like a failure: only S_OK from the range
  // query leads on to the current value.
  for (HRESULT rangeResult : {S_FALSE, E_FAIL}) {
    FakeProcAmp::Property& p = Brightness();
    p = {0, 255, 1, 128, VideoProcAmp_Flags_Manual, 7, VideoProcAmp_Flags_Manual};
    p.rangeResult = rangeResult;
    auto vs = Started();
    LONG mn, mx, st, df, fl, ac = -1;
    EXPECT_EQ(vs->GetVideoPropAmpEx(VideoProcAmp_Brightness, mn, mx, st, df, fl, ac), rangeResult);
    // The default, 128, is reported instead of the 7 that the fake holds as current value.
    EXPECT_EQ(ac, 128);
  }
}

TEST_F(AmplifierTest, UnsupportedPropertyAnswersAsTheDeviceDoes) {
  auto vs = Started();
  LONG mn, mx, st, df, fl, ac;
  EXPECT_EQ(vs->GetVideoPropAmpEx(VideoProcAmp_Gain, mn, mx, st, df, fl, ac),
            E_PROP_ID_UNSUPPORTED);
  std::int32_t percent = 50;
  // Preset to 50, so the -1 can only have been written by the call.
  vs->GetVideoPropAmpPercent(VideoProcAmp_Gain, percent);
  EXPECT_EQ(percent, -1);
  // The property's range cannot be read, so no value can be worked out and none is sent.
  vs->SetVideoPropAmpPercent(VideoProcAmp_Gain, 50);
  EXPECT_TRUE(rig_.procAmp->sets.empty());
}

// The caller passes flags before value, the device takes value before flags. Both are plain
// integers, so the compiler would not notice a swap; the recorded call does.
TEST_F(AmplifierTest, SetPassesValueAndFlagsInTheDevicesOrder) {
  Brightness() = {0, 10, 1, 0};
  auto vs = Started();
  EXPECT_EQ(vs->SetVideoPropAmpEx(VideoProcAmp_Brightness, VideoProcAmp_Flags_Manual, 5), S_OK);
  EXPECT_EQ(
      rig_.procAmp->sets,
      (std::vector<FakeProcAmp::SetCall>{{VideoProcAmp_Brightness, 5, VideoProcAmp_Flags_Manual}}));
  Brightness().setResult = E_INVALIDARG;
  EXPECT_EQ(vs->SetVideoPropAmpEx(VideoProcAmp_Brightness, VideoProcAmp_Flags_Auto, 99),
            E_INVALIDARG);
}

TEST_F(AmplifierTest, DeviceWithoutAmplifier) {
  rig_.source->hide(IID_IAMVideoProcAmp);
  auto vs = Started();
  // Six different values, so that the comparison below shows each output left as it was.
  LONG mn = 1, mx = 2, st = 3, df = 4, fl = 5, ac = 6;
  EXPECT_EQ(vs->GetVideoPropAmpEx(VideoProcAmp_Brightness, mn, mx, st, df, fl, ac), S_FALSE);
  EXPECT_EQ((std::vector<LONG>{mn, mx, st, df, fl, ac}), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
  // S_FALSE is a success code, so FAILED() does not detect a device without an amplifier.
  EXPECT_EQ(vs->SetVideoPropAmpEx(VideoProcAmp_Brightness, VideoProcAmp_Flags_Manual, 5), S_FALSE);
  std::int32_t percent = 50;
  vs->GetVideoPropAmpPercent(VideoProcAmp_Brightness, percent);
  EXPECT_EQ(percent, -1);
  vs->SetVideoPropAmpPercent(VideoProcAmp_Brightness, 50);
  EXPECT_TRUE(rig_.procAmp->sets.empty());
}

TEST_F(AmplifierTest, PercentIsReadFromTheCurrentValue) {
  // The current value 128 in 0..255 is 50.2 percent and reads as 50; the default of 0 would give
  // 0.
  Brightness() = {0, 255, 1, 0, VideoProcAmp_Flags_Manual, 128, VideoProcAmp_Flags_Manual};
  auto vs = Started();
  std::int32_t percent = 0;
  vs->GetVideoPropAmpPercent(VideoProcAmp_Brightness, percent);
  EXPECT_EQ(percent, 50);
  Brightness().getResult = S_FALSE;  // anything but S_OK gives -1
  vs->GetVideoPropAmpPercent(VideoProcAmp_Brightness, percent);
  EXPECT_EQ(percent, -1);
}

TEST_F(AmplifierTest, PercentIsSetWithTheCurrentFlagsAndDefaultOutsideTheRange) {
  Brightness() = {0,
                  255,
                  1,
                  99,
                  VideoProcAmp_Flags_Auto | VideoProcAmp_Flags_Manual,
                  0,
                  VideoProcAmp_Flags_Auto};
  auto vs = Started();
  // Half of 0..255 is 127.5, which is rounded up to 128. The flags sent are the current ones
  // (Auto), not the capability flags.
  vs->SetVideoPropAmpPercent(VideoProcAmp_Brightness, 50);
  // 101 and -1 lie just outside 0..100 and give the default, 99, instead of being clamped to 255
  // or 0.
  vs->SetVideoPropAmpPercent(VideoProcAmp_Brightness, 101);
  vs->SetVideoPropAmpPercent(VideoProcAmp_Brightness, -1);
  using S = FakeProcAmp::SetCall;
  EXPECT_EQ(rig_.procAmp->sets,
            (std::vector<S>{{VideoProcAmp_Brightness, 128, VideoProcAmp_Flags_Auto},
                            {VideoProcAmp_Brightness, 99, VideoProcAmp_Flags_Auto},
                            {VideoProcAmp_Brightness, 99, VideoProcAmp_Flags_Auto}}));
}

// An empty range has no percent (the percent would divide by zero) but a percent can still be
// set: 50 % of nothing is the minimum. A zero step reads a percent, and refuses only a percent
// that would be divided by it; outside 0..100 the default is set without any division.
TEST_F(AmplifierTest, EmptyRangeOrZeroStepRefuseOnlyWhereTheyWouldDivideByZero) {
  Brightness() = {5, 5, 1, 9, VideoProcAmp_Flags_Manual, 5, VideoProcAmp_Flags_Manual};
  // A range of 0..10 with a step of 0: the current value 5 reads as 50 percent without the step
  // being needed.
  rig_.procAmp->properties[VideoProcAmp_Contrast] = {
      0, 10, 0, 3, VideoProcAmp_Flags_Manual, 5, VideoProcAmp_Flags_Manual};
  auto vs = Started();
  std::int32_t percent = 7;
  vs->GetVideoPropAmpPercent(VideoProcAmp_Brightness, percent);
  EXPECT_EQ(percent, -1);
  vs->GetVideoPropAmpPercent(VideoProcAmp_Contrast, percent);
  EXPECT_EQ(percent, 50);
  for (VideoProcAmpProperty prop : {VideoProcAmp_Brightness, VideoProcAmp_Contrast}) {
    vs->SetVideoPropAmpPercent(prop, 50);
    vs->SetVideoPropAmpPercent(prop, 101);
  }
  using S = FakeProcAmp::SetCall;
  // Four requests give three calls. Brightness gets its minimum 5 and then its default 9; for
  // Contrast the 50 percent are refused because of the zero step, and 101 still sets the default
  // 3.
  EXPECT_EQ(rig_.procAmp->sets,
            (std::vector<S>{{VideoProcAmp_Brightness, 5, VideoProcAmp_Flags_Manual},
                            {VideoProcAmp_Brightness, 9, VideoProcAmp_Flags_Manual},
                            {VideoProcAmp_Contrast, 3, VideoProcAmp_Flags_Manual}}));
}

// ---- Kernel-streaming properties -------------------------------------------------------

TEST_F(ControlsTest, KsPropertiesPassThroughUnchanged) {
  // Longer than the caller's buffer of 4 bytes, so the returned count and the last byte show that
  // the buffer's size limits the copy.
  rig_.ksPropertySet->data = {1, 2, 3, 4, 5, 6};
  auto vs = Started();
  BYTE instance[4] = {};
  BYTE buffer[4] = {};
  DWORD returned = 99;
  EXPECT_EQ(vs->GetExProp(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, instance, sizeof instance,
                          buffer, sizeof buffer, returned),
            S_OK);
  // Ends the test if no call arrived, because the optional is dereferenced next.
  ASSERT_TRUE(rig_.ksPropertySet->lastGet);
  const FakeKsPropertySet::Call& get = *rig_.ksPropertySet->lastGet;
  EXPECT_EQ(get.propSet, AMPROPSETID_Pin);
  EXPECT_EQ(get.propId, DWORD(AMPROPERTY_PIN_CATEGORY));
  // This and the checks of `propData` and `cbReturned` compare addresses: the device gets the
  // caller's own memory, with no buffer in between.
  EXPECT_EQ(get.instanceData, instance);
  EXPECT_EQ(get.cbInstanceData, 4u);
  EXPECT_EQ(get.propData, buffer);
  EXPECT_EQ(get.cbPropData, 4u);
  EXPECT_EQ(get.cbReturned, &returned);
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(buffer[3], 4);

  rig_.ksPropertySet->results.set("Set", E_PROP_SET_UNSUPPORTED);
  // A null instance of size 0 is passed as well, and the device's failure comes back unchanged.
  EXPECT_EQ(vs->SetExProp(AMPROPSETID_Pin, AMPROPERTY_PIN_MEDIUM, nullptr, 0, buffer, 2),
            E_PROP_SET_UNSUPPORTED);
  ASSERT_TRUE(rig_.ksPropertySet->lastSet);
  EXPECT_EQ(rig_.ksPropertySet->lastSet->propId, DWORD(AMPROPERTY_PIN_MEDIUM));
  EXPECT_EQ(rig_.ksPropertySet->lastSet->propData, buffer);
  EXPECT_EQ(rig_.ksPropertySet->lastSet->cbPropData, 2u);
}

TEST_F(ControlsTest, DeviceWithoutKsPropertiesTouchesNothing) {
  rig_.source->hide(IID_IKsPropertySet);
  auto vs = Started();
  // Recognisable contents here and in `returned` show that a missing interface leaves the caller's
  // memory alone.
  BYTE buffer[4] = {9, 9, 9, 9};
  DWORD returned = 99;
  EXPECT_EQ(vs->GetExProp(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, buffer,
                          sizeof buffer, returned),
            S_FALSE);
  EXPECT_EQ(vs->SetExProp(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, buffer, 4),
            S_FALSE);
  EXPECT_EQ(returned, 99u);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_FALSE(rig_.ksPropertySet->lastGet);
  EXPECT_FALSE(rig_.ksPropertySet->lastSet);
}

// ---- GetImageBuffer --------------------------------------------------------------------

class ImageBufferTest : public VideoSampleFixture {
 protected:
  // The block belongs to the caller and is released with free(), so GetImageBuffer has to allocate
  // it with the matching C functions. If no block was handed out the pointer is null, which free()
  // accepts.
  ~ImageBufferTest() override { std::free(pb_); }
  // Fills the sample with rising bytes from `first`, wrapping after 255, so that the last byte
  // also proves the copied length.
  void SetCurrent(std::size_t n, BYTE first) {
    rig_.grabber->currentBuffer.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i)
      rig_.grabber->currentBuffer[i] = BYTE(first + i);
  }
  // Null with a size of 0 is the state before the first call. Pointer and size describe one block
  // and are passed back in together, since the size decides whether the block is reused.
  PByteArray pb_ = nullptr;
  std::int32_t size_ = 0;
};

TEST_F(ImageBufferTest, CopiesTheCurrentSampleReusingTheBlockWhileTheSizeStays) {
  auto vs = Started();
  SetCurrent(64, 10);
  EXPECT_EQ(vs->GetImageBuffer(pb_, size_), S_OK);
  ASSERT_NE(pb_, nullptr);
  EXPECT_EQ(size_, 64);
  EXPECT_EQ(pb_[0], 10);
  // 10 + 63 = 73.
  EXPECT_EQ(pb_[63], 73);
  PByteArray first = pb_;

  SetCurrent(64, 100);
  EXPECT_EQ(vs->GetImageBuffer(pb_, size_), S_OK);
  EXPECT_EQ(pb_, first);  // reused
  EXPECT_EQ(pb_[0], 100);

  SetCurrent(4096, 1);  // larger: a new block of the new size
  EXPECT_EQ(vs->GetImageBuffer(pb_, size_), S_OK);
  EXPECT_EQ(size_, 4096);
  // 1 + 4095 = 4096, which wraps to 0 in a byte. The address kept in `first` must not be read from
  // here on, as its block has been replaced.
  EXPECT_EQ(pb_[4095], BYTE(1 + 4095));

  SetCurrent(16, 7);  // smaller: a new block too
  EXPECT_EQ(vs->GetImageBuffer(pb_, size_), S_OK);
  EXPECT_EQ(size_, 16);
  EXPECT_EQ(pb_[15], 22);
}

TEST_F(ImageBufferTest, NoCurrentBufferLeavesTheCallersBlockAndSize) {
  auto vs = Started();
  SetCurrent(32, 0);
  ASSERT_EQ(vs->GetImageBuffer(pb_, size_), S_OK);
  PByteArray block = pb_;
  rig_.grabber->results.set("GetCurrentBuffer", VFW_E_WRONG_STATE);
  // Another size than the block's 32 bytes, so a call that replaced the block before noticing the
  // failure would be caught.
  SetCurrent(64, 0);
  EXPECT_EQ(vs->GetImageBuffer(pb_, size_), VFW_E_WRONG_STATE);
  EXPECT_EQ(pb_, block);
  EXPECT_EQ(size_, 32);
}

}  // namespace
