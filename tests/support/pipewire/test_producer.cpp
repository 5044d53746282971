// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// tarnelo-pw-test-producer: publishes numbered frames (numbered_frames.h, numbered_jpeg.h for
// MJPG) as a Video/Source stream on the PipeWire daemon the environment names, until it is
// killed or has sent --count frames. With --controls yes the node offers properties as
// PipeWire's V4L2 support names a camera's controls (brightness, contrast, a horizontal flip,
// and a white balance temperature with its automatic mode), which anyone may set through the
// node's Props.
//   tarnelo-pw-test-producer --name "Test Camera" --format YUY2 --size 64x48,32x24 --rate 30
// --v4l2-path /dev/video0 makes the node look like one PipeWire's V4L2 support made;
// --mjpeg-pad BYTES sends that many zero bytes after each Motion-JPEG picture, in its frame.
// Several sizes are offered as an enumeration, the first the default; frames are sent at the
// size the consumer chose. --corrupt-every N flags every Nth frame (numbers N-1, 2N-1, ...)
// SPA_CHUNK_FLAG_CORRUPTED, as a USB camera's frames with lost packets come; --split-planes yes
// sends each plane of I420, YV12 or NV12 in a data block of its own.
// The stream drives its own graph: a timer at the frame rate asks for each frame.
#include <linux/videodev2.h>
#include <pipewire/pipewire.h>
#include <spa/param/props.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/utils/keys.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/pipewire/numbered_frames.h"
#include "tests/support/pipewire/numbered_jpeg.h"

namespace {

struct Options {
  std::string name = "Test Camera";
  std::string format = "YUY2";
  std::vector<std::pair<int, int>> sizes{{64, 48}};
  int width = 64;  // of the negotiated format
  int height = 48;
  int rate = 30;
  long count = -1;  // frames to send before leaving; -1 for no end
  // api.v4l2.path on the node, as PipeWire's V4L2 support sets it; none when empty.
  std::string v4l2Path;
  bool controls = false;
  // MJPG: zero bytes sent after each picture, within the frame (as some cameras pad theirs).
  std::size_t mjpegPad = 0;
  long corruptEvery = 0;  // 0: no frame is flagged corrupted
  bool splitPlanes = false;
};

// A property the node offers: an integer range or a flag.
struct Control {
  std::uint32_t id;
  const char* description;
  bool flag;
  std::int32_t minimum, maximum, value;
};

struct Producer {
  Options options;
  bool mjpg = false;
  spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
  std::size_t frameBytes = 0;  // for MJPG the buffers' size, the largest frame
  std::size_t stride = 0;
  pw_main_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  spa_source* timer = nullptr;
  std::uint32_t sent = 0;
  std::vector<Control> controls;
};

spa_video_format videoFormat(std::string_view name) {
  if (name == "YUY2") return SPA_VIDEO_FORMAT_YUY2;
  if (name == "UYVY") return SPA_VIDEO_FORMAT_UYVY;
  if (name == "NV12") return SPA_VIDEO_FORMAT_NV12;
  if (name == "I420") return SPA_VIDEO_FORMAT_I420;
  if (name == "YV12") return SPA_VIDEO_FORMAT_YV12;
  if (name == "GRAY8") return SPA_VIDEO_FORMAT_GRAY8;
  if (name == "RGB") return SPA_VIDEO_FORMAT_RGB;
  if (name == "BGR") return SPA_VIDEO_FORMAT_BGR;
  if (name == "MJPG") return SPA_VIDEO_FORMAT_ENCODED;
  return SPA_VIDEO_FORMAT_UNKNOWN;
}

// Bytes of one row of the first plane.
std::size_t rowBytes(const Producer& p) {
  const std::size_t w = std::size_t(p.options.width);
  switch (p.format) {
    case SPA_VIDEO_FORMAT_YUY2:
    case SPA_VIDEO_FORMAT_UYVY:
      return w * 2;
    case SPA_VIDEO_FORMAT_RGB:
    case SPA_VIDEO_FORMAT_BGR:
      return w * 3;
    default:
      return w;
  }
}

// The planes of a frame of the negotiated size: row bytes and rows of each, one after the
// other in the numbered frame. One plane, the whole frame, unless the planes are split.
std::vector<std::pair<std::size_t, std::size_t>> planes(const Producer& p) {
  const std::size_t w = std::size_t(p.options.width), h = std::size_t(p.options.height);
  if (p.options.splitPlanes &&
      (p.format == SPA_VIDEO_FORMAT_I420 || p.format == SPA_VIDEO_FORMAT_YV12))
    return {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
  if (p.options.splitPlanes && p.format == SPA_VIDEO_FORMAT_NV12) return {{w, h}, {w, h / 2}};
  return {{p.frameBytes, 1}};
}

void onProcess(void* data) {
  auto* p = static_cast<Producer*>(data);
  pw_buffer* b = pw_stream_dequeue_buffer(p->stream);
  if (!b) return;
  auto frame = p->mjpg ? numberedJpeg(p->sent, p->options.width, p->options.height)
                       : numberedFrame(p->sent, p->frameBytes);
  if (p->mjpg && !frame.empty()) frame.resize(frame.size() + p->options.mjpegPad, 0);
  const auto shape =
      p->mjpg ? std::vector<std::pair<std::size_t, std::size_t>>{{frame.size(), 1}} : planes(*p);
  const bool corrupt = p->options.corruptEvery > 0 &&
                       long(p->sent % p->options.corruptEvery) == p->options.corruptEvery - 1;
  bool sent = !frame.empty() && b->buffer->n_datas >= shape.size();
  std::size_t at = 0;
  for (std::size_t i = 0; sent && i < shape.size(); ++i) {
    spa_data& d = b->buffer->datas[i];
    const std::size_t bytes = shape[i].first * shape[i].second;
    if (!d.data || d.maxsize < bytes || at + bytes > frame.size()) {
      sent = false;
      break;
    }
    std::memcpy(d.data, frame.data() + at, bytes);
    at += bytes;
    d.chunk->offset = 0;
    d.chunk->size = std::uint32_t(bytes);
    d.chunk->stride = std::int32_t(shape.size() > 1 ? shape[i].first : p->stride);
    d.chunk->flags = corrupt ? SPA_CHUNK_FLAG_CORRUPTED : SPA_CHUNK_FLAG_NONE;
  }
  if (sent) ++p->sent;
  pw_stream_queue_buffer(p->stream, b);
  if (p->options.count >= 0 && long(p->sent) >= p->options.count) pw_main_loop_quit(p->loop);
}

// Publishes the controls' descriptions (PropInfo) and values (Props).
void publishControls(Producer* p) {
  std::uint8_t buffer[2048];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  std::vector<const spa_pod*> params;
  for (const Control& c : p->controls) {
    spa_pod_frame f{};
    spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_PropInfo, SPA_PARAM_PropInfo);
    spa_pod_builder_add(&b, SPA_PROP_INFO_id, SPA_POD_Id(c.id), SPA_PROP_INFO_description,
                        SPA_POD_String(c.description), 0);
    if (c.flag)
      spa_pod_builder_add(&b, SPA_PROP_INFO_type, SPA_POD_CHOICE_Bool(c.value != 0), 0);
    else
      spa_pod_builder_add(&b, SPA_PROP_INFO_type,
                          SPA_POD_CHOICE_STEP_Int(c.value, c.minimum, c.maximum, 1), 0);
    params.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &f)));
  }
  spa_pod_frame f{};
  spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
  for (const Control& c : p->controls) {
    spa_pod_builder_prop(&b, c.id, 0);
    if (c.flag)
      spa_pod_builder_bool(&b, c.value != 0);
    else
      spa_pod_builder_int(&b, c.value);
  }
  params.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &f)));
  pw_stream_update_params(p->stream, params.data(), std::uint32_t(params.size()));
}

// Takes the values a Props parameter sets, and publishes them.
void setControls(Producer* p, const spa_pod* props) {
  if (!spa_pod_is_object_type(props, SPA_TYPE_OBJECT_Props)) return;
  const auto* object = reinterpret_cast<const spa_pod_object*>(props);
  const spa_pod_prop* prop;
  SPA_POD_OBJECT_FOREACH(object, prop) {
    for (Control& c : p->controls) {
      if (c.id != prop->key) continue;
      bool flag = false;
      std::int32_t value = 0;
      if (spa_pod_get_bool(&prop->value, &flag) == 0)
        c.value = flag ? 1 : 0;
      else if (spa_pod_get_int(&prop->value, &value) == 0)
        c.value = std::clamp(value, c.minimum, c.maximum);
    }
  }
  publishControls(p);
}

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
  auto* p = static_cast<Producer*>(data);
  if (param && id == SPA_PARAM_Props) setControls(p, param);
  if (!param || id != SPA_PARAM_Format) return;
  spa_video_info info{};
  if (spa_format_video_parse(param, &info) < 0) return;
  const spa_rectangle size = p->mjpg ? info.info.mjpg.size : info.info.raw.size;
  p->options.width = int(size.width);
  p->options.height = int(size.height);
  // A JPEG of the pattern stays well below three bytes a pixel.
  p->frameBytes =
      p->mjpg ? std::size_t(size.width) * size.height * 3 + 1024 + p->options.mjpegPad
              : producerFrameBytes(p->options.format.c_str(), p->options.width, p->options.height);
  p->stride = p->mjpg ? 0 : rowBytes(*p);
  // Split planes: a block for each, each as large as the first (the largest).
  const auto shape = planes(*p);
  const std::size_t blockBytes =
      shape.size() > 1 ? shape[0].first * shape[0].second : p->frameBytes;
  std::uint8_t buffer[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_pod* params[1];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(int(shape.size())),
      SPA_PARAM_BUFFERS_size, SPA_POD_Int(int(blockBytes)), SPA_PARAM_BUFFERS_stride,
      SPA_POD_Int(int(p->stride))));
  pw_stream_update_params(p->stream, params, 1);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto* p = static_cast<Producer*>(data);
  if (state == PW_STREAM_STATE_ERROR) {
    std::fprintf(stderr, "producer: %s\n", error ? error : "stream error");
    pw_main_loop_quit(p->loop);
  }
  // Frames flow while the stream streams: something is linked to it.
  timespec interval{0, 1'000'000'000L / p->options.rate};
  timespec start{0, state == PW_STREAM_STATE_STREAMING ? 1 : 0};
  pw_loop_update_timer(pw_main_loop_get_loop(p->loop), p->timer, &start, &interval, false);
}

void onTimeout(void* data, std::uint64_t) {
  auto* p = static_cast<Producer*>(data);
  pw_stream_trigger_process(p->stream);
}

const pw_stream_events kEvents = [] {
  pw_stream_events e{};
  e.version = PW_VERSION_STREAM_EVENTS;
  e.state_changed = onStateChanged;
  e.param_changed = onParamChanged;
  e.process = onProcess;
  return e;
}();

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key(argv[i]);
    const char* value = argv[i + 1];
    if (key == "--name")
      o->name = value;
    else if (key == "--format")
      o->format = value;
    else if (key == "--size") {
      o->sizes.clear();
      for (const char* s = value; s; s = std::strchr(s, ',')) {
        if (*s == ',') ++s;
        int w = 0, h = 0;
        if (std::sscanf(s, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return false;
        o->sizes.emplace_back(w, h);
      }
    } else if (key == "--rate")
      o->rate = std::atoi(value);
    else if (key == "--count")
      o->count = std::atol(value);
    else if (key == "--v4l2-path")
      o->v4l2Path = value;
    else if (key == "--controls")
      o->controls = std::string_view(value) == "yes";
    else if (key == "--mjpeg-pad")
      o->mjpegPad = std::size_t(std::strtoul(value, nullptr, 10));
    else if (key == "--corrupt-every")
      o->corruptEvery = std::atol(value);
    else if (key == "--split-planes")
      o->splitPlanes = std::string_view(value) == "yes";
    else
      return false;
  }
  return argc % 2 == 1 && o->rate > 0 && !o->sizes.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Producer p;
  if (!parse(argc, argv, &p.options)) {
    std::fprintf(stderr,
                 "usage: %s [--name NAME] [--format YUY2|UYVY|NV12|I420|YV12|GRAY8|RGB|BGR|MJPG] "
                 "[--size WxH[,WxH...]] [--rate FPS] [--count N] [--controls yes|no] "
                 "[--v4l2-path PATH] [--mjpeg-pad BYTES] [--corrupt-every N] "
                 "[--split-planes yes|no]\n",
                 argv[0]);
    return 2;
  }
  p.format = videoFormat(p.options.format);
  p.mjpg = p.format == SPA_VIDEO_FORMAT_ENCODED;
  if (p.format == SPA_VIDEO_FORMAT_UNKNOWN) {
    std::fprintf(stderr, "producer: unknown format %s\n", p.options.format.c_str());
    return 2;
  }

  pw_init(&argc, &argv);
  p.loop = pw_main_loop_new(nullptr);
  p.timer = pw_loop_add_timer(pw_main_loop_get_loop(p.loop), onTimeout, &p);
  pw_properties* props = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
      PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_DESCRIPTION, p.options.name.c_str(), nullptr);
  if (!p.options.v4l2Path.empty())
    pw_properties_set(props, SPA_KEY_API_V4L2_PATH, p.options.v4l2Path.c_str());
  p.stream = pw_stream_new_simple(pw_main_loop_get_loop(p.loop), "tarnelo-pw-test-producer", props,
                                  &kEvents, &p);

  // One size as a plain rectangle, several as an enumeration whose default is the first.
  std::uint8_t buffer[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  spa_pod_frame object{}, choice{};
  spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
  spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), 0);
  if (p.mjpg)
    spa_pod_builder_add(&b, SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_mjpg), 0);
  else
    spa_pod_builder_add(&b, SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
                        SPA_FORMAT_VIDEO_format, SPA_POD_Id(p.format), 0);
  spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_size, 0);
  const auto& sizes = p.options.sizes;
  if (sizes.size() > 1) {
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_rectangle(&b, std::uint32_t(sizes[0].first), std::uint32_t(sizes[0].second));
  }
  for (const auto& [w, h] : sizes)
    spa_pod_builder_rectangle(&b, std::uint32_t(w), std::uint32_t(h));
  if (sizes.size() > 1) spa_pod_builder_pop(&b, &choice);
  spa_fraction rate = SPA_FRACTION(std::uint32_t(p.options.rate), 1);
  spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate), 0);
  const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object))};

  if (p.options.controls)
    p.controls = {{SPA_PROP_brightness, "Brightness", false, 0, 255, 128},
                  {SPA_PROP_contrast, "Contrast", false, 0, 100, 50},
                  {SPA_PROP_START_CUSTOM + V4L2_CID_HFLIP, "Horizontal Flip", true, 0, 1, 0},
                  {SPA_PROP_START_CUSTOM + V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Automatic",
                   true, 0, 1, 1},
                  {SPA_PROP_START_CUSTOM + V4L2_CID_WHITE_BALANCE_TEMPERATURE,
                   "White Balance Temperature", false, 2800, 6500, 4600}};
  const int res = pw_stream_connect(
      p.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
      pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  if (res < 0) {
    std::fprintf(stderr, "producer: cannot connect: %s\n", std::strerror(-res));
    return 1;
  }
  if (!p.controls.empty()) publishControls(&p);
  pw_main_loop_run(p.loop);
  pw_stream_destroy(p.stream);
  pw_main_loop_destroy(p.loop);
  pw_deinit();
  return 0;
}
