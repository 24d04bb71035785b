#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace orv::fuzz {

/// The fuzzer's bytes as the text a parser receives (UTF-8; invalid bytes become replacement
/// characters, as they would from any outside source).
inline QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

/// The text cut at line breaks: several inputs from one.
inline QStringList lines(const uint8_t* data, size_t size)
{
    return text(data, size).split(QLatin1Char('\n'));
}

} // namespace orv::fuzz
