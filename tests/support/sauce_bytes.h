// A SAUCE record as art packs append it to a screen, for the tests of what reads one.
#pragma once

#include <string>

namespace tavolen::testing_support {

// The 128 bytes of a SAUCE record with this title and author (blank-padded), no group, and `date`.
inline std::string sauce_bytes(std::string title, std::string author, const std::string& date = "19960901") {
  title.resize(35, ' ');
  author.resize(20, ' ');
  std::string out = "SAUCE00" + title + author + std::string(20, ' ') + date;
  out.resize(128, '\0');
  return out;
}

}  // namespace tavolen::testing_support
