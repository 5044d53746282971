// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the sample grabber callback bridge on one thread: routing, dropping, identity.
#include "capture/sample_grabber_cb.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/capture/main_window_probe.h"
#include "tests/support/fake_dshow.h"

namespace {

using fake_dshow::FakeMediaSample;

// A frame callback's receiver that records what reaches it.
struct Receiver {
  // One delivery as it arrived. The pointer is borrowed from the sample and is only compared, not
  // read.
  struct Call {
    PByteArray pb;
    std::int32_t size;
  };
  std::vector<Call> calls;
  // When not 0, OnSample writes this into its Size argument.
  std::int32_t writeIntoSize = 0;

  // The size is recorded before it is overwritten, so calls holds what the bridge passed in.
  void OnSample(PByteArray pb, std::int32_t& Size) {
    calls.push_back({pb, Size});
    if (writeIntoSize) Size = writeIntoSize;
  }
};

class BridgeTest : public ::testing::Test {
 protected:
  // The probe is one object for the whole executable, so messages would otherwise carry over from
  // test to test.
  void SetUp() override {
    MainWindowProbe::Instance().take();  // forget what earlier tests left
  }
  // Empties the probe and keeps only message 1026, the sample message; a second call returns just
  // what came in between.
  std::vector<TMessage> SampleMessages() {
    std::vector<TMessage> r;
    for (const TMessage& m : MainWindowProbe::Instance().take())
      if (m.Msg == 1026) r.push_back(m);
    return r;
  }
  // Callbacks are registered in this object's slot, while samples enter through Callback(), as
  // they would from the grabber.
  TSampleGrabberCBImpl& Impl() { return *bridge_->SampleGrabberCB(); }
  ISampleGrabberCB* Callback() { return bridge_.Get(); }

  ComPtr<TSampleGrabberCB> bridge_ = makeComObject<TSampleGrabberCB>();
};

// WParam carries the size and LParam the address of the buffer. Sender and window share a thread
// here, so the message has been handled when SampleCB returns and no event loop is needed.
TEST_F(BridgeTest, WithoutACallbackTheMainWindowReceivesTheSampleMessage) {
  auto sample = makeComObject<FakeMediaSample>(4096);
  sample->actualLength = 1000;  // the buffer's size is sent, not the valid length
  EXPECT_EQ(Callback()->SampleCB(0.5, sample.Get()), S_OK);
  std::vector<TMessage> messages = SampleMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].WParam, 4096u);
  EXPECT_EQ(messages[0].LParam, reinterpret_cast<LPARAM>(sample->buffer.data()));
}

TEST_F(BridgeTest, BufferCBSendsTheBufferItWasGiven) {
  std::vector<BYTE> data(77);
  EXPECT_EQ(Callback()->BufferCB(0.0, data.data(), 77), S_OK);
  std::vector<TMessage> messages = SampleMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].WParam, 77u);
  EXPECT_EQ(messages[0].LParam, reinterpret_cast<LPARAM>(data.data()));
}

// Sizes 0 and -1 are tried on both entry points, first without and then with a callback. They are
// dropped with S_OK, not reported as errors.
TEST_F(BridgeTest, EmptySamplesReachNeitherTheCallbackNorTheWindow) {
  Receiver r;
  for (bool registered : {false, true}) {
    if (registered) Impl().CallBack.Store(TVideoSampleCallBack::Bind<&Receiver::OnSample>(&r));
    for (LONG size : {0, -1}) {
      auto sample = makeComObject<FakeMediaSample>(16);
      sample->size = size;
      EXPECT_EQ(Callback()->SampleCB(0.0, sample.Get()), S_OK);
      // A valid address, so that the size alone can be the reason for dropping the buffer.
      BYTE byte = 0;
      EXPECT_EQ(Callback()->BufferCB(0.0, &byte, size), S_OK);
    }
  }
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(SampleMessages().empty());
}

// Tried first without a callback and then with one, because the two routes must both refuse a
// sample whose pointer is unavailable.
TEST_F(BridgeTest, SampleWhoseAddressCannotBeReadIsDropped) {
  Receiver r;
  auto sample = makeComObject<FakeMediaSample>(16);
  sample->results.set("GetPointer", E_FAIL);
  EXPECT_EQ(Callback()->SampleCB(0.0, sample.Get()), S_OK);
  Impl().CallBack.Store(TVideoSampleCallBack::Bind<&Receiver::OnSample>(&r));
  EXPECT_EQ(Callback()->SampleCB(0.0, sample.Get()), S_OK);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(SampleMessages().empty());
}

TEST_F(BridgeTest, RegisteredCallbackReceivesEverySampleAndNoMessageIsSent) {
  Receiver r;
  Impl().CallBack.Store(TVideoSampleCallBack::Bind<&Receiver::OnSample>(&r));
  auto sample = makeComObject<FakeMediaSample>(300);
  std::vector<BYTE> data(20);
  EXPECT_EQ(Callback()->SampleCB(0.0, sample.Get()), S_OK);
  EXPECT_EQ(Callback()->BufferCB(0.0, data.data(), 20), S_OK);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0].pb, sample->buffer.data());
  EXPECT_EQ(r.calls[0].size, 300);
  EXPECT_EQ(r.calls[1].pb, data.data());
  EXPECT_EQ(r.calls[1].size, 20);
  EXPECT_TRUE(SampleMessages().empty());
}

// A receiver that also takes the format the sample was captured in.
struct FormatReceiver {
  std::vector<SampleFormatTag> formats;
  // Bind accepts this form with a format as well as the two-parameter form of Receiver.
  void OnSample(PByteArray, std::int32_t&, const SampleFormatTag& Format) {
    formats.push_back(Format);
  }
};

// SampleCB can take the format from the sample, but BufferCB gets only an address and a length, so
// its tag must report that it is not known.
TEST_F(BridgeTest, TheSamplesFormatReachesTheCallbackAndABareBufferHasNone) {
  FormatReceiver r;
  Impl().CallBack.Store(TVideoSampleCallBack::Bind<&FormatReceiver::OnSample>(&r));
  auto sample = makeComObject<FakeMediaSample>(64);
  sample->formatTag = {1280, 720, MAKEFOURCC('I', '4', '2', '0')};
  std::vector<BYTE> data(8);
  EXPECT_EQ(Callback()->SampleCB(0.0, sample.Get()), S_OK);
  EXPECT_EQ(Callback()->BufferCB(0.0, data.data(), 8), S_OK);
  ASSERT_EQ(r.formats.size(), 2u);
  EXPECT_EQ(r.formats[0], (SampleFormatTag{1280, 720, MAKEFOURCC('I', '4', '2', '0')}));
  EXPECT_FALSE(r.formats[1].known());
}

// Size is passed by reference, yet the -5 written during the first call must reach neither the
// sample nor the second call, which still gets 64.
TEST_F(BridgeTest, SizeWrittenByTheCallbackChangesNothing) {
  Receiver r;
  r.writeIntoSize = -5;
  Impl().CallBack.Store(TVideoSampleCallBack::Bind<&Receiver::OnSample>(&r));
  auto sample = makeComObject<FakeMediaSample>(64);
  EXPECT_EQ(Callback()->SampleCB(0.0, sample.Get()), S_OK);
  EXPECT_EQ(Callback()->SampleCB(0.0, sample.Get()), S_OK);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1].size, 64);
  EXPECT_EQ(sample->size, 64);
}

// Storing a callback replaces the previous one and does not add to it. The three samples go to a,
// b and a, so a has 2 calls although it was stored twice before the first.
TEST_F(BridgeTest, EachSampleGoesToTheCallbackRegisteredLastAndOnlyOnce) {
  Receiver a, b;
  auto sample = makeComObject<FakeMediaSample>(8);
  auto cbA = TVideoSampleCallBack::Bind<&Receiver::OnSample>(&a);
  auto cbB = TVideoSampleCallBack::Bind<&Receiver::OnSample>(&b);
  Impl().CallBack.Store(cbA);
  Impl().CallBack.Store(cbA);  // the same callback twice
  Callback()->SampleCB(0.0, sample.Get());
  Impl().CallBack.Store(cbB);
  Callback()->SampleCB(0.0, sample.Get());
  Impl().CallBack.Store(cbA);
  Callback()->SampleCB(0.0, sample.Get());
  EXPECT_EQ(a.calls.size(), 2u);
  EXPECT_EQ(b.calls.size(), 1u);
}

// The code pointer alone decides whether a callback is registered; with only an object set, the
// sample goes to the main window.
TEST_F(BridgeTest, CallbackPairWithoutCodeCountsAsNone) {
  Receiver r;
  Impl().CallBack.Store(TVideoSampleCallBack{nullptr, &r});
  auto sample = makeComObject<FakeMediaSample>(8);
  Callback()->SampleCB(0.0, sample.Get());
  EXPECT_EQ(SampleMessages().size(), 1u);
}

// The COM object has a CallBack slot besides the one in SampleGrabberCB(). Only the latter is used
// for delivery, so registering in this one has no effect.
TEST_F(BridgeTest, SecondSlotOfTheComObjectIsNeverCalled) {
  Receiver r;
  bridge_->CallBack.Store(TVideoSampleCallBack::Bind<&Receiver::OnSample>(&r));
  auto sample = makeComObject<FakeMediaSample>(8);
  Callback()->SampleCB(0.0, sample.Get());
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(SampleMessages().size(), 1u);
}

TEST_F(BridgeTest, QueryInterfaceAnswersItselfForTheCallbackInterfaceAndNothingElse) {
  ISampleGrabberCB* cb = Callback();
  void* p = nullptr;
  ASSERT_EQ(cb->QueryInterface(IID_ISampleGrabberCB, &p), S_OK);
  EXPECT_EQ(p, static_cast<void*>(cb));
  cb->Release();
  ASSERT_EQ(cb->QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, static_cast<void*>(static_cast<IUnknown*>(cb)));
  cb->Release();
  for (const IID* iid : {&IID_IBaseFilter, &IID_ISampleGrabber, &IID_IMediaSample}) {
    // Starts as a non-null value to show that a refused query sets the pointer to null.
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(cb->QueryInterface(*iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
}

// A new bridge has no owner until a ComPtr takes it, which adds the first reference. The second
// interface pointer counts on the same object, giving 2.
TEST_F(BridgeTest, CountStartsAtZeroAndTheInterfaceCountsTheBridge) {
  auto* raw = new TSampleGrabberCB();  // a fresh COM object, as the capture object creates it
  EXPECT_EQ(raw->RefCount(), 0u);
  ComPtr<TSampleGrabberCBInt> itf(raw);
  EXPECT_EQ(raw->RefCount(), 1u);
  ComPtr<ISampleGrabberCB> second;
  ASSERT_EQ(itf.As(second), S_OK);
  EXPECT_EQ(raw->RefCount(), 2u);
}

TEST(CallBackPairTest, BindCallsTheMethodOnTheObjectItWasBoundTo) {
  Receiver a, b;
  TVideoSampleCallBack cb = TVideoSampleCallBack::Bind<&Receiver::OnSample>(&b);
  EXPECT_TRUE(cb);
  EXPECT_EQ(cb.Data, &b);
  BYTE byte = 0;
  std::int32_t size = 1;
  // Code takes the bound object as its first argument and always a format, which is dropped for a
  // method that does not ask for it.
  cb.Code(cb.Data, &byte, size, SampleFormatTag{});
  EXPECT_TRUE(a.calls.empty());
  ASSERT_EQ(b.calls.size(), 1u);
  EXPECT_EQ(b.calls[0].pb, &byte);
  EXPECT_FALSE(TVideoSampleCallBack{});
}

}  // namespace
