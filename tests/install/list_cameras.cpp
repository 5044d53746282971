// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Lists the cameras through the installed library: built by the install and package tests
// with `pkg-config --cflags --libs tarnelo` against the installed headers alone.
#include <tarnelo/frames/video_image.h>
#include <tarnelo/platform/vcl/application.h>
#include <cstdio>
int main(int argc, char** argv) {
  TApplication application(argc, argv);
  application.Initialize();
  TVideoImage video;
  TStringList cameras;
  video.GetListOfDevices(&cameras);
  for (int i = 0; i < cameras.Count(); ++i)
    std::printf("%s\n", toUtf8(cameras[i]).c_str());
  return 0;
}
