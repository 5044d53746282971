// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The controls page of every camera: one widget per control, through IKsPropertySet.
#include "platform/dshow/pages/camera_controls_page.h"

#include <linux/videodev2.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dshow/pages/camera_controls_page.h"
#include "platform/dshow/pages/control_changes.h"
#include "platform/dshow/pages/property_page.h"

namespace {

bool shown(DWORD type) {
  switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
    case V4L2_CTRL_TYPE_BOOLEAN:
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
    case V4L2_CTRL_TYPE_BUTTON:
    case V4L2_CTRL_TYPE_CTRL_CLASS:
      return true;
    default:
      return false;
  }
}

bool hasValue(const TarneloV4l2ControlInfo& info) {
  return info.type != V4L2_CTRL_TYPE_BUTTON && info.type != V4L2_CTRL_TYPE_CTRL_CLASS &&
         !(info.flags & V4L2_CTRL_FLAG_WRITE_ONLY);
}

QString controlName(const char (&name)[32]) {
  return QString::fromUtf8(name, qsizetype(strnlen(name, sizeof(name))));
}

// Thread-bound to the user-interface thread.
class CameraControlsPage final : public PropertyPage<IKsPropertySet> {
 public:
  CameraControlsPage() : PropertyPage(u"Camera Controls") {
    showTold_.setSingleShot(true);
    QObject::connect(&showTold_, &QTimer::timeout, [this] { showTold(); });
  }
  ~CameraControlsPage() override { stopFollowing(); }

  HRESULT Apply() override {
    // The device already has the values: they become the ones to keep.
    for (Row& r : rows_)
      r.original = r.value;
    changed_.clear();
    setDirty(false);
    return S_OK;
  }

 private:
  struct Row {
    TarneloV4l2ControlInfo info{};
    LONG value = 0;
    LONG original = 0;  // what Deactivate without Apply puts back
    QPointer<QWidget> widget;
    QPointer<QLabel> valueLabel;
  };

  // Only an object with Tarnelo's V4L2 control sets (the capture pin, for one, answers
  // IKsPropertySet for its category alone).
  bool accepts(IKsPropertySet* props) override {
    DWORD support = 0;
    return SUCCEEDED(props->QuerySupported(PROPSETID_TarneloV4l2ControlState, 0, &support));
  }

  void releaseObject() override {
    stopFollowing();
    restore();
    rows_.clear();
  }

  void createWidgets(QWidget* parent) override {
    rows_.clear();
    changed_.clear();
    auto* outer = new QVBoxLayout(parent);
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* form = new QFormLayout(content);
    scroll->setWidget(content);

    // Every control in one read: a camera behind a slow daemon opens its page within one wait.
    for (const TarneloV4l2ControlState& state : readStates(0)) {
      if (!shown(state.info.type)) continue;
      if (hasValue(state.info) && FAILED(state.valueResult)) continue;
      Row row;
      row.info = state.info;
      row.value = row.original = hasValue(state.info) ? state.value : 0;
      addRow(form, content, std::move(row));
    }
    for (Row& r : rows_)
      display(r);
    // Every name and value fits beside the vertical scroll bar, so no horizontal one shows;
    // the height is the scroll area's own, room for about twelve controls.
    scroll->setMinimumWidth(content->sizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width() +
                            2 * scroll->frameWidth());
    followChanges();
  }

  void dropWidgets() override {
    stopFollowing();
    restore();
    rows_.clear();
  }

  // While the page is open it shows what another program, or the device itself, changes.
  // A device that cannot tell leaves the page as it read the controls.
  void followChanges() {
    stopFollowing();
    ComPtr<IControlChangeNotify> notify;
    if (FAILED(
            object()->QueryInterface(IID_IControlChangeNotify, notify.ReleaseAndGetVoidAddress())))
      return;
    DWORD cookie = 0;
    if (FAILED(notify->Advise([this](DWORD id) { showChange(id); }, &cookie))) return;
    notify_ = std::move(notify);
    cookie_ = cookie;
  }

  void stopFollowing() {
    showTold_.stop();
    told_.clear();
    if (!notify_) return;
    notify_->Unadvise(cookie_);
    notify_.Clear();
  }

  // The ids come one call each, in batches (the first batch names every control): those told
  // before the user-interface thread is next idle are read together, in one read.
  void showChange(DWORD id) {
    if (std::none_of(rows_.begin(), rows_.end(), [id](const Row& r) { return r.info.id == id; }))
      return;
    if (std::find(told_.begin(), told_.end(), id) == told_.end()) told_.push_back(id);
    if (!showTold_.isActive()) showTold_.start(0);
  }

  void showTold() {
    const std::vector<DWORD> told = std::exchange(told_, {});
    if (told.size() == 1)
      show(readStates(told.front()));
    else if (!told.empty())
      refresh();
  }

  // The description and value of every control (id 0), or of one, in one read; empty when
  // they cannot be read.
  std::vector<TarneloV4l2ControlState> readStates(DWORD id) const {
    DWORD needed = 0;
    if (FAILED(
            object()->Get(PROPSETID_TarneloV4l2ControlState, id, nullptr, 0, nullptr, 0, &needed)))
      return {};
    std::vector<TarneloV4l2ControlState> states(needed / sizeof(TarneloV4l2ControlState));
    DWORD returned = 0;
    if (states.empty() ||
        FAILED(object()->Get(PROPSETID_TarneloV4l2ControlState, id, nullptr, 0, states.data(),
                             DWORD(states.size() * sizeof(TarneloV4l2ControlState)), &returned)))
      return {};
    states.resize(returned / sizeof(TarneloV4l2ControlState));
    return states;
  }

  std::vector<std::pair<DWORD, QString>> menu(DWORD id) const {
    std::vector<std::pair<DWORD, QString>> items;
    DWORD needed = 0;
    if (FAILED(
            object()->Get(PROPSETID_TarneloV4l2ControlMenu, id, nullptr, 0, nullptr, 0, &needed)))
      return items;
    std::vector<TarneloV4l2MenuItem> list(needed / sizeof(TarneloV4l2MenuItem));
    DWORD returned = 0;
    if (list.empty() ||
        FAILED(object()->Get(PROPSETID_TarneloV4l2ControlMenu, id, nullptr, 0, list.data(),
                             DWORD(list.size() * sizeof(TarneloV4l2MenuItem)), &returned)))
      return items;
    for (const auto& m : list)
      items.emplace_back(m.index, controlName(m.name));
    return items;
  }

  void addRow(QFormLayout* form, QWidget* parent, Row row) {
    const QString name = controlName(row.info.name);
    const std::size_t index = rows_.size();
    switch (row.info.type) {
      case V4L2_CTRL_TYPE_CTRL_CLASS: {
        auto* heading = new QLabel(name, parent);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        form->addRow(heading);
        row.widget = heading;
        break;
      }
      case V4L2_CTRL_TYPE_INTEGER: {
        auto* line = new QWidget(parent);
        auto* box = new QHBoxLayout(line);
        box->setContentsMargins(0, 0, 0, 0);
        auto* slider = new QSlider(Qt::Horizontal, line);
        slider->setObjectName(name);
        slider->setRange(row.info.minimum, row.info.maximum);
        slider->setSingleStep(std::max<LONG>(row.info.step, 1));
        slider->setPageStep(
            std::max<LONG>(row.info.step, (row.info.maximum - row.info.minimum) / 10));
        auto* label = new QLabel(line);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-0000000")));
        box->addWidget(slider, 1);
        box->addWidget(label);
        form->addRow(name, line);
        row.widget = slider;
        row.valueLabel = label;
        QObject::connect(slider, &QSlider::valueChanged, slider, [this, index](int v) {
          const Row& r = rows_[index];
          const LONG step = std::max<LONG>(r.info.step, 1);
          change(index, r.info.minimum + (v - r.info.minimum + step / 2) / step * step);
        });
        break;
      }
      case V4L2_CTRL_TYPE_BOOLEAN: {
        auto* check = new QCheckBox(name, parent);
        check->setObjectName(name);
        form->addRow(QString(), check);
        row.widget = check;
        QObject::connect(check, &QCheckBox::toggled, check,
                         [this, index](bool on) { change(index, on ? 1 : 0); });
        break;
      }
      case V4L2_CTRL_TYPE_MENU:
      case V4L2_CTRL_TYPE_INTEGER_MENU: {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(name);
        for (const auto& [item, text] : menu(row.info.id))
          combo->addItem(text, qlonglong(item));
        form->addRow(name, combo);
        row.widget = combo;
        QObject::connect(combo, &QComboBox::activated, combo, [this, index, combo](int i) {
          change(index, LONG(combo->itemData(i).toLongLong()));
        });
        break;
      }
      case V4L2_CTRL_TYPE_BUTTON: {
        auto* button = new QPushButton(name, parent);
        button->setObjectName(name);
        form->addRow(QString(), button);
        row.widget = button;
        QObject::connect(button, &QPushButton::clicked, button, [this, index] {
          const LONG press = 1;
          object()->Set(PROPSETID_TarneloV4l2Control, rows_[index].info.id, nullptr, 0,
                        const_cast<LONG*>(&press), sizeof(press));
          refresh();
        });
        break;
      }
      default:
        return;
    }
    rows_.push_back(std::move(row));
  }

  void change(std::size_t index, LONG value) {
    Row& r = rows_[index];
    if (value == r.value) return;
    object()->Set(PROPSETID_TarneloV4l2Control, r.info.id, nullptr, 0, &value, sizeof(value));
    if (std::find(changed_.begin(), changed_.end(), index) == changed_.end())
      changed_.push_back(index);
    setDirty(true);
    // Another control may have changed with it (an automatic mode and its manual value).
    refresh();
  }

  // Reads every value, range and flag again, in one read, and shows them.
  void refresh() { show(readStates(0)); }

  // Shows the controls' values, ranges and flags as read.
  void show(const std::vector<TarneloV4l2ControlState>& states) {
    for (const TarneloV4l2ControlState& now : states) {
      for (Row& r : rows_) {
        if (r.info.id != now.info.id) continue;
        r.info.flags = now.info.flags;
        r.info.minimum = now.info.minimum;
        r.info.maximum = now.info.maximum;
        r.info.step = now.info.step;
        r.info.defaultValue = now.info.defaultValue;
        if (hasValue(r.info) && SUCCEEDED(now.valueResult)) r.value = now.value;
        display(r);
      }
    }
  }

  // Shows one control's value, range and flags as the row holds them.
  void display(Row& r) {
    if (!r.widget) return;
    const bool enabled = !(r.info.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_INACTIVE |
                                           V4L2_CTRL_FLAG_GRABBED));
    if (r.info.type != V4L2_CTRL_TYPE_CTRL_CLASS) r.widget->setEnabled(enabled);
    const QSignalBlocker block(r.widget.data());
    if (auto* slider = qobject_cast<QSlider*>(r.widget.data())) {
      slider->setRange(r.info.minimum, r.info.maximum);
      slider->setSingleStep(std::max<LONG>(r.info.step, 1));
      slider->setValue(r.value);
      if (r.valueLabel) r.valueLabel->setNum(int(r.value));
    } else if (auto* check = qobject_cast<QCheckBox*>(r.widget.data())) {
      check->setChecked(r.value != 0);
    } else if (auto* combo = qobject_cast<QComboBox*>(r.widget.data())) {
      combo->setCurrentIndex(combo->findData(qlonglong(r.value)));
    }
  }

  // Puts back the values changed since Activate or the last Apply, the last change first (an
  // automatic mode switched off before its manual value was changed goes back on last).
  void restore() {
    if (!object()) return;
    for (auto it = changed_.rbegin(); it != changed_.rend(); ++it) {
      Row& r = rows_[*it];
      LONG value = r.original;
      object()->Set(PROPSETID_TarneloV4l2Control, r.info.id, nullptr, 0, &value, sizeof(value));
    }
    changed_.clear();
    setDirty(false);
  }

  std::vector<Row> rows_;
  std::vector<std::size_t> changed_;  // indices into rows_, in the order of first change
  // The device's notification while the page is open, and the page's cookie with it.
  ComPtr<IControlChangeNotify> notify_;
  DWORD cookie_ = 0;
  // The ids told and not yet read again, and what reads them once the batch has been told.
  std::vector<DWORD> told_;
  QTimer showTold_;
};

}  // namespace

HRESULT createCameraControlsPage(REFIID riid, void** ppv) {
  return makeComObject<CameraControlsPage>()->QueryInterface(riid, ppv);
}
