#pragma once

#include <QString>

namespace orv::platform {

/// The deepest nesting that a stored text may hold: parentheses, unary operators (NOT NOT ...)
/// and function calls of an expression, elements of a report design. Real expressions and
/// designs stay below a dozen levels; the limit keeps a hostile text from driving a parser (or
/// the walks over what it built) to the end of the stack, with room to spare on a worker
/// thread and under the sanitizers.
inline constexpr int kMaxNesting = 100;

/// The message of a text nested deeper than kMaxNesting.
inline QString nestingTooDeepMessage()
{
    return QStringLiteral("Expresión demasiado compleja: más de %1 niveles de anidamiento.")
        .arg(kMaxNesting);
}

/// Counts one level of nesting for as long as it lives; a recursive parser keeps one counter
/// and opens a guard in each rule that may recurse:
///
///     NestingGuard guard(m_depth);
///     if (guard.tooDeep())
///         fail(nestingTooDeepMessage());
class NestingGuard final
{
public:
    explicit NestingGuard(int& depth, int limit = kMaxNesting) : m_depth(depth), m_limit(limit)
    {
        ++m_depth;
    }
    ~NestingGuard() { --m_depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

    bool tooDeep() const { return m_depth > m_limit; }

private:
    int& m_depth;
    int m_limit;
};

} // namespace orv::platform
