// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The image controls page: a slider per amplifier property.
#include "platform/dshow/pages/video_controls_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <vector>

#include "platform/dshow/pages/property_page.h"

namespace {

// Builds a form with one row per amplifier property the device reports, and writes edited rows
// back on request. A name's position in this table is the property number passed to the device, so
// the order must not change. createWidgets fills rows_ from GetRange and Get, the widgets' signals
// then update a row and mark it and the page dirty, and Apply sends the dirty rows through Set.
// The device is not touched between those two steps.
const char16_t* const kProcAmpNames[] = {
    u"Brightness",   u"Contrast",      u"Hue",
    u"Saturation",   u"Sharpness",     u"Gamma",
    u"Color Enable", u"White Balance", u"Backlight Compensation",
    u"Gain"};

QString procAmpName(const char16_t* s) {
  return QString::fromUtf16(s);
}

// Thread-bound to the user-interface thread.
class VideoControlsPage final : public PropertyPage<IAMVideoProcAmp> {
 public:
  VideoControlsPage() : PropertyPage(u"Image Controls") {}

  // Writes the dirty rows in order. A failed Set does not stop the later rows from being written,
  // and the first failure is the result returned.
  HRESULT Apply() override {
    if (!object()) return E_UNEXPECTED;
    HRESULT result = S_OK;
    for (Row& r : rows_) {
      if (!r.dirty) continue;
      HRESULT hr = object()->Set(r.property, r.value, r.flags);
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      r.dirty = false;
    }
    setDirty(false);
    return result;
  }

 private:
  struct Row {
    LONG property = 0;
    LONG value = 0;
    LONG flags = 0;
    bool dirty = false;
    // The widgets belong to their Qt parents, so QPointer turns null when the parent deletes them
    // instead of dangling.
    QPointer<QSlider> slider;
    QPointer<QCheckBox> autoBox;
  };

  void releaseObject() override { rows_.clear(); }

  void createWidgets(QWidget* parent) override {
    IAMVideoProcAmp* amp = object();
    rows_.clear();
    auto* form = new QFormLayout(parent);
    for (LONG p = 0; p < LONG(std::size(kProcAmpNames)); ++p) {
      Row row;
      row.property = p;
      LONG min, max, step, def, caps;
      // An unanswered property gets no row, so a row's index can differ from its property number:
      // with Brightness and Gain alone, Gain is row 1 but property 9.
      if (amp->GetRange(p, &min, &max, &step, &def, &caps) != S_OK) continue;
      if (FAILED(amp->Get(p, &row.value, &row.flags))) continue;
      auto* line = new QWidget(parent);
      auto* box = new QHBoxLayout(line);
      box->setContentsMargins(0, 0, 0, 0);
      row.slider = new QSlider(Qt::Horizontal, line);
      row.slider->setObjectName(procAmpName(kProcAmpNames[p]));
      row.slider->setRange(min, max);
      // A reported step of 0 or less becomes 1, so the arrow keys still move the slider.
      row.slider->setSingleStep(std::max<LONG>(step, 1));
      row.slider->setValue(row.value);
      row.slider->setEnabled(caps & VideoProcAmp_Flags_Manual);
      box->addWidget(row.slider, 1);
      auto* value = new QLabel(QString::number(row.value), line);
      box->addWidget(value);
      if (caps & VideoProcAmp_Flags_Auto) {
        row.autoBox = new QCheckBox(QStringLiteral("Auto"), line);
        row.autoBox->setObjectName(procAmpName(kProcAmpNames[p]) + QStringLiteral(" Auto"));
        row.autoBox->setChecked(row.flags & VideoProcAmp_Flags_Auto);
        // Without a manual mode there is nothing to switch to, so the box just shows the state.
        row.autoBox->setEnabled(caps & VideoProcAmp_Flags_Manual);
        box->addWidget(row.autoBox);
      }
      form->addRow(procAmpName(kProcAmpNames[p]), line);
      rows_.push_back(row);
      // The handlers capture an index, because a later push_back may move the rows and invalidate
      // a pointer to one.
      const std::size_t index = rows_.size() - 1;
      // Connected after setValue, so loading the device's value does not mark the row dirty.
      QObject::connect(row.slider, &QSlider::valueChanged, line, [this, index, value](int v) {
        rows_[index].value = v;
        rows_[index].dirty = true;
        setDirty(true);
        value->setNum(v);
      });
      if (row.autoBox)
        QObject::connect(row.autoBox, &QCheckBox::toggled, line, [this, index](bool on) {
          rows_[index].flags = on ? VideoProcAmp_Flags_Auto : VideoProcAmp_Flags_Manual;
          rows_[index].dirty = true;
          setDirty(true);
        });
    }
  }

  void dropWidgets() override { rows_.clear(); }

  std::vector<Row> rows_;
};

}  // namespace

HRESULT createVideoControlsPage(REFIID riid, void** ppv) {
  return makeComObject<VideoControlsPage>()->QueryInterface(riid, ppv);
}
