// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The accessible interfaces of the main window, the live picture and the screen-only texts.
#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QWidget>

#include "app/main_form.h"
#include "app/screen_labels.h"
#include "platform/vcl/paint_box.h"

namespace {

// A widget whose accessible children are its child widgets that are shown: a hidden child
// (with everything on it) is left out, as if it were not there, rather than listed as
// invisible. Windows of their own (menus, dialogs) are never children.
class ShownChildren : public QAccessibleWidget {
 public:
  ShownChildren(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  int childCount() const override { return static_cast<int>(shown().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = shown();
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children[index]);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    return static_cast<int>(shown().indexOf(child->object()));
  }

 private:
  QList<QWidget*> shown() const {
    QList<QWidget*> children;
    for (QObject* object : widget()->children()) {
      if (!object->isWidgetType()) continue;
      auto* child = static_cast<QWidget*>(object);
      if (child->isWindow() || child->isHidden()) continue;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
      if (iface != nullptr && !iface->state().invisible) children.append(child);
    }
    return children;
  }
};

// The layer of screen-only texts as an alert: its name is the message in the middle of the
// picture (or, while none shows, the last announcement: a recording's start or end), and it is
// invisible (so left out of the paint box's children) while there is none.
class ScreenLabelsAlert : public QAccessibleWidget {
 public:
  explicit ScreenLabelsAlert(ScreenLabels* labels)
      : QAccessibleWidget(labels, QAccessible::AlertMessage), labels_(labels) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return labels_->spoken();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (labels_->spoken().isEmpty()) s.invisible = true;
    return s;
  }

 private:
  ScreenLabels* labels_;
};

// Our widgets carry no meta-object of their own: they are asked for as plain QWidgets. Qt takes
// the interface a factory makes into its cache and deletes it with the widget.
QAccessibleInterface* viewerInterface(const QString& className, QObject* object) {
  if (className != QLatin1String("QWidget") || object == nullptr || !object->isWidgetType())
    return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (dynamic_cast<TForm1*>(widget) != nullptr)
    return new ShownChildren(widget, QAccessible::Window);
  if (dynamic_cast<TPaintBox*>(widget) != nullptr)
    return new ShownChildren(widget, QAccessible::Graphic);
  if (auto* labels = dynamic_cast<ScreenLabels*>(widget)) return new ScreenLabelsAlert(labels);
  return nullptr;
}

}  // namespace

void installViewerAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(viewerInterface);
    return true;
  }();
  (void)installed;
}
