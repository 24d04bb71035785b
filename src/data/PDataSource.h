#pragma once

#include "data/DataSource.h"

namespace orv::data {

/// The suite's data source: a DataSource with a published reference to a navigator (kept,
/// not used by the data layer).
class PDataSource : public DataSource
{
    Q_OBJECT
public:
    explicit PDataSource(QObject* owner = nullptr) : DataSource(owner) {}
};

} // namespace orv::data
