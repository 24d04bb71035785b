#pragma once

#include "notes/soap/RemotableMembers.h"

/// The client declarations of the document service's integration interface
/// IHTTPRIOServiceManager and its result type. Nothing in the module calls it; the declarations
/// are registered when the library loads and can write and read its envelopes.
namespace orv::notes::soap::httprio {

inline constexpr const char* kUnit = "PHTTPRIOServiceManager";

ORV_SOAP_PAIR_BEGIN(T_SALIDA, kUnit)
ORV_SOAP_INT(CODIGO_SALIDA)
ORV_SOAP_STRING(DESCRIPCION_SALIDA)
ORV_SOAP_PAIR_END(T_SALIDA, kUnit)

/// The interface as registered.
const InterfaceDef& IHTTPRIOServiceManager();

/// Registers the interface and its T_SALIDA pair (once).
void registrar();

} // namespace orv::notes::soap::httprio
