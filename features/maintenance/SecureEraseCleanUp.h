#pragma once

#include <cstdint>
#include <functional>

// Armed as soon as SET PASSWORD has been sent: a way out of the erase that did not remove the
// password itself (an exception above all) runs the clean-up on the way out. The paths that
// remove the password in their own order call Done() afterwards. The clean-up must not throw
// out of here: whatever it throws is logged and dropped, so the unwinding goes on, at the line
// of the erase that armed it.
class SecureEraseCleanUp
{
public:
    explicit SecureEraseCleanUp(std::function<void()> cleanUp, int32_t line = __builtin_LINE());
    ~SecureEraseCleanUp();
    SecureEraseCleanUp(const SecureEraseCleanUp&) = delete;
    SecureEraseCleanUp& operator=(const SecureEraseCleanUp&) = delete;

    // The password has been dealt with; nothing is left to do on the way out.
    void Done() { armed_ = false; }

private:
    std::function<void()> cleanUp_;
    int32_t line_;
    bool armed_ = true;
};
