// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TBitmap::SaveToFile: a Windows bitmap file, written under a temporary name and renamed
// over the old file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "platform/vcl/bitmap.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
constexpr std::uint32_t kPixelsPerMeter = 3780;  // 96 dots per inch

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// BITMAPFILEHEADER followed by BITMAPINFOHEADER, little-endian.
std::array<std::uint8_t, kHeadersSize> headers(int width, int height, std::uint32_t imageSize) {
  std::array<std::uint8_t, kHeadersSize> h{};
  std::uint8_t* p = h.data();
  p[0] = 'B';
  p[1] = 'M';
  put32(p + 2, static_cast<std::uint32_t>(kHeadersSize) + imageSize);  // bfSize
  put32(p + 10, static_cast<std::uint32_t>(kHeadersSize));             // bfOffBits
  p += kFileHeaderSize;
  put32(p, kInfoHeaderSize);                         // biSize
  put32(p + 4, static_cast<std::uint32_t>(width));   // biWidth
  put32(p + 8, static_cast<std::uint32_t>(height));  // biHeight > 0: bottom-up
  put16(p + 12, 1);                                  // biPlanes
  put16(p + 14, 24);                                 // biBitCount
  put32(p + 16, 0);                                  // biCompression = BI_RGB
  put32(p + 20, imageSize);                          // biSizeImage
  put32(p + 24, kPixelsPerMeter);                    // biXPelsPerMeter
  put32(p + 28, kPixelsPerMeter);                    // biYPelsPerMeter
  return h;                                          // biClrUsed, biClrImportant: 0
}

[[noreturn]] void fail(const char* what, const std::string& path, int error) {
  throw Exception(std::string(what) + " \"" + path + "\". " +
                  std::generic_category().message(error));
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The folder of `path` with its trailing slash (empty for the working folder), and the prefix
// of the temporary names beside it: ".<name>.tmp-".
std::pair<std::string, std::string> temporaryPrefix(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return {folder, "." + name + ".tmp-"};
}

// A temporary name beside `path` that no other writer in this or another process picks:
// ".<name>.tmp-<pid>-<n>".
std::string temporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const auto [folder, prefix] = temporaryPrefix(path);
  return folder + prefix + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
}

// Removes the temporary files beside `path` that processes which no longer run left behind
// (killed while saving): they would otherwise pile up, since no later save reuses their names.
void removeAbandonedTemporaries(const std::string& path) {
  const auto [folder, prefix] = temporaryPrefix(path);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink((folder + name).c_str());
  }
  ::closedir(dir);
}

}  // namespace

void TBitmap::SaveToFile(const String& fileName) const {
  const std::string path = toUtf8(fileName);
  const auto imageSize = static_cast<std::uint32_t>(BitsSize());
  // A bitmap without pixels (either side 0) is written as 0 x 0.
  const auto head = Empty() ? headers(0, 0, 0) : headers(width_, height_, imageSize);

  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = temporaryName(path);
    // 0666 less the umask: the same permissions a newly created file would get.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) fail("Cannot create file", path, errno);
  }
  int error = 0;
  if (!writeAll(fd, head.data(), head.size()) || !writeAll(fd, bits_.get(), imageSize) ||
      ::fsync(fd) != 0) {
    error = errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    fail("Cannot write file", path, error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    fail("Cannot replace file", path, error);
  }
  removeAbandonedTemporaries(path);
}
