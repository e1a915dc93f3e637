// How the sysop wants the door to treat a caller whose terminal gives no RIPscrip answer: refuse them,
// as the door always did, or offer the gallery as text screens and pictures the door draws itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace tavolen {

// What happens to a caller without RIPscrip (TAVOLEN_WITHOUT_RIP).
enum class WithoutRip { refuse, pictures };
// The picture form for such a caller (TAVOLEN_PICTURES): as the terminal's answer says, or forced.
enum class PictureChoice { automatic, sixel, blocks };
// The character set of the text screens and block art (TAVOLEN_CHARSET): by the answer, or forced.
enum class CharsetChoice { automatic, cp437, utf8 };

struct PictureSettings {
  WithoutRip without_rip = WithoutRip::refuse;
  PictureChoice form = PictureChoice::automatic;
  CharsetChoice charset = CharsetChoice::automatic;
  // One console line for each setting whose value the door could not use (the default stands then).
  std::vector<std::string> refusals;
};

// The settings as `lookup` gives the variables' values (empty for a variable that is not set).
PictureSettings picture_settings_from(const std::function<std::string(const char*)>& lookup);

// The settings from the door's environment (an unset variable keeps its default).
PictureSettings picture_settings_from_environment(const Environment& environment);

}  // namespace tavolen
