#include "platform/picture_settings.h"

#include <cstdlib>
#include <string_view>
#include <utility>

namespace tavolen {

namespace {

// One value a setting takes, and what it means.
template <class Value>
struct Choice {
  std::string_view word;
  Value value;
};

constexpr Choice<WithoutRip> without_rip_words[] = {{"refuse", WithoutRip::refuse},
                                                    {"pictures", WithoutRip::pictures}};
constexpr Choice<PictureChoice> picture_words[] = {
    {"auto", PictureChoice::automatic}, {"sixel", PictureChoice::sixel}, {"blocks", PictureChoice::blocks},
    {"kitty", PictureChoice::kitty}};
constexpr Choice<CharsetChoice> charset_words[] = {
    {"auto", CharsetChoice::automatic}, {"cp437", CharsetChoice::cp437}, {"utf8", CharsetChoice::utf8}};

// "\"a\", \"b\" or \"c\"" for the words of a setting.
template <class Value, std::size_t count>
std::string word_list(const Choice<Value> (&choices)[count]) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += i + 1 == count ? " or " : ", ";
    list += '"';
    list += choices[i].word;
    list += '"';
  }
  return list;
}

// Sets `value` from the variable `name`; an unset or empty variable keeps the default, and a word that
// is none of the setting's adds a console line that names the variable, the value and what stands.
template <class Value, std::size_t count>
void read_setting(const std::function<std::string(const char*)>& lookup, const char* name,
                  const Choice<Value> (&choices)[count], std::string_view what_stands, Value& value,
                  PictureSettings& settings) {
  std::string text = lookup(name);
  if (text.empty()) return;
  for (const Choice<Value>& choice : choices) {
    if (text == choice.word) {
      value = choice.value;
      return;
    }
  }
  std::string refusal = name;
  refusal.append("=").append(text).append(" is not ").append(word_list(choices));
  refusal.append(": ").append(what_stands).append(".");
  settings.refusals.push_back(std::move(refusal));
}

// A whole number from `low` to `high` at the start of `text`, which it leaves behind the digits.
std::optional<int> leading_number(std::string_view& text, int low, int high) {
  std::size_t digits = 0;
  long value = 0;
  while (digits < text.size() && digits < 5 && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || value < low || value > high) return std::nullopt;
  text.remove_prefix(digits);
  return static_cast<int>(value);
}

// "AxB" at the start of `text` within the bounds, which it leaves behind it.
std::optional<std::pair<int, int>> leading_pair(std::string_view& text, int low_a, int high_a, int low_b, int high_b) {
  std::optional<int> a = leading_number(text, low_a, high_a);
  if (!a || text.empty() || text.front() != 'x') return std::nullopt;
  text.remove_prefix(1);
  std::optional<int> b = leading_number(text, low_b, high_b);
  if (!b) return std::nullopt;
  return std::pair{*a, *b};
}

}  // namespace

std::optional<WindowSetting> window_setting_of(std::string_view text) {
  WindowSetting window;
  std::optional<std::pair<int, int>> cells = leading_pair(text, 20, 1000, 3, 1000);
  if (!cells) return std::nullopt;
  window.columns = cells->first;
  window.rows = cells->second;
  if (!text.empty() && text.front() == ',') {
    text.remove_prefix(1);
    std::optional<std::pair<int, int>> cell = leading_pair(text, 1, 100, 1, 100);
    if (!cell) return std::nullopt;
    window.cell_width = cell->first;
    window.cell_height = cell->second;
  }
  if (!text.empty()) return std::nullopt;
  return window;
}

// The four settings in turn, each on its own: a bad value of one leaves the others as set.
PictureSettings picture_settings_from(const std::function<std::string(const char*)>& lookup) {
  PictureSettings settings;
  read_setting(lookup, "TAVOLEN_WITHOUT_RIP", without_rip_words, "callers without RIPscrip are refused",
               settings.without_rip, settings);
  read_setting(lookup, "TAVOLEN_PICTURES", picture_words, "the terminal's answer chooses the pictures",
               settings.form, settings);
  read_setting(lookup, "TAVOLEN_CHARSET", charset_words, "the terminal's answer chooses the character set",
               settings.charset, settings);
  std::string window = lookup("TAVOLEN_WINDOW");
  if (window.empty()) return settings;
  if (std::optional<WindowSetting> value = window_setting_of(window)) {
    settings.window = *value;
    settings.window_set = true;
  } else {
    std::string refusal = "TAVOLEN_WINDOW=";
    refusal.append(window).append(" is not COLUMNSxROWS or COLUMNSxROWS,WIDTHxHEIGHT (cells of WIDTH by HEIGHT ");
    refusal.append("pixels): a terminal that does not tell its size is taken as 80x24,6x13.");
    settings.refusals.push_back(std::move(refusal));
  }
  return settings;
}

// An unset variable reads as empty, which keeps the default.
PictureSettings picture_settings_from_environment(const Environment& environment) {
  return picture_settings_from([&environment](const char* name) { return environment.value_or_empty(name); });
}

}  // namespace tavolen
