#pragma once

// The grades dataset as the levels screen opens it, for the drivers that post grades through
// the client (the fault and failover runs): provider, main table, audit fields, the company
// and level as parameters, and the audit columns, company and level stamped before each post.

#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"

#include <QDateTime>

namespace orv::bench {

inline void prepareGrades(data::PClientDataSet& qry, data::PDCOMConnection& cn, int company,
                          int level)
{
    using data::Dataset;
    using transport::FieldType;
    qry.setObjectName(QStringLiteral("QryBeDnive"));
    qry.setRemoteServer(&cn);
    qry.setProviderName(QStringLiteral("DtsPBeDNive"));
    qry.setPMainTable(QStringLiteral("BE_NIVES"));
    qry.setPAuditFields(true);
    qry.params().add(QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt).setValue(company);
    qry.params().add(QStringLiteral("PIN_COD_NIVE"), FieldType::Integer).setValue(level);
    qry.setBeforePost([company, level](Dataset& d) {
        d.fieldByName(QStringLiteral("ACT_USUA"))->setAsString(QStringLiteral("ADMIN"));
        d.fieldByName(QStringLiteral("ACT_HORA"))->setAsDateTime(QDateTime::currentDateTime());
        d.fieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("A"));
        d.fieldByName(QStringLiteral("COD_EMPR"))->setAsInteger(company);
        d.fieldByName(QStringLiteral("COD_NIVE"))->setAsInteger(level);
    });
}

} // namespace orv::bench
