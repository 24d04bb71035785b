#pragma once

#include <QString>

namespace orv::data {
class Dataset;
class PClientDataSet;
} // namespace orv::data

namespace orv::screens {

/// A grade with a name that another grade of the same level already has but for accents, case
/// or blanks ("bachillerato" beside "Bachillerato", "Tecnico" beside "Técnico").
struct NombreParecido
{
    QString codigo;
    QString nombre;
    bool igual = false; // written exactly the same
};

/// The grade of `grades`' other rows, or else of the server's rows of the company and level
/// ("NombreParecido", which sees the rows the screen did not load), whose name differs from
/// `name` only in accents, case or blanks (platform::nameComparisonKey); the grade `code` itself
/// is left out. Nothing when there is none or the server cannot be asked.
///
/// A level has no name of its own to compare: its row's NOM_GRAE is the "-1" that marks it as a
/// level, and its name is the fixed school level its code chooses, one code per company.
NombreParecido buscarNombreParecido(const data::PClientDataSet& grades, int level,
                                    const QString& code, const QString& name);

/// Before a grade is saved (new, or renamed): when another grade of its level has nearly the
/// same name, asks whether to save it anyway. "No" (the default) stops the save with EAbort and
/// leaves the grade being edited, so that the user corrects it.
void comprobarNombreGrado(data::PClientDataSet& grades);

/// The question asked, naming the grade that exists.
QString textoNombreParecido(const QString& name, const NombreParecido& existing);

} // namespace orv::screens
