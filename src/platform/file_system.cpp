#include "platform/file_system.h"

namespace tavolen {

std::string FileSystem::read_file(std::string_view dos_name) {
  std::unique_ptr<ReadableFile> file = open_for_reading(dos_name);
  std::string content;
  char buffer[65536];
  while (std::size_t got = file->read(buffer, sizeof buffer)) content.append(buffer, got);
  return content;
}

}  // namespace tavolen
