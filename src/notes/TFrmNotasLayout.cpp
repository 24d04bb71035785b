// The notes form's layout: header, grid and tabbed page views, status bar.
#include "notes/TFrmNotas.h"

#include "controls/DBCheckBox.h"
#include "controls/DBEdit.h"
#include "controls/DBLookupComboBox.h"
#include "controls/DBMemo.h"
#include "controls/DBRadioGroup.h"
#include "controls/TDBCmbCodigoBox.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "controls/TQsFecha.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "platform/Application.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::notes {

using controls::NavigateBtn;

namespace {

// The priority icons: a round mark of the priority's colour.
QIcon iconoPrioridad(const QColor& color)
{
    // A new pixmap has undefined content, hence the transparent fill. The 12 pixel circle starts
    // at 2, which leaves a 2 pixel margin in the 16 pixel square, so the smoothed outline is not
    // cut off.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(color.darker(150));
    g.setBrush(color);
    g.drawEllipse(2, 2, 12, 12);
    return QIcon(p);
}

// A picture drawn for the grid/page switch and the print button.
QIcon iconoTexto(const QString& letras)
{
    // With a one pixel pen, a rectangle at 1 with size 17 covers pixels 1 to 18, which centres the
    // frame in the 20 pixel picture. The text is centred over the whole picture, not the frame.
    QPixmap p(20, 20);
    p.fill(Qt::transparent);
    QPainter g(&p);
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(11);
    g.setFont(f);
    g.drawRect(1, 1, 17, 17);
    g.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, letras);
    return QIcon(p);
}

// Returns the pointer with its concrete type, so a widget can be created, named and assigned to
// its field in one expression.
template <class T> T* nombrar(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// Needs the datasets and data sources to exist already: the controls are bound to DtsGnNotas,
// DtsUsuarios and DtsGnNfile, and the last steps install handlers on DtsGnNfile and query
// QryGnNfile. The widgets belong to their Qt parents, so the pointer fields of the form do not own
// them.
void TFrmNotas::construirLayout()
{
    resize(640, 480);
    auto* raiz = new QVBoxLayout(this);

    // Header.
    auto* cabecera = new QHBoxLayout;
    ImgNotas = nombrar(new QLabel(this), "ImgNotas");
    ImgNotas->setPixmap(QPixmap(QStringLiteral(":/notes/NOTAS")));
    LblTitulo = nombrar(new QLabel(QStringLiteral("Notas"), this), "LblTitulo");
    QFont titulo = LblTitulo->font();
    titulo.setBold(true);
    // Relative to the default font, so a 9 point default gives a 13 point title.
    titulo.setPointSize(titulo.pointSize() + 4);
    LblTitulo->setFont(titulo);
    QNavegador1 = nombrar(new controls::TQNavegador(this), "QNavegador1");
    QNavegador1->setDataSource(DtsGnNotas);
    QNavegador1->setVisibleButtons(
        controls::NavigateButtons::range(NavigateBtn::First, NavigateBtn::Cancel));
    QNavegador1->setConfirmDelete(false);
    QNavegador1->setHints(controls::TQNavegador::defaultHints());
    SpbVista = nombrar(new QToolButton(this), "SpbVista");
    SpbVista->setIcon(iconoTexto(QStringLiteral("▦")));
    SpbVista->setToolTip(QStringLiteral("Tabla / Forma"));
    SpbVista->setFixedSize(28, 28);
    SpbImprimir = nombrar(new QToolButton(this), "SpbImprimir");
    SpbImprimir->setIcon(iconoTexto(QStringLiteral("P")));
    SpbImprimir->setToolTip(QStringLiteral("Imprimir Notas"));
    SpbImprimir->setFixedSize(28, 28);
    auto* lblTema = new QLabel(QStringLiteral("Tema"), this);
    EdtTemNota = nombrar(new controls::DBEdit(this), "EdtTemNota");
    EdtTemNota->setDataSource(DtsGnNotas);
    EdtTemNota->setDataField(QStringLiteral("TEM_NOTA"));
    cabecera->addWidget(ImgNotas);
    cabecera->addWidget(LblTitulo);
    cabecera->addSpacing(12);
    cabecera->addWidget(QNavegador1);
    cabecera->addWidget(SpbVista);
    cabecera->addWidget(SpbImprimir);
    cabecera->addStretch(1);
    raiz->addLayout(cabecera);
    auto* tema = new QHBoxLayout;
    tema->addWidget(lblTema);
    tema->addWidget(EdtTemNota, 1);
    raiz->addLayout(tema);

    // Views: the grid of notes or the tabbed pages, one at a time.
    PnlVistas = nombrar(new QStackedWidget(this), "PnlVistas");
    DBGrdNotas = nombrar(new controls::TOrvaneDBgrid(PnlVistas), "DBGrdNotas");
    DBGrdNotas->setDataSource(DtsGnNotas);
    // The order of this list is the order of the columns in the grid.
    for (const char* c : {"TEM_NOTA", "ALE_NOTA", "FEC_ALER", "CUM_ALER", "PRI_ALER", "COR_ALER",
                          "FEC_NOTA", "DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4", "DES_NOT5"})
        DBGrdNotas->columns().add(QString::fromLatin1(c));
    PgcNotas = nombrar(new QTabWidget(PnlVistas), "PgcNotas");
    // Being a child of the stack does not make a widget a page; addWidget does. The tabs go in
    // first, so they are index 0 and the initial view, and the grid is index 1, although the grid
    // was created earlier.
    PnlVistas->addWidget(PgcNotas);
    PnlVistas->addWidget(DBGrdNotas);
    raiz->addWidget(PnlVistas, 1);

    // Tab "Notas".
    TbsNotas = nombrar(new QWidget(PgcNotas), "TbsNotas");
    auto* notas = new QGridLayout(TbsNotas);
    RgpTipAler = nombrar(new controls::DBRadioGroup(TbsNotas), "RgpTipAler");
    RgpTipAler->setTitle(QStringLiteral("  Tipo  "));
    RgpTipAler->setItems({QString::fromUtf8("Genérica"), QStringLiteral("Usuario")});
    // Matched with the captions by position: "Genérica" stores G and "Usuario" stores U in
    // TIP_ALER. Both lists must keep the same length and order.
    RgpTipAler->setValues({QStringLiteral("G"), QStringLiteral("U")});
    RgpTipAler->setColumns(2);
    RgpTipAler->setDataSource(DtsGnNotas);
    RgpTipAler->setDataField(QStringLiteral("TIP_ALER"));
    auto* usuario = new QWidget(TbsNotas);
    auto* usuarioLay = new QHBoxLayout(usuario);
    usuarioLay->setContentsMargins(0, 0, 0, 0);
    usuarioLay->addWidget(new QLabel(QStringLiteral("Usuario Alterno"), usuario));
    DBLkpUsuAlte = nombrar(new controls::DBLookupComboBox(usuario), "DBLkpUsuAlte");
    DBLkpUsuAlte->setDataSource(DtsGnNotas);
    DBLkpUsuAlte->setDataField(QStringLiteral("USU_ALTE"));
    // Two sources work together here: DtsUsuarios supplies the rows to choose from, and the
    // cod_usua of the chosen row is what goes into USU_ALTE of the note. EnviarCorreo later looks
    // up the mailbox with that code.
    DBLkpUsuAlte->setListSource(DtsUsuarios);
    DBLkpUsuAlte->setKeyField(QStringLiteral("cod_usua"));
    DBLkpUsuAlte->setListFields(QStringLiteral("nom_usua;cod_usua"));
    usuarioLay->addWidget(DBLkpUsuAlte, 1);
    GrbNotas = nombrar(new QGroupBox(QStringLiteral(" Notas "), TbsNotas), "GrbNotas");
    auto* lineas = new QGridLayout(GrbNotas);
    // The array counts from 0 but the captions, object names and fields count from 1: i = 0 gives
    // "1:", EdtDesNot1 and DES_NOT1, and i = 4 gives "5:", EdtDesNot5 and DES_NOT5. EnviarCorreo
    // reads the same five fields in the same order.
    for (int i = 0; i < 5; ++i) {
        lineas->addWidget(new QLabel(QStringLiteral("%1:").arg(i + 1), GrbNotas), i, 0);
        EdtDesNot[i] = new controls::DBEdit(GrbNotas);
        EdtDesNot[i]->setObjectName(QStringLiteral("EdtDesNot%1").arg(i + 1));
        EdtDesNot[i]->setDataSource(DtsGnNotas);
        EdtDesNot[i]->setDataField(QStringLiteral("DES_NOT%1").arg(i + 1));
        lineas->addWidget(EdtDesNot[i], i, 1);
    }
    GrbAlertas = nombrar(new QGroupBox(QString(), TbsNotas), "GrbAlertas");
    auto* alertas = new QGridLayout(GrbAlertas);
    // Creates a check box inside the alerts group and binds it to one field of the note. The
    // caller still has to place it in the grid, which happens further down.
    auto check = [&](const char* name, const QString& texto, const char* field) {
        auto* c = nombrar(new controls::DBCheckBox(GrbAlertas), name);
        c->setText(texto);
        c->setDataSource(DtsGnNotas);
        c->setDataField(QString::fromLatin1(field));
        return c;
    };
    ChkAleNota = check("ChkAleNota", QStringLiteral("Alertas"), "ALE_NOTA");
    ChkCorAler = check("ChkCorAler", QStringLiteral("Correo"), "COR_ALER");
    ChkCumAler = check("ChkCumAler", QStringLiteral("Cumplida"), "CUM_ALER");
    ChkMosNota = check("ChkMosNota", QStringLiteral("Mostrar "), "MOS_NOTA");
    EdtFecAler = nombrar(new controls::DBEdit(GrbAlertas), "EdtFecAler");
    EdtFecAler->setDataSource(DtsGnNotas);
    EdtFecAler->setDataField(QStringLiteral("FEC_ALER"));
    // Bound to the same field as EdtFecAler, so the typed date and the picked date are one value
    // in the record.
    SpbFecAler = nombrar(new controls::TQsFecha(GrbAlertas), "SpbFecAler");
    SpbFecAler->setIcon(QIcon(QStringLiteral(":/controls/Fecha")));
    SpbFecAler->setDataSource(DtsGnNotas);
    SpbFecAler->setDatField(QStringLiteral("FEC_ALER"));
    CmbPriAler = nombrar(new controls::TDBCmbCodigoBox(GrbAlertas), "CmbPriAler");
    CmbPriAler->setItems({QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
    // Codes and captions are parallel lists: "0" is Alta, "1" Media and "2" Baja. EnviarCorreo
    // finds the caption through the index of the code, so changing the order of one list alone
    // would put the wrong priority in the mail.
    CmbPriAler->setCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    const QColor colores[] = {QColor(0xd0, 0x30, 0x30), QColor(0xe0, 0xa0, 0x20),
                              QColor(0x30, 0x90, 0x40)};
    // The colours follow the same order as the items, red for Alta, amber for Media, green for
    // Baja. The items must be in place first, since an icon is set on an existing index.
    for (int i = 0; i < 3; ++i)
        CmbPriAler->setItemIcon(i, iconoPrioridad(colores[i]));
    CmbPriAler->setDataSource(DtsGnNotas);
    CmbPriAler->setDataField(QStringLiteral("PRI_ALER"));
    alertas->addWidget(ChkAleNota, 0, 0);
    alertas->addWidget(ChkCorAler, 0, 1);
    alertas->addWidget(ChkCumAler, 0, 2);
    alertas->addWidget(ChkMosNota, 0, 3);
    alertas->addWidget(new QLabel(QStringLiteral("Fecha"), GrbAlertas), 1, 0);
    auto* fecha = new QHBoxLayout;
    fecha->addWidget(EdtFecAler, 1);
    fecha->addWidget(SpbFecAler);
    alertas->addLayout(fecha, 1, 1);
    alertas->addWidget(new QLabel(QStringLiteral("Prioridad"), GrbAlertas), 1, 2);
    alertas->addWidget(CmbPriAler, 1, 3);
    notas->addWidget(RgpTipAler, 0, 0);
    notas->addWidget(usuario, 0, 1);
    notas->addWidget(GrbNotas, 1, 0, 1, 2);
    notas->addWidget(GrbAlertas, 2, 0, 1, 2);
    // Row 3 holds no widget. It takes the spare height, so the three rows above stay together at
    // the top when the form grows.
    notas->setRowStretch(3, 1);
    PgcNotas->addTab(TbsNotas, QStringLiteral("Notas"));

    // Tab "Texto".
    TbsTexto = nombrar(new QWidget(PgcNotas), "TbsTexto");
    auto* texto = new QVBoxLayout(TbsTexto);
    MemLitNota = nombrar(new controls::DBMemo(TbsTexto), "MemLitNota");
    MemLitNota->setDataSource(DtsGnNotas);
    MemLitNota->setDataField(QStringLiteral("LIT_NOTA"));
    MemLitNota->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    texto->addWidget(MemLitNota);
    PgcNotas->addTab(TbsTexto, QStringLiteral("Texto"));

    // Tab "Archivos".
    TbsArchivos = nombrar(new QWidget(PgcNotas), "TbsArchivos");
    auto* archivos = new QVBoxLayout(TbsArchivos);
    auto* barra = new QHBoxLayout;
    QNavegador2 = nombrar(new controls::TQNavegador(TbsArchivos), "QNavegador2");
    QNavegador2->setDataSource(DtsGnNfile);
    // This range starts at Insert, whereas the header's navigator starts at First.
    QNavegador2->setVisibleButtons(
        controls::NavigateButtons::range(NavigateBtn::Insert, NavigateBtn::Cancel));
    QNavegador2->setHints(controls::TQNavegador::defaultHints());
    SpbRutFile = nombrar(new QToolButton(TbsArchivos), "SpbRutFile");
    SpbRutFile->setText(QStringLiteral("..."));
    SpbRutFile->setToolTip(QStringLiteral("Archivo a Adicionar"));
    BitBtnAbrir = nombrar(new QPushButton(QStringLiteral("&Abrir"), TbsArchivos), "BitBtnAbrir");
    barra->addWidget(QNavegador2);
    barra->addWidget(SpbRutFile);
    barra->addStretch(1);
    barra->addWidget(BitBtnAbrir);
    archivos->addLayout(barra);
    DBGrdArchivos = nombrar(new controls::TOrvaneDBgrid(TbsArchivos), "DBGrdArchivos");
    DBGrdArchivos->setDataSource(DtsGnNfile);
    DBGrdArchivos->columns().add(QStringLiteral("DES_FILE")).setWidth(220);
    DBGrdArchivos->columns().add(QStringLiteral("RUT_FILE")).setWidth(340);
    archivos->addWidget(DBGrdArchivos, 1);
    PgcNotas->addTab(TbsArchivos, QStringLiteral("Archivos"));

    // Status bar.
    auto* estado = new QHBoxLayout;
    StbUsuario = nombrar(new QLabel(this), "StbUsuario");
    StbEmpresa = nombrar(new QLabel(QStringLiteral("Orvane HCM"), this), "StbEmpresa");
    StbFecha = nombrar(new QLabel(this), "StbFecha");
    // The middle label gets the stretch factor and takes the remaining width, while the user and
    // date labels keep the width of their text. Those two are still empty at this point.
    for (QLabel* l : {StbUsuario, StbEmpresa, StbFecha}) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        estado->addWidget(l, l == StbEmpresa ? 1 : 0);
    }
    raiz->addLayout(estado);

    auto& app = platform::Application::instance();
    // Wraps a command so that it runs inside the application's guard. The function is held by
    // value in the returned lambda, because the click comes long after this method has returned
    // and its locals are gone.
    auto guardado = [&app](std::function<void()> f) { return [&app, f] { app.guard(f); }; };
    connect(SpbVista, &QToolButton::clicked, this, guardado([this] { SpbVistaClick(); }));
    connect(SpbImprimir, &QToolButton::clicked, this, guardado([this] { SpbImprimirClick(); }));
    connect(SpbRutFile, &QToolButton::clicked, this, guardado([this] { SpbRutFileClick(); }));
    connect(BitBtnAbrir, &QPushButton::clicked, this, guardado([this] { BitBtnAbrirClick(); }));
    // Qt emits clicked when the user acts on the box, not when code sets its state, so moving to
    // another note does not run this handler.
    connect(ChkAleNota, &QCheckBox::clicked, this, guardado([this] { ChkAleNotaClick(); }));
    // "..." and "&Abrir" work on the current file row: they are on only when there is one.
    DtsGnNfile->setOnStateChange([this](data::DataSource&) { actualizarBotonesArchivos(); });
    // Both events are needed. The state event covers opening, closing and entering or leaving edit
    // mode; the data event covers a move to another row or a new path in the same row.
    DtsGnNfile->setOnDataChange(
        [this](data::DataSource&, data::Field*) { actualizarBotonesArchivos(); });
    // Sets the initial state without waiting for a first event. Both buttons must have been
    // created by now.
    actualizarBotonesArchivos();
    // The wrapped command is built and called at once, so an error raised by a double click passes
    // through the same guard as one raised by the button.
    DBGrdArchivos->setOnDblClick(
        [this, guardado](controls::TOrvaneDBgrid&) { guardado([this] { BitBtnAbrirClick(); })(); });
}

// Derives both buttons from the files dataset alone, so it can be called at any time once the
// layout exists. With the dataset closed both are off; on a new row without a path "..." is on and
// "&Abrir" off; once RUT_FILE has a value both are on.
void TFrmNotas::actualizarBotonesArchivos()
{
    const bool abierto = QryGnNfile->active();
    const bool editando = QryGnNfile->state() == data::DataSetState::Edit ||
                          QryGnNfile->state() == data::DataSetState::Insert;
    // A row being inserted counts as a file row even if the dataset still reports itself empty,
    // otherwise the path of the very first file could not be chosen.
    const bool fila = abierto && (editando || !QryGnNfile->isEmpty());
    SpbRutFile->setEnabled(fila);
    // The order of the test matters: fila is false for a closed dataset, and the short circuit
    // then keeps the field from being read.
    BitBtnAbrir->setEnabled(fila && !QryGnNfile->fieldByName(QStringLiteral("RUT_FILE"))->isNull());
    const QString sinFila = QStringLiteral("Adicione o seleccione un archivo de la nota");
    SpbRutFile->setToolTip(fila ? QStringLiteral("Archivo a Adicionar") : sinFila);
    // The hint to add or select a file also appears for a row that has no path yet, since there is
    // nothing to open in that case either.
    BitBtnAbrir->setToolTip(BitBtnAbrir->isEnabled() ? QStringLiteral("Abrir el archivo")
                                                     : sinFila);
}

} // namespace orv::notes
