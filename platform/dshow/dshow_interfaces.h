// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// DirectShow and COM interfaces, declared with the members Tarnelo and its devices use.
#pragma once

#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/dshow/dshow_types.h"
#include "platform/export.h"

// Declares the abstract interfaces through which a caller finds a capture device, builds a graph
// around it, runs the graph and reads its frames. A device enumerator yields monikers, a moniker
// binds to a filter, and the filter joins a graph that connects its pins. Samples then travel
// downstream through IMemInputPin, and a sample grabber can hand them to a callback, while filters
// report events through IMediaEventSink for the application to read from IMediaEvent. Several
// interfaces have fewer members than on Windows, and some have different ones, so an object built
// against the Windows headers cannot be called through these types.
class QWidget;

struct IBindCtx;   // never used: always passed as null
struct IErrorLog;  // never used: always passed as null
// IBaseFilter and IFilterGraph need no line here because dshow_types.h already declares them;
// JoinFilterGraph relies on that, as it names IFilterGraph before its definition below.
struct IPin;
struct IEnumPins;
struct IEnumFilters;
struct IMediaSample;
struct IGraphBuilder;

// Being inline, the constant can be defined in a header and is still one object in the whole
// program. The last eight arguments are single bytes in written order: for IID_IPropertyBag, 0x81,
// 0x35 and the six after them form the tail of 55272A00-42CB-11CE-8135-00AA004BB851. The semicolon
// comes from the place of use.
#define TARNELO_IID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
  inline constexpr IID name {                                         \
    d1, d2, d3, {                                                     \
      b0, b1, b2, b3, b4, b5, b6, b7                                  \
    }                                                                 \
  }

TARNELO_IID(IID_IPropertyBag, 0x55272a00, 0x42cb, 0x11ce, 0x81, 0x35, 0x00, 0xaa, 0x00, 0x4b, 0xb8,
            0x51);
TARNELO_IID(IID_IMoniker, 0x0000000f, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);
TARNELO_IID(IID_IEnumMoniker, 0x00000102, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);
TARNELO_IID(IID_ICreateDevEnum, 0x29840822, 0x5b84, 0x11d0, 0xbd, 0x3b, 0x00, 0xa0, 0xc9, 0x11,
            0xce, 0x86);
// The identifiers with the tail 0ad4-11ce-b03a-0020af0ba770 differ only in their first number, so
// a copied line that keeps the old one would give two interfaces the same identity.
TARNELO_IID(IID_IPin, 0x56a86891, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);
TARNELO_IID(IID_IEnumPins, 0x56a86892, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IEnumFilters, 0x56a86893, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IBaseFilter, 0x56a86895, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IMediaFilter, 0x56a86899, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IMediaSample, 0x56a8689a, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IFilterGraph, 0x56a8689f, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IGraphBuilder, 0x56a868a9, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IMediaControl, 0x56a868b1, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IVideoWindow, 0x56a868b4, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IBasicVideo, 0x56a868b5, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IMediaEvent, 0x56a868b6, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IMediaEventEx, 0x56a868c0, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_ICaptureGraphBuilder2, 0x93e5a4e0, 0x2d50, 0x11d2, 0xab, 0xfa, 0x00, 0xa0, 0xc9,
            0xc6, 0xe3, 0x8d);
TARNELO_IID(IID_IAMStreamConfig, 0xc6e13340, 0x30ac, 0x11d0, 0xa1, 0x8c, 0x00, 0xa0, 0xc9, 0x11,
            0x89, 0x56);
TARNELO_IID(IID_IAMVideoProcAmp, 0xc6e13360, 0x30ac, 0x11d0, 0xa1, 0x8c, 0x00, 0xa0, 0xc9, 0x11,
            0x89, 0x56);
TARNELO_IID(IID_IAMVfwCaptureDialogs, 0xd8d715a0, 0x6e5e, 0x11d0, 0xb3, 0xf0, 0x00, 0xaa, 0x00,
            0x37, 0x61, 0xc5);
TARNELO_IID(IID_IKsPropertySet, 0x31efac30, 0x515c, 0x11d0, 0xa9, 0xaa, 0x00, 0xaa, 0x00, 0x61,
            0xbe, 0x93);
TARNELO_IID(IID_ISpecifyPropertyPages, 0xb196b28b, 0xbab4, 0x101a, 0xb6, 0x9c, 0x00, 0xaa, 0x00,
            0x34, 0x1d, 0x07);
TARNELO_IID(IID_IPropertyPage, 0xb196b28d, 0xbab4, 0x101a, 0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d,
            0x07);
TARNELO_IID(IID_ISampleGrabber, 0x6b652fff, 0x11fe, 0x4fce, 0x92, 0xad, 0x02, 0x66, 0xb5, 0xd7,
            0xc7, 0x8f);
TARNELO_IID(IID_IMemInputPin, 0x56a8689d, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7,
            0x70);
TARNELO_IID(IID_IMediaEventSink, 0x56a868a2, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b,
            0xa7, 0x70);
TARNELO_IID(IID_ISampleGrabberCB, 0x0579154a, 0x2b53, 0x4994, 0xb0, 0xd0, 0xe7, 0x73, 0x14, 0x8e,
            0xff, 0x85);

// The caller owns the VARIANT: it initialises it before Read and clears it afterwards, since a
// string value holds memory of its own.
struct TARNELO_EXPORT IPropertyBag : IUnknown {
  virtual HRESULT Read(LPCOLESTR propName, VARIANT* var, IErrorLog* errorLog) = 0;
  virtual HRESULT Write(LPCOLESTR propName, VARIANT* var) = 0;
};

// Stands for a device before its filter exists. BindToStorage reaches the device's properties and
// BindToObject its filter, so names can be listed without creating filters. The riid must match
// the pointer type behind ppv, because void** hides a mismatch from the compiler.
struct TARNELO_EXPORT IMoniker : IUnknown {
  virtual HRESULT BindToObject(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) = 0;
  virtual HRESULT BindToStorage(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) = 0;
};

struct TARNELO_EXPORT IEnumMoniker : IUnknown {
  // Hands out counted references that the caller releases. S_FALSE means fewer than asked for:
  // Next(3) with two left yields two and S_FALSE, which SUCCEEDED still accepts, so loops compare
  // with S_OK. A null `fetched` is allowed only when asking for one.
  virtual HRESULT Next(ULONG celt, IMoniker** rgelt, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
};

struct TARNELO_EXPORT ICreateDevEnum : IUnknown {
  // S_FALSE and *ppEnum null when the category has no devices.
  virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum, DWORD flags) = 0;
};

struct TARNELO_EXPORT IPin : IUnknown {
  // Called on one pin, which proposes the type to the other through ReceiveConnection. A null pmt
  // leaves the choice of type to the pins.
  virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT Disconnect() = 0;
  // The peer comes back as a counted reference, which the caller releases.
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  // Fills the caller's own structure, so the caller releases its contents with FreeMediaType;
  // DeleteMediaType would also free the structure itself.
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
};

struct TARNELO_EXPORT IEnumPins : IUnknown {
  // The same contract as IEnumMoniker::Next: a loop that stops early still has to release the pin
  // it holds.
  virtual HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG cPins) = 0;
  virtual HRESULT Reset() = 0;
};

struct TARNELO_EXPORT IMediaFilter : IUnknown {
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  // tStart is the reference clock time that corresponds to stream time zero, in units of 100 ns.
  virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
  virtual HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) = 0;
};

// The graph holds a reference to each filter it contains, so a filter that also counted the graph
// it joined would form a cycle that keeps both alive.
struct TARNELO_EXPORT IBaseFilter : IMediaFilter {
  virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
  virtual HRESULT FindPin(LPCOLESTR id, IPin** ppPin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  // The graph calls this when the filter is added (graph and name) or removed (nulls).
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) = 0;
};

struct TARNELO_EXPORT IEnumFilters : IUnknown {
  // Adding or removing a filter changes the list under a running enumeration, so a loop that
  // removes filters calls Reset before the next Next.
  virtual HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG cFilters) = 0;
  virtual HRESULT Reset() = 0;
};

struct TARNELO_EXPORT IFilterGraph : IUnknown {
  // VFW_S_DUPLICATE_NAME is a success code: the filter was added, but under a changed name.
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCOLESTR name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** ppEnum) = 0;
  virtual HRESULT FindFilterByName(LPCOLESTR name, IBaseFilter** ppFilter) = 0;
  virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt) = 0;
  // Breaks the connection on the given pin only; the peer needs a call of its own.
  virtual HRESULT Disconnect(IPin* pin) = 0;
};

struct TARNELO_EXPORT IGraphBuilder : IFilterGraph {
  // Unlike ConnectDirect, this may put further filters between the two pins.
  virtual HRESULT Connect(IPin* out, IPin* in) = 0;
  virtual HRESULT Render(IPin* out) = 0;
};

struct TARNELO_EXPORT IMediaControl : IUnknown {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // The state uses the numbers of FILTER_STATE (0 stopped, 1 paused, 2 running), carried in a LONG
  // rather than the enum.
  virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
  virtual HRESULT StopWhenReady() = 0;
};

struct TARNELO_EXPORT IMediaEvent : IUnknown {
  // A timeout of 0 only polls. One notification can stand for several queued events, so callers
  // read until this fails.
  virtual HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) = 0;
  // Takes back exactly the code and both parameters from GetEvent, since some events carry
  // allocated memory or references in them.
  virtual HRESULT FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct TARNELO_EXPORT IMediaEventEx : IMediaEvent {
  // Posts `msg` with WParam = 0 and LParam = `instanceData` to `hwnd` for each event queued;
  // a null window withdraws the notification.
  virtual HRESULT SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instanceData) = 0;
};

struct TARNELO_EXPORT IVideoWindow : IUnknown {
  // The owner must be cleared before its window is destroyed, or the video window is left with a
  // dead parent.
  virtual HRESULT put_Owner(OAHWND owner) = 0;
  virtual HRESULT get_Owner(OAHWND* owner) = 0;
  virtual HRESULT put_WindowStyle(LONG style) = 0;
  virtual HRESULT get_WindowStyle(LONG* style) = 0;
  // Takes OATRUE (-1) or OAFALSE (0), not the BOOL value 1.
  virtual HRESULT put_Visible(LONG visible) = 0;
  virtual HRESULT get_Visible(LONG* visible) = 0;
  // The last two values are a size, not a corner: an area from x = 10 to x = 330 has width 320.
  virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
  virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
};

struct TARNELO_EXPORT IBasicVideo : IUnknown {
  virtual HRESULT GetVideoSize(LONG* width, LONG* height) = 0;
};

struct TARNELO_EXPORT ICaptureGraphBuilder2 : IUnknown {
  virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
  virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
  // `source` is an IUnknown so that either a filter or a pin can be passed. A null `intermediate`
  // connects source and sink without a filter of the caller's between them.
  virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                               IBaseFilter* intermediate, IBaseFilter* sink) = 0;
  virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter,
                                REFIID riid, void** ppv) = 0;
};

struct TARNELO_EXPORT IMediaSample : IUnknown {
  // The pointer belongs to the sample and is valid only while a reference to the sample is held.
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  // The buffer's size: fixed for a connection.
  virtual LONG GetSize() = 0;
  // Times count units of 100 ns, so a frame at 30 frames per second lasts about 333333.
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  // The number of valid bytes at the start of the buffer.
  virtual LONG GetActualDataLength() = 0;
  // The length must lie between 0 and GetSize().
  virtual HRESULT SetActualDataLength(LONG length) = 0;
  // Ours, beside the published members: the format the bytes were captured in, read without
  // allocating, so a consumer can tell a sample of an earlier format from a current one.
  virtual SampleFormatTag GetFormatTag() = 0;
};

// The input side of a connection: the upstream pin delivers each sample through Receive, on
// its streaming thread.
struct TARNELO_EXPORT IMemInputPin : IUnknown {
  // The caller keeps its own reference, so a receiver that needs the sample after returning must
  // add one.
  virtual HRESULT Receive(IMediaSample* sample) = 0;
};

// How a filter reports a graph event (EC_DEVICE_LOST, ...) to its graph, from any thread.
struct TARNELO_EXPORT IMediaEventSink : IUnknown {
  virtual HRESULT Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct TARNELO_EXPORT ISampleGrabberCB : IUnknown {
  // sampleTime is in seconds, unlike GetTime: 0.5 here equals 5000000 there.
  virtual HRESULT SampleCB(double sampleTime, IMediaSample* sample) = 0;
  virtual HRESULT BufferCB(double sampleTime, BYTE* buffer, LONG bufferLen) = 0;
};

struct TARNELO_EXPORT ISampleGrabber : IUnknown {
  virtual HRESULT SetOneShot(BOOL oneShot) = 0;
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
  // Must be switched on before samples arrive for GetCurrentBuffer to have a copy to return.
  virtual HRESULT SetBufferSamples(BOOL bufferThem) = 0;
  // With a null buffer: *bufferSize receives the size needed.
  virtual HRESULT GetCurrentBuffer(LONG* bufferSize, LONG* buffer) = 0;
  virtual HRESULT GetCurrentSample(IMediaSample** sample) = 0;
  // whichMethod 0 calls SampleCB, 1 calls BufferCB; a null callback withdraws it.
  virtual HRESULT SetCallback(ISampleGrabberCB* callback, LONG whichMethod) = 0;
};

struct TARNELO_EXPORT IAMStreamConfig : IUnknown {
  virtual HRESULT SetFormat(AM_MEDIA_TYPE* pmt) = 0;
  // *ppmt is allocated for the caller, who releases it with DeleteMediaType.
  virtual HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) = 0;
  // `size` is the byte count GetStreamCaps writes to `caps`, 128 for VIDEO_STREAM_CONFIG_CAPS; the
  // caller's buffer must hold at least that.
  virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
  // Valid indexes run from 0 to count - 1. The media type is the caller's to release, as with
  // GetFormat.
  virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** ppmt, BYTE* caps) = 0;
};

struct TARNELO_EXPORT IAMVideoProcAmp : IUnknown {
  // Usable values start at `min` and advance by `steppingDelta`: with 0, 255 and 5, the value 10
  // fits and 12 does not. capsFlags can combine both modes, 0x1 | 0x2 = 3.
  virtual HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta,
                           LONG* defaultValue, LONG* capsFlags) = 0;
  virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
  virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};

struct TARNELO_EXPORT IKsPropertySet : IUnknown {
  virtual HRESULT Set(REFGUID propSet, DWORD propId, void* instanceData, DWORD cbInstanceData,
                      void* propData, DWORD cbPropData) = 0;
  virtual HRESULT Get(REFGUID propSet, DWORD propId, void* instanceData, DWORD cbInstanceData,
                      void* propData, DWORD cbPropData, DWORD* cbReturned) = 0;
  // typeSupport is a bit mask: a property that can be read and written gives 1 | 2 = 3.
  virtual HRESULT QuerySupported(REFGUID propSet, DWORD propId, DWORD* typeSupport) = 0;
};

struct TARNELO_EXPORT ISpecifyPropertyPages : IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;
};

struct TARNELO_EXPORT IAMVfwCaptureDialogs : IUnknown {
  // S_FALSE means there is no such dialog, so the result must be compared with S_OK; SUCCEEDED
  // would accept both.
  virtual HRESULT HasDialog(int dialog) = 0;
  virtual HRESULT ShowDialog(int dialog, HWND parent) = 0;
};

struct PROPPAGEINFO {
  WString pszTitle;
};

// A property page as our property frame shows it: a Qt widget per page.
struct TARNELO_EXPORT IPropertyPage : IUnknown {
  // Comes before Activate, since the page shows the state of these objects. A count of 0 makes the
  // page release them.
  virtual HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
  // Creates the page's widget inside `parent` (owned by the parent).
  virtual HRESULT Activate(QWidget* parent) = 0;
  virtual HRESULT Deactivate() = 0;
  // S_OK when the page has changes that Apply would write.
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
};

// All identifiers share one C++ type, so the compiler cannot notice a pair that names the wrong
// one. A derived interface has its own identifier beside its base's, so an object offering
// IBaseFilter has to answer for IMediaFilter too.
TARNELO_INTERFACE_IID(IPropertyBag, IID_IPropertyBag);
TARNELO_INTERFACE_IID(IMoniker, IID_IMoniker);
TARNELO_INTERFACE_IID(IEnumMoniker, IID_IEnumMoniker);
TARNELO_INTERFACE_IID(ICreateDevEnum, IID_ICreateDevEnum);
TARNELO_INTERFACE_IID(IPin, IID_IPin);
TARNELO_INTERFACE_IID(IEnumPins, IID_IEnumPins);
TARNELO_INTERFACE_IID(IMediaFilter, IID_IMediaFilter);
TARNELO_INTERFACE_IID(IBaseFilter, IID_IBaseFilter);
TARNELO_INTERFACE_IID(IEnumFilters, IID_IEnumFilters);
TARNELO_INTERFACE_IID(IFilterGraph, IID_IFilterGraph);
TARNELO_INTERFACE_IID(IGraphBuilder, IID_IGraphBuilder);
TARNELO_INTERFACE_IID(IMediaControl, IID_IMediaControl);
TARNELO_INTERFACE_IID(IMediaEvent, IID_IMediaEvent);
TARNELO_INTERFACE_IID(IMediaEventEx, IID_IMediaEventEx);
TARNELO_INTERFACE_IID(IVideoWindow, IID_IVideoWindow);
TARNELO_INTERFACE_IID(IBasicVideo, IID_IBasicVideo);
TARNELO_INTERFACE_IID(ICaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
TARNELO_INTERFACE_IID(IMediaSample, IID_IMediaSample);
TARNELO_INTERFACE_IID(IMemInputPin, IID_IMemInputPin);
TARNELO_INTERFACE_IID(IMediaEventSink, IID_IMediaEventSink);
TARNELO_INTERFACE_IID(ISampleGrabberCB, IID_ISampleGrabberCB);
TARNELO_INTERFACE_IID(ISampleGrabber, IID_ISampleGrabber);
TARNELO_INTERFACE_IID(IAMStreamConfig, IID_IAMStreamConfig);
TARNELO_INTERFACE_IID(IAMVideoProcAmp, IID_IAMVideoProcAmp);
TARNELO_INTERFACE_IID(IKsPropertySet, IID_IKsPropertySet);
TARNELO_INTERFACE_IID(ISpecifyPropertyPages, IID_ISpecifyPropertyPages);
TARNELO_INTERFACE_IID(IAMVfwCaptureDialogs, IID_IAMVfwCaptureDialogs);
TARNELO_INTERFACE_IID(IPropertyPage, IID_IPropertyPage);
