// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TForm1's design: positions, sizes, captions, states and tab order of the window's controls.
#include <QApplication>
#include <QFont>
#include <QPalette>
#include <initializer_list>

#include "app/main_form.h"
#include "platform/vcl/graphics.h"

namespace {

void place(QWidget& control, const char* name, int left, int top, int width, int height) {
  control.setObjectName(QString::fromLatin1(name));
  control.setGeometry(left, top, width, height);
}

// Screen readers read a control by the caption it shows, exactly (no mnemonic marks).
void setCaption(QLabel& label, const char* caption) {
  label.setText(QString::fromLatin1(caption));
  label.setAccessibleName(label.text());
}

void setCaption(QAbstractButton& button, const char* caption) {
  button.setText(QString::fromLatin1(caption));
  button.setAccessibleName(button.text());
}

// A list without a caption of its own is read by its label's caption.
void nameByLabel(QComboBox& list, QLabel& label) {
  label.setBuddy(&list);
  list.setAccessibleName(label.text());
}

// A label that grows to its caption, keeping its top-left corner.
void placeLabel(QLabel& label, const char* name, int left, int top, int width, int height,
                const char* caption) {
  place(label, name, left, top, width, height);
  setCaption(label, caption);
  label.adjustSize();
  label.move(left, top);
}

void placeBitmapButton(BitmapButton& button, const char* name, int left, int top, int width,
                       int height, const char* caption, GlyphKind glyph) {
  place(button, name, left, top, width, height);
  setCaption(button, caption);
  button.setGlyph(makeButtonGlyph(glyph));
  button.setEnabled(false);
}

// A control over the live picture fills its rectangle with the window face, as the platform's
// labels and windowed controls do: the picture never shows at its edges, and a new frame need
// not repaint it.
void ownRectangle(QWidget& control) {
  control.setBackgroundRole(QPalette::Window);
  control.setAutoFillBackground(true);
}

QColor toQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

}  // namespace

void TForm1::Design() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  // Laid out in pixels for a font 11 pixels high (8 points at 96 dots per inch).
  QFont font = QApplication::font();
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, toQColor(clBtnFace));
  setPalette(palette);
  setAutoFillBackground(true);
  resize(784, 507);

  place(PaintBox1, "PaintBox1", 64, 96, 105, 105);
  // A picture for screen readers, described with its camera and size once one starts.
  PaintBox1.setAccessibleName(QStringLiteral("Live picture"));
  placeLabel(Label2, "Label2", 640, 95, 94, 13, "Select Your Camera");

  place(Panel1, "Panel1", 0, 0, 784, 89);
  Panel1.setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1.setAutoFillBackground(true);
  placeLabel(Label1, "Label1", 8, 8, 41, 13, "Cameras");
  place(ComboBox1, "ComboBox1", 8, 24, 217, 21);
  placeBitmapButton(BitBtn_Start, "BitBtn_Start", 232, 10, 113, 33, "Start Video",
                    GlyphKind::kStart);
  placeBitmapButton(BitBtn_Stop, "BitBtn_Stop", 352, 10, 113, 33, "Stop Video", GlyphKind::kStop);
  placeBitmapButton(BitBtn_Properties, "BitBtn_Properties", 472, 10, 121, 33, "Camera options",
                    GlyphKind::kCameraOptions);
  placeBitmapButton(BitBtn_StreamProp, "BitBtn_StreamProp", 600, 10, 121, 33, "Video options",
                    GlyphKind::kVideoOptions);
  place(CheckBox_Crosshair, "CheckBox_Crosshair", 232, 48, 145, 17);
  setCaption(CheckBox_Crosshair, "Add a cross-hair");
  place(CheckBox_Mirror, "CheckBox_Mirror", 232, 64, 145, 17);
  setCaption(CheckBox_Mirror, "Flip image horizontally");
  placeBitmapButton(BitBtn_SaveBMP, "BitBtn_SaveBMP", 472, 49, 249, 33, "Save actual video image",
                    GlyphKind::kSave);

  place(ComboBox2, "ComboBox2", 640, 112, 144, 21);
  nameByLabel(ComboBox1, Label1);
  nameByLabel(ComboBox2, Label2);
  place(Button1, "Button1", 640, 160, 75, 25);
  setCaption(Button1, "Start Camera");
  place(Button2, "Button2", 640, 216, 75, 25);
  setCaption(Button2, "Save Image");
  for (QWidget* control : std::initializer_list<QWidget*>{&Label2, &ComboBox2, &Button1, &Button2})
    ownRectangle(*control);

  // Panel1 and its controls come first, then the controls on the window itself.
  QWidget* tabOrder[] = {&ComboBox1,
                         &BitBtn_Start,
                         &BitBtn_Stop,
                         &BitBtn_Properties,
                         &BitBtn_StreamProp,
                         &CheckBox_Crosshair,
                         &CheckBox_Mirror,
                         &BitBtn_SaveBMP,
                         &ComboBox2,
                         &Button1,
                         &Button2};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i)
    QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
}
