// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the capture formats: recording them sorted, listing them as text, switching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/format_text.h"
#include "capture/video_sample.h"
#include "tests/capture/video_sample_fixture.h"

namespace {

using fake_dshow::FakeCap;

// Checks how TVideoSample records a device's capture formats at the start, sorts them by size,
// lists them as text, switches between them and reports their frame rates. Callers name a format
// by its position in the sorted list, while the device knows it by its capability number; the
// tests connect the two through the fake's `appliedCap` and the logged GetStreamCaps calls.
// StartedWith() has to replace the capabilities before it starts the graph, because the list is
// built then. The texts are copied into vectors so that a whole list can be compared at once.
std::vector<String> items(const TStringList& list) {
  std::vector<String> r;
  for (int i = 0; i < list.Count(); ++i)
    r.push_back(list[i]);
  return r;
}

// A list whose clearing fails, to show that the exception does not escape from
// GetListOfVideoSizes.
class ThrowingClearList : public TStringList {
 public:
  void Clear() override { throw Exception(std::string("cannot clear")); }
};

const GUID kRGB24 = MEDIASUBTYPE_RGB24;
const GUID kYUY2 = MEDIASUBTYPE_YUY2;
const GUID kMJPG = MEDIASUBTYPE_MJPG;
const GUID kI420 = MEDIASUBTYPE_I420;

class FormatsTest : public VideoSampleFixture {
 protected:
  // The position of an entry in `caps` is its capability number on the device, which the expected
  // indices refer to.
  std::unique_ptr<TVideoSample> StartedWith(std::vector<FakeCap> caps) {
    rig_.streamConfig->caps = std::move(caps);
    return Started();
  }
  std::vector<String> Sizes(TVideoSample& vs) {
    // A fresh list for each call, so an empty result means that nothing was filled in.
    TStringList list;
    vs.GetListOfVideoSizes(&list);
    return items(list);
  }
  // The device capability each list position applies, found by switching to each in turn.
  std::vector<int> AppliedIndices(TVideoSample& vs, int count) {
    std::vector<int> r;
    for (int i = 0; i < count; ++i) {
      // An ASSERT cannot be used in a function that returns a value, so after a failed switch the
      // loop goes on and records whatever was applied last.
      EXPECT_EQ(vs.SetVideoSizeByListIndex(i), S_OK);
      r.push_back(rig_.streamConfig->appliedCap);
    }
    return r;
  }
};

TEST_F(FormatsTest, FormatsAreSortedByWidthThenHeightKeepingDeviceOrderForEqualSizes) {
  auto vs =
      StartedWith({{640, 480, kYUY2}, {320, 240, kYUY2}, {640, 360, kMJPG}, {320, 240, kMJPG}});
  // Capabilities 1 and 3 are both 320 x 240 and keep their order; 640 x 360 (2) comes before 640 x
  // 480 (0) because of its height.
  EXPECT_EQ(AppliedIndices(*vs, 4), (std::vector<int>{1, 3, 2, 0}));
  EXPECT_EQ(Sizes(*vs), (std::vector<String>{u"320*240  (YUY2)", u"320*240  (MJPG)",
                                             u"640*360  (MJPG)", u"640*480  (YUY2)"}));
}

TEST_F(FormatsTest, LongerListsSortStablyToo) {
  auto vs = StartedWith({{1920, 1080, kMJPG},
                         {160, 120, kYUY2},
                         {640, 480, kI420},
                         {640, 480, kYUY2},
                         {160, 90, kYUY2},
                         {640, 480, kMJPG}});
  // Widths first: 160 x 90 (4) and 160 x 120 (1), then the three of 640 x 480 in device order (2,
  // 3, 5), then 1920 x 1080 (0).
  EXPECT_EQ(AppliedIndices(*vs, 6), (std::vector<int>{4, 1, 2, 3, 5, 0}));
}

TEST_F(FormatsTest, FourCCTextsComeFromTheSubtype) {
  auto vs = StartedWith({{320, 240, kRGB24}, {640, 480, kYUY2}, {800, 600, MEDIASUBTYPE_RGB32}});
  std::vector<String> sizes = Sizes(*vs);
  ASSERT_EQ(sizes.size(), 3u);
  // RGB24 has a text of its own, padded with a space to four characters.
  EXPECT_EQ(sizes[0], u"320*240  (RGB )");
  EXPECT_EQ(sizes[1], u"640*480  (YUY2)");
  // Another RGB subtype: its first four bytes in memory, one character each.
  EXPECT_EQ(sizes[2], String(u"800*600  (\u007e\u00eb\u0036\u00e4)"));
}

TEST_F(FormatsTest, CapabilityThatCannotBeReadIsSkipped) {
  auto vs = StartedWith({{320, 240, kYUY2}, {640, 480, kYUY2, 0, E_FAIL}, {800, 600, kMJPG}});
  EXPECT_EQ(Sizes(*vs), (std::vector<String>{u"320*240  (YUY2)", u"800*600  (MJPG)"}));
  // The second position applies capability 2, not 1: a skipped entry must not shift the device's
  // numbers of those after it.
  EXPECT_EQ(AppliedIndices(*vs, 2), (std::vector<int>{0, 2}));
}

TEST_F(FormatsTest, NoStreamConfigLeavesTheListEmptyButTheGraphStarts) {
  // Set before the start, so the formats can never be recorded.
  rig_.builder->results.set("FindInterface", E_NOINTERFACE);
  auto vs = Started();
  EXPECT_EQ(vs->GetPlayState(), PS_Running);
  EXPECT_TRUE(Sizes(*vs).empty());
}

// A device whose capability structure is not a VIDEO_STREAM_CONFIG_CAPS (a larger one would be
// written past the caller's) gets no capability read: the list stays empty, switching fails,
// and the graph runs all the same.
TEST_F(FormatsTest, CapabilityStructureOfAnotherSizeIsNeverRead) {
  rig_.streamConfig->capsSize = sizeof(VIDEO_STREAM_CONFIG_CAPS) + 64;
  auto vs = StartedWith({{320, 240, kYUY2}, {640, 480, kMJPG}});
  EXPECT_EQ(vs->GetPlayState(), PS_Running);
  EXPECT_TRUE(Sizes(*vs).empty());
  // The log has not been cleared, so this covers the start as well as the listing.
  EXPECT_TRUE(rig_.log->callsStartingWith("config.GetStreamCaps").empty());
}

// The structure's size changes after the list was built: switching reads no capability.
TEST_F(FormatsTest, SwitchReadsNoCapabilityOfAStructureOfAnotherSize) {
  auto vs = StartedWith({{320, 240, kYUY2}});
  rig_.streamConfig->capsSize = sizeof(VIDEO_STREAM_CONFIG_CAPS) - 8;
  rig_.log->clear();
  // Position 0 is in the list, so the call gets past the index check and fails on the structure's
  // size, with E_UNEXPECTED instead of S_FALSE.
  EXPECT_EQ(vs->SetVideoSizeByListIndex(0), E_UNEXPECTED);
  EXPECT_TRUE(rig_.log->callsStartingWith("config.GetStreamCaps").empty());
  // The graph is already stopped when the size is found to differ, so it has to be run again on
  // this path too.
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"graph.Stop", "graph.Run"}));
}

// A stream configuration handed out as null with S_OK is no stream configuration, for every
// operation that asks for one.
TEST_F(FormatsTest, NullStreamConfigWithSuccessCountsAsNone) {
  // FindInterface now reports success and hands out null, so testing its result alone would lead
  // to a null pointer being used.
  rig_.builder->succeedsWithNothing = true;
  auto vs = Started();
  EXPECT_TRUE(Sizes(*vs).empty());
  std::int32_t w = 1, h = 1;
  DWORD fourcc = 7;
  EXPECT_TRUE(FAILED(vs->GetStreamInfo(w, h, fourcc)));
  // The preset 7 is still there: the failed call wrote no FourCC.
  EXPECT_EQ(fourcc, 7u);
  EXPECT_TRUE(FAILED(vs->ShowPropertyDialog_CaptureStream()));
  EXPECT_EQ(vs->GetPlayState(), PS_Running);
}

TEST(FormatTextTest, BuildsTheTextFromSizeAndFourCC) {
  TFormatInfo info;
  info.Width = 640;
  info.Height = 480;
  info.FourCC = fourCCOfSubtype(MEDIASUBTYPE_YUY2);
  EXPECT_EQ(formatInfoText(info), u"640*480  (YUY2)");
  // Negative sizes are written with their sign; the text is built without a check of the range.
  info.Width = -1;
  info.Height = -20;
  info.FourCC = {u'Y', u'U', 0, u'2'};  // ends at the first NUL
  EXPECT_EQ(formatInfoText(info), u"-1*-20  (YU)");
  info.FourCC = {0, u'A', u'B', u'C'};
  EXPECT_EQ(formatInfoText(info), u"-1*-20  ()");
}

// ---- GetListOfVideoSizes ---------------------------------------------------------------

TEST_F(FormatsTest, ListIsEmptyBeforeStartAndAfterStop) {
  auto created = Create();
  TStringList list;
  // An old entry must go even when there is nothing to list.
  list.Add(u"stale");
  created->GetListOfVideoSizes(&list);
  EXPECT_EQ(list.Count(), 0);

  auto vs = Started();
  // The rig's device has two formats unless a test replaces them.
  EXPECT_EQ(Sizes(*vs).size(), 2u);
  vs->StopVideo();
  EXPECT_TRUE(Sizes(*vs).empty());
}

TEST_F(FormatsTest, ListIsFilledWhilePausedButNotWhileStopped) {
  auto vs = Started();
  ASSERT_EQ(vs->PauseVideo(), S_OK);
  EXPECT_EQ(Sizes(*vs).size(), 2u);
  // Switching the preview off counts as stopped, unlike pausing, so the list is then empty.
  ASSERT_EQ(vs->SetPreviewState(false), S_OK);
  EXPECT_TRUE(Sizes(*vs).empty());
}

TEST_F(FormatsTest, ListThatCannotBeClearedIsLeftAlone) {
  auto vs = Started();
  ThrowingClearList list;
  list.Add(u"kept");
  vs->GetListOfVideoSizes(&list);
  // The failed clearing ends the call before anything is added, so the old entry stands alone and
  // not in front of the formats.
  EXPECT_EQ(items(list), std::vector<String>{u"kept"});
  vs->GetListOfVideoSizes(nullptr);  // nothing to fill
}

// ---- SetVideoSizeByListIndex -----------------------------------------------------------

TEST_F(FormatsTest, IndexOutsideTheListReturnsOneWithoutStoppingTheGraph) {
  auto vs = StartedWith({{640, 480, kYUY2}, {320, 240, kYUY2}});
  rig_.log->clear();
  // S_FALSE has the value 1. The valid positions are 0 and 1 here, so -1 and 2 are the nearest
  // ones outside.
  EXPECT_EQ(vs->SetVideoSizeByListIndex(-1), S_FALSE);
  EXPECT_EQ(vs->SetVideoSizeByListIndex(2), S_FALSE);
  // Not one call was logged, so the index is checked before the graph is stopped.
  EXPECT_TRUE(rig_.log->calls().empty());
  EXPECT_EQ(rig_.graph->state, State_Running);
}

TEST_F(FormatsTest, SwitchAppliesTheEntrysCapabilityAndRunsAgainWithoutRebuilding) {
  auto vs = StartedWith({{640, 480, kYUY2}, {320, 240, kMJPG}});
  ASSERT_EQ(vs->PauseVideo(), S_OK);
  std::vector<String> before = Sizes(*vs);
  rig_.log->clear();
  EXPECT_EQ(vs->SetVideoSizeByListIndex(0), S_OK);
  EXPECT_EQ(rig_.streamConfig->appliedCap, 1);  // the smallest, not the device's first
  // The format is set between Stop and Run. The stream configuration is looked up afresh, and
  // GetNumberOfCapabilities comes before GetStreamCaps because it also gives the size of the
  // structure to be read. No call that builds a graph appears.
  EXPECT_EQ(rig_.log->calls(),
            (std::vector<std::string>{"graph.Stop", "builder.FindInterface",
                                      "config.GetNumberOfCapabilities", "config.GetStreamCaps 1",
                                      "config.SetFormat 320x240", "graph.Run"}));
  // The graph was set running again, yet the play state remains the paused one from before the
  // switch.
  EXPECT_EQ(vs->GetPlayState(), PS_Paused);
  EXPECT_EQ(Sizes(*vs), before);

  std::int32_t w = 0, h = 0;
  DWORD fourcc = 0;
  EXPECT_EQ(vs->GetStreamInfo(w, h, fourcc), S_OK);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(fourcc, MAKEFOURCC('M', 'J', 'P', 'G'));
}

// One step of a switch that fails: finding the stream configuration, reading the capability or
// setting the format.
struct SwitchFailureCase {
  const char* situation;
  const char* object;  // "builder" or "config"
  const char* call;
  HRESULT hr;
};

class SwitchFailureTest : public FormatsTest,
                          public ::testing::WithParamInterface<SwitchFailureCase> {};

TEST_P(SwitchFailureTest, ReturnsTheFailureAndRunsTheGraphAgain) {
  const SwitchFailureCase& c = GetParam();
  auto vs = Started();
  // The failures are set after the start, so the list has already been built and position 0 is
  // valid.
  if (std::string(c.object) == "builder")
    rig_.builder->results.set(c.call, c.hr);
  else
    rig_.streamConfig->results.set(c.call, c.hr);
  // A capability carries a result of its own, so the failure is put on the entry as well as on the
  // call.
  if (std::string(c.call) == "GetStreamCaps") rig_.streamConfig->caps[1].result = c.hr;
  rig_.log->clear();
  EXPECT_EQ(vs->SetVideoSizeByListIndex(0), c.hr);
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"graph.Stop", "graph.Run"}));
  // Still -1, so a refused format does not count as applied.
  EXPECT_EQ(rig_.streamConfig->appliedCap, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Situations, SwitchFailureTest,
    ::testing::Values(SwitchFailureCase{"NoStreamConfig", "builder", "FindInterface", E_FAIL},
                      SwitchFailureCase{"CapsUnreadable", "config", "GetStreamCaps", E_INVALIDARG},
                      SwitchFailureCase{"FormatRefused", "config", "SetFormat",
                                        VFW_E_INVALIDMEDIATYPE}),
    [](const auto& info) { return std::string(info.param.situation); });

// ---- GetVideoSize ----------------------------------------------------------------------

// ---- GetFrameRatesByListIndex ----------------------------------------------------------

// One capability's intervals (100 ns) and the rates they give.
struct RatesCase {
  const char* what;
  // Intervals, not rates: the shortest one, `min`, gives the highest rate.
  REFERENCE_TIME min, avg, max;
  std::vector<double> rates;
};

TEST_F(FormatsTest, FrameRatesAreTheDistinctOnesOfTheFastestTheFormatsOwnAndTheSlowest) {
  // A rate is 10,000,000 divided by the interval, so 200,000 gives 50. The results come in the
  // order min, avg, max; an interval of 0 is left out, and so is a rate already listed, even if it
  // is not the previous one: 400,000, 1,000,000, 400,000 gives 25 and 10.
  const std::vector<RatesCase> cases = {
      // A V4L2 camera's discrete intervals 1/50, 1/25, 1/10 s, starting at 1/25 s.
      {"three rates", 200'000, 400'000, 1'000'000, {50, 25, 10}},
      {"the format's own is the fastest", 250'000, 250'000, 10'000'000, {40, 1}},
      {"one rate only", 400'000, 400'000, 400'000, {25}},
      {"a rate given twice is listed once", 400'000, 1'000'000, 400'000, {25, 10}},
      {"no interval given", 0, 0, 0, {}},
      {"only the format's own", 0, 333'333, 0, {10'000'000.0 / 333'333}},
  };
  for (const RatesCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The list puts 320 x 240 first: its rates are asked for at position 0.
    FakeCap big{640, 480, kYUY2};
    FakeCap small{320, 240, kMJPG};
    small.minFrameInterval = c.min;
    small.avgTimePerFrame = c.avg;
    small.maxFrameInterval = c.max;
    big.minFrameInterval = big.avgTimePerFrame = big.maxFrameInterval = 2'000'000;  // 5 fps
    // The smaller format is passed second, so list position 0 is capability 1, and mixing up the
    // two numbers would give 5 fps.
    auto vs = StartedWith({big, small});
    // An old entry shows that the rates replace the vector's contents and are not appended.
    std::vector<double> rates = {99};
    rig_.log->clear();
    EXPECT_EQ(vs->GetFrameRatesByListIndex(0, rates), S_OK);
    ASSERT_EQ(rates.size(), c.rates.size());
    for (std::size_t i = 0; i < rates.size(); ++i)
      EXPECT_DOUBLE_EQ(rates[i], c.rates[i]) << i;
    // One capability is read, the one asked for.
    EXPECT_EQ(rig_.log->callsStartingWith("config.GetStreamCaps"),
              std::vector<std::string>{"config.GetStreamCaps 1"});
    EXPECT_TRUE(rig_.log->callsStartingWith("graph.").empty()) << "the graph runs on";
    EXPECT_EQ(vs->GetFrameRatesByListIndex(1, rates), S_OK);
    EXPECT_EQ(rates, std::vector<double>{5});
  }
}

TEST_F(FormatsTest, FrameRatesOfNoFormatAreNone) {
  FakeCap cap{320, 240, kYUY2};
  cap.minFrameInterval = cap.avgTimePerFrame = cap.maxFrameInterval = 400'000;
  auto vs = StartedWith({cap});
  std::vector<double> rates = {99};
  // S_FALSE, as for a switch to such a position, and the old contents are removed as well.
  EXPECT_EQ(vs->GetFrameRatesByListIndex(-1, rates), S_FALSE);
  EXPECT_TRUE(rates.empty());
  rates = {99};
  EXPECT_EQ(vs->GetFrameRatesByListIndex(1, rates), S_FALSE);
  EXPECT_TRUE(rates.empty());
  // A capability structure of another size is not read.
  rig_.streamConfig->capsSize = sizeof(VIDEO_STREAM_CONFIG_CAPS) + 8;
  rig_.log->clear();
  EXPECT_EQ(vs->GetFrameRatesByListIndex(0, rates), E_UNEXPECTED);
  EXPECT_TRUE(rig_.log->callsStartingWith("config.GetStreamCaps").empty());
  // The right size is restored, so that the next failure can only come from the capability itself.
  rig_.streamConfig->capsSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  // The capability cannot be read any more: its failure, and no rate.
  rig_.streamConfig->caps[0].result = E_FAIL;
  rates = {99};
  EXPECT_EQ(vs->GetFrameRatesByListIndex(0, rates), E_FAIL);
  EXPECT_TRUE(rates.empty());
  // Readable again, so the S_FALSE below is due to the stop and not to this entry.
  rig_.streamConfig->caps[0].result = S_OK;
  // Stopped: no list, no rates.
  vs->StopVideo();
  rates = {99};
  EXPECT_EQ(vs->GetFrameRatesByListIndex(0, rates), S_FALSE);
  EXPECT_TRUE(rates.empty());
}

TEST_F(FormatsTest, VideoSizeComesFromTheGraphsBasicVideo) {
  auto vs = Started();
  rig_.graph->videoWidth = 720;
  rig_.graph->videoHeight = 576;
  LONG w = -1, h = -1;
  vs->GetVideoSize(w, h);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 576);

  // Hidden while the graph runs: the sizes change to 0, so the interface is asked for at the time
  // of the call, and the earlier 720 x 576 is not kept.
  rig_.graph->hide(IID_IBasicVideo);
  vs->GetVideoSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

}  // namespace
