// The fake platform of the tests: the platform in memory under the names the tests use.
#pragma once

#include "platform/memory_platform.h"

namespace tavolen::fake {

using FakeClock = memory::SimulatedClock;
using Reaction = memory::Reaction;
using FakeWorld = memory::SimulatedWorld;
using FakeLineFactory = memory::SimulatedLineFactory;
using FakeWaiter = memory::SimulatedWaiter;
using FakeKeyboard = memory::SimulatedKeyboard;
using FakeSignals = memory::SimulatedSignals;
using MemoryFileSystem = memory::MemoryFileSystem;
using RecordingDisplay = memory::RecordingDisplay;
using FakePlatform = memory::SimulatedPlatform;

}  // namespace tavolen::fake
