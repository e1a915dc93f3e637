// How the sysop wants the door to treat a caller whose terminal gives no RIPscrip answer: refuse them,
// as the door always did, or offer the gallery as text screens and pictures the door draws itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"

namespace tavolen {

// What happens to a caller without RIPscrip (TAVOLEN_WITHOUT_RIP).
enum class WithoutRip { refuse, pictures };
// The picture form for such a caller (TAVOLEN_PICTURES): as the terminal's answer says, or forced.
enum class PictureChoice { automatic, sixel, blocks, kitty };
// The character set of the text screens and block art (TAVOLEN_CHARSET): by the answer, or forced.
enum class CharsetChoice { automatic, cp437, utf8 };

// The window assumed for a terminal that does not tell its size (TAVOLEN_WINDOW): its text area in
// cells and the size of a cell in pixels.
struct WindowSetting {
  int columns = 80;
  int rows = 24;
  int cell_width = 6;
  int cell_height = 13;
  bool operator==(const WindowSetting&) const = default;
};

struct PictureSettings {
  WithoutRip without_rip = WithoutRip::refuse;
  PictureChoice form = PictureChoice::automatic;
  CharsetChoice charset = CharsetChoice::automatic;
  WindowSetting window;
  bool window_set = false;  // TAVOLEN_WINDOW was set to a usable value
  // One console line for each setting whose value the door could not use (the default stands then).
  std::vector<std::string> refusals;
};

// A window as TAVOLEN_WINDOW gives it: "COLUMNSxROWS", or "COLUMNSxROWS,WIDTHxHEIGHT" with the cell size
// in pixels (6 by 13 when left out); 20 to 1000 columns, 3 to 1000 rows, cells of 1 to 100 pixels.
// Nothing for any other text.
std::optional<WindowSetting> window_setting_of(std::string_view text);

// The settings as `lookup` gives the variables' values (empty for a variable that is not set).
PictureSettings picture_settings_from(const std::function<std::string(const char*)>& lookup);

// The settings from the door's environment (an unset variable keeps its default).
PictureSettings picture_settings_from_environment(const Environment& environment);

}  // namespace tavolen
