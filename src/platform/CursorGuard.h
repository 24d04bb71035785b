#pragma once

namespace orv::platform {

/// Shows the hourglass while it lives and restores the previous cursor when it goes, whatever
/// path leaves the scope (return, exception). Guards nest.
///
///     {
///         orv::platform::CursorGuard busy;
///         dataset.open();   // may throw: the cursor comes back anyway
///     }
class CursorGuard final
{
public:
    CursorGuard();
    ~CursorGuard();
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

    /// Restores the cursor early; the destructor then does nothing.
    void release();

private:
    bool m_active = false;
};

} // namespace orv::platform
