#pragma once

#include "transport/AppServerApi.h"

#include <QDateTime>

namespace orv::testsupport {

/// A change log on the grades of BE_NIVES, the way the grades dataset sends it (no rows yet):
/// ACT_USUA, ACT_HORA, ACT_ESTA, then the key COD_EMPR, COD_NIVE, COD_GRAE, then NOM_GRAE.
inline transport::Delta gradesDelta()
{
    using transport::FieldType;
    transport::Delta d;
    d.tableName = QStringLiteral("BE_NIVES");
    d.fields = {{QStringLiteral("ACT_USUA"), FieldType::String, 8},
                {QStringLiteral("ACT_HORA"), FieldType::DateTime},
                {QStringLiteral("ACT_ESTA"), FieldType::String, 1},
                {QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                {QStringLiteral("COD_NIVE"), FieldType::Integer, 0, true, true},
                {QStringLiteral("COD_GRAE"), FieldType::String, 16, true, true},
                {QStringLiteral("NOM_GRAE"), FieldType::String, 128, true}};
    return d;
}

/// The row of gradesDelta() that inserts a new grade, stamped by ADMIN now.
inline transport::DeltaRow gradeInsert(int company, int level, const QString& code,
                                       const QString& name)
{
    return {transport::UpdateKind::Insert,
            {},
            {QStringLiteral("ADMIN"), QDateTime::currentDateTime(), QStringLiteral("A"), company,
             level, code, name},
            {}};
}

/// gradesDelta() with one new grade.
inline transport::Delta newGradeDelta(int company, int level, const QString& code,
                                      const QString& name)
{
    transport::Delta d = gradesDelta();
    d.rows = {gradeInsert(company, level, code, name)};
    return d;
}

} // namespace orv::testsupport
