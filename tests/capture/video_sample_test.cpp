// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of TVideoSample's life cycle against fakes: creation, start, play states, teardown.
#include "capture/video_sample.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/capture/video_sample_fixture.h"

namespace {

using fake_dshow::FakeCaptureRig;
using fake_dshow::FakeDevice;
using fake_dshow::FakeFilter;
using fake_dshow::FakeMediaSample;

using VideoSampleTest = VideoSampleFixture;

// ---- Create ----------------------------------------------------------------------------

TEST_F(VideoSampleTest, CreateBuildsTheFixedMembersAndReportsSetNotifyWindow) {
  // S_FALSE is a success code that differs from S_OK, so hr_ can match it only if the result of
  // SetNotifyWindow itself is handed back by the creation.
  rig_.graph->results.set("SetNotifyWindow", S_FALSE);
  auto vs = Create();
  EXPECT_EQ(hr_, S_FALSE);
  EXPECT_EQ(vs->GetPlayState(), PS_Stopped);
  EXPECT_EQ(vs->PlayState(), PS_Stopped);
  // The notify window travels as an OAHWND, an integer type, so the native handle has to be
  // reinterpreted before the two can be compared.
  EXPECT_EQ(rig_.graph->notifyWindow, reinterpret_cast<OAHWND>(handle_));
  EXPECT_EQ(rig_.graph->notifyMessage, 32769);
  EXPECT_EQ(rig_.graph->notifyInstance, 0);
  // The optional tells a call that passed FALSE from no call at all; a plain BOOL would be zero in
  // both cases.
  EXPECT_EQ(rig_.grabber->bufferSamples, std::optional<BOOL>(FALSE));
  EXPECT_FALSE(rig_.grabber->mediaType);  // no forced RGB
  ASSERT_TRUE(rig_.grabber->callback);
  // Method 0 of ISampleGrabber::SetCallback delivers whole media samples through SampleCB; method
  // 1 delivers buffers through BufferCB.
  EXPECT_EQ(rig_.grabber->whichMethod, 0);
  // The whole log is compared, so an added call fails the test as much as a missing one.
  // SetNotifyWindow comes last, which is why its result can be the result of the creation.
  EXPECT_EQ(rig_.log->calls(),
            (std::vector<std::string>{"grabber.SetBufferSamples", "grabber.SetCallback set 0",
                                      "graph.SetNotifyWindow"}));
}

// With RGB forced, the grabber gets a media type that fixes the major type and subtype and leaves
// the format open: GUID_NULL with no format block. The size of a frame is therefore not restricted
// by this step.
TEST_F(VideoSampleTest, ForcedRgbRestrictsTheGrabberToRgb24Video) {
  auto vs = Create(true, 1);
  EXPECT_EQ(hr_, S_OK);
  // An ASSERT is needed here because the next line dereferences the optional; an EXPECT would
  // carry on and read an empty one.
  ASSERT_TRUE(rig_.grabber->mediaType);
  const AM_MEDIA_TYPE& mt = *rig_.grabber->mediaType;
  EXPECT_EQ(mt.majortype, MEDIATYPE_Video);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB24);
  EXPECT_EQ(mt.formattype, GUID_NULL);
  EXPECT_EQ(mt.cbFormat, 0u);
  EXPECT_EQ(mt.lSampleSize, 0u);
  EXPECT_EQ(mt.bFixedSizeSamples, FALSE);
  // The second argument of Create arrives unchanged as the callback method: 1 here, against 0 in
  // the test above, which leaves the argument out.
  EXPECT_EQ(rig_.grabber->whichMethod, 1);
}

// One row per creation step that can fail. The step text doubles as the suffix of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct CreateFailureCase {
  const char* step;
  std::function<void(FakeCaptureRig&)> arrange;
  HRESULT hr;
  bool grabberHasCallback;  // the bridge reached the grabber before the failure
};

class CreateFailureTest : public VideoSampleFixture,
                          public ::testing::WithParamInterface<CreateFailureCase> {};

// Runs the public operations on an object whose creation broke off at the given step. Each call
// must come back with a refusal, whichever interfaces were obtained before the failure.
TEST_P(CreateFailureTest, ReportsTheFirstFailureAndTheObjectStaysSafeToUseAndFree) {
  // The fault has to be in place before Create, as the steps under test run inside it.
  GetParam().arrange(rig_);
  // RGB must be forced: otherwise no media type is set on the grabber, and the SetMediaType row
  // would never meet its failure.
  auto vs = Create(true);
  EXPECT_EQ(hr_, GetParam().hr);
  EXPECT_EQ(static_cast<bool>(rig_.grabber->callback), GetParam().grabberHasCallback);

  String selected;
  // Only the sign is checked, which is enough for an HRESULT failure and leaves the exact code
  // open. Pause and resume need an exact comparison, since their S_FALSE is 1 and counts as
  // success.
  EXPECT_LT(vs->StartVideo(u"", false, selected), 0);
  EXPECT_EQ(vs->PauseVideo(), S_FALSE);
  EXPECT_EQ(vs->ResumeVideo(), S_FALSE);
  EXPECT_LT(vs->RestartVideo(), 0);
  std::int32_t w = -1, h = -1;
  DWORD fourcc = 7;
  EXPECT_LT(vs->GetStreamInfo(w, h, fourcc), 0);
  EXPECT_LT(vs->ShowPropertyDialog(), 0);
  EXPECT_LT(vs->ShowPropertyDialog_CaptureStream(), 0);
  EXPECT_LT(vs->ShowVfWCaptureDlg(), 0);
  // This call and the next return nothing to check; the test is that they come back at all on a
  // partly built object.
  vs->ResizeVideoWindow();
  vs->DeleteCaptureGraph();
  // The object is destroyed here by hand so that the check below sees the grabber after the
  // destructor has run.
  vs.reset();
  EXPECT_FALSE(rig_.grabber->callback);  // withdrawn by the teardown, or never given
}

// The rows follow the order of the creation steps. The callback flag turns from false to true
// between SetMediaType and CaptureGraphBuilder2, so the bridge is given to the grabber between
// those two. Failures come in three ways: an object that cannot be created, an interface that is
// hidden and so yields E_NOINTERFACE, and a call that returns a scripted error.
INSTANTIATE_TEST_SUITE_P(
    Steps, CreateFailureTest,
    ::testing::Values(
        CreateFailureCase{"FilterGraph",
                          [](FakeCaptureRig& r) { r.createFailures[CLSID_FilterGraph] = E_FAIL; },
                          E_FAIL, false},
        CreateFailureCase{
            "SampleGrabber",
            [](FakeCaptureRig& r) { r.createFailures[CLSID_SampleGrabber] = REGDB_E_CLASSNOTREG; },
            REGDB_E_CLASSNOTREG, false},
        CreateFailureCase{
            "NullRenderer",
            [](FakeCaptureRig& r) { r.createFailures[CLSID_NullRenderer] = E_OUTOFMEMORY; },
            E_OUTOFMEMORY, false},
        CreateFailureCase{"ISampleGrabber",
                          [](FakeCaptureRig& r) { r.grabberFilter->hide(IID_ISampleGrabber); },
                          E_NOINTERFACE, false},
        CreateFailureCase{"SetMediaType",
                          [](FakeCaptureRig& r) {
                            // This is the last row that expects no callback: a refused media type
                            // ends the creation before SetCallback is reached.
                            r.grabber->results.set("SetMediaType", VFW_E_TYPE_NOT_ACCEPTED);
                          },
                          VFW_E_TYPE_NOT_ACCEPTED, false},
        CreateFailureCase{"CaptureGraphBuilder2",
                          [](FakeCaptureRig& r) {
                            // From this row on the grabber already holds the bridge when the
                            // creation fails, so the teardown has a callback to withdraw.
                            r.createFailures[CLSID_CaptureGraphBuilder2] = E_ACCESSDENIED;
                          },
                          E_ACCESSDENIED, true},
        CreateFailureCase{"IMediaControl",
                          [](FakeCaptureRig& r) { r.graph->hide(IID_IMediaControl); },
                          E_NOINTERFACE, true},
        CreateFailureCase{"IVideoWindow",
                          [](FakeCaptureRig& r) { r.graph->hide(IID_IVideoWindow); }, E_NOINTERFACE,
                          true},
        CreateFailureCase{"IMediaEventEx",
                          [](FakeCaptureRig& r) { r.graph->hide(IID_IMediaEventEx); },
                          E_NOINTERFACE, true}),
    [](const auto& info) { return std::string(info.param.step); });

// With no filter graph there is nothing to stop, unhook or hide, so the log must stay empty
// through creation and destruction alike.
TEST_F(VideoSampleTest, TeardownOfAnObjectWhoseFirstStepFailedTouchesNothing) {
  rig_.createFailures[CLSID_FilterGraph] = E_FAIL;
  auto vs = Create();
  EXPECT_EQ(hr_, E_FAIL);
  vs.reset();
  EXPECT_TRUE(rig_.log->calls().empty());
}

// A negative creation result does not always mean an unusable object. When SetNotifyWindow is the
// step that failed, the rest is already built and StartVideo still succeeds, unlike in the
// CreateFailureTest rows.
TEST_F(VideoSampleTest, FailedSetNotifyWindowIsReportedButTheObjectWorks) {
  rig_.graph->results.set("SetNotifyWindow", E_INVALIDARG);
  auto vs = Create();
  EXPECT_EQ(hr_, E_INVALIDARG);
  String selected;
  EXPECT_EQ(vs->StartVideo(u"", false, selected), S_OK);
}

// ---- StartVideo ------------------------------------------------------------------------

TEST_F(VideoSampleTest, StartWithoutVideoWindowConnectsSourceGrabberAndNullRenderer) {
  auto vs = Create();
  // Drops the calls made by Create, so that the list compared below starts with the first call of
  // StartVideo.
  rig_.log->clear();
  String selected;
  // The request differs from the device's name in case and outer spaces and still matches. The
  // name handed back is the device's own spelling, not the text of the request.
  EXPECT_EQ(vs->StartVideo(u"  fake CAMERA ", false, selected), S_OK);
  EXPECT_EQ(selected, u"Fake Camera");
  EXPECT_EQ(vs->GetPlayState(), PS_Running);
  EXPECT_EQ(rig_.graph->filterNames(),
            (std::vector<std::u16string>{u"Video Capture", u"Sample Grabber", u"Null Renderer"}));
  // The names alone would not show which object was added, so the filters are also compared by
  // identity with those of the rig.
  EXPECT_EQ(rig_.graph->filterNamed(u"Video Capture"), rig_.source.Get());
  EXPECT_EQ(rig_.graph->filterNamed(u"Sample Grabber"), rig_.grabberFilter.Get());
  EXPECT_EQ(rig_.graph->filterNamed(u"Null Renderer"), rig_.nullRenderer.Get());
  // The cast picks the IGraphBuilder base of the fake, so that pointers of the same interface type
  // are compared.
  EXPECT_EQ(rig_.builder->graph, static_cast<IGraphBuilder*>(rig_.graph.Get()));
  ASSERT_EQ(rig_.builder->renderCalls.size(), 1u);
  const auto& render = rig_.builder->renderCalls[0];
  EXPECT_EQ(render.category, PIN_CATEGORY_CAPTURE);
  EXPECT_EQ(render.type, MEDIATYPE_Video);
  // RenderStream takes its source as an IUnknown pointer, hence the cast to that base. Together
  // with the two checks below, this fixes the chain as source, grabber, null renderer.
  EXPECT_EQ(render.source, static_cast<IUnknown*>(rig_.source.Get()));
  EXPECT_EQ(render.intermediate, rig_.grabberFilter.Get());
  EXPECT_EQ(render.sink, rig_.nullRenderer.Get());
  // The order matters: the builder gets its graph first, the device is bound and its two formats
  // are read before any filter is added, the three filters are in the graph before RenderStream
  // connects them, and Run comes last.
  EXPECT_EQ(
      rig_.log->calls(),
      (std::vector<std::string>{
          "builder.SetFiltergraph", "devenum.CreateClassEnumerator video flags=0",
          "moniker.BindToObject Fake Camera", "builder.FindInterface",
          "config.GetNumberOfCapabilities", "config.GetStreamCaps 0", "config.GetStreamCaps 1",
          "graph.AddFilter Video Capture", "graph.AddFilter Sample Grabber",
          "graph.AddFilter Null Renderer", "builder.RenderStream", "graph.Run"}));
  EXPECT_EQ(rig_.graph->owner, 0);  // no video window
}

TEST_F(VideoSampleTest, StartWithVideoWindowMakesItAVisibleChildCoveringTheClientArea) {
  auto vs = Create();
  String selected;
  EXPECT_EQ(vs->StartVideo(u"", true, selected), S_OK);
  // There is no null renderer here. RenderStream gets a null sink instead, which tells the capture
  // graph builder to use the default video renderer.
  EXPECT_EQ(rig_.graph->filterNames(),
            (std::vector<std::u16string>{u"Video Capture", u"Sample Grabber"}));
  ASSERT_EQ(rig_.builder->renderCalls.size(), 1u);
  EXPECT_EQ(rig_.builder->renderCalls[0].sink, nullptr);
  EXPECT_EQ(rig_.graph->owner, reinterpret_cast<OAHWND>(handle_));
  EXPECT_EQ(rig_.graph->windowStyle, 0x42000000);
  // OATRUE is the Automation boolean, -1 and not 1, so a plain TRUE would fail this check.
  EXPECT_EQ(rig_.graph->visible, OATRUE);
  EXPECT_EQ(rig_.graph->windowLeft, 0);
  EXPECT_EQ(rig_.graph->windowTop, 0);
  EXPECT_EQ(rig_.graph->windowWidth, kWindowWidth);
  EXPECT_EQ(rig_.graph->windowHeight, kWindowHeight);
  // The window gets its owner and style before it is shown, so it never appears as a separate
  // top-level window. Only names beginning with "graph.put_" are compared, which leaves open where
  // the positioning falls.
  EXPECT_EQ(
      rig_.log->callsStartingWith("graph.put_"),
      (std::vector<std::string>{"graph.put_Owner", "graph.put_WindowStyle", "graph.put_Visible"}));
}

TEST_F(VideoSampleTest, ResizeFollowsTheCaptureWindowsClientArea) {
  auto vs = Create();
  String selected;
  ASSERT_EQ(vs->StartVideo(u"", true, selected), S_OK);
  window_.resize(100, 60);
  // The call takes no size, so 100 by 60 can reach the video window only if the method reads the
  // capture window's current client area.
  vs->ResizeVideoWindow();
  EXPECT_EQ(rig_.graph->windowWidth, 100);
  EXPECT_EQ(rig_.graph->windowHeight, 60);
}

TEST_F(VideoSampleTest, StartBindsTheSecondOfTwoDevicesByPosition) {
  auto second = makeComObject<FakeFilter>("second", rig_.log);
  second->addPin(PINDIR_OUTPUT, u"Capture");
  FakeDevice d;
  // Both devices carry the same friendly name, so a search by name could not tell them apart. The
  // position does: "#2" counts from one and means the second entry of the list.
  d.friendlyName = u"Fake Camera";
  d.filter = ComPtr<IBaseFilter>(second.Get());
  rig_.deviceEnum->devices.push_back(d);
  auto vs = Create();
  String selected;
  EXPECT_EQ(vs->StartVideo(u"#2", false, selected), S_OK);
  EXPECT_EQ(rig_.graph->filterNamed(u"Video Capture"), second.Get());
}

// One row per way in which StartVideo can fail. filtersLeft records how far the build got, because
// a failed start leaves the filters it has already added in the graph.
struct StartFailureCase {
  const char* situation;
  std::function<void(FakeCaptureRig&)> arrange;
  String request;
  bool visible;
  HRESULT result;
  std::vector<std::u16string> filtersLeft;
  TPLAYSTATE state;
};

class StartFailureTest : public VideoSampleFixture,
                         public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailureTest, ReturnsTheFirstFailure) {
  const StartFailureCase& c = GetParam();
  auto vs = Create();
  // Creation must succeed first. The fault is arranged only after this line, so that it strikes in
  // StartVideo and not in Create.
  ASSERT_EQ(hr_, S_OK);
  c.arrange(rig_);
  String selected;
  EXPECT_EQ(vs->StartVideo(c.request, c.visible, selected), c.result);
  EXPECT_EQ(rig_.graph->filterNames(), c.filtersLeft);
  EXPECT_EQ(vs->GetPlayState(), c.state);
}

// The order is that of the AddFilter calls, and the comparisons depend on it. The two tests of a
// walk that ends early use the list as well, to show that nothing was removed.
const std::vector<std::u16string> kAllThree = {u"Video Capture", u"Sample Grabber",
                                               u"Null Renderer"};

// The rows run roughly along the build, and filtersLeft grows from empty to all three filters.
// Rows with a visible window leave two, as no null renderer is added for them. An exception from
// RenderStream comes back as 0xFFFFFFFF, which is -1. The last row stands apart: a failed Run
// still leaves the state at PS_Running.
INSTANTIATE_TEST_SUITE_P(
    Situations, StartFailureTest,
    ::testing::Values(
        StartFailureCase{
            "SetFiltergraph fails",
            [](FakeCaptureRig& r) { r.builder->results.set("SetFiltergraph", E_FAIL); },
            u"",
            false,
            E_FAIL,
            {},
            PS_Stopped},
        StartFailureCase{"no device matches",
                         [](FakeCaptureRig&) {},
                         u"Nobody",
                         false,
                         VFW_E_NOT_FOUND,
                         {},
                         PS_Stopped},
        StartFailureCase{"no devices",
                         [](FakeCaptureRig& r) { r.deviceEnum->devices.clear(); },
                         u"",
                         false,
                         E_FAIL,
                         {},
                         PS_Stopped},
        StartFailureCase{
            "device cannot be bound",
            [](FakeCaptureRig& r) { r.deviceEnum->devices[0].bindResult = HRESULT_DEVICE_BUSY; },
            u"",
            false,
            HRESULT_DEVICE_BUSY,
            {},
            PS_Stopped},
        StartFailureCase{"source cannot be added",
                         [](FakeCaptureRig& r) {
                           // The key contains the filter's name, so one of the AddFilter calls can
                           // fail while the others succeed.
                           r.graph->results.set("AddFilter Video Capture", VFW_E_WRONG_STATE);
                         },
                         u"",
                         false,
                         VFW_E_WRONG_STATE,
                         {},
                         PS_Stopped},
        StartFailureCase{"grabber cannot be added",
                         [](FakeCaptureRig& r) {
                           // The source went in before the grabber was refused, so it is the one
                           // filter left behind.
                           r.graph->results.set("AddFilter Sample Grabber", E_OUTOFMEMORY);
                         },
                         u"",
                         false,
                         E_OUTOFMEMORY,
                         {u"Video Capture"},
                         PS_Stopped},
        StartFailureCase{"renderer cannot be added",
                         [](FakeCaptureRig& r) {
                           // Here two filters are already in the graph, and RenderStream is not
                           // reached, so they stay unconnected.
                           r.graph->results.set("AddFilter Null Renderer", E_OUTOFMEMORY);
                         },
                         u"",
                         false,
                         E_OUTOFMEMORY,
                         {u"Video Capture", u"Sample Grabber"},
                         PS_Stopped},
        StartFailureCase{
            "RenderStream fails",
            [](FakeCaptureRig& r) { r.builder->results.set("RenderStream", VFW_E_CANNOT_CONNECT); },
            u"", false, VFW_E_CANNOT_CONNECT, kAllThree, PS_Stopped},
        StartFailureCase{"RenderStream raises",
                         [](FakeCaptureRig& r) { r.builder->renderThrows = true; }, u"", false,
                         static_cast<HRESULT>(0xFFFFFFFFu), kAllThree, PS_Stopped},
        StartFailureCase{"video window cannot be owned",
                         [](FakeCaptureRig& r) { r.graph->results.set("put_Owner", E_FAIL); },
                         u"",
                         true,
                         E_FAIL,
                         {u"Video Capture", u"Sample Grabber"},
                         PS_Stopped},
        StartFailureCase{
            "video window style refused",
            [](FakeCaptureRig& r) { r.graph->results.set("put_WindowStyle", E_INVALIDARG); },
            u"",
            true,
            E_INVALIDARG,
            {u"Video Capture", u"Sample Grabber"},
            PS_Stopped},
        StartFailureCase{"video window cannot be shown",
                         [](FakeCaptureRig& r) { r.graph->results.set("put_Visible", E_FAIL); },
                         u"",
                         true,
                         E_FAIL,
                         {u"Video Capture", u"Sample Grabber"},
                         PS_Stopped},
        StartFailureCase{"Run fails",
                         [](FakeCaptureRig& r) { r.graph->results.set("Run", E_FAIL); }, u"", false,
                         E_FAIL, kAllThree, PS_Running}),
    [](const auto& info) {
      // googletest accepts only letters, digits and underscores in a parameter name. "no devices"
      // therefore becomes "no_devices", and the situations must stay distinct after this
      // replacement.
      std::string name = info.param.situation;
      // The cast below is needed because isalnum is undefined for negative values, which a plain
      // char can hold.
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST_F(VideoSampleTest, NoMatchingDeviceBuildsNoGraph) {
  auto vs = Create();
  rig_.log->clear();
  // The text starts out non-empty so that the check below can tell a cleared result from an
  // untouched one.
  String selected = u"x";
  EXPECT_EQ(vs->StartVideo(u"Nobody", false, selected), VFW_E_NOT_FOUND);
  EXPECT_EQ(selected, u"");
  // No format is read and no filter is added when the search finds nothing: the start ends before
  // it touches the stream configuration or the graph.
  EXPECT_TRUE(rig_.log->callsStartingWith("config.").empty());
  EXPECT_TRUE(rig_.log->callsStartingWith("graph.").empty());
}

TEST_F(VideoSampleTest, RunResultIsReturnedAndTheStateIsRunningWhateverItSays) {
  // The top bit is clear, so this counts as success, yet it is not S_OK. A start that reduced the
  // result to S_OK or a failure would be caught.
  const HRESULT kPending = 0x00040237;
  rig_.graph->results.set("Run", kPending);
  auto vs = Create();
  String selected;
  EXPECT_EQ(vs->StartVideo(u"", false, selected), kPending);
  EXPECT_EQ(vs->GetPlayState(), PS_Running);
}

// ---- Play states -----------------------------------------------------------------------

// Distinct success codes, so that a test sees which call's result came back.
constexpr HRESULT kRunResult = 0x00040101;
constexpr HRESULT kPauseResult = 0x00040102;
constexpr HRESULT kStopResult = 0x00040103;
// StopWhenReady has a code apart from Stop's, because StopVideo uses the one and
// SetPreviewState(false) the other.
constexpr HRESULT kStopWhenReadyResult = 0x00040104;

// One row of the state table: bring the object to "from", apply op, then compare the returned
// result, the control calls that reached the graph and the state afterwards. An empty call list
// means that none of the control methods was called.
struct PlayCase {
  const char* name;
  TPLAYSTATE from;
  std::function<HRESULT(TVideoSample&)> op;
  std::map<std::string, HRESULT> results;  // extra graph results for this case
  HRESULT result;
  std::vector<std::string> calls;
  TPLAYSTATE to;
};

class PlayStateTest : public VideoSampleFixture, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayStateTest, FollowsTheTable) {
  const PlayCase& c = GetParam();
  // Started gives a running object, so PS_Running needs no further step; the two branches below
  // lead to the other states.
  auto vs = Started();
  if (c.from == PS_Paused) {
    ASSERT_EQ(vs->PauseVideo(), S_OK);
  }
  if (c.from == PS_Stopped) {
    // StopVideo would lead to the same state, but it also empties the format list, as
    // StopEmptiesTheFormatList shows.
    ASSERT_EQ(vs->SetPreviewState(false), S_OK);
  }
  ASSERT_EQ(vs->GetPlayState(), c.from);
  // The codes are set only now, because the preparation above expects plain S_OK from Pause and
  // Stop.
  rig_.graph->results.set("Run", kRunResult);
  rig_.graph->results.set("Pause", kPauseResult);
  rig_.graph->results.set("Stop", kStopResult);
  rig_.graph->results.set("StopWhenReady", kStopWhenReadyResult);
  // The row's own results come after the defaults and replace them. In PauseRunningFails, for
  // instance, E_FAIL takes the place of kPauseResult.
  for (const auto& [call, hr] : c.results)
    rig_.graph->results.set(call, hr);
  // Removes the calls made while reaching the starting state, so that only those of op are
  // compared.
  rig_.log->clear();
  EXPECT_EQ(c.op(*vs), c.result);
  EXPECT_EQ(ControlCalls(), c.calls);
  EXPECT_EQ(vs->GetPlayState(), c.to);
}

// The functions from here to hide match the signature of PlayCase::op, so the rows can name an
// operation without repeating a lambda.
HRESULT pauseVideo(TVideoSample& v) {
  return v.PauseVideo();
}
HRESULT resumeVideo(TVideoSample& v) {
  return v.ResumeVideo();
}
HRESULT stopVideo(TVideoSample& v) {
  return v.StopVideo();
}
// Differs from resumeVideo in two ways seen in the table: it also runs a stopped graph, and it
// sets PS_Running even if Run fails.
HRESULT show(TVideoSample& v) {
  return v.SetPreviewState(true);
}
// Calls Stop whatever the state, even when already stopped, whereas stopVideo goes through
// StopWhenReady.
HRESULT hide(TVideoSample& v) {
  return v.SetPreviewState(false);
}

// Failures are treated in two ways. Pause and resume change the state only on success, so
// ResumePausedFails stays at PS_Paused. Show, hide and stop take the new state regardless, so
// ShowStoppedFails ends at PS_Running with E_FAIL. Pausing a paused object, or resuming or showing
// a running one, gives S_OK without a graph call, while pausing or resuming a stopped one gives
// S_FALSE. The last row fails in AddFilter, so a restart from the stopped state adds filters
// before it would call Run.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayStateTest,
    ::testing::Values(
        PlayCase{"PauseStopped", PS_Stopped, pauseVideo, {}, S_FALSE, {}, PS_Stopped},
        PlayCase{"PausePaused", PS_Paused, pauseVideo, {}, S_OK, {}, PS_Paused},
        PlayCase{
            "PauseRunning", PS_Running, pauseVideo, {}, kPauseResult, {"graph.Pause"}, PS_Paused},
        PlayCase{"PauseRunningFails",
                 PS_Running,
                 pauseVideo,
                 {{"Pause", E_FAIL}},
                 E_FAIL,
                 {"graph.Pause"},
                 PS_Running},
        PlayCase{"ResumeStopped", PS_Stopped, resumeVideo, {}, S_FALSE, {}, PS_Stopped},
        PlayCase{"ResumePaused", PS_Paused, resumeVideo, {}, kRunResult, {"graph.Run"}, PS_Running},
        PlayCase{"ResumePausedFails",
                 PS_Paused,
                 resumeVideo,
                 {{"Run", E_FAIL}},
                 E_FAIL,
                 {"graph.Run"},
                 PS_Paused},
        PlayCase{"ResumeRunning", PS_Running, resumeVideo, {}, S_OK, {}, PS_Running},
        PlayCase{"StopStopped",
                 PS_Stopped,
                 stopVideo,
                 {},
                 kStopWhenReadyResult,
                 {"graph.StopWhenReady"},
                 PS_Stopped},
        PlayCase{"StopPaused",
                 PS_Paused,
                 stopVideo,
                 {},
                 kStopWhenReadyResult,
                 {"graph.StopWhenReady"},
                 PS_Stopped},
        PlayCase{"StopRunning",
                 PS_Running,
                 stopVideo,
                 {},
                 kStopWhenReadyResult,
                 {"graph.StopWhenReady"},
                 PS_Stopped},
        PlayCase{"StopRunningFails",
                 PS_Running,
                 stopVideo,
                 {{"StopWhenReady", E_FAIL}},
                 E_FAIL,
                 {"graph.StopWhenReady"},
                 PS_Stopped},
        PlayCase{"ShowStopped", PS_Stopped, show, {}, kRunResult, {"graph.Run"}, PS_Running},
        PlayCase{"ShowStoppedFails",
                 PS_Stopped,
                 show,
                 {{"Run", E_FAIL}},
                 E_FAIL,
                 {"graph.Run"},
                 PS_Running},
        PlayCase{"ShowPaused", PS_Paused, show, {}, kRunResult, {"graph.Run"}, PS_Running},
        PlayCase{"ShowRunning", PS_Running, show, {}, S_OK, {}, PS_Running},
        PlayCase{"HideStopped", PS_Stopped, hide, {}, kStopResult, {"graph.Stop"}, PS_Stopped},
        PlayCase{"HidePaused", PS_Paused, hide, {}, kStopResult, {"graph.Stop"}, PS_Stopped},
        PlayCase{"HideRunning", PS_Running, hide, {}, kStopResult, {"graph.Stop"}, PS_Stopped},
        PlayCase{"HideRunningFails",
                 PS_Running,
                 hide,
                 {{"Stop", E_FAIL}},
                 E_FAIL,
                 {"graph.Stop"},
                 PS_Stopped},
        PlayCase{"RestartRunning",
                 PS_Running,
                 [](TVideoSample& v) { return v.RestartVideo(); },
                 {},
                 kRunResult,
                 {"graph.Run"},
                 PS_Running},
        PlayCase{"RestartStoppedFailsBeforeRun",
                 PS_Stopped,
                 [](TVideoSample& v) { return v.RestartVideo(); },
                 {{"AddFilter Sample Grabber", VFW_E_NOT_STOPPED}},
                 VFW_E_NOT_STOPPED,
                 {},
                 PS_Stopped}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoSampleTest,
       PauseRightAfterCreateReturnsOneAndPausingTwiceReturnsThePauseResultThenZero) {
  auto created = Create();
  EXPECT_EQ(created->PauseVideo(), S_FALSE);
  const HRESULT kPending = 0x00040237;
  auto vs = Started();
  // The scripted result stays in force for both pauses. The second one returns S_OK instead, which
  // shows that it was answered from the recorded state without asking the graph.
  rig_.graph->results.set("Pause", kPending);
  EXPECT_EQ(vs->PauseVideo(), kPending);
  EXPECT_EQ(vs->PauseVideo(), S_OK);
  // The first resume returns what Run gave; the second finds the object already running and makes
  // no graph call.
  EXPECT_EQ(vs->ResumeVideo(), S_OK);
  EXPECT_EQ(vs->ResumeVideo(), S_OK);
}

TEST_F(VideoSampleTest, StopEmptiesTheFormatList) {
  auto vs = Started();
  // Proves that entry 0 exists while the video runs; otherwise the refusal after the stop would
  // prove nothing.
  ASSERT_EQ(vs->SetVideoSizeByListIndex(0), S_OK);
  vs->StopVideo();
  rig_.log->clear();
  // The same index now lies outside the emptied list. The answer is S_FALSE, not a failure code,
  // and the stream configuration is not touched.
  EXPECT_EQ(vs->SetVideoSizeByListIndex(0), S_FALSE);
  EXPECT_TRUE(rig_.log->calls().empty());
}

// ---- GetStreamInfo ---------------------------------------------------------------------

TEST_F(VideoSampleTest, StreamInfoOfAPausedGraphLeavesItRunningAndTheStatePaused) {
  auto vs = Started();
  ASSERT_EQ(vs->PauseVideo(), S_OK);
  // The format is changed after the start, so these values must come from a fresh GetFormat call
  // and not from anything read while starting.
  rig_.streamConfig->biWidth = 352;
  rig_.streamConfig->biHeight = 288;
  rig_.streamConfig->biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
  rig_.log->clear();
  std::int32_t w = 0, h = 0;
  DWORD fourcc = 0;
  EXPECT_EQ(vs->GetStreamInfo(w, h, fourcc), S_OK);
  EXPECT_EQ(w, 352);
  EXPECT_EQ(h, 288);
  EXPECT_EQ(fourcc, MAKEFOURCC('M', 'J', 'P', 'G'));
  // The graph and the source are stopped before the format is read and run again afterwards. This
  // happens although the graph was only paused, so asking for the stream info interrupts the
  // stream. The 0 is the start time passed to the source's Run.
  EXPECT_EQ(rig_.log->calls(),
            (std::vector<std::string>{"graph.Stop", "source.Stop", "builder.FindInterface",
                                      "config.GetFormat", "source.Run 0", "graph.Run"}));
  EXPECT_EQ(rig_.graph->state, State_Running);
  // GetStreamInfo does not update the recorded state, so it can differ from the graph's. By the
  // table above, a later ResumeVideo would call Run once more, while PauseVideo would return S_OK
  // without pausing the graph.
  EXPECT_EQ(vs->GetPlayState(), PS_Paused);
  // StartVideo also searched for the stream configuration, so the last recorded search is the one
  // made by GetStreamInfo.
  const auto& find = rig_.builder->findCalls.back();
  EXPECT_EQ(find.category, PIN_CATEGORY_CAPTURE);
  EXPECT_EQ(find.type, MEDIATYPE_Video);
  EXPECT_EQ(find.filter, rig_.source.Get());
  EXPECT_EQ(find.iid, IID_IAMStreamConfig);
}

TEST_F(VideoSampleTest, NegativeBitmapHeightGivesAPositiveHeight) {
  auto vs = Started();
  // A negative biHeight marks a top-down bitmap. Callers want the size and not the row order, so
  // -480 is reported as 480.
  rig_.streamConfig->biHeight = -480;
  std::int32_t w = 0, h = 0;
  DWORD fourcc = 0;
  EXPECT_EQ(vs->GetStreamInfo(w, h, fourcc), S_OK);
  EXPECT_EQ(h, 480);
}

struct StreamInfoCase {
  const char* situation;
  std::function<void(FakeCaptureRig&)> arrange;
  HRESULT result;
};

class StreamInfoUnreadableTest : public VideoSampleFixture,
                                 public ::testing::WithParamInterface<StreamInfoCase> {};

// Whatever keeps the format from being read, the graph must run again afterwards, so the restart
// may not depend on the success of the reading.
TEST_P(StreamInfoUnreadableTest, GivesZeroSizeKeepsTheFourCCAndRunsTheGraphAgain) {
  auto vs = Started();
  GetParam().arrange(rig_);
  rig_.log->clear();
  // Non-zero starting values make both effects visible: the size is overwritten with 0, while the
  // FourCC keeps what the caller put in.
  std::int32_t w = 5, h = 5;
  DWORD fourcc = 0xABCD;
  EXPECT_EQ(vs->GetStreamInfo(w, h, fourcc), GetParam().result);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(fourcc, 0xABCDu);
  std::vector<std::string> calls = rig_.log->calls();
  // size() is unsigned, so with fewer than two calls the subtraction below would wrap round to a
  // huge index.
  ASSERT_GE(calls.size(), 2u);
  // Only the end of the log is compared, as the calls before it vary by row: without a stream
  // configuration, for example, there is no format to ask for.
  EXPECT_EQ(calls[calls.size() - 2], "source.Run 0");
  EXPECT_EQ(calls.back(), "graph.Run");
}

// The first two rows return S_OK with a size of 0 by 0, so a caller must look at the size as well
// as the result. A block of 40 bytes is too short for a VIDEOINFOHEADER, which takes 88.
INSTANTIATE_TEST_SUITE_P(
    Situations, StreamInfoUnreadableTest,
    ::testing::Values(
        StreamInfoCase{"OtherFormatType",
                       [](FakeCaptureRig& r) { r.streamConfig->formatType = GUID_NULL; }, S_OK},
        StreamInfoCase{"FormatBlockTooShort",
                       [](FakeCaptureRig& r) { r.streamConfig->formatBlockSize = 40; }, S_OK},
        StreamInfoCase{"GetFormatFails",
                       [](FakeCaptureRig& r) {
                         // GetFormat's own error is handed back, but not before the source and the
                         // graph have been started again.
                         r.streamConfig->results.set("GetFormat", VFW_E_NOT_CONNECTED);
                       },
                       VFW_E_NOT_CONNECTED},
        StreamInfoCase{"NoStreamConfig",
                       [](FakeCaptureRig& r) { r.builder->results.set("FindInterface", E_FAIL); },
                       E_FAIL}),
    [](const auto& info) { return std::string(info.param.situation); });

// ---- Frame callback --------------------------------------------------------------------

struct Frames {
  int count = 0;
  std::int32_t lastSize = 0;
  // Counts the frames and keeps the last size. The data pointer has no name because the bytes are
  // not looked at.
  void OnFrame(PByteArray, std::int32_t& size) {
    ++count;
    lastSize = size;
  }
};

TEST_F(VideoSampleTest, SetCallBackRoutesTheGrabbersSamplesToTheCallback) {
  auto vs = Create();
  Frames frames;
  // The callback is set after Create has already given the bridge to the grabber, so the bridge
  // has to pass samples on to whatever callback is set by then. No start is needed, since the fake
  // grabber delivers directly.
  vs->SetCallBack(TVideoSampleCallBack::Bind<&Frames::OnFrame>(&frames));
  // 1234 is the size of the sample, and it must come out unchanged as the size passed to OnFrame.
  auto sample = makeComObject<FakeMediaSample>(1234);
  EXPECT_EQ(rig_.grabber->deliver(sample.Get()), S_OK);
  EXPECT_EQ(frames.count, 1);
  EXPECT_EQ(frames.lastSize, 1234);
}

// ---- Teardown --------------------------------------------------------------------------

TEST_F(VideoSampleTest, DestroyStopsDismantlesDownstreamAndWithdrawsEverything) {
  // Collects the reference counts of the rig's objects, to be compared before and after the
  // object's life. The source is left out: it stays in the graph, which goes on holding it.
  auto counts = [this] {
    return std::vector<ULONG>{rig_.graph->RefCount(),         rig_.builder->RefCount(),
                              rig_.grabberFilter->RefCount(), rig_.grabber->RefCount(),
                              rig_.nullRenderer->RefCount(),  rig_.procAmp->RefCount(),
                              rig_.ksPropertySet->RefCount(), rig_.streamConfig->RefCount()};
  };
  // Must be taken before Started, so that it holds none of the object's own references.
  const std::vector<ULONG> before = counts();
  auto vs = Started();
  // Keeps the bridge alive past the teardown, so that its last reference can be counted at the
  // end.
  ComPtr<ISampleGrabberCB> bridge = rig_.grabber->callback;
  rig_.log->clear();
  vs.reset();
  // The filters are dismantled from the far end: the renderer goes first, then the grabber. Each
  // connection is broken on the input pin and then on the peer's output pin before the downstream
  // filter is removed. After that the callback is withdrawn and the notification ended. The video
  // window is hidden before it loses its owner, so it does not show up as a separate top-level
  // window.
  EXPECT_EQ(
      rig_.log->calls(),
      (std::vector<std::string>{"graph.Stop", "graph.Stop", "source.Stop", "source.Stop",
                                "graph.Disconnect renderer.In", "pin.Disconnect renderer.In",
                                "graph.Disconnect grabber.Output", "pin.Disconnect grabber.Output",
                                "graph.RemoveFilter renderer", "graph.Disconnect grabber.Input",
                                "pin.Disconnect grabber.Input", "graph.Disconnect source.Capture",
                                "pin.Disconnect source.Capture", "graph.RemoveFilter grabber",
                                "grabber.SetCallback none 1", "graph.StopWhenReady",
                                "graph.SetNotifyWindow", "graph.put_Visible", "graph.put_Owner"}));
  // A window of 0 ends the notification; the message number is passed along unchanged.
  EXPECT_EQ(rig_.graph->notifyWindow, 0);
  EXPECT_EQ(rig_.graph->notifyMessage, 32769);
  EXPECT_EQ(rig_.graph->visible, OAFALSE);
  EXPECT_EQ(rig_.graph->owner, 0);
  // The source stays in the graph; it goes with the graph.
  EXPECT_EQ(rig_.graph->filterNames(), std::vector<std::u16string>{u"Video Capture"});
  // Every reference the object held is released; ours is the bridge's last.
  EXPECT_EQ(counts(), before);
  // Detach gives up the pointer without releasing it, so this Release drops the last reference. A
  // result above 0 would mean that something still holds the bridge.
  EXPECT_EQ(bridge.Detach()->Release(), 0u);
}

// A graph whose stop raises: the teardown still runs every step, raises the first exception to
// a caller that asks for it, and the destructor swallows it instead of ending the process.
TEST_F(VideoSampleTest, TeardownRunsEveryStepWhenTheGraphsStopRaises) {
  auto vs = Started();
  // The hook throws out of the graph's Stop, which is the first call of the teardown, so
  // everything after it is put to the test.
  rig_.graph->onStop = [] { throw std::runtime_error("graph stop failed"); };
  rig_.log->clear();
  // tearDownGraph is called directly, because the destructor would hide the exception from the
  // test.
  EXPECT_THROW(vs->tearDownGraph(), std::runtime_error);
  EXPECT_FALSE(rig_.grabber->callback);  // withdrawn although the stop raised
  EXPECT_EQ(rig_.graph->notifyWindow, 0);
  // The renderer and the grabber are gone, so the dismantling ran in spite of the exception. The
  // source stays, as in an ordinary teardown.
  EXPECT_EQ(rig_.graph->filterNames(), std::vector<std::u16string>{u"Video Capture"});
  EXPECT_EQ(rig_.log->count("grabber.SetCallback none 1"), 1);
  vs.reset();  // a second teardown finds nothing left to do
}

// A graph whose stop raises while the object is destroyed: the exception is swallowed instead
// of ending the process, and the teardown still withdraws the callbacks.
TEST_F(VideoSampleTest, DestroyingWhileTheGraphsStopRaisesDoesNotEndTheProcess) {
  auto vs = Started();
  rig_.graph->onStop = [] { throw std::runtime_error("graph stop failed"); };
  // Destructors are noexcept by default, so an exception that got out of this one would end in
  // std::terminate and take the whole test program with it.
  vs.reset();
  EXPECT_FALSE(rig_.grabber->callback);
  EXPECT_EQ(rig_.graph->filterNames(), std::vector<std::u16string>{u"Video Capture"});
}

TEST_F(VideoSampleTest, DownstreamWalkEndsAtTheFirstUnconnectedPin) {
  auto vs = Create();
  // An unconnected pin ahead of the capture pin: the walk stops there.
  auto source = makeComObject<FakeFilter>("source2", rig_.log);
  // The order of the two addPin calls is the point of the test: the walk looks at the pins in this
  // order and meets "Still" first.
  fake_dshow::FakePin* still = source->addPin(PINDIR_OUTPUT, u"Still");
  fake_dshow::FakePin* capture = source->addPin(PINDIR_OUTPUT, u"Capture");
  // Replaces the rig's source before the start, so that StartVideo binds this filter with its two
  // output pins.
  rig_.deviceEnum->devices[0].filter = ComPtr<IBaseFilter>(source.Get());
  String selected;
  ASSERT_EQ(vs->StartVideo(u"", false, selected), S_OK);
  // The fake builder connected the first output pin; move the link to the second.
  still->Disconnect();
  // Now the first pin is free and the second leads to the grabber, so a walk that skipped free
  // pins would go on and dismantle the graph.
  capture->connect(rig_.grabberFilter->pin(PINDIR_INPUT));
  rig_.log->clear();
  vs->DeleteCaptureGraph();
  // The source is stopped, but nothing is disconnected or removed, although a connected pin
  // follows the free one.
  EXPECT_EQ(rig_.log->calls(), std::vector<std::string>{"source2.Stop"});
  EXPECT_EQ(rig_.graph->filterNames(), kAllThree);
}

TEST_F(VideoSampleTest, PeerThatCannotBeQueriedEndsTheWalk) {
  auto vs = Started();
  // The walk needs the pin info to learn which filter owns the connected pin. Without it there is
  // no next filter to go to.
  rig_.grabberFilter->pin(PINDIR_INPUT)->results.set("QueryPinInfo", E_FAIL);
  rig_.log->clear();
  vs->DeleteCaptureGraph();
  // The connection is left as it is too: no Disconnect is logged for the source's pin or for its
  // peer.
  EXPECT_EQ(rig_.log->calls(), std::vector<std::string>{"source.Stop"});
  EXPECT_EQ(rig_.graph->filterNames(), kAllThree);
}

// ---- Objects that cannot act -----------------------------------------------------------

TEST_F(VideoSampleTest, OperationsBeforeStartReportWrongStateAndCallNothingOnTheGraph) {
  // The object is fully created but has no source filter yet, unlike the partly built ones in
  // CreateFailureTest.
  auto vs = Create();
  rig_.log->clear();
  EXPECT_EQ(vs->RestartVideo(), VFW_E_WRONG_STATE);
  std::int32_t w = 1, h = 1;
  DWORD fourcc = 0;
  EXPECT_EQ(vs->GetStreamInfo(w, h, fourcc), VFW_E_WRONG_STATE);
  // The size is set to 0 on this early refusal as well, just as when the format cannot be read.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(vs->ShowPropertyDialog(), VFW_E_WRONG_STATE);
  EXPECT_EQ(vs->ShowPropertyDialog_CaptureStream(), VFW_E_WRONG_STATE);
  EXPECT_EQ(vs->ShowVfWCaptureDlg(), VFW_E_WRONG_STATE);
  ComPtr<IAMStreamConfig> config;
  EXPECT_EQ(vs->GetCaptureIAMStreamConfig(config), VFW_E_WRONG_STATE);
  // This call and GetVideoPropAmpEx answer S_FALSE where the others give an error. FAILED() does
  // not catch that, so callers have to compare with S_OK.
  EXPECT_EQ(vs->SetVideoSizeByListIndex(0), S_FALSE);
  LONG mn, mx, st, df, fl, ac;
  EXPECT_EQ(vs->GetVideoPropAmpEx(VideoProcAmp_Brightness, mn, mx, st, df, fl, ac), S_FALSE);
  vs->DeleteCaptureGraph();
  // The check covers the whole log, not just the graph: the builder, the devices and the stream
  // configuration were not called either.
  EXPECT_TRUE(rig_.log->calls().empty());
}

}  // namespace
