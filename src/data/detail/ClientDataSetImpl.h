#pragma once

#include "data/ClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "data/detail/DatasetPrivate.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace orv::data::detail {

/// One row of the change log as it was sent: the row (index in the store) and whether it was
/// a delete, in the order of the delta.
struct ChangeEntry
{
    qint64 seq = 0;
    qint32 row = -1;
    bool deleted = false;
};

/// A change log sent whose outcome is unknown: it is sent again, as it was and with the same
/// idempotency key, before anything else.
struct InDoubtApply
{
    QByteArray key;
    transport::Delta delta;
    std::vector<ChangeEntry> entries;
};

/// The store of a packet read from a file, with its pending changes.
struct LoadedLog
{
    std::vector<StoreRow> rows;
    std::vector<StoreOverlay> overlay;
    std::vector<StoreDeleted> deleted;
    int changes = 0;
    qint64 seq = 0;
};

} // namespace orv::data::detail

namespace orv::data {

struct ClientDataSet::Impl
{
    QString providerName;
    QPointer<PDCOMConnection> remote;
    QString commandText;
    std::optional<transport::DataPacket> localData;
    std::optional<detail::LoadedLog> loadedLog;
    std::optional<detail::InDoubtApply> inDoubt;
    std::vector<detail::ChangeEntry> lastEntries;
    transport::Delta lastDelta;
    QString changeReason; // sent with the next change log, then forgotten
    ReconcileErrorEvent onReconcile;
    QList<IndexDef> indexes;
    KeyViolationText keyViolationText;
};

} // namespace orv::data
