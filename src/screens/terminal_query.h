// Asking a terminal without RIPscrip what it can show: its primary device attributes.
#pragma once

#include <optional>
#include <string_view>

#include "session/door.h"

namespace tavolen {

// What a terminal can show, as the door judges from its answer.
struct TerminalPictures {
  PictureForm form = PictureForm::blocks;
  TextCharset charset = TextCharset::cp437;
};

// The first whole device-attributes answer in `received` ("ESC [", an optional "?" or "=", digits and
// semicolons, then "c"); nothing while none is complete.
std::optional<std::string_view> attributes_answer(std::string_view received);

// What an answer means: a DEC-style answer ("ESC [ ? ... c") shows sixel when it lists attribute 4 and
// takes UTF-8; SyncTERM's answer ("ESC [ = 67;84;101;114;109; ... c") shows sixel in CP437; anything
// else, or nothing, gets block art in CP437.
TerminalPictures pictures_for_answer(std::optional<std::string_view> answer);

// Asks the caller's terminal for its device attributes, waits at most a second for the answer, and sets
// the session's text rendition, picture form and character set (the sysop's settings may force the last
// two), with one console line saying which. Bytes that are no part of the answer are dropped, as the
// main menu drops whatever the caller sent before it anyway.
void choose_text_rendition(Door& door);

}  // namespace tavolen
