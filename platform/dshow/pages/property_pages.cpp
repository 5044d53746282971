// The image controls page and the capture format page.
#include "platform/dshow/pages/property_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <vector>

#include "platform/com/com_api.h"
#include "platform/com/com_object.h"
#include "platform/dshow/video_format.h"

namespace {

// Two property pages for a capture device, one for its image adjustments through IAMVideoProcAmp
// and one for its capture format through IAMStreamConfig. Both follow the same order of calls:
// SetObjects takes the interface, Activate reads the device and builds widgets inside the parent,
// and Apply writes back. User changes are only noted in the page, by a flag per row or one for the
// whole page, so the device keeps its settings until Apply. registerVideoPropertyPages makes both
// classes available to CoCreateInstance.
const char16_t* const kProcAmpNames[] = {
    u"Brightness",   u"Contrast",      u"Hue",
    u"Saturation",   u"Sharpness",     u"Gamma",
    u"Color Enable", u"White Balance", u"Backlight Compensation",
    u"Gain"};

QString text(const char16_t* s) {
  return QString::fromUtf16(s);
}

// One slider per amplifier property the device answers, with an "Auto" box where the
// property has an automatic mode. Thread-bound to the user-interface thread.
class VideoControlsPage : public ComObject<IPropertyPage> {
 public:
  // The old interface and rows go first, so after a count of 0 or a failed query the page has no
  // object and Activate answers E_UNEXPECTED.
  HRESULT SetObjects(ULONG count, IUnknown** objects) override {
    amp_ = nullptr;
    rows_.clear();
    if (count == 0) return S_OK;
    if (!objects || !objects[0]) return E_POINTER;
    return objects[0]->QueryInterface(IID_IAMVideoProcAmp, amp_.ReleaseAndGetVoidAddress());
  }

  HRESULT GetPageInfo(PROPPAGEINFO* info) override {
    if (!info) return E_POINTER;
    info->pszTitle = u"Image Controls";
    return S_OK;
  }

  HRESULT Activate(QWidget* parent) override {
    if (!parent) return E_POINTER;
    if (!amp_) return E_UNEXPECTED;
    rows_.clear();
    auto* form = new QFormLayout(parent);
    // The position in kProcAmpNames is also the property number passed to the device, so the names
    // must stay in the order of the VideoProcAmp properties.
    for (LONG p = 0; p < LONG(std::size(kProcAmpNames)); ++p) {
      Row row;
      row.property = p;
      LONG min, max, step, def, caps;
      // A property without a range or a readable value gets no row, so a row's index can differ
      // from its property number: if property 2 is skipped, property 3 sits in row 2.
      if (amp_->GetRange(p, &min, &max, &step, &def, &caps) != S_OK) continue;
      if (FAILED(amp_->Get(p, &row.value, &row.flags))) continue;
      auto* line = new QWidget(parent);
      auto* box = new QHBoxLayout(line);
      box->setContentsMargins(0, 0, 0, 0);
      row.slider = new QSlider(Qt::Horizontal, line);
      row.slider->setObjectName(text(kProcAmpNames[p]));
      row.slider->setRange(min, max);
      row.slider->setSingleStep(std::max<LONG>(step, 1));
      // Set before valueChanged is connected, so showing the device's value does not mark the row
      // dirty.
      row.slider->setValue(row.value);
      row.slider->setEnabled(caps & VideoProcAmp_Flags_Manual);
      box->addWidget(row.slider, 1);
      auto* value = new QLabel(QString::number(row.value), line);
      box->addWidget(value);
      if (caps & VideoProcAmp_Flags_Auto) {
        row.autoBox = new QCheckBox(QStringLiteral("Auto"), line);
        row.autoBox->setObjectName(text(kProcAmpNames[p]) + QStringLiteral(" Auto"));
        row.autoBox->setChecked(row.flags & VideoProcAmp_Flags_Auto);
        // Without a manual mode there is nothing to switch to, so the box shows the automatic mode
        // but cannot be changed.
        row.autoBox->setEnabled(caps & VideoProcAmp_Flags_Manual);
        box->addWidget(row.autoBox);
      }
      form->addRow(text(kProcAmpNames[p]), line);
      rows_.push_back(row);
      // The handlers keep an index rather than a pointer to the row, because later push_back calls
      // may move the rows in memory.
      const std::size_t index = rows_.size() - 1;
      QObject::connect(row.slider, &QSlider::valueChanged, line, [this, index, value](int v) {
        rows_[index].value = v;
        rows_[index].dirty = true;
        value->setNum(v);
      });
      if (row.autoBox)
        QObject::connect(row.autoBox, &QCheckBox::toggled, line, [this, index](bool on) {
          // Set takes value and flags together, so toggling the box also sends the value the row
          // holds, last read or last dragged.
          rows_[index].flags = on ? VideoProcAmp_Flags_Auto : VideoProcAmp_Flags_Manual;
          rows_[index].dirty = true;
        });
    }
    return S_OK;
  }

  HRESULT Deactivate() override {
    rows_.clear();
    return S_OK;
  }

  HRESULT IsPageDirty() override {
    for (const Row& r : rows_)
      if (r.dirty) return S_OK;
    return S_FALSE;
  }

  HRESULT Apply() override {
    if (!amp_) return E_UNEXPECTED;
    HRESULT result = S_OK;
    // A property that fails does not stop the rest: each dirty row is tried, and the first error
    // is the one returned.
    for (Row& r : rows_) {
      if (!r.dirty) continue;
      HRESULT hr = amp_->Set(r.property, r.value, r.flags);
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      r.dirty = false;
    }
    return result;
  }

 private:
  struct Row {
    LONG property = 0;
    LONG value = 0;
    LONG flags = 0;
    bool dirty = false;
    // The widgets belong to the page's parent; QPointer turns null when Qt deletes them.
    QPointer<QSlider> slider;
    QPointer<QCheckBox> autoBox;
  };
  ComPtr<IAMVideoProcAmp> amp_;
  std::vector<Row> rows_;
};

// A list of the capture formats; Apply sets the chosen one (the graph must be stopped, as the
// capture layer does while this page is open). Thread-bound to the user-interface thread.
class VideoFormatPage : public ComObject<IPropertyPage> {
 public:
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
    dirty_ = false;
    auto* form = new QFormLayout(parent);
    combo_ = new QComboBox(parent);
    combo_->setObjectName(QStringLiteral("Format"));
    form->addRow(QStringLiteral("Format"), combo_);

    // Stays empty when the current format cannot be read or parsed; no entry is then preselected
    // by comparison.
    std::optional<VideoFormat> current;
    AM_MEDIA_TYPE* mt = nullptr;
    if (SUCCEEDED(config_->GetFormat(&mt)) && mt) current = videoFormatFromMediaType(*mt);
    DeleteMediaType(mt);

    int count = 0, size = 0;
    config_->GetNumberOfCapabilities(&count, &size);
    for (int i = 0; i < count; ++i) {
      VIDEO_STREAM_CONFIG_CAPS caps;
      AM_MEDIA_TYPE* capType = nullptr;
      if (config_->GetStreamCaps(i, &capType, reinterpret_cast<BYTE*>(&caps)) != S_OK) continue;
      // Capabilities that do not parse as a video format are not listed, but their media type is
      // still freed below.
      if (auto f = videoFormatFromMediaType(*capType)) {
        QString text = QStringLiteral("%1 x %2  %3")
                           .arg(f->width)
                           .arg(f->height)
                           .arg(QString::fromStdString(formatCodeName(*f)));
        // The interval is in 100 ns units, so 333333 is shown as 30.0 fps; a format without an
        // interval gets no rate.
        if (f->frameInterval > 0)
          text += QStringLiteral("  %1 fps")
                      .arg(double(kReferenceTimePerSecond) / double(f->frameInterval), 0, 'f', 1);
        // The capability index travels as item data because skipped entries shift the list: if
        // capability 1 is left out, capability 2 is at position 1 but keeps the data 2.
        combo_->addItem(text, i);
        // If several entries match the current format, the last one ends up selected.
        if (current && current->sameFrames(*f)) combo_->setCurrentIndex(combo_->count() - 1);
      }
      DeleteMediaType(capType);
    }
    // Connected only after the list is filled, since adding the first item and preselecting both
    // change the index. When no entry matches, the first is shown but the page stays clean, and
    // Apply leaves the device's format alone.
    QObject::connect(combo_, &QComboBox::currentIndexChanged, combo_, [this] { dirty_ = true; });
    return S_OK;
  }

  HRESULT Deactivate() override {
    combo_ = nullptr;
    return S_OK;
  }

  HRESULT IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }

  HRESULT Apply() override {
    if (!config_ || !combo_) return E_UNEXPECTED;
    if (!dirty_) return S_OK;
    const int index = combo_->currentData().toInt();
    VIDEO_STREAM_CONFIG_CAPS caps;
    AM_MEDIA_TYPE* mt = nullptr;
    // The media type was not kept from Activate, so it is fetched again by its capability index.
    HRESULT hr = config_->GetStreamCaps(index, &mt, reinterpret_cast<BYTE*>(&caps));
    // GetStreamCaps can answer S_FALSE, a success code, for an index out of range, so only S_OK
    // leads to SetFormat.
    if (hr == S_OK) hr = config_->SetFormat(mt);
    DeleteMediaType(mt);
    // After a failure the page stays dirty, so the next Apply tries the same choice again.
    if (SUCCEEDED(hr)) dirty_ = false;
    return hr;
  }

 private:
  ComPtr<IAMStreamConfig> config_;
  QPointer<QComboBox> combo_;
  bool dirty_ = false;
};

// Each instantiation is a plain function that CoRegisterClass can take as a class factory; an
// interface the page lacks comes back as QueryInterface's error.
template <class Page>
HRESULT createPage(REFIID riid, void** ppv) {
  return makeComObject<Page>()->QueryInterface(riid, ppv);
}

}  // namespace

void registerVideoPropertyPages() {
  CoRegisterClass(CLSID_VideoControlsPage, createPage<VideoControlsPage>);
  CoRegisterClass(CLSID_VideoFormatPage, createPage<VideoFormatPage>);
}
