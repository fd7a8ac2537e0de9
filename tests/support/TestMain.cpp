#include "engine/core/Log.h"
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Keep test output readable: only errors reach the console, captures still see all.
    engine::Log::SetConsoleLevel(engine::LogLevel::Error);
    return RUN_ALL_TESTS();
}
