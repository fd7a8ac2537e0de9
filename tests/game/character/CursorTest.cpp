// The game controller's cursor calls, from code and from scene-wired listeners.
#include "CharacterFixture.h"
#include "engine/core/TypeRegistry.h"

using namespace character_test;

namespace {
class CursorTest : public CharacterTest {};
}  // namespace

TEST_F(CursorTest, ShowAndLockCursorSetTheInputCursorState) {
    gc->ShowCursor(false);
    EXPECT_FALSE(Input::CursorVisible());
    gc->LockCursor(1);
    EXPECT_EQ(Input::GetCursorLockMode(), CursorLockMode::Locked);

    // As a button or event of the scene calls them.
    const NamedMethod* show = TypeRegistry::Get().FindMethod("GameController", "ShowCursor");
    const NamedMethod* lock = TypeRegistry::Get().FindMethod("GameController", "LockCursor");
    ASSERT_TRUE(show && lock);
    show->call(gc, "true");
    lock->call(gc, "2");
    EXPECT_TRUE(Input::CursorVisible());
    EXPECT_EQ(Input::GetCursorLockMode(), CursorLockMode::Confined);

    LogCapture log;
    gc->LockCursor(7);
    EXPECT_EQ(Input::GetCursorLockMode(), CursorLockMode::Confined) << "an unknown mode changes nothing";
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "7", true));
    gc->LockCursor(0);
    EXPECT_EQ(Input::GetCursorLockMode(), CursorLockMode::None);
}
