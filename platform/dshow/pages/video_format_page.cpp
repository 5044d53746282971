// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The capture format page: format, size and frame rate through IAMStreamConfig.
#include "platform/dshow/pages/video_format_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dshow/pages/property_page.h"
#include "platform/dshow/video_format.h"

namespace {

// Rates offered between a capability's fastest and slowest, besides those two.
constexpr double kCommonRates[] = {60, 50, 30, 25, 24, 20, 15, 12.5, 10, 7.5, 5, 2, 1};

// Converts a rate to a frame time in 100 ns units, rounded to the nearest: 30 fps gives 333333 and
// 24 fps gives 416667.
REFERENCE_TIME intervalOfRate(double fps) {
  return REFERENCE_TIME(std::llround(double(kReferenceTimePerSecond) / fps));
}

// The interval must not be 0. fillRates calls this with positive intervals alone, having returned
// early for a capability whose minInterval is not positive.
double rateOfInterval(REFERENCE_TIME interval) {
  return double(kReferenceTimePerSecond) / double(interval);
}

struct Capability {
  // The device's own number for the capability, which GetStreamCaps needs again in Apply. It can
  // differ from the position in caps_, since readCapabilities skips entries it cannot decode.
  int index = 0;
  VideoFormat format;
  // The shortest frame time is the fastest rate, and maxInterval is the slowest.
  REFERENCE_TIME minInterval = 0;
  REFERENCE_TIME maxInterval = 0;
};

// Thread-bound to the user-interface thread.
class VideoFormatPage final : public PropertyPage<IAMStreamConfig> {
 public:
  VideoFormatPage() : PropertyPage(u"Capture Format") {}

  // Fetches the chosen capability's media type afresh, patches the frame time into it and hands it
  // to SetFormat. The page stays dirty on failure, so a later Apply tries again.
  HRESULT Apply() override {
    if (!object() || !size_ || !rate_) return E_UNEXPECTED;
    if (!dirty()) return S_OK;
    const Capability* cap = chosen();
    if (!cap) return E_UNEXPECTED;
    VIDEO_STREAM_CONFIG_CAPS caps;
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = object()->GetStreamCaps(cap->index, &mt, reinterpret_cast<BYTE*>(&caps));
    if (hr == S_OK && mt && mt->pbFormat && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const REFERENCE_TIME interval = rate_->currentData().toLongLong();
      // An interval of 0 is the "as the device sends" entry, which leaves the media type's own
      // frame time in place. The copy goes by byte offset, which also fits a VIDEOINFOHEADER2, as
      // its leading fields up to AvgTimePerFrame are the same.
      if (interval > 0)
        std::memcpy(mt->pbFormat + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), &interval,
                    sizeof(interval));
      // From here hr is SetFormat's result, so a refused format reaches the caller.
      hr = object()->SetFormat(mt);
    } else if (SUCCEEDED(hr)) {
      // Covers a success code without a usable type, such as S_FALSE for an index past the end or
      // a format block too short to hold the header.
      hr = E_UNEXPECTED;
    }
    DeleteMediaType(mt);
    if (SUCCEEDED(hr)) setDirty(false);
    return hr;
  }

 private:
  void createWidgets(QWidget* parent) override {
    readCapabilities();
    auto* form = new QFormLayout(parent);
    format_ = new QComboBox(parent);
    format_->setObjectName(QStringLiteral("Format"));
    size_ = new QComboBox(parent);
    size_->setObjectName(QStringLiteral("Size"));
    rate_ = new QComboBox(parent);
    rate_->setObjectName(QStringLiteral("Frame rate"));
    form->addRow(QStringLiteral("Format"), format_);
    form->addRow(QStringLiteral("Size"), size_);
    form->addRow(QStringLiteral("Frame rate"), rate_);

    // Stays default-constructed when the device gives no readable format; the lists then fall back
    // to their first entries.
    VideoFormat current;
    AM_MEDIA_TYPE* mt = nullptr;
    if (SUCCEEDED(object()->GetFormat(&mt)) && mt) {
      if (auto f = videoFormatFromMediaType(*mt)) current = *f;
    }
    DeleteMediaType(mt);

    for (const Capability& c : caps_) {
      const QString code = QString::fromStdString(formatCodeName(c.format));
      // Several capabilities share one format, so each code name is added once. The compression
      // code is kept as a 64-bit number, so a DWORD with its top bit set does not turn negative.
      if (format_->findText(code) < 0) format_->addItem(code, qlonglong(c.format.compression));
    }
    // findData gives -1 for a format not in the list, which max turns into the first entry.
    format_->setCurrentIndex(std::max(0, format_->findData(qlonglong(current.compression))));
    // Sizes must be filled before rates, because fillRates looks up its capability through the
    // selected size.
    fillSizes(&current);
    fillRates(current.frameInterval);

    // Any change of a choice, by the user or by code, makes the page dirty; the lists below
    // the changed one are refilled for it (the refills themselves emit nothing).
    QObject::connect(format_, &QComboBox::currentIndexChanged, format_, [this] {
      // fillSizes blocks the size list's signals, so the size handler does not run and the rates
      // have to be refilled here.
      fillSizes(nullptr);
      fillRates(0);
      setDirty(true);
    });
    QObject::connect(size_, &QComboBox::currentIndexChanged, size_, [this] {
      fillRates(0);
      setDirty(true);
    });
    QObject::connect(rate_, &QComboBox::currentIndexChanged, rate_, [this] { setDirty(true); });
  }

  // Apply checks these pointers and returns E_UNEXPECTED once they are null.
  void dropWidgets() override { format_ = size_ = rate_ = nullptr; }

  void readCapabilities() {
    caps_.clear();
    int count = 0, size = 0;
    if (FAILED(object()->GetNumberOfCapabilities(&count, &size))) return;
    // Each capability is read into a VIDEO_STREAM_CONFIG_CAPS on the stack: an object that
    // describes them with a structure of another size gets none read.
    if (size != int(sizeof(VIDEO_STREAM_CONFIG_CAPS))) return;
    for (int i = 0; i < count; ++i) {
      VIDEO_STREAM_CONFIG_CAPS scc;
      AM_MEDIA_TYPE* mt = nullptr;
      if (object()->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&scc)) == S_OK && mt) {
        if (auto f = videoFormatFromMediaType(*mt))
          caps_.push_back({i, *f, scc.MinFrameInterval, scc.MaxFrameInterval});
      }
      DeleteMediaType(mt);
    }
  }

  // The capabilities of the chosen format; `current` selects its size, else the first.
  void fillSizes(const VideoFormat* current) {
    // Clearing and refilling would otherwise emit currentIndexChanged, running the size handler
    // against a half-filled list.
    const QSignalBlocker block(size_.data());
    size_->clear();
    const DWORD code = DWORD(format_->currentData().toLongLong());
    for (const Capability& c : caps_) {
      if (c.format.compression != code) continue;
      // The first item added to an empty combo box becomes current by itself, which gives the
      // default when no size matches. The item's data is the device index that chosen() looks up.
      size_->addItem(QStringLiteral("%1 x %2").arg(c.format.width).arg(c.format.height), c.index);
      if (current && current->compression == code && current->sameFrames(c.format))
        size_->setCurrentIndex(size_->count() - 1);
    }
  }

  // Null when caps_ is empty, where the missing item data reads as 0 and matches nothing.
  const Capability* chosen() const {
    const int index = size_->currentData().toInt();
    for (const Capability& c : caps_)
      if (c.index == index) return &c;
    return nullptr;
  }

  // The chosen capability's rates, fastest first; selects the one nearest `interval`, or the
  // capability's own when `interval` is 0.
  void fillRates(REFERENCE_TIME interval) {
    const QSignalBlocker block(rate_.data());
    rate_->clear();
    const Capability* cap = chosen();
    if (!cap) return;
    if (cap->minInterval <= 0) {
      rate_->addItem(QStringLiteral("as the device sends"), qlonglong(0));
      return;
    }
    // The fastest rate goes first and kCommonRates runs downwards, so the intervals come out
    // ascending.
    std::vector<REFERENCE_TIME> intervals = {cap->minInterval};
    for (double fps : kCommonRates) {
      const REFERENCE_TIME i = intervalOfRate(fps);
      // Both bounds are strict, so the end rates are not listed twice. For 333333 to 2000000 (30
      // to 5 fps), this adds 25, 24, 20, 15, 12.5, 10 and 7.5 fps between the two ends.
      if (i > cap->minInterval && i < cap->maxInterval) intervals.push_back(i);
    }
    if (cap->maxInterval > cap->minInterval) intervals.push_back(cap->maxInterval);
    if (interval <= 0) interval = cap->format.frameInterval;
    int best = 0;
    for (std::size_t k = 0; k < intervals.size(); ++k) {
      // Four significant digits hide the rounding of the interval: 333333 shows as 30 and 333667
      // as 29.97.
      rate_->addItem(QStringLiteral("%1 fps").arg(rateOfInterval(intervals[k]), 0, 'g', 4),
                     qlonglong(intervals[k]));
      // The strict comparison keeps the earlier, faster rate when two are equally near.
      if (std::llabs(intervals[k] - interval) < std::llabs(intervals[std::size_t(best)] - interval))
        best = int(k);
    }
    rate_->setCurrentIndex(best);
  }

  std::vector<Capability> caps_;
  QPointer<QComboBox> format_;
  QPointer<QComboBox> size_;
  QPointer<QComboBox> rate_;
};

}  // namespace

HRESULT createVideoFormatPage(REFIID riid, void** ppv) {
  return makeComObject<VideoFormatPage>()->QueryInterface(riid, ppv);
}
