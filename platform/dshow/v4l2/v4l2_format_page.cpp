// The format page of V4L2 devices: format, size and frame rate through IAMStreamConfig.
#include <QComboBox>
#include <QFormLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/com/com_api.h"
#include "platform/com/com_object.h"
#include "platform/dshow/dshow_interfaces.h"
#include "platform/dshow/v4l2/v4l2_property_pages.h"
#include "platform/dshow/video_format.h"

namespace {

// Rates offered between a capability's fastest and slowest, besides those two.
constexpr double kCommonRates[] = {60, 50, 30, 25, 24, 20, 15, 12.5, 10, 7.5, 5, 2, 1};

// Rounds to the nearest 100-nanosecond unit: 30 fps gives 333333 and 24 fps gives 416667. `fps`
// must not be zero; the entries of kCommonRates are what is passed in.
REFERENCE_TIME intervalOfRate(double fps) {
  return REFERENCE_TIME(std::llround(double(kReferenceTimePerSecond) / fps));
}

// `interval` must not be zero. fillRates calls this only after it has found minInterval above 0,
// and every interval it collects is at least that long.
double rateOfInterval(REFERENCE_TIME interval) {
  return double(kReferenceTimePerSecond) / double(interval);
}

// `index` is the position in the list of IAMStreamConfig, not in caps_. The two differ once
// readCapabilities has skipped an entry, and GetStreamCaps needs the former.
struct Capability {
  int index = 0;
  VideoFormat format;
  REFERENCE_TIME minInterval = 0;
  REFERENCE_TIME maxInterval = 0;
};

// Thread-bound to the user-interface thread.
class V4l2FormatPage : public ComObject<IPropertyPage> {
 public:
  // The earlier object is let go first, so a count of 0 or a failure does not leave the page
  // working on the old pin. Only the first object is used.
  HRESULT SetObjects(ULONG count, IUnknown** objects) override {
    config_ = nullptr;
    if (count == 0) return S_OK;
    if (!objects || !objects[0]) return E_POINTER;
    return objects[0]->QueryInterface(IID_IAMStreamConfig, config_.ReleaseAndGetVoidAddress());
  }

  HRESULT GetPageInfo(PROPPAGEINFO* info) override {
    if (!info) return E_POINTER;
    info->pszTitle = u"Capture Format";
    return S_OK;
  }

  HRESULT Activate(QWidget* parent) override {
    if (!parent) return E_POINTER;
    if (!config_) return E_UNEXPECTED;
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

    // When the format cannot be read, `current` keeps its default values, and the boxes fall back
    // to their first entries where nothing matches.
    VideoFormat current;
    AM_MEDIA_TYPE* mt = nullptr;
    if (SUCCEEDED(config_->GetFormat(&mt)) && mt) {
      if (auto f = videoFormatFromMediaType(*mt)) current = *f;
    }
    DeleteMediaType(mt);

    // Capabilities that share a code name become one entry. Its data is the compression code, by
    // which fillSizes picks the capabilities to list.
    for (const Capability& c : caps_) {
      const QString code = QString::fromStdString(formatCodeName(c.format));
      if (format_->findText(code) < 0) format_->addItem(code, qlonglong(c.format.compression));
    }
    // findData returns -1 when the current format is not listed; max turns that into the first
    // entry.
    format_->setCurrentIndex(std::max(0, format_->findData(qlonglong(current.compression))));
    // Sizes come before rates, because fillRates finds its capability through the entry selected
    // in size_.
    fillSizes(&current);
    fillRates(current.frameInterval);
    dirty_ = false;

    // `activated` is sent for a choice of the user and not for changes made by code, so filling
    // the boxes does not make the page dirty. A new format starts at its first size and at that
    // capability's own rate.
    QObject::connect(format_, &QComboBox::activated, format_, [this] {
      fillSizes(nullptr);
      fillRates(0);
      dirty_ = true;
    });
    QObject::connect(size_, &QComboBox::activated, size_, [this] {
      fillRates(0);
      dirty_ = true;
    });
    QObject::connect(rate_, &QComboBox::activated, rate_, [this] { dirty_ = true; });
    return S_OK;
  }

  HRESULT Deactivate() override {
    // The boxes belong to the parent widget, so only the pointers are dropped. Until the next
    // Activate, Apply then answers E_UNEXPECTED.
    format_ = size_ = rate_ = nullptr;
    return S_OK;
  }

  HRESULT IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }

  // Takes a new copy of the chosen capability's media type and changes nothing in it but the frame
  // interval, so the rest of the format block stays as the source gave it. After a failure dirty_
  // stays set and Apply can be tried again.
  HRESULT Apply() override {
    if (!config_ || !size_ || !rate_) return E_UNEXPECTED;
    if (!dirty_) return S_OK;
    const Capability* cap = chosen();
    if (!cap) return E_UNEXPECTED;
    VIDEO_STREAM_CONFIG_CAPS caps;
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = config_->GetStreamCaps(cap->index, &mt, reinterpret_cast<BYTE*>(&caps));
    // GetStreamCaps can answer S_FALSE, which counts as success but brings no usable type; the
    // branch below turns that into an error. The size check keeps the write of the interval inside
    // the format block.
    if (hr == S_OK && mt && mt->pbFormat && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const REFERENCE_TIME interval = rate_->currentData().toLongLong();
      // 0 stands for "as the device sends": the capability's own interval is left in place.
      if (interval > 0)
        std::memcpy(mt->pbFormat + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), &interval,
                    sizeof(interval));
      hr = config_->SetFormat(mt);
    } else if (SUCCEEDED(hr)) {
      hr = E_UNEXPECTED;
    }
    DeleteMediaType(mt);
    if (SUCCEEDED(hr)) dirty_ = false;
    return hr;
  }

 private:
  void readCapabilities() {
    caps_.clear();
    int count = 0, size = 0;
    // caps_ stays empty after a failure, so the boxes have no entries and chosen() finds nothing.
    if (FAILED(config_->GetNumberOfCapabilities(&count, &size))) return;
    for (int i = 0; i < count; ++i) {
      VIDEO_STREAM_CONFIG_CAPS scc;
      AM_MEDIA_TYPE* mt = nullptr;
      if (config_->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&scc)) == S_OK && mt) {
        if (auto f = videoFormatFromMediaType(*mt))
          caps_.push_back({i, *f, scc.MinFrameInterval, scc.MaxFrameInterval});
      }
      DeleteMediaType(mt);
    }
  }

  // The capabilities of the chosen format; `current` selects its size, else the first.
  void fillSizes(const VideoFormat* current) {
    const QSignalBlocker block(size_.data());
    size_->clear();
    const DWORD code = DWORD(format_->currentData().toLongLong());
    for (const Capability& c : caps_) {
      if (c.format.compression != code) continue;
      // The entry carries the capability's index, not its size, so two capabilities of one size
      // are two entries that chosen() can tell apart. If several match `current`, the last one
      // ends up selected.
      size_->addItem(QStringLiteral("%1 x %2").arg(c.format.width).arg(c.format.height), c.index);
      if (current && current->compression == code && current->sameFrames(c.format))
        size_->setCurrentIndex(size_->count() - 1);
    }
  }

  // Searches by index because positions in caps_ may differ from it. The pointer goes into caps_
  // and is good until readCapabilities fills that again.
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
    std::vector<REFERENCE_TIME> intervals = {cap->minInterval};
    for (double fps : kCommonRates) {
      const REFERENCE_TIME i = intervalOfRate(fps);
      // Both ends are left out here and added on their own, so neither appears twice. For 333333
      // to 2000000, the rates 30 and 5 equal the ends and are skipped, while 25 to 7.5 are added
      // between them. kCommonRates falls, so the intervals rise.
      if (i > cap->minInterval && i < cap->maxInterval) intervals.push_back(i);
    }
    if (cap->maxInterval > cap->minInterval) intervals.push_back(cap->maxInterval);
    if (interval <= 0) interval = cap->format.frameInterval;
    int best = 0;
    for (std::size_t k = 0; k < intervals.size(); ++k) {
      rate_->addItem(QStringLiteral("%1 fps").arg(rateOfInterval(intervals[k]), 0, 'g', 4),
                     qlonglong(intervals[k]));
      // The strict comparison keeps the faster rate on a tie. An interval of 350000 is 16667 away
      // from 333333 and 50000 away from 400000, so 30 fps is selected.
      if (std::llabs(intervals[k] - interval) < std::llabs(intervals[std::size_t(best)] - interval))
        best = int(k);
    }
    rate_->setCurrentIndex(best);
  }

  ComPtr<IAMStreamConfig> config_;
  std::vector<Capability> caps_;
  QPointer<QComboBox> format_;
  QPointer<QComboBox> size_;
  QPointer<QComboBox> rate_;
  bool dirty_ = false;
};

}  // namespace

HRESULT createV4l2FormatPage(REFIID riid, void** ppv) {
  return makeComObject<V4l2FormatPage>()->QueryInterface(riid, ppv);
}
