// Files in memory whose gallery holds names that lead outside it, for the tools that must never open them.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fake_platform.h"

namespace tavolen::fake {

// A file system whose gallery names some files as leading outside it (as an absolute name, a ".." step
// or a link that points out would), and that fails the test if any of them is opened all the same.
class GalleryWithOutsideNames : public MemoryFileSystem {
 public:
  std::set<std::string> outside;  // normalised names

  FileKind gallery_file_kind(std::string_view name) override {
    return outside.count(normalise(name)) ? FileKind::outside : file_kind(name);
  }
  std::unique_ptr<ReadableFile> open_gallery_file(std::string_view name) override {
    if (outside.count(normalise(name))) ADD_FAILURE() << "opened " << name << ", which leads outside the gallery";
    return open_for_reading(name);
  }
  // The door of this branch may still look at a screen with the plain calls: they must not open it either.
  std::unique_ptr<ReadableFile> open_for_reading(std::string_view name) override {
    if (outside.count(normalise(name))) ADD_FAILURE() << "opened " << name << ", which leads outside the gallery";
    return MemoryFileSystem::open_for_reading(name);
  }
};

}  // namespace tavolen::fake
