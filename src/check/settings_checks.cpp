// The door's TAVOLEN_* settings: the settings files, then the environment over them, each value read by
// the door's own reader, so that the check refuses exactly what the door refuses.
#include "check/check_parts.h"
#include "errors/error_trap.h"
#include "pictures/fonts.h"
#include "platform/device_line_factory.h"
#include "platform/environment.h"
#include "platform/picture_settings.h"
#include "platform/text_file.h"
#include "session/text_rules.h"
#include "startup/settings_file.h"

namespace tavolen {

namespace {

constexpr int settings_file_lines = 1000;  // far more lines than there are settings

// The settings in force, as the door's readers take an environment.
class SettingsEnvironment : public Environment {
 public:
  explicit SettingsEnvironment(const SettingsInForce& settings) : settings_(settings) {}
  std::optional<std::string> value(const std::string& name) const override {
    const auto found = settings_.values.find(name);
    if (found == settings_.values.end()) return std::nullopt;
    return found->second.value;
  }

 private:
  const SettingsInForce& settings_;
};

// Where a setting was given: "environment" as a whole, or a settings file and its line.
struct Origin {
  std::string file;
  std::string where;
};

// The origin of `name` in `settings`, "environment" when it is not known.
Origin origin_of(const SettingsInForce& settings, const std::string& name) {
  const auto found = settings.values.find(name);
  if (found == settings.values.end() || found->second.file.empty()) return {"environment", ""};
  return {found->second.file, "line " + std::to_string(found->second.line)};
}

// Adds a fault about setting `name` where it was given.
void add_setting_fault(const SettingsInForce& settings, const std::string& name, const std::string& text,
                       Findings& out, Severity severity = Severity::fault) {
  const Origin origin = origin_of(settings, name);
  out.add(origin.file, origin.where, 0, text, severity, FindingKind::setting);
}

// "the door would stop with error 68 (The drive you named is unavailable.)".
std::string stops_with(int number) {
  return "the door would stop with error " + std::to_string(number) + " (" + failure_message(number).text + ")";
}

// Reads one settings file into `settings`, its unreadable lines as faults; a file that is not there is
// no finding, for the files are each optional.
void read_settings(FileSystem& files, const std::string& name, SettingsInForce& settings, Findings& out) {
  if (files.file_kind(name) == FileKind::missing) {
    try {
      files.open_for_reading(name);  // a missing file is no finding; one that cannot be looked at is
    } catch (const RuntimeFailure& failure) {
      if (failure.number == failure::file_not_found || failure.number == failure::path_not_found) return;
    }
  }
  const std::optional<std::string> content = read_input(files, name, settings_file_lines, out);
  if (!content) return;
  const SettingsFile file = read_settings_file(*content);
  for (const SettingsFault& fault : file.faults) {
    out.add(name, "line " + std::to_string(fault.line), 0,
            escaped_for_terminal(fault.text) + "; mend or remove the line", Severity::fault,
            FindingKind::setting);
  }
  for (const Setting& setting : file.settings) {
    settings.values[setting.name] = {setting.value, linux_name(name), setting.line};
  }
}

// Adds the faults of the picture settings: the door ignores such a value and says so on its console.
void check_picture_settings(const SettingsInForce& settings, Findings& out) {
  const PictureSettings read = picture_settings_from([&](const char* name) { return settings.value(name); });
  for (const std::string& refusal : read.refusals) {
    const std::string name = refusal.substr(0, refusal.find('='));
    add_setting_fault(settings, name,
                      escaped_for_terminal(refusal.substr(0, refusal.size() - 1)) +
                          ": the door ignores the value and says so on its console; write one of those words",
                      out);
  }
}

// Adds the fault of TAVOLEN_LINE_ENDS or TAVOLEN_STALL_SECONDS that the door's reader refuses.
void check_line_settings(const SettingsInForce& settings, Findings& out) {
  std::string where;
  std::string reason;
  if (line_options_from_environment(SettingsEnvironment(settings), where, reason)) return;
  const std::string name = where.substr(0, where.find('='));
  add_setting_fault(settings, name,
                    escaped_for_terminal(where) + " is " + reason + ": " + stops_with(failure::device_unavailable) +
                        " as it opens the caller's line, at every call; the value is written in small letters",
                    out);
}

// Adds the faults of TAVOLEN_COM1 to TAVOLEN_COM4 values that name no line.
void check_port_settings(const SettingsInForce& settings, Findings& out) {
  for (int port = 1; port <= 4; ++port) {
    const std::string name = "TAVOLEN_COM" + std::to_string(port);
    const auto found = settings.values.find(name);
    if (found == settings.values.end() || parse_line_target(found->second.value)) continue;
    add_setting_fault(settings, name,
                      name + "=" + escaped_for_terminal(found->second.value) +
                          " is not a device path, \"stdio\", \"fd:N\" or \"telnet:N\": " +
                          stops_with(failure::device_unavailable) + " when a caller comes in on COM" +
                          std::to_string(port),
                      out);
  }
}

// Adds the fault of a font setting that gives the door no font: the pictures for callers without
// RIPscrip then draw that font's labels as blocks. Only a font the sysop named is looked at.
void check_font_settings(const SettingsInForce& settings, Findings& out) {
  const std::string console = settings.value("TAVOLEN_CONSOLE_FONT");
  const std::string hershey = settings.value("TAVOLEN_HERSHEY_DIR");
  if (console.empty() && hershey.empty()) return;
  DiskFontFiles named(console.empty() ? kDefaultConsoleFont : console, hershey.empty() ? kDefaultHersheyDir : hershey);
  const rip::FontSet fonts = rip::FontSet::load(named);
  for (const std::string& warning : fonts.warnings) {
    const bool bitmap = warning.starts_with("font 0 ");
    const std::string name = bitmap ? "TAVOLEN_CONSOLE_FONT" : "TAVOLEN_HERSHEY_DIR";
    if (settings.value(name.c_str()).empty()) continue;  // a default font: the gallery page tells of those
    add_setting_fault(settings, name,
                      escaped_for_terminal(name + "=" + settings.value(name.c_str())) + ": " +
                          escaped_for_terminal(warning) + " in the pictures for callers without RIPscrip",
                      out);
  }
}

}  // namespace

std::string SettingsInForce::value(const char* name) const {
  const auto found = values.find(name);
  return found == values.end() ? std::string() : found->second.value;
}

SettingsInForce check_settings(FileSystem& files, const CheckContext& context, Findings& out) {
  SettingsInForce settings;
  for (const std::string& name : context.settings_files) read_settings(files, name, settings, out);
  for (const auto& [name, value] : settings.values) {
    if (context.adopt) context.adopt(name, value.value);
  }
  for (const auto& [name, value] : context.environment) {
    settings.values[name] = {value, "", 0};
    if (!is_known_setting(name)) {
      out.add("environment", "", 0, escaped_for_terminal(name) + " is no setting of the door or of tavolen-node, "
              "which leave it aside: a name written wrong?", Severity::note, FindingKind::setting);
    }
  }
  check_picture_settings(settings, out);
  check_line_settings(settings, out);
  check_port_settings(settings, out);
  check_font_settings(settings, out);
  return settings;
}

}  // namespace tavolen
