#pragma once

#include <QList>
#include <QString>

namespace orv::query {

/// One searchable field of a query-by-example run: the column as written in SQL, its display
/// label, its type letter ("S" text, "D" date or date-time, "I" anything else) and the
/// criterion last typed for it.
struct TArCampos
{
    QString lStNombCampo;
    QString lStDescCampo;
    QString lStTipoCampo;
    QString lStValoCampo;
};

using TArCamposList = QList<TArCampos>;

/// The 28 extra filter values of the query dialog's contract grid (the first 20, table
/// NM_CONTR) and biodata grid (the last 8, table BI_EMPLE), kept in the button between runs.
struct TQbeFiltrosAdicionales
{
    QString FCodCarg, FCodCcos, FCodCenp, FCodArea, FCodGpro, FCodTnom, FTipCont, FTipSala,
        FForPago, FCodArbo, FIdeArbo, FCodNiv1, FCodNiv2, FCodNiv3, FCodNiv4, FCodNiv5, FCodNiv6,
        FCodNiv7, FRmtNive, FFecCont;
    QString FNomEmpl, FApeEmpl, FTipDocu, FCodInte, FSexEmpl, FNaciona, FFecNaci, FEstCivi;
};

} // namespace orv::query
