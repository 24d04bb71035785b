#pragma once

#include <QMetaType>
#include <QVariant>

namespace orv::transport {

/// The toolkit's "unassigned" variant (never given a value), kept distinct from Null, which is a
/// QVariant of no type. Remote methods receive it for out-arguments the caller left empty, and it
/// crosses the wire as its own kind.
///
///     QVariantList args{request, orv::transport::unassigned(), QString()};
///     if (orv::transport::isUnassigned(args[1])) ...
struct Unassigned
{
    friend bool operator==(Unassigned, Unassigned) { return true; }
};

QVariant unassigned();
bool isUnassigned(const QVariant& value);

} // namespace orv::transport

Q_DECLARE_METATYPE(orv::transport::Unassigned)
