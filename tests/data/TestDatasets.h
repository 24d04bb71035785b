#pragma once

#include "data/ClientDataSet.h"

#include <QString>
#include <QStringList>

namespace orv::data::test {

/// A local dataset of grades: COD_NIVE integer (key), COD_GRAE text 16 (key), NOM_GRAE text
/// 128 (required, label "Nombre"), with the rows given.
inline void makeGrades(ClientDataSet& ds, const QList<QVariantList>& rows)
{
    ds.setObjectName(QStringLiteral("CdsGrados"));
    ds.addField(QStringLiteral("COD_NIVE"), FieldType::Integer)->setKey(true);
    ds.addField(QStringLiteral("COD_GRAE"), FieldType::String, 16)->setKey(true);
    Field* nom = ds.addField(QStringLiteral("NOM_GRAE"), FieldType::String, 128);
    nom->setRequired(true);
    nom->setDisplayLabel(QStringLiteral("Nombre"));
    ds.createDataSet();
    for (const QVariantList& r : rows)
        ds.appendRecord(r);
    ds.mergeChangeLog();
    ds.first();
}

inline QList<QVariantList> threeGrades()
{
    return {{1, QStringLiteral("A"), QStringLiteral("Primero")},
            {1, QStringLiteral("B"), QStringLiteral("Segundo")},
            {2, QStringLiteral("C"), QStringLiteral("Tercero")}};
}

/// The COD_GRAE of every row in view order.
inline QString codes(const Dataset& ds)
{
    QStringList out;
    const Field* f = ds.findField(QStringLiteral("COD_GRAE"));
    for (int r = 0; r < ds.rowCount(); ++r)
        out.append(ds.valueAt(r, f).toString());
    return out.join(u',');
}

} // namespace orv::data::test
