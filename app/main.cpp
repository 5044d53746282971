// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Program entry of the viewer: the application object, the main window and the message loop.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <csignal>
#include <cstdio>
#include <exception>

#include "app/command_line.h"
#include "app/main_form.h"
#include "platform/vcl/application.h"

int main(int argc, char** argv) {
  // --help and --version answer before the application object is made: they need no display.
  QStringList rawArguments;
  for (int i = 0; i < argc; ++i)
    rawArguments << QString::fromLocal8Bit(argv[i]);
  if (const ViewerOptions early = parseViewerOptions(rawArguments);
      early.error.isEmpty() && (early.help || early.version)) {
    std::printf("%s\n", qPrintable(early.help ? viewerHelp() : viewerVersion()));
    return 0;
  }

  // The window is laid out in pixels: no scaling by the screen's pixel density.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
    qputenv("QT_ENABLE_HIGHDPI_SCALING", QByteArray("0"));

  // A file size limit fails a recording's write with its cause instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  TApplication application(argc, argv);
  application.Initialize();
  // Read once the application object has taken out Qt's own options (-platform, ...).
  const ViewerOptions options = parseViewerOptions(QCoreApplication::arguments());
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "tarnelo: %s\n%s\n", qPrintable(options.error), qPrintable(viewerUsage()));
    return 2;
  }
  try {
    TForm1 form;
    form.setSnapshotFolder(options.snapshotFolder);
    form.show();
    application.Run();
  } catch (const std::exception& e) {
    // Only the creation of the window can get here: the handlers report their own errors.
    application.HandleException(nullptr, e);
    return 1;
  }
  return 0;
}
