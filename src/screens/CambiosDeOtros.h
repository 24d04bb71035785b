#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QToolButton;

namespace orv::controls {
class TOrvaneDBgrid;
}

namespace orv::screens {

class TFrmBeNives;

/// What other users changed in the levels and grades of the current company since the user's
/// last visit to the screen in that company. The first time the screen shows a company it asks
/// the server to record the visit ("RegistraVisita", by the server's clock) and keeps the
/// previous one; the rows changed or deleted by others after it come from the server
/// ("CambiosDeOtros"). Both grids mark those rows (letters in colour, with a tooltip "Modificado
/// por X el ..."): a grade by its own change, a level by its own or its grades'. A row the user
/// has saved since is his again and is not marked (the server leaves such rows out; the grids
/// also look at the rows as the screen holds them, for the saves made after the reading). The
/// filter bar's menu and "Edición" offer the preset "Cambiados por otros desde mi última visita"
/// (only the levels with such changes) and the list of every change, deleted rows included; a
/// button beside the filter bar counts them and opens the list.
///
///     CambiosDeOtros cambios(&form); // at construction of the screen
///     cambios.empresaActual();       // after each company change
class CambiosDeOtros final : public QObject
{
    Q_OBJECT
public:
    /// A row another user changed: kind "A" added, "M" modified, "D" deleted.
    struct Cambio
    {
        QString tipo;
        int nivel = 0;
        QString grado; // "-1": the level's own row
        QString nombre;
        QString usuario;
        QDateTime momento;
    };

    explicit CambiosDeOtros(TFrmBeNives* form);
    ~CambiosDeOtros() override;

    QToolButton* BtnCambiosOtros = nullptr;    // beside the filter bar: the count
    QAction* PpFiltroCambiadosOtros = nullptr; // the preset in the filter button's menu
    QAction* MnuICambiadosOtros = nullptr;     // the same preset under "Edición"
    QAction* MnuIVerCambiosOtros = nullptr;    // "Edición": the list of changes
    static QString tituloPreset();

    /// The session changed company (or got its first): records the visit of a company this
    /// screen had not shown yet and reads the changes since the previous one.
    void empresaActual();
    /// Reads the changes again, since the same previous visit.
    void actualizar();

    /// The previous visit to the current company (invalid on the first one).
    QDateTime visitaAnterior() const;
    const QList<Cambio>& cambios() const { return m_cambios; }
    /// The text of a change as the marks and the list say it: "Modificado por X el ...".
    static QString textoCambio(const Cambio& cambio);

    /// The tooltip of a row of the levels (QryBeNives) and of the grades (QryBeDnive); empty
    /// when the row is not marked.
    QString marcaNivel(int row) const;
    QString marcaGrado(int row) const;

    /// The preset: only the levels that other users changed since the last visit.
    void mostrarSoloCambiados();
    /// The list of every change, in a dialog that can also apply the preset.
    void verCambios();

private:
    struct Visita
    {
        QDateTime anterior;
        bool registrada = false;
    };
    QList<const Cambio*> cambiosDelNivel(int nivel) const; // in the order of their moments
    void marcarGrilla(controls::TOrvaneDBgrid* grid, bool niveles);
    void mostrarCuenta();
    void construirControles();
    bool puedeConsultar() const;

    TFrmBeNives* m_form;
    QHash<int, Visita> m_visitas;    // by company, for as long as the screen is open
    QList<Cambio> m_cambios;         // in the order of their moments
    QMultiHash<int, int> m_porNivel; // level -> positions in m_cambios
    int m_empresa = 0;
};

} // namespace orv::screens
