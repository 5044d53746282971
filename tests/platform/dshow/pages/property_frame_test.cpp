// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of property pages: what the virtual camera offers, the image controls page, the source
// dialog and the default property frame dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include "platform/com/property_frame.h"
#include "platform/dshow/device/capture_filter.h"
#include "platform/dshow/pages/property_frame_dialog.h"
#include "platform/dshow/pages/video_controls_page.h"
#include "platform/dshow/pages/video_format_page.h"
#include "tests/support/virtual_camera_graph.h"

namespace {

// Checks property pages on a capture filter opened over a virtual camera, from the page lists that
// filter and pin report to the dialogs that host the pages. A page is given its objects, activated
// in a host widget, changed through its sliders and applied; the tests then read the value back
// through IAMVideoProcAmp, so a pass shows that it reached the filter and not just the widget.
// Dialog tests either replace the presenter and record the request, or let the modal dialog open
// and drive it from a timer.
std::vector<CLSID> pages(IUnknown* object) {
  ComPtr<ISpecifyPropertyPages> specify;
  if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, specify.ReleaseAndGetVoidAddress())))
    return {};
  CAUUID pages{};
  EXPECT_EQ(S_OK, specify->GetPages(&pages));
  // GetPages hands over memory that the caller must free, so the ids are copied first. The zeroed
  // CAUUID makes a failed call yield an empty list and a harmless free of null.
  std::vector<CLSID> out(pages.pElems, pages.pElems + pages.cElems);
  CoTaskMemFree(pages.pElems);
  return out;
}

class DshowPropertyPages : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so every test opens its own filter.
  ComPtr<CaptureFilter> filter_ =
      makeComObject<CaptureFilter>(openVirtualCamera(oneFormatCamera(kYuy2, 320, 240)));
  IBaseFilter* filter() { return filter_.Get(); }
};

TEST_F(DshowPropertyPages, FilterOffersTheControlsPageAndItsPinTheFormatPage) {
  EXPECT_EQ(std::vector<CLSID>{CLSID_VideoControlsPage}, pages(filter()));
  // The temporary pin pointer lives until the end of the full expression, which covers the call to
  // pages.
  EXPECT_EQ(std::vector<CLSID>{CLSID_VideoFormatPage},
            pages(firstPin(filter(), PINDIR_OUTPUT).Get()));
}

TEST_F(DshowPropertyPages, ControlsPageAppliesItsSlidersToTheDevice) {
  auto page = createInstance<IPropertyPage>(CLSID_VideoControlsPage);
  IUnknown* objects[] = {filter()};
  ASSERT_EQ(S_OK, page->SetObjects(1, objects));
  PROPPAGEINFO info;
  page->GetPageInfo(&info);
  EXPECT_EQ(u"Image Controls", info.pszTitle);
  QWidget host;
  ASSERT_EQ(S_OK, page->Activate(&host));
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  // Brightness, contrast, hue, saturation and gain: the properties the camera answers.
  EXPECT_EQ(5, host.findChildren<QSlider*>().size());
  auto* brightness = host.findChild<QSlider*>("Brightness");
  ASSERT_TRUE(brightness);
  // A QSlider starts with a minimum of 0, so -64 shows that the camera's range was applied.
  // Without it, the -12 set next would be clamped to 0.
  EXPECT_EQ(-64, brightness->minimum());
  brightness->setValue(-12);
  EXPECT_EQ(S_OK, page->IsPageDirty());
  ASSERT_EQ(S_OK, page->Apply());
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  LONG value, flags;
  ComPtr<IAMVideoProcAmp> amp;
  ComPtr<IBaseFilter>(filter()).As(amp);
  amp->Get(VideoProcAmp_Brightness, &value, &flags);
  EXPECT_EQ(-12, value);
  page->Deactivate();
  // Passing no objects makes the page drop its reference to the filter before another object is
  // tried.
  page->SetObjects(0, nullptr);

  // An object without an amplifier is refused.
  auto renderer = createInstance<IBaseFilter>(CLSID_NullRenderer);
  IUnknown* other[] = {renderer.Get()};
  EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, other));
}

TEST_F(DshowPropertyPages, SourceDialogShowsTheControlsPageForTheFilter) {
  std::vector<PropertyFrameRequest> requests;
  // Recording the request keeps a modal dialog from opening and blocking the test. The override
  // ends with this scope.
  ScopedPropertyFramePresenter presenter([&](const PropertyFrameRequest& r) {
    requests.push_back(r);
    return S_OK;
  });
  ComPtr<IAMVfwCaptureDialogs> dialogs;
  ASSERT_EQ(S_OK, ComPtr<IBaseFilter>(filter()).As(dialogs));
  EXPECT_EQ(S_OK, dialogs->HasDialog(VfwCaptureDialog_Source));
  EXPECT_EQ(S_FALSE, dialogs->HasDialog(VfwCaptureDialog_Format));
  EXPECT_EQ(E_INVALIDARG, dialogs->ShowDialog(VfwCaptureDialog_Display, nullptr));
  ASSERT_EQ(S_OK, dialogs->ShowDialog(VfwCaptureDialog_Source, nullptr));
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(std::vector<CLSID>{CLSID_VideoControlsPage}, requests[0].pages);
  ASSERT_EQ(1u, requests[0].objects.size());
  ComPtr<IBaseFilter> shown;
  // Queried back to IBaseFilter so that two pointers of the same interface type are compared.
  requests[0].objects[0].As(shown);
  EXPECT_EQ(filter(), shown.Get());
  EXPECT_EQ(u"Tarnelo Virtual Camera", requests[0].caption);
}

// Runs `action` on the modal dialog once it is open.
void whenDialogOpens(std::function<void(QDialog*)> action) {
  // Has to be started before the dialog is opened, because the opening call blocks; the timer then
  // fires from the dialog's own event loop. The action is captured by copy, as this function has
  // returned by then.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      // Stopped before the action so that a further tick cannot run it twice. Deletion is deferred
      // because the timer is still emitting the signal being handled.
      timer->stop();
      timer->deleteLater();
      action(dialog);
    }
  });
  timer->start(5);
}

TEST_F(DshowPropertyPages, DefaultDialogHasATabPerPageAndOkApplies) {
  ComPtr<IPin> pin = firstPin(filter(), PINDIR_OUTPUT);
  int tabs = 0;
  QString title;
  whenDialogOpens([&](QDialog* dialog) {
    title = dialog->windowTitle();
    tabs = dialog->findChild<QTabWidget*>()->count();
    // Two copies of the page hold two Contrast sliders and findChild returns one. The final 77
    // also shows that the untouched copy did not write its old value over it on OK.
    dialog->findChild<QSlider*>("Contrast")->setValue(77);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  IUnknown* objects[] = {filter()};
  const CLSID pages[] = {CLSID_VideoControlsPage, CLSID_VideoControlsPage};
  // Without a scope override the default presenter, the dialog, is in place.
  ASSERT_EQ(S_OK, OleCreatePropertyFrame(nullptr, 0, 0, u"Video Capture", 1, objects, 2, pages, 0,
                                         0, nullptr));
  EXPECT_EQ("Video Capture", title);
  EXPECT_EQ(2, tabs);
  LONG value, flags;
  ComPtr<IAMVideoProcAmp> amp;
  ComPtr<IBaseFilter>(filter()).As(amp);
  amp->Get(VideoProcAmp_Contrast, &value, &flags);
  EXPECT_EQ(77, value);
}

TEST_F(DshowPropertyPages, DefaultDialogCancelDropsChanges) {
  whenDialogOpens([](QDialog* dialog) {
    dialog->findChild<QSlider*>("Contrast")->setValue(3);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  });
  IUnknown* objects[] = {filter()};
  // Cancelling is not an error, so S_OK is expected here as well; only the value tells the two
  // outcomes apart.
  ASSERT_EQ(S_OK,
            showPropertyFrameDialog(PropertyFrameRequest{
                nullptr, 0, 0, u"x", {ComPtr<IUnknown>(objects[0])}, {CLSID_VideoControlsPage}}));
  LONG value, flags;
  ComPtr<IAMVideoProcAmp> amp;
  ComPtr<IBaseFilter>(filter()).As(amp);
  amp->Get(VideoProcAmp_Contrast, &value, &flags);
  // The contrast the camera had before the slider was moved to 3.
  EXPECT_EQ(50, value);
}

TEST_F(DshowPropertyPages, DefaultDialogFailsWhenNoPageCanBeMade) {
  // No class is registered under this id. Nothing is scheduled to close a dialog, so the call has
  // to fail before one opens or the test would hang.
  const CLSID unknown{0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            showPropertyFrameDialog(PropertyFrameRequest{nullptr, 0, 0, u"x", {}, {unknown}}));
}

}  // namespace
