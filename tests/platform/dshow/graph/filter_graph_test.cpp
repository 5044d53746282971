// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the graph runtime: hand-built graphs, the capture graph builder, format changes,
// pausing, graph events and taking a graph apart.
#include <gtest/gtest.h>

#include <QWidget>
#include <thread>

#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/vcl/application.h"
#include "platform/win/windows.h"
#include "tests/support/qt_wait.h"
#include "tests/support/virtual_camera_graph.h"

namespace {

// Runs capture graphs against virtual cameras and checks what reaches the far end. A test that
// needs a camera declares ScopedVirtualCameras before its graph, so the graph is destroyed first.
// Samples arrive on a streaming thread in a RecordingCallback; the test thread waits for its count
// while processing events, then stops the graph and inspects what was recorded. Other tests work
// on the graph itself, on its filter list, connections and event queue, and several need no
// running stream.
std::vector<std::u16string> filterNames(IFilterGraph* graph) {
  std::vector<std::u16string> names;
  ComPtr<IEnumFilters> filters;
  graph->EnumFilters(filters.ReleaseAndGetAddressOf());
  ComPtr<IBaseFilter> f;
  while (filters->Next(1, f.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    FILTER_INFO info;
    f->QueryFilterInfo(&info);
    if (info.pGraph) info.pGraph->Release();
    names.emplace_back(info.achName);
  }
  return names;
}

// The count covers the callback's whole life, not one run. A test that runs a graph twice must
// therefore add the earlier count: with 7 samples recorded at a pause, waiting for one more means
// asking for 8.
bool waitForSamples(RecordingCallback& cb, std::size_t n) {
  return processEventsUntil([&] { return cb.count() >= n; }, 10000);
}

// The code configures the camera and gives the expected format; the name becomes the suffix of the
// generated test, so it must be unique and alphanumeric.
struct FormatCase {
  DWORD code;
  const char* name;
};

class HandBuiltGraphFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(HandBuiltGraphFormats, RunDeliversTheFormatsSamplesOnTheStreamingThreadAndStopEndsThem) {
  const DWORD code = GetParam().code;
  ScopedVirtualCameras cameras({oneFormatCamera(code, 320, 240)});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  // Set before Run so that the first sample keeps its bytes too; the checks below read contents
  // from index 0 on.
  g.callback->keepBytes = true;
  auto format = g.connectedFormat();
  ASSERT_TRUE(format);
  EXPECT_EQ(makeVideoFormat(code, 320, 240, 0).subtype, format->subtype);

  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(waitForSamples(*g.callback, 3));
  ASSERT_EQ(S_OK, g.control->Stop());
  // Stop may return only once no callback is still executing. The count is then taken and compared
  // again after 30 ms, which catches a sample delivered late by the streaming thread.
  EXPECT_EQ(0, g.callback->active.load());
  const std::size_t afterStop = g.callback->count();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(afterStop, g.callback->count()) << "a callback ran after Stop returned";

  const VideoFormat expected = makeVideoFormat(code, 320, 240, 0);
  for (const auto& s : g.callback->samples()) {
    EXPECT_NE(std::this_thread::get_id(), s.thread);
    // The buffer's size is fixed for the connection: the frame, or the largest MJPG frame.
    EXPECT_EQ(LONG(expected.imageSize), s.size);
    // A compressed frame fills only part of its buffer, so length and size differ. The length is
    // asserted first because the next two checks read bytes 0 and 1, which must be the JPEG
    // start-of-image marker.
    if (expected.compressed()) {
      ASSERT_GT(s.length, 2);
      EXPECT_LT(s.length, s.size);
      EXPECT_EQ(0xFF, s.bytes[0]);
      EXPECT_EQ(0xD8, s.bytes[1]);
    } else {
      // An uncompressed frame fills the buffer exactly: at 320 x 240 that is 115200 bytes for I420
      // and 153600 for YUY2.
      EXPECT_EQ(s.size, s.length);
    }
  }
  if (!expected.compressed()) {
    // Consecutive frames of the test picture, each whole.
    auto samples = g.callback->samples();
    // Sample i must carry counter i, starting at 0, so a lost, repeated or reordered frame fails
    // the test. If frame 2 went missing, samples[2] would read 3.
    for (std::size_t i = 0; i < samples.size(); ++i) {
      auto counter =
          readTestFrameCounter(expected, samples[i].bytes.data(), samples[i].bytes.size());
      ASSERT_TRUE(counter) << "sample " << i;
      EXPECT_EQ(i, *counter);
    }
  }
}

// Codes with the same byte layout, such as YUY2, YUNV and YUYV, are still separate cases, because
// each has to come through the connection with the subtype made from its own code.
INSTANTIATE_TEST_SUITE_P(EveryCode, HandBuiltGraphFormats,
                         ::testing::Values(FormatCase{kRgb24, "RGB24"}, FormatCase{kI420, "I420"},
                                           FormatCase{kIyuv, "IYUV"}, FormatCase{kYv12, "YV12"},
                                           FormatCase{kYuy2, "YUY2"}, FormatCase{kYunv, "YUNV"},
                                           FormatCase{kYuyv, "YUYV"}, FormatCase{kMjpg, "MJPG"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DshowGraph, BufferCallbackGetsTheValidLength) {
  ScopedVirtualCameras cameras({oneFormatCamera(kMjpg, 320, 240)});
  HandBuiltGraph g;
  // With this argument the samples come through the buffer callback, which bufferCalls counts; the
  // check after Stop proves that this path was really taken.
  ASSERT_EQ(S_OK, g.build(1));
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(waitForSamples(*g.callback, 2));
  g.control->Stop();
  EXPECT_GE(g.callback->bufferCalls.load(), 2);
  // The bound is 153600 bytes, two for each pixel. The size recorded here is the length handed to
  // the callback, and a compressed frame has to stay under that bound.
  for (const auto& s : g.callback->samples())
    EXPECT_LT(s.size, 320 * 240 * 2);
}

TEST(DshowGraph, PausedLiveSourceDeliversNothingAndResumes) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(waitForSamples(*g.callback, 1));
  // Pause can succeed with a code other than S_OK, for example S_FALSE while the transition is
  // unfinished, so the test accepts every success code and then compares the state itself.
  ASSERT_TRUE(SUCCEEDED(g.control->Pause()));
  OAFilterState state;
  g.control->GetState(0, &state);
  EXPECT_EQ(State_Paused, state);
  // Taken after Pause has returned, so samples that were delivered while pausing are already
  // included and only a later one breaks the comparison.
  const std::size_t paused = g.callback->count();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(paused, g.callback->count());
  ASSERT_EQ(S_OK, g.control->Run());
  EXPECT_TRUE(waitForSamples(*g.callback, paused + 1));
  g.control->Stop();
}

TEST(DshowGraph, FormatSetWhileStoppedIsTheOneDeliveredAfterRun) {
  VirtualCameraConfig config;
  config.framesPerSecond = 0;
  ScopedVirtualCameras cameras({config});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  ASSERT_EQ(640, g.connectedFormat()->width);  // YUY2 640 x 480 first

  auto streamConfig = g.streamConfig();
  ASSERT_TRUE(streamConfig);
  int count = 0, size = 0;
  ASSERT_EQ(S_OK, streamConfig->GetNumberOfCapabilities(&count, &size));
  int wanted = -1;
  AM_MEDIA_TYPE* mt = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps;
  // GetStreamCaps allocates a media type on each call. Types that don't match are freed at once;
  // on a match the loop condition ends the search before mt is overwritten, so the test still owns
  // the I420 type and can use it for both SetFormat calls below.
  for (int i = 0; i < count && wanted < 0; ++i) {
    ASSERT_EQ(S_OK, streamConfig->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)));
    auto f = videoFormatFromMediaType(*mt);
    if (f->compression == kI420 && f->width == 320)
      wanted = i;
    else
      DeleteMediaType(mt);
  }
  ASSERT_GE(wanted, 0);

  ASSERT_EQ(S_OK, g.control->Run());
  // A running graph refuses the change. The very same media type is accepted after Stop, which
  // shows that the refusal was about the state and not about the format.
  EXPECT_EQ(VFW_E_NOT_STOPPED, streamConfig->SetFormat(mt));
  g.control->Stop();
  ASSERT_EQ(S_OK, streamConfig->SetFormat(mt));
  DeleteMediaType(mt);

  // The new format reached the grabber's connection and the stream.
  auto connected = g.connectedFormat();
  ASSERT_TRUE(connected);
  EXPECT_EQ(MEDIASUBTYPE_I420, connected->subtype);
  EXPECT_EQ(320, connected->width);
  // GetFormat hands out a newly allocated media type that the caller frees. It is asked as well as
  // the grabber, so both ends of the connection must agree on the new format.
  AM_MEDIA_TYPE* current = nullptr;
  ASSERT_EQ(S_OK, streamConfig->GetFormat(&current));
  EXPECT_EQ(MEDIASUBTYPE_I420, current->subtype);
  DeleteMediaType(current);

  // Turned on only for the second run. Samples of the first run have the old format and no kept
  // bytes, so the loop below starts at the count taken here: with 4 earlier samples it waits for 6
  // and checks from index 4.
  g.callback->keepBytes = true;
  const std::size_t before = g.callback->count();
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(waitForSamples(*g.callback, before + 2));
  g.control->Stop();
  const VideoFormat i420 = makeVideoFormat(kI420, 320, 240, 0);
  auto samples = g.callback->samples();
  ASSERT_GT(samples.size(), before);
  for (std::size_t i = before; i < samples.size(); ++i) {
    const auto& s = samples[i];
    // The buffers must have been resized with the format: 115200 bytes for 320 x 240 I420, where
    // the earlier 640 x 480 YUY2 frame took 614400.
    EXPECT_EQ(LONG(i420.imageSize), s.size);
    EXPECT_TRUE(readTestFrameCounter(i420, s.bytes.data(), s.bytes.size()));
  }
}

TEST(DshowGraph, SetFormatRefusedDownstreamKeepsTheOldFormat) {
  VirtualCameraConfig config;
  // The camera offers both codes, so the source itself could deliver RGB24 and the refusal has to
  // come from the grabber.
  config.codes = {kYuy2, kRgb24};
  config.sizes = {{320, 240}};
  ScopedVirtualCameras cameras({config});
  HandBuiltGraph g;
  // A grabber that takes only YUY2.
  g.graph = createInstance<IGraphBuilder>(CLSID_FilterGraph);
  // The members are filled by hand instead of by build(), so that the grabber's media type is in
  // place before Connect. The helpers streamConfig() and connectedFormat() are used on them
  // afterwards.
  g.source = bindFirstDevice();
  g.grabberFilter = createInstance<IBaseFilter>(CLSID_SampleGrabber);
  g.grabberFilter.As(g.grabber);
  // Only the major type and subtype are set. The remaining fields stay zero and don't restrict the
  // frame size, so the 320 x 240 connection below still succeeds.
  AM_MEDIA_TYPE only{};
  only.majortype = MEDIATYPE_Video;
  only.subtype = MEDIASUBTYPE_YUY2;
  g.grabber->SetMediaType(&only);
  g.graph->AddFilter(g.source.Get(), u"Video Capture");
  g.graph->AddFilter(g.grabberFilter.Get(), u"Sample Grabber");
  ASSERT_EQ(S_OK, g.graph->Connect(firstPin(g.source.Get(), PINDIR_OUTPUT).Get(),
                                   firstPin(g.grabberFilter.Get(), PINDIR_INPUT).Get()));
  auto streamConfig = g.streamConfig();
  AM_MEDIA_TYPE* rgb = createVideoMediaType(makeVideoFormat(kRgb24, 320, 240, 0));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, streamConfig->SetFormat(rgb));
  DeleteMediaType(rgb);
  // The refused change must not cost the connection: the pins are still joined, with the type they
  // had before SetFormat.
  EXPECT_EQ(MEDIASUBTYPE_YUY2, g.connectedFormat()->subtype);
}

TEST(DshowGraph, GrabberWithAMediaTypeConnectsOnlyToThatFormat) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  auto source = bindFirstDevice();
  auto grabberFilter = createInstance<IBaseFilter>(CLSID_SampleGrabber);
  ComPtr<ISampleGrabber> grabber;
  grabberFilter.As(grabber);
  AM_MEDIA_TYPE rgbOnly{};
  rgbOnly.majortype = MEDIATYPE_Video;
  rgbOnly.subtype = MEDIASUBTYPE_RGB24;
  ASSERT_EQ(S_OK, grabber->SetMediaType(&rgbOnly));
  auto graph = createInstance<IGraphBuilder>(CLSID_FilterGraph);
  graph->AddFilter(source.Get(), u"Video Capture");
  graph->AddFilter(grabberFilter.Get(), u"Sample Grabber");
  // The camera has only YUY2 and the grabber takes only RGB24. Connect must report the mismatch,
  // not join the pins with another type, so the grabber has no connected type to give afterwards.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED,
            graph->Connect(firstPin(source.Get(), PINDIR_OUTPUT).Get(),
                           firstPin(grabberFilter.Get(), PINDIR_INPUT).Get()));
  AM_MEDIA_TYPE mt{};
  EXPECT_EQ(VFW_E_NOT_CONNECTED, grabber->GetConnectedMediaType(&mt));

  // Through the builder the refusal is a failure of RenderStream too.
  auto builder = createInstance<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
  builder->SetFiltergraph(graph.Get());
  auto renderer = createInstance<IBaseFilter>(CLSID_NullRenderer);
  graph->AddFilter(renderer.Get(), u"Null Renderer");
  EXPECT_TRUE(FAILED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(),
                                           grabberFilter.Get(), renderer.Get())));
}

TEST(DshowGraph, CurrentBufferFollowsBuffering) {
  ScopedVirtualCameras cameras({oneFormatCamera(kRgb24, 320, 240)});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  LONG size = 0;
  EXPECT_EQ(E_INVALIDARG, g.grabber->GetCurrentBuffer(&size, nullptr));  // buffering is off
  // Buffering alone gives nothing to read: the error changes from E_INVALIDARG to
  // VFW_E_WRONG_STATE until a sample has passed. A null buffer asks only for the size.
  ASSERT_EQ(S_OK, g.grabber->SetBufferSamples(TRUE));
  EXPECT_EQ(VFW_E_WRONG_STATE, g.grabber->GetCurrentBuffer(&size, nullptr));  // nothing yet

  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(waitForSamples(*g.callback, 1));
  g.control->Stop();
  const VideoFormat f = makeVideoFormat(kRgb24, 320, 240, 0);
  ASSERT_EQ(S_OK, g.grabber->GetCurrentBuffer(&size, nullptr));
  EXPECT_EQ(LONG(f.imageSize), size);
  // Rounds the byte count up to whole LONGs, since the interface writes through a LONG pointer:
  // 230400 bytes need 57600 elements, and 230401 would need 57601.
  std::vector<LONG> buffer((size + 3) / 4);
  // One byte too few must be refused. A separate variable is passed so that size keeps the true
  // value for the successful call that follows.
  LONG small = size - 1;
  EXPECT_EQ(E_OUTOFMEMORY, g.grabber->GetCurrentBuffer(&small, buffer.data()));
  ASSERT_EQ(S_OK, g.grabber->GetCurrentBuffer(&size, buffer.data()));
  auto counter = readTestFrameCounter(f, reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                      std::size_t(size));
  ASSERT_TRUE(counter);
  // Counters start at 0, so after 3 samples the buffer holds frame 2. The graph is already
  // stopped, so neither the count nor the buffer can move between the two reads.
  EXPECT_EQ(g.callback->count() - 1, *counter);  // the last sample that passed
}

TEST(DshowGraph, RenderStreamWithASinkConnectsSourceGrabberAndSink) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  auto graph = createInstance<IGraphBuilder>(CLSID_FilterGraph);
  auto builder = createInstance<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
  ASSERT_EQ(S_OK, builder->SetFiltergraph(graph.Get()));
  auto source = bindFirstDevice();
  auto grabber = createInstance<IBaseFilter>(CLSID_SampleGrabber);
  auto renderer = createInstance<IBaseFilter>(CLSID_NullRenderer);
  graph->AddFilter(source.Get(), u"Video Capture");
  graph->AddFilter(grabber.Get(), u"Sample Grabber");
  graph->AddFilter(renderer.Get(), u"Null Renderer");
  ASSERT_EQ(S_OK, builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(),
                                        grabber.Get(), renderer.Get()));
  // The names come in the order the filters were added. Comparing the whole list also shows that
  // RenderStream put no further filter between them.
  EXPECT_EQ((std::vector<std::u16string>{u"Video Capture", u"Sample Grabber", u"Null Renderer"}),
            filterNames(graph.Get()));
  ComPtr<IPin> peer;
  ASSERT_EQ(S_OK,
            firstPin(renderer.Get(), PINDIR_INPUT)->ConnectedTo(peer.ReleaseAndGetAddressOf()));
  PIN_INFO info;
  peer->QueryPinInfo(&info);
  // Source and sink must be joined through the grabber, so the pin facing the renderer belongs to
  // the grabber. QueryPinInfo adds a reference to pFilter, which is released on the next line.
  EXPECT_EQ(grabber.Get(), info.pFilter);
  info.pFilter->Release();
  // No output of the source's capture category is left to render.
  EXPECT_TRUE(FAILED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(),
                                           nullptr, renderer.Get())));
}

TEST(DshowGraph, RenderStreamWithoutASinkShowsVideoInAChildOfTheOwner) {
  ScopedVirtualCameras cameras({oneFormatCamera(kI420, 320, 240)});
  QWidget owner;
  owner.resize(400, 300);
  HWND ownerHandle = attachHWnd(&owner);
  auto graph = createInstance<IGraphBuilder>(CLSID_FilterGraph);
  auto builder = createInstance<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
  builder->SetFiltergraph(graph.Get());
  auto source = bindFirstDevice();
  auto grabber = createInstance<IBaseFilter>(CLSID_SampleGrabber);
  graph->AddFilter(source.Get(), u"Video Capture");
  graph->AddFilter(grabber.Get(), u"Sample Grabber");
  // With a null sink the builder creates the renderer itself, and it shows up in the graph as the
  // third name below.
  ASSERT_EQ(S_OK, builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(),
                                        grabber.Get(), nullptr));
  EXPECT_EQ((std::vector<std::u16string>{u"Video Capture", u"Sample Grabber", u"Video Renderer"}),
            filterNames(graph.Get()));

  ComPtr<IVideoWindow> window;
  ASSERT_EQ(S_OK, graph.As(window));
  // The owner is set before the position, so the coordinates that follow are relative to the
  // owner's client area and the widget must appear among the owner's direct children.
  ASSERT_EQ(S_OK, window->put_Owner(OAHWND(ownerHandle)));
  ASSERT_EQ(S_OK, window->put_WindowStyle(WS_CHILD | WS_CLIPCHILDREN));
  RECT r;
  GetClientRect(ownerHandle, &r);
  ASSERT_EQ(S_OK, window->SetWindowPosition(0, 0, r.right, r.bottom));
  ASSERT_EQ(S_OK, window->put_Visible(OATRUE));
  LONG visible = 0;
  window->get_Visible(&visible);
  EXPECT_EQ(OATRUE, visible);
  auto children = owner.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_EQ(1, children.size());
  EXPECT_EQ(QRect(0, 0, 400, 300), children[0]->geometry());

  ComPtr<IBasicVideo> basic;
  ASSERT_EQ(S_OK, graph.As(basic));
  // The video size is that of the stream, 320 x 240, and is independent of the window, which was
  // stretched to the owner's 400 x 300.
  LONG w = 0, h = 0;
  ASSERT_EQ(S_OK, basic->GetVideoSize(&w, &h));
  EXPECT_EQ(320, w);
  EXPECT_EQ(240, h);

  ComPtr<IMediaControl> control;
  graph.As(control);
  ASSERT_EQ(S_OK, control->Run());
  // The widget shows the stream: its picture stops being the black it starts with.
  QWidget* video = children[0];
  EXPECT_TRUE(processEventsUntil([&] {
    QImage shot = video->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2) != QColor(Qt::black);
  }));
  control->Stop();
  // Hidden and detached before the locals are destroyed. A QWidget deletes its children, so the
  // video widget must no longer belong to the owner when that goes.
  window->put_Visible(OAFALSE);
  window->put_Owner(0);
}

TEST(DshowGraph, NullRendererGraphHasNoVideoWindowOrVideoSize) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  ComPtr<IBasicVideo> basic;
  ASSERT_EQ(S_OK, g.graph.As(basic));
  LONG w = 7, h = 7;
  // The graph answers the query for both interfaces even without a video renderer; the failure
  // appears only when a method is called. Callers must check each call and not rely on the query.
  EXPECT_EQ(E_NOINTERFACE, basic->GetVideoSize(&w, &h));
  ComPtr<IVideoWindow> window;
  ASSERT_EQ(S_OK, g.graph.As(window));
  EXPECT_EQ(E_NOINTERFACE, window->put_Visible(OATRUE));
}

TEST(DshowGraph, FindInterfaceLooksOnTheCapturePinThenTheFilter) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  auto builder = createInstance<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
  auto source = bindFirstDevice();
  ComPtr<IAMStreamConfig> config;
  // The builder has been given no graph and the source is in none: the search starts from the
  // filter passed in. Querying the result for IPin or IBaseFilter tells which object answered.
  ASSERT_EQ(S_OK, builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(),
                                         IID_IAMStreamConfig, config.ReleaseAndGetVoidAddress()));
  ComPtr<IPin> pin;
  EXPECT_EQ(S_OK, config.As(pin)) << "the capture pin's stream configuration";

  ComPtr<IAMVfwCaptureDialogs> dialogs;
  ASSERT_EQ(S_OK,
            builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(),
                                   IID_IAMVfwCaptureDialogs, dialogs.ReleaseAndGetVoidAddress()));
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(S_OK, dialogs.As(filter));
  EXPECT_EQ(source.Get(), filter.Get());

  ComPtr<IAMStreamConfig> noCategory;
  ASSERT_EQ(S_OK, builder->FindInterface(nullptr, nullptr, source.Get(), IID_IAMStreamConfig,
                                         noCategory.ReleaseAndGetVoidAddress()));
  EXPECT_EQ(E_NOINTERFACE, noCategory.As(pin)) << "without a category the filter answers first";

  ComPtr<IUnknown> none;
  EXPECT_EQ(E_NOINTERFACE,
            builder->FindInterface(&PIN_CATEGORY_PREVIEW, nullptr, source.Get(), IID_ISampleGrabber,
                                   none.ReleaseAndGetVoidAddress()));
}

TEST(DshowGraph, LostDeviceReachesTheNotifyWindowAsAPostedMessage) {
  VirtualCameraConfig config = oneFormatCamera(kYuy2, 320, 240);
  config.lostAfterFrames = 5;
  ScopedVirtualCameras cameras({config});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  std::vector<TMessage> received;
  std::thread::id handledOn;
  // Records the thread as well as the message. The loss happens while streaming, yet the handler
  // must run on the thread that owns the window, which is why the graph posts the message.
  HWND window = AllocateHWnd([&](TMessage& m) {
    received.push_back(m);
    handledOn = std::this_thread::get_id();
  });
  ComPtr<IMediaEventEx> events;
  ASSERT_EQ(S_OK, g.graph.As(events));
  ASSERT_EQ(S_OK, events->SetNotifyWindow(OAHWND(window), WM_APP + 1, 77));

  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
  // WM_APP + 1 is 32768 + 1 = 32769, and the 77 given to SetNotifyWindow comes back in LParam. The
  // message says only that something is queued; the event itself is fetched with GetEvent.
  EXPECT_EQ(UINT(32769), received[0].Msg);
  EXPECT_EQ(WPARAM(0), received[0].WParam);
  EXPECT_EQ(LPARAM(77), received[0].LParam);
  EXPECT_EQ(std::this_thread::get_id(), handledOn);
  LONG code;
  LONG_PTR p1, p2;
  ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(EC_DEVICE_LOST, code);
  // The queue held a single event. With a timeout of 0, an empty queue gives E_ABORT at once
  // instead of waiting.
  EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(5u, g.callback->count());
  EXPECT_EQ(S_OK, g.control->Stop());

  // Withdrawn: a later event is queued but posts nothing.
  events->SetNotifyWindow(0, WM_APP + 1, 0);
  ComPtr<IMediaEventSink> sink;
  ASSERT_EQ(S_OK, g.graph.As(sink));
  sink->Notify(EC_COMPLETE, 0, 0);
  // Gives a wrongly posted message the chance to arrive; without this the unchanged count would
  // prove nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(1u, received.size());
  ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(EC_COMPLETE, code);
  DeallocateHWnd(window);
}

// A notification the window's full queue refused reaches it once the queue drains, one for the
// events queued meanwhile; none when the window was withdrawn first.
TEST(DshowGraph, AnEventRefusedByAFullQueueIsPostedOnceItDrainsUnlessTheWindowIsWithdrawn) {
  for (const bool withdrawn : {false, true}) {
    SCOPED_TRACE(withdrawn ? "withdrawn" : "kept");
    auto graph = createInstance<IGraphBuilder>(CLSID_FilterGraph);
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaEventSink> sink;
    ASSERT_EQ(S_OK, graph.As(events));
    ASSERT_EQ(S_OK, graph.As(sink));
    int notified = 0;
    int fillers = 0;
    HWND window = AllocateHWnd([&](TMessage& m) { notified += m.Msg == 32769 ? 1 : 0; });
    // A second window fills the queue, so its messages are counted apart from the notifications
    // under test.
    HWND filler = AllocateHWnd([&](TMessage&) { ++fillers; });
    ASSERT_EQ(S_OK, events->SetNotifyWindow(OAHWND(window), 32769, 0));
    int queued = 0;
    // PostMessage returns false when the queue is full, which ends the loop. The number accepted
    // tells later when all of them have been handled.
    while (PostMessage(filler, WM_USER, 0, 0))
      ++queued;
    // Both events are raised while nothing can be posted, yet the kept window must get one message
    // for the pair, not two.
    sink->Notify(EC_DEVICE_LOST, 0, 0);
    sink->Notify(EC_ERRORABORT, E_FAIL, 0);
    if (withdrawn) events->SetNotifyWindow(0, 32769, 0);
    ASSERT_TRUE(processEventsUntil([&] { return fillers == queued; }));
    // One more round after the last filler message, so that a notification posted as the queue
    // drained, or one too many, is delivered before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, withdrawn ? 0 : 1);
    LONG code;
    LONG_PTR p1, p2;
    // Withdrawing the window affects only the message. The events stay queued in either pass, and
    // the oldest comes out first.
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
    EXPECT_EQ(EC_DEVICE_LOST, code);
    DeallocateHWnd(filler);
    DeallocateHWnd(window);
  }
}

// The walk the capture layer makes to take apart what is downstream of a filter.
void removeDownstream(IGraphBuilder* graph, IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  if (filter->EnumPins(pins.ReleaseAndGetAddressOf()) != S_OK) return;
  HRESULT hr = S_OK;
  // Every call stores its result in hr, so the walk over this filter ends at the first one that
  // isn't S_OK: S_FALSE after the last pin, or VFW_E_NOT_CONNECTED at a pin without a peer.
  while (hr == S_OK) {
    ComPtr<IPin> pin, peer;
    hr = pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr);
    if (hr == S_OK) hr = pin->ConnectedTo(peer.ReleaseAndGetAddressOf());
    if (hr == S_OK) {
      PIN_INFO info;
      hr = peer->QueryPinInfo(&info);
      if (hr == S_OK) {
        // Follows only connections that lead downstream. At the grabber, the input pin's peer is
        // the source's output, and without this check the walk would turn back and remove the
        // source.
        if (info.dir == PINDIR_INPUT) {
          // Goes to the far end first, while the connections it follows still exist. For source,
          // grabber and renderer, the renderer is removed before the grabber.
          removeDownstream(graph, info.pFilter);
          // Disconnect releases one end only, so it is called for both pins, and before the filter
          // leaves the graph. The reference in info keeps the filter alive until its Release
          // below.
          graph->Disconnect(peer.Get());
          graph->Disconnect(pin.Get());
          graph->RemoveFilter(info.pFilter);
        }
        info.pFilter->Release();
      }
    }
  }
}

TEST(DshowGraph, RemoveDownstreamWalkLeavesOnlyTheSource) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(waitForSamples(*g.callback, 1));
  g.control->Stop();
  ComPtr<IMediaFilter> sourceFilter;
  ASSERT_EQ(S_OK, g.source.As(sourceFilter));
  sourceFilter->Stop();
  removeDownstream(g.graph.Get(), g.source.Get());
  EXPECT_EQ(std::vector<std::u16string>{u"Video Capture"}, filterNames(g.graph.Get()));
  ComPtr<IPin> peer;
  EXPECT_EQ(VFW_E_NOT_CONNECTED,
            firstPin(g.source.Get(), PINDIR_OUTPUT)->ConnectedTo(peer.ReleaseAndGetAddressOf()));
  FILTER_INFO info;
  // The test's own reference keeps the grabber alive after its removal. It must have forgotten
  // both graph and name; as pGraph is null, there is no reference to release here.
  g.grabberFilter->QueryFilterInfo(&info);
  EXPECT_EQ(nullptr, info.pGraph);
  EXPECT_EQ(std::u16string(), std::u16string(info.achName));
}

TEST(DshowGraph, AddFilterNamesAndDuplicates) {
  auto graph = createInstance<IGraphBuilder>(CLSID_FilterGraph);
  auto a = createInstance<IBaseFilter>(CLSID_NullRenderer);
  auto b = createInstance<IBaseFilter>(CLSID_NullRenderer);
  EXPECT_EQ(S_OK, graph->AddFilter(a.Get(), u"Null Renderer"));
  // This is a success code: the filter is added, under a name made unique by a number. Adding the
  // same object again fails on the next line, even with an unused name.
  EXPECT_EQ(VFW_S_DUPLICATE_NAME, graph->AddFilter(b.Get(), u"Null Renderer"));
  EXPECT_EQ(E_INVALIDARG, graph->AddFilter(a.Get(), u"Again"));
  EXPECT_EQ((std::vector<std::u16string>{u"Null Renderer", u"Null Renderer 0001"}),
            filterNames(graph.Get()));
  ComPtr<IBaseFilter> found;
  ASSERT_EQ(S_OK, graph->FindFilterByName(u"Null Renderer 0001", found.ReleaseAndGetAddressOf()));
  EXPECT_EQ(b.Get(), found.Get());
  EXPECT_EQ(S_OK, graph->RemoveFilter(a.Get()));
  EXPECT_EQ(VFW_E_NOT_FOUND, graph->RemoveFilter(a.Get()));
}

TEST(DshowGraph, ReleasingARunningGraphStopsItsStream) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  // Held outside the block so that the counts can still be read after every member of the graph
  // object has been released.
  ComPtr<RecordingCallback> callback;
  {
    HandBuiltGraph g;
    ASSERT_EQ(S_OK, g.build());
    callback = g.callback;
    ASSERT_EQ(S_OK, g.control->Run());
    ASSERT_TRUE(waitForSamples(*g.callback, 1));
    // The grabber keeps its callback; the graph's release must still end the stream.
  }
  const std::size_t n = callback->count();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(n, callback->count());
  EXPECT_EQ(0, callback->active.load());
}

TEST(DshowGraph, ApplicationShutdownStopsRunningGraphs) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  // The global is saved and put back after the reset, because the second TApplication lives only
  // inside this test and later tests need the first one.
  TApplication* const testApplication = Application;
  int argc = 0;
  auto application = std::make_unique<TApplication>(argc, nullptr);  // no Qt of its own
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(waitForSamples(*g.callback, 1));
  // The graph is still referenced by g at this point, so the stop checked below comes from the
  // shutdown and not from a release.
  application.reset();  // runs its shutdown hooks
  Application = testApplication;
  OAFilterState state;
  g.control->GetState(0, &state);
  EXPECT_EQ(State_Stopped, state);
  EXPECT_EQ(0, g.callback->active.load());
  const std::size_t n = g.callback->count();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(n, g.callback->count());
}

}  // namespace
