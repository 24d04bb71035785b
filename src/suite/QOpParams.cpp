/*
 * Holds one text per process behind a mutex; SetParams replaces it and GetParams returns a copy,
 * so threads may call either.
 */
#include "suite/QOpParams.h"

#include <QMutex>

namespace {

QMutex& lock()
{
    static QMutex m;
    return m;
}

QString& stored()
{
    static QString text;
    return text;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void SetParams(const QString& text)
{
    QMutexLocker guard(&lock());
    stored() = text;
}

extern "C" __attribute__((visibility("default"))) QString GetParams()
{
    QMutexLocker guard(&lock());
    return stored();
}
