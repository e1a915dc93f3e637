// Every operating-system service the door uses, bundled so that tests can hand in fakes.
#pragma once

#include "platform/clock.h"
#include "platform/console_display.h"
#include "platform/file_system.h"
#include "platform/font_files.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/picture_settings.h"
#include "platform/signals.h"

namespace tavolen {

struct Platform {
  Clock& clock;
  Waiter& waiter;
  LineFactory& lines;
  Keyboard& keyboard;
  ConsoleDisplay& display;
  FileSystem& files;
  SignalSource& signals;
  FontFiles& fonts;  // what the pictures for callers without RIPscrip draw their text with
  // What the door does for a caller without RIPscrip; the real platform reads it from the environment.
  PictureSettings pictures{};
};

}  // namespace tavolen
