/*
 * Builds whole-file and tail reads on the virtual read, looping until it returns 0.
 */
#include "platform/file_system.h"

namespace tavolen {

std::string ReadableFile::read_tail(std::size_t size) {
  std::string tail;
  char buffer[65536];
  while (std::size_t got = read(buffer, sizeof buffer)) {
    tail.append(buffer, got);
    // Trimming after each piece bounds the memory held: with size 4, "abcdef" leaves "cdef".
    if (tail.size() > size) tail.erase(0, tail.size() - size);
  }
  return tail;
}

std::string FileSystem::read_file(std::string_view dos_name) {
  std::unique_ptr<ReadableFile> file = open_for_reading(dos_name);
  std::string content;
  char buffer[65536];
  while (std::size_t got = file->read(buffer, sizeof buffer)) content.append(buffer, got);
  return content;
}

}  // namespace tavolen
