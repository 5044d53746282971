// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the capture format page with the virtual camera: its lists, a choice made in code,
// the frame rates offered and the interval Apply sets.
#include "platform/dshow/pages/video_format_page.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStringList>
#include <QWidget>

#include "platform/dshow/device/capture_filter.h"
#include "tests/support/fake_dshow.h"
#include "tests/support/virtual_camera_graph.h"

namespace {

// The page, activated for the capture pin of a virtual camera's filter.
class VideoFormatPageTest : public ::testing::Test {
 protected:
  void open(const VirtualCameraConfig& config) {
    filter_ = makeComObject<CaptureFilter>(openVirtualCamera(config));
    pin_ = firstPin(filter_.Get(), PINDIR_OUTPUT);
    page_ = createInstance<IPropertyPage>(CLSID_VideoFormatPage);
    IUnknown* objects[] = {pin_.Get()};
    ASSERT_EQ(S_OK, page_->SetObjects(1, objects));
    ASSERT_EQ(S_OK, page_->Activate(&host_));
    format_ = host_.findChild<QComboBox*>("Format");
    size_ = host_.findChild<QComboBox*>("Size");
    rate_ = host_.findChild<QComboBox*>("Frame rate");
    ASSERT_TRUE(format_ && size_ && rate_);
  }

  void TearDown() override {
    if (!page_) return;
    page_->Deactivate();
    page_->SetObjects(0, nullptr);
  }

  static QStringList items(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
      list << combo->itemText(i);
    return list;
  }

  VideoFormat current() { return filter_->source().currentFormat(); }

  QWidget host_;
  ComPtr<CaptureFilter> filter_;
  ComPtr<IPin> pin_;
  ComPtr<IPropertyPage> page_;
  QComboBox* format_ = nullptr;
  QComboBox* size_ = nullptr;
  QComboBox* rate_ = nullptr;
};

TEST_F(VideoFormatPageTest, ListsEachFormatWithItsSizesAndSetsTheChosenCapability) {
  VirtualCameraConfig config;
  config.codes = {kYuy2, kMjpg};
  config.sizes = {{320, 240}, {640, 480}};
  open(config);
  PROPPAGEINFO info;
  ASSERT_EQ(S_OK, page_->GetPageInfo(&info));
  EXPECT_EQ(u"Capture Format", info.pszTitle);
  EXPECT_EQ((QStringList{"YUY2", "MJPG"}), items(format_));
  EXPECT_EQ("YUY2", format_->currentText());
  EXPECT_EQ((QStringList{"320 x 240", "640 x 480"}), items(size_));
  EXPECT_EQ("320 x 240", size_->currentText());
  EXPECT_EQ(S_FALSE, page_->IsPageDirty());

  // Chosen in code (as the keyboard does) counts as much as a choice with the mouse.
  format_->setCurrentIndex(1);
  size_->setCurrentIndex(1);
  EXPECT_EQ(S_OK, page_->IsPageDirty());
  ASSERT_EQ(S_OK, page_->Apply());
  EXPECT_EQ(S_FALSE, page_->IsPageDirty());
  ComPtr<IAMStreamConfig> config2;
  ASSERT_EQ(S_OK, pin_.As(config2));
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(S_OK, config2->GetFormat(&mt));
  EXPECT_EQ(MEDIASUBTYPE_MJPG, mt->subtype);
  EXPECT_EQ(640, videoFormatFromMediaType(*mt)->width);
  DeleteMediaType(mt);
}

TEST_F(VideoFormatPageTest, OffersTheRatesOfTheChosenSizeAndAppliesTheChosenOne) {
  open(oneFormatCamera(kYuy2, 320, 240, 30));
  // The camera's own 30 down to the slowest it takes, one per second.
  EXPECT_EQ((QStringList{"30 fps", "25 fps", "24 fps", "20 fps", "15 fps", "12.5 fps", "10 fps",
                         "7.5 fps", "5 fps", "2 fps", "1 fps"}),
            items(rate_));
  EXPECT_EQ("30 fps", rate_->currentText());
  rate_->setCurrentIndex(4);
  EXPECT_EQ(S_OK, page_->IsPageDirty());
  ASSERT_EQ(S_OK, page_->Apply());
  EXPECT_EQ(666667, current().frameInterval);
  EXPECT_EQ(320, current().width);
}

TEST_F(VideoFormatPageTest, ACameraWithoutAFrameRateOffersNoChoiceOfRate) {
  open(oneFormatCamera(kYuy2, 320, 240, 0));
  EXPECT_EQ(QStringList{"as the device sends"}, items(rate_));
  EXPECT_EQ(S_FALSE, page_->IsPageDirty());
}

// A stream configuration whose capability structure has another size than a
// VIDEO_STREAM_CONFIG_CAPS: the page reads none (a larger one would be written past its own),
// where the same capabilities of the right size are listed.
class VideoFormatPageCapsSizeTest : public ::testing::TestWithParam<int> {};

TEST_P(VideoFormatPageCapsSizeTest, ReadsCapabilitiesOnlyOfTheStructuresOwnSize) {
  auto log = std::make_shared<fake_dshow::CallLog>();
  auto config = makeComObject<fake_dshow::FakeStreamConfig>(log);
  config->caps = {{320, 240, MEDIASUBTYPE_YUY2}, {640, 480, MEDIASUBTYPE_YUY2}};
  config->capsSize = int(sizeof(VIDEO_STREAM_CONFIG_CAPS)) + GetParam();
  auto page = createInstance<IPropertyPage>(CLSID_VideoFormatPage);
  IUnknown* objects[] = {config.Get()};
  ASSERT_EQ(S_OK, page->SetObjects(1, objects));
  QWidget host;
  ASSERT_EQ(S_OK, page->Activate(&host));
  const auto* format = host.findChild<QComboBox*>("Format");
  ASSERT_TRUE(format);
  const bool read = GetParam() == 0;
  EXPECT_EQ(read ? 1 : 0, format->count());
  EXPECT_EQ(read, !log->callsStartingWith("config.GetStreamCaps").empty());
  page->Deactivate();
  page->SetObjects(0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(SizeDifference, VideoFormatPageCapsSizeTest, ::testing::Values(0, 64, -8));

}  // namespace
