#pragma once

// A small screen over the levels table, started against a real embedded database filled with
// the demo data, for the master form's tests.

#include "forms/TfrmFormaMaestro.h"

#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "controls/TQNavegador.h"
#include "controls/TQsCmbCodigo.h"
#include "data/DataSource.h"
#include "data/PClientDataSet.h"
#include "query/TQsDBQbe.h"
#include "session/TParamSesion.h"
#include "support/db/TempSqliteDatabase.h"
#include "ui/GTestAnswerer.h"

#include <QAction>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace orv::forms::testing {

/// The levels of the current company in the main grid, and a navigator of their grades in the
/// record panel, the way a concrete screen sets itself up.
class PantallaPrueba final : public TfrmFormaMaestro
{
public:
    PantallaPrueba()
    {
        using transport::FieldType;
        niveles = new data::PClientDataSet(this);
        niveles->setObjectName("QryBeNives");
        niveles->setRemoteServer(DCOMCnction);
        niveles->setProviderName("DtsPBeNives");
        niveles->setCommandText("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')");
        niveles->setPMainTable("BE_NIVES");
        niveles->addField("ACT_USUA", FieldType::String, 8);
        niveles->addField("ACT_HORA", FieldType::DateTime);
        niveles->addField("ACT_ESTA", FieldType::String, 1);
        niveles->addField("COD_EMPR", FieldType::SmallInt);
        niveles->addField("CAS_CONT", FieldType::Integer);
        niveles->addField("COD_NIVE", FieldType::Integer);
        niveles->addField("COD_GRAE", FieldType::String, 16);
        niveles->addField("NOM_GRAE", FieldType::String, 128);
        niveles->setBeforeDelete([this](data::Dataset&) { ++borradosPantalla; });
        dtsFrm->setDataSet(niveles);
        DBQbe1->setTag(1);

        grados = new data::PClientDataSet(this);
        grados->setObjectName("QryBeDnive");
        grados->setRemoteServer(DCOMCnction);
        grados->setProviderName("DtsPBeDNive");
        dtsGrados = new data::DataSource(this);
        dtsGrados->setDataSet(grados);
        navGrados = new controls::TQNavegador(ScBFrm->widget());
        navGrados->setObjectName("QNavegador1");
        navGrados->setDataSource(dtsGrados);
        navGrados->setVisibleButtons(controls::NavigateButtons::range(
            controls::NavigateBtn::First, controls::NavigateBtn::Cancel));
        auto* lay = new QVBoxLayout(ScBFrm->widget());
        lay->addWidget(navGrados);
        setWindowTitle("Niveles de prueba");
        // The screen's report handler answers the print controls, as a concrete screen's does.
        for (QToolButton* b : {spbReporte, spbPreview})
            connect(b, &QToolButton::clicked, this, [this] { ++reportes; });
        for (QAction* a : {MnuIPresentacion, MnuIImprimir, MnuIPrepararPagina})
            connect(a, &QAction::triggered, this, [this] { ++reportes; });
    }

    using TfrmFormaMaestro::cmbEmpresaChange;

    data::PClientDataSet* niveles = nullptr;
    data::PClientDataSet* grados = nullptr;
    data::DataSource* dtsGrados = nullptr;
    controls::TQNavegador* navGrados = nullptr;
    int borradosPantalla = 0;
    int reportes = 0; // print controls that reached the screen

protected:
    void FormCreate() override
    {
        session::session().gStNomProg = "QBeNives";
        TfrmFormaMaestro::FormCreate();
    }
};

/// One demo database for the whole test program (building it takes a moment); every test gets
/// a fresh session record and a fresh screen.
class MaestroTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = new testsupport::TempSqliteDatabase;
        ASSERT_EQ(appserver::commandDemo(s_db->path(), 0, "clave-demo"), 0);
        appserver::installEmbeddedBridge();
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    void SetUp() override
    {
        testsupport::reportFailuresToGTest(answers);
        auto& s = session::session();
        s.clear();
        s.gStProtocolo = "EMBEDDED";
        s.gStServidor = s_db->path();
        s.gStCodUsua = "ADMIN";
        s.gStClave = "clave-demo";
        s.gStPermisos = "1CSSSSSSSSS";
    }
    void TearDown() override
    {
        pantalla.reset();
        session::session().clear();
    }

    /// Creates the screen and runs its start-up (errors reach the test).
    PantallaPrueba& iniciar()
    {
        pantalla = std::make_unique<PantallaPrueba>();
        pantalla->startUp();
        return *pantalla;
    }

    /// Starts the screen with the levels of company 2 in the main dataset.
    PantallaPrueba& conNiveles()
    {
        PantallaPrueba& f = iniciar();
        elegirEmpresa("2");
        f.DBQbe1->Qquery(QString());
        EXPECT_FALSE(f.niveles->isEmpty());
        return f;
    }

    /// Chooses a company in the selector as the user does.
    void elegirEmpresa(const QString& codigo)
    {
        auto* cmb = pantalla->cmbEmpresa;
        const int i = cmb->indexOfCodigo(codigo);
        ASSERT_GE(i, 0) << codigo.toStdString();
        cmb->setCurrentIndex(i);
        emit cmb->activated(i);
    }

    static inline testsupport::TempSqliteDatabase* s_db = nullptr;
    testsupport::MessageAnswerer answers;
    std::unique_ptr<PantallaPrueba> pantalla;
};

} // namespace orv::forms::testing
