// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// MediaSample: a sample buffer that a source fills and hands downstream (IMediaSample).
#pragma once

#include <atomic>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow_interfaces.h"

// A buffer of fixed capacity, zero-filled when made, so bytes past the valid data are never
// uninitialised. Filled and read on the streaming thread; a source reuses it once downstream
// has released its references. Its own reference count (rather than ComObject's) lets idle()
// read the count with acquire ordering: a consumer on another thread that released the sample
// has finished reading it before the source writes it again.
class MediaSample : public IMediaSample {
 public:
  explicit MediaSample(std::size_t capacity) : buffer_(capacity, 0) {}
  MediaSample(const MediaSample&) = delete;
  MediaSample& operator=(const MediaSample&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IMediaSample) return E_NOINTERFACE;
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetPointer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = buffer_.data();
    return S_OK;
  }
  LONG GetSize() override { return size_; }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
    if (!start || !end) return E_POINTER;
    *start = start_;
    *end = end_;
    return S_OK;
  }
  LONG GetActualDataLength() override { return length_; }
  HRESULT SetActualDataLength(LONG length) override {
    if (length < 0 || std::size_t(length) > buffer_.size()) return E_INVALIDARG;
    length_ = length;
    return S_OK;
  }

  SampleFormatTag GetFormatTag() override { return formatTag_; }

  BYTE* data() { return buffer_.data(); }
  std::size_t capacity() const { return buffer_.size(); }
  // What GetSize reports: normally the capacity.
  void setReportedSize(LONG size) { size_ = size; }
  void setTime(REFERENCE_TIME start, REFERENCE_TIME end) {
    start_ = start;
    end_ = end;
  }
  void setFormatTag(const SampleFormatTag& tag) { formatTag_ = tag; }
  // True when only the owner's reference is left, so the buffer may be refilled.
  bool idle() const { return refs_.load(std::memory_order_acquire) == 1; }

 private:
  virtual ~MediaSample() = default;

  std::atomic<ULONG> refs_{0};
  std::vector<BYTE> buffer_;
  LONG size_ = 0;
  LONG length_ = 0;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME end_ = 0;
  SampleFormatTag formatTag_;
};
