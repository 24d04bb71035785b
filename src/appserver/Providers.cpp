#include "appserver/Providers.h"

namespace orv::appserver {

const ProviderTable* ProviderDef::writeRule(const QString& t) const
{
    for (const ProviderTable& w : writable)
        if (w.table.compare(t.trimmed(), Qt::CaseInsensitive) == 0)
            return &w;
    return nullptr;
}

namespace {

QList<ProviderDef> buildProviders()
{
    const auto saved = WritePolicy::SavedDefinitions;
    const auto parts = WritePolicy::NoteParts;
    const QString byCompany =
        QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR");
    return {
        {QStringLiteral("DtsPBeNives"),
         QStringLiteral("BE_NIVES"),
         {{QStringLiteral("BE_NIVES"), WritePolicy::ProgramRights}},
         {},
         {}},
        // The grades of a level: every row of the company and level but the level's own.
        {QStringLiteral("DtsPBeDNive"),
         QStringLiteral("BE_NIVES"),
         {{QStringLiteral("BE_NIVES"), WritePolicy::ProgramRights}},
         QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR AND "
                        "COD_NIVE = :PIN_COD_NIVE AND COD_GRAE <> '-1' ORDER BY COD_GRAE"),
         {}},
        {QStringLiteral("DtsPGnEmpre"), QStringLiteral("GN_EMPRE"), {}, {}, byCompany},
        {QStringLiteral("DtsGnEmpre"), QStringLiteral("GN_EMPRE"), {}, {}, byCompany},
        {QStringLiteral("DtsPTemporal"),
         {},
         {{QStringLiteral("GN_LOGBO"), WritePolicy::AppendOnly},
          {QStringLiteral("GN_DREPO"), saved}},
         {},
         {}},
        {QStringLiteral("DtsPExpExcel"), {}, {}, {}, {}},
        {QStringLiteral("DtsPGnUempr"),
         QStringLiteral("GN_UEMPR"),
         {},
         {},
         QStringLiteral("SELECT * FROM GN_UEMPR WHERE COD_USUA = :P_COD_USUA")},
        {QStringLiteral("DtsPGnNotas"),
         QStringLiteral("GN_NOTAS"),
         {{QStringLiteral("GN_NOTAS"), WritePolicy::NoteAuthor}},
         {},
         {}},
        {QStringLiteral("DtsPExiste"), QStringLiteral("GN_NOTAS"), {}, {}, {}},
        {QStringLiteral("DtsPGnUsuar"),
         QStringLiteral("GN_USUAR"),
         {},
         {},
         QStringLiteral("SELECT COD_USUA, NOM_USUA FROM GN_USUAR")},
        {QStringLiteral("DtsPGnConot"),
         QStringLiteral("GN_CONOT"),
         {{QStringLiteral("GN_CONOT"), parts}},
         {},
         {}},
        {QStringLiteral("DtsPGnNfile"),
         QStringLiteral("GN_NFILE"),
         {{QStringLiteral("GN_NFILE"), parts}},
         {},
         {}},
        {QStringLiteral("DtsPDRepo"),
         QStringLiteral("GN_DREPO"),
         {{QStringLiteral("GN_DREPO"), saved}},
         {},
         {}},
        // Saved graphs of the graphs library.
        {QStringLiteral("DtsPDGraf"),
         QStringLiteral("GN_DGRAF"),
         {{QStringLiteral("GN_DGRAF"), saved}},
         {},
         {}},
        {QStringLiteral("DtsPCWord"),
         QStringLiteral("GN_CWORD"),
         {{QStringLiteral("GN_CWORD"), saved}},
         {},
         {}},
    };
}

} // namespace

const QList<ProviderDef>& providers()
{
    static const QList<ProviderDef> list = buildProviders();
    return list;
}

const ProviderDef* findProvider(const QString& name)
{
    for (const ProviderDef& p : providers())
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

} // namespace orv::appserver
