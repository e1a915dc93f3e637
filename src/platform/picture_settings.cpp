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
    {"auto", PictureChoice::automatic}, {"sixel", PictureChoice::sixel}, {"blocks", PictureChoice::blocks}};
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

}  // namespace

// The three settings in turn, each on its own: a bad value of one leaves the others as set.
PictureSettings picture_settings_from(const std::function<std::string(const char*)>& lookup) {
  PictureSettings settings;
  read_setting(lookup, "TAVOLEN_WITHOUT_RIP", without_rip_words, "callers without RIPscrip are refused",
               settings.without_rip, settings);
  read_setting(lookup, "TAVOLEN_PICTURES", picture_words, "the terminal's answer chooses the pictures",
               settings.form, settings);
  read_setting(lookup, "TAVOLEN_CHARSET", charset_words, "the terminal's answer chooses the character set",
               settings.charset, settings);
  return settings;
}

// An unset variable reads as empty, which keeps the default.
PictureSettings picture_settings_from_environment(const Environment& environment) {
  return picture_settings_from([&environment](const char* name) { return environment.value_or_empty(name); });
}

}  // namespace tavolen
